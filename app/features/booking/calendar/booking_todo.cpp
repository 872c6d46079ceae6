/*
 * Works out today's booking figures and keeps a to-do state (the pending queue plus today's
 * bookings) that either fetches its own lists or is fed by the calendar tab. BookingTodo holds the
 * lists and emits changed after each update. On that signal, BookingTodoModel rebuilds its rows,
 * and BookingAgendaPanel and BookingTodoBar re-read the figures, the failure text and the loaded
 * flag. hostTodo builds a tab-fed to-do and routes its retry and open requests back to the tab. It
 * also puts the panel and two bars into the tab's slots and shows one of them based on the tab's
 * width.
 */
#include "features/booking/calendar/booking_todo.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/calendar/booking_calendar_tab.h"
#include "features/booking/calendar/booking_todo_rows.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

constexpr int kBarHeight = 70;
// Applied to the chip list of both the wide bar and the phone bar.
constexpr int kPhoneListHeight = 58;
// Chip widths are handed to the delegate: this one for the wide bar, the next for the phone bar.
constexpr int kChipWidth = 300;
constexpr int kPhoneChipWidth = 280;
const auto kSeparator = u"  ·  "_s;

} // namespace

// ---- figures

QList<Booking> todayActive(const QList<Booking> &today)
{
    // Keeps the input order and drops only bookings whose isInactive() is true.
    QList<Booking> out;
    for (const auto &b : today)
        if (!b.isInactive())
            out << b;
    return out;
}

// Counts active bookings only. Example at 12:00: a confirmed booking ending at 10:00, a confirmed
// one ending at 15:00 and a checked_in one give bookings 3, left 1 and arrived 1.
TodayFigures todayFigures(const QList<Booking> &today, const QDateTime &taipeiNow)
{
    TodayFigures f;
    for (const auto &b : todayActive(today)) {
        ++f.bookings;
        if (b.status == "confirmed"_L1 && b.end() > taipeiNow)
            ++f.left;
        if (b.status == "checked_in"_L1)
            ++f.arrived;
    }
    return f;
}

// Empty parts are removed before joining. A quantity of 2 with an empty resource name gives
// "label・2 位".
QString bookingMeta(const Booking &b)
{
    QStringList parts{b.serviceLabel(), b.resourceName};
    if (b.quantity > 1)
        parts << QString::number(b.quantity) + u" 位"_s;
    parts.removeAll(QString());
    return parts.join(u"・"_s);
}

QString countBadgeText(qsizetype n)
{
    // 99 gives "99", while 100 and above give "99+".
    return n >= 100 ? u"99+"_s : QString::number(n);
}

// ---- the to-do

BookingTodo::BookingTodo(core::BookingData *data, QObject *parent, bool selfLoading) : QObject(parent), m_data(data)
{
    // Only a self-loading to-do reloads on catalogue changes; otherwise its lists arrive through
    // setLists.
    if (data && selfLoading)
        connect(&data->catalogue(), &core::BookingCatalogue::bookingsChanged, this, &BookingTodo::reload);
}

void BookingTodo::setLists(const QList<Booking> &pending, const QList<Booking> &today, bool loaded,
                           const std::optional<QString> &failure)
{
    m_pending = pending;
    m_today = today;
    m_loaded = loaded;
    // A failure is kept only while the lists are unloaded, so any loaded call clears an earlier
    // failure.
    m_failure = loaded ? std::nullopt : failure;
    Q_EMIT changed();
}

bool BookingTodo::canAll() const
{
    return m_data && m_data->canAll();
}

