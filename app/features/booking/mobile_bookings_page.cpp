/*
 * Builds the phone bookings page and keeps it current. MobileBookingsPage only wraps a
 * BookingsBody in a CloudGuard; the body builds its week strip, day line, progress bar, error
 * callout and row list once, then draw() rebuilds every visible part from four fields: m_day,
 * m_bookings, m_loading and m_error. Loading starts on the first showEvent, not in the
 * constructor: one load of the chosen week, a quiet reload every kReloadMs, a quiet reload on each
 * return to the foreground, and any pending open request. Each load is numbered, and only the
 * answer to the newest load is applied.
 */
#include "features/booking/mobile_bookings_page.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "features/shared/mobile_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::Booking;

namespace mobile {

// --- the page

MobileBookingsPage::MobileBookingsPage(core::WorkspaceController *ws, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"mobileBookingsPage"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The body is made without a parent and handed to the guard, which is the only widget in the
    // page's column.
    m_body = new BookingsBody(ws);
    auto *guard = new widgets::CloudGuard(ws, kit::Icon::event, u"預約"_s,
                                          {u"顧客在 LINE 裡直接預約"_s, u"確認、改期、取消一鍵完成"_s,
                                           u"自動提醒顧客"_s},
                                          m_body, this);
    column->addWidget(guard);
}

BookingsBody::BookingsBody(core::WorkspaceController *ws, QWidget *parent) : QWidget(parent), m_ws(ws)
{
    setObjectName(u"mobileBookingsBody"_s);
    // A store with a Worker client of its own.
    m_data = new core::BookingData(ws, nullptr, this);
    // m_day must be set before build(), because the title and draw() read weekStart() from it.
    m_day = today();
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, [this] { draw(); });
    build();
}

BookingsBody::~BookingsBody()
{
    // Any reload timer still pending is stopped before the store is disposed.
    if (m_timer)
        m_timer->stop();
    m_data->dispose();
}

QDateTime BookingsBody::today() const
{
    return core::taipeiToday(m_ws ? m_ws->clock() : nullptr);
}

QDateTime BookingsBody::weekStart() const
{
    return models::weekStartOf(m_day);
}

QDateTime BookingsBody::weekEnd() const
{
    // Six days after weekStart: the seventh day of the strip, and the end of the fetched range.
    return models::addDays(weekStart(), 6);
}

QWidget *BookingsBody::progress() const
{
    return m_progress;
}

void BookingsBody::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, theme::space::lg, 0, 0);
    column->setSpacing(theme::space::sm);
    const int g = metric::gutter;

    m_create = new kit::Button(u"新增"_s, kit::Button::Variant::filled, kit::Icon::add);
    m_create->setObjectName(u"mobileBookingsCreate"_s);
    connect(m_create, &QAbstractButton::clicked, this, &BookingsBody::create);
    m_title = new MobilePageTitle(u"預約"_s, bookingsWeekSubtitle(weekStart()), m_create, this);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(g, 0, g, 0);
    titleRow->addWidget(m_title);
    column->addLayout(titleRow);

    // The day line returns the column the list goes into. draw() comes last because it touches
    // every widget built above.
    buildWeekStrip(column);
    QVBoxLayout *dayColumn = buildDayLine(column);
    buildList(dayColumn);
    draw();
}

// The week strip: the arrows around a chip per day.
void BookingsBody::buildWeekStrip(QVBoxLayout *column)
{
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(theme::space::sm, theme::space::xs, theme::space::sm, 0);
    strip->setSpacing(0);
    m_prev = new kit::IconButton(kit::Icon::chevronLeft, u"上一週"_s, this);
    m_prev->setObjectName(u"mobileWeekPrevious"_s);
    connect(m_prev, &QAbstractButton::clicked, this, [this] { pick(models::addDays(m_day, -7)); });
    strip->addWidget(m_prev, 0, Qt::AlignVCenter);
    // Seven chips in strip order. draw() indexes them by offset from weekStart, and eventFilter by
    // dayOfWeek() - 1, so both agree only when weeks start on Monday.
    for (int i = 0; i < 7; ++i) {
        auto *chip = new DayChip(this);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            // A tap never unchecks the chosen day.
            chip->setChecked(models::sameDay(chip->day(), m_day));
            pick(chip->day());
        });
        // The filter gives the chips arrow and Page key navigation.
        chip->installEventFilter(this);
        strip->addWidget(chip, 1);
        m_chips.append(chip);
    }
    m_next = new kit::IconButton(kit::Icon::chevronRight, u"下一週"_s, this);
    m_next->setObjectName(u"mobileWeekNext"_s);
    connect(m_next, &QAbstractButton::clicked, this, [this] { pick(models::addDays(m_day, 7)); });
    strip->addWidget(m_next, 0, Qt::AlignVCenter);
    column->addLayout(strip);
}

