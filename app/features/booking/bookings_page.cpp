/*
 * Runs the bookings page. One QStackedLayout holds an empty slot per section, and each section's
 * view is built the first time it is shown, then kept. A BookingData is made with the page and
 * attached to it for the sections to share. Nothing loads until the first show: then the catalogue
 * meta loads, a self-rearming refresh timer starts, the current section shows, and the page starts
 * listening for "open booking" and "create booking" requests. Both kinds of request wait for the
 * catalogue, are claimed for the current workspace and switch to the calendar. Refreshes run only
 * while the app is in the foreground and the page is visible. On destruction the section views go
 * before the data is disposed.
 */
#include "features/booking/bookings_page.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "features/booking/catalogue/booking_addons_tab.h"
#include "features/booking/calendar/booking_calendar_tab.h"
#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/calendar/booking_todo.h"
#include "features/booking/list/booking_list_tab.h"
#include "features/booking/rules/booking_form_tab.h"
#include "features/booking/rules/booking_rules_tab.h"
#include "features/booking/rules/booking_reminders_tab.h"
#include "features/booking/waitlist/booking_waitlist_tab.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/hours/booking_hours_tab.h"
#include "features/booking/catalogue/booking_resources_tab.h"
#include "features/booking/catalogue/booking_services_tab.h"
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
    // The nav id is "bookings." plus the section name. With no entry, the header falls back to
    // "預約" and an empty description.
    const std::optional<core::NavEntry> entry
        = core::AppNavRegistry::byId(QString(u"bookings."_s + core::sectionName(s)));
    // Made without a parent; showSection adds it to a slot's layout, which reparents it.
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
    // Aligned to the top so the chip stays beside the title when the note wraps onto more lines.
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
    // The stretch keeps the card at the top of the remaining height instead of letting it grow.
    insetCol->addStretch(1);
    col->addWidget(inset, 1);
    return view;
}

} // namespace

// A null clock falls back to the system clock. The section name goes through sectionOf, so an
// unknown name opens the calendar.
BookingsPage::BookingsPage(core::WorkspaceController *ws, const QString &section, core::Clock *clock,
                           QWidget *parent)
    : QWidget(parent), m_ws(ws), m_clock(clock ? clock : core::Clock::system()), m_section(sectionOf(section))
{
    setObjectName(u"page.bookings"_s);
    m_data = new core::BookingData(ws, nullptr, this);
    core::BookingDataScope::attach(this, m_data);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // One empty slot per section, added in enum order. This lets showSection use the section's
    // value both as the array index and as the stack index.
    for (int i = 0; i < kSectionCount; ++i) {
        auto *slot = new QWidget;
        auto *col = new QVBoxLayout(slot);
        col->setContentsMargins(0, 0, 0, 0);
        m_slots[std::size_t(i)] = slot;
        m_stack->addWidget(slot);
    }
    // Inactive counts as foreground, so refreshes stop only when the app is hidden or suspended.
    const auto state = QGuiApplication::applicationState();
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
    // Set before anything else, so later shows return at the check above and nothing is loaded or
    // connected twice.
    m_started = true;
    m_data->loadMeta();
    scheduleTick();
    showSection(m_section);
    // The connections catch future requests. A request already set now is handled on the next
    // event-loop turn, after this show has finished.
    connect(&core::OpenRequest::booking(), &core::OpenRequest::changed, this, &BookingsPage::onOpenRequest);
    if (core::OpenRequest::booking().value())
        QTimer::singleShot(0, this, &BookingsPage::onOpenRequest);
    connect(&core::OpenRequest::bookingCreate(), &core::OpenRequest::changed, this, &BookingsPage::onCreateRequest);
    if (core::OpenRequest::bookingCreate().value())
        QTimer::singleShot(0, this, &BookingsPage::onCreateRequest);
}

void BookingsPage::createForCustomer(core::WorkspaceController *ws, qint64 customerId)
{
    // The request is stored with the workspace id, or empty without a workspace, before
    // navigating. The page then takes it up when it starts or through the changed signal.
    core::OpenRequest::bookingCreate().request(ws && ws->workspace() ? ws->workspace()->id : QString(), customerId);
    core::AppNav::go(u"bookings.calendar"_s);
}

