/*
 * Builds the broadcast section: a stack that holds the list side and at most one open editor, with
 * the list side showing a skeleton, an empty state, a failure page or the KPI grid and tile list.
 * load() fetches the list, then reads each sending broadcast in full one after another before
 * applyLoad sets the items; a sequence number makes answers from superseded loads do nothing.
 * While anything is sending, schedulePoll re-runs load after kPollMs unless the editor is open.
 * loadQuota feeds both the header's quota pill and the quota tile. render() chooses the visible
 * page from m_items, m_loadError and m_reloadError. Cancel and delete go through confirm() and
 * reload on success.
 */
#include "features/broadcast/public/broadcast_list.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/broadcast/broadcast_editor.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/shared/customer_views.h"

#include <QGridLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace mb = models::broadcast;

namespace broadcast {

namespace {

// KpiGrid changes from 2 to 4 columns at this many pixels of its own width.
constexpr int kKpiWideFrom = 760;
// renderHeader shows the subtitle only when the window is at least this tall.
constexpr int kSubtitleFromHeight = 760;
// The loading placeholder: four rows of 76 px.
constexpr int kSkeletonRows = 4;
constexpr int kSkeletonRowHeight = 76;
constexpr int kDialogWidth = 480;

// A confirmation in the kit's dialog: only the filled button answers yes.
void confirm(QWidget *context, const QString &title, const QString &body, kit::Icon icon, const QString &noLabel,
             const QString &yesLabel, const QString &name, std::function<void()> yes)
{
    auto *no = new kit::Button(noLabel, kit::Button::Variant::text);
    no->setObjectName(name + u"No"_s);
    auto *ok = new kit::Button(yesLabel, kit::Button::Variant::filled);
    ok->setObjectName(name + u"Yes"_s);
    // The yes button takes the scheme's error colour, and the dialog is marked destructive.
    ok->setAccent([] { return theme::AppTheme::scheme().error; });
    auto *text = new kit::Text(body, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    text->setWordWrap(true);
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = kDialogWidth;
    options.actions = {no, ok};
    auto *dialog = new kit::AppDialog(title, icon, text, options, context->window());
    dialog->setObjectName(name);
    // The dialog deletes itself once closed, so each call leaves no dialog behind.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(no, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // yes runs only for Accepted. Reject, Escape and closing the window give another result and do
    // nothing. The guard also skips yes if the context widget is gone by then.
    QPointer<QWidget> guard(context);
    QObject::connect(dialog, &QDialog::finished, context, [guard, yes](int result) {
        if (guard && result == QDialog::Accepted)
            yes();
    });
    // open() returns at once; the answer arrives later through finished.
    dialog->open();
}

// Places its tiles in rows of 4 from 760 wide, else 2, 16 apart.
class KpiGrid : public QWidget
{
public:
    explicit KpiGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(theme::space::lg);
    }
    // Tiles are taken out of the grid, not deleted; their owner manages them. Resetting m_columns
    // to 0 makes place() lay the new tiles out even when the column count has not changed.
    void setTiles(const QList<QWidget *> &tiles)
    {
        for (QWidget *t : std::as_const(m_tiles))
            m_grid->removeWidget(t);
        m_tiles = tiles;
        m_columns = 0;
        place(width());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place(width());
    }

private:
    // Example: at 800 px wide, the four tiles go into row 0. At 500 px there are 2 columns, so
    // tile 2 lands at (1,0) and tile 3 at (1,1). Nothing moves when the count is unchanged, so
    // ordinary resizes cost nothing.
    void place(int width)
    {
        const int columns = width >= kKpiWideFrom ? 4 : 2;
        if (columns == m_columns)
            return;
        m_columns = columns;
        for (QWidget *t : std::as_const(m_tiles))
            m_grid->removeWidget(t);
        // Unused columns left over from a 4-wide layout get stretch 0, so they take no width.
        for (int c = 0; c < 4; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        for (qsizetype i = 0; i < m_tiles.size(); ++i)
            m_grid->addWidget(m_tiles.at(i), int(i) / columns, int(i) % columns);
    }

    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
    int m_columns = 0;
};

} // namespace

// Low means below 10% of the limit. With limit 1000, 99 remaining is low and 100 is not. A limit
// of 0 is never low.
bool quotaLow(const mb::MessageQuota &q)
{
    return q.limit >= 1 && double(q.remaining) < 0.1 * double(q.limit);
}

// Unlimited or not low gives none. Otherwise 0 or fewer remaining is danger, and anything else is
// warning; for example, 0 of 200 is danger and 15 of 200 is warning.
std::optional<kit::StatusTone> quotaAlarm(const mb::MessageQuota &q)
{
    if (q.unlimited() || !quotaLow(q))
        return std::nullopt;
    return q.remaining <= 0 ? kit::StatusTone::danger : kit::StatusTone::warning;
}

// ---- section

BroadcastSectionView::BroadcastSectionView(core::WorkspaceController *ws, core::BroadcastApi broadcasts,
                                           core::CustomerApi customers, core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_api(broadcasts), m_customers(customers),
      m_clock(clock ? clock : core::Clock::system())
{
    setObjectName(u"broadcastSection"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the list side; openEditor adds the editor as another page and closeEditor returns
    // to the list.
    auto *sides = new QStackedWidget(this);
    sides->setObjectName(u"broadcastSides"_s);
    outer->addWidget(sides);

    m_listSide = new QWidget(sides);
    auto *column = new QVBoxLayout(m_listSide);
    column->setContentsMargins(0, 0, 0, 0);

    // One pill per icon (a pill keeps its icon); the one that applies shows.
    m_quotaPillBox = new QWidget;
    auto *pills = new QHBoxLayout(m_quotaPillBox);
    pills->setContentsMargins(0, 0, 0, 0);
    // Pill indices are what renderHeader's `shown` selects: 0 when LINE is not connected, 1 while
    // loading, 2 for an unlimited plan, 3 for a limited one.
    for (const kit::Icon icon : {kit::Icon::linkOff, kit::Icon::hourglass, kit::Icon::autoAwesome, kit::Icon::barChart}) {
        auto *pill = new kit::StatusPill(QString(), kit::StatusTone::neutral, icon, false, {}, m_quotaPillBox);
        pill->setObjectName(u"broadcastQuotaPill"_s);
        pill->hide();
        pills->addWidget(pill);
        m_quotaPills.append(pill);
    }
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s);
    m_refresh->setObjectName(u"broadcastRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        load();
        loadQuota();
    });
    auto *add = new kit::Button(u"新增群發"_s, kit::Button::Variant::filled, kit::Icon::add);
    add->setObjectName(u"broadcastAdd"_s);
    connect(add, &QAbstractButton::clicked, this, [this] { openEditor(std::nullopt); });
    m_header = new kit::PageHeader(u"群發訊息"_s, {}, {m_quotaPillBox, m_refresh, add}, nullptr, std::nullopt, true,
                                   m_listSide);

    m_stale = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::cloudOff, {}, nullptr, m_listSide);
    m_stale->setObjectName(u"broadcastStale"_s);
    {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        retry->setObjectName(u"broadcastStaleRetry"_s);
        // Retry reloads only the list, not the quota.
        connect(retry, &QAbstractButton::clicked, this, &BroadcastSectionView::load);
        delete m_stale;
        // The callout used from here on is this one, which carries the retry button.
        m_stale = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::cloudOff, {}, retry, m_listSide);
        m_stale->setObjectName(u"broadcastStale"_s);
    }
    m_stale->hide();

