#include "mobile/mobile_today_page.h"
#include "mobile/today_parts.h"

#include "features/ai/data/ai_enabled.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/shared/mobile_kit.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using models::Booking;
using models::inbox::Conversation;

namespace mobile {

using today::ElidedLine;
using today::TapRow;
using today::faint;

namespace {

QString hhmm(const QDateTime &taipei)
{
    return taipei.toString(u"HH:mm"_s);
}

QString nameOr(const QString &name)
{
    return name.trimmed().isEmpty() ? u"顧客"_s : name;
}

} // namespace

QString todayGreeting(int hour)
{
    if (hour <= 10)
        return u"早安"_s;
    if (hour <= 17)
        return u"午安"_s;
    return u"晚安"_s;
}

QString todayDayWord(const QDateTime &startTaipei, const QDateTime &todayTaipei)
{
    const QDateTime day = models::dateOnly(startTaipei);
    const qint64 days = models::dateOnly(todayTaipei).daysTo(day);
    if (days == 0)
        return u"今天"_s;
    if (days == 1)
        return u"明天"_s;
    const QString weekday = models::weekdayLabel(day);
    return QString::number(day.date().month()) + u'/' + QString::number(day.date().day()) + u"（"_s +
           weekday.right(1) + u"）"_s;
}

QList<Booking> todayUpcoming(const QList<Booking> &today, const QDateTime &nowTaipei)
{
    QList<Booking> out;
    for (const Booking &b : today) {
        if (b.isInactive() || b.status == u"completed"_s || b.status == u"no_show"_s)
            continue;
        if (b.end() <= nowTaipei)
            continue;
        out.append(b);
        if (out.size() == TodayBody::kUpcoming)
            break;
    }
    return out;
}

MobileTodayPage::MobileTodayPage(core::WorkspaceController *ws, Go go, ShopName shopName,
                                 std::function<void()> switchShop, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"mobileTodayPage"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new TodayBody(ws, std::move(go), std::move(shopName), std::move(switchShop));
    auto *guard = new widgets::CloudGuard(ws, kit::Icon::dashboard, u"今天"_s,
                                          {u"AI 客服 24 小時自動回覆"_s, u"顧客要找真人時通知你"_s,
                                           u"今天的預約一眼看清楚"_s},
                                          m_body, this);
    column->addWidget(guard);
}

TodayBody::TodayBody(core::WorkspaceController *ws, MobileTodayPage::Go go, MobileTodayPage::ShopName shopName,
                     std::function<void()> switchShop, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_go(std::move(go)), m_shopName(std::move(shopName)),
      m_switchShop(std::move(switchShop))
{
    setObjectName(u"mobileTodayBody"_s);
    m_api = new core::WorkerApi(ws, this);
    m_data = new core::BookingData(ws, m_api, this);
    m_ai = new core::AiEnabledController(m_api, this);
    connect(m_ai, &core::AiEnabledController::changed, this, [this] { drawAi(); });
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, [this] { draw(); });
    build();
}

void TodayBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page starts when it first shows: the cloud guard shows it only
    // once the shop's Worker is deployed and current.
    if (m_started)
        return;
    m_started = true;
    m_ai->load();
    load();
    scheduleReload();
}

TodayBody::~TodayBody()
{
    if (m_timer)
        m_timer->stop();
    m_ai->dispose();
    m_data->dispose();
}

QDateTime TodayBody::nowTaipei() const
{
    return core::taipeiNow(m_ws ? m_ws->clock() : nullptr);
}

void TodayBody::scheduleReload()
{
    core::Clock *clock = m_ws && m_ws->clock() ? m_ws->clock() : core::Clock::system();
    QPointer<TodayBody> self(this);
    m_timer = clock->singleShot(kReloadMs, this, [self] {
        if (!self)
            return;
        self->load();
        self->scheduleReload();
    });
}

QString TodayBody::shopName() const
{
    if (m_shopName)
        if (const auto name = m_shopName())
            return *name;
    return {};
}

qint64 TodayBody::waitingCount() const
{
    if (m_ws && m_ws->cloud())
        return m_ws->cloud()->inboxPending;
    return m_convs.size();
}

