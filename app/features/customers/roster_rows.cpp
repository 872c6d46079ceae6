/*
 * Paints the customer roster: a header of column titles and one row per customer, either as a
 * table row (one cell per column) or as a compact row (avatar, name, subtitle, tags).
 * RosterColumns::at turns a width into column positions; the header and the table rows both call
 * it, so titles and cells line up when given the same width. CustomerRowDelegate reads each
 * customer from CustomerRosterModel. It builds its fonts once and caches per-tag measurements,
 * which fitTags uses to decide how many tag pills fit before a "+N" counter. replace swaps in one
 * record by id and repaints only that row.
 */
#include "features/customers/roster_rows.h"

#include "widgets/common/text.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/format.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;
using models::customers::Customer;

namespace widgets {

namespace {
constexpr int kPillExtra = 18;    // a tag pill's padding around its text
constexpr int kPillGap = 4;
constexpr int kCounterRoom = 28;  // kept for "+N" while tags remain
constexpr int kTableAvatar = 36;
constexpr int kCompactAvatar = 40;
constexpr int kBar = 3;
constexpr int kBarInset = 10;
constexpr int kBlockIcon = 16;
// The avatar letter's font size argument as a share of the avatar's diameter: 36 × 0.42 ≈ 15.1 in
// table rows, 40 × 0.42 = 16.8 in compact rows.
constexpr double kLetterScale = 0.42;

void paintAvatar(QPainter &p, const QRectF &box, const Customer &c, const QFont &letter)
{
    // The tint is looked up from the label's tint key, so the same label always gets the same
    // colours: a soft fill with the first letter in the full colour.
    const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(kit::ContactAvatar::tintKey(c.label()));
    p.setPen(Qt::NoPen);
    p.setBrush(tint.soft);
    p.drawEllipse(box);
    p.setPen(tint.color);
    p.setFont(letter);
    p.drawText(box, Qt::AlignCenter, kit::firstLetter(c.label()));
}

// One line of text, cut with an ellipsis; returns the width drawn when
// asked (measuring shapes the text once more).
int drawLine(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
             Qt::Alignment align = Qt::AlignLeft, bool measure = false)
{
    const QFontMetrics fm(font);
    const QString shown = kit::elidedLine(fm, text, box.width());
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    // Without `measure` the shaped width is never asked for and 0 comes back; with it, the width
    // is capped at the box so a caller placing something after the text stays inside the box.
    return measure ? std::min(fm.horizontalAdvance(shown), box.width()) : 0;
}

void paintBlockIcon(QPainter &p, int x, int centerY)
{
    // The icon's left edge sits at x and it is centred vertically on centerY.
    kit::paintIcon(&p, QRectF(x, centerY - kBlockIcon / 2.0, kBlockIcon, kBlockIcon), kit::Icon::block,
                   theme::AppTheme::scheme().error);
}
} // namespace

QFont tagFont()
{
    // fitTags measures with this font, so it must match the font the pills draw with, or the fit
    // count and the painted pills disagree.
    return theme::font(theme::TextStyle::labelMedium, 0, 600);  // as the pills draw it
}

namespace {
template <typename Advance>
int fitTags(const QStringList &tags, int max, int width, Advance advance)
{
    int sum = 0;
    const int n = int(std::min<qsizetype>(max, tags.size()));
    for (int i = 0; i < n; ++i) {
        sum += advance(tags.at(i)) + kPillExtra + kPillGap;
        const int reserve = i + 1 < tags.size() ? kCounterRoom : 0;
        if (sum + reserve > width)
            return i;
    }
    return n;
}
} // namespace

int fittingTags(const QStringList &tags, int max, int width, const QFontMetrics &metrics)
{
    // Same rule as the delegate's `fitting`, but measures each tag with the given metrics instead
    // of the delegate's cache.
    return fitTags(tags, max, width, [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
}

// ---- model

bool CustomerRosterModel::paintsAlike(const Customer &a, const Customer &b) const
{
    // Compares only what a row paints. nextBooking is dereferenced on both sides only after their
    // presence has been found equal.
    return a.updatedAt == b.updatedAt && a.label() == b.label() && a.tags == b.tags && a.blocked == b.blocked &&
           a.phone == b.phone && a.visitCount == b.visitCount && a.totalSpent == b.totalSpent &&
           a.noShowCount == b.noShowCount && a.lastVisitAt == b.lastVisitAt &&
           a.nextBooking.has_value() == b.nextBooking.has_value() &&
           (!a.nextBooking || (a.nextBooking->startAt == b.nextBooking->startAt &&
                               a.nextBooking->serviceName == b.nextBooking->serviceName));
}

bool CustomerRosterModel::replace(const Customer &c)
{
    const int row = rowOf(c.id);
    // An id not in the model leaves the list unchanged and returns false.
    if (row < 0)
        return false;
    m_items[row] = c;
    Q_EMIT dataChanged(index(row), index(row));
    return true;
}

// ---- columns and header

RosterColumns RosterColumns::at(int width)
{
    RosterColumns c;
    const int fixed = kVisits + kLastVisit + kSpent + kNoShows;
    const int gaps = kGap * (count - 1);
    // The width left after padding, fixed columns and gaps, clamped to 0 so a narrow row never
    // gets negative widths.
    const int shared = std::max(0, width - 2 * kPad - fixed - gaps);
    // The flexible width is split in twelfths: name 4, phone 2, tags 3, and the next-booking
    // column takes the rest. With shared = 125, share = 10 gives 40, 20 and 30, and `next` gets
    // 125 − 90 = 35, including the 5 lost to integer division.
    const int share = shared / 12;
    c.w[name] = share * 4;
    c.w[phone] = share * 2;
    c.w[tags] = share * 3;
    c.w[visits] = kVisits;
    c.w[lastVisit] = kLastVisit;
    c.w[spent] = kSpent;
    c.w[noShows] = kNoShows;
    c.w[next] = shared - share * 9;  // the rest, so the row ends flush
    int x = kPad;
    // Each column starts one gap after the previous one's end, beginning at the left padding.
    for (int i = 0; i < count; ++i) {
        c.x[i] = x;
        x += c.w[i] + kGap;
    }
    return c;
}

QString RosterColumns::header(Column c)
{
    switch (c) {
    case name: return u"顧客"_s;
    case phone: return u"電話"_s;
    case tags: return u"標籤"_s;
    case visits: return u"到店"_s;
    case lastVisit: return u"最近到店"_s;
    case spent: return u"累計消費"_s;
    case noShows: return u"未到"_s;
    case next: return u"下次預約"_s;
    // `count` only marks the number of columns and has no title.
    case count: break;
    }
    return {};
}

bool RosterColumns::rightAligned(Column c)
{
    // The numeric columns; the header aligns their titles the same way the table rows align their
    // values.
    return c == visits || c == lastVisit || c == spent || c == noShows;
}

RosterHeader::RosterHeader(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    // The header paints only its titles and the bottom border, not a background, so it is not
    // marked opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize RosterHeader::sizeHint() const
{
    return {600, kHeight};
}

void RosterHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // When a row-width callback is set, the columns follow the rows' width rather than the
    // header's own, so titles sit over their cells.
    const RosterColumns cols = RosterColumns::at(m_rowWidth ? m_rowWidth() : width());
    const QFont font = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const QColor color = theme::AppTheme::scheme().onSurfaceVariant;
    for (int i = 0; i < RosterColumns::count; ++i) {
        const auto c = RosterColumns::Column(i);
        drawLine(p, QRect(cols.x[i], 0, cols.w[i], height()), RosterColumns::header(c), font, color,
                 RosterColumns::rightAligned(c) ? Qt::AlignRight : Qt::AlignLeft);
    }
    // A one-pixel border along the header's bottom edge.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::AppTheme::tokens().border);
}

// ---- rows

const CustomerRowDelegate::RowFonts &CustomerRowDelegate::fonts() const
{
    // Built on first use and kept for the delegate's life. The values are listed in the order of
    // RowFonts' members, so reordering either breaks the pairing.
    if (!m_fonts) {
        using TS = theme::TextStyle;
        m_fonts = RowFonts{theme::font(TS::bodyMedium),
                           theme::font(TS::bodyMedium, 0, 600),
                           theme::font(TS::bodySmall),
                           theme::font(TS::bodyMedium, 0, 600),
                           theme::font(TS::labelSmall),
                           tagFont(),
                           theme::font(TS::titleMedium, kTableAvatar * kLetterScale, 600),
                           theme::font(TS::titleMedium, kCompactAvatar * kLetterScale, 600)};
    }
    return *m_fonts;
}

const CustomerRowDelegate::TagSize &CustomerRowDelegate::tagSize(const QString &tag) const
{
    auto it = m_tagSizes.constFind(tag);
    // Each new tag stores two measurements: its text advance, used for fitting, and its pill size,
    // used for drawing.
    if (it == m_tagSizes.cend()) {
        // Tags are a shop's small vocabulary; a flood of them only costs a re-measure.
        if (m_tagSizes.size() > 1000)
            m_tagSizes.clear();
        it = m_tagSizes.insert(tag, TagSize{QFontMetrics(fonts().tag).horizontalAdvance(tag),
                                            kit::StatusPill::pillSize(tag, false, false)});
    }
    return *it;
}

int CustomerRowDelegate::fitting(const QStringList &tags, int max, int width) const
{
    // Same rule as fittingTags, using the cached advances.
    return fitTags(tags, max, width, [this](const QString &t) { return tagSize(t).advance; });
}

QString CustomerRowDelegate::nextBookingCell(const models::customers::NextBooking &next, int rowWidth) const
{
    const RosterColumns cols = RosterColumns::at(rowWidth);
    // The width given here equals the text rectangle paintTableRow draws into (column width minus
    // icon and gap), so the text returned is the text painted.
    return nextBookingText(next, cols.w[RosterColumns::next] - kEventIcon - theme::space::xsSm, QFontMetrics(fonts().body));
}

QString CustomerRowDelegate::nextBookingText(const models::customers::NextBooking &next, int width,
                                             const QFontMetrics &metrics)
{
    // The day and time matter most: the service name gives way first.
    const QString when = models::customers::fmtBookingWhen(next.startAt);
    // With "3/5（三）14:00" and a service, the whole line is used when it fits. Otherwise the time
    // stays whole and the service is elided into what remains. If even the time plus two spaces
    // does not fit, only the time is shown, elided.
    const QString whole = next.serviceName.isEmpty() ? when : when + u"  "_s + next.serviceName;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const int whenWidth = metrics.horizontalAdvance(when + u"  "_s);
    if (next.serviceName.isEmpty() || whenWidth >= width)
        return metrics.elidedText(when, Qt::ElideRight, width);
    return when + u"  "_s + metrics.elidedText(next.serviceName, Qt::ElideRight, width - whenWidth);
}

// Tag pills that fit in box, then "+N" for the rest.
void CustomerRowDelegate::paintTags(QPainter &p, const QRect &box, const QStringList &tags, int max) const
{
    const QColor muted = theme::AppTheme::tokens().textFaint;
    // A customer without tags shows a faint dash.
    if (tags.isEmpty()) {
        drawLine(p, box, u"—"_s, fonts().body, muted);
        return;
    }
    const int shown = fitting(tags, max, box.width());
    int x = box.left();
    for (int i = 0; i < shown; ++i) {
        const QSize size = tagSize(tags.at(i)).pill;
        // Each pill is narrowed to the room left in the box, so a pill never crosses its edge.
        const int w = std::min(size.width(), box.right() - x);
        kit::StatusPill::paintPill(&p, QRectF(x, box.center().y() - size.height() / 2.0, w, size.height()), tags.at(i),
                                   kit::StatusTone::neutral, std::nullopt, false);
        x += w + kPillGap;
    }
    // The counter takes whatever width is left after the last pill, clamped to 0.
    if (shown < tags.size())
        drawLine(p, QRect(x, box.top(), std::max(0, box.right() - x + 1), box.height()),
                 u"+"_s + QString::number(tags.size() - shown), fonts().counter, muted);
}

QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width comes from the view; the height depends only on whether the delegate draws table
    // or compact rows.
    return {option.rect.width(), m_table ? kTableRowHeight : kCompactRowHeight};
}

QString CustomerRowDelegate::lineText(const Customer &c)
{
    const QString display = c.displayName.trimmed();
    // The LINE display name is shown only when it adds something, that is when it is not empty and
    // differs from the label. Otherwise the row shows whether a LINE user id is bound.
    if (!display.isEmpty() && display != c.label())
        return u"LINE："_s + display;
    return c.hasLine() ? u"LINE 好友"_s : u"未綁定 LINE"_s;
}

QString CustomerRowDelegate::compactSubtitle(const Customer &c, const QDateTime &now)
{
    // Phone, last visit, spend and no-shows appear only when present or above 0, while the visit
    // count always appears. A customer with no phone, 3 visits and nothing else gives "到店 3 次".
    QStringList parts;
    if (!c.phone.isEmpty())
        parts << c.phone;
    parts << u"到店 "_s + QString::number(c.visitCount) + u" 次"_s;
    if (c.lastVisitAt)
        parts << u"最近 "_s + models::customers::daysAgo(c.lastVisitAt, now);
    if (c.totalSpent > 0)
        parts << kit::fmtMoney(double(c.totalSpent));
    if (c.noShowCount > 0)
        parts << u"未到 "_s + QString::number(c.noShowCount);
    return parts.join(u" · "_s);
}

void CustomerRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CustomerRosterModel *>(index.model());
    // Rows from another model, or past the end of the customer list, paint nothing.
    if (!model || index.row() >= model->customers().size())
        return;
    const Customer &c = model->customers().at(index.row());
    const bool selected = index.data(CustomerRosterModel::SelectedRole).toBool();
    const bool hover = option.state & QStyle::State_MouseOver;
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;

    // Selection wins over hover; the bottom border is drawn either way.
    if (selected)
        p.fillRect(r, tokens.selected);
    else if (hover)
        p.fillRect(r, tokens.hover);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), tokens.border);
    if (selected) {
        QPainterPath bar;
        const QRectF box(r.left(), r.top() + kBarInset, kBar, r.height() - 2 * kBarInset);
        // The rounded bar is shifted left by its own width and clipped to `box`, so only its right
        // corners show rounded and its left edge stays flush with the row.
        bar.addRoundedRect(box.adjusted(-kBar, 0, 0, 0), kBar, kBar);
        p.save();
        p.setClipRect(box);
        p.fillPath(bar, scheme.primary);
        p.restore();
    }
    if (m_table)
        paintTableRow(p, r, c);
    else
        paintCompactRow(p, r, c);
    p.restore();
}

