/*
 * Builds a layer over the whole window that dims the window and centres a rounded panel. The panel
 * holds a header, a 2 px busy line, a scrolling body and a footer of actions. place sizes the
 * panel from the heights of its parts, capped by the window height. The event filter set up in the
 * constructor runs place again when the window resizes or when the panel or body asks for a new
 * layout. open remembers the focused widget and shows the layer. done hides the layer, gives focus
 * back, emits finished and deletes the frame, and does all of this only once. The close button,
 * Esc and a press outside the panel (when allowed) all go through requestClose, which refuses
 * while busy.
 */
#include "features/booking/kit/booking_dialog_frame.h"

#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// The panel's outline and its mask share this corner radius.
constexpr int kRadius = theme::radius::dialog;
// place() takes this chip width off when it works out how wide the subtitle can be.
constexpr int kChipSize = 38;

class Panel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The mask clips children such as the footer's tint to the rounded shape. It is rebuilt on
    // every resize because the rect changes.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Children (the footer's tint) keep to the rounded corners.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(theme::AppTheme::scheme().surface);
        // The half-pixel inset keeps the 1 px border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
};

class Footer : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        if (!t.dark)
            p.fillRect(rect().adjusted(1, 0, -1, -1), theme::argb(theme::fixed::subtleSurfaceLight));
        // The top line separates footer from body in both themes.
        p.fillRect(QRect(0, 0, width(), 1), t.border);
    }
};

class Divider : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Only the top pixel of the 2 px slot is drawn.
        p.fillRect(QRect(0, 0, width(), 1), theme::AppTheme::tokens().border);
    }
};

} // namespace

BookingDialogFrame::BookingDialogFrame(const QString &title, const QList<QWidget *> &body, const Options &options,
                                       QWidget *context)
    : QWidget(context ? context->window() : nullptr), m_maxWidth(options.maxWidth),
      m_closeOnOutsideTap(options.closeOnOutsideTap)
{
    setObjectName(u"bookingDialogFrame"_s);
    // Mouse events on the layer do not pass on to the window beneath.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_panel = new Panel(this);
    m_panel->setObjectName(u"bookingDialogPanel"_s);
    m_panel->setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(m_panel);
    header->setObjectName(u"bookingDialogHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 20, 12, 14);
    row->setSpacing(14);
    // The chip is aligned to the top, so a wrapped title grows below the chip's top edge.
    row->addWidget(new kit::IconChip(options.icon, kChipSize, u"bookings"_s, std::nullopt, false, header), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleText = new kit::Text(title, theme::TextStyle::titleLarge, theme::Role::onSurface, header);
    titleText->setWordWrap(true);
    texts->addWidget(titleText);
    auto *subtitle =
        new kit::ElidedText(options.subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, header);
    subtitle->setMaxLines(2);
    m_subtitle = subtitle;
    // An empty subtitle is hidden and takes no space, and setSubtitle keeps the same rule.
    m_subtitle->setVisible(!options.subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_close = new kit::IconButton(kit::Icon::close, u"關閉"_s, header);
    m_close->setObjectName(u"bookingDialogClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    row->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(header);

    // The progress bar and the divider share this 2 px slot and swap in setBusy, so the header
    // keeps its height when busy.
    auto *line = new QWidget(m_panel);
    line->setFixedHeight(2);
    auto *lineStack = new QVBoxLayout(line);
    lineStack->setContentsMargins(0, 0, 0, 0);
    m_progress = new kit::LinearProgress(theme::colorOf(theme::Role::primary),
                                         [] { return theme::AppTheme::tokens().border; }, line);
    m_progress->setFixedHeight(2);
    m_progress->setObjectName(u"bookingDialogProgress"_s);
    m_progress->hide();
    m_divider = new Divider(line);
    m_divider->setFixedHeight(2);
    lineStack->addWidget(m_progress);
    lineStack->addWidget(m_divider);
    column->addWidget(line);

    m_scroll = new kit::ScrollArea(m_panel);
    m_bodyBox = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_bodyBox);
    m_bodyColumn->setContentsMargins(24, 18, 24, 18);
    m_bodyColumn->setSpacing(theme::space::md);
    for (QWidget *w : body)
        m_bodyColumn->addWidget(w);
    // The stretch keeps body widgets at the top. addBody inserts above it.
    m_bodyColumn->addStretch(1);
    m_scroll->setContent(m_bodyBox);
    column->addWidget(m_scroll, 1);

    m_footer = new Footer(m_panel);
    m_footer->setObjectName(u"bookingDialogFooter"_s);
    m_footerHost = new QVBoxLayout(m_footer);
    m_footerHost->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_footer);
    // With no actions the footer is hidden.
    setActions(options.actions);

    // The panel and body report LayoutRequest, and the window reports Resize. Both lead
    // eventFilter to place().
    m_panel->installEventFilter(this);
    m_bodyBox->installEventFilter(this);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // A theme change repaints both the scrim and the panel.
    theme::whenThemeChanges(this, [this] {
        update();
        m_panel->update();
    });
}

void BookingDialogFrame::setActions(const QList<QWidget *> &actions)
{
    // Each call leaves a single row of actions in the footer's host layout.
    while (QLayoutItem *item = m_footerHost->takeAt(0)) {
        if (QLayout *l = item->layout()) {
            // Old action widgets stay with their owner; only the row goes.
            while (QLayoutItem *inner = l->takeAt(0))
                delete inner;
        }
        delete item;
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 12, 20, 14);
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget *a : actions) {
        // A widget is hidden when it is given a new parent, so it is shown again here.
        a->setParent(m_footer);
        row->addWidget(a);
        a->show();
    }
    m_footerHost->addLayout(row);
    m_footer->setVisible(!actions.isEmpty());
}

// The stretch the constructor adds stays last, so count() - 1 is its index.
void BookingDialogFrame::addBody(QWidget *control)
{
    // Before the closing stretch.
    m_bodyColumn->insertWidget(m_bodyColumn->count() - 1, control);
}

QWidget *BookingDialogFrame::busyLine() const
{
    return m_progress;
}

int BookingDialogFrame::maxHeightFor(int windowHeight)
{
    // For example, a window 700 tall gives 660. A window 300 tall gives 260, clamped up to 320, so
    // the panel can then exceed the window.
    return std::clamp(windowHeight - 2 * kWindowMarginY, kMinHeight, kMaxHeight);
}

void BookingDialogFrame::open()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // QPointer becomes null if this widget is deleted before done() gives focus back.
    m_previousFocus = window->focusWidget();
    // The layer covers the window, and place() works from this size.
    setGeometry(window->rect());
    show();
    raise();
    place();
    m_panel->setFocus(Qt::OtherFocusReason);
}

