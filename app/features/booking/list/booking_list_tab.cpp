/*
 * Builds and drives the booking list section: a header with export and create actions, a toolbar
 * for the date range and search, a row of status chips, and a card that shows a loading, error,
 * empty or list page over a count footer. A range query loads bookings for the chosen days; each
 * landed load is prepared on a worker thread and handed to the model in one step, and stale
 * results are dropped by comparing the query's generation. Every user action changes the model or
 * the range, then calls refresh(), which redraws the toolbar state, banner, chips and card from
 * the model. resizeEvent switches between a wide layout, where the card's rows scroll inside it,
 * and a narrow one, where the header moves into the scrolled page and fitHeights() gives the list
 * its full height. CSV export writes to the downloads folder and falls back to the clipboard when
 * the file cannot be written.
 */
#include "features/booking/list/booking_list_tab.h"

#include "features/booking/list/booking_list_controls.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/csv_export.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/kit/laid_texts.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/icons.h"
#include "widgets/common/open_url.h"
#include "widgets/common/spinner.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "widgets/common/toolbar.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::Booking;
using theme::AppTheme;

namespace booking {

namespace {

// A function-local static, so the override exists before first use and is shared by every tab; an
// empty optional means exportCsv uses core::downloadsDir().
std::optional<QString> &downloadsOverride()
{
    static std::optional<QString> folder;
    return folder;
}

} // namespace

// ---- the section

void BookingListTab::setDownloadsForTests(std::optional<QString> folder)
{
    // Set to empty to go back to the real downloads folder.
    downloadsOverride() = std::move(folder);
}

// A null clock falls back to the system clock, so today() always has a clock to read.
BookingListTab::BookingListTab(core::BookingData *store, core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock ? clock : core::Clock::system()),
      m_model(new BookingListModel(this))
{
    setObjectName(u"bookingListTab"_s);
    // The first range runs from today to today + 14, which the range button counts as 15 days.
    m_from = today();
    m_to = m_from.addDays(14);
    // build() ends with refresh() before m_query exists, so the first paint shows the loading
    // page.
    build();
    // Without a store there is no query, and load() only refreshes, so the card stays on the
    // loading page.
    if (m_store) {
        // Reloads itself when the store's bookings change.
        m_query = new core::BookingRangeQuery(m_store, {}, nullptr, this);
        // changed only redraws; new bookings reach the model through landed and onQueryLanded.
        connect(m_query, &core::BookingRangeQuery::changed, this, [this] { refresh(); });
        connect(m_query, &core::BookingRangeQuery::landed, this, &BookingListTab::onQueryLanded);
    }
    theme::whenThemeChanges(this, [this] { update(); });
    load();
}

BookingListTab::~BookingListTab() = default;

QDate BookingListTab::today() const
{
    return core::taipeiToday(m_clock).date();
}

QString BookingListTab::rangeText() const
{
    return listDayLabel(m_from) + u" – "_s + listDayLabel(m_to);
}

void BookingListTab::build()
{
    // The outer column holds the header (while wide) and the scroll area.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header keeps its own gutter; the body's margins follow the width.
    m_body = new QWidget(this);
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(24, 0, 24, 24);
    col->setSpacing(12);
    buildHeader(outer);
    // Wide, the card fills the height and its rows scroll; narrow, the whole
    // section (header to the last row) scrolls as one list.
    m_scroll = new kit::ScrollArea(this);
    m_scroll->setObjectName(u"bookingListScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_page = new QWidget;
    m_pageColumn = new QVBoxLayout(m_page);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    // m_body is created before the header so buildHeader and the toolbar can parent to it; it
    // moves into the scrolled page here.
    m_body->setParent(m_page);
    m_pageColumn->addWidget(m_body, 1);
    m_scroll->setContent(m_page);
    outer->addWidget(m_scroll, 1);
    // Viewport resizes reach eventFilter, which calls fitHeights so the wide page keeps the
    // viewport's height.
    m_scroll->viewport()->installEventFilter(this);

    col->addWidget(buildToolbar());
    col->addWidget(buildChipRow());
    m_banner = new BookingStaleBanner(QString(), [this] { load(); }, m_body);
    m_banner->setObjectName(u"bookingListStale"_s);
    m_banner->hide();
    col->addWidget(m_banner);
    col->addWidget(buildCard(), 1);
    refresh();
}

// The page header with the export and create actions the role allows.
void BookingListTab::buildHeader(QVBoxLayout *outer)
{
    m_export = new kit::Button(u"匯出 CSV"_s, kit::Button::Variant::outlined, kit::Icon::downloadDone);
    m_export->setObjectName(u"bookingListExport"_s);
    connect(m_export, &QAbstractButton::clicked, this, &BookingListTab::exportCsv);
    m_create = new kit::Button(u"新增預約"_s, kit::Button::Variant::filled, kit::Icon::add);
    m_create->setObjectName(u"bookingListCreate"_s);
    connect(m_create, &QAbstractButton::clicked, this, &BookingListTab::createRequested);
    // Export needs bookings.export and create needs bookings.all; with no store neither shows.
    const bool owner = m_store && m_store->can(u"bookings.export"_s);
    const bool all = m_store && m_store->can(u"bookings.all"_s);
    m_export->setVisible(owner);
    m_create->setVisible(all);
    QList<QWidget *> actions;
    if (owner)
        actions << m_export;
    if (all)
        actions << m_create;
    m_header = new BookingPageHeader(u"預約清單"_s, u"依日期區間、狀態與關鍵字查詢預約，點一下看詳情。"_s, actions, this);
    // A button left out of the header's actions still needs an owner, so the tab takes it and it
    // stays hidden.
    if (!owner)
        m_export->setParent(this);
    if (!all)
        m_create->setParent(this);
    outer->addWidget(m_header);
}

// Toolbar: the range control, the search, then refresh or a spinner.
QWidget *BookingListTab::buildToolbar()
{
    auto *bar = new QWidget(m_body);
    auto *barCol = new QVBoxLayout(bar);
    barCol->setContentsMargins(0, 0, 0, 0);
    barCol->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    barCol->addLayout(row);
    m_searchRow = new QHBoxLayout;
    barCol->addLayout(m_searchRow);
    // resizeEvent moves the search between m_barRow and m_searchRow, so both rows are kept.
    m_barRow = row;
    row->addWidget(buildRangeBox(bar));
    m_search = new kit::ToolbarSearch(u"搜尋姓名、電話、代碼、服務或資源"_s,
                                      [this](const QString &text) { m_model->setSearch(text); refresh(); }, 320, bar);
    m_search->setObjectName(u"bookingListSearch"_s);
    row->addWidget(m_search);
    row->addStretch(1);
    // The spinner and the refresh button take the same place; refresh() shows exactly one of them,
    // depending on loading().
    m_spinner = new kit::Spinner(18, theme::colorOf(theme::Role::primary), bar);
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, bar);
    m_refresh->setObjectName(u"bookingListRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });
    row->addWidget(m_spinner);
    row->addWidget(m_refresh);
    return bar;
}

// The range button and its menu of quick ranges in one bordered box.
QWidget *BookingListTab::buildRangeBox(QWidget *parent)
{
    auto *rangeBox = new QWidget(parent);
    rangeBox->setObjectName(u"bookingListRangeBox"_s);
    auto *rangeRow = new QHBoxLayout(rangeBox);
    rangeRow->setContentsMargins(1, 1, 1, 1);
    rangeRow->setSpacing(0);
    m_range = new ListRangeButton(rangeBox);
    connect(m_range, &QAbstractButton::clicked, this, &BookingListTab::openRangePicker);
    m_quick = new kit::IconButton(kit::Icon::expandMore, u"快速區間"_s, rangeBox);
    m_quick->setObjectName(u"bookingListQuick"_s);
    auto *menu = new QMenu(m_quick);
    const std::array<std::pair<QuickRange, QString>, 5> entries{{{QuickRange::today, u"今天"_s},
                                                                 {QuickRange::thisWeek, u"本週"_s},
                                                                 {QuickRange::next14, u"今天起 14 天"_s},
                                                                 {QuickRange::thisMonth, u"本月"_s},
                                                                 {QuickRange::past30, u"過去 30 天"_s}}};
    // which is copied into each action's lambda, so every menu item keeps its own range.
    for (const auto &entry : entries) {
        const QuickRange which = entry.first;
        menu->addAction(entry.second, this, [this, which] { applyQuickRange(which); });
    }
    connect(m_quick, &QAbstractButton::clicked, menu,
            [this, menu] { menu->popup(m_quick->mapToGlobal(QPoint(0, m_quick->height()))); });
    auto *divider = new QWidget(rangeBox);
    divider->setFixedWidth(1);
    divider->setObjectName(u"bookingListRangeDivider"_s);
    rangeRow->addWidget(m_range);
    rangeRow->addWidget(divider);
    rangeRow->addWidget(m_quick);
    // The border colour comes from the theme tokens, so the style is set once now and again on
    // each theme change.
    const auto styleBox = [rangeBox, divider] {
        const auto &t = AppTheme::tokens();
        rangeBox->setStyleSheet(u"QWidget#bookingListRangeBox{border:1px solid "_s + t.border.name(QColor::HexArgb) +
                                u";border-radius:8px;}"_s);
        divider->setStyleSheet(u"background:"_s + t.border.name(QColor::HexArgb));
    };
    styleBox();
    theme::whenThemeChanges(rangeBox, styleBox);
    return rangeBox;
}

// The status chips' row; refreshChips() fills it.
QWidget *BookingListTab::buildChipRow()
{
    auto *chipScroll = new QScrollArea(m_body);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A fixed height of 50 keeps the row steady while chips are rebuilt; extra chips scroll
    // sideways.
    chipScroll->setFixedHeight(50);
    chipScroll->viewport()->setAutoFillBackground(false);
    m_chipRow = new QWidget;
    m_chipRow->setObjectName(u"bookingListChips"_s);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 2, 0, 14);
    m_chipLayout->setAlignment(Qt::AlignTop);
    m_chipLayout->setSpacing(6);
    chipScroll->setWidget(m_chipRow);
    return chipScroll;
}

// The card: loading, error, empty or the list, over a footer with the count.
QWidget *BookingListTab::buildCard()
{
    // Pages are added as loading, error, empty, then list; refreshCard picks one by widget
    // pointer, not by index.
    m_stack = new QStackedWidget;
    m_loadingPage = new BookingLoadingView(u"載入預約中…"_s, m_stack);
    m_stack->addWidget(m_loadingPage);
    m_errorPage = new QWidget(m_stack);
    // The error and empty pages get an empty layout here; refreshCard's replace helper fills it
    // each time their content changes.
    new QVBoxLayout(m_errorPage);
    m_stack->addWidget(m_errorPage);
    m_emptyPage = new QWidget(m_stack);
    new QVBoxLayout(m_emptyPage);
    m_stack->addWidget(m_emptyPage);
    m_stack->addWidget(buildListPage());

    auto *cardBody = new QWidget;
    auto *cardCol = new QVBoxLayout(cardBody);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(0);
    cardCol->addWidget(m_stack, 1);
    auto *footer = new QWidget(cardBody);
    footer->setObjectName(u"bookingListFooter"_s);
    auto *footRow = new QHBoxLayout(footer);
    footRow->setContentsMargins(16, 10, 16, 10);
    m_footer = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, footer);
    m_footer->setObjectName(u"bookingListCount"_s);
    // refreshCard hides this note when narrow and appends it to the footer text.
    m_zone = new kit::Text(u"時間皆為台北時間"_s, theme::TextStyle::bodySmall, theme::Role::textFaint, footer);
    footRow->addWidget(m_footer);
    footRow->addStretch(1);
    footRow->addWidget(m_zone);
    cardCol->addWidget(footer);
    auto *card = new kit::AppCard(cardBody, QMargins(0, 0, 0, 0), {}, {}, {}, m_body);
    card->setObjectName(u"bookingListCard"_s);
    return card;
}

