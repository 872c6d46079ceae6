#include "widgets/common/floating_notice.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/shadow.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

constexpr int kInset = theme::space::xxl;
constexpr int kMaxWidth = 560;
constexpr int kRadius = theme::radius::control;
constexpr int kShowMs = 4000;
const auto kObjectName = "kitFloatingNotice"_L1;

class Notice : public QWidget
{
public:
    explicit Notice(QWidget *window) : QWidget(window)
    {
        setObjectName(kObjectName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16 + kShadowPad, 14 + kShadowPad, 16 + kShadowPad, 14 + kShadowPad);
        m_text = new Text({}, theme::TextStyle::bodyMedium, theme::Role::white, this);
        m_text->setWordWrap(true);
        row->addWidget(m_text);
        m_timer.setSingleShot(true);
        m_timer.setInterval(kShowMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { deleteLater(); });
        window->installEventFilter(this);
    }

    void showText(const QString &text, int showMs)
    {
        m_text->setText(text);
        setAccessibleName(text);
        place();
        show();
        raise();
        m_timer.start(showMs);
    }

    QString text() const { return m_text->text(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kShadowPad, kShadowPad, -kShadowPad, -kShadowPad);
        paintShadow(&p, box, kRadius, t.shadowMd());
        p.setPen(Qt::NoPen);
        p.setBrush(t.dark ? theme::argb(theme::fixed::noticeDark) : theme::argb(theme::fixed::brandInk));
        p.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    static constexpr int kShadowPad = 12;

    void place()
    {
        QWidget *w = parentWidget();
        const int width = std::min(kMaxWidth, w->width() - 2 * kInset) + 2 * kShadowPad;
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        setGeometry((w->width() - width) / 2, w->height() - kInset - height + kShadowPad, width, height);
    }

    Text *m_text;
    QTimer m_timer;
};

Notice *findNotice(const QWidget *context)
{
    if (!context)
        return nullptr;
    const QWidget *window = context->window();
    return window->findChild<Notice *>(QString(kObjectName), Qt::FindDirectChildrenOnly);
}

} // namespace

void showFloatingNotice(QWidget *context, const QString &text)
{
    showFloatingNotice(context, text, kShowMs);
}

void showFloatingNotice(QWidget *context, const QString &text, int showMs)
{
    if (!context)
        return;
    hideFloatingNotice(context);
    auto *notice = new Notice(context->window());
    notice->showText(text, showMs);
}

void hideFloatingNotice(QWidget *context)
{
    if (Notice *n = findNotice(context)) {
        n->hide();
        n->setObjectName(QString());
        n->deleteLater();
    }
}

QString floatingNoticeText(const QWidget *context)
{
    const Notice *n = findNotice(context);
    return n ? n->text() : QString();
}

} // namespace kit