// The day line (title, count, back to today), then the progress bar and the
// error, which sit close to it; the list goes in the returned column.
QVBoxLayout *BookingsBody::buildDayLine(QVBoxLayout *column)
{
    const int g = metric::gutter;
    auto *dayLine = new QHBoxLayout;
    dayLine->setContentsMargins(g, theme::space::xs, g, 0);
    dayLine->setSpacing(theme::space::sm);
    m_dayTitle = new kit::Text({}, theme::TextStyle::titleMedium, theme::Role::onSurface, this);
    m_dayTitle->setObjectName(u"mobileDayTitle"_s);
    m_dayTitle->setTextStyle(theme::TextStyle::titleMedium, metric::sectionTitle, 700);
    dayLine->addWidget(m_dayTitle, 1);
    m_dayCount = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
    m_dayCount->setObjectName(u"mobileDayCount"_s);
    m_dayCount->setTextStyle(theme::TextStyle::bodySmall, metric::note);
    dayLine->addWidget(m_dayCount);
    m_toToday = new kit::Button(u"回到今天"_s, kit::Button::Variant::text);
    m_toToday->setObjectName(u"mobileBackToToday"_s);
    connect(m_toToday, &QAbstractButton::clicked, this, [this] { pick(today()); });
    dayLine->addWidget(m_toToday);
    auto *dayLineBox = new QWidget(this);
    dayLineBox->setLayout(dayLine);
    // The fixed height keeps the line steady when the back-to-today button hides on today.
    dayLineBox->setFixedHeight(kit::Button::kHeight + theme::space::xs);
    // The day line, its progress bar, the error and the list sit close.
    auto *dayColumn = new QVBoxLayout;
    dayColumn->setSpacing(0);
    dayColumn->addWidget(dayLineBox);
    // Stretch 1 lets this column, and so the list, take the height left over.
    column->addLayout(dayColumn, 1);

    // Held in place while hidden, so the list does not jump as loads come and go.
    m_progress = new kit::LinearProgress([] { return theme::AppTheme::scheme().primary; },
                                         [] { return theme::withAlpha(theme::AppTheme::scheme().primary, 0.12); },
                                         this);
    auto keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(g, theme::space::xs, g, 0);
    progressRow->addWidget(m_progress);
    dayColumn->addLayout(progressRow);

    // Hidden until draw() finds an error.
    m_callout = new kit::Callout({}, kit::StatusTone::danger, kit::Icon::cloudOff, {}, nullptr, this);
    m_callout->setObjectName(u"mobileBookingsError"_s);
    m_callout->hide();
    auto *calloutRow = new QHBoxLayout;
    calloutRow->setContentsMargins(g, theme::space::sm, g, 0);
    calloutRow->addWidget(m_callout);
    dayColumn->addLayout(calloutRow);
    return dayColumn;
}

// The day's painted rows.
void BookingsBody::buildList(QVBoxLayout *dayColumn)
{
    m_model = new DayRowsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"mobileDayList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new DayRowsDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
    m_list->verticalScrollBar()->setSingleStep(24);
    m_list->setAccessibleName(u"這天的預約"_s);
    // Only booking rows open. Empty, cancelled and desktop rows ignore taps, and a null row is
    // skipped.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const DayRowsModel::Row *row = m_model->rowAt(index.row());
        if (row && row->kind == DayRowsModel::Kind::booking)
            openBooking(row->booking);
    });
    // The list gets Enter and Space, and its viewport the pull gesture.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    dayColumn->addSpacing(theme::space::xs);
    dayColumn->addWidget(m_list, 1);
}

void BookingsBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page starts when it first shows: the cloud guard shows it only
    // once the shop's Worker is deployed and current.
    if (m_started)
        return;
    m_started = true;
    // Only a return to the foreground loads: the first activation of the
    // program is its start, whose load is under way.
    m_wasActive = qGuiApp->applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        if (m_wasActive)
            load(true);
        m_wasActive = true;
    });
    // Metadata, the week and the periodic reload all start here, once.
    m_data->loadMeta(true);
    load();
    scheduleReload();
    // Later requests arrive through the signal; one already waiting is handled right after.
    connect(&core::OpenRequest::booking(), &core::OpenRequest::changed, this, &BookingsBody::onOpenRequest);
    // A request already waiting goes out now, before any answer of the above.
    onOpenRequest();
}

void BookingsBody::scheduleReload()
{
    // Without a workspace clock, the system clock is used.
    core::Clock *clock = m_ws && m_ws->clock() ? m_ws->clock() : core::Clock::system();
    QPointer<BookingsBody> self(this);
    // Each tick reloads quietly and then schedules the next one, so reloads repeat every kReloadMs
    // (60 000 ms) while the body lives. m_timer always holds the latest timer.
    m_timer = clock->singleShot(kReloadMs, this, [self] {
        if (!self)
            return;
        self->load(true);
        self->scheduleReload();
    });
}

