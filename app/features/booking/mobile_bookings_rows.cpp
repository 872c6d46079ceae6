/*
 * Builds the text and painted parts of the phone bookings page. Free functions format the week
 * subtitle, the day titles and HH:MM times. DayRowsModel holds the chosen day's rows,
 * DayRowsDelegate paints each row by its kind, and DayChip paints one day button of the week
 * strip. Model and delegate meet through the Row struct: paint casts the index's model back to
 * DayRowsModel and reads rowAt, while sizeHint needs only KindRole. setRows uses sameRow and
 * paintsAlike to choose between a full reset and per-row dataChanged. DayChip redraws when setDay
 * changes its state or when the theme changes.
 */
#include "features/booking/mobile_bookings_rows.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "features/shared/mobile_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::Booking;

namespace mobile {

namespace {

// Width of the status-coloured bar painted down a booking card's left edge.
constexpr int kBarWidth = 5;
// Width of the column that stacks the start time over the end time; name and service text start
// after it.
constexpr int kTimeWidth = 46;
// Inner padding of a booking card, used at the top and right and, less two pixels, after the bar.
constexpr int kCardPad = 14;
constexpr int kChipRadius = 14;
constexpr int kDot = 5;

// Note shown as the desktop row; it is also the text that row's data() returns for accessibility.
QString deskNote()
{
    return u"服務項目、營業時間與預約規則請在電腦版設定"_s;
}

// A name that is empty or only whitespace falls back to a generic customer word, so a card never
// shows a blank name.
QString nameOr(const QString &name)
{
    return name.trimmed().isEmpty() ? u"顧客"_s : name;
}

// Keeps only the last character of the weekday label for the short forms in the day title and the
// strip.
QString weekChar(const QDateTime &day)
{
    return models::weekdayLabel(day).right(1);
}

QString monthDay(const QDateTime &day)
{
    return QString::number(day.date().month()) + u" 月 "_s + QString::number(day.date().day()) + u" 日"_s;
}

// Service label, followed by " · " and the resource name only when a resource is set.
QString serviceLine(const Booking &b)
{
    QString line = b.serviceLabel();
    if (!b.resourceName.isEmpty())
        line += u" · "_s + b.resourceName;
    return line;
}

// Decides whether a reloaded row would paint the same as the old one. It compares only the fields
// the card and its text show, plus version. Non-booking rows match on kind and count alone.
bool paintsAlike(const DayRowsModel::Row &a, const DayRowsModel::Row &b)
{
    if (a.kind != b.kind || a.count != b.count)
        return false;
    if (a.kind != DayRowsModel::Kind::booking)
        return true;
    const Booking &x = a.booking;
    const Booking &y = b.booking;
    return x.version == y.version && x.status == y.status && x.startAt == y.startAt && x.endAt == y.endAt &&
           x.customerName == y.customerName && x.resourceName == y.resourceName && x.serviceLabel() == y.serviceLabel();
}

// Row identity: same kind and, for bookings, the same id. setRows uses it to decide whether a
// reload only refreshes rows in place.
bool sameRow(const DayRowsModel::Row &a, const DayRowsModel::Row &b)
{
    return a.kind == b.kind && (a.kind != DayRowsModel::Kind::booking || a.booking.id == b.booking.id);
}

QPainterPath cardPath(const QRectF &box)
{
    QPainterPath path;
    path.addRoundedRect(box, metric::cardRadius, metric::cardRadius);
    return path;
}

// Fills the surface colour first, then lays the hover tint over it and draws a 1px border at the
// themed opacity.
void paintCard(QPainter *p, const QPainterPath &path, bool hover)
{
    p->fillPath(path, theme::AppTheme::scheme().surface);
    if (hover)
        p->fillPath(path, theme::AppTheme::tokens().hover);
    p->setPen(QPen(theme::withAlpha(theme::AppTheme::tokens().border, metric::cardBorderOpacity), 1));
    p->drawPath(path);
}

// Up to two lines of text in the width, the last cut with an ellipsis.
void drawTwoLines(QPainter *p, const QRectF &box, const QString &text, const QFont &font)
{
    // The box height is not used; lines are placed from box.y at the font's line spacing.
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        lines.append({line.textStart(), line.textLength()});
        // Layout stops after two lines. Text that needs more is handled by the elide below.
        if (lines.size() == 2)
            break;
    }
    layout.endLayout();
    p->setFont(font);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        // The last drawn line takes the rest of the text from its start to the end, not just its
        // own layout length. If a service label wraps to three lines, line two holds lines two and
        // three joined, trimmed, and is then elided, so the cut shows as an ellipsis. A
        // single-line text is also "last" and is elided only when it exceeds the width.
        QString piece = last ? text.mid(lines[i].first) : text.mid(lines[i].first, lines[i].second);
        if (last)
            piece = fm.elidedText(piece.trimmed(), Qt::ElideRight, box.width());
        p->drawText(QRectF(box.x(), box.y() + i * fm.lineSpacing(), box.width(), fm.lineSpacing()),
                    Qt::AlignLeft | Qt::AlignVCenter, piece);
    }
}

} // namespace

