/*
 * Runs the shop-hours tab: the weekly-hours editor, the open and close buffers, the closures for
 * the next year and a seven-day preview that combines them. The shop schedule is fetched into a
 * ScheduleController that the editor edits in place. Each change, each fetch reply and each store
 * update ends in redraw(), which sets every card's visibility, text and enabled state from the
 * tab's own flags (m_shopLoaded, m_shopError, m_closures, m_saving, m_message, the buffer values).
 * The buffers are kept apart from the controller as current and base values. Saving sends the
 * schedule first and then the buffers. Every finished load, save or delete emits settled(), which
 * the unsaved-changes guard waits for.
 */
#include "features/booking/hours/booking_hours_tab.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/kit/booking_visible_reload.h"
#include "features/booking/hours/closure_dialog.h"
#include "features/booking/hours/closure_list.h"
#include "features/booking/hours/offset_timeline.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/hours/schedule_week_timeline.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "widgets/common/unsaved_changes.h"

using namespace Qt::StringLiterals;
using models::ScheduleOwner;

namespace booking {

namespace {

// Upper limit in minutes, shared by both steppers and by setOffsets' clamp.
constexpr int kMaxOffset = 480;

kit::Text *muted(const QString &text)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    t->setWordWrap(true);
    return t;
}

// An empty place for a section's error view; the view is made anew only
// when its message changes (the shared view keeps no setter).
QWidget *errorHost(const QString &objectName)
{
    auto *host = new QWidget;
    host->setObjectName(objectName);
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    return host;
}

void showErrorIn(QWidget *host, const std::optional<QString> &message, const std::function<void()> &retry)
{
    // A cleared message only hides the host. The last view and its remembered text stay, so the
    // same message shown again reuses that view.
    host->setVisible(message.has_value());
    if (!message)
        return;
    const QVariant shown = host->property("shownMessage");
    // redraw() runs often. Without this check, each call would rebuild the error view and lose its
    // focus and state.
    if (shown.isValid() && shown.toString() == *message)
        return;
    host->setProperty("shownMessage", *message);
    for (auto *old : host->findChildren<BookingErrorView *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        // The old view is hidden at once and deleted later, so it is gone from sight even if it is
        // still handling an event.
        old->deleteLater();
    }
    auto *view = new BookingErrorView(*message, retry, host);
    // The retry button is named after its host, for example "hoursLoadErrorRetry".
    view->retryButton()->setObjectName(host->objectName() + u"Retry"_s);
    host->layout()->addWidget(view);
}

QWidget *trailing(const QList<QWidget *> &items)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::sm);
    for (QWidget *i : items)
        h->addWidget(i);
    return w;
}

} // namespace

// ---- section