void BookingsBody::load(bool quiet)
{
    // Example: load() gets number 3, then a pick in another week gets number 4. The answer to 3 is
    // counted in m_loadsFinished but dropped, and only the answer to 4 clears m_loading and
    // replaces the bookings.
    const quint64 number = ++m_loadNumber;
    // A quiet load leaves m_loading as it is, so neither the bar nor the empty row changes while
    // it runs.
    if (!quiet) {
        m_loading = true;
        draw();
    }
    QPointer<BookingsBody> self(this);
    m_data->fetchBookings(weekStart(), weekEnd(), {}, this,
                          [self, number](const core::ApiResult<QList<Booking>> &r) {
                              if (!self)
                                  return;
                              ++self->m_loadsFinished;
                              // A newer load has started: this week is no longer the one asked for.
                              if (number != self->m_loadNumber)
                                  return;
                              self->m_loading = false;
                              if (r.ok()) {
                                  self->m_bookings = r.value();
                                  self->m_error.reset();
                              } else {
                                  self->m_error = booking::bookingErrorText(r.error());
                              }
                              self->draw();
                          });
}

void BookingsBody::pick(const QDateTime &date)
{
    const QDateTime day = models::dateOnly(date);
    // Compared before m_day changes. A day in the same week only redraws from m_bookings, while
    // another week scrolls to the top and loads with the bar.
    const bool otherWeek = models::weekStartOf(day) != weekStart();
    m_day = day;
    draw();
    if (otherWeek) {
        m_list->scrollToTop();
        load();
    }
}

QList<Booking> BookingsBody::dayBookings() const
{
    QList<Booking> out;
    const QDate day = m_day.date();
    for (const Booking &b : m_bookings)
        if (b.start().date() == day)
            out.append(b);
    return out;
}

QList<Booking> BookingsBody::dayActive() const
{
    QList<Booking> out = dayBookings();
    out.removeIf([](const Booking &b) { return b.isInactive(); });
    return out;
}

QString BookingsBody::dayTitle() const
{
    return m_dayTitle->text();
}

QString BookingsBody::dayCount() const
{
    // Empty while hidden, which draw() does on any day other than today or when there is no count.
    return m_dayCount->isHidden() ? QString() : m_dayCount->text();
}

QString BookingsBody::errorLine() const
{
    return m_callout->isHidden() ? QString() : m_callout->message();
}

void BookingsBody::draw()
{
    const QDateTime now = today();
    const QDateTime start = weekStart();
    m_title->setSubtitle(bookingsWeekSubtitle(start));
    // Creating is offered only with the "bookings.all" permission.
    m_create->setVisible(m_ws && m_ws->can(u"bookings.all"_s));

    // Each day's active bookings of the loaded week, for the dots.
    std::array<qint64, 7> perDay{};
    qint64 inactive = 0;
    qint64 pending = 0;
    QList<DayRowsModel::Row> rows;
    const QDate chosen = m_day.date();
    const QDate first = start.date();
    for (const Booking &b : std::as_const(m_bookings)) {
        const QDate d = b.start().date();
        const qint64 at = first.daysTo(d);
        const bool active = !b.isInactive();
        if (active && at >= 0 && at < 7)
            ++perDay[std::size_t(at)];
        // Only the chosen day goes further. Its inactive bookings are only counted, and its active
        // ones become rows in m_bookings order, with pending ones also counted.
        if (d != chosen)
            continue;
        if (!active) {
            ++inactive;
            continue;
        }
        if (b.status == u"pending"_s)
            ++pending;
        rows.append({DayRowsModel::Kind::booking, b, 0});
    }
    const qint64 active = rows.size();
    for (int i = 0; i < 7; ++i) {
        const QDateTime day = models::addDays(start, i);
        // Each chip gets its date, whether it is today, whether it is chosen, and its dot count.
        m_chips[i]->setDay(day, models::sameDay(day, now), day.date() == chosen, perDay[std::size_t(i)]);
    }

    m_dayTitle->setText(bookingsDayTitle(m_day, now));
    const bool isToday = models::sameDay(m_day, now);
    QString count;
    // The count shows only on today with active bookings. For example, 3 active with 1 pending
    // gives "3 筆 · 1 筆待確認".
    if (isToday && active > 0) {
        count = QString::number(active) + u" 筆"_s;
        if (pending >= 1)
            count += u" · "_s + QString::number(pending) + u" 筆待確認"_s;
    }
    m_dayCount->setText(count);
    m_dayCount->setVisible(isToday && !count.isEmpty());
    m_toToday->setVisible(!isToday);

    m_progress->setVisible(m_loading);
    // The message is set only when there is an error; visibility follows the error either way.
    if (m_error)
        m_callout->setMessage(u"暫時無法讀取預約："_s + *m_error);
    m_callout->setVisible(bool(m_error));

    // The empty row appears only after a load has finished without error. The cancelled summary
    // carries the inactive count, and the desktop row is always last.
    if (!m_loading && !m_error && active == 0)
        rows.prepend({DayRowsModel::Kind::empty, {}, 0});
    if (inactive > 0)
        rows.append({DayRowsModel::Kind::cancelled, {}, inactive});
    rows.append({DayRowsModel::Kind::desktop, {}, 0});
    m_model->setRows(std::move(rows));
}

