/*
 * Builds the booking detail sheet. It is an overlay with a dimming scrim over the whole window,
 * and a panel slides in from the right showing one booking: its time, content, item breakdown,
 * customer, form answers, note, reason and record, above a footer of status actions. Free helpers
 * (sheetFooter, suggestedAmount, sheetResourceLabel, bookingLengthLine) decide which actions,
 * amounts and labels appear. Most edits go through run(), which clears the error, marks the sheet
 * busy, calls a change with a completion, then stores the server's booking (or a refetched or
 * optimistic copy) in m_b and calls rebuild() to redraw header, body and footer. Callbacks hold
 * the sheet through QPointer and check m_open, so replies that arrive after close() are dropped.
 * The amount and note dialogs at the end report through `done` when the dialog finishes, with an
 * empty optional meaning it was dismissed.
 */
#include "widgets/booking/booking_detail_sheet.h"

#include "core/phone_layout.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/booking/booking_dialogs.h"
#include "widgets/booking/booking_form_fields.h"
#include "widgets/booking/booking_marks.h"
#include "widgets/booking/booking_reschedule_dialog.h"
#include "widgets/booking/booking_status.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Duration of both the slide-in in the constructor and the slide-out in close().
constexpr int kSlideMs = 240;
// Minimum height of every valueRow, so rows with and without a trailing control line up.
constexpr int kRowHeight = 44;
// Fixed label column width, so the values of all rows in a group start at the same x.
constexpr int kLabelWidth = 52;
// Note length limit: showNoteDialog cuts both the initial note and typed text to this many
// characters.
constexpr int kNoteMax = 500;

// Reason presets handed to askBookingReason by rejectBooking and, on the next line, by
// cancelBooking.
const QStringList kRejectPresets{u"該時段已客滿"_s, u"人員或場地臨時無法服務"_s, u"店家臨時休息"_s};
const QStringList kCancelPresets{u"顧客來電取消"_s, u"店家臨時休息"_s, u"重複預約"_s};

// Secondary text in the onSurfaceVariant role; the caller owns the returned widget once it is
// added to a layout.
kit::Text *muted(const QString &text, theme::TextStyle style = theme::TextStyle::bodySmall)
{
    return new kit::Text(text, style, theme::Role::onSurfaceVariant);
}

// A titled group of rows separated by thin lines, with an optional control
// at the right of its title.
class SheetGroup : public QWidget
{
public:
    // The title doubles as the accessible name; the title takes the stretch, so an optional
    // control is pushed to the right edge.
    SheetGroup(const QString &title, QWidget *control = nullptr)
    {
        setObjectName(u"bookingSheetGroup"_s);
        setAccessibleName(title);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(14, 10, 14, 6);
        m_column->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 4);
        head->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface), 1);
        if (control)
            head->addWidget(control);
        m_column->addLayout(head);
    }
    void addRow(QWidget *row)
    {
        // The post-increment means the first row gets no divider and each later row gets a 1 px
        // border-coloured line above it, so three rows get two lines.
        if (m_rows++ > 0) {
            auto *line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
            m_column->addWidget(line);
        }
        m_column->addWidget(row);
    }

protected:
    // Paints the card itself; the half-pixel inset keeps the antialiased 1 px border inside the
    // widget rect.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(theme::AppTheme::scheme().surfaceContainerLowest);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QVBoxLayout *m_column;
    int m_rows = 0;
};

// An icon, the label in its column, the value as selectable text, and an
// optional control.
QWidget *valueRow(kit::Icon icon, const QString &label, const QString &value, QWidget *trailing = nullptr,
                  bool mutedValue = false)
{
    auto *row = new QWidget;
    row->setObjectName(u"bookingSheetRow"_s);
    row->setAccessibleName(label);
    // Uses kRowHeight so short rows still match the height of rows that carry an icon button.
    row->setMinimumHeight(kRowHeight);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    h->addWidget(new kit::IconView(icon, theme::size::iconMedium, theme::colorOf(theme::Role::onSurfaceVariant)), 0,
                 Qt::AlignVCenter);
    auto *l = muted(label, theme::TextStyle::bodyMedium);
    l->setFixedWidth(kLabelWidth);
    h->addWidget(l, 0, Qt::AlignVCenter);
    // mutedValue draws placeholder values, such as an unfilled amount, in the secondary colour.
    auto *v = new kit::Text(value, theme::TextStyle::bodyMedium,
                            mutedValue ? theme::Role::onSurfaceVariant : theme::Role::onSurface);
    v->setObjectName(u"bookingSheetValue"_s);
    v->setWordWrap(true);
    // Values are mouse-selectable so codes, phones and names can be copied by hand.
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(v, 1, Qt::AlignVCenter);
    if (trailing)
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// Formats a delta: zero gives a dash, otherwise a sign and fmt of the magnitude, so -15 with
// minutesText gives "−15 分" and 200 with fmtPrice gives "+" followed by the formatted 200.
QString signedValue(qint64 v, const std::function<QString(qint64)> &fmt)
{
    if (v == 0)
        return u"—"_s;
    return (v < 0 ? u"−"_s : u"+"_s) + fmt(std::abs(v));
}

QString minutesText(qint64 m)
{
    return QString::number(m) + u" 分"_s;
}

// Maps an item kind to the first column of the breakdown; "service" and any unknown kind fall
// through to the service label.
QString kindLabel(const QString &kind)
{
    if (kind == "variant"_L1)
        return u"方案"_s;
    if (kind == "addon"_L1)
        return u"加選"_s;
    if (kind == "staff"_L1)
        return u"人員分價"_s;
    return u"服務"_s;
}

} // namespace

// ---- pure parts

