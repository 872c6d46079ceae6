#include "widgets/common/app_dialog.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/focus_keeper.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// The strip under the body that holds the actions.
class ActionsBar : public QWidget
{
public:
    explicit ActionsBar(const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::xl, 13, theme::space::xl, 14);
        auto *host = new QWidget(this);
        auto *flow = new FlowLayout(host, theme::space::sm, theme::space::sm, Qt::AlignRight);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *a : actions)
            flow->addWidget(a);
        row->addWidget(host);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        if (!t.dark)
            p.fillRect(rect(), theme::argb(theme::fixed::subtleSurfaceLight));
        p.fillRect(QRect(0, 0, width(), 1), t.border);
    }
};

// Dims the window under an open dialog.
class Scrim : public QWidget
{
public:
    explicit Scrim(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"dialogScrim"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double alpha = theme::AppTheme::dark() ? theme::scrim::dialogDark : theme::scrim::dialogLight;
        p.fillRect(rect(), theme::withAlpha(theme::argb(theme::fixed::dialogScrim), alpha));
    }
};

// The body's scroller: as tall as the dialog decides (fitBody), and as wide
// as the body asks.
class BodyScroll : public ScrollArea
{
public:
    BodyScroll(bool scrollable, QWidget *parent) : ScrollArea(parent), m_scrollable(scrollable) {}

    // False when nothing changed.
    bool setHeights(int hint, int minimum)
    {
        hint = std::max(hint, minimum);
        if (hint == m_hint && minimum == minimumHeight())
            return false;
        m_hint = hint;
        setMinimumHeight(minimum);
        updateGeometry();
        return true;
    }
    int heightHint() const { return m_hint; }

    QSize sizeHint() const override
    {
        const int w = m_scrollable || !widget() ? ScrollArea::sizeHint().width() : widget()->sizeHint().width();
        return {w, m_hint};
    }
    QSize minimumSizeHint() const override
    {
        // A body that fills the dialog keeps its minimum width, as in a layout.
        const QSize base = ScrollArea::minimumSizeHint();
        if (m_scrollable || !widget())
            return {base.width(), 0};
        return {widget()->minimumSizeHint().width(), 0};
    }

private:
    bool m_scrollable;
    int m_hint = 0;
};

} // namespace

