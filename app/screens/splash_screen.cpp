#include "screens/splash_screen.h"

#include "theme/app_tokens.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/glow.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace screens {

namespace {
const QColor kBackground = theme::argb(0xFF10221A);
const QColor kBrandGreen = theme::argb(0xFF3DD68C);
constexpr double kGlowCentreY = 0.42;  // a little above the middle
constexpr double kGlowRadius = 0.55;   // of the shorter side
constexpr double kGlowAlpha = 0.16;
} // namespace

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"splashScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch(1);

    auto *mark = new kit::BrandMark(kMarkSize, this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto *name = new kit::Text(u"Velmora"_s, theme::TextStyle::titleLarge, theme::Role::white, this);
    name->setTextStyle(theme::TextStyle::titleLarge, 24, 700);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(22);

    auto *bar = new kit::LinearProgress([] { return kBrandGreen; },
                                        [] { return theme::withAlpha(Qt::white, 0.10); }, this);
    bar->setFixedWidth(kBarWidth);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const double side = std::min(width(), height());
    p.drawImage(QPointF(0, 0), kit::radialGlow(size(), QPointF(width() / 2.0, height() * kGlowCentreY),
                                               side * kGlowRadius, kBrandGreen, kGlowAlpha));
}

} // namespace screens