QString bookingsWeekSubtitle(const QDateTime &weekStart)
{
    // Spans seven days from weekStart: a weekStart of Dec 14 ends on Dec 20.
    return monthDay(weekStart) + u" – "_s + monthDay(models::addDays(weekStart, 6));
}

QString bookingsDayTitle(const QDateTime &day, const QDateTime &today)
{
    const QString title = QString::number(day.date().month()) + u'/' + QString::number(day.date().day()) + u"（"_s +
                          weekChar(day) + u"）"_s;
    // Compares calendar dates without times. With today 12/15, day 12/16 gives 1 and gets the
    // tomorrow prefix; any gap beyond one day gets no prefix.
    switch (models::dateOnly(today).daysTo(models::dateOnly(day))) {
    case 0:
        return u"今天 · "_s + title;
    case 1:
        return u"明天 · "_s + title;
    case -1:
        return u"昨天 · "_s + title;
    default:
        return title;
    }
}

QString bookingsClock(const QDateTime &taipei)
{
    // Zero-pads to two digits, so 9:05 becomes "09:05". The time is used as given, with no zone
    // conversion here.
    const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    return two(taipei.time().hour()) + u':' + two(taipei.time().minute());
}

// --- the rows

void DayRowsModel::setRows(QList<Row> rows)
{
    // Any change in length, or any row with a different identity at the same position, forces a
    // full model reset.
    bool same = rows.size() == m_rows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = sameRow(rows.at(i), m_rows.at(i));
    if (!same) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same rows again (a reload): repaint only those that changed.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The likeness check must run before the overwrite, because afterwards m_rows[i] already
        // holds the new row.
        const bool alike = paintsAlike(m_rows.at(i), rows.at(i));
        m_rows[i] = rows.at(i);
        // For example, three reloaded bookings where only one changed status emit one dataChanged,
        // for that row only.
        if (!alike)
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

const DayRowsModel::Row *DayRowsModel::rowAt(int row) const
{
    // Out-of-range rows, negative ones included, give nullptr; data() and the delegate both rely
    // on this check.
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int DayRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DayRowsModel::data(const QModelIndex &index, int role) const
{
    const Row *row = rowAt(index.row());
    if (!row || !index.isValid())
        return {};
    switch (role) {
    // The delegate's sizeHint reads only this role to pick a height.
    case KindRole:
        return int(row->kind);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (row->kind) {
        case Kind::empty:
            return u"這天沒有預約"_s;
        case Kind::cancelled:
            return QString(u"另有 "_s + QString::number(row->count) + u" 筆已取消"_s);
        case Kind::desktop:
            return deskNote();
        case Kind::booking:
            // Spoken and display text for a booking: start time, name, service line and status
            // label, joined by full-width commas. Any other role, BookingRole included, returns an
            // empty QVariant.
            return QString(bookingsClock(row->booking.start()) + u' ' + nameOr(row->booking.customerName) + u'，' +
                           serviceLine(row->booking) + u'，' + booking::BookingStatus::label(row->booking.status));
        }
        break;
    default:
        break;
    }
    return {};
}

QSize DayRowsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Falls back to 360 px when the view has not yet given the option a width.
    const int width = option.rect.width() > 0 ? option.rect.width() : 360;
    switch (DayRowsModel::Kind(index.data(DayRowsModel::KindRole).toInt())) {
    case DayRowsModel::Kind::booking:
        return {width, kCardHeight};
    case DayRowsModel::Kind::empty:
        return {width, kEmptyHeight};
    case DayRowsModel::Kind::cancelled:
    case DayRowsModel::Kind::desktop:
        return {width, kNoteHeight};
    }
    // Reached only for a kind value outside the enum; it is treated like a note.
    return {width, kNoteHeight};
}

void DayRowsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Painting reads the Row straight from DayRowsModel, so another model type paints nothing.
    const auto *model = qobject_cast<const DayRowsModel *>(index.model());
    const DayRowsModel::Row *row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Rows are inset by the gutter at the sides and by xs above and below, which leaves the gap
    // between stacked cards.
    const QRectF area = QRectF(option.rect).adjusted(metric::gutter, theme::space::xs, -metric::gutter,
                                                     -theme::space::xs);
    switch (row->kind) {
    case DayRowsModel::Kind::empty: {
        // The half-pixel inset puts the 1px border on pixel centres so it stays crisp.
        const QPainterPath path = cardPath(area.adjusted(0.5, 0.5, -0.5, -0.5));
        paintCard(p, path, false);
        p->setPen(tokens.textFaint);
        p->setFont(theme::font(theme::TextStyle::bodyMedium, 15));
        p->drawText(area, Qt::AlignCenter, u"這天沒有預約"_s);
        break;
    }
    // The cancelled note is bare text with no card behind it.
    case DayRowsModel::Kind::cancelled:
        p->setPen(tokens.textFaint);
        p->setFont(theme::font(theme::TextStyle::bodySmall, metric::note));
        p->drawText(area, Qt::AlignCenter, index.data().toString());
        break;
    case DayRowsModel::Kind::desktop: {
        const QFont font = theme::font(theme::TextStyle::bodySmall, metric::note);
        const QFontMetricsF fm(font);
        const double icon = theme::size::iconSmall;
        const double gap = theme::space::xsSm;
        // Text is elided to the width left after the icon and gap. The measured width then centres
        // icon and text together as one group.
        const QString text = fm.elidedText(deskNote(), Qt::ElideRight, area.width() - icon - gap);
        const double width = icon + gap + fm.horizontalAdvance(text);
        const double x = area.center().x() - width / 2;
        kit::paintIcon(p, QRectF(x, area.center().y() - icon / 2, icon, icon), kit::Icon::desktop, tokens.textFaint);
        p->setPen(tokens.textFaint);
        p->setFont(font);
        p->drawText(QRectF(x + icon + gap, area.y(), width - icon - gap + 1, area.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
        break;
    }
    case DayRowsModel::Kind::booking: {
        const Booking &b = row->booking;
        const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = cardPath(box);
        // A booking card is the only row that shows hover.
        paintCard(p, path, option.state & QStyle::State_MouseOver);
        // The status bar down the left edge, inside the rounded corners.
        p->save();
        // Clipping to the rounded path lets a plain rectangle follow the card's rounded left
        // corners.
        p->setClipPath(path);
        p->fillRect(QRectF(box.x(), box.y(), kBarWidth, box.height()), booking::BookingTone::of(b.status).accent);
        p->restore();
        // The focus ring goes over the border after the bar, so the bar does not cover it.
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(tokens.focusRing, 2));
            p->setBrush(Qt::NoBrush);
            p->drawPath(path);
        }
        const double top = box.y() + kCardPad;
        // Two pixels less than the full padding keeps the time close to the bar.
        double x = box.x() + kBarWidth + kCardPad - 2;
        // The start over the end.
        const QFont timeFont = theme::font(theme::TextStyle::bodyMedium, 15, 700);
        const QFont endFont = theme::font(theme::TextStyle::bodySmall, 12);
        p->setFont(timeFont);
        p->setPen(scheme.onSurface);
        const double timeLine = QFontMetricsF(timeFont).lineSpacing();
        p->drawText(QRectF(x, top, kTimeWidth, timeLine), Qt::AlignLeft | Qt::AlignVCenter, bookingsClock(b.start()));
        p->setFont(endFont);
        p->setPen(tokens.textFaint);
        p->drawText(QRectF(x, top + timeLine, kTimeWidth, QFontMetricsF(endFont).lineSpacing()),
                    Qt::AlignLeft | Qt::AlignVCenter, bookingsClock(b.end()));
        x += kTimeWidth + theme::space::sm;
        // The compact status chip at the end.
        const QSize chip = booking::BookingStatusChip::chipSize(b.status, true);
        // The chip is right-aligned inside the padding and vertically centred on the card.
        const QRectF chipBox(box.right() - kCardPad - chip.width(), box.center().y() - chip.height() / 2.0,
                             chip.width(), chip.height());
        booking::BookingStatusChip::paintChip(p, chipBox, b.status, true);
        // Name and service share the width between the time column and the chip; on a very narrow
        // card it clamps to zero instead of going negative.
        const double textWidth = std::max(0.0, chipBox.left() - theme::space::sm - x);
        const QFont nameFont = theme::font(theme::TextStyle::bodyMedium, 15, 700);
        const QFontMetricsF nameFm(nameFont);
        p->setFont(nameFont);
        p->setPen(scheme.onSurface);
        p->drawText(QRectF(x, top, textWidth, nameFm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameFm.elidedText(nameOr(b.customerName), Qt::ElideRight, textWidth));
        p->setPen(tokens.textFaint);
        // The service text begins 2 px below the name line and may take two lines.
        drawTwoLines(p, QRectF(x, top + nameFm.lineSpacing() + 2, textWidth, 0), serviceLine(b),
                     theme::font(theme::TextStyle::bodySmall, 13));
        break;
    }
    }
    p->restore();
}

// --- a day of the strip

DayChip::DayChip(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // Checking one chip does not uncheck others by itself; setDay's chosen flag decides the
    // checked state.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a tap does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);  // repaint on entering and leaving
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Repaints on theme change because every colour is read from the theme at paint time.
    theme::whenThemeChanges(this, [this] { update(); });
}

void DayChip::setDay(const QDateTime &day, bool today, bool chosen, qint64 active)
{
    // Returns early when nothing changed, skipping setChecked, which may emit toggled, and the
    // repaint.
    if (day == m_day && today == m_today && chosen == isChecked() && active == m_active)
        return;
    m_day = day;
    m_today = today;
    m_active = active;
    setChecked(chosen);
    setText(QString::number(day.date().day()));
    // The accessible name carries the month and day plus the booking count, since the dot alone
    // shows only whether there are bookings.
    setAccessibleName(monthDay(day) + u"，"_s + QString::number(active) + u" 筆預約"_s);
    update();
}

QSize DayChip::sizeHint() const
{
    // Height stays 62 in both hints, matching the fixed vertical size policy; only the width may
    // shrink, from 40 to 30.
    return {40, 62};
}

QSize DayChip::minimumSizeHint() const
{
    return {30, 62};
}

void DayChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    const bool chosen = isChecked();
    // The 2.5 px side inset keeps neighbouring chips' fills from touching.
    const QRectF box = QRectF(rect()).adjusted(2.5, 0.5, -2.5, -0.5);
    if (chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.onSurface);
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
    } else if (isDown() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokens.hover);
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
    }
    if (hasFocus()) {
        p.setPen(QPen(tokens.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
    }
    // A chosen chip inverts its colours: text takes the surface colour on the onSurface fill.
    const QColor ink = chosen ? scheme.surface : scheme.onSurface;
    const QColor faint = chosen ? theme::withAlpha(scheme.surface, 0.75) : tokens.textFaint;
    p.setFont(theme::font(theme::TextStyle::labelSmall, 11, m_today ? 700 : 500));
    // Today's label uses the primary colour unless the chip is chosen, where primary would not
    // stand out on the dark fill.
    p.setPen(m_today && !chosen ? scheme.primary : faint);
    p.drawText(QRectF(box.x(), box.y() + 7, box.width(), 16), Qt::AlignCenter, m_today ? u"今天"_s : weekChar(m_day));
    p.setFont(theme::font(theme::TextStyle::titleMedium, 18, 700));
    p.setPen(ink);
    p.drawText(QRectF(box.x(), box.y() + 22, box.width(), 24), Qt::AlignCenter, text());
    // The dot appears only when the day has at least one active booking; on a chosen chip it
    // switches to the bright brand green for contrast.
    if (m_active > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(chosen ? QColor(theme::fixed::brandGreenBright) : scheme.primary);
        p.drawEllipse(QRectF(box.center().x() - kDot / 2.0, box.bottom() - 11, kDot, kDot));
    }
}

} // namespace mobile