// While a dialog opened from a request is up, a new request is left set rather than opening a
// second dialog.
void BookingsPage::onCreateRequest()
{
    // One dialog from a request at a time; a request meanwhile stays set.
    if (m_creating || !m_ws || !m_ws->workspace() || !core::OpenRequest::bookingCreate().value())
        return;
    // The claim is made with this workspace's id; no value means there is nothing to open here.
    const std::optional<qint64> id = core::OpenRequest::bookingCreate().claim(m_ws->workspace()->id);
    if (!id)
        return;
    showSection(BookingSection::calendar);
    m_creating = true;
    // The closed callback clears the guard. The QPointer keeps it from touching a page that was
    // destroyed while the dialog was open.
    openCreate(std::nullopt, id, [self = QPointer<BookingsPage>(this)] {
        if (self)
            self->m_creating = false;
    });
}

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
    // The dialog may not open. Then `closed` runs at once, so a caller that passed it does not
    // wait for a close that never comes.
    const auto *dialog = booking::showCreateBookingDialog(
        this, m_data,
        [self, closed](bool created) {
            // The snack appears only for a booking that was actually created, and only while the
            // page still exists.
            if (self && created)
                booking::showBookingSnack(self, u"已建立預約"_s);
            if (closed)
                closed();
        },
        customerId, date);
    if (!dialog && closed)
        closed();
}

