/*
 * Hosts the booking area as a stack of per-section slots whose views are built on first show, all
 * sharing one BookingData store that the page creates and attaches to itself. Nothing loads when
 * the page is made: the first showEvent loads the catalogue, starts a repeating refresh timer,
 * builds the chosen section and starts listening for cross-page open and create requests. Open and
 * create requests wait until the catalogue is loaded, then switch to the calendar and open the
 * detail sheet or the create dialog. Refreshes run only while the app is in the foreground and the
 * page is visible, plus once on each return to the foreground.
 */
#include "pages/bookings_page.h"

#include "core/booking_store.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "widgets/booking/booking_addons_tab.h"
#include "widgets/booking/booking_calendar_tab.h"
#include "widgets/booking/booking_create_dialog.h"
#include "widgets/booking/booking_detail_sheet.h"
#include "widgets/booking/booking_dialogs.h"
#include "widgets/booking/booking_status.h"
#include "widgets/booking/booking_todo.h"
#include "widgets/booking/booking_list_tab.h"
#include "widgets/booking/booking_form_tab.h"
#include "widgets/booking/booking_rules_tab.h"
#include "widgets/booking/booking_reminders_tab.h"
#include "widgets/booking/booking_waitlist_tab.h"
#include "widgets/booking/booking_views.h"
#include "widgets/booking/booking_hours_tab.h"
#include "widgets/booking/booking_resources_tab.h"
#include "widgets/booking/booking_services_tab.h"
#include "widgets/common/app_card.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"

#include <QGuiApplication>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::BookingSection;

namespace pages {

namespace {

// A section whose view comes with a later release: the booking header and a note.
QWidget *placeholderSection(BookingSection s)
{
    // The registry id is "bookings." plus the section name; when no entry matches, the header
    // falls back to a fixed title with no description.
    const std::optional<core::NavEntry> entry
        = core::AppNavRegistry::byId(QString(u"bookings."_s + core::sectionName(s)));
    auto *view = new QWidget;
    view->setObjectName(u"bookingPlaceholder."_s + core::sectionName(s));
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new booking::BookingPageHeader(entry ? entry->label : u"預約"_s,
                                                  entry ? entry->description : QString(), {}, view));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::mdLg);
    row->addWidget(new kit::IconChip(kit::Icon::hourglass, 36, {}, std::nullopt, false, body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xs);
    texts->addWidget(new kit::Text(u"這個區塊尚未開放"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, body));
    auto *note = new kit::Text(u"這裡的功能正在準備中，之後的版本就能使用。"_s, theme::TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant, body);
    note->setWordWrap(true);
    texts->addWidget(note);
    row->addLayout(texts, 1);
    auto *inset = new QWidget(view);
    auto *insetCol = new QVBoxLayout(inset);
    // Lined up with the header's title, as the calendar's body is.
    insetCol->setContentsMargins(theme::space::xxxl, 0, theme::space::xxxl, theme::space::lg);
    insetCol->addWidget(new kit::AppCard(body, theme::insets(theme::space::xl, theme::space::lgXl)));
    insetCol->addStretch(1);
    col->addWidget(inset, 1);
    return view;
}

} // namespace

// A null clock falls back to the system clock, and sectionOf maps an unrecognised section name to
// the calendar.
BookingsPage::BookingsPage(core::WorkspaceController *ws, const QString &section, core::Clock *clock,
                           QWidget *parent)
    : QWidget(parent), m_ws(ws), m_clock(clock ? clock : core::Clock::system()), m_section(sectionOf(section))
{
    setObjectName(u"page.bookings"_s);
    // The store is parented to the page, yet the destructor still calls dispose on it explicitly,
    // after the section views are deleted.
    m_data = new core::BookingData(ws, nullptr, this);
    core::BookingDataScope::attach(this, m_data);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // One empty slot per section is added in enum order, so a section's integer value is both its
    // m_slots index and its stack index; showSection relies on this match.
    for (int i = 0; i < kSectionCount; ++i) {
        auto *slot = new QWidget;
        auto *col = new QVBoxLayout(slot);
        col->setContentsMargins(0, 0, 0, 0);
        m_slots[std::size_t(i)] = slot;
        m_stack->addWidget(slot);
    }
    const auto state = QGuiApplication::applicationState();
    // Inactive counts as foreground, since the window is still showing; only hidden or suspended
    // states stop the periodic refresh.
    m_foreground = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        setForeground(s == Qt::ApplicationActive || s == Qt::ApplicationInactive);
    });
}

void BookingsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The body starts when the cloud guard first lets it show (the Worker
    // is deployed and current), not when the shell makes the page.
    if (m_started)
        return;
    // Set before showSection, which returns early while m_started is false; without this order the
    // first section would never be built.
    m_started = true;
    m_data->loadMeta();
    scheduleTick();
    showSection(m_section);
    connect(&core::OpenRequest::booking(), &core::OpenRequest::changed, this, &BookingsPage::onOpenRequest);
    // A request made before this first show has already emitted changed, so it is handled once on
    // the next event-loop turn instead.
    if (core::OpenRequest::booking().value())
        QTimer::singleShot(0, this, &BookingsPage::onOpenRequest);
    connect(&core::OpenRequest::bookingCreate(), &core::OpenRequest::changed, this, &BookingsPage::onCreateRequest);
    if (core::OpenRequest::bookingCreate().value())
        QTimer::singleShot(0, this, &BookingsPage::onCreateRequest);
}

void BookingsPage::createForCustomer(core::WorkspaceController *ws, qint64 customerId)
{
    // With no workspace the request carries an empty workspace id; the receiving page claims it
    // with its own workspace id.
    core::OpenRequest::bookingCreate().request(ws && ws->workspace() ? ws->workspace()->id : QString(), customerId);
    core::AppNav::go(u"bookings.calendar"_s);
}

void BookingsPage::onCreateRequest()
{
    // One dialog from a request at a time; a request meanwhile stays set.
    if (m_creating || !m_ws || !m_ws->workspace() || !core::OpenRequest::bookingCreate().value())
        return;
    // A claim that yields no id ends here and opens nothing.
    const std::optional<qint64> id = core::OpenRequest::bookingCreate().claim(m_ws->workspace()->id);
    if (!id)
        return;
    showSection(BookingSection::calendar);
    // Cleared only by the closed callback, which openCreate calls on every path: dialog closed, no
    // dialog shown, or page gone before the catalogue loaded.
    m_creating = true;
    openCreate(std::nullopt, id, [self = QPointer<BookingsPage>(this)] {
        if (self)
            self->m_creating = false;
    });
}

// When the catalogue is not loaded, this passes true to loadMeta and retries itself from the
// callback; if the page is gone by then it still calls closed so the caller's state is released.
void BookingsPage::openCreate(std::optional<QDateTime> date, std::optional<qint64> customerId,
                              std::function<void()> closed)
{
    // The dialog draws services, variants and the form from the catalogue.
    if (!m_data->loaded()) {
        QPointer<BookingsPage> self(this);
        m_data->loadMeta(true, [self, date, customerId, closed] {
            if (self)
                self->openCreate(date, customerId, closed);
            else if (closed)
                closed();
        });
        return;
    }
    QPointer<BookingsPage> self(this);
    const auto *dialog = booking::showCreateBookingDialog(
        this, m_data,
        [self, closed](bool created) {
            if (self && created)
                booking::showBookingSnack(self, u"已建立預約"_s);
            if (closed)
                closed();
        },
        customerId, date);
    // A null dialog means none was shown and its callback will never run, so closed is called here
    // instead.
    if (!dialog && closed)
        closed();
}

void BookingsPage::onOpenRequest()
{
    if (!m_ws || !m_ws->workspace() || !core::OpenRequest::booking().value())
        return;
    // The catalogue first: the sheet draws services and resources from it.
    if (!m_data->loaded()) {
        // m_openWaiting stops repeated changed signals during one load from queuing several loads;
        // the callback clears it and re-enters, now past this branch.
        if (!m_openWaiting) {
            m_openWaiting = true;
            m_data->loadMeta(true, [self = QPointer<BookingsPage>(this)] {
                if (!self)
                    return;
                self->m_openWaiting = false;
                self->onOpenRequest();
            });
        }
        return;
    }
    // Claimed only once the catalogue is loaded, so a request that arrives early stays pending
    // until then.
    const std::optional<qint64> id = core::OpenRequest::booking().claim(m_ws->workspace()->id);
    if (!id || !m_data->api())
        return;
    showSection(BookingSection::calendar);
    QPointer<BookingsPage> self(this);
    // A successful result with no booking opens nothing; otherwise firePulse is called on the
    // store before the detail sheet opens.
    m_data->readBooking(*id, this, [self](const core::ApiResult<std::optional<models::Booking>> &r) {
        if (!self)
            return;
        if (!r.ok()) {
            booking::showBookingSnack(self, u"無法開啟這筆預約："_s + booking::bookingErrorText(r.error()), {}, {}, true);
            return;
        }
        if (!r.value())
            return;
        self->m_data->firePulse();
        booking::showBookingDetail(self, self->m_data, *r.value());
    });
}

