/*
 * Shows one week or one day of bookings in a calendar grid, with a toolbar for moving between
 * periods, a display menu for filters, and a header holding the create and push actions. The
 * constructor builds every widget once, then a BookingRangeQuery fetches the shown period from the
 * store. onQueryLanded copies the result into members, and rebuild() redraws the toolbar and the
 * card from them. m_anchor and m_mode together decide from() and to(), so every navigation method
 * sets them first, then calls rebuild() and then load(). Resizes go to updateArrangement(), which
 * switches between the phone and the wide arrangement and then places the card again.
 */
#include "features/booking/calendar/booking_calendar_tab.h"

#include "features/booking/data/booking_range_query.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/calendar/booking_calendar_grid.h"
#include "features/booking/calendar/calendar_tab_controls.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/calendar/booking_open_slots_dialog.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QActionGroup>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

using theme::AppTheme;

// ---- the section

BookingCalendarTab::BookingCalendarTab(core::BookingData *store, core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock ? clock : core::Clock::system())
{
    setObjectName(u"bookingCalendarTab"_s);
    // The anchor starts on today's date by the injected clock, so a test clock also sets the first
    // period shown.
    m_anchor = core::taipeiToday(m_clock);
    // The starting mode is chosen before build(), because build() ends in rebuild(), which reads
    // m_mode to fill the title and the mode switches.
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->geometry().width() < kPhoneBelow)
        m_mode = CalendarMode::day;
    build();
    if (m_store) {
        // Its own bookings and closures reload in the query; the rest only redraws.
        m_query = new core::BookingRangeQuery(m_store, {.closures = true, .pending = true, .today = true}, m_clock,
                                              this);
        // While a load runs, this rebuild shows the title's busy state and disables refresh. The
        // finished result comes through landed instead, which rebuilds by itself.
        connect(m_query, &core::BookingRangeQuery::changed, this, [this] {
            if (m_query->loading())
                rebuild();
        });
        connect(m_query, &core::BookingRangeQuery::landed, this, &BookingCalendarTab::onQueryLanded);
        // ensureSchedules() does nothing until the store is loaded, so the call in the constructor
        // may be skipped. This retries it on the first store change after loading, and only while
        // no request has been made yet.
        connect(m_store, &core::BookingData::changed, this, [this] {
            rebuild();
            if (!m_schedulesAsked && m_store && m_store->loaded())
                ensureSchedules();
        });
        // Schedule changes alter only open and closed hours, so a redraw is enough and nothing is
        // reloaded.
        connect(&m_store->catalogue(), &core::BookingCatalogue::schedulesChanged, this, [this] { rebuild(); });
    }
    // Without a store, load() returns at once because m_query stays null, so the card shows its
    // skeleton.
    load();
    ensureSchedules();
}

BookingCalendarTab::~BookingCalendarTab() = default;

// Reports false when there is no store, because then no query exists.
bool BookingCalendarTab::loading() const
{
    return m_query && m_query->loading();
}

const std::optional<core::ApiError> &BookingCalendarTab::error() const
{
    // A static empty value lets the method return a reference even when no query exists.
    static const std::optional<core::ApiError> none;
    return m_query ? m_query->error() : none;
}

int BookingCalendarTab::loadGeneration() const
{
    return m_query ? m_query->generation() : 0;
}

// The first day shown: the week's start in week mode, otherwise the anchor's date with the time
// dropped.
QDateTime BookingCalendarTab::from() const
{
    return m_mode == CalendarMode::week ? models::weekStartOf(m_anchor) : models::dateOnly(m_anchor);
}

// The last day shown, counted inclusively: six days after from() for a week, or from() itself for
// a day.
QDateTime BookingCalendarTab::to() const
{
    return m_mode == CalendarMode::week ? models::addDays(from(), 6) : from();
}

// Week mode compares week starts, so any anchor inside this week counts as current. updateToolbar
// uses the result to disable the today button.
bool BookingCalendarTab::periodIsCurrent() const
{
    const QDateTime today = core::taipeiToday(m_clock);
    if (m_mode == CalendarMode::week)
        return models::sameDay(from(), models::weekStartOf(today));
    return models::sameDay(m_anchor, today);
}

QString BookingCalendarTab::titleFor(CalendarMode mode, const QDateTime &from, const QDateTime &to)
{
    const QDate a = from.date();
    const QDate b = to.date();
    const auto n = [](int v) { return QString::number(v); };
    // The day form is year, month and day followed by the weekday label.
    if (mode == CalendarMode::day)
        return n(a.year()) + u"年"_s + n(a.month()) + u"月"_s + n(a.day()) + u"日 "_s + models::weekdayLabel(from);
    // A week inside one month shows its end as a day only, for example M月28日 – 30日 after the year.
    if (a.year() == b.year() && a.month() == b.month())
        return n(a.year()) + u"年"_s + n(a.month()) + u"月"_s + n(a.day()) + u"日 – "_s + n(b.day()) + u"日"_s;
    // A week crossing a month boundary in the same year repeats the month for its end, for example
    // 1月28日 – 2月3日 after the year.
    if (a.year() == b.year())
        return n(a.year()) + u"年"_s + n(a.month()) + u"月"_s + n(a.day()) + u"日 – "_s + n(b.month()) + u"月"_s
               + n(b.day()) + u"日"_s;
    // A week crossing a year boundary uses the numeric slash form, with both full dates.
    return n(a.year()) + u'/' + n(a.month()) + u'/' + n(a.day()) + u" – "_s + n(b.year()) + u'/' + n(b.month())
           + u'/' + n(b.day());
}