void BookingTodo::reload()
{
    if (!m_data)
        return;
    // Each reload bumps the generation. Replies from earlier reloads then fail the checks in the
    // callbacks and cannot overwrite newer lists.
    const int generation = ++m_generation;
    // Both arrival flags restart, so loaded can only turn true again once a reply of this
    // generation arrives next to the other.
    m_pendingIn = false;
    m_todayIn = false;
    const QDateTime today = core::taipeiToday(m_clock);
    // The queue always starts today, whatever the calendar shows. A failed
    // queue keeps what it showed; a failed day leaves the to-do unloaded.
    m_data->fetchBookings(today, addDays(today, 60), u"pending"_s, this,
                          [this, generation](const core::ApiResult<QList<Booking>> &r) {
        if (generation != m_generation)
            return;
        if (r.ok())
            m_pending = r.value();
        m_pendingIn = true;
        // Loaded is never cleared here; once true, it stays true across later reloads.
        m_loaded = m_loaded || m_todayIn;
        Q_EMIT changed();
    });
    m_data->fetchBookings(today, today, QString(), this, [this, generation](const core::ApiResult<QList<Booking>> &r) {
        // A failed day reply returns without emitting, so m_todayIn stays false.
        if (generation != m_generation || !r.ok())
            return;
        m_today = r.value();
        m_todayIn = true;
        m_loaded = m_loaded || m_pendingIn;
        Q_EMIT changed();
    });
}

void BookingTodo::open(const Booking &b)
{
    Q_EMIT openRequested(b);
}

void BookingTodo::quick(QWidget *context, const Booking &b, bool confirm)
{
    // Does nothing while a status change for this booking is still in flight.
    if (!m_data || m_busy.contains(b.id))
        return;
    // Guarded pointer: the snack is skipped if the widget was deleted before the reply came back.
    QPointer<QWidget> host(context);
    const auto send = [this, b, confirm, host](const std::optional<QString> &reason) {
        // Checked again because the reason dialog can finish after the data went away or after
        // another request for the same booking began.
        if (!m_data || m_busy.contains(b.id))
            return;
        // The booking is marked busy before the request, and changed lets views redraw it. It is
        // unmarked at the end of both the success and the failure path.
        m_busy.insert(b.id);
        Q_EMIT changed();
        m_data->setStatus(b, confirm ? u"confirmed"_s : u"rejected"_s, reason, std::nullopt, this,
                          [this, b, confirm, host](const core::ApiResult<std::optional<Booking>> &r) {
            if (r.ok()) {
                if (host)
                    showBookingSnack(host, (confirm ? u"已確認 "_s : u"已拒絕 "_s) + b.customerName + u" 的預約"_s);
            } else {
                if (host)
                    showBookingSnack(host, bookingErrorText(r.error()), {}, {}, true);
                // On failure the bookings kind of the catalogue is touched in addition to the
                // error snack.
                if (m_data)
                    m_data->catalogue().touch(core::CatalogueKind::bookings);
            }
            m_busy.remove(b.id);
            Q_EMIT changed();
        });
    };
    // Confirming sends at once, while rejecting first asks for a reason.
    if (confirm)
        return send(std::nullopt);
    // The prompt shows name, date with weekday and start time, and adds the LINE note only for
    // bookings where fromLine() is true.
    const QString message = b.customerName + u"・"_s + fmtMonthDayWithWeekday(b.start()) + u' ' + fmtHm(b.start())
                            + u"\n拒絕後時段會釋出"_s + (b.fromLine() ? u"，並以 LINE 通知顧客"_s : QString()) + u"。"_s;
    askBookingReason(context, message, u"拒絕預約"_s,
                     {u"該時段已客滿"_s, u"人員或場地臨時無法服務"_s, u"店家臨時休息"_s}, u"拒絕這筆預約？"_s,
                     [self = QPointer<BookingTodo>(this), send](std::optional<QString> reason) {
        // A null reason means the dialog was dismissed and nothing is sent. An empty reason is
        // sent as no reason.
        if (self && reason)
            send(reason->isEmpty() ? std::nullopt : reason);
    });
}

// ---- the rows