// Avatar, name over the subtitle, the tags and the block mark at the right.
void CustomerRowDelegate::paintCompactRow(QPainter &p, const QRect &r, const Customer &c) const
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const RowFonts &f = fonts();
    const QFont &nameFont = f.name;
    const QFont &small = f.small;
    // The current time is read at each paint, so the "days ago" text stays current when rows
    // repaint.
    const QDateTime now = QDateTime::currentDateTime();
    const int midY = r.top() + r.height() / 2;
    const int pad = theme::space::lg;
    const QRectF avatar(r.left() + pad, midY - kCompactAvatar / 2.0, kCompactAvatar, kCompactAvatar);
    paintAvatar(p, avatar, c, f.avatarCompact);
    int right = r.right() - pad;
    // The compact row fills from the right: tags first, then the block mark to their left, and the
    // name and subtitle take what remains. The tags' width is the sum of the shown pills plus
    // counter room, capped at kCompactTagsWidth.
    if (!c.tags.isEmpty()) {
        const int shown = fitting(c.tags, kCompactTags, kCompactTagsWidth);
        int used = 0;
        for (int i = 0; i < shown; ++i)
            used += tagSize(c.tags.at(i)).pill.width() + kPillGap;
        if (shown < c.tags.size())
            used += kCounterRoom;
        used = std::min(used, kCompactTagsWidth);
        paintTags(p, QRect(right - used, r.top(), used, r.height()), c.tags, kCompactTags);
        right -= used + theme::space::sm;
    }
    if (c.blocked) {
        paintBlockIcon(p, right - kBlockIcon, midY);
        right -= kBlockIcon + theme::space::sm;
    }
    const int left = int(avatar.right()) + theme::space::md;
    // The name sits just above the row's middle and the subtitle just below it.
    drawLine(p, QRect(left, midY - 21, right - left, 22), c.label(), nameFont, scheme.onSurface);
    drawLine(p, QRect(left, midY + 1, right - left, 20), compactSubtitle(c, now), (small),
             scheme.onSurfaceVariant);
}