qint64 TodayBody::todayCount() const
{
    return std::count_if(m_today.begin(), m_today.end(), [](const Booking &b) { return !b.isInactive(); });
}

void TodayBody::load(std::function<void()> done)
{
    const quint64 generation = ++m_generation;
    const QDateTime today = core::taipeiToday(m_ws ? m_ws->clock() : nullptr);
    struct Round {
        QList<Booking> today;
        QList<Booking> pending;
        QList<Conversation> convs;
        std::optional<core::ApiError> failure;
        int left = 3;
        std::function<void()> done;
    };
    auto round = std::make_shared<Round>();
    round->done = std::move(done);
    // Conversations are for those who work in the inbox; the Worker refuses
    // the others, and their today page has none to list.
    const bool inbox = !m_ws || m_ws->can(u"inbox"_s);
    round->left = inbox ? 3 : 2;
    QPointer<TodayBody> self(this);
    const auto finish = [self, round, generation] {
        if (--round->left > 0)
            return;
        if (self) {
            ++self->m_loadsFinished;
            // An older load that ends after a newer one changes nothing.
            if (generation == self->m_generation) {
                if (round->failure) {
                    self->m_error = booking::bookingErrorText(*round->failure);
                } else {
                    std::stable_sort(round->convs.begin(), round->convs.end(),
                                     [](const Conversation &a, const Conversation &b) {
                                         if (!a.lastMessageAt || !b.lastMessageAt)
                                             return bool(a.lastMessageAt) && !b.lastMessageAt;
                                         return *a.lastMessageAt > *b.lastMessageAt;
                                     });
                    self->m_today = round->today;
                    self->m_pending = round->pending;
                    self->m_convs = round->convs;
                    self->m_loaded = true;
                    self->m_error.reset();
                }
                self->draw();
            }
        }
        if (round->done)
            round->done();
    };
    const auto fail = [round](const core::ApiError &e) {
        if (!round->failure)
            round->failure = e;
    };
    m_data->fetchBookings(today, today, {}, this, [round, finish, fail](const core::ApiResult<QList<Booking>> &r) {
        if (r.ok())
            round->today = r.value();
        else
            fail(r.error());
        finish();
    });
    m_data->fetchBookings(today, models::addDays(today, 60), u"pending"_s, this,
                          [round, finish, fail](const core::ApiResult<QList<Booking>> &r) {
                              if (r.ok())
                                  round->pending = r.value();
                              else
                                  fail(r.error());
                              finish();
                          });
    if (!inbox)
        return;
    core::WorkerApi::GetOptions options;
    options.query = {{u"status"_s, u"pending"_s}};
    m_api->getInBackground<QList<Conversation>>(
        u"/v1/conversations"_s, options, this, &Conversation::listOf,
        [round, finish, fail](const core::ApiResult<QList<Conversation>> &r) {
            if (r.ok())
                round->convs = r.value();
            else
                fail(r.error());
            finish();
        });
}

void TodayBody::pullRefresh(std::function<void()> done)
{
    struct Pull {
        int left = 3;
        std::function<void()> done;
    };
    auto pull = std::make_shared<Pull>();
    pull->done = std::move(done);
    m_pullMark->show();
    QPointer<TodayBody> self(this);
    const auto one = [self, pull] {
        if (--pull->left > 0)
            return;
        if (self)
            self->m_pullMark->hide();
        if (pull->done)
            pull->done();
    };
    load(one);
    // The AI flag's load announces its end through the controller.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_ai, &core::AiEnabledController::changed, this, [this, conn, one] {
        if (m_ai->loading())
            return;
        disconnect(*conn);
        one();
    });
    m_ai->load();
    if (!m_ai->loading()) {
        disconnect(*conn);
        one();
    }
    if (m_ws)
        m_ws->load(this, one);
    else
        one();
}

QString TodayBody::shopLine() const
{
    return static_cast<ElidedLine *>(m_shop)->text();
}

QString TodayBody::greetingLine() const
{
    return m_greeting->text();
}

QString TodayBody::errorLine() const
{
    return m_callout->isHidden() ? QString() : static_cast<kit::Callout *>(m_callout)->message();
}

