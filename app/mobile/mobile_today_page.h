#pragma once

// "今天": the greeting, the AI switch, what waits for a person or for a
// confirmation, and the rest of today's bookings. Every entry leads to the
// page that handles it.

#include "features/booking/data/booking_models.h"
#include "features/inbox/data/inbox.h"
#include "features/shared/mobile_kit.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace core {
class AiEnabledController;
class BookingData;
class ClockTimer;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Text;
class ToggleSwitch;
} // namespace kit

namespace mobile {

class MobileCard;
class MobileIcon;

// By the hour of the present Taipei time: "早安", "午安" or "晚安".
QString todayGreeting(int taipeiHour);
// "今天", "明天", else "M/d（一）" for a start on another Taipei date.
QString todayDayWord(const QDateTime &startTaipei, const QDateTime &todayTaipei);
// The first four of today's active bookings still to end, neither
// completed nor a no-show.
QList<models::Booking> todayUpcoming(const QList<models::Booking> &today, const QDateTime &nowTaipei);

class TodayBody;

class MobileTodayPage : public QWidget
{
    Q_OBJECT
public:
    using Go = std::function<void(const QString &id)>;
    using ShopName = std::function<std::optional<QString>()>;

    MobileTodayPage(core::WorkspaceController *ws, Go go, ShopName shopName, std::function<void()> switchShop,
                    QWidget *parent = nullptr);
    TodayBody *body() const { return m_body; }

private:
    TodayBody *m_body;
};

class TodayBody : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kReloadMs = 60'000;
    static constexpr int kListed = 3;
    static constexpr int kUpcoming = 4;

    TodayBody(core::WorkspaceController *ws, MobileTodayPage::Go go, MobileTodayPage::ShopName shopName,
              std::function<void()> switchShop, QWidget *parent = nullptr);
    ~TodayBody() override;

    // The three requests together; `done` runs when all have answered.
    void load(std::function<void()> done = {});
    // The pull-down: the page's load, the AI flag and the workspace together.
    void pullRefresh(std::function<void()> done = {});
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &error() const { return m_error; }
    int loadsFinished() const { return m_loadsFinished; }

    QString shopLine() const;
    QString greetingLine() const;
    QString errorLine() const;
    qint64 waitingCount() const;
    qint64 pendingCount() const { return m_pending.size(); }
    qint64 todayCount() const;
    QList<MobileCard *> tiles() const { return m_tiles; }
    // The cards under "需要你處理" that show: conversations, then bookings.
    QStringList attentionTitles() const;
    bool allClearShown() const;
    QString moreNote() const;
    // Customer names of the rows under "接下來的預約".
    QStringList upcomingNames() const;
    bool noUpcomingShown() const;
    QString aiStatus() const;
    kit::ToggleSwitch *aiSwitch() const { return m_aiSwitch; }
    core::AiEnabledController *ai() const { return m_ai; }
    core::BookingData *data() const { return m_data; }
    MobileCard *conversationCard(int i) const { return m_convCards.value(i); }
    MobileCard *pendingCard(int i) const { return m_pendingCards.value(i); }

    void openBooking(const models::Booking &booking);
    void openConversation(const models::inbox::Conversation &conversation);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void draw();
    void drawAi();
    void scheduleReload();
    QDateTime nowTaipei() const;
    QString shopName() const;

    QPointer<core::WorkspaceController> m_ws;
    MobileTodayPage::Go m_go;
    MobileTodayPage::ShopName m_shopName;
    std::function<void()> m_switchShop;
    core::WorkerApi *m_api = nullptr;
    core::AiEnabledController *m_ai = nullptr;
    core::BookingData *m_data = nullptr;
    QPointer<core::ClockTimer> m_timer;

    QList<models::Booking> m_today;
    QList<models::Booking> m_pending;
    QList<models::inbox::Conversation> m_convs;
    bool m_loaded = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    int m_loadsFinished = 0;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_shop = nullptr;  // the shop's name on one line
    kit::Text *m_greeting = nullptr;
    QWidget *m_callout = nullptr;
    kit::Text *m_calloutText = nullptr;
    MobileIcon *m_aiIcon = nullptr;
    kit::Text *m_aiLine = nullptr;
    kit::ToggleSwitch *m_aiSwitch = nullptr;
    QList<MobileCard *> m_tiles;
    QList<kit::Text *> m_tileNumbers;
    MobileCard *m_allClear = nullptr;
    QList<MobileCard *> m_convCards;
    QList<MobileCard *> m_pendingCards;
    kit::Text *m_more = nullptr;
    MobileCard *m_noUpcoming = nullptr;
    MobileCard *m_upcomingCard = nullptr;
    QList<QWidget *> m_upcomingRows;
    QWidget *m_progress = nullptr;
    QWidget *m_pullMark = nullptr;
    PullGesture m_pull;
    bool m_started = false;
};

} // namespace mobile