QString BookingCalendarTab::title() const
{
    return titleFor(m_mode, from(), to());
}

QList<Booking> BookingCalendarTab::shownBookings() const
{
    // Before the first successful load, m_bookings is empty, so nothing is shown.
    if (!m_bookings)
        return {};
    if (m_showInactive)
        return *m_bookings;
    // Unless the display menu asks for them, inactive bookings are dropped from the grid, the
    // legend and the empty-state check.
    QList<Booking> out;
    for (const Booking &b : *m_bookings) {
        if (!b.isInactive())
            out.append(b);
    }
    return out;
}

QList<models::ResourceType> BookingCalendarTab::resourceTypes() const
{
    QList<models::ResourceType> out;
    if (!m_store)
        return out;
    // Types are listed in this fixed order, each only when the store holds at least one resource
    // of that type.
    for (const auto t : {models::ResourceType::staff, models::ResourceType::room, models::ResourceType::seat,
                         models::ResourceType::equipment, models::ResourceType::other}) {
        const auto &rs = m_store->resources();
        if (std::any_of(rs.begin(), rs.end(), [t](const models::Resource &r) { return r.type == t; }))
            out.append(t);
    }
    return out;
}

QStringList BookingCalendarTab::legendStatuses() const
{
    QStringList out;
    const QList<Booking> shown = shownBookings();
    // Held appears only when a shown booking is held, and the three inactive statuses only while
    // inactive bookings are shown. no_show always comes last.
    if (std::any_of(shown.begin(), shown.end(), [](const Booking &b) { return b.status == u"held"_s; }))
        out << u"held"_s;
    out << u"pending"_s << u"confirmed"_s << u"checked_in"_s << u"completed"_s;
    if (m_showInactive)
        out << u"cancelled"_s << u"rejected"_s << u"expired"_s;
    out << u"no_show"_s;
    return out;
}

QWidget *BookingCalendarTab::staleBanner() const
{
    return m_banner;
}

QString BookingCalendarTab::staleText() const
{
    return m_banner ? m_banner->message() : QString();
}

QAbstractButton *BookingCalendarTab::todayButton() const
{
    return m_todayButton;
}

QAbstractButton *BookingCalendarTab::titleButton() const
{
    return m_title;
}

void BookingCalendarTab::build()
{
    // The root column holds the header, when it is not on a phone, and then the scroll area, which
    // takes all the remaining height.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    buildHeader(col);

    m_scroll = new kit::ScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    // On a phone the section header scrolls away with the rest; the inset
    // body sits under it.
    m_contentColumn = new QVBoxLayout(m_content);
    m_contentColumn->setContentsMargins(0, 0, 0, 0);
    m_contentColumn->setSpacing(0);
    auto *body = new QWidget(m_content);
    m_contentColumn->addWidget(body, 1);
    m_contentLayout = new QVBoxLayout(body);
    m_contentLayout->setSpacing(0);
    m_toolbar = buildToolbar();
    m_contentLayout->addWidget(m_toolbar);
    m_contentLayout->addSpacing(12);
    m_todoSlot = new QWidget(m_content);
    m_todoSlot->setObjectName(u"calendarTodoSlot"_s);
    m_todoSlot->hide();
    m_contentLayout->addWidget(m_todoSlot);

    // The banner's retry reloads the same period. It sits above the card so stale data stays
    // visible under it.
    m_banner = new BookingStaleBanner(QString(), [this] { load(); }, m_content);
    m_banner->hide();
    m_contentLayout->addWidget(m_banner);
    m_contentLayout->addSpacing(8);

    // The card row takes the stretch, so it grows into any height left after the toolbar and the
    // banner.
    m_contentLayout->addWidget(buildCardRow(), 1);

    m_scroll->setContent(m_content);
    col->addWidget(m_scroll, 1);
    // Viewport resizes change the arrangement and the card's height, and grid page resizes change
    // the column widths and where the empty card sits. m_gridPage exists only after buildCardRow()
    // above, so the filter is installed after it.
    m_scroll->viewport()->installEventFilter(this);
    m_gridPage->installEventFilter(this);
    // The arrangement runs before the first rebuild, so the phone and compact flags and the card
    // sizes are set when the card is filled.
    updateArrangement();
    rebuild();
}