// The column header over the painted rows.
QWidget *BookingListTab::buildListPage()
{
    m_listPage = new QWidget(m_stack);
    auto *listCol = new QVBoxLayout(m_listPage);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(0);
    m_columns = new ListColumnHeader(m_model, [this](ListSortCol c) { sortBy(c); }, m_listPage);
    listCol->addWidget(m_columns);
    m_view = new BookingListView(m_model, m_store, m_listPage);
    m_view->setToday(today());
    // Any change to the model's rows can change the narrow height, so each one refits.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitHeights(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { fitHeights(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { fitHeights(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { fitHeights(); });
    connect(m_view, &BookingListView::bookingClicked, this, &BookingListTab::bookingOpened);
    // The column header follows the view's row width so the columns line up with the painted rows.
    connect(m_view, &BookingListView::rowWidthChanged, m_columns, [this](int w) { m_columns->setRowWidth(w); });
    listCol->addWidget(m_view, 1);
    return m_listPage;
}

void BookingListTab::setRange(const QDate &from, const QDate &to)
{
    // An invalid date leaves the range as it was and loads nothing.
    if (!from.isValid() || !to.isValid())
        return;
    // The ends are ordered, so a reversed pick still gives from <= to.
    m_from = std::min(from, to);
    m_to = std::max(from, to);
    // refresh() first shows the new range on the button, then load() asks for its bookings.
    refresh();
    load();
}

