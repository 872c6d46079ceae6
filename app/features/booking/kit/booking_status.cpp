/*
 * Maps booking status keys to display words, colour tones and a painted chip, turns API errors
 * into user messages and classifies them, and formats prices, durations, dates and times. Lookups
 * go through one table of nine statuses. An unknown key shows the key itself as its label, with no
 * description, and takes the same tone as cancelled or expired. The chip's size and its painting
 * share the same paddings, dot size and font, so the label fits the size hint.
 */
#include "features/booking/kit/booking_status.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/colors.h"
#include "theme/text_styles.h"
#include "widgets/common/text.h"

#include <QLocale>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

struct StatusWords {
    const char16_t *status;
    const char16_t *label;
    const char16_t *describe;
};

// wordsOf scans this table in order and returns the first match.
constexpr std::array<StatusWords, 9> kStatuses{{
    {u"held", u"暫保中", u"顧客正在 LINE 內確認，逾時自動釋出"},
    {u"pending", u"待確認", u"等待店家確認"},
    {u"confirmed", u"已確認", u"預約成立"},
    {u"checked_in", u"已報到", u"顧客已到店"},
    {u"completed", u"已完成", u"服務已完成"},
    {u"no_show", u"未到", u"顧客未到店"},
    {u"rejected", u"已拒絕", u"店家已拒絕，時段已釋出"},
    {u"cancelled", u"已取消", u"已取消，時段已釋出"},
    {u"expired", u"已逾期", u"未在期限內確認，自動失效"},
}};

const StatusWords *wordsOf(const QString &status)
{
    for (const StatusWords &w : kStatuses) {
        if (status == QStringView(w.status))
            return &w;
    }
    return nullptr;
}

const std::array<QString, 7> kWeekSigns{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so Monday maps to index 0.
QString weekSign(const QDateTime &date)
{
    return kWeekSigns[std::size_t(date.date().dayOfWeek() - 1)];
}

// Falls back to base when a scheme role is unset, i.e. an invalid QColor.
QColor orBase(const QColor &c, const QColor &base)
{
    return c.isValid() ? c : base;
}

} // namespace

QString BookingStatus::label(const QString &status)
{
    const StatusWords *w = wordsOf(status);
    return w ? QString::fromUtf16(w->label) : status;
}

QString BookingStatus::describe(const QString &status)
{
    const StatusWords *w = wordsOf(status);
    return w ? QString::fromUtf16(w->describe) : QString();
}

// The last member is true only for rejected and for the fallthrough, which covers cancelled,
// expired and unknown keys.
BookingTone BookingTone::of(const QString &status)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    const QColor secondaryText = orBase(s.onSurfaceVariant, s.onSurface);
    const QColor container = orBase(s.surfaceContainer, s.surface);
    if (status == "held"_L1)
        return {t.fillMuted, secondaryText, t.textFaint, false};
    if (status == "pending"_L1)
        return {t.warningSoft, t.warningInk, t.warning, false};
    if (status == "confirmed"_L1)
        return {t.successSoft, t.successInk, t.success, false};
    if (status == "checked_in"_L1)
        return {t.infoSoft, t.infoInk, t.info, false};
    if (status == "completed"_L1)
        return {orBase(s.secondaryContainer, s.secondary), orBase(s.onSecondaryContainer, s.onSecondary), s.secondary,
                false};
    if (status == "no_show"_L1)
        return {orBase(s.errorContainer, s.error), orBase(s.onErrorContainer, s.onError), s.error, false};
    if (status == "rejected"_L1)
        return {container, secondaryText, theme::withAlpha(s.error, 0.6), true};
    return {container, secondaryText, t.textFaint, true};
}

BookingStatusChip::BookingStatusChip(const QString &status, bool compact, QWidget *parent)
    : QWidget(parent), m_compact(compact)
{
    setStatus(status);
}