SheetFooter sheetFooter(const QString &status, bool canAll)
{
    // Pending with canAll offers reject and reschedule outlined plus confirm filled. Confirmed
    // always offers no-show and check-in, and adds cancel and reschedule only with canAll.
    // Checked-in offers only complete.
    SheetFooter f;
    if (status == "pending"_L1 && canAll) {
        f.outlined = {u"拒絕"_s, u"改期"_s};
        f.filled = {u"確認預約"_s};
    } else if (status == "confirmed"_L1) {
        if (canAll)
            f.outlined = {u"取消"_s, u"改期"_s};
        // Appended after the canAll branch, so no-show stays available without full rights.
        f.outlined << u"未到"_s;
        f.filled = {u"報到"_s};
    } else if (status == "checked_in"_L1) {
        f.filled = {u"完成服務"_s};
    }
    // The info text appears only when there are no buttons; footer() shows one or the other. Held
    // gets its own text, pending without canAll gets the needs-confirmation text, and every other
    // status (completed, cancelled and so on) gets the finished text.
    if (f.outlined.isEmpty() && f.filled.isEmpty())
        f.info = status == "held"_L1      ? u"顧客正在 LINE 內確認，暫保逾時會自動釋出。"_s
                 : status == "pending"_L1 ? u"待確認的預約需由櫃台或店長確認。"_s
                                          : u"這筆預約已結束，沒有可執行的動作。"_s;
    return f;
}

// Unit price comes from itemsUnitPrice when the booking has items, else from the catalog service
// when data is present. A unit of zero or less yields nullopt so the dialog opens empty; unit 800
// with quantity 2 suggests 1600.
std::optional<qint64> suggestedAmount(const Booking &b, const core::BookingData *data)
{
    qint64 unit = 0;
    if (!b.items.isEmpty())
        unit = itemsUnitPrice(b.items);
    else if (data)
        if (const auto s = data->serviceById(b.serviceId))
            unit = s->price;
    if (unit <= 0)
        return std::nullopt;
    return unit * b.quantity;
}

// Prefers the name stored on the booking, then the unassigned label when there is no resourceId,
// then the catalog name, and finally "資源 #id" when the lookup finds nothing.
QString sheetResourceLabel(const core::BookingData *data, const Booking &b)
{
    if (!b.resourceName.isEmpty())
        return b.resourceName;
    if (!b.resourceId)
        return u"不指定"_s;
    if (data)
        if (const auto r = data->resourceById(b.resourceId))
            return r->name;
    return u"資源 #%1"_s.arg(*b.resourceId);
}

// Shows one length when serviceMinutes is unset or equals the booked span; otherwise shows both,
// so 60 service minutes in a 75-minute span reads as service 60 with 75 in total including the
// gap.
QString bookingLengthLine(const Booking &b)
{
    const qint64 span = b.durationMin();
    if (!b.serviceMinutes || *b.serviceMinutes == span)
        return fmtMinutes(b.serviceMinutes.value_or(span));
    return u"服務 "_s + fmtMinutes(*b.serviceMinutes) + u"・含間隔共 "_s + fmtMinutes(span);
}

// ---- the sheet

BookingDetailSheet::BookingDetailSheet(core::BookingData *data, const Booking &booking, QWidget *window)
    : QWidget(window), m_data(data), m_b(booking)
{
    // The overlay covers the whole window; its accessible name describes closing, since a press on
    // the scrim closes it.
    setObjectName(u"bookingDetailSheet"_s);
    setAccessibleName(u"關閉預約詳情"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    m_panel = new QWidget(this);
    m_panel->setObjectName(u"bookingSheetPanel"_s);
    m_panel->setAutoFillBackground(true);
    // Marks the panel as the host for floating notices, so snack() messages appear inside the
    // panel.
    m_panel->setProperty(kit::kNoticeHostProperty, true);
    m_column = new QVBoxLayout(m_panel);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Window resizes come through eventFilter, which calls place() to keep the overlay and panel
    // fitted.
    window->installEventFilter(this);
    // Esc closes the sheet wherever the focus is in the window under it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &BookingDetailSheet::close);
    // The content is built before place() sizes the panel and before the first show, so the panel
    // is never shown empty.
    rebuild();
    place();
    show();
    raise();
    // Slides in from beyond the right edge.
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // The animated value is the overlay's x, so scrim and panel move together from the window's
    // right edge to 0.
    m_slide->setStartValue(window->width());
    m_slide->setEndValue(0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        move(v.toInt(), 0);
    });
    // Starts off-screen before the animation begins, so the first frame does not flash at x 0.
    move(window->width(), 0);
    m_slide->start();
}

BookingDetailSheet::~BookingDetailSheet() = default;

// Fits the overlay to the window and right-aligns the panel. In the desktop layout the width is
// the window width minus 48, clamped to 320..460: 1000 gives 460, 400 gives 352, 300 gives 320.
void BookingDetailSheet::place()
{
    QWidget *w = parentWidget();
    if (!w)
        return;
    resize(w->size());
    // The phone layout shows the detail as a page over the whole window.
    const int width = core::phoneLayoutShown() ? w->width() : std::clamp(w->width() - 48, 320, 460);
    m_panel->setGeometry(w->width() - width, 0, width, w->height());
}

bool BookingDetailSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the window it is placed on matter; the event is passed on unchanged either
    // way.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// Draws the scrim at 28% alpha over the whole overlay, falling back to black when the theme has no
// valid scrim colour.
void BookingDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor scrim = theme::AppTheme::scheme().scrim;
    if (!scrim.isValid())
        scrim = Qt::black;
    scrim.setAlphaF(0.28);
    p.fillRect(rect(), scrim);
    // The panel's shadow on its left edge.
    const QRect panel = m_panel->geometry();
    // A 16 px gradient left of the panel, from transparent to alpha 60, reads as a shadow cast on
    // the scrim.
    QLinearGradient shade(panel.left() - 16, 0, panel.left(), 0);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(QRect(panel.left() - 16, 0, 16, height()), shade);
}

void BookingDetailSheet::mousePressEvent(QMouseEvent *event)
{
    // Only presses that land on the scrim close the sheet.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

// The m_open guard turns repeated closes (Esc, scrim, close button) into no-ops and makes every
// pending callback drop its result. closed() is emitted before the slide-out starts.
void BookingDetailSheet::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT closed();
    // Without a window to slide off there is nothing to animate, so the sheet is deleted at once.
    if (!parentWidget()) {
        deleteLater();
        return;
    }
    // Stops the slide-in so it cannot keep moving the overlay while the slide-out runs from the
    // current x.
    m_slide->stop();
    auto *leave = new QVariantAnimation(this);
    leave->setDuration(kSlideMs);
    leave->setEasingCurve(QEasingCurve::InCubic);
    leave->setStartValue(x());
    leave->setEndValue(parentWidget()->width());
    connect(leave, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { move(v.toInt(), 0); });
    // Deletion waits for the slide-out to finish.
    connect(leave, &QVariantAnimation::finished, this, &QObject::deleteLater);
    leave->start();
}