QStringList TodayBody::attentionTitles() const
{
    QStringList out;
    for (MobileCard *card : m_convCards + m_pendingCards)
        if (!card->isHidden())
            out.append(static_cast<ElidedLine *>(card->property("titleLine").value<QObject *>())->text());
    return out;
}

bool TodayBody::allClearShown() const
{
    return !m_allClear->isHidden();
}

QString TodayBody::moreNote() const
{
    return m_more->isHidden() ? QString() : m_more->text();
}

QStringList TodayBody::upcomingNames() const
{
    QStringList out;
    if (m_upcomingCard->isHidden())
        return out;
    for (QWidget *row : m_upcomingRows)
        if (!row->isHidden())
            out.append(static_cast<ElidedLine *>(row->property("titleLine").value<QObject *>())->text());
    return out;
}

bool TodayBody::noUpcomingShown() const
{
    return !m_noUpcoming->isHidden();
}

QString TodayBody::aiStatus() const
{
    return m_aiLine->text();
}

void TodayBody::draw()
{
    const QDateTime now = nowTaipei();
    const QDateTime today = models::dateOnly(now);
    static_cast<ElidedLine *>(m_shop)->setText(shopName());

    const QString hello = todayGreeting(now.time().hour());
    const qint64 active = todayCount();
    if (!m_loaded)
        m_greeting->setText(hello + u"！"_s);
    else if (active > 0)
        m_greeting->setText(hello + u"，今天有 "_s + QString::number(active) + u" 筆預約"_s);
    else
        m_greeting->setText(hello + u"，今天沒有預約"_s);

    if (m_error)
        static_cast<kit::Callout *>(m_callout)
            ->setMessage(u"暫時無法讀取資料："_s + *m_error + u"（往下拉可以重新整理）"_s);
    m_callout->setVisible(bool(m_error));

    m_tileNumbers[0]->setText(QString::number(waitingCount()));
    m_tileNumbers[1]->setText(QString::number(m_pending.size()));
    m_tileNumbers[2]->setText(QString::number(active));

    m_allClear->setVisible(m_loaded && m_convs.isEmpty() && m_pending.isEmpty());
    for (int i = 0; i < kListed; ++i) {
        MobileCard *card = m_convCards[i];
        card->setVisible(i < m_convs.size());
        if (i >= m_convs.size())
            continue;
        const Conversation &c = m_convs[i];
        auto *lead = qobject_cast<QWidget *>(card->property("lead").value<QObject *>());
        const QString key = c.displayName + u'\n' + c.pictureUrl;
        if (lead->property("key").toString() != key || lead->findChildren<kit::ContactAvatar *>().isEmpty()) {
            qDeleteAll(lead->findChildren<kit::ContactAvatar *>(Qt::FindDirectChildrenOnly));
            auto *avatar = new kit::ContactAvatar(c.displayName, c.pictureUrl, 40, lead);
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            lead->layout()->addWidget(avatar);
            avatar->show();
            lead->setProperty("key", key);
        }
        static_cast<ElidedLine *>(card->property("titleLine").value<QObject *>())
            ->setText(nameOr(c.displayName) + u" 想找真人"_s);
        auto *sub = static_cast<ElidedLine *>(card->property("subLine").value<QObject *>());
        sub->setText(c.lastMessage);
        sub->setVisible(!c.lastMessage.isEmpty());
        qobject_cast<kit::Text *>(card->property("endText").value<QObject *>())
            ->setText(models::inbox::relativeTime(c.lastMessageAt,
                                                  m_ws && m_ws->clock() ? m_ws->clock()->now()
                                                                        : QDateTime::currentDateTime()));
    }
    for (int i = 0; i < kListed; ++i) {
        MobileCard *card = m_pendingCards[i];
        card->setVisible(i < m_pending.size());
        if (i >= m_pending.size())
            continue;
        const Booking &b = m_pending[i];
        static_cast<ElidedLine *>(card->property("titleLine").value<QObject *>())
            ->setText(nameOr(b.customerName) + u" 預約待確認"_s);
        QString line = todayDayWord(b.start(), today) + u' ' + hhmm(b.start()) + u" · "_s + b.serviceLabel();
        if (!b.resourceName.isEmpty())
            line += u" · "_s + b.resourceName;
        static_cast<ElidedLine *>(card->property("subLine").value<QObject *>())->setText(line);
    }
    const qint64 extra = std::clamp<qint64>(m_convs.size() - kListed, 0, 999) +
                         std::clamp<qint64>(m_pending.size() - kListed, 0, 999);
    m_more->setText(u"還有 "_s + QString::number(extra) + u" 項，請到對話或預約查看"_s);
    m_more->setVisible(m_convs.size() > kListed || m_pending.size() > kListed);

    const QList<Booking> next = todayUpcoming(m_today, now);
    m_noUpcoming->setVisible(m_loaded && next.isEmpty());
    m_upcomingCard->setVisible(!next.isEmpty());
    for (int i = 0; i < kUpcoming; ++i) {
        QWidget *row = m_upcomingRows[i];
        row->setVisible(i < next.size());
        if (i >= next.size())
            continue;
        static_cast<TapRow *>(row)->setLine(i + 1 < next.size());
        const Booking &b = next[i];
        auto *time = qobject_cast<kit::Text *>(row->property("time").value<QObject *>());
        time->setText(hhmm(b.start()));
        time->setColor(i == 0 ? theme::colorOf(theme::Role::primary) : theme::colorOf(theme::Role::onSurface));
        static_cast<ElidedLine *>(row->property("titleLine").value<QObject *>())->setText(nameOr(b.customerName));
        QString line = b.serviceLabel();
        if (!b.resourceName.isEmpty())
            line += u" · "_s + b.resourceName;
        static_cast<ElidedLine *>(row->property("subLine").value<QObject *>())->setText(line);
        qobject_cast<booking::BookingStatusChip *>(row->property("chip").value<QObject *>())->setStatus(b.status);
    }
    m_progress->setVisible(!m_loaded && !m_error);
}