BookingHoursTab::BookingHoursTab(core::BookingData *store, core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock), m_controller(new core::ScheduleController(this))
{
    setObjectName(u"bookingHoursTab"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *add = new kit::Button(u"新增店休"_s, kit::Button::Variant::filled, kit::Icon::add);
    add->setObjectName(u"hoursAddClosure"_s);
    connect(add, &QAbstractButton::clicked, this, &BookingHoursTab::addClosure);
    outer->addWidget(new BookingPageHeader(u"營業時間與店休"_s,
                                           u"全店每週營業時間、開店／打烊緩衝，以及臨時店休與不開放時段。"_s, {add}, this));

    m_metaError = errorHost(u"hoursMetaError"_s);
    // The error host takes the page's stretch. When the metadata load fails, redraw() hides the
    // scroll area, so this error is all that shows.
    outer->addWidget(m_metaError, 1);

    m_scroll = new kit::ScrollArea(this);
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setSpacing(theme::space::lg);

    // Week card.
    auto *weekBody = new QWidget;
    auto *wv = new QVBoxLayout(weekBody);
    wv->setContentsMargins(0, 0, 0, 0);
    m_week = new ScheduleWeekTimeline(weekBody);
    m_weekPlaceholder = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    m_weekPlaceholder->setAlignment(Qt::AlignCenter);
    m_weekPlaceholder->setMinimumHeight(120);
    // The timeline and the placeholder share the body; redraw() shows exactly one of them,
    // depending on whether the schedule is loaded.
    wv->addWidget(m_week);
    wv->addWidget(m_weekPlaceholder);
    m_weekPill = new kit::StatusPill(u"預覽中"_s, kit::StatusTone::warning);
    m_weekSection = new BookingSectionCard(u"未來 7 天營業一覽"_s, QString(), kit::Icon::layers, trailing({m_weekPill}),
                                           weekBody);
    m_weekSection->setObjectName(u"hoursWeekCard"_s);
    column->addWidget(m_weekSection);

    // Hours card.
    auto *hoursBody = new QWidget;
    auto *hv = new QVBoxLayout(hoursBody);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(theme::space::md);
    m_hoursPlaceholder = new BookingLoadingView(u"載入營業時間中…"_s, hoursBody);
    hv->addWidget(m_hoursPlaceholder);
    m_hoursError = errorHost(u"hoursLoadError"_s);
    hv->addWidget(m_hoursError);
    ScheduleEditor::Options eo;
    eo.previewTitle = u"營業日預覽"_s;
    eo.emptyHint = u"目前沒有設定全店營業時間＝不限制，顧客可預約的時間只看各資源與服務自己的時段。按下方「新增週期規則」開始設定。"_s;
    eo.emptyMeansUnlimited = true;
    // The editor works on the same controller the tab saves from. Its edits reach the tab through
    // the controller's changed().
    m_editor = new ScheduleEditor(m_controller, eo, hoursBody);
    m_editor->setToday(today());
    hv->addWidget(m_editor);
    m_messageBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error);
    m_messageBox->setObjectName(u"hoursMessage"_s);
    hv->addWidget(m_messageBox);
    m_hoursPill = new kit::StatusPill(u"尚未儲存"_s, kit::StatusTone::warning);
    m_hoursPill->setObjectName(u"hoursUnsavedPill"_s);
    m_hoursSync = new BookingSyncIndicator;
    m_hoursSync->setObjectName(u"hoursSync"_s);
    m_hoursSection = new BookingSectionCard(u"全店營業時間"_s, QString(), kit::Icon::store,
                                            trailing({m_hoursSync, m_hoursPill}), hoursBody);
    m_hoursSection->setObjectName(u"hoursScheduleCard"_s);
    m_hoursCard = m_hoursSection;

    // Offsets card.
    auto *offBody = new QWidget;
    auto *ov = new QVBoxLayout(offBody);
    ov->setContentsMargins(0, 0, 0, 0);
    ov->setSpacing(theme::space::md);
    m_steppers = new QBoxLayout(QBoxLayout::LeftToRight);
    m_steppers->setSpacing(theme::space::mdLg);
    m_openStepper = new BookingMinuteStepper(
        u"開店後多久才能開始預約"_s, 0, 0, kMaxOffset, [this](int v) { setOffsets(v, m_closeOff); },
        u"例如 30＝開店後先準備 30 分鐘才接第一位客人"_s, u"0（一開店就可以預約）"_s, offBody);
    m_openStepper->setObjectName(u"hoursOpenOffset"_s);
    m_closeStepper = new BookingMinuteStepper(
        u"打烊前多久停止接受開始"_s, 0, 0, kMaxOffset, [this](int v) { setOffsets(m_openOff, v); },
        u"0＝只要服務能在打烊前做完即可"_s, u"0（做得完就可以約）"_s, offBody);
    m_closeStepper->setObjectName(u"hoursCloseOffset"_s);
    m_steppers->addWidget(m_openStepper, 1);
    m_steppers->addWidget(m_closeStepper, 1);
    ov->addLayout(m_steppers);
    m_example = new OffsetTimeline(offBody);
    ov->addWidget(m_example);
    m_offsetsNote = muted(u"沒有設定全店營業時間時，緩衝套用到各資源或服務自己的時段。"_s);
    ov->addWidget(m_offsetsNote);
    m_offsetsPill = new kit::StatusPill(u"尚未儲存"_s, kit::StatusTone::warning);
    m_offsetsPill->setObjectName(u"offsetsUnsavedPill"_s);
    auto *offSection = new BookingSectionCard(u"開店／打烊緩衝"_s, u"套用到每一段營業時間（午休前後兩段各自計算）"_s,
                                              kit::Icon::hourglass, trailing({m_offsetsPill}), offBody);
    offSection->setObjectName(u"hoursOffsetsCard"_s);
    m_offsetsCard = offSection;

    // Closures card.
    auto *closBody = new QWidget;
    auto *cv = new QVBoxLayout(closBody);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(theme::space::sm);
    m_closuresPlaceholder = new BookingLoadingView(u"載入中…"_s, closBody);
    cv->addWidget(m_closuresPlaceholder);
    m_closuresErrorHost = errorHost(u"closuresLoadError"_s);
    cv->addWidget(m_closuresErrorHost);
    auto *emptyAdd = new kit::Button(u"新增店休"_s, kit::Button::Variant::outlined, kit::Icon::add);
    connect(emptyAdd, &QAbstractButton::clicked, this, &BookingHoursTab::addClosure);
    kit::EmptyState::Options emptyOptions;
    emptyOptions.action = emptyAdd;
    emptyOptions.compact = true;
    emptyOptions.group = u"bookings"_s;
    m_closuresEmpty = new kit::EmptyState(kit::Icon::eventBusy, u"近期沒有店休"_s,
                                          u"國定假日、員工休假、包廂維修、某天下午有事時，新增店休或不開放時段，那段時間就不會被預約。"_s,
                                          emptyOptions);
    m_closuresEmpty->setObjectName(u"closuresEmpty"_s);
    cv->addWidget(m_closuresEmpty);
    // The stale banner's retry is a non-silent reload, which clears the previous error first.
    m_closuresStale = new BookingStaleBanner(QString(), [this] { loadClosures(); });
    m_closuresStale->setObjectName(u"closuresStale"_s);
    cv->addWidget(m_closuresStale);
    m_closureList = new ClosureListView(m_store, closBody);
    m_closureList->setToday(today());
    connect(m_closureList, &ClosureListView::deleteRequested, this, &BookingHoursTab::deleteGroup);
    cv->addWidget(m_closureList);
    m_closuresSync = new BookingSyncIndicator;
    m_closuresSync->setObjectName(u"closuresSync"_s);
    m_closuresSection = new BookingSectionCard(u"店休與不開放時段"_s, QString(), kit::Icon::eventBusy, m_closuresSync,
                                               closBody, {8, 16, 8, 16});
    m_closuresSection->setObjectName(u"hoursClosuresCard"_s);
    m_closuresCard = m_closuresSection;

    // Where card.
    auto *whereBody = new QWidget;
    auto *whv = new QVBoxLayout(whereBody);
    whv->setContentsMargins(0, 0, 0, 0);
    whv->setSpacing(theme::space::md);
    const QList<std::pair<QString, QString>> lines{
        {u"全店營業時間"_s, u"本頁設定，含開店後／打烊前緩衝；沒設定＝不限制。"_s},
        {u"人員與資源的時段"_s, u"在「人員與資源」設定每位人員、每間包廂的時段；沒設定時跟隨全店。"_s},
        {u"服務的時段"_s, u"「直接預約」的服務在「服務項目」設定時段；其他服務可另外限制。"_s},
        {u"店休與不開放時段"_s, u"全店或單一資源、整天或某個時段不開放，優先於以上所有設定。"_s}};
    for (int i = 0; i < lines.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        auto *badge = new kit::Text(QString::number(i + 1), theme::TextStyle::labelMedium, theme::Role::primary);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(24, 24);
        badge->setStyleSheet(u"background: palette(alternate-base); border-radius: 12px;"_s);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new kit::Text(lines[i].first, theme::TextStyle::labelLarge, theme::Role::onSurface));
        texts->addWidget(muted(lines[i].second));
        row->addLayout(texts, 1);
        whv->addLayout(row);
    }
    auto *where = new BookingSectionCard(u"可預約時段怎麼決定？"_s, u"以下條件同時符合的時間才會開放給顧客"_s,
                                         kit::Icon::link, nullptr, whereBody);
    where->setObjectName(u"hoursWhereCard"_s);
    m_whereCard = where;

    auto *columnsHost = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, columnsHost);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(theme::space::lg);
    // Two column widgets, each holding two cards. arrange() only switches the direction and
    // stretch of m_columns, so the cards never move between columns.
    for (const auto &pair : {std::pair{m_hoursCard, m_offsetsCard}, std::pair{m_closuresCard, m_whereCard}}) {
        auto *col = new QWidget;
        auto *v = new QVBoxLayout(col);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(theme::space::lg);
        v->addWidget(pair.first);
        v->addWidget(pair.second);
        v->addStretch(1);
        m_columns->addWidget(col);
    }
    column->addWidget(columnsHost);
    column->addStretch(1);
    column->addSpacing(96);
    m_scroll->setContent(m_content);
    outer->addWidget(m_scroll, 1);

    m_bar = new kit::UnsavedBar(u"營業時間有尚未儲存的變更"_s, u"儲存營業時間"_s, this);
    m_bar->setObjectName(u"hoursUnsavedBar"_s);
    connect(m_bar, &kit::UnsavedBar::revertRequested, this, &BookingHoursTab::revertHours);
    connect(m_bar, &kit::UnsavedBar::saveRequested, this, &BookingHoursTab::saveHours);
    // The guard gets three callbacks: whether there is something unsaved, a save that answers
    // whether a save is under way (its outcome comes later through settled), and a revert.
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return hoursDirty(); },
                                               [this] {
                                                   saveShortcut();
                                                   return m_saving;
                                               },
                                               [this] { revertHours(); }});

    // After any settle, the guard learns whether the page is clean now, for example false after a
    // save that failed validation.
    connect(this, &BookingHoursTab::settled, this, [this] { m_unsaved->finished(!hoursDirty()); });

    // Loads the stored buffers before the first redraw, so the steppers start from the saved
    // values.
    resetOffsets();
    if (m_store) {
        connect(m_store, &core::BookingData::changed, this, &BookingHoursTab::onData);
        // Reloads tied to the closures and schedules catalogues come back through
        // reloadSilently().
        m_reload = new BookingVisibleReload(this, m_store, {core::CatalogueKind::closures, core::CatalogueKind::schedules},
                                            [this] { reloadSilently(); });
    }
    connect(m_controller, &core::ScheduleController::changed, this, &BookingHoursTab::redraw);
    arrange();
    redraw();
    loadClosures();
    loadShop();
}

