/*
 * Paints one booking as a clickable rounded tile: a date block on the left, a status pill on the
 * right (with amount and confirmation note beneath it), and text lines in between. lines()
 * produces the texts used for the accessible name, the height in sizeHint and the painting, so all
 * three agree. A compact tile drops the booking code, the answers and the notes under the pill.
 * Whether the booking is still to come is decided once, against the time given at construction,
 * and only changes the date block's colours.
 */
#include "features/customers/public/customer_booking_tile.h"

#include "features/shared/customer_views.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/format.h"
#include "widgets/common/status_pill.h"

#include <QLocale>
#include <QPainter>

using namespace Qt::StringLiterals;
using models::inbox::UpcomingBooking;

namespace widgets {

namespace {
constexpr int kTileRadius = 10;
} // namespace

// A booking without a start time counts as not to come, so its date block uses the neutral
// colours.
CustomerBookingTile::CustomerBookingTile(const UpcomingBooking &booking, bool compact, const QDateTime &now,
                                         QWidget *parent)
    : QAbstractButton(parent), m_booking(booking), m_compact(compact),
      m_future(booking.startAt && *booking.startAt > now)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(lines().value(0));
    // Colours are read from the theme at paint time, so a repaint is enough to follow a theme
    // change.
    theme::whenThemeChanges(this, [this] { update(); });
}

// Always returns at least two entries: the time (or "—") with the service, then the staff and code
// line, which may be empty. Up to kMaxAnswers "label：answer" lines follow when the tile isn't
// compact.
QStringList CustomerBookingTile::lines() const
{
    const UpcomingBooking &b = m_booking;
    QString when = b.startAt ? QLocale(u"zh_TW"_s).toString(*b.startAt, u"ddd HH:mm"_s) : u"—"_s;
    if (!b.serviceName.isEmpty())
        when += u" · "_s + b.serviceName;
    QStringList who;
    if (!b.staffName.isEmpty())
        who << b.staffName;
    if (!m_compact && !b.code.isEmpty())
        who << u"代碼 "_s + b.code;
    QStringList out{when, who.join(u" · "_s)};
    if (!m_compact)
        for (qsizetype i = 0; i < b.fields.size() && i < kMaxAnswers; ++i)
            out << b.fields.at(i).first + u"："_s + b.fields.at(i).second;
    return out;
}

// Height is two paddings plus the main line, one small line for a non-empty second entry, and one
// small line per answer. For example, an empty staff line and two answers give 2·pad + main +
// 2·small, with 56 as the floor.
QSize CustomerBookingTile::sizeHint() const
{
    const QStringList l = lines();
    const int line = int(theme::lineHeightPx(theme::TextStyle::bodyMedium));
    const int small = int(theme::lineHeightPx(theme::TextStyle::bodySmall));
    int h = theme::space::smMd * 2 + line;
    if (!l.at(1).isEmpty())
        h += small;
    h += int(l.size() - 2) * small;
    return {320, std::max(h, 56)};
}

QSize CustomerBookingTile::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

void CustomerBookingTile::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CustomerBookingTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CustomerBookingTile::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const UpcomingBooking &b = m_booking;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border inside the widget instead of half-clipped at
    // its edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hasFocus() ? QPen(tokens.focusRing, 1.5) : QPen(tokens.border, 1));
    p.setBrush(m_hover ? tokens.hover : scheme.surface);
    p.drawRoundedRect(box, kTileRadius, kTileRadius);

    const int pad = theme::space::smMd;
    // Date block.
    const theme::GroupTint group = tokens.groupColor(u"bookings"_s);
    // The date block is at most 48 high and shrinks with a shorter tile.
    const QRect date(pad, pad, kDateWidth, std::min(height() - 2 * pad, 48));
    p.setPen(Qt::NoPen);
    p.setBrush(m_future ? group.soft : scheme.surfaceContainerHigh);
    p.drawRoundedRect(date, 8, 8);
    const QColor dateInk = m_future ? group.color : scheme.onSurfaceVariant;
    p.setPen(dateInk);
    p.setFont(theme::font(theme::TextStyle::labelSmall));
    p.drawText(QRect(date.left(), date.top() + 3, date.width(), 14), Qt::AlignCenter,
               b.startAt ? QString::number(b.startAt->date().month()) + u" 月"_s : QString());
    p.setFont(theme::font(theme::TextStyle::titleMedium, 18, 700));
    p.drawText(QRect(date.left(), date.top() + 16, date.width(), date.height() - 18), Qt::AlignCenter,
               b.startAt ? QString::number(b.startAt->date().day()) : u"—"_s);

    // Status column.
    const kit::StatusTone tone = bookingTone(b.status);
    const QSize pill = kit::StatusPill::pillSize(b.statusLabel(), false, true);
    const int right = width() - pad;
    kit::StatusPill::paintPill(&p, QRectF(right - pill.width(), pad, pill.width(), pill.height()), b.statusLabel(),
                               tone, std::nullopt, true);
    // statusWidth grows to the widest of the pill, the amount and the note, so the text column
    // ends before all of them.
    int statusWidth = pill.width();
    if (!m_compact) {
        p.setFont(theme::font(theme::TextStyle::bodySmall));
        const QFontMetrics fm(p.font());
        int y = pad + pill.height() + 2;
        if (b.amount) {
            const QString amount = kit::fmtMoney(double(*b.amount));
            statusWidth = std::max(statusWidth, fm.horizontalAdvance(amount));
            p.setPen(scheme.onSurfaceVariant);
            p.drawText(QRect(right - 160, y, 160, fm.height()), Qt::AlignRight | Qt::AlignVCenter, amount);
            y += fm.height();
        }
        // The note appears only for confirmed bookings that also have a customer confirmation
        // time.
        if (b.customerConfirmedAt && b.status == u"confirmed"_s) {
            const QString sure = u"顧客已確認會到"_s;
            statusWidth = std::max(statusWidth, fm.horizontalAdvance(sure));
            p.setPen(tokens.success);
            p.drawText(QRect(right - 160, y, 160, fm.height()), Qt::AlignRight | Qt::AlignVCenter, sure);
        }
    }

    // Main column.
    const int left = date.right() + 1 + theme::space::md;
    // Clamped at zero so a very narrow tile elides to nothing instead of passing a negative width.
    const int textWidth = std::max(0, right - statusWidth - theme::space::sm - left);
    const QStringList l = lines();
    int y = pad;
    const QFont main = theme::font(theme::TextStyle::bodyMedium, 0, 600);
    const int mainLine = int(theme::lineHeightPx(theme::TextStyle::bodyMedium));
    p.setFont(main);
    p.setPen(scheme.onSurface);
    p.drawText(QRect(left, y, textWidth, mainLine), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(main).elidedText(l.at(0), Qt::ElideRight, textWidth));
    y += mainLine;
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const int smallLine = int(theme::lineHeightPx(theme::TextStyle::bodySmall));
    p.setFont(small);
    // Empty entries are skipped without advancing y, matching sizeHint, which also counts no line
    // for an empty second entry.
    for (qsizetype i = 1; i < l.size(); ++i) {
        if (l.at(i).isEmpty())
            continue;
        p.setPen(i == 1 ? scheme.onSurface : scheme.onSurfaceVariant);
        p.drawText(QRect(left, y, textWidth, smallLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(l.at(i), Qt::ElideRight, textWidth));
        y += smallLine;
    }
}

} // namespace widgets