void BookingListTab::applyQuickRange(QuickRange which)
{
    const auto range = quickRange(which, today());
    setRange(range.first, range.second);
}

void BookingListTab::openRangePicker()
{
    kit::DateRangeOptions o;
    o.help = u"選擇日期區間"_s;
    o.initial = {m_from, m_to};
    o.first = QDate(2020, 1, 1);
    o.last = QDate(2100, 1, 1);
    o.today = today();
    o.confirmLabel = u"套用"_s;
    // The picker can answer after the tab is gone, so a QPointer guards the call; an empty result
    // (no range picked) changes nothing.
    kit::pickDateRange(window(), o, [self = QPointer<BookingListTab>(this)](std::optional<kit::DateRange> r) {
        if (self && r)
            self->setRange(r->from, r->to);
    });
}

void BookingListTab::load(bool silent)
{
    // The query is asked for the days from the start of m_from to the start of m_to; a silent load
    // is passed on to it.
    if (m_query)
        return m_query->load(listDayStart(m_from), listDayStart(m_to), silent);
    refresh();
}

void BookingListTab::onQueryLanded(int generation)
{
    // A failed or empty load only redraws: before the first data this shows the error page, after
    // it the stale banner over the old rows.
    if (m_query->error() || !m_query->bookings())
        return refresh();
    // The search texts and column orders are worked out off the UI thread;
    // the model takes them in one step.
    m_preparing = true;
    // generation is captured when the load lands; a newer load may land before this preparation
    // finishes.
    prepareBookingListAsync(*m_query->bookings(), this, [this, generation](std::shared_ptr<const BookingListData> data) {
        // A newer load has landed, so this data is dropped and freed on a worker thread, and
        // m_preparing stays set for the newer preparation.
        if (generation != m_query->generation())
            return releaseBookingListData(std::move(data));
        m_preparing = false;
        // Once set, m_loaded stays true, so later errors show the stale banner instead of
        // replacing the list.
        m_loaded = true;
        // The view's notion of today is renewed with each load, so a tab left open past midnight
        // marks the right day.
        m_view->setToday(today());
        m_model->setPrepared(std::move(data));
        refresh();
    });
}