    m_stack = new QStackedWidget(m_listSide);

    // Nothing loaded yet.
    auto *skeletonCard = new kit::AppCard(new kit::SkeletonList(kSkeletonRows, true, kSkeletonRowHeight),
                                          QMargins(0, 0, 0, 0));
    m_skeleton = new QWidget;
    auto *skeletonColumn = new QVBoxLayout(m_skeleton);
    skeletonColumn->setContentsMargins(0, 0, 0, 0);
    skeletonColumn->addWidget(skeletonCard);
    skeletonColumn->addStretch(1);
    // Stack pages in order: skeleton, empty, list page; showFailed adds a failure page later.
    m_stack->addWidget(m_skeleton);

    // None yet.
    auto *create = new kit::Button(u"新增群發"_s, kit::Button::Variant::filled, kit::Icon::add);
    create->setObjectName(u"broadcastEmptyAdd"_s);
    connect(create, &QAbstractButton::clicked, this, [this] { openEditor(std::nullopt); });
    kit::EmptyState::Options emptyOptions;
    emptyOptions.action = create;
    emptyOptions.group = u"customers"_s;
    emptyOptions.points = {u"依標籤、到店次數、最近到店、生日月份、做過的服務挑選對象"_s,
                           u"文字或卡片（圖片＋按鈕），可代入 {顧客名}"_s, u"先傳給自己測試，再立即送出或排程"_s};
    m_empty = new kit::EmptyState(kit::Icon::send, u"還沒有群發訊息"_s,
                                  u"新品上市、節慶優惠、好久不見的老客人…挑出對象後一次傳送，也可以排程在指定時間送出。"_s,
                                  emptyOptions);
    m_empty->setObjectName(u"broadcastEmpty"_s);
    m_stack->addWidget(m_empty);