BookingsPage::~BookingsPage()
{
    // Stopping the pending single shot keeps its callback from calling tick and scheduleTick on a
    // page being destroyed.
    if (m_timer)
        m_timer->stop();
    // The sections go first: they still hold the store.
    for (QPointer<QWidget> &v : m_views)
        delete v.data();
    // Runs after every built view has been deleted.
    m_data->dispose();
}

// Every listed case returns, so the placeholder is reached only for a section value the switch
// does not name.
QWidget *BookingsPage::makeSection(BookingSection section)
{
    switch (section) {
    case BookingSection::calendar: {
        // The calendar also hosts the to-do panel; it and the list send opened bookings to the
        // shared detail sheet and create requests to openCreate, the calendar passing the chosen
        // date and the list none.
        auto *tab = new booking::BookingCalendarTab(m_data, m_clock);
        booking::hostTodo(tab, m_data);
        connect(tab, &booking::BookingCalendarTab::bookingOpened, this,
                [this](const models::Booking &b) { booking::showBookingDetail(this, m_data, b); });
        connect(tab, &booking::BookingCalendarTab::createRequested, this,
                [this](const std::optional<QDateTime> &date) { openCreate(date); });
        return tab;
    }
    case BookingSection::hours:
        return new booking::BookingHoursTab(m_data, m_clock);
    case BookingSection::rules:
        return new booking::BookingRulesTab(m_data);
    case BookingSection::list: {
        auto *tab = new booking::BookingListTab(m_data, m_clock);
        connect(tab, &booking::BookingListTab::bookingOpened, this,
                [this](const models::Booking &b) { booking::showBookingDetail(this, m_data, b); });
        connect(tab, &booking::BookingListTab::createRequested, this, [this] { openCreate(); });
        return tab;
    }
    case BookingSection::services:
        return new booking::BookingServicesTab(m_data);
    case BookingSection::resources:
        return new booking::BookingResourcesTab(m_data);
    case BookingSection::addons:
        return new booking::BookingAddonsTab(m_data);
    case BookingSection::reminders:
        return new booking::BookingRemindersTab(m_data);
    case BookingSection::waitlist:
        return new booking::BookingWaitlistTab(m_data);
    case BookingSection::form:
        return new booking::BookingFormTab(m_data);
    }
    return placeholderSection(section);
}

BookingSection BookingsPage::sectionOf(const QString &name)
{
    // Strips the nine-character "bookings." prefix, so "bookings.hours" and "hours" both give the
    // hours section; a name sectionFromName does not recognise gives the calendar.
    QStringView n(name);
    if (n.startsWith(u"bookings."))
        n = n.mid(9);
    return core::sectionFromName<BookingSection>(n).value_or(BookingSection::calendar);
}

QString BookingsPage::section() const
{
    return core::sectionName(m_section);
}

void BookingsPage::setSection(const QString &section)
{
    showSection(sectionOf(section));
}

bool BookingsPage::built(BookingSection section) const
{
    // The views are QPointers, so a view deleted elsewhere reads as not built.
    return !m_views[std::size_t(section)].isNull();
}

QWidget *BookingsPage::view(BookingSection section) const
{
    return m_views[std::size_t(section)];
}

void BookingsPage::showSection(BookingSection section)
{
    // Before the first show only the choice is recorded; showEvent builds it later. After that,
    // each view is created once and reused, and later calls only switch the stack index.
    m_section = section;
    if (!m_started)
        return;
    const auto i = std::size_t(section);
    if (!m_views[i]) {
        m_views[i] = makeSection(section);
        m_slots[i]->layout()->addWidget(m_views[i]);
    }
    m_stack->setCurrentIndex(int(i));
}

void BookingsPage::scheduleTick()
{
    // Each firing runs tick and then arms a fresh single shot, so the timer repeats every
    // kRefreshMs even when tick skips the refresh.
    m_timer = m_clock->singleShot(kRefreshMs, this, [this] {
        tick();
        scheduleTick();
    });
}

void BookingsPage::tick()
{
    if (m_foreground && isVisible())
        m_data->refreshAll();
}

void BookingsPage::setForeground(bool foreground)
{
    // Only the step from background to foreground triggers an immediate refresh; repeated
    // foreground signals do not.
    if (foreground && !m_foreground)
        m_data->refreshAll();
    m_foreground = foreground;
}

} // namespace pages