void BookingListTab::toggleStatus(const QString &status)
{
    QSet<QString> set = m_model->statuses();
    // QSet::remove reports whether the status was there, so one call tells which way to toggle:
    // selected becomes unselected and the reverse.
    if (!set.remove(status))
        set.insert(status);
    m_model->setStatuses(set);
    refresh();
}

void BookingListTab::clearStatuses()
{
    // No selected status means every status passes and the "全部" chip shows as selected.
    m_model->setStatuses({});
    refresh();
}

void BookingListTab::clearFilters()
{
    m_model->setStatuses({});
    // The editor is cleared as well as the model's search, so the box and the filter agree.
    m_search->editor()->clear();
    m_model->setSearch({});
    refresh();
}

void BookingListTab::setSearchText(const QString &text)
{
    m_search->editor()->setText(text);
}

void BookingListTab::sortBy(ListSortCol col)
{
    // Clicking the current column flips its direction; a new column always starts ascending.
    m_model->setSort(col, col == m_model->sortCol() ? !m_model->ascending() : true);
    // The header paints its sort mark from the model, so it repaints after the change.
    m_columns->update();
    refresh();
}

QString BookingListTab::footerText() const
{
    const int n = m_model->shownCount();
    const int total = int(m_model->bookings().size());
    // With every booking shown the footer reads "共 n 筆"; with 40 of 120 shown it reads "顯示 40 筆（共
    // 120 筆）".
    if (n == total)
        return u"共 "_s + QString::number(n) + u" 筆"_s;
    return u"顯示 "_s + QString::number(n) + u" 筆（共 "_s + QString::number(total) + u" 筆）"_s;
}

bool BookingListTab::staleBannerShown() const
{
    return !m_banner->isHidden();
}