void BookingDetailSheet::snack(const QString &text)
{
    // Notices are dropped once the sheet is closing.
    if (m_open && m_panel)
        showBookingSnack(m_panel, text);
}

// Hides the error widget now, because the body that shows it is only rebuilt when the change
// finishes.
void BookingDetailSheet::clearError()
{
    m_error.clear();
    if (m_scroll)
        if (QWidget *shown = m_scroll->findChild<QWidget *>(u"bookingSheetError"_s))
            shown->hide();
}

void BookingDetailSheet::setBusy(bool busy)
{
    // The flag is stored so that rebuild() can reapply it to the controls it creates.
    m_busy = busy;
    if (m_progress)
        m_progress->setVisible(busy);
    // Disables every tracked action control while a change runs, so a second change cannot start
    // on top of it.
    for (QWidget *w : std::as_const(m_actionControls))
        if (w)
            w->setEnabled(!busy);
}

void BookingDetailSheet::rebuild()
{
    if (!m_content) {
        // The frame stays; its header, body and footer are drawn anew from
        // the booking, the body at the place the user had scrolled to.
        m_content = new QWidget(m_panel);
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_headerSlot = new QVBoxLayout;
        column->addLayout(m_headerSlot);
        // A divider, or a running bar while a change runs.
        auto *line = new QWidget;
        line->setFixedHeight(2);
        auto *lineBox = new QVBoxLayout(line);
        lineBox->setContentsMargins(0, 0, 0, 0);
        m_progress = new kit::LinearProgress([] { return theme::AppTheme::scheme().primary; },
                                             [] { return theme::AppTheme::tokens().border; });
        m_progress->setObjectName(u"bookingSheetProgress"_s);
        m_progress->setFixedHeight(2);
        lineBox->addWidget(m_progress);
        theme::whenThemeChanges(line, [line] {
            line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
        });
        column->addWidget(line);
        m_scroll = new kit::ScrollArea;
        m_scroll->setObjectName(u"bookingSheetScroll"_s);
        column->addWidget(m_scroll, 1);
        m_footerSlot = new QVBoxLayout;
        column->addLayout(m_footerSlot);
        m_column->addWidget(m_content);
    }
    // header(), body() and footer() refill this list during this pass, so setBusy at the end
    // reaches exactly the new controls.
    m_actionControls.clear();
    const auto replace = [](QVBoxLayout *slot, QWidget *made) {
        // A button of the old one may be what got us here: it goes later.
        while (QLayoutItem *item = slot->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        slot->addWidget(made);
    };
    replace(m_headerSlot, header());
    // Records the scroll offset before the old body is removed.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int kept = bar->value();
    // The old body is hidden and deleted later for the same reason as the slots: one of its
    // buttons may be the sender of the signal being handled.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setContent(body());
    QWidget *foot = footer();
    // Notices stand above the actions, never over them.
    foot->setProperty(kit::kNoticeKeepClearProperty, true);
    replace(m_footerSlot, foot);
    // The new body's height is known once laid out; then the old place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    bar->setValue(kept);
    // Reapplies the busy state to the freshly built controls.
    setBusy(m_busy);
}

QWidget *BookingDetailSheet::header()
{
    auto *head = new QWidget;
    head->setObjectName(u"bookingSheetHeader"_s);
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(18, 16, 12, 14);
    h->setSpacing(12);
    h->addWidget(new kit::IconChip(kit::Icon::event, 40, u"bookings"_s), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(4);
    // A booking without a code is shown by its numeric id, and only a real code gets the copy
    // button.
    const QString code = m_b.code.isEmpty() ? u"#%1"_s.arg(m_b.id) : m_b.code;
    auto *codeText = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    codeText->setObjectName(u"bookingSheetCode"_s);
    // The code is HTML-escaped because the label is set as rich text.
    kit::setRichText(codeText, u"預約 <b>%1</b>"_s.arg(code.toHtmlEscaped()));
    codeRow->addWidget(codeText);
    if (!m_b.code.isEmpty()) {
        auto *copy = new kit::IconButton(kit::Icon::copy, u"複製預約代碼"_s, nullptr, theme::size::iconSmall);
        copy->setObjectName(u"bookingSheetCopyCode"_s);
        connect(copy, &QAbstractButton::clicked, this, [this] { copyText(m_b.code, u"預約代碼"_s); });
        codeRow->addWidget(copy);
    }
    codeRow->addStretch(1);
    texts->addLayout(codeRow);
    auto *title = new kit::ElidedText(m_b.customerName.isEmpty() ? u"（未填姓名）"_s : m_b.customerName,
                                      theme::TextStyle::titleLarge, theme::Role::onSurface);
    title->setObjectName(u"bookingSheetTitle"_s);
    texts->addWidget(title);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(new BookingStatusChip(m_b.status));
    // The customer-confirmed pill appears only when a confirmation time is set.
    if (m_b.customerConfirmedAt)
        chips->addWidget(new CustomerConfirmedPill(m_b.customerConfirmedAt, false));
    auto *describe = muted(BookingStatus::describe(m_b.status));
    describe->setWordWrap(true);
    chips->addWidget(describe, 1);
    texts->addLayout(chips);
    h->addLayout(texts, 1);
    auto *closeButton = new kit::IconButton(kit::Icon::close, u"關閉"_s);
    closeButton->setObjectName(u"bookingSheetClose"_s);
    connect(closeButton, &QAbstractButton::clicked, this, &BookingDetailSheet::close);
    h->addWidget(closeButton, 0, Qt::AlignTop);
    return head;
}

QWidget *BookingDetailSheet::body()
{
    auto *body = new QWidget;
    body->setObjectName(u"bookingSheetBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    // Controls passed through track join m_actionControls and are disabled while busy; the copy
    // and open-customer buttons are not tracked.
    const auto track = [this](QWidget *w) {
        m_actionControls << w;
        return w;
    };

    // m_error is set by run() when a change fails, and is shown at the top of the body.
    if (!m_error.isEmpty()) {
        auto *error = new BookingInlineError(m_error);
        error->setObjectName(u"bookingSheetError"_s);
        column->addWidget(error);
    }

    // The time, tinted with the status's tone.
    const BookingTone tone = BookingTone::of(m_b.status);
    auto *time = new QFrame;
    time->setObjectName(u"bookingSheetTime"_s);
    // The status tone gives the background, a 60-alpha border and a 4 px solid left accent.
    time->setStyleSheet(u"#bookingSheetTime { background: %1; border: 1px solid %2; border-left: 4px solid %3; border-radius: 12px; }"_s
                            .arg(tone.background.name(QColor::HexArgb),
                                 QColor(tone.accent.red(), tone.accent.green(), tone.accent.blue(), 60).name(QColor::HexArgb),
                                 tone.accent.name(QColor::HexArgb)));
    auto *timeRow = new QHBoxLayout(time);
    timeRow->setContentsMargins(16, 12, 14, 12);
    auto *timeTexts = new QVBoxLayout;
    timeTexts->setSpacing(2);
    const auto toneText = [tone](const QString &t, theme::TextStyle style) {
        auto *label = new kit::Text(t, style, theme::Role::onSurface);
        label->setColor([c = tone.foreground] { return c; });
        return label;
    };
    timeTexts->addWidget(toneText(fmtDateWithWeekday(m_b.start()), theme::TextStyle::bodyMedium));
    auto *range = toneText(fmtRange(m_b.start(), m_b.end()), theme::TextStyle::headlineSmall);
    range->setObjectName(u"bookingSheetRange"_s);
    timeTexts->addWidget(range);
    auto *length = toneText(bookingLengthLine(m_b), theme::TextStyle::bodySmall);
    length->setObjectName(u"bookingSheetLength"_s);
    timeTexts->addWidget(length);
    timeRow->addLayout(timeTexts, 1);
    timeRow->addWidget(new kit::StatusPill(fmtRelativeDay(m_b.start()), kit::StatusTone::neutral), 0, Qt::AlignTop);
    column->addWidget(time);

    // 預約內容
    const auto service = m_data ? m_data->serviceById(m_b.serviceId) : std::nullopt;
    auto *content = new SheetGroup(u"預約內容"_s);
    // Name order: the name stored on the booking, then the catalog name, then "#serviceId".
    content->addRow(valueRow(kit::Icon::designTool, u"服務"_s,
                             !m_b.serviceName.isEmpty() ? m_b.serviceName
                             : service                  ? service->name
                                                        : u"#%1"_s.arg(m_b.serviceId)));
    QStringList variants;
    for (const auto &item : m_b.items)
        if (item.kind == "variant"_L1)
            variants << item.name;
    if (!variants.isEmpty())
        content->addRow(valueRow(kit::Icon::layers, u"方案"_s, variants.join(u"、"_s)));
    // A resource row appears when one is assigned or the service uses resources at all. The avatar
    // needs an assigned id, and the icon falls back to the staff type when the resource is
    // unknown.
    if (m_b.resourceId || (service && service->resourceMode != ResourceMode::none)) {
        const auto resource = m_data ? m_data->resourceById(m_b.resourceId) : std::nullopt;
        const QString label = sheetResourceLabel(m_data, m_b);
        QWidget *avatar = m_b.resourceId ? new ResourceAvatar(label, resourceColor(resource), 24) : nullptr;
        content->addRow(valueRow(resourceTypeIcon(resource ? resource->type : ResourceType::staff), u"資源"_s, label,
                                 avatar));
    }
    content->addRow(valueRow(kit::Icon::group, u"人數"_s, QString::number(m_b.quantity) + u" 位"_s));
    // The amount row appears for completed bookings or whenever an amount is stored; an unset
    // amount shows muted placeholder text.
    if (m_b.status == "completed"_L1 || m_b.amount) {
        auto *edit = new kit::IconButton(kit::Icon::editNote, u"修改實收金額"_s, nullptr, theme::size::iconMedium);
        edit->setObjectName(u"bookingSheetEditAmount"_s);
        connect(edit, &QAbstractButton::clicked, this, &BookingDetailSheet::editAmount);
        content->addRow(valueRow(kit::Icon::barChart, u"實收"_s, m_b.amount ? fmtPrice(*m_b.amount) : u"未填寫"_s,
                                 track(edit), !m_b.amount));
    }
    column->addWidget(content);

    // 明細
    if (!m_b.items.isEmpty()) {
        auto *items = new SheetGroup(u"明細"_s);
        const auto itemRow = [](const QString &kind, const QString &name, const QString &minutes, const QString &price,
                                bool bold) {
            auto *row = new QWidget;
            row->setMinimumHeight(34);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            const auto cell = [bold](const QString &t, int width, Qt::Alignment align, bool mutedCell) {
                auto *c = new kit::Text(t, bold ? theme::TextStyle::titleSmall : theme::TextStyle::bodyMedium,
                                        mutedCell ? theme::Role::onSurfaceVariant : theme::Role::onSurface);
                if (width > 0)
                    c->setFixedWidth(width);
                c->setAlignment(align | Qt::AlignVCenter);
                return c;
            };
            h->addWidget(cell(kind, 62, Qt::AlignLeft, !bold));
            h->addWidget(cell(name, 0, Qt::AlignLeft, false), 1);
            h->addWidget(cell(minutes, 74, Qt::AlignRight, false));
            h->addWidget(cell(price, 84, Qt::AlignRight, false));
            return row;
        };
        for (const auto &item : m_b.items) {
            // Service and variant rows show their absolute minutes and price; add-on and staff
            // rows show signed deltas, so an add-on of 200 reads "+" and the formatted price.
            const bool base = item.kind == "service"_L1 || item.kind == "variant"_L1;
            items->addRow(itemRow(kindLabel(item.kind), item.name.isEmpty() ? u"—"_s : item.name,
                                  base ? minutesText(item.minutes) : signedValue(item.minutes, minutesText),
                                  base ? fmtPrice(item.price) : signedValue(item.price, fmtPrice), false));
        }
        // The total is the unit from itemsUnitPrice times quantity: a unit of 1200 for 3 people
        // shows 3600, with the "× 3 位" breakdown in its label. Minutes use serviceMinutes when
        // set, else itemsMinutes.
        const qint64 unit = itemsUnitPrice(m_b.items);
        const QString label = m_b.quantity == 1
                                  ? u"合計"_s
                                  : QString(u"合計（"_s + fmtPrice(unit) + u" × "_s + QString::number(m_b.quantity) + u" 位）"_s);
        items->addRow(itemRow(label, QString(), minutesText(m_b.serviceMinutes.value_or(itemsMinutes(m_b.items))),
                              fmtPrice(unit * m_b.quantity), true));
        column->addWidget(items);
    }

    // 顧客
    QWidget *open = nullptr;
    // The open-customer link needs a linked customer and customer permission.
    if (m_b.customerId && m_data && m_data->canCustomers()) {
        auto *button = new kit::Button(u"查看顧客"_s, kit::Button::Variant::text);
        button->setObjectName(u"bookingSheetOpenCustomer"_s);
        connect(button, &QAbstractButton::clicked, this, &BookingDetailSheet::openCustomer);
        open = button;
    }
    auto *customer = new SheetGroup(u"顧客"_s, open);
    customer->addRow(valueRow(kit::Icon::person, u"姓名"_s, m_b.customerName.isEmpty() ? u"—"_s : m_b.customerName));
    QWidget *copyPhone = nullptr;
    if (!m_b.phone.isEmpty()) {
        auto *copy = new kit::IconButton(kit::Icon::copy, u"複製電話"_s, nullptr, theme::size::iconMedium);
        copy->setObjectName(u"bookingSheetCopyPhone"_s);
        connect(copy, &QAbstractButton::clicked, this, [this] { copyText(m_b.phone, u"電話"_s); });
        copyPhone = copy;
    }
    customer->addRow(valueRow(kit::Icon::contactCard, u"電話"_s, m_b.phone.isEmpty() ? u"—"_s : m_b.phone, copyPhone));
    // fromLine() decides whether status changes reach the customer; the same check drives
    // lineClause() and the confirm notice.
    customer->addRow(valueRow(kit::Icon::chat, u"LINE"_s,
                              m_b.fromLine() ? u"已綁定（狀態變更會自動通知）"_s : u"未綁定（不會收到 LINE 通知）"_s));
    if (m_b.customerConfirmedAt)
        customer->addRow(valueRow(kit::Icon::checkCircle, u"確認"_s,
                                  u"已按「確認會到」・"_s + fmtInstant(m_b.customerConfirmedAt)));
    column->addWidget(customer);

    // 預約表單
    if (m_data) {
        const QList<BookingFieldAnswer> answers = m_b.answers(m_data->formFields());
        const QList<BookingFormField> asked = service ? service->formFieldsOf(m_data->formFields()) : m_data->formFields();
        if (!answers.isEmpty() || !asked.isEmpty()) {
            QWidget *fill = nullptr;
            if (!asked.isEmpty() && m_data->canAll()) {
                auto *b = new kit::Button(answers.isEmpty() ? u"填寫"_s : u"編輯"_s, kit::Button::Variant::text);
                b->setObjectName(u"bookingSheetEditAnswers"_s);
                connect(b, &QAbstractButton::clicked, this, &BookingDetailSheet::editAnswers);
                fill = track(b);
            }
            auto *form = new SheetGroup(u"預約表單"_s, fill);
            form->setObjectName(u"bookingSheetAnswers"_s);
            if (answers.isEmpty())
                form->addRow(muted(u"沒有填寫資料"_s, theme::TextStyle::bodyMedium));
            for (const auto &a : answers) {
                auto *row = new QWidget;
                row->setMinimumHeight(36);
                auto *h = new QHBoxLayout(row);
                h->setContentsMargins(0, 4, 0, 4);
                auto *l = muted(a.label, theme::TextStyle::bodyMedium);
                l->setFixedWidth(112);
                l->setWordWrap(true);
                h->addWidget(l, 0, Qt::AlignTop);
                auto *v = new kit::Text(a.valueText, theme::TextStyle::bodyMedium, theme::Role::onSurface);
                v->setWordWrap(true);
                v->setTextInteractionFlags(Qt::TextSelectableByMouse);
                h->addWidget(v, 1);
                form->addRow(row);
            }
            column->addWidget(form);
        }
    }

    // 備註
    auto *noteButton = new kit::Button(m_b.note.isEmpty() ? u"新增"_s : u"編輯"_s, kit::Button::Variant::text);
    noteButton->setObjectName(u"bookingSheetEditNote"_s);
    connect(noteButton, &QAbstractButton::clicked, this, &BookingDetailSheet::editNote);
    auto *note = new SheetGroup(u"備註"_s, track(noteButton));
    auto *noteText = new kit::Text(m_b.note.isEmpty() ? u"沒有備註"_s : m_b.note, theme::TextStyle::bodyMedium,
                                   m_b.note.isEmpty() ? theme::Role::onSurfaceVariant : theme::Role::onSurface);
    noteText->setObjectName(u"bookingSheetNote"_s);
    noteText->setWordWrap(true);
    noteText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note->addRow(noteText);
    column->addWidget(note);

    // The reason group appears only when a reason is stored; rejected bookings get the rejection
    // title.
    if (!m_b.reason.isEmpty()) {
        auto *reason = new SheetGroup(m_b.status == "rejected"_L1 ? u"拒絕原因"_s : u"原因"_s);
        auto *text = new kit::Text(m_b.reason, theme::TextStyle::bodyMedium, theme::Role::onSurface);
        text->setWordWrap(true);
        reason->addRow(text);
        column->addWidget(reason);
    }

    auto *record = new SheetGroup(u"紀錄"_s);
    record->addRow(valueRow(kit::Icon::route, u"來源"_s, bookingSourceLabel(m_b.source)));
    record->addRow(valueRow(kit::Icon::add, u"建立"_s, fmtInstant(m_b.createdAt)));
    if (m_b.completedAt)
        record->addRow(valueRow(kit::Icon::checkCircle, u"完成"_s, fmtInstant(m_b.completedAt)));
    record->addRow(valueRow(kit::Icon::history, u"更新"_s, fmtInstant(m_b.updatedAt)));
    column->addWidget(record);
    column->addStretch(1);
    return body;
}

QWidget *BookingDetailSheet::footer()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"bookingSheetFooter"_s);
    auto *v = new QVBoxLayout(bar);
    v->setContentsMargins(16, 12, 16, 14);
    // canAll is false when there is no data, which trims the actions sheetFooter offers.
    const SheetFooter f = sheetFooter(m_b.status, m_data && m_data->canAll());
    // The info text replaces the buttons entirely, so an ended booking has no footer actions.
    if (!f.info.isEmpty()) {
        auto *info = muted(f.info, theme::TextStyle::bodyMedium);
        info->setObjectName(u"bookingSheetFooterInfo"_s);
        info->setWordWrap(true);
        v->addWidget(info);
        return bar;
    }
    auto *row = new QWidget;
    auto *flow = new kit::FlowLayout(row, 8, 8, Qt::AlignRight);
    // Buttons are dispatched by their label text, so these strings must match those sheetFooter
    // returns exactly; an unmatched label does nothing.
    const auto add = [&](const QString &label, bool filled) {
        auto *b = new kit::Button(label, filled ? kit::Button::Variant::filled : kit::Button::Variant::outlined);
        b->setObjectName(u"bookingSheetAction"_s);
        // Reject and cancel are destructive, so they get the error accent.
        if (label == u"拒絕"_s || label == u"取消"_s)
            b->setAccent([] { return theme::AppTheme::scheme().error; });
        m_actionControls << b;
        flow->addWidget(b);
        connect(b, &QAbstractButton::clicked, this, [this, label] {
            if (label == u"拒絕"_s)
                rejectBooking();
            else if (label == u"取消"_s)
                cancelBooking();
            else if (label == u"改期"_s)
                reschedule();
            else if (label == u"未到"_s)
                markNoShow();
            else if (label == u"確認預約"_s)
                confirmBooking();
            else if (label == u"報到"_s)
                checkIn();
            else if (label == u"完成服務"_s)
                complete();
        });
    };
    // Outlined buttons are added first, so in the right-aligned flow the filled primary action
    // ends up last.
    for (const QString &l : f.outlined)
        add(l, false);
    for (const QString &l : f.filled)
        add(l, true);
    v->addWidget(row);
    return bar;
}

// ---- changes

void BookingDetailSheet::run(Change change, const Booking &optimistic, const QString &notice)
{
    if (!m_data)
        return;
    clearError();
    setBusy(true);
    // The completion can arrive after the sheet is deleted; QPointer turns it into null, and the
    // m_open check also ignores it after close().
    QPointer<BookingDetailSheet> self(this);
    const qint64 id = m_b.id;
    const QDateTime day = dateOnly(m_b.start());
    QPointer<core::BookingData> data = m_data;
    change(this, [self, data, id, day, optimistic, notice](const core::ApiResult<std::optional<Booking>> &r) {
        if (!self || !self->m_open)
            return;
        const auto finish = [self] {
            if (self && self->m_open) {
                self->setBusy(false);
                self->rebuild();
            }
        };
        if (r.ok()) {
            const auto settle = [self, optimistic, notice, finish](const std::optional<Booking> &b) {
                if (!self || !self->m_open)
                    return;
                // A missing booking falls back to the optimistic copy, so the sheet still shows
                // the requested change.
                self->m_b = b.value_or(optimistic);
                finish();
                self->snack(notice);
            };
            // A reply with a booking is used as is; with no booking, the booking is refetched by
            // id and day, and a failed refetch also falls back to the optimistic copy.
            if (r.value() || !data)
                return settle(r.value());
            data->fetchBooking(id, day, self, [settle](const core::ApiResult<std::optional<Booking>> &f) {
                settle(f.ok() ? f.value() : std::nullopt);
            });
            return;
        }
        // On failure the error text is kept in m_error and shown by the rebuild in finish.
        self->m_error = bookingErrorText(r.error());
        const auto *api = r.apiException();
        // 409 is the HTTP conflict status; firePulse tells other views to reload, and the
        // refetched booking replaces m_b only when one comes back.
        if (api && api->status == 409 && data) {
            // Changed elsewhere: everyone reloads and the sheet shows it as it is now.
            data->firePulse();
            data->fetchBooking(id, day, self, [self, finish](const core::ApiResult<std::optional<Booking>> &f) {
                if (self && self->m_open && f.ok() && f.value())
                    self->m_b = *f.value();
                finish();
            });
            return;
        }
        finish();
    });
}

// The optimistic copy applies status, reason and amount locally before the server answers.
void BookingDetailSheet::setStatus(const QString &status, const QString &notice, const std::optional<QString> &reason,
                                   const std::optional<qint64> &amount, bool clearAmount)
{
    const Booking current = m_b;
    const Booking optimistic = current.copyWith(status, std::nullopt, reason, amount, clearAmount);
    run(
        [current, status, reason, amount, clearAmount, data = m_data](QObject *ctx, auto done) {
            if (!data)
                return;
            data->setStatus(current, status, reason, amount, ctx,
                            [current, clearAmount, data, context = QPointer<QObject>(ctx), done](
                                const core::ApiResult<std::optional<Booking>> &r) {
                // A failed change, or one that keeps the amount, completes with the status reply
                // alone. Otherwise a second call clears the amount on the returned booking, or on
                // the pre-change one when the reply had none.
                if (!r.ok() || !clearAmount || !data || !context)
                    return done(r);
                // The status change keeps a stored amount; the emptied field
                // promised none, so clear it too.
                data->setAmount(r.value().value_or(current), std::nullopt, context, done);
            });
        },
        optimistic, notice);
}

QString BookingDetailSheet::slotText() const
{
    return fmtMonthDayWithWeekday(m_b.start()) + u' ' + fmtHm(m_b.start());
}

QString BookingDetailSheet::lineClause() const
{
    // Empty unless fromLine(), so confirm texts mention notifying the customer only when that can
    // happen.
    return m_b.fromLine() ? u"，並以 LINE 通知顧客"_s : QString();
}

QString BookingDetailSheet::subtitle() const
{
    return (m_b.customerName.isEmpty() ? u"顧客"_s : m_b.customerName) + u"・"_s + m_b.serviceName;
}

void BookingDetailSheet::confirmBooking()
{
    // Only a customer bound to LINE hears of it.
    setStatus(u"confirmed"_s, m_b.fromLine() ? u"已確認預約，將通知顧客"_s : u"已確認預約"_s);
}

void BookingDetailSheet::rejectBooking()
{
    // askBookingReason passes nullopt when the dialog is dismissed, and then the status is left as
    // it is.
    const QString message = m_b.customerName + u"・"_s + slotText() + u"\n拒絕後時段會釋出"_s + lineClause() + u"。"_s;
    askBookingReason(m_panel, message, u"拒絕預約"_s, kRejectPresets, u"拒絕這筆預約？"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<QString> reason) {
        if (self && self->m_open && reason)
            self->setStatus(u"rejected"_s, u"已拒絕預約"_s, *reason);
    });
}