BookingHoursTab::~BookingHoursTab() = default;

QDateTime BookingHoursTab::today() const
{
    return core::taipeiToday(m_clock);
}

void BookingHoursTab::setOffsets(int openOff, int closeOff)
{
    // For example, 500 becomes 480 and −5 becomes 0.
    m_openOff = std::clamp(openOff, 0, kMaxOffset);
    m_closeOff = std::clamp(closeOff, 0, kMaxOffset);
    redraw();
}

void BookingHoursTab::resetOffsets()
{
    // Without a store, the buffers fall back to default-constructed settings. Base and current are
    // set alike.
    const auto &s = m_store ? m_store->settings() : models::BookingSettings{};
    m_openOffBase = m_openOff = int(s.openOffsetMin);
    m_closeOffBase = m_closeOff = int(s.closeOffsetMin);
}

void BookingHoursTab::onData()
{
    if (!m_store)
        return;
    const auto &s = m_store->settings();
    // Stored buffers are taken only when the user has not changed the steppers and the stored
    // values differ from the base. Edits in progress are never overwritten.
    if (!offDirty() && (s.openOffsetMin != m_openOffBase || s.closeOffsetMin != m_closeOffBase))
        resetOffsets();
    redraw();
}

void BookingHoursTab::reloadSilently()
{
    loadClosures(true);
    // Closures always refresh. The schedule refreshes only when there are no unsaved edits and no
    // save is running.
    if (!m_controller->dirty() && !m_saving)
        loadShop(true);
}