QString BookingListTab::cardState() const
{
    QWidget *w = m_stack->currentWidget();
    // Names the card's current page by comparing widget pointers; any page other than the first
    // three counts as the list.
    return w == m_loadingPage ? u"loading"_s
           : w == m_errorPage ? u"error"_s
           : w == m_emptyPage ? u"empty"_s
                              : u"list"_s;
}

QString BookingListTab::emptyTitle() const
{
    return m_emptyTitle;
}

void BookingListTab::refresh()
{
    const int width = this->width();
    // The day count includes both ends (today to today + 14 gives 15); width 0 means not yet laid
    // out, which is treated as wide.
    m_range->setRange(rangeText(), int(m_from.daysTo(m_to)) + 1, width >= kWideToolbarFrom || width == 0);
    m_spinner->setVisible(loading());
    m_refresh->setVisible(!loading());
    // Enabled and busy are only touched when they disagree with m_exporting, so each refresh does
    // not reset the button.
    if (m_exporting != !m_export->isEnabled()) {
        m_export->setEnabled(!m_exporting);
        m_export->setBusy(m_exporting);
    }
    m_export->setToolTip(u"匯出 "_s + rangeText() + u" 的預約（CSV，可用 Excel 開啟）"_s);
    // The banner only appears over loaded rows; before the first load an error goes to the error
    // page instead.
    const bool stale = m_loaded && error().has_value();
    if (stale)
        m_banner->setMessage(bookingErrorText(*error()));
    m_banner->setVisible(stale);
    refreshChips();
    refreshCard();
    // Chips, card and footer can change height, so the narrow layout is refitted after them.
    fitHeights();
}

void BookingListTab::refreshChips()
{
    // A chip may be the sender of the click that got here: it goes later.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QHash<QString, int> &counts = m_model->statusCounts();
    const QSet<QString> &selected = m_model->statuses();
    // The "全部" chip counts every loaded booking and is selected exactly when no status is.
    auto *all = new ListStatusChip({}, u"全部"_s, int(m_model->bookings().size()), selected.isEmpty(), m_chipRow);
    connect(all, &QAbstractButton::clicked, this, &BookingListTab::clearStatuses);
    m_chipLayout->addWidget(all);
    for (const QString &status : listStatusOrder()) {
        const int count = counts.value(status);
        // held gets a chip only while at least one booking has it; every other status in
        // listStatusOrder gets one even with a zero count.
        if (status == "held"_L1 && count < 1)
            continue;
        auto *chip = new ListStatusChip(status, BookingStatus::label(status), count, selected.contains(status),
                                        m_chipRow);
        // status is copied into the lambda, so each chip toggles its own code.
        connect(chip, &QAbstractButton::clicked, this, [this, status] { toggleStatus(status); });
        m_chipLayout->addWidget(chip);
    }
    m_chipLayout->addStretch(1);
}