void BookingsBody::openBooking(const Booking &b)
{
    QPointer<BookingsBody> self(this);
    // The booking is captured by value, and self guards against the body being gone when the
    // metadata arrives.
    const auto show = [self, b] {
        if (!self)
            return;
        // The detail's callback reloads the week quietly.
        booking::showBookingDetail(self, self->m_data, b, [self] {
            if (self)
                self->load(true);
        });
    };
    // The detail draws services and resources from the store.
    if (!m_data->loaded())
        m_data->loadMeta(false, show);
    else
        show();
}

void BookingsBody::create()
{
    QPointer<BookingsBody> self(this);
    const auto show = [self] {
        if (!self)
            return;
        booking::showCreateBookingDialog(
            self, self->m_data,
            [self](bool created) {
                if (self && created)
                    self->load(true);
            },
            std::nullopt, self->m_day);
    };
    if (!m_data->loaded())
        m_data->loadMeta(false, show);
    else
        show();
}

void BookingsBody::onOpenRequest()
{
    // This does nothing before the first show, without a workspace, or when no request is pending.
    // claim() with the workspace id yields the booking id to open, or none.
    if (!m_started || !m_ws || !m_ws->workspace() || !core::OpenRequest::booking().value())
        return;
    const std::optional<qint64> id = core::OpenRequest::booking().claim(m_ws->workspace()->id);
    if (id)
        startOpenRequest(*id);
}

void BookingsBody::startOpenRequest(qint64 id)
{
    QPointer<BookingsBody> self(this);
    const auto fetch = [self, id] {
        // Without a Worker client in the store there is nothing to read.
        if (!self || !self->m_data->api())
            return;
        self->m_data->readBooking(id, self, [self](const core::ApiResult<std::optional<Booking>> &r) {
            if (!self)
                return;
            if (!r.ok()) {
                booking::showBookingSnack(self, u"無法開啟這筆預約："_s + booking::bookingErrorText(r.error()), {}, {},
                                          true);
                return;
            }
            // A successful answer with no booking opens nothing.
            if (!r.value())
                return;
            const Booking b = *r.value();
            // The booking's day is picked first, which loads its week if needed, and then its
            // detail opens.
            self->pick(models::dateOnly(b.start()));
            self->openBooking(b);
        });
    };
    if (!m_data->loaded())
        m_data->loadMeta(false, fetch);
    else
        fetch();
}

bool BookingsBody::eventFilter(QObject *watched, QEvent *event)
{
    // qobject_cast gives null for anything but a chip, and m_chips never holds null.
    if (event->type() == QEvent::KeyPress && m_chips.contains(qobject_cast<DayChip *>(watched))) {
        // On the strip the arrows move a day, Page Up and Down a week.
        int days = 0;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
            days = -1;
            break;
        case Qt::Key_Right:
            days = 1;
            break;
        case Qt::Key_PageUp:
            days = -7;
            break;
        case Qt::Key_PageDown:
            days = 7;
            break;
        default:
            break;
        }
        if (days != 0) {
            pick(models::addDays(m_day, days));
            // Focus follows the new day. For example, a Sunday has dayOfWeek() 7 and gets chip 6.
            m_chips[m_day.date().dayOfWeek() - 1]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Enter, Return and Space open the current row when it is a booking; any other key passes on.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            const DayRowsModel::Row *row = m_model->rowAt(m_list->currentIndex().row());
            if (row && row->kind == DayRowsModel::Kind::booking) {
                openBooking(row->booking);
                return true;
            }
        }
    } else if (watched == m_list->viewport()) {
        // A pull down from the top loads again; a pull is no tap on the row
        // where it ends.
        switch (m_pull.feed(event, m_list)) {
        // A completed pull reloads with the bar.
        case PullGesture::Step::pulled:
            load();
            break;
        case PullGesture::Step::pullReleased:
            // The release that ends a pull is swallowed, so it does not click the row under the
            // finger.
            return true;
        case PullGesture::Step::none:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mobile