void BookingDetailSheet::cancelBooking()
{
    const QString message =
        m_b.customerName + u"・"_s + slotText() + u"\n取消後時段會釋出"_s + lineClause() + u"。此動作無法復原。"_s;
    askBookingReason(m_panel, message, u"取消預約"_s, kCancelPresets, u"取消這筆預約？"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<QString> reason) {
        if (self && self->m_open && reason)
            self->setStatus(u"cancelled"_s, u"已取消預約"_s, *reason);
    });
}

void BookingDetailSheet::markNoShow()
{
    const QString message = m_b.customerName + u" 預約的 "_s + slotText() + u" 將記錄為未到，時段會釋出。"_s;
    confirmBookingAction(m_panel, message, u"標記未到"_s, u"標記為未到？"_s, true,
                         [self = QPointer<BookingDetailSheet>(this)](bool ok) {
        if (self && self->m_open && ok)
            self->setStatus(u"no_show"_s, u"已標記為未到"_s);
    });
}

void BookingDetailSheet::checkIn()
{
    setStatus(u"checked_in"_s, u"已報到"_s);
}

// The amount dialog starts from the stored amount or the suggestion. Its outer optional is empty
// on cancel, and the inner one is empty for a blank field.
void BookingDetailSheet::complete()
{
    const auto initial = m_b.amount ? m_b.amount : suggestedAmount(m_b, m_data);
    showAmountDialog(m_panel, subtitle(), u"標記完成"_s, initial, u"完成服務"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<std::optional<qint64>> result) {
        if (!self || !self->m_open || !result)
            return;
        // Clearing is requested only when the field was emptied and an amount was stored: a stored
        // 500 with a blanked field completes the booking and then clears the amount.
        self->setStatus(u"completed"_s, u"已完成服務"_s, std::nullopt, *result,
                        !*result && self->m_b.amount.has_value());
    });
}