void BookingListTab::refreshCard()
{
    // Empties a page's layout, deleting old widgets later since one of them may be the sender of
    // the current click, then puts the new content in.
    const auto replace = [](QWidget *page, QWidget *content) {
        QLayout *l = page->layout();
        while (QLayoutItem *item = l->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
    };
    // When narrow the zone note joins the footer text, since its own label is hidden.
    m_footer->setText(m_narrow ? footerText() + u"・時間皆為台北時間"_s : footerText());
    m_zone->setVisible(!m_narrow);
    if (!m_loaded) {
        // Before the first data, the error page shows only when an error exists and no load is
        // running; otherwise the loading page stays.
        if (error() && !loading()) {
            replace(m_errorPage, new BookingErrorView(bookingErrorText(*error()), [this] { load(); }));
            m_stack->setCurrentWidget(m_errorPage);
        } else {
            m_stack->setCurrentWidget(m_loadingPage);
        }
        // An empty title means no empty view is current, so the next empty result builds one.
        m_emptyTitle.clear();
        return;
    }
    if (m_model->shownCount() > 0) {
        m_emptyTitle.clear();
        m_stack->setCurrentWidget(m_listPage);
        m_columns->setVisible(!m_narrow);
        return;
    }
    const bool none = m_model->bookings().isEmpty();
    const QString title = none ? u"這段期間沒有預約"_s : u"沒有符合條件的預約"_s;
    // The same title already on show keeps its view, so repeated refreshes do not rebuild its
    // buttons.
    if (title == m_emptyTitle && m_stack->currentWidget() == m_emptyPage)
        return;
    m_emptyTitle = title;
    BookingEmptyView *view = nullptr;
    if (none) {
        kit::Button *create = nullptr;
        // Create needs a wide layout and bookings.all; when it shows it is the primary action and
        // "看前後 30 天" comes second, otherwise that button is the only one.
        if (!m_narrow && m_store && m_store->can(u"bookings.all"_s)) {
            create = new kit::Button(u"新增預約"_s, kit::Button::Variant::filled, kit::Icon::add);
            connect(create, &QAbstractButton::clicked, this, &BookingListTab::createRequested);
        }
        kit::Button *around = nullptr;
        if (!m_narrow) {
            around = new kit::Button(u"看前後 30 天"_s, kit::Button::Variant::outlined);
            around->setObjectName(u"bookingListAround"_s);
            connect(around, &QAbstractButton::clicked, this,
                    [this] { setRange(today().addDays(-30), today().addDays(30)); });
        }
        view = new BookingEmptyView(kit::Icon::calendarCheck, title, u"可以調整日期區間，或建立一筆新的預約。"_s,
                                    create ? static_cast<QWidget *>(create) : around, create ? around : nullptr);
    } else {
        kit::Button *clear = nullptr;
        // Narrow empty views show no buttons; the hint text still points to the filters.
        if (!m_narrow) {
            clear = new kit::Button(u"清除篩選"_s, kit::Button::Variant::outlined);
            clear->setObjectName(u"bookingListClearFilters"_s);
            connect(clear, &QAbstractButton::clicked, this, &BookingListTab::clearFilters);
        }
        view = new BookingEmptyView(kit::Icon::kbFilterOff, title, u"試試清除搜尋文字或狀態篩選。"_s, clear);
    }
    replace(m_emptyPage, view);
    m_stack->setCurrentWidget(m_emptyPage);
}

void BookingListTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const bool narrow = w < kNarrowBelow;
    // Side margins are 16 when narrow, 32 from 900 wide and 24 between; the bottom margin is 16
    // when narrow, else 24.
    const int side = narrow ? 16 : (w >= 900 ? 32 : 24);
    m_body->layout()->setContentsMargins(side, 0, side, narrow ? 16 : 24);
    const int bar = w - 2 * side;
    m_search->editor()->setPlaceholderText(bar < kWideToolbarFrom ? u"搜尋"_s : u"搜尋姓名、電話、代碼、服務或資源"_s);
    // When side is 24, a width of 600 gives bar 552, under 568, so the search is max(160, 496) =
    // 496 wide; from 568 to kWideToolbarFrom it is 200, above that 320.
    m_search->setFixedWidth(bar < 568 ? std::max(160, bar - 56) : bar < kWideToolbarFrom ? 200 : 320);
    // Below 568 the search takes a row of its own under the range.
    if (bar < 568 && m_search->parentWidget() && m_barRow->indexOf(m_search) >= 0) {
        m_barRow->removeWidget(m_search);
        m_searchRow->addWidget(m_search);
        m_searchRow->addStretch(1);
    } else if (bar >= 568 && m_searchRow->indexOf(m_search) >= 0) {
        // Deleting an item leaves its widget alone.
        while (QLayoutItem *item = m_searchRow->takeAt(0))
            delete item;
        // Index 1 puts the search back right after the range box.
        m_barRow->insertWidget(1, m_search);
    }
    const bool changed = narrow != m_narrow;
    m_narrow = narrow;
    m_view->setNarrow(narrow);
    if (changed)
        m_emptyTitle.clear();
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // When narrow, the header moves into the scrolled page so it scrolls away with the rows; when
    // wide, it goes back above the scroll area.
    if (narrow && outer->indexOf(m_header) >= 0) {
        outer->removeWidget(m_header);
        m_pageColumn->insertWidget(0, m_header);
    } else if (!narrow && m_pageColumn->indexOf(m_header) >= 0) {
        m_pageColumn->removeWidget(m_header);
        outer->insertWidget(0, m_header);
    }
    // When narrow the view never scrolls by itself; the section's scroll area moves it.
    m_view->setVerticalScrollBarPolicy(narrow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    refresh();
    fitHeights();
}

bool BookingListTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only the viewport's resizes matter here; every event still goes on to the base filter.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitHeights();
    return QWidget::eventFilter(watched, event);
}