// The actions in the shared header, as the role allows.
void BookingCalendarTab::buildHeader(QVBoxLayout *col)
{
    // Both actions start hidden and parentless. The header adopts them, and only then are they
    // shown.
    m_pushButton = new kit::Button(u"推播空檔"_s, kit::Button::Variant::outlined, kit::Icon::send);
    m_pushButton->setObjectName(u"calendarPushSlots"_s);
    m_pushButton->hide();
    connect(m_pushButton, &QAbstractButton::clicked, this, [this] { pushOpenSlots(); });
    m_createButton = new kit::Button(u"新增預約"_s, kit::Button::Variant::filled, kit::Icon::add);
    m_createButton->setObjectName(u"calendarCreate"_s);
    m_createButton->hide();
    // createDate() gives a date only for today or a future day in day view, and otherwise no date.
    connect(m_createButton, &QAbstractButton::clicked, this, [this] { Q_EMIT createRequested(createDate()); });
    // The shared header puts the online booking switch first among the actions.
    m_header = new BookingPageHeader(u"預約日曆"_s, u"顧客在 LINE 與店家建立的預約，依週或依人員／資源檢視。"_s,
                                     {m_pushButton, m_createButton}, this);
    // Shown once the header holds it: a parentless shown button is a window.
    m_createButton->setVisible(m_store && m_store->canAll());
    // Pushing open slots needs full rights and also the broadcast permission.
    m_pushButton->setVisible(m_store && m_store->canAll() && m_store->can(u"broadcast"_s));
    col->addWidget(m_header);
}

