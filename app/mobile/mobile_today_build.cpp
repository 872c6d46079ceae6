/*
 * Builds TodayBody's widgets once, as a scrolling column: the pull spinner, the shop line, the
 * greeting and its error callout, the AI card, three figure tiles, the attention list, the
 * upcoming list and a first-answer spinner. Every list is made at full size up front, with kListed
 * conversation cards, kListed pending cards and kUpcoming rows. Each part is kept in a member or
 * tagged on its card through dynamic properties, so later drawing can fill, show or hide it
 * without rebuilding. Tap handlers hold a QPointer to the body and read m_convs, m_pending or
 * m_today when the tap happens, so they follow data that changes after the build.
 */
#include "mobile/mobile_today_page.h"
#include "mobile/today_parts.h"

#include "features/ai/data/ai_enabled.h"
#include "features/shared/mobile_kit.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/callout.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::Booking;

namespace mobile {

using today::ElidedLine;
using today::TapRow;
using today::faint;
using today::oneLine;
using today::text;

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
    // The sides use the phone gutter; the larger bottom margin leaves room below the last card
    // when scrolled to the end.
    column->setContentsMargins(g, theme::space::lg, g, theme::space::xxl);
    column->setSpacing(theme::space::md);

    // The pull-down mark; shows while a pull refreshes.
    m_pullMark = new kit::Spinner(22, [] { return theme::AppTheme::scheme().primary; }, body);
    m_pullMark->hide();
    column->addWidget(m_pullMark, 0, Qt::AlignHCenter);

    buildShopLine(column, body);
    buildGreeting(column, body);
    buildAiCard(column, body);
    buildFigures(column, body);
    buildAttention(column, body);
    buildUpcoming(column, body);

    // A spinner before the first answer.
    m_progress = new kit::Spinner(32, [] { return theme::AppTheme::scheme().primary; }, body);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setContent(body);
    // Filtering the viewport lets the body's eventFilter see input over the scrolled content
    // itself, not only over the outer frame.
    scroll->viewport()->installEventFilter(this);
    // Both drawing passes run right after the build, so the new widgets show the data and AI state
    // the body already holds.
    draw();
    drawAi();
}

void TodayBody::buildShopLine(QVBoxLayout *column, QWidget *body)
{
    auto *shopLine = new QWidget(body);
    auto *shopRow = new QHBoxLayout(shopLine);
    shopRow->setContentsMargins(0, 0, 0, 0);
    shopRow->setSpacing(theme::space::xs);
    m_shop = new ElidedLine(14, 500, faint, shopLine);
    m_shop->setObjectName(u"todayShopLine"_s);
    m_shop->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    shopRow->addWidget(m_shop, 1);
    // With switching offered, the name loses its stretch and a trailing stretch takes the spare
    // room, so the chevron sits just after the name instead of at the far right. The whole line
    // then takes its taps through the body's event filter.
    if (m_switchShop) {
        shopRow->setStretch(0, 0);
        shopRow->addWidget(new MobileIcon(kit::Icon::expandMore, theme::size::iconSmall, faint, shopLine));
        shopRow->addStretch(1);
        shopLine->setCursor(Qt::PointingHandCursor);
        shopLine->installEventFilter(this);
        shopLine->setObjectName(u"todayShopSwitch"_s);
    }
    column->addWidget(shopLine);
}

void TodayBody::buildGreeting(QVBoxLayout *column, QWidget *body)
{
    // The greeting, then the error callout.
    m_greeting = text({}, 26, 700, theme::colorOf(theme::Role::onSurface), body);
    m_greeting->setObjectName(u"todayGreeting"_s);
    m_greeting->setWordWrap(true);
    column->addWidget(m_greeting);

    auto *callout = new kit::Callout({}, kit::StatusTone::danger, kit::Icon::cloudOff, {}, nullptr, body);
    callout->setObjectName(u"todayError"_s);
    callout->hide();
    m_callout = callout;
    column->addWidget(callout);
}

void TodayBody::buildAiCard(QVBoxLayout *column, QWidget *body)
{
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
    // The switch starts hidden, so it can't be tapped before the AI drawing shows it.
    m_aiSwitch->hide();
    connect(m_aiSwitch, &QAbstractButton::clicked, this, [this] {
        // The click has already flipped the switch, so isChecked is the wanted value. It is then
        // set back to the controller's value, where value_or(false) treats an unknown setting as
        // off.
        const bool wanted = m_aiSwitch->isChecked();
        // The switch shows the controller's value until the save says otherwise.
        m_aiSwitch->setChecked(m_ai->enabled().value_or(false));
        widgets::setAiEnabled(this, wanted, widgets::saveThrough(m_ai));
    });
    aiRow->addWidget(m_aiSwitch);
    column->addWidget(new MobileCard(ai, theme::space::lg, {}, body));
}