// Rescheduling goes through its own dialog rather than run(), so this callback handles busy,
// settle and refetch itself. The refetch uses the new date, and a failed refetch leaves m_b as it
// was.
void BookingDetailSheet::reschedule()
{
    if (!m_data)
        return;
    showRescheduleDialog(m_panel, m_data, m_b, [self = QPointer<BookingDetailSheet>(this)](
                                                   const std::optional<RescheduleResult> &result) {
        if (!self || !self->m_open || !result || !self->m_data)
            return;
        self->clearError();
        self->setBusy(true);
        const QString notice = u"已改期到 "_s + fmtMonthDayWithWeekday(result->date) + u' ' + result->time;
        const auto settle = [self, notice](const std::optional<Booking> &b) {
            if (!self || !self->m_open)
                return;
            if (b)
                self->m_b = *b;
            self->setBusy(false);
            self->rebuild();
            self->snack(notice);
        };
        // The dialog's returned booking is used directly when present.
        if (result->booking)
            return settle(result->booking);
        self->m_data->fetchBooking(self->m_b.id, result->date, self,
                                   [settle](const core::ApiResult<std::optional<Booking>> &f) {
            settle(f.ok() ? f.value() : std::nullopt);
        });
    });
}

void BookingDetailSheet::editNote()
{
    showNoteDialog(m_panel, m_b.note, [self = QPointer<BookingDetailSheet>(this)](std::optional<QString> note) {
        // Dismissing the dialog or saving the same text does nothing. The dialog trims what it
        // returns, so a note that differs only by surrounding whitespace still counts as a change.
        if (!self || !self->m_open || !note || *note == self->m_b.note)
            return;
        const Booking current = self->m_b;
        const QString text = *note;
        self->run(
            [current, text, data = self->m_data](QObject *ctx, auto done) {
                if (data)
                    data->setNote(current, text, ctx, done);
            },
            current.copyWith(std::nullopt, text), u"已更新備註"_s);
    });
}