    m_page = buildListPage();
    m_stack->addWidget(m_page);

    // The figures and the list scroll as one page; a pull past its top
    // reads the list and the quota again.
    m_body = new kit::PageBody(m_header, {m_stale, m_stack}, QWIDGETSIZE_MAX, m_listSide);
    m_body->setObjectName(u"broadcastBody"_s);
    QVBoxLayout *bodyColumn = m_body->column();
    // Takes the stretch off the column's last item and gives it to m_stack, so the stack fills the
    // spare height.
    bodyColumn->setStretch(bodyColumn->count() - 1, 0);
    bodyColumn->setStretchFactor(m_stack, 1);
    m_body->setRefreshAction([this] {
        load();
        loadQuota();
    });
    column->addWidget(m_body);

    sides->addWidget(m_listSide);
    // The first render shows the skeleton, since nothing has loaded yet and there is no error.
    render();
    load();
    loadQuota();
}

BroadcastSectionView::~BroadcastSectionView()
{
    // Stops a pending poll so it cannot fire a load for this section.
    if (m_poll)
        m_poll->stop();
}

QWidget *BroadcastSectionView::buildListPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xxl);

    auto *grid = new KpiGrid(page);
    grid->setObjectName(u"broadcastKpis"_s);
    const auto options = [](const QString &group) {
        kit::StatTile::Options o;
        o.group = group;
        o.unit = u"筆"_s;
        return o;
    };
    kit::StatTile::Options quotaOptions;
    quotaOptions.group = u"line"_s;
    m_kpiQuota = new kit::StatTile(u"LINE 訊息額度"_s, u"—"_s, kit::Icon::barChart, quotaOptions, grid);
    m_kpiQuota->setObjectName(u"broadcastKpiQuota"_s);
    m_kpiQuota->setToolTip(u"群發、主動推播與超過回覆時限的回覆都會計入 LINE 官方帳號的每月訊息額度"_s);
    // renderKpis builds its own key from label, icon, unit and alarm and replaces the tile
    // whenever that key differs from the stored one.
    m_kpiQuotaKey = u"LINE 訊息額度|"_s + QString::number(int(kit::Icon::barChart)) + u'|';
    m_kpiSending = new kit::StatTile(u"傳送中"_s, u"0"_s, kit::Icon::send, options(u"customers"_s), grid);
    m_kpiSending->setObjectName(u"broadcastKpiSending"_s);
    m_kpiScheduled = new kit::StatTile(u"已排程"_s, u"0"_s, kit::Icon::schedule, options(u"customers"_s), grid);
    m_kpiScheduled->setObjectName(u"broadcastKpiScheduled"_s);
    m_kpiDraft = new kit::StatTile(u"草稿"_s, u"0"_s, kit::Icon::editNote, options(u"customers"_s), grid);
    m_kpiDraft->setObjectName(u"broadcastKpiDraft"_s);
    grid->setTiles({m_kpiQuota, m_kpiSending, m_kpiScheduled, m_kpiDraft});
    m_kpiRow = grid;
    column->addWidget(grid);

    // The tile list asks; this section confirms, calls the API and reloads.
    m_list = new BroadcastTileList;
    connect(m_list, &BroadcastTileList::openRequested, this, [this](qint64 id) { openEditor(id); });
    connect(m_list, &BroadcastTileList::cancelRequested, this, &BroadcastSectionView::cancelBroadcast);
    connect(m_list, &BroadcastTileList::removeRequested, this, &BroadcastSectionView::removeBroadcast);
    m_card = new kit::SectionCard(u"全部群發"_s, QString(), kit::Icon::send, m_list, QMargins(0, 0, 0, 0), nullptr,
                                  u"customers"_s, true, page);
    m_card->setObjectName(u"broadcastCard"_s);
    column->addWidget(m_card);
    column->addStretch(1);
    return page;
}

