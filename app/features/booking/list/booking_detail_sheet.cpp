/*
 * Builds a full-window sheet that shows one booking. It dims the window, slides a panel in from
 * the right, and fills the panel with a header, a scrolling body and a footer of actions. The free
 * functions decide, from a booking and the store, which footer buttons appear, the proposed
 * amount, the resource label and the length line. The constructor builds the frame once and calls
 * rebuild; each later rebuild replaces the header, body and footer but keeps the scroll position.
 * setBusy shows the progress bar and disables the footer's actions. close emits closed once, then
 * slides the sheet out and deletes it; resizes of the parent, seen through the event filter,
 * re-place the panel.
 */
#include "features/booking/list/booking_detail_sheet.h"

#include "core/phone_layout.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/list/booking_form_fields.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/list/booking_reschedule_dialog.h"
#include "features/booking/kit/booking_status.h"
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

// Milliseconds used for both the slide-in and the slide-out.
constexpr int kSlideMs = 240;

} // namespace

// ---- pure parts

SheetFooter sheetFooter(const QString &status, bool canAll)
{
    SheetFooter f;
    // Without canAll a pending booking gets no buttons and falls through to the info line. For
    // example, status "pending" with canAll false gives the line saying the booking must be
    // confirmed by the front desk or the manager.
    if (status == "pending"_L1 && canAll) {
        f.outlined = {u"拒絕"_s, u"改期"_s};
        f.filled = {u"確認預約"_s};
    } else if (status == "confirmed"_L1) {
        // Any user may mark no-show or check in a confirmed booking, so its outlined list holds
        // either three labels or only the no-show one.
        if (canAll)
            f.outlined = {u"取消"_s, u"改期"_s};
        f.outlined << u"未到"_s;
        f.filled = {u"報到"_s};
    } else if (status == "checked_in"_L1) {
        f.filled = {u"完成服務"_s};
    }
    // The info line appears only when there is no button at all. Any status other than held or
    // pending, including unknown ones, gets the "booking has ended" line.
    if (f.outlined.isEmpty() && f.filled.isEmpty())
        f.info = status == "held"_L1      ? u"顧客正在 LINE 內確認，暫保逾時會自動釋出。"_s
                 : status == "pending"_L1 ? u"待確認的預約需由櫃台或店長確認。"_s
                                          : u"這筆預約已結束，沒有可執行的動作。"_s;
    return f;
}

std::optional<qint64> suggestedAmount(const Booking &b, const core::BookingData *data)
{
    // unit stays 0 when there are no items and either the store is missing or it lacks the
    // service; that gives nullopt.
    qint64 unit = 0;
    if (!b.items.isEmpty())
        unit = itemsUnitPrice(b.items);
    else if (data)
        if (const auto s = data->serviceById(b.serviceId))
            unit = s->price;
    if (unit <= 0)
        return std::nullopt;
    // For example, a unit price of 500 with quantity 3 proposes 1500.
    return unit * b.quantity;
}

QString sheetResourceLabel(const core::BookingData *data, const Booking &b)
{
    // Order of precedence: the name carried on the booking, then "不指定" when there is no resource
    // id, then the store's name, else the id. A resourceId of 7 that is not in the store gives "資源
    // #7".
    if (!b.resourceName.isEmpty())
        return b.resourceName;
    if (!b.resourceId)
        return u"不指定"_s;
    if (data)
        if (const auto r = data->resourceById(b.resourceId))
            return r->name;
    return u"資源 #%1"_s.arg(*b.resourceId);
}

QString bookingLengthLine(const Booking &b)
{
    const qint64 span = b.durationMin();
    // One figure is shown when the service minutes are unknown or equal the whole span; 60 service
    // minutes in a 75-minute span gives the two-part line.
    if (!b.serviceMinutes || *b.serviceMinutes == span)
        return fmtMinutes(b.serviceMinutes.value_or(span));
    return u"服務 "_s + fmtMinutes(*b.serviceMinutes) + u"・含間隔共 "_s + fmtMinutes(span);
}

// ---- the sheet