void BookingDetailSheet::editAmount()
{
    const auto initial = m_b.amount ? m_b.amount : suggestedAmount(m_b, m_data);
    showAmountDialog(m_panel, subtitle(), u"儲存"_s, initial, u"實收金額"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<std::optional<qint64>> result) {
        // An unchanged amount, including empty to empty, makes no request.
        if (!self || !self->m_open || !result || *result == self->m_b.amount)
            return;
        const Booking current = self->m_b;
        const std::optional<qint64> amount = *result;
        self->run(
            [current, amount, data = self->m_data](QObject *ctx, auto done) {
                if (data)
                    data->setAmount(current, amount, ctx, done);
            },
            current.copyWith(std::nullopt, std::nullopt, std::nullopt, amount, !amount),
            amount ? u"已更新實收金額"_s : u"已清除實收金額"_s);
    });
}

void BookingDetailSheet::editAnswers()
{
    if (!m_data)
        return;
    showBookingFieldsDialog(m_panel, m_data, m_b,
                            [self = QPointer<BookingDetailSheet>(this)](std::optional<Booking> saved, const QJsonObject &) {
        if (!self || !self->m_open)
            return;
        const auto settle = [self](const std::optional<Booking> &b) {
            if (!self || !self->m_open)
                return;
            if (b)
                self->m_b = *b;
            self->rebuild();
            self->snack(u"已更新預約資料"_s);
        };
        // A saved booking from the dialog is used directly; otherwise the booking is refetched by
        // the current start day.
        if (saved || !self->m_data)
            return settle(saved);
        self->m_data->fetchBooking(self->m_b.id, dateOnly(self->m_b.start()), self,
                                   [settle](const core::ApiResult<std::optional<Booking>> &f) {
            settle(f.ok() ? f.value() : std::nullopt);
        });
    });
}