bool BroadcastSectionView::polling() const
{
    // True only while a poll timer exists and is still pending.
    return m_poll && m_poll->active();
}

// The pointer refers into m_items and holds only until m_items is next assigned in applyLoad. Null
// when nothing has loaded or the id is absent.
const mb::Broadcast *BroadcastSectionView::find(qint64 id) const
{
    if (!m_items)
        return nullptr;
    for (const mb::Broadcast &b : *m_items)
        if (b.id == id)
            return &b;
    return nullptr;
}

void BroadcastSectionView::load()
{
    // Loads may overlap (a pull, the poll, a finished cancel); only the one
    // started last sets the items, so an older answer never brings back a
    // broadcast deleted since.
    const quint64 seq = ++m_loadSeq;
    // renderHeader disables the refresh button while loading.
    m_loading = true;
    renderHeader();
    m_api.list(this, [this, seq](const core::ApiResult<QList<mb::Broadcast>> &r) {
        if (seq != m_loadSeq)
            return;
        if (!r.ok()) {
            m_loading = false;
            // With a list already shown, a failure becomes the stale callout's text and the list
            // stays. Without one, it becomes m_loadError and the failure page.
            if (m_items)
                m_reloadError = core::customerErrorText(r.error());
            else
                m_loadError = r.error();
            // Something still sending is followed all the same.
            schedulePoll();
            render();
            return;
        }
        // Starts the detail reads at index 0 with none done.
        readSending(seq, r.value(), 0, 0);
    });
}

// Skips items that are not sending and fetches the next sending one by id, one request at a time.
// A success replaces that item; a failure keeps the list's version. It stops at the end or after
// kDetailReads reads. Example with statuses [draft, sending, sent, sending]: it reads index 1,
// then index 3, then reaches 4 and applies.
void BroadcastSectionView::readSending(quint64 seq, QList<mb::Broadcast> items, int index, int done)
{
    while (index < items.size() && items.at(index).status != "sending"_L1)
        ++index;
    if (index >= items.size() || done >= kDetailReads) {
        applyLoad(seq, items);
        return;
    }
    const qint64 id = items.at(index).id;
    m_api.get(id, this, [this, seq, items, index, done](const core::ApiResult<mb::Broadcast> &r) mutable {
        // A newer load ends this chain, so its items never reach applyLoad.
        if (seq != m_loadSeq)
            return;
        if (r.ok())
            items[index] = r.value();
        readSending(seq, std::move(items), index + 1, done + 1);
    });
}

void BroadcastSectionView::applyLoad(quint64 seq, const QList<mb::Broadcast> &items)
{
    if (seq != m_loadSeq)
        return;
    // Clears both errors, hands the items to the tile list, re-arms the poll and renders.
    m_items = items;
    m_loading = false;
    m_loadError.reset();
    m_reloadError.reset();
    m_list->broadcasts()->setBroadcasts(items);
    schedulePoll();
    render();
}