BookingDetailSheet::BookingDetailSheet(core::BookingData *data, const Booking &booking, QWidget *window)
    : QWidget(window), m_data(data), m_b(booking)
{
    setObjectName(u"bookingDetailSheet"_s);
    setAccessibleName(u"關閉預約詳情"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    m_panel = new QWidget(this);
    m_panel->setObjectName(u"bookingSheetPanel"_s);
    m_panel->setAutoFillBackground(true);
    // Marks the panel as the host for floating notices, so snacks appear inside the panel rather
    // than over the window.
    m_panel->setProperty(kit::kNoticeHostProperty, true);
    m_column = new QVBoxLayout(m_panel);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The window's resize events reach eventFilter, which re-places the panel.
    window->installEventFilter(this);
    // Esc closes the sheet wherever the focus is in the window under it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &BookingDetailSheet::close);
    // Content is built and placed before show, so the first frame is already complete; raise keeps
    // the sheet above the window's other children.
    rebuild();
    place();
    show();
    raise();
    // Slides in from beyond the right edge.
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Starting at the window's width puts the sheet just past the right edge. The whole sheet
    // moves, scrim included, and y stays 0.
    m_slide->setStartValue(window->width());
    m_slide->setEndValue(0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        move(v.toInt(), 0);
    });
    // Moved off-screen before the animation starts, so no frame is painted at x 0.
    move(window->width(), 0);
    m_slide->start();
}

BookingDetailSheet::~BookingDetailSheet() = default;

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
    // Only the parent's resizes matter here; returning the base result lets the event still reach
    // the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void BookingDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor scrim = theme::AppTheme::scheme().scrim;
    // The theme's scrim colour falls back to black, and the alpha is forced to 0.28 whatever the
    // theme sets.
    if (!scrim.isValid())
        scrim = Qt::black;
    scrim.setAlphaF(0.28);
    p.fillRect(rect(), scrim);
    // The panel's shadow on its left edge.
    const QRect panel = m_panel->geometry();
    // A 16 px band left of the panel, fading from transparent to alpha 60.
    QLinearGradient shade(panel.left() - 16, 0, panel.left(), 0);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(QRect(panel.left() - 16, 0, 16, height()), shade);
}

void BookingDetailSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses on the dimmed area close the sheet; presses inside the panel are handled by its
    // children.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void BookingDetailSheet::close()
{
    // The m_open guard makes repeated calls, such as Esc after a scrim click, do nothing, so
    // closed is emitted only once. The signal fires before the slide-out begins.
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT closed();
    if (!parentWidget()) {
        deleteLater();
        return;
    }
    // Stopping the slide-in keeps the two animations from fighting. Because the exit starts from
    // the current x, closing halfway through the entry reverses from where the sheet stands.
    m_slide->stop();
    auto *leave = new QVariantAnimation(this);
    leave->setDuration(kSlideMs);
    leave->setEasingCurve(QEasingCurve::InCubic);
    leave->setStartValue(x());
    leave->setEndValue(parentWidget()->width());
    connect(leave, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { move(v.toInt(), 0); });
    // Deletion waits until the sheet has left the window.
    connect(leave, &QVariantAnimation::finished, this, &QObject::deleteLater);
    leave->start();
}

void BookingDetailSheet::snack(const QString &text)
{
    // No notices while the sheet slides out after close.
    if (m_open && m_panel)
        showBookingSnack(m_panel, text);
}

void BookingDetailSheet::clearError()
{
    m_error.clear();
    // The error widget is found by object name inside the current body and may not exist.
    if (m_scroll)
        if (QWidget *shown = m_scroll->findChild<QWidget *>(u"bookingSheetError"_s))
            shown->hide();
}

void BookingDetailSheet::setBusy(bool busy)
{
    m_busy = busy;
    if (m_progress)
        m_progress->setVisible(busy);
    // rebuild refills this list and then calls setBusy again, so new buttons take the current busy
    // state.
    for (QWidget *w : std::as_const(m_actionControls))
        if (w)
            w->setEnabled(!busy);
}