void BookingHoursTab::loadShop(bool silent)
{
    // A fetch already in flight swallows further requests, silent or not.
    if (m_shopLoading || !m_store)
        return;
    m_shopLoading = true;
    // Clearing the error lets redraw() show the loading placeholder again, which is visible only
    // while there is neither a loaded schedule nor an error.
    if (!silent)
        m_shopError.reset();
    redraw();
    // The reply may arrive after the tab is gone; the guarded pointer then turns the callback into
    // a no-op.
    QPointer<BookingHoursTab> self(this);
    m_store->fetchSchedule(ScheduleOwner::shop, 0, this,
                           [self, silent](const core::ApiResult<QList<models::ScheduleItem>> &r) {
                               if (!self)
                                   return;
                               self->m_shopLoading = false;
                               if (r.ok()) {
                                   // Edits made meanwhile stay.
                                   if (!self->m_controller->dirty())
                                       self->m_controller->reset(r.value());
                                   self->m_shopLoaded = true;
                                   self->m_shopError.reset();
                               } else if (!(silent && self->m_shopLoaded)) {
                                   self->m_shopError = r.error();
                               }
                               self->redraw();
                               Q_EMIT self->settled();
                           });
}

void BookingHoursTab::loadClosures(bool silent)
{
    if (!m_store)
        return;
    // Only the newest request's reply is applied. Older replies are dropped and leave
    // m_closuresLoading set until the newest one arrives.
    const int request = ++m_closuresRequest;
    m_closuresLoading = true;
    if (!silent)
        m_closuresError.reset();
    redraw();
    const QDateTime from = today();
    QPointer<BookingHoursTab> self(this);
    // The window runs from today to 366 days ahead, matching the list's "next year" wording.
    m_store->fetchClosures(from, models::addDays(from, 366), this,
                           [self, request](const core::ApiResult<QList<models::Closure>> &r) {
                               if (!self || request != self->m_closuresRequest)
                                   return;
                               self->m_closuresLoading = false;
                               if (r.ok()) {
                                   self->m_closures = r.value();
                                   self->m_closuresError.reset();
                               } else {
                                   // On failure, the previous list stays, so redraw() shows the
                                   // stale banner above it instead of an error page.
                                   self->m_closuresError = r.error();
                               }
                               self->redraw();
                               Q_EMIT self->settled();
                           });
}

