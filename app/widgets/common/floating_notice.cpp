/*
 * Shows at most one transient notice per host, where the host is the nearest ancestor marked
 * kNoticeHostProperty, or else the window. The notice is a child Notice widget at the bottom
 * centre of the host. The free functions find the current notice by its object name among the
 * host's direct children, and each show first hides the old one and queues it for deletion. The
 * Notice watches its host, its context and any keep-clear widgets it has met, and places itself
 * again when they move or change size or visibility. It removes itself when its timer fires, when
 * its action or close button is pressed, or when its context is hidden or destroyed.
 */
#include "widgets/common/floating_notice.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/shadow.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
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
const auto kScrimName = "dialogScrim"_L1;
constexpr int kClearGap = theme::space::sm;  // between a notice and what it keeps clear of

class Notice : public QWidget
{
public:
    explicit Notice(QWidget *window, QWidget *context, const NoticeOptions &options = {})
        : QWidget(window), m_context(context), m_error(options.error), m_errorFill(options.errorFill), m_maxWidth(options.maxWidth),
          m_fullWidthBelow(options.fullWidthBelow)
    {
        // findNotice finds the notice by this name. dismiss clears it so that a notice waiting for
        // deletion is never found again.
        setObjectName(kObjectName);
        const bool hasAction = !options.actionLabel.isEmpty();
        // Only a notice with something to press takes the pointer.
        setAttribute(Qt::WA_TransparentForMouseEvents, !hasAction);
        auto *row = new QHBoxLayout(this);
        // kShadowPad is added on every side so that the shadow painted around the box stays inside
        // the widget.
        row->setContentsMargins(16 + kShadowPad, 14 + kShadowPad, 16 + kShadowPad, 14 + kShadowPad);
        row->setSpacing(theme::space::md);
        if (options.icon) {
            const auto &scheme = theme::AppTheme::scheme();
            // On the error fill the icon takes onErrorContainer. On the dark box it takes
            // errorContainer for an error and inversePrimary otherwise.
            const QColor color = options.errorFill ? scheme.onErrorContainer
                                 : options.error   ? scheme.errorContainer
                                                   : scheme.inversePrimary;
            auto *icon = new IconView(*options.icon, theme::size::icon, [color] { return color; }, this);
            row->addWidget(icon, 0, Qt::AlignVCenter);
        }
        m_text = new Text({}, theme::TextStyle::bodyMedium, theme::Role::white, this);
        m_text->setWordWrap(true);
        if (m_errorFill)
            m_text->setColor([] { return theme::AppTheme::scheme().onErrorContainer; });
        row->addWidget(m_text, 1);
        if (hasAction) {
            m_action = new Button(options.actionLabel, Button::Variant::text, std::nullopt, this);
            m_action->setAccent([] { return theme::AppTheme::scheme().inversePrimary; });
            // The notice is dismissed before the caller's function runs, and that function is
            // copied into the lambda. An empty function only dismisses.
            QObject::connect(m_action, &QAbstractButton::clicked, this, [this, fn = options.action] {
                dismiss();
                if (fn)
                    fn();
            });
            row->addWidget(m_action, 0, Qt::AlignVCenter);
            auto *close = new IconButton(Icon::close, u"關閉"_s, this, theme::size::iconMedium);
            QObject::connect(close, &QAbstractButton::clicked, this, [this] { dismiss(); });
            row->addWidget(close, 0, Qt::AlignVCenter);
        }
        m_timer.setSingleShot(true);
        // A durationMs of zero or less falls back to kShowMs (4000 ms).
        m_timer.setInterval(options.durationMs > 0 ? options.durationMs : kShowMs);
        // A notice with an action never starts its timer, so it stays until it is pressed, closed
        // or replaced.
        m_stays = hasAction;
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { deleteLater(); });
        window->installEventFilter(this);
        // It goes with what raised it (the window itself only ever hides).
        if (context && context != window) {
            context->installEventFilter(this);
            QObject::connect(context, &QObject::destroyed, this, [this] { dismiss(); });
        }
    }

    void showText(const QString &text)
    {
        m_text->setText(text);
        setAccessibleName(text);
        place();
        show();
        raise();
        // Under the dimming of a dialog open over the window, not above it.
        for (QWidget *scrim : parentWidget()->findChildren<QWidget *>(QString(kScrimName), Qt::FindDirectChildrenOnly)) {
            if (scrim->isVisible())
                stackUnder(scrim);
        }
        if (!m_stays)
            m_timer.start();
    }

    void dismiss()
    {
        hide();
        setObjectName(QString());
        deleteLater();
    }

    QString text() const { return m_text->text(); }
    bool error() const { return m_error; }
    QAbstractButton *action() const { return m_action; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A host resize is handled here, and it can also reach the switch below when the host
        // carries the keep-clear property itself.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        // A minimised window hides everything spontaneously; only a real
        // hide (another section, a closed sheet) takes the notice away.
        if (watched == m_context && event->type() == QEvent::Hide && !event->spontaneous() && isVisible())
            dismiss();
        // The keep-clear widgets were registered by keepClearTop, hidden ones included, so one
        // that appears or moves also moves the notice.
        if (m_watched.contains(watched)) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The visible box is the widget rect less the shadow pad on each side. The shadow is
        // painted in that pad.
        const QRectF box = QRectF(rect()).adjusted(kShadowPad, kShadowPad, -kShadowPad, -kShadowPad);
        paintShadow(&p, box, kRadius, t.shadowMd());
        p.setPen(Qt::NoPen);
        if (m_errorFill)
            p.setBrush(theme::AppTheme::scheme().errorContainer);
        else
            p.setBrush(t.dark ? theme::argb(theme::fixed::noticeDark) : theme::argb(theme::fixed::brandInk));
        p.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    static constexpr int kShadowPad = 12;

    // Example: in a wide host with maxWidth 0, the box is min(560, host width − 2·kInset) and the
    // widget is 24 px wider for the shadow. When fullWidthBelow is set and the host is narrower
    // than it, the box takes the whole width inside the insets.
    void place()
    {
        QWidget *w = parentWidget();
        const int full = w->width() - 2 * kInset;
        const bool wide = m_fullWidthBelow <= 0 || w->width() >= m_fullWidthBelow;
        const int width = (wide ? std::min(m_maxWidth > 0 ? m_maxWidth : kMaxWidth, full) : full) + 2 * kShadowPad;
        // Uses the layout's height for that width so that wrapped text is not cut. sizeHint is the
        // fallback when there is none.
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        // Sets the visible box's bottom kInset above the host's bottom edge, with the shadow pad
        // hanging below it. The widget is centred horizontally.
        QRect box((w->width() - width) / 2, w->height() - kInset - height + kShadowPad, width, height);
        const QRect shown = box.adjusted(kShadowPad, kShadowPad, -kShadowPad, -kShadowPad);
        // keepClearTop returns a value past the bottom when nothing is in the way, and then the
        // box stays where it is. Otherwise the whole widget moves up until the box ends kClearGap
        // above the highest control in the way.
        const int bottom = std::min(shown.bottom(), keepClearTop(shown) - kClearGap);
        box.moveBottom(box.bottom() - (shown.bottom() - bottom));
        setGeometry(box);
    }

    // The top of the highest control that must stay free under the box, in
    // the host's coordinates; past the bottom when there is none.
    int keepClearTop(const QRect &shown)
    {
        QWidget *host = parentWidget();
        // Starting below the host makes the min in place keep the default position when no control
        // is in the way.
        int top = host->height() + kClearGap;
        QRect over = shown;
        // What the box would cover once moved up may itself be one: a few rounds.
        for (int round = 0; round < 4; ++round) {
            bool moved = false;
            for (QWidget *c : host->findChildren<QWidget *>()) {
                // Only controls marked keep-clear in the same window count. Controls in another
                // top-level window are skipped.
                if (!c->property(kNoticeKeepClearProperty).toBool() || c->window() != host->window())
                    continue;
                // Each control's filter is installed once, and its entry leaves the set when it is
                // destroyed, so the set never keeps a dead pointer.
                if (!m_watched.contains(c)) {
                    m_watched.insert(c);
                    c->installEventFilter(this);
                    QObject::connect(c, &QObject::destroyed, this, [this, c] { m_watched.remove(c); });
                }
                if (!c->isVisible())
                    continue;
                const QRect r(c->mapTo(host, QPoint(0, 0)), c->size());
                // The box is extended down by the gap, so a control just below it still counts. A
                // control that is not higher than the current top cannot lift the box further.
                if (!r.intersects(over.adjusted(0, 0, 0, kClearGap)) || r.top() >= top)
                    continue;
                top = r.top();
                // The box is moved above this control, so later controls in this round are tested
                // against the raised box.
                over.moveBottom(top - kClearGap);
                moved = true;
            }
            // When nothing moved in a round the position is settled. There are at most four rounds
            // in all.
            if (!moved)
                break;
        }
        return top;
    }

    QPointer<QWidget> m_context;
    QSet<QObject *> m_watched;
    Text *m_text;
    QTimer m_timer;
    bool m_error = false;
    bool m_errorFill = false;
    int m_maxWidth = 0;
    int m_fullWidthBelow = 0;
    bool m_stays = false;
    Button *m_action = nullptr;
};