void BookingDetailSheet::copyText(const QString &text, const QString &label)
{
    // The clipboard may be unavailable; the notice is shown either way.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    snack(u"已複製"_s + label);
}

void BookingDetailSheet::openCustomer()
{
    if (!m_b.customerId || !m_data)
        return;
    const qint64 id = *m_b.customerId;
    QString shop;
    // The workspace id stays empty when there is no workspace; it is passed along with the
    // customer id.
    if (m_data->ws() && m_data->ws()->workspace())
        shop = m_data->ws()->workspace()->id;
    // The sheet closes before navigating, so it does not sit over the customer page.
    close();
    core::OpenRequest::customer().request(shop, id);
    core::AppNav::go(u"customers.list"_s);
}

BookingDetailSheet *showBookingDetail(QWidget *context, core::BookingData *data, const Booking &booking,
                                      std::function<void()> closed)
{
    // Without a context widget or its window there is nothing to cover, and nullptr is returned.
    if (!context || !context->window())
        return nullptr;
    auto *sheet = new BookingDetailSheet(data, booking, context->window());
    // The sheet is the connection's context, so the callback runs at most once, when close() emits
    // closed(), and goes away with the sheet.
    if (closed)
        QObject::connect(sheet, &BookingDetailSheet::closed, sheet, [closed] { closed(); });
    return sheet;
}