// The card (skeleton, error or grid) with the agenda's slot beside it.
QWidget *BookingCalendarTab::buildCardRow()
{
    m_cardRow = new QWidget(m_content);
    auto *row = new QHBoxLayout(m_cardRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The stack holds the skeleton, the error host and the grid page. updateCard() switches
    // between them by widget, not by index.
    m_cardStack = new QStackedWidget;
    m_skeleton = new CalendarSkeleton(m_cardStack);
    m_cardStack->addWidget(m_skeleton);
    m_errorHost = new QWidget(m_cardStack);
    // The error host starts with an empty layout, so updateCard() can add a fresh error view
    // through layout().
    new QVBoxLayout(m_errorHost);
    m_cardStack->addWidget(m_errorHost);
    m_cardStack->addWidget(buildGridPage());
    // The empty card's parent is m_gridPage, so it must be built after buildGridPage() above has
    // run.
    buildEmptyCard();

    m_card = new kit::AppCard(m_cardStack, QMargins(), {}, {}, {}, m_cardRow);
    m_card->setObjectName(u"calendarCard"_s);
    row->addWidget(m_card, 1);
    m_agendaSlot = new QWidget(m_cardRow);
    m_agendaSlot->setObjectName(u"calendarAgendaSlot"_s);
    // The agenda slot keeps a fixed width of 288 and stays hidden here.
    m_agendaSlot->setFixedWidth(288);
    m_agendaSlot->hide();
    row->addWidget(m_agendaSlot);
    return m_cardRow;
}

// The grid over the legend.
QWidget *BookingCalendarTab::buildGridPage()
{
    m_gridPage = new QWidget(m_cardStack);
    auto *gridCol = new QVBoxLayout(m_gridPage);
    gridCol->setContentsMargins(0, 0, 0, 0);
    gridCol->setSpacing(0);
    m_grid = new BookingCalendarGrid(m_clock, m_gridPage);
    // A tap on a block in the grid is passed on to the tab's owner as bookingOpened.
    m_grid->setOpenBooking([this](const Booking &b) { Q_EMIT bookingOpened(b); });
    gridCol->addWidget(m_grid, 1);
    auto *legendBar = new CalendarLegendBar(m_gridPage);
    auto *legendRow = new QVBoxLayout(legendBar);
    legendRow->setContentsMargins(16, 11, 16, 11);
    m_legend = new BookingLegend({}, legendBar);
    m_legend->setObjectName(u"calendarLegend"_s);
    legendRow->addWidget(m_legend);
    gridCol->addWidget(legendBar);
    return m_gridPage;
}

// The empty-state card floats over the grid.
void BookingCalendarTab::buildEmptyCard()
{
    // The empty card is a child of the grid page but in no layout, so it floats over the grid.
    // updateCard() sets its geometry.
    m_emptyCard = new QWidget(m_gridPage);
    m_emptyCard->setObjectName(u"calendarEmptyCard"_s);
    auto *emptyCol = new QVBoxLayout;
    emptyCol->setAlignment(Qt::AlignHCenter);
    auto *icon = new QLabel;
    icon->setTextFormat(Qt::PlainText);
    icon->setAlignment(Qt::AlignHCenter);
    // The icon's pixmap is drawn again on each theme change, in the faint text colour and at the
    // label's device pixel ratio.
    theme::whenThemeChanges(icon, [icon] {
        icon->setPixmap(kit::iconPixmap(kit::Icon::event, 28, AppTheme::tokens().textFaint, icon->devicePixelRatioF()));
    });
    emptyCol->addWidget(icon);
    m_emptyTitle = new kit::Text(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyCol->addWidget(m_emptyTitle);
    auto *emptyNote = new kit::Text(u"顧客在 LINE 預約、或由店家新增後，會出現在日曆上。"_s,
                                    theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    emptyNote->setWrapping(true);
    emptyNote->setAlignment(Qt::AlignHCenter);
    emptyCol->addWidget(emptyNote);
    // The create button inside the empty card depends on the rights held at build time, and is not
    // added or removed later.
    if (m_store && m_store->canAll()) {
        auto *emptyCreate = new kit::Button(u"新增預約"_s, kit::Button::Variant::outlined, kit::Icon::add);
        emptyCreate->setObjectName(u"calendarEmptyCreate"_s);
        connect(emptyCreate, &QAbstractButton::clicked, this, [this] { Q_EMIT createRequested(createDate()); });
        emptyCol->addSpacing(8);
        emptyCol->addWidget(emptyCreate, 0, Qt::AlignHCenter);
    }
    auto *emptyInner = new QWidget;
    emptyInner->setLayout(emptyCol);
    auto *emptyBox = new kit::AppCard(emptyInner, theme::insets(theme::space::lg, theme::space::lg), {}, {}, {},
                                      m_emptyCard);
    auto *emptyOuter = new QVBoxLayout(m_emptyCard);
    emptyOuter->setContentsMargins(0, 0, 0, 0);
    emptyOuter->addWidget(emptyBox);
    m_emptyCard->hide();
}

QWidget *BookingCalendarTab::buildToolbar()
{
    auto *bar = new QWidget(m_content);
    bar->setObjectName(u"calendarToolbar"_s);
    m_toolbarGrid = new QGridLayout(bar);
    m_toolbarGrid->setContentsMargins(0, 0, 0, 0);
    m_toolbarGrid->setHorizontalSpacing(8);
    m_toolbarGrid->setVerticalSpacing(6);

    m_navGroup = new QWidget(bar);
    auto *nav = new QHBoxLayout(m_navGroup);
    nav->setContentsMargins(2, 2, 2, 2);
    nav->setSpacing(0);
    m_prev = new kit::IconButton(kit::Icon::chevronLeft, QString(), m_navGroup);
    m_prev->setObjectName(u"calendarPrev"_s);
    m_next = new kit::IconButton(kit::Icon::chevronRight, QString(), m_navGroup);
    m_next->setObjectName(u"calendarNext"_s);
    m_todayButton = new kit::Button(u"今天"_s, kit::Button::Variant::text, std::nullopt, m_navGroup);
    m_todayButton->setObjectName(u"calendarToday"_s);
    // Each divider is a 1×20 styled line whose colour follows the theme's border token.
    const auto divider = [this] {
        auto *d = new QWidget(m_navGroup);
        d->setFixedSize(1, 20);
        d->setAutoFillBackground(false);
        d->setAttribute(Qt::WA_StyledBackground, true);
        theme::whenThemeChanges(d, [d] {
            d->setStyleSheet(u"background:"_s + AppTheme::tokens().border.name(QColor::HexArgb));
        });
        return d;
    };
    nav->addWidget(m_prev);
    nav->addWidget(divider());
    nav->addWidget(m_todayButton);
    nav->addWidget(divider());
    nav->addWidget(m_next);
    m_navGroup->setAttribute(Qt::WA_StyledBackground, true);
    // The #calendarNav selector keeps the border on the group itself, without it cascading onto
    // the buttons inside. The rule matches once the object name below is set.
    theme::whenThemeChanges(m_navGroup, [this] {
        m_navGroup->setStyleSheet(u"QWidget#calendarNav{border:1px solid "_s
                                  + AppTheme::tokens().border.name(QColor::HexArgb) + u";border-radius:10px;}"_s);
    });
    m_navGroup->setObjectName(u"calendarNav"_s);
    connect(m_prev, &QAbstractButton::clicked, this, [this] { go(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { go(1); });
    connect(m_todayButton, &QAbstractButton::clicked, this, [this] { goToday(); });

    m_title = new CalendarTitleButton(bar);
    m_title->setObjectName(u"calendarTitle"_s);
    connect(m_title, &QAbstractButton::clicked, this, [this] { pickDate(); });

    // Two switches are made, one with icons and one compact without icons. updateArrangement()
    // shows one of them, and updateToolbar() keeps both on the current mode.
    const auto modeSwitch = [this, bar](bool icons) {
        auto *control = new kit::SegmentedControl(
            {{u"week"_s, u"週"_s, icons ? std::optional(kit::Icon::event) : std::nullopt, u"週檢視"_s},
             {u"day"_s, u"日"_s, icons ? std::optional(kit::Icon::people) : std::nullopt,
              u"日檢視（依人員／資源分欄）"_s}},
            u"week"_s, bar);
        connect(control, &kit::SegmentedControl::changed, this, [this](const QString &id) {
            // setMode() ignores the mode already in use, so updateToolbar() setting the switch
            // again causes no second reload.
            setMode(id == u"day"_s ? CalendarMode::day : CalendarMode::week);
        });
        return control;
    };
    m_modeSwitch = modeSwitch(true);
    m_modeSwitch->setObjectName(u"calendarModeSwitch"_s);
    m_modeSwitchCompact = modeSwitch(false);
    m_modeSwitchCompact->setObjectName(u"calendarModeSwitchCompact"_s);

    // The menu's actions are made again on every open, so their checked states always match the
    // current filters.
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"calendarDisplayMenu"_s);
    m_displayButton = new kit::Button(u"顯示"_s, kit::Button::Variant::outlined, kit::Icon::tune, bar);
    m_displayButton->setObjectName(u"calendarDisplay"_s);
    m_displayIcon = new kit::IconButton(kit::Icon::tune, u"顯示選項"_s, bar);
    m_displayIcon->setObjectName(u"calendarDisplayIcon"_s);
    // updateToolbar() shows these dots while a filter is on, by finding a direct child named
    // calendarFilterDot.
    new CalendarFilterDot(m_displayButton);
    new CalendarFilterDot(m_displayIcon);
    connect(m_displayButton, &QAbstractButton::clicked, this, [this] { openMenu(); });
    connect(m_displayIcon, &QAbstractButton::clicked, this, [this] { openMenu(); });

    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, bar);
    m_refresh->setObjectName(u"calendarRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { manualRefresh(); });
    return bar;
}

void BookingCalendarTab::openMenu()
{
    // A second click on the display button closes the open menu instead of opening it again.
    if (m_menu->isVisible()) {
        m_menu->close();
        return;
    }
    m_menu->clear();
    QAction *inactive = m_menu->addAction(u"顯示已取消／拒絕／逾期"_s);
    inactive->setCheckable(true);
    inactive->setChecked(m_showInactive);
    connect(inactive, &QAction::toggled, this, [this](bool on) { setShowInactive(on); });
    const QList<models::ResourceType> types = resourceTypes();
    // The resource-type choice appears only when there are at least two types and the user has
    // full rights.
    if (types.size() >= 2 && m_store && m_store->canAll()) {
        m_menu->addSeparator();
        QAction *caption = m_menu->addAction(u"日檢視顯示的資源"_s);
        caption->setEnabled(false);
        auto *group = new QActionGroup(m_menu);
        const auto radio = [&](const QString &label, std::optional<models::ResourceType> type) {
            QAction *a = m_menu->addAction(label);
            a->setCheckable(true);
            // The comparison of optionals checks "全部" when no filter is set, and otherwise checks
            // the matching type.
            a->setChecked(m_typeFilter == type);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, type] { setTypeFilter(type); });
        };
        radio(u"全部"_s, std::nullopt);
        for (const models::ResourceType t : types)
            radio(models::labelOf(t), t);
    }
    // The menu opens 4 px under whichever display button is currently visible, the text button or
    // the compact icon.
    QWidget *anchor = m_displayButton->isVisible() ? static_cast<QWidget *>(m_displayButton) : m_displayIcon;
    m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
}

void BookingCalendarTab::setShowInactive(bool on)
{
    // Showing inactive bookings filters data that is already loaded, so a rebuild is enough and
    // nothing is reloaded.
    m_showInactive = on;
    rebuild();
}

void BookingCalendarTab::setTypeFilter(std::optional<models::ResourceType> type)
{
    // The type filter is applied in building the grid's columns, so the data is not fetched again.
    m_typeFilter = type;
    rebuild();
}

void BookingCalendarTab::setMode(CalendarMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The rebuild comes first so the title shows the new period. load() then asks for it, and the
    // query's changed signal shows the busy state.
    rebuild();
    load();
}

void BookingCalendarTab::go(int step)
{
    // In week mode one step moves the anchor seven days, for example -1 goes back one week, and in
    // day mode it moves one day.
    m_anchor = models::addDays(m_anchor, step * (m_mode == CalendarMode::week ? 7 : 1));
    rebuild();
    load();
}

// The day whose open slots are pushed. In day mode it is the anchor's date. In week mode it is
// today when today lies in the shown week, and otherwise the week's start. Any day before today
// becomes today, so viewing last week pushes today, while viewing next week pushes that week's
// start.
QDateTime BookingCalendarTab::pushDay() const
{
    const QDateTime today = core::taipeiToday(m_clock);
    QDateTime day = models::dateOnly(m_anchor);
    if (m_mode == CalendarMode::week)
        day = from() <= today && today <= to() ? today : from();
    return day < today ? today : day;
}

void BookingCalendarTab::pushOpenSlots()
{
    if (!m_store)
        return;
    // Without combination pricing on the store, only a notice is shown. updateToolbar also
    // disables the button in that case.
    if (!m_store->hasCombinationPricing()) {
        showBookingSnack(this, u"需要先把雲端客服更新到 0.9.0，才能推播空檔"_s, {}, {}, true);
        return;
    }
    // A sent announcement changes no booking: nothing to reload after it.
    showOpenSlotsPushDialog(this, m_store, pushDay(), {}, m_clock);
}

std::optional<QDateTime> BookingCalendarTab::createDate() const
{
    // Only day view on today or a later day supplies a date. A week, or a past day, supplies none.
    if (m_mode == CalendarMode::day && m_anchor >= core::taipeiToday(m_clock))
        return m_anchor;
    return std::nullopt;
}

void BookingCalendarTab::goToday()
{
    m_anchor = core::taipeiToday(m_clock);
    rebuild();
    load();
}

void BookingCalendarTab::jumpTo(const QDate &date)
{
    // calendarDate rebuilds the anchor from the picked year, month and day, so the picker's QDate
    // becomes the same kind of value as other anchors.
    m_anchor = models::calendarDate(date.year(), date.month(), date.day());
    rebuild();
    load();
}

void BookingCalendarTab::openDay(const QDateTime &day)
{
    // The mode is set directly rather than through setMode(), so a tap always reloads, even when
    // day view is already shown. rebuild() then moves both switches to day.
    m_anchor = models::dateOnly(day);
    m_mode = CalendarMode::day;
    rebuild();
    load();
}

void BookingCalendarTab::pickDate()
{
    kit::DatePickerOptions options;
    options.help = u"跳到日期"_s;
    options.initial = m_anchor.date();
    // The picker is limited to dates from 2020 through 2100.
    options.first = QDate(2020, 1, 1);
    options.last = QDate(2100, 1, 1);
    options.today = core::taipeiToday(m_clock).date();
    // The guard covers a picker that answers after the tab has been deleted.
    const QPointer<BookingCalendarTab> self(this);
    kit::pickDate(this, options, [self](std::optional<QDate> day) {
        // Closing the picker changes nothing.
        if (self && day)
            self->jumpTo(*day);
    });
}

void BookingCalendarTab::ensureSchedules(bool force)
{
    // Returning before marking the request lets the store's changed handler try again once the
    // store has loaded.
    if (!m_store || !m_store->loaded())
        return;
    // Schedules are asked for once per tab unless forced. Manual refresh forces a new request.
    if (m_schedulesAsked && !force)
        return;
    m_schedulesAsked = true;
    m_store->loadAllSchedules(force);
}

void BookingCalendarTab::manualRefresh()
{
    // A manual refresh reloads the period and also forces the schedules to be fetched again.
    load();
    ensureSchedules(true);
}

void BookingCalendarTab::load(bool silent)
{
    if (!m_query)
        return;
    // The silent flag is passed on to the query unchanged.
    m_query->load(from(), to(), silent);
}

void BookingCalendarTab::onQueryLanded()
{
    // On an error the previous bookings, closures, pending and today lists are kept, so the grid
    // keeps showing the last data under the stale banner.
    if (!m_query->error()) {
        m_bookings = m_query->bookings();
        if (m_bookings)
            holdInUtc(*m_bookings);
        m_closedTimes = m_query->closures();
        m_pending = m_query->pending();
        holdInUtc(m_pending);
        m_today = m_query->today();
        holdInUtc(m_today);
    }
    rebuild();
}

void BookingCalendarTab::resizeEvent(QResizeEvent *event)
{
    // The tab's own width decides phone or wide, so every resize arranges the toolbar and the card
    // again.
    QWidget::resizeEvent(event);
    updateArrangement();
}

bool BookingCalendarTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_scroll->viewport())
            updateArrangement();
        else if (watched == m_gridPage)
            updateCard();
    }
    return QWidget::eventFilter(watched, event);
}