void BookingDialogFrame::place()
{
    // Example: a window 400 wide gives min(560, 352) = 352; a window 1200 wide gives 560. The
    // width is never negative.
    const int w = std::max(0, std::min(m_maxWidth, width() - 2 * kWindowMarginX));
    const int cap = maxHeightFor(height());
    m_panel->setFixedWidth(w);
    // The subtitle wraps to a second line on narrow windows (a phone); its
    // own hint counts one, so the header would be squeezed over it.
    if (auto *sub = qobject_cast<kit::ElidedText *>(m_subtitle); sub && !sub->isHidden()) {
        const QMargins m = m_subtitle->parentWidget()->layout()->contentsMargins();
        const int spacing = m_subtitle->parentWidget()->layout()->spacing();
        // The text column's width is the panel width minus the header's margins, the two spacings,
        // the chip and the close button.
        const int textWidth = w - m.left() - m.right() - 2 * spacing - kChipSize - m_close->sizeHint().width();
        // The minimum is the number of lines at that width times the line spacing, so two wrapped
        // lines reserve two lines of height.
        sub->setMinimumHeight(sub->linesAt(std::max(1, textWidth)) * sub->fontMetrics().lineSpacing());
    }
    // What the panel would take with its body unscrolled.
    const int bodyWidth = std::max(0, w);
    // The body is measured at the panel's width.
    QLayout *bodyLayout = m_bodyBox->layout();
    // Wrapped labels may ask for more at their minimum than in their hint.
    const int bodyHeight = std::max(bodyLayout->hasHeightForWidth() ? bodyLayout->totalHeightForWidth(bodyWidth)
                                                                    : bodyLayout->totalSizeHint().height(),
                                    bodyLayout->totalMinimumSize().height())
                           + 2 * m_scroll->frameWidth();
    // Chrome is the height of every visible part other than the scroll area, which means the
    // header, the line and the footer when it is shown.
    int chrome = 0;
    for (int i = 0; i < m_panel->layout()->count(); ++i) {
        QWidget *part = m_panel->layout()->itemAt(i)->widget();
        if (part && part != m_scroll && !part->isHidden())
            chrome += part->hasHeightForWidth() ? part->heightForWidth(w) : part->sizeHint().height();
    }
    // A shorter body gives the panel its natural height, and a longer one is capped and scrolls.
    const int h = std::min(cap, chrome + bodyHeight);
    m_panel->setFixedHeight(h);
    // Centred horizontally. Vertically it is centred but kept at least kWindowMarginY from the
    // top.
    m_panel->move((width() - w) / 2, std::max(kWindowMarginY, (height() - h) / 2));
}

bool BookingDialogFrame::requestClose()
{
    // Returns false while busy so the caller knows the frame stayed open.
    if (m_busy)
        return false;
    done(0);
    return true;
}

void BookingDialogFrame::done(int result)
{
    // A second call emits nothing and schedules no second deletion.
    if (m_closed)
        return;
    m_closed = true;
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished(result);
    // Deletion waits for the event loop, so slots connected to finished can still use the frame.
    deleteLater();
}

void BookingDialogFrame::setBusy(bool busy)
{
    m_busy = busy;
    // Busy disables the close button and swaps the divider for the progress bar.
    m_close->setEnabled(!busy);
    m_progress->setVisible(busy);
    m_divider->setVisible(!busy);
}

void BookingDialogFrame::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString BookingDialogFrame::subtitle() const
{
    return m_subtitle->text();
}

bool BookingDialogFrame::event(QEvent *event)
{
    // Esc is the dialog's, not a window shortcut's.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver Esc to keyPressEvent here instead of firing a
        // shortcut.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool BookingDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The layer follows the window's size, but only while shown.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        place();
    } else if ((watched == m_panel || watched == m_bodyBox) && event->type() == QEvent::LayoutRequest && isVisible()) {
        place();
    }
    // Events are only watched here, never swallowed.
    return QWidget::eventFilter(watched, event);
}

void BookingDialogFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc is consumed even when busy keeps the frame open.
        requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BookingDialogFrame::mousePressEvent(QMouseEvent *event)
{
    // A press on the panel's own background can also arrive here, so the point is tested against
    // the panel's geometry.
    if (m_closeOnOutsideTap && !m_panel->geometry().contains(event->position().toPoint()))
        requestClose();
    // Every press is accepted, so nothing beneath the layer receives it.
    event->accept();
}

void BookingDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The scrim's strength depends on the theme.
    const double alpha = theme::AppTheme::dark() ? theme::scrim::dialogDark : theme::scrim::dialogLight;
    p.fillRect(rect(), theme::withAlpha(theme::argb(theme::fixed::dialogScrim), alpha));
}

} // namespace booking
