/*
 * Shows the waitlist as one page of a stack: an upgrade notice when the store has no combination
 * pricing, a loading view, an error view, or the list with its filter chips. load() fetches the
 * whole list and tags each request with a counter, so only the latest reply is applied; refresh()
 * then picks the page and relabels the chips from the stored entries, error and loading flag.
 * Notify and cancel mark an entry busy in m_busy, which showList applies again after each reload,
 * and reload silently once the server answers.
 */
#include "features/booking/waitlist/booking_waitlist_tab.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/combination_upgrade_view.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/kit/booking_visible_reload.h"
#include "features/booking/kit/laid_texts.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace booking {

// ---- section

BookingWaitlistTab::BookingWaitlistTab(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"bookingWaitlistTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_sync = new BookingSyncIndicator(false);
    m_refresh = new kit::Button(u"重新整理"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
    m_refresh->setObjectName(u"waitlistRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, &BookingWaitlistTab::reload);
    m_header = new BookingPageHeader(
        u"候補"_s, u"顧客在額滿的日子登記候補；有人取消時，雲端客服會依登記順序自動通知有空的時段。"_s,
        {m_sync, m_refresh}, this);
    col->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_upgrade = new CombinationUpgradeView(store, u"候補"_s, kit::Icon::hourglass);
    // The upgrade view is tagged with the worker version, so refresh can tell when the version has
    // changed and rebuild it.
    m_upgrade->setProperty("version", store ? store->workerVersion() : QString());
    m_stack->addWidget(m_upgrade);
    m_loadingView = new BookingLoadingView(u"載入中…"_s);
    m_stack->addWidget(m_loadingView);
    m_errorHost = new QWidget;
    // The error page keeps an empty layout that refresh refills with a new error view each time.
    new QVBoxLayout(m_errorHost);
    m_errorHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_errorHost);

    m_listPage = new QWidget;
    m_listColumn = new QVBoxLayout(m_listPage);
    m_listColumn->setSpacing(theme::space::md);
    m_stale = new BookingStaleBanner({}, [this] { load(false); });
    m_stale->hide();
    m_listColumn->addWidget(m_stale);
    auto *chips = new QWidget;
    auto *flow = new kit::FlowLayout(chips, theme::space::sm, theme::space::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    // The chips run "open", then each waitlist status key, then "all". Each chip keeps its key as
    // a property, which chip() and refresh() read back.
    QStringList keys{u"open"_s};
    keys << waitlist_status::all() << u"all"_s;
    for (const QString &key : std::as_const(keys)) {
        auto *chip = new kit::ChoiceChip(key);
        chip->setObjectName(u"waitlistChip_"_s + key);
        chip->setCheckable(true);
        chip->setShowsTick(false);
        chip->setProperty("key", key);
        connect(chip, &QAbstractButton::clicked, this, [this, key] { setFilter(key); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    m_listColumn->addWidget(chips);
    {
        auto *holder = new QWidget;
        auto *inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 0);
        m_empty = new BookingEmptyView(
            kit::Icon::hourglass, u"目前沒有人在候補"_s,
            u"顧客在 LINE 或網頁選到額滿的日子時，可以按「登記候補」。每位顧客同時最多 3 筆。"_s);
        m_empty->setProperty("title", u"目前沒有人在候補"_s);
        inner->addWidget(m_empty);
        m_emptyCard = new kit::AppCard(holder, QMargins(16, 24, 16, 24));
    }
    m_listColumn->addWidget(m_emptyCard);
    m_model = new WaitlistModel(this);
    m_view = new WaitlistView(m_model, m_listPage);
    connect(m_view, &WaitlistView::notifyClicked, this, &BookingWaitlistTab::notify);
    connect(m_view, &WaitlistView::cancelClicked, this, &BookingWaitlistTab::cancel);
    m_listColumn->addWidget(m_view, 1);
    m_stack->addWidget(m_listPage);
    col->addWidget(m_stack, 1);

    // Without a store there are no reloads and no change signals; the final refresh() then shows
    // the upgrade page.
    if (m_store) {
        const auto kinds = {core::CatalogueKind::waitlist, core::CatalogueKind::bookings};
        m_reload = new BookingVisibleReload(this, m_store, kinds, [this] { reloadSilently(); });
        connect(m_store, &core::BookingData::changed, this, &BookingWaitlistTab::onData);
        reload();
    }
    refresh();
}

BookingWaitlistTab::~BookingWaitlistTab()
{
    // Store signals are cut first, so onData is not called while the tab is being torn down.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
}

const QList<models::WaitlistEntry> &BookingWaitlistTab::entries() const
{
    // Before the first successful load, callers get a static empty list whose reference stays
    // valid.
    static const QList<models::WaitlistEntry> none;
    return m_entries ? *m_entries : none;
}

kit::ChoiceChip *BookingWaitlistTab::chip(const QString &key) const
{
    for (kit::ChoiceChip *c : m_chips)
        if (c->property("key").toString() == key)
            return c;
    return nullptr;
}

QWidget *BookingWaitlistTab::currentBody() const
{
    return m_stack->currentWidget();
}

QString BookingWaitlistTab::emptyTitle() const
{
    return m_filter == "open"_L1 ? u"目前沒有人在候補"_s : u"沒有符合的候補"_s;
}

void BookingWaitlistTab::reloadSilently()
{
    // Both reload paths do nothing without combination pricing. A silent load keeps the current
    // error, and its spinner shows only in the sync indicator.
    if (m_store && m_store->hasCombinationPricing())
        load(true);
}

void BookingWaitlistTab::reload()
{
    if (m_store && m_store->hasCombinationPricing())
        load(false);
}

void BookingWaitlistTab::setFilter(const QString &filter)
{
    m_filter = filter;
    // The entries already loaded are filtered again at once, before the silent refetch.
    showList();
    refresh();
    reloadSilently();
}

void BookingWaitlistTab::load(bool silent)
{
    if (!m_store)
        return;
    // Each call takes a new request number; replies to older numbers are ignored in the callback.
    const int request = ++m_request;
    m_loading = true;
    // A visible reload clears the error so that, with nothing loaded, the loading page shows
    // instead of the old error.
    if (!silent)
        m_error.reset();
    refresh();
    // The whole list, whatever the filter: the chips count over all of it
    // and the filter is applied here.
    QPointer<BookingWaitlistTab> self(this);
    m_store->fetchWaitlist(QString(), this,
                           [self, request](const core::ApiResult<QList<models::WaitlistEntry>> &r) {
                               // Only the latest load's answer counts.
                               if (!self || request != self->m_request)
                                   return;
                               if (r.ok()) {
                                   // A failure keeps the previous entries, so the list stays on
                                   // screen with the stale banner.
                                   self->m_entries = r.value();
                                   self->m_error.reset();
                                   self->showList();
                               } else {
                                   self->m_error = r.error();
                               }
                               self->m_loading = false;
                               self->refresh();
                           });
}

void BookingWaitlistTab::showList()
{
    if (!m_entries)
        return;
    m_model->setEntries(*m_entries, m_filter, core::taipeiToday());
    // Busy marks are applied again after setEntries, so an entry with an action in flight stays
    // busy across a reload.
    for (qint64 id : std::as_const(m_busy))
        m_model->setBusy(id, true);
}

void BookingWaitlistTab::onData()
{
    // It loads automatically only while visible with nothing loaded, nothing in flight and no
    // error, so a failure does not retry on every store change.
    if (m_store && isVisible() && m_store->hasCombinationPricing() && !m_entries && !m_loading && !m_error)
        load(false);
    refresh();
}

void BookingWaitlistTab::refresh()
{
    const bool combinations = m_store && m_store->hasCombinationPricing();
    m_refresh->setVisible(combinations);
    m_sync->setVisible(combinations);
    m_refresh->setEnabled(!m_loading);
    // The sync spinner runs only when reloading over an existing list; a first load shows the
    // loading page instead.
    m_sync->setBusy(m_loading && m_entries.has_value());
    if (!combinations) {
        // The version may have become known since it was written.
        const QString version = m_store ? m_store->workerVersion() : QString();
        if (m_upgrade->property("version").toString() != version) {
            auto *fresh = new CombinationUpgradeView(m_store, u"候補"_s, kit::Icon::hourglass);
            fresh->setProperty("version", version);
            // The new view goes in at the old view's index before the old one is deleted, which
            // keeps the stack's page order.
            m_stack->insertWidget(m_stack->indexOf(m_upgrade), fresh);
            delete m_upgrade;
            m_upgrade = fresh;
        }
        m_stack->setCurrentWidget(m_upgrade);
        return;
    }
    if (!m_entries) {
        if (m_error) {
            QLayout *host = m_errorHost->layout();
            // The previous error view is deleted before the new one is added, so only one is ever
            // shown.
            while (QLayoutItem *item = host->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            host->addWidget(new BookingErrorView(bookingErrorText(*m_error), [this] { load(false); }));
            m_stack->setCurrentWidget(m_errorHost);
        } else {
            m_stack->setCurrentWidget(m_loadingView);
        }
        return;
    }
    m_stack->setCurrentWidget(m_listPage);
    m_stale->setVisible(m_error.has_value());
    if (m_error)
        m_stale->setMessage(u"無法更新："_s + bookingErrorText(*m_error));
    // Counts over the whole loaded list.
    QHash<QString, int> counts;
    // Example: two waiting and one notified entry label the open chip "進行中 3", whatever filter is
    // active.
    for (const models::WaitlistEntry &e : std::as_const(*m_entries))
        ++counts[e.status];
    for (kit::ChoiceChip *c : std::as_const(m_chips)) {
        const QString key = c->property("key").toString();
        QString label;
        if (key == "open"_L1)
            label = u"進行中 "_s + QString::number(counts.value(u"waiting"_s) + counts.value(u"notified"_s));
        else if (key == "all"_L1)
            label = u"全部"_s;
        else
            label = waitlist_status::label(key) + u" "_s + QString::number(counts.value(key));
        c->setText(label);
        const QSignalBlocker block(c);
        // Only the chip whose key equals m_filter is left checked; its signals are blocked while
        // this is set.
        c->setChecked(key == m_filter);
    }
    const bool none = m_model->shownCount() == 0;
    m_emptyCard->setVisible(none);
    m_view->setVisible(!none);
    // The empty view is rebuilt only when its title no longer matches the filter. replaceWidget
    // hands back the layout item, which is deleted, and then the old widget is deleted.
    if (none && m_empty->property("title").toString() != emptyTitle()) {
        auto *fresh = new BookingEmptyView(
            kit::Icon::hourglass, emptyTitle(),
            u"顧客在 LINE 或網頁選到額滿的日子時，可以按「登記候補」。每位顧客同時最多 3 筆。"_s);
        fresh->setProperty("title", emptyTitle());
        delete m_empty->parentWidget()->layout()->replaceWidget(m_empty, fresh);
        delete m_empty;
        m_empty = fresh;
    }
    // Row actions are offered only with the bookings.all permission; m_store is non-null here
    // because combinations is true.
    m_view->setActions(m_store->can(u"bookings.all"_s));
}

void BookingWaitlistTab::setBusy(qint64 id, bool busy)
{
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    m_model->setBusy(id, busy);
}

void BookingWaitlistTab::cancel(const models::WaitlistEntry &entry)
{
    // A busy entry is ignored, so repeated clicks send no second request.
    if (!m_store || m_busy.contains(entry.id))
        return;
    const QString text = entry.who() + u"・"_s + waitlistDateLabel(entry.date, core::taipeiToday()) + u"・"_s
                         + entry.combo() + u"\n取消後有空位時不會再通知這位顧客（不會另外通知顧客已取消）。"_s;
    QPointer<BookingWaitlistTab> self(this);
    kit::AppDialog *dialog = confirmBookingAction(this, text, u"取消候補"_s, u"取消這筆候補？"_s, true, [self, entry](bool yes) {
        // The tab or store may be gone by the time the dialog answers. The entry is marked busy
        // only after the user confirms.
        if (!yes || !self || !self->m_store)
            return;
        self->setBusy(entry.id, true);
        self->m_store->cancelWaitlist(entry, self, [self, entry](const core::ApiResult<core::ApiNothing> &r) {
            if (!self)
                return;
            if (r.ok()) {
                showBookingSnack(self, u"已取消 "_s + entry.who() + u" 的候補"_s);
                // A success reloads silently; busy is cleared after either outcome.
                self->load(true);
            } else {
                showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
            }
            self->setBusy(entry.id, false);
        });
    });
    // Two buttons that both read "取消…" leave the user guessing which keeps it.
    if (dialog) {
        if (auto *keep = dialog->findChild<QAbstractButton *>(u"bookingConfirmCancel"_s))
            keep->setText(u"返回"_s);
    }
}

void BookingWaitlistTab::notify(const models::WaitlistEntry &entry)
{
    if (!m_store || m_busy.contains(entry.id))
        return;
    setBusy(entry.id, true);
    QPointer<BookingWaitlistTab> self(this);
    m_store->notifyWaitlist(entry, this, [self, entry](const core::ApiResult<std::pair<bool, QStringList>> &r) {
        if (!self)
            return;
        if (r.ok()) {
            const auto &[sent, slots] = r.value();
            // A successful reply can still report that nothing was sent; at most six free slots
            // are listed.
            if (sent) {
                QString text = u"已通知 "_s + entry.who();
                if (!slots.isEmpty())
                    text += u"："_s + slots.mid(0, 6).join(u"、"_s) + u" 有空位"_s;
                showBookingSnack(self, text);
            } else {
                showBookingSnack(self, u"目前沒有空位，沒有送出通知"_s);
            }
            // It reloads after any successful reply, even when no notice was sent.
            self->load(true);
        } else {
            showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
        }
        self->setBusy(entry.id, false);
    });
}

void BookingWaitlistTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = bookingGutter(width());
    // Side margins follow the width through bookingGutter, with 32 below the list.
    m_listColumn->setContentsMargins(gutter, 0, gutter, 32);
}

} // namespace booking