AppDialog::AppDialog(const QString &title, Icon icon, QWidget *body, const Options &options, QWidget *parent)
    : QDialog(parent), m_actions(options.actions), m_scrollable(options.scrollable)
{
    setWindowTitle(title);
    // The frame is the dialog's own: no system title bar over it.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Its own width where the window has room, down to 360 in a narrow one;
    // short content must not shrink it.
    const int room = parent ? parent->window()->width() - 48 : options.width;
    setMinimumWidth(std::max(std::min(options.width, 360), std::min(options.width, room)));
    setMaximumWidth(options.width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(theme::space::xxl, theme::space::xl, theme::space::md, theme::space::md);
    header->setSpacing(theme::space::mdLg);
    // The error colour is taken when the dialog opens; dialogs are short-lived.
    const std::optional<QColor> chipColor =
        options.destructive ? std::optional<QColor>(theme::AppTheme::scheme().error) : std::nullopt;
    if (options.leading) {
        options.leading->setParent(this);
        header->addWidget(options.leading, 0, Qt::AlignTop);
    } else {
        auto *chip = new IconChip(icon, theme::size::iconButton, options.group, chipColor, false, this);
        header->addWidget(chip, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleText = new Text(title, theme::TextStyle::titleLarge, theme::Role::onSurface, this);
    titleText->setWordWrap(true);
    texts->addWidget(titleText);
    m_subtitle = new Text(options.subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!options.subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    for (QWidget *w : options.headerWidgets)
        header->addWidget(w, 0, Qt::AlignVCenter);
    if (options.showClose) {
        m_close = new IconButton(Icon::close, u"關閉"_s, this);
        // As the system back action would: a dialog that refuses stays open.
        connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    if (options.headerDivider) {
        auto *line = new QWidget(this);
        line->setObjectName(u"dialogHeaderLine"_s);
        line->setFixedHeight(1);
        column->addWidget(line);
        theme::whenThemeChanges(line, [line] {
            line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
        });
    }

    auto *bodyBox = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(theme::space::xxl, theme::space::xs, theme::space::xxl, theme::space::xl);
    if (body)
        bodyLayout->addWidget(body);
    // Even a body that fills the dialog scrolls when the screen is too short
    // for it: the actions under it must stay in sight.
    m_scroll = new BodyScroll(options.scrollable, this);
    m_scroll->setContent(bodyBox);
    bodyBox->installEventFilter(this);
    column->addWidget(m_scroll, 1);

    if (!options.actions.isEmpty()) {
        m_actionsBar = new ActionsBar(options.actions, this);
        m_actionsBar->setObjectName(u"dialogActions"_s);
        // Notices raised inside the dialog stand above its actions.
        m_actionsBar->setProperty(kNoticeKeepClearProperty, true);
        column->addWidget(m_actionsBar);
    }
    theme::whenThemeChanges(this, [this] { update(); });
}

void AppDialog::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void AppDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // What lies behind is dimmed while the dialog is open.
    if (!m_scrim && parentWidget()) {
        QWidget *window = parentWidget()->window();
        m_scrim = new Scrim(window);
        m_scrim->setGeometry(window->rect());
        m_scrim->show();
        m_scrim->raise();
        window->installEventFilter(this);
    }
    fitBody();
}

QRect AppDialog::screenArea() const
{
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    const QScreen *s = anchor->screen();
    if (!s)
        s = screen();
    if (!s)
        return {};
    const QRect free = s->availableGeometry();
    QRect area = free.adjusted(0, kScreenInsetY, 0, -kScreenInsetY);
    if (width() + 2 * kScreenInsetX <= free.width())
        area.adjust(kScreenInsetX, 0, -kScreenInsetX, 0);
    return area;
}

void AppDialog::fitBody()
{
    // The body shows whole where it fits (a scrollable one up to 70 % of the
    // screen); what the screen cannot hold scrolls, the header and the
    // actions keep their place.
    auto *scroll = static_cast<BodyScroll *>(m_scroll);
    const QWidget *content = scroll->widget();
    if (!content || m_fitting)
        return;
    m_fitting = true;
    const int w = scroll->width() > 0 ? scroll->width() : width();
    const int natural = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    const int least = m_scrollable || content->hasHeightForWidth() ? natural : content->minimumSizeHint().height();
    const QRect area = screenArea();
    const QScreen *s = screen();
    int cap = area.isValid() ? area.height() : (s ? s->availableGeometry().height() : 600);
    // Everything but the body: the dialog's own height for its width less
    // the body's share.
    const int whole = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                    : layout()->totalSizeHint().height();
    cap -= std::max(0, whole - scroll->heightHint());
    if (m_scrollable && s)
        cap = std::min(cap, s->availableGeometry().height() * 7 / 10);
    cap = std::max(cap, 0);
    scroll->setHeights(std::min(natural, cap), std::min(least, cap));
    if (isVisible()) {
        // Content that grows after the dialog opened (a message, an extra
        // row) makes the dialog grow rather than scroll the rest out of
        // sight, as far as the screen lets it.
        layout()->activate();
        const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                         : layout()->totalSizeHint().height();
        int h = std::max(height(), wanted);
        if (area.isValid())
            h = std::min(h, area.height());
        h = std::max(h, minimumSizeHint().height());
        if (h != height())
            resize(width(), h);
    }
    m_fitting = false;
    placeOnScreen();
}

void AppDialog::bringIntoView(QWidget *w)
{
    QPointer<QWidget> target(w);
    // After the event that showed it: its layout pass is still to come.
    QTimer::singleShot(0, this, [this, target] {
        if (!target || !m_scroll || !m_scroll->widget() || !m_scroll->widget()->isAncestorOf(target))
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_scroll->ensureWidgetVisible(target, 0, theme::space::md);
        // Once more after the dialog has grown and been placed anew.
        QTimer::singleShot(0, this, [this, target] {
            if (target && m_scroll)
                m_scroll->ensureWidgetVisible(target, 0, theme::space::md);
        });
    });
}

void AppDialog::placeOnScreen()
{
    // Centred over the window it belongs to, then moved inside the screen's
    // free area; a frame of its own, so nobody else moves it.
    if (!isVisible() || !isWindow())
        return;
    const QRect area = screenArea();
    if (!area.isValid())
        return;
    QRect g = frameGeometry();
    const QPoint centre = parentWidget() ? parentWidget()->window()->frameGeometry().center() : area.center();
    g.moveCenter(centre);
    if (g.right() > area.right())
        g.moveRight(area.right());
    if (g.left() < area.left())
        g.moveLeft(area.left());
    if (g.bottom() > area.bottom())
        g.moveBottom(area.bottom());
    if (g.top() < area.top())
        g.moveTop(area.top());
    if (g.topLeft() != frameGeometry().topLeft())
        move(g.topLeft());
}

AppDialog::~AppDialog()
{
    delete m_scrim.data();
}

void AppDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_scrim) {
        m_scrim->window()->removeEventFilter(this);
        delete m_scrim.data();
    }
}

void AppDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isVisible()) {
        // A new width wraps the body anew; any new size is placed anew.
        if (event->oldSize().width() != width())
            fitBody();
        else
            placeOnScreen();
    }
    // Rounded corners over the window it belongs to, without relying on a
    // compositor for transparency; a dialog of its own stays square.
    if (!parentWidget())
        return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

bool AppDialog::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // The header or the actions changed their height (a subtitle, a wrapped
    // row of actions): the body gets what is left.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitBody();
    return handled;
}

bool AppDialog::focusNextPrevChild(bool next)
{
    return keepFocusOfDisabledControl() || QDialog::focusNextPrevChild(next);
}

bool AppDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && isVisible())
        fitBody();
    if (m_scrim && watched == m_scrim->parentWidget() && event->type() == QEvent::Resize)
        m_scrim->setGeometry(m_scrim->parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void AppDialog::setPrimaryAction(QAbstractButton *action)
{
    m_primary = action;
}

QAbstractButton *AppDialog::primaryAction() const
{
    if (m_primary)
        return m_primary;
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it) {
        auto *button = qobject_cast<Button *>(*it);
        if (button && button->variant() == Button::Variant::filled)
            return button;
    }
    return nullptr;
}

void AppDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QAbstractButton *primary = primaryAction();
            if (primary && primary->isEnabled() && primary->isVisible())
                primary->click();
            return;
        }
    }
    // Esc rejects, as QDialog does.
    QDialog::keyPressEvent(event);
}

void AppDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::AppTheme::scheme().surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::AppTheme::tokens().border, 1));
    p.setBrush(Qt::NoBrush);
    const double r = parentWidget() ? kRadius - 0.5 : 0;
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace kit