void BookingStatusChip::setStatus(const QString &status)
{
    m_status = status;
    const QString tip = BookingStatus::describe(status);
    setToolTip(kit::plainToolTip(tip));
    setAccessibleName(BookingStatus::label(status));
    updateGeometry();
    update();
}

QSize BookingStatusChip::sizeHint() const
{
    return chipSize(m_status, m_compact);
}

// Width is the padding on both sides, the 7px dot, a 6px gap and the label's advance; height is
// the padding plus the taller of the line height and the dot. A compact chip with a 30px label is
// 8*2+7+6+30 = 59 wide.
QSize BookingStatusChip::chipSize(const QString &status, bool compact)
{
    const QFont f = theme::font(compact ? theme::TextStyle::labelSmall : theme::TextStyle::labelMedium, 0, 600);
    const QFontMetrics fm(f);
    const int padX = compact ? 8 : 9;
    const int padY = compact ? 2 : 4;
    const int textH = int(std::ceil(fm.height() * 1.0));
    return {padX * 2 + 7 + 6 + fm.horizontalAdvance(BookingStatus::label(status)), padY * 2 + std::max(textH, 7)};
}

void BookingStatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChip(&p, QRectF(rect()), m_status, m_compact);
}

void BookingStatusChip::paintChip(QPainter *p, const QRectF &area, const QString &status, bool compact)
{
    const BookingTone tone = BookingTone::of(status);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset and a radius of half the height make a pill.
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(Qt::NoPen);
    p->setBrush(tone.background);
    p->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const int padX = compact ? 8 : 9;
    p->setBrush(tone.accent);
    // The dot is centred vertically. The text starts after the dot and its 6px gap, and its width
    // subtracts both paddings and those 13px.
    p->drawEllipse(QRectF(area.x() + padX, area.y() + (area.height() - 7) / 2.0, 7, 7));
    p->setPen(tone.foreground);
    p->setFont(theme::font(compact ? theme::TextStyle::labelSmall : theme::TextStyle::labelMedium, 0, 600));
    p->drawText(QRectF(area.x() + padX + 7 + 6, area.y(), area.width() - padX * 2 - 13, area.height()),
                Qt::AlignVCenter | Qt::AlignLeft, BookingStatus::label(status));
    p->restore();
}

// Specific error codes are matched first, then a 401 status. Any other API exception uses the
// server's message, and other error kinds go to core::errorText.
QString bookingErrorText(const core::ApiError &error)
{
    if (const auto *api = std::get_if<core::ApiException>(&error)) {
        if (api->error == "slot_taken"_L1)
            return u"這個時段剛剛被訂走了，請改選其他時段。"_s;
        if (api->error == "conflict"_L1)
            return u"資料已被其他人更新，已重新整理，請再試一次。"_s;
        if (api->status == 401)
            return u"雲端客服憑證失效，請稍後再試或重新登入。"_s;
        return api->message;
    }
    return core::errorText(error);
}

bool isChangedElsewhere(const core::ApiError &error)
{
    const auto *api = std::get_if<core::ApiException>(&error);
    return api && api->error == "conflict"_L1;
}

bool isSlotTaken(const core::ApiError &error)
{
    const auto *api = std::get_if<core::ApiException>(&error);
    // Any 409 that is not a conflict also counts here, so isSlotTaken and isInUse can both be true
    // for the same error.
    return api && (api->error == "slot_taken"_L1 || (api->status == 409 && api->error != "conflict"_L1));
}

bool isInUse(const core::ApiError &error)
{
    const auto *api = std::get_if<core::ApiException>(&error);
    // "not_deployed" is the client's own 409 for a shop without a Worker.
    return api
           && (api->error == "in_use"_L1
               || (api->status == 409 && api->error != "conflict"_L1 && api->error != "not_deployed"_L1));
}