// ---- the two small dialogs

kit::AppDialog *showAmountDialog(QWidget *context, const QString &subtitle, const QString &confirmLabel,
                                 std::optional<qint64> initial, const QString &title,
                                 std::function<void(std::optional<std::optional<qint64>>)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new kit::Text(u"實收金額（選填）"_s, theme::TextStyle::labelLarge, theme::Role::onSurface));
    auto *field = new kit::TextField;
    field->setObjectName(u"bookingAmountField"_s);
    field->editor()->setAccessibleName(u"實收金額（選填）"_s);
    auto *prefix = muted(u"NT$ "_s, theme::TextStyle::bodyMedium);
    field->addLeadingWidget(prefix);
    // Accepts up to 8 digits, so a value always fits in qint64 and toLongLong below cannot fail on
    // accepted text; "1500" gives 1500.
    field->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,8}"_s), field));
    field->editor()->setMaxLength(8);
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    if (initial)
        field->setText(QString::number(*initial));
    column->addWidget(field);
    column->addWidget(muted(u"用於營運報表的營收統計；留空＝不記錄"_s));
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingAmountCancel"_s);
    auto *confirm = new kit::Button(confirmLabel, kit::Button::Variant::filled);
    confirm->setObjectName(u"bookingAmountOk"_s);
    kit::AppDialog::Options options;
    options.subtitle = subtitle;
    options.group = u"bookings"_s;
    options.width = 380;
    options.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(title, kit::Icon::barChart, body, options, context->window());
    dialog->setObjectName(u"bookingAmountDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared by the accept lambda and the finished handler. It stays empty on cancel, so done sees
    // a dismissed dialog.
    auto result = std::make_shared<std::optional<std::optional<qint64>>>();
    // Used by both the confirm button and Enter; a blank field yields an engaged outer optional
    // holding an empty amount.
    const auto accept = [dialog, field, result] {
        const QString text = field->text().trimmed();
        *result = text.isEmpty() ? std::optional<qint64>() : std::optional<qint64>(text.toLongLong());
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, accept);
    QObject::connect(field->editor(), &QLineEdit::returnPressed, dialog, accept);
    // finished fires on accept and on reject, so done runs exactly once per dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result] {
        if (done)
            done(*result);
    });
    dialog->open();
    // Focusing and selecting the prefilled amount lets typing replace it at once.
    field->editor()->setFocus();
    field->editor()->selectAll();
    return dialog;
}

kit::AppDialog *showNoteDialog(QWidget *context, const QString &initial,
                               std::function<void(std::optional<QString>)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"bookingNoteField"_s);
    field->setPlaceholderText(u"例如：指定靠窗座位、過敏注意事項…（僅店家可見）"_s);
    field->setAccessibleName(u"備註"_s);
    field->setTabChangesFocus(true);
    field->setFont(theme::font(theme::TextStyle::bodyMedium));
    const int line = QFontMetrics(field->font()).lineSpacing();
    // The editor grows from 3 to 6 lines of its font, plus 20 px of padding.
    field->setMinimumHeight(line * 3 + 20);
    field->setMaximumHeight(line * 6 + 20);
    // The initial note is cut to the limit before the counter first runs.
    field->setPlainText(initial.left(kNoteMax));
    column->addWidget(field);
    auto *counter = muted(QString());
    counter->setObjectName(u"bookingNoteCounter"_s);
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // Cuts over-long text to kNoteMax; a pasted 520 characters become 500 and the counter reads
    // 500/500. The signal blocker stops setPlainText from calling this again, and the cursor moves
    // back to the end.
    const auto count = [field, counter] {
        QString text = field->toPlainText();
        if (text.size() > kNoteMax) {
            const QSignalBlocker block(field);
            text = text.left(kNoteMax);
            field->setPlainText(text);
            field->moveCursor(QTextCursor::End);
        }
        counter->setText(QString::number(text.size()) + u'/' + QString::number(kNoteMax));
    };
    // Runs once so the counter is right before the first edit.
    count();
    QObject::connect(field, &QPlainTextEdit::textChanged, counter, count);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingNoteCancel"_s);
    auto *save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled);
    save->setObjectName(u"bookingNoteOk"_s);
    kit::AppDialog::Options options;
    options.group = u"bookings"_s;
    options.width = 420;
    options.actions = {cancel, save};
    auto *dialog = new kit::AppDialog(u"編輯備註"_s, kit::Icon::editNote, body, options, context->window());
    dialog->setObjectName(u"bookingNoteDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QAbstractButton::clicked, dialog, [dialog, field, result] {
        *result = field->toPlainText().trimmed();
        dialog->accept();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result] {
        if (done)
            done(*result);
    });
    dialog->open();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    return dialog;
}

} // namespace booking