void TodayBody::drawAi()
{
    const auto &enabled = m_ai->enabled();
    QString line;
    if (!enabled)
        line = m_ai->error() ? *m_ai->error() : u"讀取中…"_s;
    else if (*enabled)
        line = u"自動回覆中"_s;
    else
        line = u"已暫停，顧客訊息等你回覆"_s;
    m_aiLine->setText(line);
    const bool on = enabled.value_or(false);
    if (on)
        m_aiIcon->setColors([] { return theme::AppTheme::scheme().primary; },
                            [] { return theme::withAlpha(theme::AppTheme::scheme().primary, 0.12); });
    else
        m_aiIcon->setColors(faint, [] { return theme::AppTheme::tokens().fillMuted; });
    m_aiSwitch->setVisible(enabled.has_value() && m_ai->canEdit());
    m_aiSwitch->setChecked(on);
}

void TodayBody::openBooking(const Booking &b)
{
    QPointer<TodayBody> self(this);
    const auto fail = [self](const QString &why) {
        if (!self)
            return;
        booking::showBookingSnack(self, u"無法開啟這筆預約："_s + why, {}, {}, true);
        self->load();
    };
    const auto show = [self, b, fail] {
        if (!self)
            return;
        if (!self->m_data->loaded()) {
            fail(self->m_data->error() ? booking::bookingErrorText(*self->m_data->error()) : u"發生錯誤"_s);
            return;
        }
        auto *sheet = booking::showBookingDetail(self, self->m_data, b, [self] {
            if (self)
                self->load();
        });
        if (!sheet)
            fail(u"發生錯誤"_s);
    };
    if (!m_data->loaded())
        m_data->loadMeta(false, show);
    else
        show();
}

void TodayBody::openConversation(const Conversation &c)
{
    const QString shop = m_ws && m_ws->workspace() ? m_ws->workspace()->id : QString();
    core::OpenRequest::conversation().request(shop, c.id);
    if (m_go)
        m_go(u"inbox.all"_s);
}

bool TodayBody::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport()) {
        // A pull down from the top refreshes, as a finger would on a phone.
        if (m_pull.feed(event, m_scroll) == PullGesture::Step::pulled)
            pullRefresh();
    } else if (event->type() == QEvent::MouseButtonRelease && m_switchShop) {
        m_switchShop();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mobile