// The nearest layer that hosts its own notices (a sheet over the window),
// else the window.
QWidget *hostOf(const QWidget *context)
{
    // Walks up from context. A widget with no parent is a window, so any non-null context ends at
    // its window at the latest.
    for (QWidget *w = const_cast<QWidget *>(context); w; w = w->parentWidget()) {
        if (w->property(kNoticeHostProperty).toBool() || w->isWindow())
            return w;
    }
    return nullptr;
}

Notice *findNotice(const QWidget *context)
{
    if (!context)
        return nullptr;
    const QWidget *host = hostOf(context);
    // Only direct children of the host are searched, and only one that still has the notice's
    // object name.
    return host ? host->findChild<Notice *>(QString(kObjectName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void showFloatingNotice(QWidget *context, const QString &text)
{
    if (!context)
        return;
    // The old notice is removed first, so a host has only one notice that can be found.
    hideFloatingNotice(context);
    auto *notice = new Notice(hostOf(context), context);
    notice->showText(text);
}

void showFloatingNotice(QWidget *context, const QString &text, const NoticeOptions &options)
{
    if (!context)
        return;
    hideFloatingNotice(context);
    auto *notice = new Notice(hostOf(context), context, options);
    notice->showText(text);
}

bool floatingNoticeIsError(const QWidget *context)
{
    const Notice *n = findNotice(context);
    return n && n->error();
}

QAbstractButton *floatingNoticeAction(const QWidget *context)
{
    const Notice *n = findNotice(context);
    return n ? n->action() : nullptr;
}

void hideFloatingNotice(QWidget *context)
{
    if (Notice *n = findNotice(context)) {
        // Does the same steps as Notice::dismiss, in the same order.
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