BookingTodoModel::BookingTodoModel(BookingTodo *todo, bool chipsOnly, QObject *parent)
    : QAbstractListModel(parent), m_todo(todo), m_chipsOnly(chipsOnly)
{
    // Every change of the to-do rebuilds the rows.
    connect(todo, &BookingTodo::changed, this, &BookingTodoModel::rebuild);
    rebuild();
}

void BookingTodoModel::rebuild()
{
    QList<Row> rows;
    // Chips mode lists only pending bookings, with no title or empty rows.
    if (m_chipsOnly) {
        for (const auto &b : m_todo->pending())
            rows << Row{Kind::pending, b, {}, 0, false};
    } else {
        rows << Row{Kind::title, {}, u"待確認"_s, m_todo->pending().size(), false};
        for (const auto &b : m_todo->pending())
            rows << Row{Kind::pending, b, {}, 0, false};
        // Nothing read yet is no all-clear.
        if (m_todo->pending().isEmpty())
            rows << Row{Kind::empty, {}, m_todo->loaded() ? u"沒有需要確認的預約"_s : QString(), 0, false};
        QList<Booking> active = todayActive(m_todo->today());
        // Stable sort, so bookings with equal start times keep their fetched order.
        std::stable_sort(active.begin(), active.end(),
                         [](const Booking &a, const Booking &b) { return a.startAt < b.startAt; });
        rows << Row{Kind::title, {}, u"今日行程"_s, active.size(), false};
        const QDateTime now = core::taipeiNow(m_todo->clock());
        for (const auto &b : active)
            rows << Row{Kind::agenda, b, {}, 0, now >= b.end()};
        if (active.isEmpty())
            rows << Row{Kind::empty, {}, m_todo->loaded() ? u"今天沒有預約"_s : QString(), 0, false};
    }
    // In place when the rows are the same records in the same order.
    bool same = rows.size() == m_rows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows[i].kind == m_rows[i].kind && rows[i].booking.has_value() == m_rows[i].booking.has_value()
               && (!rows[i].booking || rows[i].booking->id == m_rows[i].booking->id);
    if (same) {
        m_rows = rows;
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    // Otherwise the model resets, and views re-read all rows.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int BookingTodoModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookingTodoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KindRole: return int(row.kind);
    case BookingRole: return row.booking ? QVariant::fromValue(*row.booking) : QVariant();
    case TextRole: return row.text;
    case CountRole: return qint64(row.count);
    case PastRole: return row.past;
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        // Booking rows read as customer name and start time; title and empty rows use their text.
        if (row.booking)
            return QString(todoCustomerName(*row.booking) + u"・"_s + fmtHm(row.booking->start()));
        return row.text;
    default: return {};
    }
}

std::optional<Booking> BookingTodoModel::bookingAt(int row) const
{
    // Rows outside the range, as well as title and empty rows, give no booking.
    return row >= 0 && row < m_rows.size() ? m_rows[row].booking : std::nullopt;
}

// ---- the agenda panel