void BookingHoursTab::saveHours()
{
    if (m_saving || !m_store)
        return;
    // Before the schedule has loaded there is no draft to check; the schedule save is skipped and
    // only the buffers can be saved.
    const QStringList problems = m_shopLoaded ? m_controller->validate() : QStringList();
    if (!problems.isEmpty()) {
        QString text = u"營業時間有錯誤："_s;
        for (const QString &p : problems)
            text += u"\n・"_s + p;
        m_message = text;
        redraw();
        // The notice carries only the first problem; the full list goes into the message box.
        revealMessage(u"營業時間有錯誤："_s + problems.first());
        // Settling here tells the guard that nothing was saved; the page is still dirty.
        Q_EMIT settled();
        return;
    }
    m_saving = true;
    m_message.reset();
    redraw();
    QPointer<BookingHoursTab> self(this);
    // Shared by both requests: it clears m_saving and reports, so a schedule failure never reaches
    // the buffer save.
    const auto fail = [self](const core::ApiError &e) {
        if (!self)
            return;
        self->m_message = u"儲存失敗："_s + bookingErrorText(e);
        self->m_saving = false;
        self->redraw();
        self->revealMessage(*self->m_message);
        Q_EMIT self->settled();
    };
    const auto finish = [self] {
        if (!self)
            return;
        showBookingSnack(self, u"已儲存營業時間"_s);
        self->m_saving = false;
        self->redraw();
        Q_EMIT self->settled();
    };
    // The schedule goes first, then the buffers; each only when changed.
    const auto saveOffsets = [self, fail, finish] {
        if (!self)
            return;
        if (!self->offDirty())
            return finish();
        self->m_store->saveBookingOffsets(self->m_openOff, self->m_closeOff, self,
                                          [self, fail, finish](const core::ApiResult<core::ApiNothing> &r) {
                                              if (!self)
                                                  return;
                                              if (!r.ok())
                                                  return fail(r.error());
                                              // Refreshes base and current from the store's
                                              // settings, so the buffers count as saved
                                              // afterwards.
                                              self->resetOffsets();
                                              finish();
                                          });
    };
    if (m_shopLoaded && m_controller->dirty()) {
        m_store->saveSchedule(ScheduleOwner::shop, 0, m_controller->items(), this,
                              [self, fail, saveOffsets](const core::ApiResult<QList<models::ScheduleItem>> &r) {
                                  if (!self)
                                      return;
                                  if (!r.ok())
                                      return fail(r.error());
                                  // The draft is reset to what the server returned, which clears
                                  // dirty() before the buffers are sent.
                                  self->m_controller->reset(r.value());
                                  saveOffsets();
                              });
    } else {
        saveOffsets();
    }
}

void BookingHoursTab::revealMessage(const QString &notice)
{
    // The message sits under the editor, often out of sight from the bar
    // that saved: a notice says it, and the page scrolls to it.
    showBookingSnack(this, notice, {}, {}, true);
    QPointer<BookingHoursTab> self(this);
    // The scroll is deferred to the next event-loop turn, so the box that redraw() just made
    // visible has been laid out. Flushing the pending layout requests gives it real geometry
    // before ensureWidgetVisible measures it.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_messageBox->isVisible())
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        self->m_scroll->ensureWidgetVisible(self->m_messageBox, 0, theme::space::xxl);
    });
}