// One cell a column.
void CustomerRowDelegate::paintTableRow(QPainter &p, const QRect &r, const Customer &c) const
{
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const RowFonts &f = fonts();
    const QFont &body = f.body;
    const QFont &nameFont = f.name;
    const QFont &small = f.small;
    const QColor muted = tokens.textFaint;
    const QDateTime now = QDateTime::currentDateTime();
    const int midY = r.top() + r.height() / 2;
    const RosterColumns cols = RosterColumns::at(r.width());
    const auto cell = [&](RosterColumns::Column col) {
        return QRect(r.left() + cols.x[col], r.top(), cols.w[col], r.height());
    };
    // Name: avatar, label (with the block mark), LINE line.
    {
        const QRect box = cell(RosterColumns::name);
        const QRectF avatar(box.left(), midY - kTableAvatar / 2.0, kTableAvatar, kTableAvatar);
        paintAvatar(p, avatar, c, f.avatarTable);
        const int left = int(avatar.right()) + theme::space::smMd;
        // A blocked customer's name leaves room for the mark. Its drawn width is measured only
        // then, so the mark follows the visible, possibly elided, text.
        const int room = box.right() - left - (c.blocked ? kBlockIcon + theme::space::xs : 0);
        const int drawn = drawLine(p, QRect(left, midY - 20, room, 20), c.label(), nameFont, scheme.onSurface,
                                   Qt::AlignLeft, c.blocked);
        if (c.blocked)
            paintBlockIcon(p, left + drawn + theme::space::xs, midY - 10);
        drawLine(p, QRect(left, midY + 1, box.right() - left, 18), lineText(c), small, scheme.onSurfaceVariant);
    }
    if (c.phone.isEmpty())
        drawLine(p, cell(RosterColumns::phone), u"—"_s, body, muted);
    else
        drawLine(p, cell(RosterColumns::phone), c.phone, (body), scheme.onSurface);
    paintTags(p, cell(RosterColumns::tags), c.tags, kTableTags);
    drawLine(p, cell(RosterColumns::visits), QString::number(c.visitCount),
             f.bold, scheme.onSurface, Qt::AlignRight);
    drawLine(p, cell(RosterColumns::lastVisit), models::customers::daysAgo(c.lastVisitAt, now), (body),
             scheme.onSurfaceVariant, Qt::AlignRight);
    // Any total below 1, including 0 and negatives, shows a faint dash instead of an amount.
    if (c.totalSpent < 1)
        drawLine(p, cell(RosterColumns::spent), u"—"_s, body, muted, Qt::AlignRight);
    else
        drawLine(p, cell(RosterColumns::spent), kit::fmtMoney(double(c.totalSpent)), (body), scheme.onSurface,
                 Qt::AlignRight);
    if (c.noShowCount >= 1)
        drawLine(p, cell(RosterColumns::noShows), QString::number(c.noShowCount),
                 f.bold, scheme.error, Qt::AlignRight);
    else
        drawLine(p, cell(RosterColumns::noShows), u"—"_s, body, muted, Qt::AlignRight);
    {
        const QRect box = cell(RosterColumns::next);
        if (!c.nextBooking) {
            drawLine(p, box, u"—"_s, body, muted);
        } else {
            // The event icon uses the "bookings" group colour and is centred on the row; the text
            // then starts one small gap after it.
            kit::paintIcon(&p, QRectF(box.left(), midY - kEventIcon / 2.0, kEventIcon, kEventIcon), kit::Icon::event,
                           tokens.groupColor(u"bookings"_s).color);
            const int left = box.left() + kEventIcon + theme::space::xsSm;
            const QRect text(left, r.top(), box.right() + 1 - left, r.height());
            p.setFont(body);
            p.setPen(scheme.onSurface);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       nextBookingText(*c.nextBooking, text.width(), QFontMetrics(body)));
        }
    }
}

} // namespace widgets
