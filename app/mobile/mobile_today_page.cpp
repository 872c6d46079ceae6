/*
 * Builds a phone-sized "today" dashboard for one shop: a greeting, an AI auto-reply card with a
 * toggle, three count tiles, cards for conversations and pending bookings that need handling, and
 * today's next bookings. MobileTodayPage only wraps a TodayBody in a CloudGuard. TodayBody creates
 * its whole widget tree once in build(). After that, draw() and drawAi() only fill in text and
 * show or hide parts of that fixed set. load() sends the booking and conversation requests in
 * parallel and stores the results only when the newest round finishes; a clock-driven timer and a
 * pull-down gesture start it again. Taps open a booking detail sheet or navigate through the m_go
 * callback.
 */
#include "mobile/mobile_today_page.h"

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
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using models::Booking;
using models::inbox::Conversation;

namespace mobile {

namespace {

// Returned through a ColorFn, so widgets read the token again at each paint and follow theme
// changes.
QColor faint()
{
    return theme::AppTheme::tokens().textFaint;
}

// Starts from the bodyMedium style and then overrides only size and weight; the caller's parent
// takes the widget.
kit::Text *text(const QString &s, double size, int weight, theme::ColorFn color, QWidget *parent)
{
    auto *t = new kit::Text(s, theme::TextStyle::bodyMedium, std::move(color), parent);
    t->setTextStyle(theme::TextStyle::bodyMedium, size, weight);
    return t;
}

// One line, cut with an ellipsis instead of widening the page.
void oneLine(kit::Text *t)
{
    // The Ignored horizontal policy lets the layout give the label less than its text width, and a
    // zero minimum removes any remaining floor.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    t->setMinimumWidth(0);
}

// Only formats as 24-hour hours and minutes; there is no time-zone conversion here, so callers
// must pass times already in the zone to show.
QString hhmm(const QDateTime &taipei)
{
    return taipei.toString(u"HH:mm"_s);
}

QString nameOr(const QString &name)
{
    // A name that is empty or only whitespace gets the fixed fallback word; any other name is
    // returned as given, untrimmed.
    return name.trimmed().isEmpty() ? u"顧客"_s : name;
}

// A line that keeps to one row with an ellipsis.
class ElidedLine : public QWidget
{
public:
    // Width comes from the layout (Ignored), height from sizeHint (Fixed); the colour is a
    // function, so a theme change only needs a repaint.
    ElidedLine(double size, int weight, theme::ColorFn color, QWidget *parent)
        : QWidget(parent), m_size(size), m_weight(weight), m_color(std::move(color))
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    void setText(const QString &text)
    {
        // Unchanged text returns early, which avoids a relayout and repaint on every draw().
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        // sizeHint depends on the text, so the layout must be told it may have changed.
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    void setColor(theme::ColorFn color)
    {
        m_color = std::move(color);
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(fontOf());
        // Two pixels of slack on each axis; for example, a 120 px advance and an 18 px font height
        // give a 122 x 20 hint.
        return {fm.horizontalAdvance(m_text) + 2, fm.height() + 2};
    }
    // Zero minimum width lets the line shrink to nothing; paintEvent elides to whatever width it
    // is given.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(fontOf()).height() + 2}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont f = fontOf();
        p.setFont(f);
        p.setPen(m_color());
        // Eliding happens at paint time against the current width, so m_text and the accessible
        // name keep the full string.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QFont fontOf() const
    {
        QFont f = font();
        // Pixel size truncates the double, so 14.0 gives 14 px and 14.9 would also give 14.
        f.setPixelSize(int(m_size));
        // The weight is Qt's numeric scale, so the 400/500/600/700 values passed in map straight
        // onto QFont weights.
        f.setWeight(QFont::Weight(m_weight));
        return f;
    }
    double m_size;
    int m_weight;
    theme::ColorFn m_color;
    QString m_text;
};

// A flat row inside a card: press feedback, a tap action and a line under
// it unless it is the last.
class TapRow : public QWidget
{
public:
    // A press is armed by a left-button press and fires onTap only on a release inside the row;
    // the divider is drawn by the row itself.
    TapRow(bool line, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_line(line), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    // The last shown row draws no line.
    void setLine(bool line)
    {
        m_line = line;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The hover token is used as pressed feedback while the left button is held down.
        if (m_pressed)
            p.fillRect(rect(), theme::AppTheme::tokens().hover);
        if (m_line) {
            p.setPen(QPen(theme::withAlpha(theme::AppTheme::tokens().border, metric::cardBorderOpacity), 1));
            // The line is inset by the gutter on both sides and sits half a pixel above the bottom
            // edge, so the 1 px pen covers exactly the last pixel row.
            p.drawLine(QPointF(metric::gutter, height() - 0.5), QPointF(width() - metric::gutter, height() - 0.5));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Any other button clears the pressed state, so a right click never leads to a tap.
        m_pressed = event->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Dragging out of the row before release cancels the tap. State is reset and repainted
        // before the callback runs.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        if (tap && m_onTap)
            m_onTap();
    }

private:
    bool m_line;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace

// Hours 0–10 give the first word, 11–17 the second and 18–23 the third; for example, 10 gives the
// first and 17 the second.
QString todayGreeting(int hour)
{
    if (hour <= 10)
        return u"早安"_s;
    if (hour <= 17)
        return u"午安"_s;
    return u"晚安"_s;
}

// Compares dates only. Zero days gives the "today" word and one day the "tomorrow" word; anything
// else, including past days, becomes month/day plus the last character of the weekday label in
// full-width brackets, for example a start on March 5 gives "3/5（…）".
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

// Keeps the input order and does no sorting. Skips inactive, completed and no-show bookings and
// any booking whose end is at or before now, so a booking already in progress still counts. Stops
// once kUpcoming bookings are collected.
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

// The page holds only the CloudGuard; the guard is given the dashboard icon, a title, three
// feature lines and the TodayBody to show.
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

// The API, booking data and AI controller are children of this body. AI changes redraw only the AI
// card; workspace changes redraw everything, since the shop name and cloud counts come from there.
// Widgets are built now, but loading waits for the first show.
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
    // The base handler runs first so normal show processing is not skipped.
    QWidget::showEvent(event);
    // The page starts when it first shows: the cloud guard shows it only
    // once the shop's Worker is deployed and current.
    if (m_started)
        return;
    // Set before loading, so any later show, for example after switching tabs, neither reloads nor
    // starts a second timer chain.
    m_started = true;
    m_ai->load();
    load();
    // Starts the periodic reload chain; each firing schedules the next one.
    scheduleReload();
}

// The timer is stopped first so a pending reload cannot fire while the controllers are being
// disposed.
TodayBody::~TodayBody()
{
    if (m_timer)
        m_timer->stop();
    m_ai->dispose();
    m_data->dispose();
}

QDateTime TodayBody::nowTaipei() const
{
    // Without a workspace a null clock is passed to taipeiNow.
    return core::taipeiNow(m_ws ? m_ws->clock() : nullptr);
}

// Uses the workspace clock when there is one, so the same clock that gives "now" also drives
// reload timing. Each one-shot loads and then re-arms itself; m_timer always holds the latest one,
// which the destructor stops.
void TodayBody::scheduleReload()
{
    core::Clock *clock = m_ws && m_ws->clock() ? m_ws->clock() : core::Clock::system();
    // The QPointer lets the callback do nothing if the body is destroyed before it fires.
    QPointer<TodayBody> self(this);
    m_timer = clock->singleShot(kReloadMs, this, [self] {
        if (!self)
            return;
        self->load();
        self->scheduleReload();
    });
}

// Builds every widget once, including fixed pools of kListed conversation cards, kListed pending
// cards and kUpcoming rows. draw() later only fills and hides them, so no widget is created per
// data item except conversation avatars.
void TodayBody::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new kit::ScrollArea(this);
    m_scroll = scroll;
    outer->addWidget(scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    const int g = metric::gutter;
    column->setContentsMargins(g, theme::space::lg, g, theme::space::xxl);
    column->setSpacing(theme::space::md);

    // The pull-down mark; shows while a pull refreshes.
    m_pullMark = new kit::Spinner(22, [] { return theme::AppTheme::scheme().primary; }, body);
    m_pullMark->hide();
    column->addWidget(m_pullMark, 0, Qt::AlignHCenter);

    // 1. The shop line.
    auto *shopLine = new QWidget(body);
    auto *shopRow = new QHBoxLayout(shopLine);
    shopRow->setContentsMargins(0, 0, 0, 0);
    shopRow->setSpacing(theme::space::xs);
    // Maximum policy keeps the shop name only as wide as its text, so the chevron added below sits
    // right after the name rather than at the far edge.
    m_shop = new ElidedLine(14, 500, faint, shopLine);
    m_shop->setObjectName(u"todayShopLine"_s);
    m_shop->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    shopRow->addWidget(m_shop, 1);
    if (m_switchShop) {
        // With a switcher, the name loses its stretch and a trailing stretch takes the spare room
        // instead.
        shopRow->setStretch(0, 0);
        shopRow->addWidget(new MobileIcon(kit::Icon::expandMore, theme::size::iconSmall, faint, shopLine));
        shopRow->addStretch(1);
        shopLine->setCursor(Qt::PointingHandCursor);
        // The filter makes a release anywhere on the shop line call m_switchShop; see eventFilter.
        shopLine->installEventFilter(this);
        shopLine->setObjectName(u"todayShopSwitch"_s);
    }
    column->addWidget(shopLine);

    // 2. The greeting.
    m_greeting = text({}, 26, 700, theme::colorOf(theme::Role::onSurface), body);
    m_greeting->setObjectName(u"todayGreeting"_s);
    m_greeting->setWordWrap(true);
    column->addWidget(m_greeting);

    // 3. The error callout.
    auto *callout = new kit::Callout({}, kit::StatusTone::danger, kit::Icon::cloudOff, {}, nullptr, body);
    callout->setObjectName(u"todayError"_s);
    callout->hide();
    m_callout = callout;
    column->addWidget(callout);

    // 4. The AI card.
    auto *ai = new QWidget;
    auto *aiRow = new QHBoxLayout(ai);
    aiRow->setContentsMargins(0, 0, 0, 0);
    aiRow->setSpacing(theme::space::md);
    m_aiIcon = new MobileIcon(kit::Icon::autoAwesome, 22, [] { return theme::AppTheme::scheme().primary; }, ai,
                              [] { return theme::withAlpha(theme::AppTheme::scheme().primary, 0.12); }, 40);
    aiRow->addWidget(m_aiIcon);
    auto *aiTexts = new QVBoxLayout;
    aiTexts->setSpacing(theme::space::xxs);
    aiTexts->addWidget(text(u"AI 客服"_s, 16, 700, theme::colorOf(theme::Role::onSurface), ai));
    m_aiLine = text({}, 13, 400, faint, ai);
    m_aiLine->setObjectName(u"todayAiStatus"_s);
    m_aiLine->setWordWrap(true);
    aiTexts->addWidget(m_aiLine);
    aiRow->addLayout(aiTexts, 1);
    m_aiSwitch = new kit::ToggleSwitch(false, ai);
    m_aiSwitch->setObjectName(u"todayAiSwitch"_s);
    m_aiSwitch->setAccessibleName(u"AI 客服"_s);
    m_aiSwitch->hide();
    // The toggle has already flipped itself when clicked. The wanted value is read, the switch is
    // reset to the controller's value, and the save goes through the controller, whose changed
    // signal then redraws the card through drawAi().
    connect(m_aiSwitch, &QAbstractButton::clicked, this, [this] {
        const bool wanted = m_aiSwitch->isChecked();
        // The switch shows the controller's value until the save says otherwise.
        m_aiSwitch->setChecked(m_ai->enabled().value_or(false));
        widgets::setAiEnabled(this, wanted, widgets::saveThrough(m_ai));
    });
    aiRow->addWidget(m_aiSwitch);
    column->addWidget(new MobileCard(ai, theme::space::lg, {}, body));

    // 5. The three figures.
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(theme::space::sm);
    const QStringList labels{u"待人工回覆"_s, u"預約待確認"_s, u"今日預約"_s};
    const QList<theme::ColorFn> colors{
        [] { return theme::AppTheme::tokens().warning; },
        [] { return theme::AppTheme::scheme().primary; },
        [] { return theme::AppTheme::tokens().success; },
    };
    for (int i = 0; i < 3; ++i) {
        auto *tile = new QWidget;
        auto *tc = new QVBoxLayout(tile);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(theme::space::xxs);
        auto *number = text(u"0"_s, 28, 700, colors[i], tile);
        auto *label = text(labels[i], 12, 400, faint, tile);
        oneLine(label);
        tc->addWidget(number);
        tc->addWidget(label);
        QPointer<TodayBody> self(this);
        // Tile 0 opens the inbox. Tile 1 opens the booking directly only when exactly one is
        // pending; tile 1 with zero or several pending, and tile 2, open the booking calendar.
        auto *card = new MobileCard(tile, theme::space::md, [self, i] {
            if (!self || !self->m_go)
                return;
            if (i == 0)
                self->m_go(u"inbox.all"_s);
            else if (i == 1 && self->m_pending.size() == 1)
                self->openBooking(self->m_pending.first());
            else
                self->m_go(u"bookings.calendar"_s);
        }, body);
        card->setAccessibleName(labels[i]);
        m_tiles.append(card);
        m_tileNumbers.append(number);
        tiles->addWidget(card, 1);
    }
    column->addLayout(tiles);

    // 6.–10. What needs handling.
    column->addSpacing(theme::space::xs);
    column->addWidget(new MobileSectionTitle(u"需要你處理"_s, {}, {}, body));
    auto *clear = new QWidget;
    auto *clearRow = new QHBoxLayout(clear);
    clearRow->setContentsMargins(0, 0, 0, 0);
    clearRow->setSpacing(theme::space::md);
    clearRow->addWidget(new MobileIcon(kit::Icon::checkCircle, 22, [] { return theme::AppTheme::tokens().success; },
                                       clear));
    clearRow->addWidget(text(u"目前沒有需要你處理的事"_s, 14, 500, theme::colorOf(theme::Role::onSurfaceVariant), clear),
                        1);
    m_allClear = new MobileCard(clear, theme::space::lg, {}, body);
    m_allClear->setObjectName(u"todayAllClear"_s);
    column->addWidget(m_allClear);

    // Builds one attention card. A conversation card gets an empty 40x40 holder, filled with an
    // avatar in draw(), plus a relative-time text at the end. A booking card gets a round event
    // icon and a chevron, and its end text stays hidden. Inner widgets are stored as dynamic
    // properties so draw() can reach them through the card.
    const auto attention = [&](bool conversation, int i) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(theme::space::md);
        QWidget *lead = nullptr;
        if (!conversation) {
            auto *icon = new MobileIcon(kit::Icon::event, 20, [] { return theme::AppTheme::scheme().primary; }, inner,
                                        [] { return theme::withAlpha(theme::AppTheme::scheme().primary, 0.12); }, 40);
            icon->setRound(true);
            lead = icon;
        } else {
            lead = new QWidget(inner);
            lead->setFixedSize(40, 40);
            auto *l = new QVBoxLayout(lead);
            l->setContentsMargins(0, 0, 0, 0);
        }
        row->addWidget(lead);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(theme::space::xxs);
        auto *title = new ElidedLine(15, 700, theme::colorOf(theme::Role::onSurface), inner);
        title->setObjectName(u"attentionTitle"_s);
        auto *sub = new ElidedLine(13, 400, faint, inner);
        texts->addWidget(title);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        kit::Text *end = text({}, 12, 400, faint, inner);
        if (!conversation) {
            row->addWidget(new MobileIcon(kit::Icon::chevronRight, 18, faint, inner));
            end->hide();
        } else {
            row->addWidget(end);
        }
        QPointer<TodayBody> self(this);
        // The index is looked up in the current list at tap time and bounds-checked, because a
        // later load may have shortened the list since the card was drawn.
        auto *card = new MobileCard(inner, theme::space::md, [self, conversation, i] {
            if (!self)
                return;
            if (conversation && i < self->m_convs.size())
                self->openConversation(self->m_convs.at(i));
            else if (!conversation && i < self->m_pending.size())
                self->openBooking(self->m_pending.at(i));
        }, body);
        card->setProperty("lead", QVariant::fromValue<QObject *>(lead));
        card->setProperty("titleLine", QVariant::fromValue<QObject *>(title));
        card->setProperty("subLine", QVariant::fromValue<QObject *>(sub));
        card->setProperty("endText", QVariant::fromValue<QObject *>(end));
        column->addWidget(card);
        return card;
    };
    // All conversation cards are added to the column before all pending-booking cards, which sets
    // their order on screen.
    for (int i = 0; i < kListed; ++i)
        m_convCards.append(attention(true, i));
    for (int i = 0; i < kListed; ++i)
        m_pendingCards.append(attention(false, i));
    m_more = text({}, 12, 400, faint, body);
    m_more->setObjectName(u"todayMore"_s);
    m_more->setAlignment(Qt::AlignRight);
    column->addWidget(m_more);

    // 11.–13. What comes next today.
    column->addSpacing(theme::space::xs);
    QPointer<TodayBody> self(this);
    column->addWidget(new MobileSectionTitle(u"接下來的預約"_s, u"全部"_s, [self] {
        if (self && self->m_go)
            self->m_go(u"bookings.calendar"_s);
    }, body));
    // Created without a parent; the card it is passed to hosts it.
    auto *none = text(u"今天接下來沒有預約"_s, 14, 500, theme::colorOf(theme::Role::onSurfaceVariant), nullptr);
    m_noUpcoming = new MobileCard(none, theme::space::lg, {}, body);
    m_noUpcoming->setObjectName(u"todayNoUpcoming"_s);
    column->addWidget(m_noUpcoming);
    auto *rows = new QWidget;
    auto *rowsCol = new QVBoxLayout(rows);
    rowsCol->setContentsMargins(0, 0, 0, 0);
    rowsCol->setSpacing(0);
    for (int i = 0; i < kUpcoming; ++i) {
        // Every pooled row but the last starts with a divider; draw() resets this for the number
        // actually shown. A tap recomputes the upcoming list from m_today and the current time
        // rather than reading a stored list.
        auto *row = new TapRow(i + 1 < kUpcoming, [self, i] {
            if (!self)
                return;
            const QList<Booking> next = todayUpcoming(self->m_today, self->nowTaipei());
            if (i < next.size())
                self->openBooking(next.at(i));
        }, rows);
        row->setObjectName(u"upcomingRow"_s);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
        h->setSpacing(theme::space::md);
        auto *time = text({}, 16, 700, theme::colorOf(theme::Role::onSurface), row);
        time->setMinimumWidth(48);
        h->addWidget(time);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(theme::space::xxs);
        auto *name = new ElidedLine(15, 600, theme::colorOf(theme::Role::onSurface), row);
        name->setObjectName(u"upcomingName"_s);
        auto *service = new ElidedLine(13, 400, faint, row);
        texts->addWidget(name);
        texts->addWidget(service);
        h->addLayout(texts, 1);
        // The status is a placeholder until draw() sets each row's real status.
        auto *chip = new booking::BookingStatusChip(u"confirmed"_s, true, row);
        h->addWidget(chip);
        row->setProperty("time", QVariant::fromValue<QObject *>(time));
        row->setProperty("titleLine", QVariant::fromValue<QObject *>(name));
        row->setProperty("subLine", QVariant::fromValue<QObject *>(service));
        row->setProperty("chip", QVariant::fromValue<QObject *>(chip));
        rowsCol->addWidget(row);
        m_upcomingRows.append(row);
    }
    m_upcomingCard = new MobileCard(rows, 0, {}, body);
    m_upcomingCard->setObjectName(u"todayUpcoming"_s);
    column->addWidget(m_upcomingCard);

    // 14. Before the first answer.
    m_progress = new kit::Spinner(32, [] { return theme::AppTheme::scheme().primary; }, body);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setContent(body);
    // Viewport events feed the pull-to-refresh gesture in eventFilter.
    scroll->viewport()->installEventFilter(this);
    // The first draw runs with no data: the bare greeting, zero tiles and the spinner, with the
    // empty-state cards hidden because nothing has loaded yet.
    draw();
    drawAi();
}

QString TodayBody::shopName() const
{
    // Empty when there is no callback or the callback returns no name.
    if (m_shopName)
        if (const auto name = m_shopName())
            return *name;
    return {};
}

qint64 TodayBody::waitingCount() const
{
    // Prefers the workspace's cloud count of inbox items waiting over the list size, so the tile
    // can be larger than the number of cards listed.
    if (m_ws && m_ws->cloud())
        return m_ws->cloud()->inboxPending;
    return m_convs.size();
}

qint64 TodayBody::todayCount() const
{
    // Counts every active booking today, including completed and no-show ones, unlike
    // todayUpcoming.
    return std::count_if(m_today.begin(), m_today.end(), [](const Booking &b) { return !b.isInactive(); });
}

void TodayBody::load(std::function<void()> done)
{
    // Each call takes a new generation, so only the newest round may write results.
    const quint64 generation = ++m_generation;
    const QDateTime today = core::taipeiToday(m_ws ? m_ws->clock() : nullptr);
    // One Round is shared by all of this call's callbacks; left counts the requests still
    // outstanding, and the last one to finish applies the results.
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
    // Set before any request is sent, so the count matches the two or three callbacks that will
    // call finish.
    round->left = inbox ? 3 : 2;
    QPointer<TodayBody> self(this);
    const auto finish = [self, round, generation] {
        if (--round->left > 0)
            return;
        if (self) {
            // Counts every completed round, including stale ones, as long as the body still
            // exists.
            ++self->m_loadsFinished;
            // An older load that ends after a newer one changes nothing.
            if (generation == self->m_generation) {
                // On failure the earlier lists and m_loaded stay as they were; only the error text
                // changes, so old data stays on screen under the callout.
                if (round->failure) {
                    self->m_error = booking::bookingErrorText(*round->failure);
                } else {
                    // Newest message first; conversations with no time go after all timed ones,
                    // and the stable sort keeps the server's order among ties. For example, a
                    // timed conversation against one with no time returns true, so the timed one
                    // comes first.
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
        // done runs even for a stale round or a destroyed body, so pullRefresh's count always
        // completes.
        if (round->done)
            round->done();
    };
    // Only the first error is kept; later failures in the same round are ignored.
    const auto fail = [round](const core::ApiError &e) {
        if (!round->failure)
            round->failure = e;
    };
    // Today's bookings: the range starts and ends on the same day.
    m_data->fetchBookings(today, today, {}, this, [round, finish, fail](const core::ApiResult<QList<Booking>> &r) {
        if (r.ok())
            round->today = r.value();
        else
            fail(r.error());
        finish();
    });
    // Pending bookings from today through 60 days ahead, filtered by the "pending" status.
    m_data->fetchBookings(today, models::addDays(today, 60), u"pending"_s, this,
                          [round, finish, fail](const core::ApiResult<QList<Booking>> &r) {
                              if (r.ok())
                                  round->pending = r.value();
                              else
                                  fail(r.error());
                              finish();
                          });
    // Without inbox access only two requests go out, matching left = 2.
    if (!inbox)
        return;
    core::WorkerApi::GetOptions options;
    // Asks only for conversations in the pending status.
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

// The pull spinner stays until three things finish: the data load, the AI flag load and the
// workspace reload. done runs once the last of them is counted.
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
    // load() always calls its done callback, even when superseded, so this always counts once.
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
    // If load() finished without ever entering the loading state, no changed signal will count it,
    // so it is counted here and the slot is dropped.
    if (!m_ai->loading()) {
        disconnect(*conn);
        one();
    }
    // Without a workspace there is nothing to reload, so the third count is made at once.
    if (m_ws)
        m_ws->load(this, one);
    else
        one();
}

// These accessors read back what is on screen from the widgets themselves.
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
    // The callout keeps its last message when hidden, so the hidden state is checked first.
    return m_callout->isHidden() ? QString() : static_cast<kit::Callout *>(m_callout)->message();
}

QStringList TodayBody::attentionTitles() const
{
    QStringList out;
    // Titles come back in screen order: conversations first, then pending bookings.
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

// Recomputes every visible part from m_loaded, m_error, the three lists and the current time; it
// can run any number of times.
void TodayBody::draw()
{
    const QDateTime now = nowTaipei();
    const QDateTime today = models::dateOnly(now);
    static_cast<ElidedLine *>(m_shop)->setText(shopName());

    const QString hello = todayGreeting(now.time().hour());
    const qint64 active = todayCount();
    // Before the first success only the greeting word and a mark show; after that the active count
    // is added, or the no-bookings wording when it is zero.
    if (!m_loaded)
        m_greeting->setText(hello + u"！"_s);
    else if (active > 0)
        m_greeting->setText(hello + u"，今天有 "_s + QString::number(active) + u" 筆預約"_s);
    else
        m_greeting->setText(hello + u"，今天沒有預約"_s);

    // The message is set only when there is an error; with no error the callout is hidden and
    // keeps its old text.
    if (m_error)
        static_cast<kit::Callout *>(m_callout)
            ->setMessage(u"暫時無法讀取資料："_s + *m_error + u"（往下拉可以重新整理）"_s);
    m_callout->setVisible(bool(m_error));

    m_tileNumbers[0]->setText(QString::number(waitingCount()));
    m_tileNumbers[1]->setText(QString::number(m_pending.size()));
    m_tileNumbers[2]->setText(QString::number(active));

    // All-clear needs a successful load first, so it never shows during the first load or after an
    // initial failure.
    m_allClear->setVisible(m_loaded && m_convs.isEmpty() && m_pending.isEmpty());
    for (int i = 0; i < kListed; ++i) {
        MobileCard *card = m_convCards[i];
        card->setVisible(i < m_convs.size());
        if (i >= m_convs.size())
            continue;
        const Conversation &c = m_convs[i];
        auto *lead = qobject_cast<QWidget *>(card->property("lead").value<QObject *>());
        // The avatar is rebuilt only when the name or picture changes or none exists, so pictures
        // are not recreated on every draw. It ignores the mouse so taps reach the card.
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
        // Relative time is measured against the workspace clock when there is one, otherwise the
        // system clock.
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
    // Counts the items beyond the cards in each list, each part clamped to 0..999. For example,
    // with three cards per list, five conversations and two pending bookings give 2 + 0 = 2.
    const qint64 extra = std::clamp<qint64>(m_convs.size() - kListed, 0, 999) +
                         std::clamp<qint64>(m_pending.size() - kListed, 0, 999);
    m_more->setText(u"還有 "_s + QString::number(extra) + u" 項，請到對話或預約查看"_s);
    m_more->setVisible(m_convs.size() > kListed || m_pending.size() > kListed);

    const QList<Booking> next = todayUpcoming(m_today, now);
    // The empty note shows only after a load; before the first load neither it nor the list card
    // is visible.
    m_noUpcoming->setVisible(m_loaded && next.isEmpty());
    m_upcomingCard->setVisible(!next.isEmpty());
    for (int i = 0; i < kUpcoming; ++i) {
        QWidget *row = m_upcomingRows[i];
        row->setVisible(i < next.size());
        if (i >= next.size())
            continue;
        // Only rows followed by another shown row keep a divider, so the last shown row has none.
        static_cast<TapRow *>(row)->setLine(i + 1 < next.size());
        const Booking &b = next[i];
        auto *time = qobject_cast<kit::Text *>(row->property("time").value<QObject *>());
        time->setText(hhmm(b.start()));
        // The first upcoming time is drawn in the primary colour and the rest in the normal text
        // colour.
        time->setColor(i == 0 ? theme::colorOf(theme::Role::primary) : theme::colorOf(theme::Role::onSurface));
        static_cast<ElidedLine *>(row->property("titleLine").value<QObject *>())->setText(nameOr(b.customerName));
        QString line = b.serviceLabel();
        if (!b.resourceName.isEmpty())
            line += u" · "_s + b.resourceName;
        static_cast<ElidedLine *>(row->property("subLine").value<QObject *>())->setText(line);
        qobject_cast<booking::BookingStatusChip *>(row->property("chip").value<QObject *>())->setStatus(b.status);
    }
    // The spinner shows only until the first success or the first error.
    m_progress->setVisible(!m_loaded && !m_error);
}

void TodayBody::drawAi()
{
    // enabled is an optional: no value means not yet known, and then an error text takes
    // precedence over the loading text.
    const auto &enabled = m_ai->enabled();
    QString line;
    if (!enabled)
        line = m_ai->error() ? *m_ai->error() : u"讀取中…"_s;
    else if (*enabled)
        line = u"自動回覆中"_s;
    else
        line = u"已暫停，顧客訊息等你回覆"_s;
    m_aiLine->setText(line);
    // An unknown value is treated as off for the icon colours and the switch.
    const bool on = enabled.value_or(false);
    if (on)
        m_aiIcon->setColors([] { return theme::AppTheme::scheme().primary; },
                            [] { return theme::withAlpha(theme::AppTheme::scheme().primary, 0.12); });
    else
        m_aiIcon->setColors(faint, [] { return theme::AppTheme::tokens().fillMuted; });
    // The switch is shown only once the value is known and the controller reports edit rights.
    m_aiSwitch->setVisible(enabled.has_value() && m_ai->canEdit());
    m_aiSwitch->setChecked(on);
}

void TodayBody::openBooking(const Booking &b)
{
    QPointer<TodayBody> self(this);
    // On failure a snack shows the reason and the page reloads, since the booking may have changed
    // or gone.
    const auto fail = [self](const QString &why) {
        if (!self)
            return;
        booking::showBookingSnack(self, u"無法開啟這筆預約："_s + why, {}, {}, true);
        self->load();
    };
    const auto show = [self, b, fail] {
        if (!self)
            return;
        // Booking metadata must be loaded before the sheet can open; if loading it failed, its
        // error text is shown.
        if (!self->m_data->loaded()) {
            fail(self->m_data->error() ? booking::bookingErrorText(*self->m_data->error()) : u"發生錯誤"_s);
            return;
        }
        // Closing the sheet reloads the page so changes made in it appear.
        auto *sheet = booking::showBookingDetail(self, self->m_data, b, [self] {
            if (self)
                self->load();
        });
        if (!sheet)
            fail(u"發生錯誤"_s);
    };
    // Metadata is loaded on demand the first time, then show runs; later taps open the sheet at
    // once.
    if (!m_data->loaded())
        m_data->loadMeta(false, show);
    else
        show();
}

void TodayBody::openConversation(const Conversation &c)
{
    // The open request carries the current workspace id, or an empty id without one, and is
    // recorded before navigating to the inbox.
    const QString shop = m_ws && m_ws->workspace() ? m_ws->workspace()->id : QString();
    core::OpenRequest::conversation().request(shop, c.id);
    if (m_go)
        m_go(u"inbox.all"_s);
}

// Viewport events go to the pull gesture and are not consumed. The only other object watched is
// the shop line, and only when a switcher exists; there a mouse release switches shops and is
// consumed.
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