void BookingHoursTab::revertHours()
{
    if (m_store) {
        // Without a cached schedule, the draft keeps its edits; only the buffers and the message
        // are reverted.
        if (const auto cached = m_store->catalogue().cachedSchedule(ScheduleOwner::shop, 0))
            m_controller->reset(*cached);
    }
    m_openOff = m_openOffBase;
    m_closeOff = m_closeOffBase;
    m_message.reset();
    redraw();
}

void BookingHoursTab::saveShortcut()
{
    if (hoursDirty() && !m_saving)
        saveHours();
}

void BookingHoursTab::addClosure()
{
    if (!m_store)
        return;
    QPointer<BookingHoursTab> self(this);
    // A closure added through the dialog triggers a quiet reload of the list.
    showClosureDialog(this, m_store, today(), [self](std::optional<core::ClosureAddResult> result) {
        if (self && result)
            self->loadClosures(true);
    });
}

void BookingHoursTab::deleteGroup(const ClosureGroup &group)
{
    if (!m_store)
        return;
    // A copy, so the confirmation callback owns its own group whatever happens to the list
    // meanwhile.
    const ClosureGroup g = group;
    const int n = int(g.closures.size());
    const QString title = n == 1 ? u"刪除這筆店休？"_s : u"刪除這 "_s + QString::number(n) + u" 天的店休？"_s;
    const QString message = g.dateLabel() + u"・"_s + m_closureList->scopeLabel(g.first()) + u"・"_s + g.first().timeLabel()
                            + u"\n刪除後這段時間會恢復開放預約。"_s;
    QPointer<BookingHoursTab> self(this);
    confirmBookingAction(this, message, u"刪除"_s, title, true, [self, g](bool ok) {
        if (!self || !ok || !self->m_store)
            return;
        const QString key = g.key();
        // The group's key marks it as being deleted in the list until end() removes it.
        self->m_deleting.insert(key);
        self->redraw();
        struct Run {
            int left = 0;
            std::optional<core::ApiError> error;
        };
        // Shared by every reply. For example, a group of three with one closure lacking an id
        // gives left = 2; end() runs once, after the second reply. Only the first error is kept.
        auto run = std::make_shared<Run>();
        for (const models::Closure &c : g.closures)
            if (c.id)
                ++run->left;
        const auto end = [self, key, run] {
            if (!self)
                return;
            if (run->error) {
                showBookingSnack(self, bookingErrorText(*run->error), {}, {}, true);
                // After any failure, the list is refetched, since some of the group's deletions
                // may have gone through.
                self->loadClosures(true);
            } else {
                showBookingSnack(self, u"已刪除店休"_s);
            }
            self->m_deleting.remove(key);
            self->redraw();
            Q_EMIT self->settled();
        };
        // A group whose closures all lack ids sends nothing and reports success at once.
        if (run->left == 0)
            return end();
        for (const models::Closure &c : g.closures) {
            if (!c.id)
                continue;
            self->m_store->deleteClosure(c, self, [run, end](const core::ApiResult<core::ApiNothing> &r) {
                if (!r.ok() && !run->error)
                    run->error = r.error();
                if (--run->left == 0)
                    end();
            });
        }
    });
}

void BookingHoursTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void BookingHoursTab::arrange()
{
    const int w = width();
    // For example, a width of 500 gives margins of 16, 700 gives 24 and 1000 gives 32.
    const int side = w < 600 ? 16 : w < 900 ? 24 : 32;
    m_content->layout()->setContentsMargins(side, 0, side, 0);
    const bool wide = w >= kTwoColumnsFrom;
    // Wide: hours above buffers at the left, closures above the explanation
    // at the right (7 to 5); narrow: the four in one column.
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setStretch(0, wide ? 7 : 0);
    m_columns->setStretch(1, wide ? 5 : 0);
    // Uses the offsets card's current width, side by side from 560 up.
    m_steppers->setDirection(m_offsetsCard->width() >= 560 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void BookingHoursTab::redraw()
{
    // A metadata error counts only while the store has never loaded.
    const bool metaFailed = m_store && !m_store->loaded() && m_store->error();
    showErrorIn(m_metaError, metaFailed ? std::optional(bookingErrorText(*m_store->error())) : std::nullopt, [this] {
        if (m_store)
            m_store->loadMeta();
    });
    m_scroll->setVisible(!metaFailed);

    // A draft counts as dirty only after the schedule has loaded.
    const bool dirty = m_shopLoaded && m_controller->dirty();
    const bool empty = m_controller->isEmpty();
    // Hours card.
    m_hoursSection->header()->setSubtitle(m_shopLoaded && empty ? u"未設定＝不限制，只看各資源與服務自己的時段"_s
                                                                : u"顧客只能在營業時間內預約"_s);
    m_hoursPill->setVisible(dirty);
    // Placeholder and error belong to the first load. Later refreshes only light the sync
    // indicator.
    m_hoursPlaceholder->setVisible(!m_shopLoaded && !m_shopError);
    showErrorIn(m_hoursError, !m_shopLoaded && m_shopError ? std::optional(bookingErrorText(*m_shopError)) : std::nullopt,
                [this] { loadShop(); });
    m_hoursSync->setBusy(m_shopLoaded && m_shopLoading);
    m_editor->setVisible(m_shopLoaded);
    m_editor->setEditable(!m_saving);
    m_messageBox->setVisible(m_message.has_value());
    if (m_message)
        m_messageBox->setMessage(*m_message);

    // Offsets.
    m_offsetsPill->setVisible(offDirty());
    m_openStepper->setValue(m_openOff);
    m_closeStepper->setValue(m_closeOff);
    m_openStepper->setEnabled(!m_saving);
    m_closeStepper->setEnabled(!m_saving);
    // Before the schedule loads, no draft is passed, so the buffer example is built from the null
    // case.
    const auto [day, range] = exampleHours(m_shopLoaded ? &m_controller->draft() : nullptr);
    m_example->setExample(OffsetExample::of(day, range, m_openOff, m_closeOff));
    m_offsetsNote->setVisible(!m_shopLoaded || empty);

    // Week.
    m_weekPill->setVisible(hoursDirty());
    m_weekSection->header()->setSubtitle(hoursDirty() ? u"預覽包含尚未儲存的變更"_s
                                                      : u"依每週營業時間、特別日、開店／打烊緩衝與店休計算"_s);
    m_week->setVisible(m_shopLoaded);
    // The hours card shows the load's error or progress; here a line only.
    m_weekPlaceholder->setVisible(!m_shopLoaded);
    m_weekPlaceholder->setText(m_shopError ? u"營業時間無法載入"_s : u"載入營業時間中…"_s);
    // The preview needs the draft. Closures not yet loaded count as none.
    if (m_shopLoaded)
        m_week->setInputs(m_controller->draft(), m_openOff, m_closeOff, m_closures.value_or(QList<models::Closure>{}),
                          today());

    // Closures.
    const bool loaded = m_closures.has_value();
    m_closuresPlaceholder->setVisible(!loaded && !m_closuresError);
    showErrorIn(m_closuresErrorHost,
                !loaded && m_closuresError ? std::optional(bookingErrorText(*m_closuresError)) : std::nullopt,
                [this] { loadClosures(); });
    m_closuresSync->setBusy(loaded && m_closuresLoading);
    m_closuresEmpty->setVisible(loaded && m_closures->isEmpty());
    // The banner appears only when there is a list to keep showing and its last refresh failed; an
    // empty list leaves it hidden.
    m_closuresStale->setVisible(loaded && !m_closures->isEmpty() && m_closuresError);
    if (m_closuresError)
        m_closuresStale->setMessage(u"無法更新："_s + bookingErrorText(*m_closuresError));
    m_closureList->setVisible(loaded && !m_closures->isEmpty());
    if (loaded) {
        m_closureList->setToday(today());
        m_closureList->closures()->setClosures(*m_closures);
        m_closureList->closures()->setDeleting(m_deleting);
    }
    // The count is read after setClosures, so it reflects the groups just formed.
    const int groups = int(m_closureList->closures()->groups().size());
    m_closuresSection->header()->setSubtitle(!loaded || m_closures->isEmpty()
                                                 ? u"未來一年內不開放預約的日期與時段"_s
                                                 : u"未來一年共 "_s + QString::number(groups) + u" 筆・全店或單一資源、整天或某個時段"_s);

    m_bar->setShown(hoursDirty());
    m_bar->setSaving(m_saving);
}

} // namespace booking