BookingAgendaPanel::BookingAgendaPanel(BookingTodo *todo, QWidget *parent) : QWidget(parent), m_todo(todo)
{
    setObjectName(u"bookingAgendaPanel"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new kit::IconChip(kit::Icon::calendarCheck, 34, u"bookings"_s));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(new kit::Text(u"今天"_s, theme::TextStyle::titleMedium, theme::Role::onSurface));
    m_date = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_date->setObjectName(u"bookingAgendaDate"_s);
    titles->addWidget(m_date);
    head->addLayout(titles, 1);
    column->addLayout(head);
    auto *figures = new QHBoxLayout;
    const QStringList captions{u"今日預約"_s, u"待服務"_s, u"已報到"_s};
    // The figures are created in the same order that refresh fills them: bookings, left, arrived.
    for (int i = 0; i < 3; ++i) {
        auto *box = new QVBoxLayout;
        box->setSpacing(0);
        m_figures[i] = new kit::Text(u"0"_s, theme::TextStyle::headlineSmall, theme::Role::onSurface);
        m_figures[i]->setObjectName(u"bookingAgendaFigure"_s);
        m_figures[i]->setAccessibleName(captions[i]);
        QFont f = todoFont(theme::TextStyle::headlineSmall, true);
        f.setPixelSize(24);
        m_figures[i]->setFont(f);
        box->addWidget(m_figures[i]);
        box->addWidget(new kit::Text(captions[i], theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant));
        figures->addLayout(box, 1);
    }
    column->addLayout(figures);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    column->addWidget(line);
    m_list = makeTodoList(this, false);
    m_list->setObjectName(u"bookingAgendaList"_s);
    // The same heap int is shared by the delegate and the spin timer, and it is deleted when the
    // panel is destroyed.
    auto *phase = new int(0);
    connect(this, &QObject::destroyed, this, [phase] { delete phase; });
    // The model is parented to the list view and lives as long as the view.
    m_list->setModel(new BookingTodoModel(todo, false, m_list));
    m_list->setItemDelegate(new TodoDelegate(todo, this, false, 0, phase));
    column->addWidget(m_list, 1);
    m_spin = todoSpinTimer(this, todo, m_list, phase);
    connect(todo, &BookingTodo::changed, this, &BookingAgendaPanel::refresh);
    refresh();
}

void BookingAgendaPanel::refresh()
{
    // Figures of lists not read yet would be zeros that mean nothing.
    // Read at every change: the page's refresh carries it past midnight.
    m_date->setText(fmtDateWithWeekday(core::taipeiToday(m_todo->clock())));
    const TodayFigures f = todayFigures(m_todo->today(), core::taipeiNow(m_todo->clock()));
    const bool known = m_todo->loaded();
    // Each figure shows "—" until the lists are loaded.
    m_figures[0]->setText(known ? QString::number(f.bookings) : u"—"_s);
    m_figures[1]->setText(known ? QString::number(f.left) : u"—"_s);
    m_figures[2]->setText(known ? QString::number(f.arrived) : u"—"_s);
    const std::optional<QString> &failure = m_todo->failure();
    // The error view is rebuilt only when the failure text differs from the one stored on the
    // current view. The same text keeps the same widget.
    if (failure && (!m_failure || m_failure->property("failureText").toString() != *failure)) {
        delete m_failure;
        // Guarded, so a retry clicked after the to-do is gone does nothing.
        const QPointer<BookingTodo> todo(m_todo);
        m_failure = new BookingErrorView(*failure, [todo] {
            if (todo)
                todo->retry();
        }, this);
        m_failure->setObjectName(u"bookingAgendaFailure"_s);
        m_failure->setProperty("failureText", *failure);
        // Inserted just above the list with stretch 1. With the list hidden below, the error view
        // takes the list's place.
        static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_list), m_failure, 1);
        m_failure->show();
    } else if (!failure && m_failure) {
        delete m_failure;
        m_failure = nullptr;
    }
    // The list is hidden exactly while a failure is present.
    m_list->setVisible(!failure);
}

// ---- the to-do bar