// The locale is built once and groups digits, so 1200 gives "NT$1,200".
QString fmtPrice(qint64 amount)
{
    static const QLocale zhTw(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    return u"NT$"_s + zhTw.toString(amount);
}

// 45 gives "45 分鐘", 120 gives "2 小時", and 90 gives "1 小時 30 分".
QString fmtMinutes(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + u" 分鐘"_s;
    const qint64 h = minutes / 60;
    const qint64 r = minutes % 60;
    if (r == 0)
        return QString::number(h) + u" 小時"_s;
    return QString::number(h) + u" 小時 "_s + QString::number(r) + u" 分"_s;
}

// Year, month and day are zero-padded to four, two and two digits.
QString fmtDateWithWeekday(const QDateTime &date)
{
    const QDate d = date.date();
    return u"%1/%2/%3（"_s.arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'))
           + weekSign(date) + u"）"_s;
}

QString fmtMonthDayWithWeekday(const QDateTime &date)
{
    const QDate d = date.date();
    return QString::number(d.month()) + u'/' + QString::number(d.day()) + u"（"_s + weekSign(date) + u"）"_s;
}

// Compares calendar days only, through dateOnly, so the time of day is ignored. Outside one day
// back to two days ahead it falls back to month/day with the weekday.
QString fmtRelativeDay(const QDateTime &date, const QDateTime &today)
{
    const qint64 days = models::dateOnly(today).daysTo(models::dateOnly(date));
    switch (days) {
    case 0: return u"今天"_s;
    case 1: return u"明天"_s;
    case 2: return u"後天"_s;
    case -1: return u"昨天"_s;
    default: return fmtMonthDayWithWeekday(date);
    }
}

QString fmtRelativeDay(const QDateTime &date)
{
    return fmtRelativeDay(date, core::taipeiToday());
}

// A missing instant shows an em dash; otherwise the instant is converted to Taipei time before
// formatting.
QString fmtInstant(const std::optional<QDateTime> &instant)
{
    if (!instant)
        return u"—"_s;
    const QDateTime t = models::toTaipei(*instant);
    const QDate d = t.date();
    return u"%1/%2/%3 "_s.arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'))
           + fmtHm(t);
}

QString fmtHm(const QDateTime &value)
{
    return u"%1:%2"_s.arg(value.time().hour(), 2, 10, QLatin1Char('0')).arg(value.time().minute(), 2, 10, QLatin1Char('0'));
}

QString fmtRange(const QDateTime &start, const QDateTime &end)
{
    return fmtHm(start) + u"–"_s + fmtHm(end);
}

// A resource's own colour wins. Otherwise the id picks one of the ten palette entries by |id| mod
// 10, so ids 3 and 13 share a colour; a missing resource or id uses entry 0.
QColor resourceColor(const std::optional<models::Resource> &resource)
{
    static const std::array<QRgb, 10> palette{0xFF06A94D, 0xFF2F6FDE, 0xFFE8590C, 0xFFC2255C, 0xFF7048E8,
                                              0xFF0B7285, 0xFFF2A900, 0xFF5C940D, 0xFF868E96, 0xFFA61E4D};
    if (resource) {
        if (const auto c = resource->colorValue())
            return *c;
    }
    const qint64 id = resource ? resource->id.value_or(0) : 0;
    return QColor::fromRgba(palette[std::size_t(std::llabs(id) % 10)]);
}

// other, and any value not listed, fall through to the layers icon.
kit::Icon resourceTypeIcon(models::ResourceType type)
{
    switch (type) {
    case models::ResourceType::staff: return kit::Icon::badge;
    case models::ResourceType::room: return kit::Icon::store;
    case models::ResourceType::seat: return kit::Icon::event;
    case models::ResourceType::equipment: return kit::Icon::tune;
    case models::ResourceType::other: break;
    }
    return kit::Icon::layers;
}

// Under 600 gives 16, under 900 gives 24, anything wider gives 32.
int bookingGutter(double windowWidth)
{
    if (windowWidth < 600)
        return 16;
    if (windowWidth < 900)
        return 24;
    return 32;
}

} // namespace booking