// The three figures.
void TodayBody::buildFigures(QVBoxLayout *column, QWidget *body)
{
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(theme::space::sm);
    // Index i ties a label, its colour and the tap action together, so all three lists must keep
    // the same order.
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
        // With no m_go, the tap does nothing at all. Tile 0 opens the inbox. Tile 1 opens the
        // pending booking itself when exactly one waits, e.g. one pending booking opens it, while
        // two open the calendar. Tile 2 always opens the calendar.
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
        // m_tiles and m_tileNumbers are filled in the same 0 to 2 order, so one index reaches both
        // a card and its number.
        m_tiles.append(card);
        m_tileNumbers.append(number);
        tiles->addWidget(card, 1);
    }
    column->addLayout(tiles);
}

// What needs handling.
void TodayBody::buildAttention(QVBoxLayout *column, QWidget *body)
{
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

    // All conversation cards are added before all pending cards, so conversations always list
    // above bookings.
    for (int i = 0; i < kListed; ++i) {
        m_convCards.append(attentionCard(true, i, body));
        column->addWidget(m_convCards.last());
    }
    for (int i = 0; i < kListed; ++i) {
        m_pendingCards.append(attentionCard(false, i, body));
        column->addWidget(m_pendingCards.last());
    }
    m_more = text({}, 12, 400, faint, body);
    m_more->setObjectName(u"todayMore"_s);
    m_more->setAlignment(Qt::AlignRight);
    column->addWidget(m_more);
}

MobileCard *TodayBody::attentionCard(bool conversation, int i, QWidget *body)
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    QWidget *lead = nullptr;
    // Booking cards lead with a round event icon. Conversation cards get an empty 40×40 box with a
    // zero-margin layout, so their rows line up with the booking rows.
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
    // The end text is added only to conversation rows; booking rows hide it and end in a chevron
    // instead.
    kit::Text *end = text({}, 12, 400, faint, inner);
    if (!conversation) {
        row->addWidget(new MobileIcon(kit::Icon::chevronRight, 18, faint, inner));
        end->hide();
    } else {
        row->addWidget(end);
    }
    QPointer<TodayBody> self(this);
    auto *card = new MobileCard(inner, theme::space::md, [self, conversation, i] {
        if (!self)
            return;
        // The index is checked against the current list when the tap happens, so a card beyond the
        // list's length does nothing.
        if (conversation && i < self->m_convs.size())
            self->openConversation(self->m_convs.at(i));
        else if (!conversation && i < self->m_pending.size())
            self->openBooking(self->m_pending.at(i));
    }, body);
    // The card's parts are stored as QObject pointers under these property names, so any code that
    // fills the card must read the same names.
    card->setProperty("lead", QVariant::fromValue<QObject *>(lead));
    card->setProperty("titleLine", QVariant::fromValue<QObject *>(title));
    card->setProperty("subLine", QVariant::fromValue<QObject *>(sub));
    card->setProperty("endText", QVariant::fromValue<QObject *>(end));
    return card;
}

// What comes next today.
void TodayBody::buildUpcoming(QVBoxLayout *column, QWidget *body)
{
    column->addSpacing(theme::space::xs);
    QPointer<TodayBody> self(this);
    column->addWidget(new MobileSectionTitle(u"接下來的預約"_s, u"全部"_s, [self] {
        if (self && self->m_go)
            self->m_go(u"bookings.calendar"_s);
    }, body));
    auto *none = text(u"今天接下來沒有預約"_s, 14, 500, theme::colorOf(theme::Role::onSurfaceVariant), nullptr);
    m_noUpcoming = new MobileCard(none, theme::space::lg, {}, body);
    m_noUpcoming->setObjectName(u"todayNoUpcoming"_s);
    column->addWidget(m_noUpcoming);
    auto *rows = new QWidget;
    auto *rowsCol = new QVBoxLayout(rows);
    rowsCol->setContentsMargins(0, 0, 0, 0);
    rowsCol->setSpacing(0);
    for (int i = 0; i < kUpcoming; ++i) {
        QWidget *row = upcomingRow(i, rows);
        rowsCol->addWidget(row);
        m_upcomingRows.append(row);
    }
    m_upcomingCard = new MobileCard(rows, 0, {}, body);
    m_upcomingCard->setObjectName(u"todayUpcoming"_s);
    column->addWidget(m_upcomingCard);
}

QWidget *TodayBody::upcomingRow(int i, QWidget *rows)
{
    QPointer<TodayBody> self(this);
    // The first argument is true for every row except the last; with kUpcoming at 3, rows 0 and 1
    // get true and row 2 gets false.
    auto *row = new TapRow(i + 1 < kUpcoming, [self, i] {
        if (!self)
            return;
        // The list is computed again from m_today and the current time when the tap happens, so
        // the tap opens whichever booking holds that position now, even if time has passed since
        // the last draw.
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
    // The chip starts as "confirmed"; its real status is set later through the "chip" property.
    auto *chip = new booking::BookingStatusChip(u"confirmed"_s, true, row);
    h->addWidget(chip);
    row->setProperty("time", QVariant::fromValue<QObject *>(time));
    row->setProperty("titleLine", QVariant::fromValue<QObject *>(name));
    row->setProperty("subLine", QVariant::fromValue<QObject *>(service));
    row->setProperty("chip", QVariant::fromValue<QObject *>(chip));
    return row;
}

} // namespace mobile