// A one-shot timer. Each finished or failed load calls this again, so reloading repeats only while
// some item is still sending.
void BroadcastSectionView::schedulePoll()
{
    if (m_poll)
        m_poll->stop();
    m_poll = nullptr;
    if (!m_items)
        return;
    const bool sending = std::any_of(m_items->begin(), m_items->end(),
                                     [](const mb::Broadcast &b) { return b.status == "sending"_L1; });
    if (!sending)
        return;
    m_poll = m_clock->singleShot(kPollMs, this, [this] {
        // While the editor is open the timer fires but skips the load. closeEditor without changes
        // calls schedulePoll to resume.
        if (!m_editor)
            load();
    });
}

void BroadcastSectionView::loadQuota()
{
    // A failure keeps any earlier quota, so the pill and tile keep showing it alongside the error.
    m_api.quota(this, [this](const core::ApiResult<mb::MessageQuota> &r) {
        if (r.ok()) {
            m_quota = r.value();
            m_quotaError.reset();
        } else {
            m_quotaError = core::customerErrorText(r.error());
            const auto *api = r.apiException();
            m_lineMissing = api && api->error == "line_not_configured"_L1;
        }
        render();
    });
}

void BroadcastSectionView::openEditor(std::optional<qint64> id)
{
    // Only one editor at a time. An id that is not in the loaded items opens nothing.
    if (m_editor)
        return;
    const mb::Broadcast *record = id ? find(*id) : nullptr;
    if (id && !record)
        return;
    // inputs.broadcast points at this local copy, so that pointer is valid only during this call.
    const std::optional<mb::Broadcast> copy = record ? std::optional(*record) : std::nullopt;
    BroadcastEditorInputs inputs;
    inputs.workspace = m_ws;
    inputs.broadcasts = &m_api;
    inputs.customers = &m_customers;
    inputs.broadcast = copy ? &*copy : nullptr;
    inputs.quota = m_quota ? &*m_quota : nullptr;
    inputs.clock = m_clock;
    QPointer<BroadcastSectionView> self(this);
    // If the section is gone before the editor closes, the callback does nothing.
    inputs.onClose = [self](bool changed) {
        if (self)
            self->closeEditor(changed);
    };
    auto *sides = qobject_cast<QStackedWidget *>(m_listSide->parentWidget());
    m_editor = openBroadcastEditor(inputs, sides);
    // For example "bc-42" for id 42, or "new" for a new broadcast.
    m_editor->setObjectName(id ? u"bc-"_s + QString::number(*id) : u"new"_s);
    sides->addWidget(m_editor);
    sides->setCurrentWidget(m_editor);
    Q_EMIT changed();
}