void BookingCalendarTab::updateArrangement()
{
    // Phone widths get an inset of 16 and the widest windows 32, with 24 between. For example, a
    // non-phone width of 1000 below kWideInsetFrom gives an inset of 24 and an inner width of 952.
    // The toolbar turns compact on a phone or when the inner width is too narrow.
    const int w = width();
    const bool phone = w < kPhoneBelow;
    const int inset = phone ? 16 : w >= kWideInsetFrom ? 32 : 24;
    const int inner = w - 2 * inset;
    const bool compact = phone || inner < kCompactToolbarBelow;
    m_phone = phone;
    m_compactToolbar = compact;
    m_contentWidth = inner;
    auto *root = static_cast<QVBoxLayout *>(layout());
    // On a phone the header moves into the scrolling content column so it scrolls away, and on
    // wider windows it moves back above the scroll area. The index checks keep repeated calls from
    // moving it twice.
    if (phone && root->indexOf(m_header) >= 0) {
        root->removeWidget(m_header);
        m_contentColumn->insertWidget(0, m_header);
    } else if (!phone && m_contentColumn->indexOf(m_header) >= 0) {
        m_contentColumn->removeWidget(m_header);
        root->insertWidget(0, m_header);
    }
    m_contentLayout->setContentsMargins(inset, 0, inset, phone ? 24 : 24);

    // Toolbar: one row when wide; the title under the controls on a phone.
    for (QWidget *wdg : {static_cast<QWidget *>(m_navGroup), static_cast<QWidget *>(m_title),
                         static_cast<QWidget *>(m_modeSwitch), static_cast<QWidget *>(m_modeSwitchCompact),
                         static_cast<QWidget *>(m_displayButton),
                         static_cast<QWidget *>(m_displayIcon), static_cast<QWidget *>(m_refresh)})
        m_toolbarGrid->removeWidget(wdg);
    for (int c = 0; c < 8; ++c)
        m_toolbarGrid->setColumnStretch(c, 0);
    m_toolbarGrid->addWidget(m_navGroup, 0, 0, Qt::AlignVCenter);
    if (phone) {
        m_toolbarGrid->setColumnStretch(1, 1);
        // Each pair of alternatives shares one cell, and the visibility settings below leave
        // exactly one of each pair shown.
        m_toolbarGrid->addWidget(m_modeSwitch, 0, 2, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_modeSwitchCompact, 0, 2, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_displayButton, 0, 3, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_displayIcon, 0, 3, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_refresh, 0, 4, Qt::AlignVCenter);
        // On a phone the title takes its own second row across all five columns, with column 1 as
        // a stretching gap in the first row.
        m_toolbarGrid->addWidget(m_title, 1, 0, 1, 5, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        m_toolbarGrid->addWidget(m_title, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
        m_toolbarGrid->setColumnStretch(1, 1);
        m_toolbarGrid->addWidget(m_modeSwitch, 0, 2, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_modeSwitchCompact, 0, 2, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_displayButton, 0, 3, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_displayIcon, 0, 3, Qt::AlignVCenter);
        m_toolbarGrid->addWidget(m_refresh, 0, 4, Qt::AlignVCenter);
    }
    m_displayButton->setVisible(!compact);
    m_displayIcon->setVisible(compact);
    m_title->setCompact(compact);
    m_modeSwitch->setVisible(!compact);
    m_modeSwitchCompact->setVisible(compact);

    // The card fills the height on wide windows; on a phone it has a fixed
    // height and the whole section scrolls.
    const int available = m_scroll->viewport()->height();
    if (phone) {
        m_cardRow->setMinimumHeight(std::max(520, int(available * 0.82)));
        m_cardRow->setMaximumHeight(std::max(520, int(available * 0.82)));
        m_content->setMinimumHeight(0);
        m_content->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_cardRow->setMinimumHeight(0);
        m_cardRow->setMaximumHeight(QWIDGETSIZE_MAX);
        m_content->setMinimumHeight(0);
        m_content->setMaximumHeight(std::max(available, 360));
    }
    // The card is placed last, so the empty card's position uses the sizes just set.
    updateCard();
}

void BookingCalendarTab::rebuild()
{
    updateToolbar();
    updateCard();
    // rebuilt is emitted after both the toolbar and the card reflect the current state.
    Q_EMIT rebuilt();
}

void BookingCalendarTab::updateToolbar()
{
    const bool week = m_mode == CalendarMode::week;
    m_prev->setToolTip(week ? u"上一週"_s : u"上一天"_s);
    m_next->setToolTip(week ? u"下一週"_s : u"下一天"_s);
    m_todayButton->setToolTip(week ? u"回到本週"_s : u"回到今天"_s);
    // Today is disabled while the current week or day is already shown.
    m_todayButton->setEnabled(!periodIsCurrent());
    // The push tooltip names the day that pushDay() would send, or says that the server needs
    // updating.
    const bool canPush = m_store && m_store->hasCombinationPricing();
    m_pushButton->setEnabled(canPush);
    m_pushButton->setToolTip(canPush ? u"把 "_s + fmtMonthDayWithWeekday(pushDay()) + u" 還有空位的時段推給顧客"_s
                                     : u"需要先把雲端客服更新到 0.9.0"_s);
    m_title->setText(title());
    m_title->setBusy(loading());
    m_title->updateGeometry();
    const QString modeId = m_mode == CalendarMode::day ? u"day"_s : u"week"_s;
    m_modeSwitch->setCurrent(modeId);
    m_modeSwitchCompact->setCurrent(modeId);
    const bool filtered = m_showInactive || m_typeFilter.has_value();
    m_displayButton->setText(filtered ? u"篩選中"_s : u"顯示"_s);
    for (QWidget *button : {static_cast<QWidget *>(m_displayButton), static_cast<QWidget *>(m_displayIcon)}) {
        // The dot is found by its object name among the button's direct children, and is placed
        // again after the button's text may have changed its width.
        if (auto *dot = static_cast<CalendarFilterDot *>(
                button->findChild<QWidget *>(u"calendarFilterDot"_s, Qt::FindDirectChildrenOnly))) {
            dot->setVisible(filtered);
            dot->place();
        }
    }
    m_refresh->setEnabled(!loading());
    // The banner appears only when an error comes after data has already loaded. Without data,
    // updateCard() shows the full error view instead.
    m_banner->setVisible(error().has_value() && m_bookings.has_value());
    if (error())
        m_banner->setMessage(bookingErrorText(*error()));
}

void BookingCalendarTab::updateCard()
{
    // This guards resize events that could arrive before build() has made the card stack.
    if (!m_cardStack)
        return;
    if (!m_bookings) {
        if (error()) {
            const QString text = bookingErrorText(*error());
            // An error view with the same text is reused, so repeated rebuilds during one error do
            // not replace the widget.
            if (m_errorView && m_errorView->property("errorText").toString() == text) {
                m_cardStack->setCurrentWidget(m_errorHost);
                return;
            }
            delete m_errorView;
            m_errorView = new BookingErrorView(text, [this] { load(); });
            m_errorView->setObjectName(u"calendarErrorView"_s);
            m_errorView->setProperty("errorText", text);
            m_errorHost->layout()->addWidget(m_errorView);
            m_errorView->show();
            m_cardStack->setCurrentWidget(m_errorHost);
        } else {
            m_cardStack->setCurrentWidget(m_skeleton);
        }
        return;
    }
    m_cardStack->setCurrentWidget(m_gridPage);
    CalendarInputs in;
    in.from = from();
    in.dayView = m_mode == CalendarMode::day;
    in.typeFilter = m_typeFilter;
    in.bookings = shownBookings();
    in.closures = m_closedTimes;
    if (m_store) {
        in.resources = m_store->resources();
        in.services = m_store->services();
        const QPointer<core::BookingData> store = m_store;
        // The callback holds a guarded pointer, so a call after the store is gone returns no
        // schedule instead of using a dangling pointer.
        in.cachedSchedule = [store](models::ScheduleOwner o, qint64 id) -> std::optional<QList<models::ScheduleItem>> {
            return store ? store->catalogue().cachedSchedule(o, id) : std::nullopt;
        };
    }
    const auto [startMin, endMin] = visibleHours(in);
    const QPointer<BookingCalendarTab> self(this);
    // Week columns get a day-tap callback that opens that day in day view. It is queued because
    // openDay() rebuilds the grid that is still handling the tap.
    QList<CalendarColumn> columns = in.dayView ? dayColumns(in) : weekColumns(in, [self](const QDateTime &day) {
        // After the grid has handled the tap: the switch rebuilds the grid.
        QMetaObject::invokeMethod(
            self, [self, day] { if (self) self->openDay(day); }, Qt::QueuedConnection);
    });
    const int w = m_gridPage->width();
    // Day view columns get a minimum of 168 px on grids at least 568 wide and 132 px below that.
    // Week view passes 0 on wide grids and 64 on narrow ones.
    const double minCol = in.dayView ? (w >= 568 ? 168 : 132) : (w >= 568 ? 0 : 64);
    // The key combines the mode with the period's first day, so a different mode or period gives a
    // different key.
    const QString key = (in.dayView ? u"day-"_s : u"week-"_s) + models::ymd(in.from);
    m_grid->setContent(columns, startMin, endMin, key, in.dayView ? 64 : 56, minCol);
    m_legend->setStatuses(legendStatuses());
    // The hatched closed sample appears in the legend only on grid pages at least kLegendHatchFrom
    // wide.
    m_legend->setClosedSample(w >= kLegendHatchFrom);

    // Emptiness is judged after the inactive filter, so hiding cancelled bookings can show the
    // empty card over a week that has some.
    const bool empty = in.bookings.isEmpty();
    m_emptyCard->setVisible(empty);
    if (empty) {
        m_emptyTitle->setText(in.dayView ? u"這天還沒有預約"_s : u"這週還沒有預約"_s);
        // The card is centred in the grid's area below its top 72 px, at most 340 wide and 32
        // narrower than that area. For an area 600 wide and 500 tall with a card 200 tall, it is
        // 340 wide and sits 150 below the area's top. Its offset never goes negative, so it never
        // rises above that area.
        const QRect area = m_grid->QWidget::geometry().adjusted(0, 72, 0, 0);
        const int cw = std::min(340, area.width() - 32);
        const int ch = m_emptyCard->sizeHint().height();
        m_emptyCard->setGeometry(area.center().x() - cw / 2, area.top() + std::max(0, (area.height() - ch) / 2), cw,
                                 ch);
        // Raising keeps the floating card above the grid, which shares its parent.
        m_emptyCard->raise();
    }
}

} // namespace booking