void BookingsPage::onOpenRequest()
{
    if (!m_ws || !m_ws->workspace() || !core::OpenRequest::booking().value())
        return;
    // The catalogue first: the sheet draws services and resources from it.
    if (!m_data->loaded()) {
        // m_openWaiting allows one catalogue load at a time, however many requests arrive. When
        // the load ends, onOpenRequest runs again and reads whatever request is current then.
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
    // The claim comes only after the catalogue has loaded, so a request is not used up while the
    // page is still waiting.
    const std::optional<qint64> id = core::OpenRequest::booking().claim(m_ws->workspace()->id);
    if (!id || !m_data->api())
        return;
    showSection(BookingSection::calendar);
    QPointer<BookingsPage> self(this);
    // An error shows a failure snack. A reply with no booking ends quietly, with no sheet shown.
    m_data->readBooking(*id, this, [self](const core::ApiResult<std::optional<models::Booking>> &r) {
        if (!self)
            return;
        if (!r.ok()) {
            booking::showBookingSnack(self, u"無法開啟這筆預約："_s + booking::bookingErrorText(r.error()), {}, {}, true);
            return;
        }
        if (!r.value())
            return;
        self->m_data->catalogue().touch(core::CatalogueKind::bookings);
        booking::showBookingDetail(self, self->m_data, *r.value());
    });
}

BookingsPage::~BookingsPage()
{
    // Stopped first so a pending refresh does not fire while the page is being torn down.
    if (m_timer)
        m_timer->stop();
    // The sections go first: they still hold the store.
    for (QPointer<QWidget> &v : m_views)
        delete v.data();
    m_data->dispose();
}

QWidget *BookingsPage::makeSection(BookingSection section)
{
    // Calendar and list forward their open and create signals to the detail sheet and the create
    // dialog. The other sections take only the shared data, and the clock where they show times.
    switch (section) {
    case BookingSection::calendar: {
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
    // Reached only for a section value that no case above handles.
    return placeholderSection(section);
}

BookingSection BookingsPage::sectionOf(const QString &name)
{
    // Strips the nine-character "bookings." prefix, so "bookings.hours" and "hours" both give the
    // hours section. An unknown name gives the calendar.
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
    return !m_views[std::size_t(section)].isNull();
}

QWidget *BookingsPage::view(BookingSection section) const
{
    return m_views[std::size_t(section)];
}

void BookingsPage::showSection(BookingSection section)
{
    m_section = section;
    // Before the first show, only the wanted section is recorded; showEvent builds it later.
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
    // A single shot that re-arms itself after each tick, so ticks are kRefreshMs apart counted
    // from the end of the previous tick. The handle is kept so the destructor can stop it.
    m_timer = m_clock->singleShot(kRefreshMs, this, [this] {
        tick();
        scheduleTick();
    });
}

void BookingsPage::tick()
{
    // A skipped tick still re-arms, so refreshing resumes on its own once the page is visible
    // again.
    if (m_foreground && isVisible())
        m_data->refreshAll();
}

void BookingsPage::setForeground(bool foreground)
{
    // Refreshes only when the app moves from background to foreground, so repeated signals while
    // it is already active do not fetch again.
    if (foreground && !m_foreground)
        m_data->refreshAll();
    m_foreground = foreground;
}

// The bookings page's registration.
PageDefinition bookingsPageDefinition()
{
    using S = core::BookingSection;
    PageDefinition definition;
    definition.id = core::NavPage::bookings;
    definition.openRequest = &core::OpenRequest::booking;
    definition.element.title = u"預約"_s;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::eventNote;
    definition.element.guardTitle = u"預約管理"_s;
    definition.element.guardLines = {u"顧客在 LINE 對話內選服務、人員／包廂與時段"_s, u"課程名額、多人預約、每個資源各自的時段"_s,
                               u"自訂預約表單：生日、需求、注意事項…"_s, u"改期、取消、報到、未到紀錄與 CSV 匯出"_s,
                               u"提醒顧客確認會到、完成後邀請評價"_s};
    // No clock is passed, so the page uses the system clock.
    definition.element.make = [](const PageContext &c) -> QWidget * { return new BookingsPage(c.ws, c.section); };
    // Permission lists shared by the sections below; the waitlist alone asks for "bookings.all"
    // only.
    const QStringList bookings{u"bookings.all"_s, u"bookings.own"_s};
    const QStringList settings{u"settings"_s};
    // Each entry's value is the section's enum value cast to int, and its id is the "bookings."
    // name that sectionOf accepts. The place values run from 70 to 160 in steps of ten.
    definition.sections = {
        {.value = int(S::calendar), .id = u"bookings.calendar"_s, .group = u"bookings"_s, .label = u"預約日曆"_s,
         .icon = u"calendar_month"_s, .description = u"以日／週檢視預約，處理改期與報到"_s,
         .keywords = {u"行事曆"_s, u"日曆"_s, u"calendar"_s, u"今日預約"_s}, .permissions = bookings, .place = 70},
        {.value = int(S::list), .id = u"bookings.list"_s, .group = u"bookings"_s, .label = u"預約清單"_s,
         .icon = u"list_alt"_s, .description = u"搜尋、篩選與匯出所有預約"_s,
         .keywords = {u"清單"_s, u"列表"_s, u"匯出"_s, u"csv"_s, u"待確認"_s}, .permissions = bookings, .place = 80},
        {.value = int(S::waitlist), .id = u"bookings.waitlist"_s, .group = u"bookings"_s, .label = u"候補"_s,
         .icon = u"hourglass"_s, .description = u"額滿日子的候補名單，有人取消時通知"_s,
         .keywords = {u"候補"_s, u"排隊"_s, u"額滿"_s, u"waitlist"_s}, .permissions = {u"bookings.all"_s},
         .place = 90},
        {.value = int(S::services), .id = u"bookings.services"_s, .group = u"bookings"_s, .label = u"服務項目"_s,
         .icon = u"spa"_s, .description = u"可預約的服務、時長、價格與時段"_s,
         .keywords = {u"服務"_s, u"課程"_s, u"價格"_s, u"項目"_s}, .permissions = settings, .place = 100},
        {.value = int(S::addons), .id = u"bookings.addons"_s, .group = u"bookings"_s, .label = u"加選項目"_s,
         .icon = u"add_circle"_s, .description = u"可加在服務上的項目，例如刮痧、洗髮"_s,
         .keywords = {u"加選"_s, u"加購"_s, u"附加"_s, u"加值"_s, u"addon"_s}, .permissions = settings, .place = 110},
        {.value = int(S::resources), .id = u"bookings.resources"_s, .group = u"bookings"_s,
         .label = u"人員與資源"_s, .icon = u"badge"_s, .description = u"設計師、包廂、座位等可被預約的資源"_s,
         .keywords = {u"人員"_s, u"員工"_s, u"設計師"_s, u"包廂"_s, u"資源"_s}, .permissions = settings,
         .place = 120},
        {.value = int(S::hours), .id = u"bookings.hours"_s, .group = u"bookings"_s, .label = u"營業時間與店休"_s,
         .icon = u"schedule"_s, .description = u"全店營業時間、店休與不開放時段"_s,
         .keywords = {u"營業時間"_s, u"店休"_s, u"公休"_s, u"休假"_s}, .permissions = settings, .place = 130},
        {.value = int(S::rules), .id = u"bookings.rules"_s, .group = u"bookings"_s, .label = u"預約規則"_s,
         .icon = u"rule"_s, .description = u"自動確認、提前預約與取消期限"_s,
         .keywords = {u"規則"_s, u"自動確認"_s, u"取消"_s, u"封鎖"_s}, .permissions = settings, .place = 140},
        {.value = int(S::form), .id = u"bookings.form"_s, .group = u"bookings"_s, .label = u"預約表單欄位"_s,
         .icon = u"dynamic_form"_s, .description = u"預約時要顧客填寫的自訂欄位"_s,
         .keywords = {u"表單"_s, u"欄位"_s, u"問卷"_s, u"自訂欄位"_s}, .permissions = settings, .place = 150},
        {.value = int(S::reminders), .id = u"bookings.reminders"_s, .group = u"bookings"_s,
         .label = u"提醒與評價"_s, .icon = u"notifications_active"_s,
         .description = u"預約提醒、確認會到、自動完成與評價邀請"_s,
         .keywords = {u"提醒"_s, u"評價"_s, u"確認"_s, u"自動完成"_s, u"review"_s}, .permissions = settings,
         .place = 160},
    };
    return definition;
}

} // namespace pages