namespace {

// The bar's tile: the bookings tint with a bell in the group's colour while
// bookings wait, else a tick in the success colour.
class TodoIcon : public QWidget
{
public:
    // Transparent to the mouse, so clicks on the tile go to the bar beneath it.
    explicit TodoIcon(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setWaiting(bool waiting)
    {
        m_waiting = waiting;
        update();
    }
    QColor color() const { return m_waiting ? todoGroupColor() : theme::AppTheme::tokens().success; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The tile's background is the bookings group's soft colour in both states.
        const kit::Tint tint{color(), theme::AppTheme::tokens().groupColor(u"bookings"_s).soft};
        kit::IconChip::paint(&p, QRectF(rect()), m_waiting ? kit::Icon::bell : kit::Icon::checkCircle, tint, false);
    }

private:
    // Starts in the waiting state until the bar's first refresh sets it.
    bool m_waiting = true;
};

} // namespace

BookingTodoBar::BookingTodoBar(BookingTodo *todo, bool phone, QWidget *parent)
    : QWidget(parent), m_todo(todo), m_phone(phone)
{
    setObjectName(phone ? u"bookingTodoBarPhone"_s : u"bookingTodoBar"_s);
    // The phone bar stacks its parts vertically, while the wide bar lays them out in one row.
    auto *outer = phone ? static_cast<QBoxLayout *>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    outer->setContentsMargins(16, 10, 12, 10);
    outer->setSpacing(12);
    auto *lead = new QHBoxLayout;
    lead->setSpacing(10);
    m_icon = new TodoIcon;
    m_icon->setObjectName(u"bookingTodoIcon"_s);
    lead->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new kit::Text(u"今日待辦"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_summary->setObjectName(u"bookingTodoSummary"_s);
    texts->addWidget(m_summary);
    lead->addLayout(texts);
    m_retry = new kit::Button(u"重試"_s, kit::Button::Variant::text, kit::Icon::refresh);
    m_retry->setObjectName(u"bookingTodoRetry"_s);
    m_retry->hide();
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_todo->retry(); });
    lead->addWidget(m_retry);
    // In the phone bar the stretch keeps the icon, texts and retry button to the left.
    if (phone)
        lead->addStretch(1);
    outer->addLayout(lead);
    // Only the wide bar creates the divider, the empty text and a fixed height. The phone bar
    // never creates m_empty, so refresh checks it before use.
    if (!phone) {
        auto *divider = new QFrame;
        divider->setFixedWidth(1);
        divider->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
        outer->addWidget(divider);
        m_empty = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
        m_empty->setObjectName(u"bookingTodoEmpty"_s);
        outer->addWidget(m_empty, 1);
        setFixedHeight(kBarHeight);
    }
    m_list = makeTodoList(this, true);
    m_list->setObjectName(u"bookingTodoChips"_s);
    m_list->setFixedHeight(kPhoneListHeight);
    auto *phase = new int(0);
    connect(this, &QObject::destroyed, this, [phase] { delete phase; });
    m_list->setModel(new BookingTodoModel(todo, true, m_list));
    m_list->setItemDelegate(new TodoDelegate(todo, this, true, phone ? kPhoneChipWidth : kChipWidth, phase));
    outer->addWidget(m_list, 1);
    m_spin = todoSpinTimer(this, todo, m_list, phase);
    connect(todo, &BookingTodo::changed, this, &BookingTodoBar::refresh);
    refresh();
}

QString BookingTodoBar::summary() const
{
    return m_summary->text();
}

QColor BookingTodoBar::iconColor() const
{
    return static_cast<TodoIcon *>(m_icon)->color();
}

void BookingTodoBar::refresh()
{
    const TodayFigures f = todayFigures(m_todo->today(), core::taipeiNow(m_todo->clock()));
    const qsizetype waiting = m_todo->pending().size();
    const std::optional<QString> &failure = m_todo->failure();
    m_retry->setVisible(failure.has_value());
    if (failure) {
        // No figures while nothing could be read: zeros would read as all clear.
        m_summary->setTextFormat(Qt::PlainText);
        m_summary->setText(u"無法載入："_s + *failure);
        // The bell stays up on failure, since nothing is known to be clear.
        static_cast<TodoIcon *>(m_icon)->setWaiting(true);
        m_list->hide();
        if (m_empty) {
            m_empty->setVisible(true);
            // The empty text is kept visible but blank.
            m_empty->setText(QString());
        }
        update();
        return;
    }
    QString last = u"待確認 "_s + QString::number(waiting);
    if (waiting > 0)
        last = u"<b style=\"color:%1\">%2</b>"_s.arg(todoGroupColor().name(), last);
    // For 5 bookings, 2 left and 1 waiting, this reads "今日 5 筆  ·  待服務 2  ·  待確認 1", with the last
    // part bolded.
    kit::setRichText(m_summary, u"今日 "_s + QString::number(f.bookings) + u" 筆"_s + kSeparator + u"待服務 "_s
                                    + QString::number(f.left) + kSeparator + last);
    static_cast<TodoIcon *>(m_icon)->setWaiting(waiting > 0);
    m_list->setVisible(waiting > 0);
    if (m_empty) {
        m_empty->setVisible(waiting == 0);
        // The all-clear message appears only once the lists are loaded.
        m_empty->setText(m_todo->loaded() ? u"沒有需要確認的預約，一切就緒。"_s : QString());
    }
    update();
}

void BookingTodoBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &tokens = theme::AppTheme::tokens();
    // The half-pixel inset keeps the one-pixel border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    p.fillPath(path, theme::AppTheme::scheme().surfaceContainerLowest);
    p.setPen(QPen(tokens.border, 1));
    p.drawPath(path);
    if (!m_todo->pending().isEmpty()) {
        // The 3-pixel accent stripe is clipped to the rounded outline, so it follows the left
        // corners.
        p.setClipPath(path);
        p.fillRect(QRectF(0, 0, 3, height()), todoGroupColor());
    }
}

// ---- in the calendar tab

BookingTodo *hostTodo(BookingCalendarTab *tab, core::BookingData *data)
{
    // Not self-loading: this to-do is fed only by the tab's rebuilt signal.
    auto *todo = new BookingTodo(data, tab, false);
    todo->setClock(tab->clock());
    // On each rebuild, the tab's lists are pushed in. The lists count as loaded once the tab has
    // bookings, and setLists drops the failure in that case.
    QObject::connect(tab, &BookingCalendarTab::rebuilt, todo, [tab, todo] {
        std::optional<QString> failure;
        if (tab->error())
            failure = bookingErrorText(*tab->error());
        todo->setLists(tab->pending(), tab->today(), tab->bookings().has_value(), failure);
    });
    // Retry and open requests from the to-do go back to the tab.
    QObject::connect(todo, &BookingTodo::retryRequested, tab, [tab] { tab->load(); });
    QObject::connect(todo, &BookingTodo::openRequested, tab,
                     [tab](const Booking &b) { Q_EMIT tab->bookingOpened(b); });
    auto *panelBox = new QVBoxLayout(tab->agendaSlot());
    panelBox->setContentsMargins(12, 0, 0, 0);
    auto *panel = new BookingAgendaPanel(todo);
    panelBox->addWidget(panel);
    auto *barBox = new QVBoxLayout(tab->todoSlot());
    barBox->setContentsMargins(0, 0, 0, 12);
    auto *bar = new BookingTodoBar(todo, false);
    // Both bars are always created, and place shows only one of them.
    auto *phoneBar = new BookingTodoBar(todo, true);
    barBox->addWidget(bar);
    barBox->addWidget(phoneBar);
    const auto place = [tab, bar, phoneBar] {
        // By the width of the content beside it, not the section's.
        const bool wide = !tab->phoneLayout() && tab->contentWidth() >= BookingCalendarTab::kAgendaFrom;
        tab->agendaSlot()->setVisible(wide);
        tab->todoSlot()->setVisible(!wide);
        bar->setVisible(!tab->phoneLayout());
        phoneBar->setVisible(tab->phoneLayout());
    };
    // Sized after the tab lays itself out.
    struct Resized : QObject {
        std::function<void()> fn;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
                QTimer::singleShot(0, this, fn);
            return false;
        }
    };
    auto *watch = new Resized;
    // Parented to the to-do, so the filter is deleted together with it.
    watch->setParent(todo);
    watch->fn = place;
    tab->installEventFilter(watch);
    // Placement is also refreshed after each rebuild, besides the resize and show events.
    QObject::connect(tab, &BookingCalendarTab::rebuilt, todo, place);
    place();
    return todo;
}

} // namespace booking