void BroadcastSectionView::closeEditor(bool changed)
{
    if (m_editor) {
        // Later: the editor may still be on the stack of its own click.
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    auto *sides = qobject_cast<QStackedWidget *>(m_listSide->parentWidget());
    sides->setCurrentWidget(m_listSide);
    // Changes mean the list and quota may differ, so both are reloaded. Otherwise only the poll
    // restarts, since its loads were skipped while the editor was open.
    if (changed) {
        load();
        loadQuota();
    } else {
        schedulePoll();
    }
    Q_EMIT this->changed();
}

void BroadcastSectionView::cancelBroadcast(qint64 id)
{
    const mb::Broadcast *b = find(id);
    if (!b)
        return;
    // The title, text, icon and button wording depend on whether the broadcast is sending or
    // scheduled.
    const bool sending = b->status == "sending"_L1;
    const QString name = b->displayTitle();
    confirm(this, (sending ? u"停止傳送「"_s : u"取消排程「"_s) + name + u"」？"_s,
            sending ? u"已送出的訊息無法收回；還沒送到的顧客不會再收到。"_s : u"取消後不會傳送。已取消的群發可以刪除。"_s,
            sending ? kit::Icon::pause : kit::Icon::eventBusy, u"不要"_s, sending ? u"停止傳送"_s : u"取消排程"_s,
            u"broadcastCancelDialog"_s, [this, id] {
                // On failure a snack reports it and the list stays as loaded; on success the list
                // is reloaded.
                m_api.cancel(id, this, [this](const core::ApiResult<mb::Broadcast> &r) {
                    if (!r.ok()) {
                        widgets::showCustomerSnack(this, u"取消失敗："_s + core::customerErrorText(r.error()), true);
                        return;
                    }
                    widgets::showCustomerSnack(this, u"已取消"_s);
                    load();
                });
            });
}

void BroadcastSectionView::removeBroadcast(qint64 id)
{
    const mb::Broadcast *b = find(id);
    if (!b)
        return;
    confirm(this, u"刪除「"_s + b->displayTitle() + u"」？"_s, u"刪除後無法復原。"_s, kit::Icon::trash, u"取消"_s,
            u"刪除"_s, u"broadcastDeleteDialog"_s, [this, id] {
                // The same flow as cancel: an error snack on failure, a reload on success.
                m_api.remove(id, this, [this](const core::ApiResult<core::ApiNothing> &r) {
                    if (!r.ok()) {
                        widgets::showCustomerSnack(this, u"刪除失敗："_s + core::customerErrorText(r.error()), true);
                        return;
                    }
                    widgets::showCustomerSnack(this, u"已刪除"_s);
                    load();
                });
            });
}

// ---- rendering

void BroadcastSectionView::showFailed(const QString &text)
{
    // A new failure page is built only when none exists or the text has changed. It is added to
    // the stack before the old one is deleted, so the stack is never left without it.
    if (!m_failed || m_failedText != text) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
        retry->setObjectName(u"broadcastRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, &BroadcastSectionView::load);
        kit::EmptyState::Options options;
        options.action = retry;
        options.group = u"customers"_s;
        auto *failed = new kit::EmptyState(kit::Icon::cloudOff, u"無法載入群發紀錄"_s, text, options);
        failed->setObjectName(u"broadcastFailed"_s);
        m_stack->addWidget(failed);
        delete m_failed;
        m_failed = failed;
        m_failedText = text;
    }
    m_stack->setCurrentWidget(m_failed);
}

void BroadcastSectionView::renderHeader()
{
    m_refresh->setEnabled(!m_loading);
    const bool tall = window() && window()->height() >= kSubtitleFromHeight;
    m_header->setSubtitle(tall ? u"依標籤、到店紀錄或生日挑選顧客，一次傳送 LINE 訊息。"_s : QString());

    // The quota pill stands in the header while there is no KPI row.
    m_quotaPillBox->setVisible(!m_items || m_items->isEmpty());
    // `shown` picks the pill: 0 when LINE is not connected and no quota is held, 1 while loading,
    // 2 for an unlimited plan, 3 for a limited one, whose tone comes from quotaAlarm.
    int shown = 1;
    QString label, tooltip;
    kit::StatusTone tone = kit::StatusTone::neutral;
    if (!m_quota && m_lineMissing) {
        shown = 0;
        label = u"尚未連接 LINE"_s;
        tone = kit::StatusTone::warning;
    } else if (!m_quota) {
        label = u"訊息額度讀取中"_s;
        if (m_quotaError)
            tooltip = u"雲端客服正在向 LINE 查詢額度，稍後重新整理即可看到"_s;
    } else if (m_quota->unlimited()) {
        shown = 2;
        label = u"本月已用 "_s + QString::number(m_quota->used) + u" 則（無上限）"_s;
        tone = kit::StatusTone::info;
    } else {
        shown = 3;
        label = u"本月剩餘 "_s + QString::number(m_quota->remaining) + u" 則"_s;
        tone = quotaAlarm(*m_quota).value_or(kit::StatusTone::info);
        tooltip = u"LINE 官方帳號 "_s + (m_quota->month.isEmpty() ? u"本月"_s : m_quota->month) + u" 訊息額度：已用 "_s
                + QString::number(m_quota->used) + u" / "_s + QString::number(m_quota->limit)
                + u" 則\n群發、主動推播與超過回覆時限的回覆都會計入"_s;
    }
    for (qsizetype i = 0; i < m_quotaPills.size(); ++i) {
        kit::StatusPill *pill = m_quotaPills.at(i);
        pill->setVisible(i == shown);
        if (i == shown) {
            pill->setLabel(label);
            pill->setTone(tone);
            pill->setToolTip(kit::plainToolTip(tooltip));
        }
    }
}

void BroadcastSectionView::renderKpis()
{
    // The quota tile's label, icon and unit follow the plan; it is made
    // again when they change.
    QString label = u"LINE 訊息額度"_s, value = u"—"_s, unit, hint;
    kit::Icon icon = kit::Icon::barChart;
    std::optional<kit::StatusTone> alarm;
    if (!m_quota) {
        hint = m_lineMissing ? u"尚未連接 LINE"_s : u"讀取中，稍後重新整理"_s;
    } else if (m_quota->unlimited()) {
        label = u"本月已用額度"_s;
        value = kit::fmtInt(double(m_quota->used));
        icon = kit::Icon::autoAwesome;
        unit = u"則"_s;
        hint = u"無上限方案"_s;
    } else {
        label = u"本月剩餘額度"_s;
        value = kit::fmtInt(double(m_quota->remaining));
        unit = u"則"_s;
        hint = u"已用 "_s + kit::fmtInt(double(m_quota->used)) + u" / "_s + kit::fmtInt(double(m_quota->limit)) + u" 則"_s;
        alarm = quotaAlarm(*m_quota);
    }
    // Example: a limited plan in warning gives "<label>|<icon>|<unit>|<warning tone>". A new value
    // or hint alone does not rebuild the tile; it is set below.
    const QString key = label + u'|' + QString::number(int(icon)) + u'|' + unit + u'|'
                      + QString::number(alarm ? int(*alarm) : -1);
    if (key != m_kpiQuotaKey) {
        m_kpiQuotaKey = key;
        kit::StatTile::Options options;
        options.group = u"line"_s;
        options.unit = unit;
        options.hint = hint;
        // Low or used up speaks in the warning or error colour, not LINE's.
        if (alarm)
            options.colorFn = [tone = *alarm] { return kit::toneSolid(tone); };
        auto *tile = new kit::StatTile(label, value, icon, options, m_kpiRow);
        tile->setObjectName(u"broadcastKpiQuota"_s);
        tile->setToolTip(u"群發、主動推播與超過回覆時限的回覆都會計入 LINE 官方帳號的每月訊息額度"_s);
        delete m_kpiQuota;
        m_kpiQuota = tile;
        static_cast<KpiGrid *>(m_kpiRow)->setTiles({m_kpiQuota, m_kpiSending, m_kpiScheduled, m_kpiDraft});
    }
    m_kpiQuota->setValue(value);
    m_kpiQuota->setHint(hint);
    m_kpiQuota->setHighlight(alarm.has_value());
    // Dereferences m_items; render calls renderKpis only when items exist and are not empty.
    const auto count = [this](const char *status) {
        return QString::number(std::count_if(m_items->begin(), m_items->end(), [status](const mb::Broadcast &b) {
            return b.status == QLatin1String(status);
        }));
    };
    m_kpiSending->setValue(count("sending"));
    m_kpiScheduled->setValue(count("scheduled"));
    m_kpiDraft->setValue(count("draft"));
}

void BroadcastSectionView::render()
{
    renderHeader();
    // A pull's load has ended, in or failed.
    if (!m_loading)
        m_body->refreshDone();
    // Shown only while a list is on screen and the latest reload failed; applyLoad clears the
    // error.
    m_stale->setVisible(m_items && m_reloadError);
    if (m_reloadError)
        m_stale->setMessage(u"無法更新："_s + *m_reloadError);
    // Order of the cases: nothing yet gives the skeleton, a first-load failure gives the failure
    // page, an empty list gives the empty state, and otherwise the KPIs and list show.
    if (!m_items && !m_loadError) {
        m_stack->setCurrentWidget(m_skeleton);
    } else if (!m_items) {
        showFailed(core::customerErrorText(*m_loadError));
    } else if (m_items->isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
    } else {
        renderKpis();
        m_card->header()->setSubtitle(u"共 "_s + QString::number(m_items->size()) + u" 筆，點一下查看內容與傳送狀態"_s);
        m_stack->setCurrentWidget(m_page);
    }
    // Emitted after every render, also from load failures and quota answers.
    Q_EMIT changed();
}

} // namespace broadcast
