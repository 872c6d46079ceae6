#include "ravosk_app.h"

#include "app_info.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void applyApplicationDefaults()
{
    QApplication::setApplicationName(QStringLiteral(RAVOSK_PRODUCT_NAME));
    QApplication::setApplicationDisplayName(QStringLiteral(RAVOSK_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(RAVOSK_APP_VERSION));
    QFont font = QApplication::font();
    // zh_TW text needs a CJK face on every platform we run on.
    QFont::insertSubstitutions(font.family(), {u"PingFang TC"_s, u"Heiti TC"_s, u"Noto Sans TC"_s,
                                               u"Noto Sans CJK TC"_s, u"Microsoft JhengHei"_s});
    QApplication::setFont(font);
}

RavoskApp::RavoskApp(ravosk::Messenger *messenger, QWidget *parent)
    : QWidget(parent), m_messenger(messenger)
{
    setObjectName(u"RavoskApp"_s);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral(RAVOSK_PRODUCT_NAME), this);
    title->setObjectName(u"productName"_s);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2.4);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addStretch(1);
}