void BookingDetailSheet::rebuild()
{
    // m_content is null only on the first call, so the frame is built once.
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
        // The colours are given as functions, so the bar follows theme changes.
        m_progress = new kit::LinearProgress([] { return theme::AppTheme::scheme().primary; },
                                             [] { return theme::AppTheme::tokens().border; });
        m_progress->setObjectName(u"bookingSheetProgress"_s);
        m_progress->setFixedHeight(2);
        lineBox->addWidget(m_progress);
        // The divider's background is re-applied on each theme change.
        theme::whenThemeChanges(line, [line] {
            line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
        });
        column->addWidget(line);
        m_scroll = new kit::ScrollArea;
        m_scroll->setObjectName(u"bookingSheetScroll"_s);
        // Stretch 1 gives the body all height the header and footer leave.
        column->addWidget(m_scroll, 1);
        m_footerSlot = new QVBoxLayout;
        column->addLayout(m_footerSlot);
        m_column->addWidget(m_content);
    }
    // The old buttons are on their way to deletion, so their pointers must not stay for setBusy.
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
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The position is saved before the old body is taken out, because taking it resets the bar.
    const int kept = bar->value();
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
    // Without a code the header shows "#id", and the copy button below is left out.
    const QString code = m_b.code.isEmpty() ? u"#%1"_s.arg(m_b.id) : m_b.code;
    auto *codeText = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    codeText->setObjectName(u"bookingSheetCode"_s);
    // The code is escaped because the text is rich text.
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
    if (m_b.customerConfirmedAt)
        chips->addWidget(new CustomerConfirmedPill(m_b.customerConfirmedAt, false));
    auto *describe = mutedLine(BookingStatus::describe(m_b.status));
    describe->setWordWrap(true);
    // The description takes the width the chips leave and wraps within it.
    chips->addWidget(describe, 1);
    texts->addLayout(chips);
    h->addLayout(texts, 1);
    auto *closeButton = new kit::IconButton(kit::Icon::close, u"關閉"_s);
    closeButton->setObjectName(u"bookingSheetClose"_s);
    connect(closeButton, &QAbstractButton::clicked, this, &BookingDetailSheet::close);
    h->addWidget(closeButton, 0, Qt::AlignTop);
    return head;
}

QWidget *BookingDetailSheet::footer()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"bookingSheetFooter"_s);
    auto *v = new QVBoxLayout(bar);
    v->setContentsMargins(16, 12, 16, 14);
    // Without a store, canAll counts as false.
    const SheetFooter f = sheetFooter(m_b.status, m_data && m_data->canAll());
    if (!f.info.isEmpty()) {
        auto *info = mutedLine(f.info, theme::TextStyle::bodyMedium);
        info->setObjectName(u"bookingSheetFooterInfo"_s);
        info->setWordWrap(true);
        v->addWidget(info);
        // When there is an info line, it replaces the button row entirely.
        return bar;
    }
    auto *row = new QWidget;
    auto *flow = new kit::FlowLayout(row, 8, 8, Qt::AlignRight);
    const auto add = [&](const QString &label, bool filled) {
        auto *b = new kit::Button(label, filled ? kit::Button::Variant::filled : kit::Button::Variant::outlined);
        b->setObjectName(u"bookingSheetAction"_s);
        // The destructive labels are tinted with the error colour.
        if (label == u"拒絕"_s || label == u"取消"_s)
            b->setAccent([] { return theme::AppTheme::scheme().error; });
        m_actionControls << b;
        flow->addWidget(b);
        // The handler dispatches on the label text, so these strings must match sheetFooter's
        // exactly; a label with no match does nothing.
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
    // Outlined buttons are added before filled ones, so in the right-aligned flow the filled
    // action comes last.
    for (const QString &l : f.outlined)
        add(l, false);
    for (const QString &l : f.filled)
        add(l, true);
    v->addWidget(row);
    return bar;
}

BookingDetailSheet *showBookingDetail(QWidget *context, core::BookingData *data, const Booking &booking,
                                      std::function<void()> closed)
{
    // With no context or no window, no sheet is made and nullptr is returned.
    if (!context || !context->window())
        return nullptr;
    auto *sheet = new BookingDetailSheet(data, booking, context->window());
    if (closed)
        QObject::connect(sheet, &BookingDetailSheet::closed, sheet, [closed] { closed(); });
    return sheet;
}

} // namespace booking