void BookingListTab::fitHeights()
{
    // Model signals can arrive before build() has made the scroll area, so this returns until it
    // exists.
    if (!m_scroll)
        return;
    if (m_narrow) {
        // Every row laid out at full height: the section's scroll moves them.
        const int rows = m_model->rowCount();
        const bool list = m_stack->currentWidget() == m_listPage;
        // With 30 rows the view is 30 × kRowHeight tall; non-list pages get kNarrowStateHeight and
        // the view collapses to 0.
        m_view->setFixedHeight(list ? rows * BookingListView::kRowHeight : 0);
        m_stack->setFixedHeight(list ? rows * BookingListView::kRowHeight : kNarrowStateHeight);
        m_page->setMaximumHeight(QWIDGETSIZE_MAX);
        // The new height up through the card to the page, now.
        for (QWidget *w = m_stack->parentWidget(); w && w != m_scroll; w = w->parentWidget()) {
            if (w->layout())
                w->layout()->activate();
            w->updateGeometry();
        }
        // The scroll area sizes its page again on this.
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    } else {
        // Undoes the fixed heights left by narrow mode, so the view and stack can stretch again.
        m_view->setMinimumHeight(0);
        m_view->setMaximumHeight(QWIDGETSIZE_MAX);
        m_stack->setMinimumHeight(0);
        m_stack->setMaximumHeight(QWIDGETSIZE_MAX);
        // The page is the viewport's height: the card's rows scroll inside.
        m_page->setMaximumHeight(m_scroll->viewport()->height());
    }
}

void BookingListTab::exportCsv()
{
    // One export at a time; without a store there is nothing to export from.
    if (m_exporting || !m_store)
        return;
    m_exporting = true;
    refresh();
    // The range is copied now, so changing it during the export does not change which days were
    // asked for.
    const QDate from = m_from;
    const QDate to = m_to;
    // The file is named with today's Taipei date, e.g. bookings-yyyyMMdd.csv.
    const QString name = u"bookings-"_s + today().toString(u"yyyyMMdd"_s) + u".csv"_s;
    const QString folder = downloadsOverride().value_or(core::downloadsDir());
    m_store->exportCsv(listDayStart(from), listDayStart(to), this, [this, name, folder](const core::ApiResult<QString> &r) {
        // On failure a snack shows the error and the button is enabled again.
        if (!r.ok()) {
            showBookingSnack(this, u"匯出失敗："_s + bookingErrorText(r.error()), {}, {}, true);
            m_exporting = false;
            refresh();
            return;
        }
        const QString text = r.value();
        // The Worker's CSV as it came: only the byte-order mark is added.
        core::writeCsvFileAsync(folder, name, text, this, [this, text](const core::CsvWriteOutcome &out) {
            // A path means the file was written and can be opened from the snack; no path means
            // the write failed, so the CSV goes to the clipboard.
            if (out.path) {
                const QString path = *out.path;
                showBookingSnack(this, u"已匯出到「下載」資料夾："_s + core::fileNameOf(path), u"開啟"_s,
                                 [this, path] { kit::openLocalFile(this, path); });
            } else {
                showExportFallback(text);
            }
            // Both outcomes end the export and enable the button again.
            m_exporting = false;
            refresh();
        });
    });
}

void BookingListTab::showExportFallback(const QString &text)
{
    // The byte-order mark is removed before the CSV text goes to the clipboard.
    QGuiApplication::clipboard()->setText(core::withoutByteOrderMark(text));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 4, 0, 4);
    auto *message = new kit::Text(core::kbd(u"無法寫入「下載」資料夾，所以改為把 CSV 內容複製到剪貼簿。\n\n"
                                            u"請開啟 Excel 或 Numbers 新文件後直接貼上（⌘V），或貼到文字編輯器另存成 .csv 檔。"_s),
                                  theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    message->setWrapping(true);
    message->setFixedWidth(400);
    col->addWidget(message);
    auto *ok = new kit::Button(u"知道了"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"bookings"_s;
    o.width = 480;
    o.actions = {ok};
    auto *dialog = new kit::AppDialog(u"已複製到剪貼簿"_s, kit::Icon::copy, body, o, window());
    dialog->setObjectName(u"bookingExportClipboardDialog"_s);
    // The dialog deletes itself when closed, and the OK button closes it by accepting.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

} // namespace booking
