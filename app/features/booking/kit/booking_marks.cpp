/*
 * Draws the marks shared across booking screens: diagonal hatching for closed time, a status
 * legend, resource dots and letter avatars, a customer-confirmed pill and two callouts.
 * bookingHatchLines alone computes the hatching geometry. paintBookingHatch clips and paints those
 * lines, and both BookingHatchPainter and the legend's closed sample use it. BookingLegend owns
 * its entry widgets and recreates them all whenever its statuses or closed-sample flag change.
 * ResourceAvatar's static paint lets painted lists draw the same avatar without a widget.
 */
#include "features/booking/kit/booking_marks.h"

#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace booking {

QList<QLineF> bookingHatchLines(const QSizeF &size, double gap)
{
    QList<QLineF> lines;
    const double w = size.width();
    const double h = size.height();
    // A non-positive gap would never let x reach w, and an empty area has nothing to hatch, so
    // both return no lines.
    if (gap <= 0 || w <= 0 || h <= 0)
        return lines;
    // Counted steps, so rounding never adds or drops a line.
    for (int i = 0;; ++i) {
        // For 10 × 4 with gap 4, x takes -4, 0, 4 and 8, giving four lines; at x = 12 the loop
        // stops. Starting at -h makes the first line end exactly at (0, 0).
        const double x = -h + i * gap;
        if (x >= w)
            break;
        lines.append(QLineF(x, h, x + h, 0));
    }
    return lines;
}

void paintBookingHatch(QPainter *painter, const QRectF &area, const QColor &hatch,
                       const std::optional<QColor> &background, double gap)
{
    painter->save();
    // IntersectClip keeps any clip the caller already set, such as the closed sample's rounded
    // box. The lines run past the area's edges and the clip trims them.
    painter->setClipRect(area, Qt::IntersectClip);
    if (background)
        painter->fillRect(area, *background);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(hatch, 1));
    // Translating to the area's corner lets the lines be computed from the size alone.
    painter->translate(area.topLeft());
    for (const QLineF &line : bookingHatchLines(area.size(), gap))
        painter->drawLine(line);
    // save and restore put back the clip, pen, hints and transform, so the caller's painter is
    // left unchanged.
    painter->restore();
}

BookingHatchPainter::BookingHatchPainter(const QColor &hatch, std::optional<QColor> background, double gap,
                                         QWidget *parent)
    : QWidget(parent), m_hatch(hatch), m_background(std::move(background)), m_gap(gap)
{
    // The widget ignores the mouse, so the hatching never takes clicks from widgets under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BookingHatchPainter::setLook(const QColor &hatch, std::optional<QColor> background, double gap)
{
    // Optionals compare equal when both are empty or both hold equal colors, so a call that
    // repeats the current look causes no repaint.
    if (hatch == m_hatch && background == m_background && gap == m_gap)
        return;
    m_hatch = hatch;
    m_background = std::move(background);
    m_gap = gap;
    update();
}

void BookingHatchPainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBookingHatch(&p, QRectF(rect()), m_hatch, m_background, m_gap);
}

namespace {

constexpr int kLegendDot = 9;
constexpr int kLegendGap = 6;

class LegendEntry : public QWidget
{
public:
    LegendEntry(const QString &status, QWidget *parent) : QWidget(parent), m_status(status)
    {
        setToolTip(BookingStatus::describe(status));
        setObjectName(u"legend-"_s + status);
        theme::whenThemeChanges(this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(theme::font(theme::TextStyle::bodySmall));
        // The line height is the style's size times 1.2, rounded up. The height takes the largest
        // of that, the font height and the dot, so neither the dot nor the label is clipped.
        const int line = int(std::ceil(theme::textStyleMetrics(theme::TextStyle::bodySmall).size * 1.2));
        return {kLegendDot + kLegendGap + fm.horizontalAdvance(BookingStatus::label(m_status)) + 1,
                std::max(kLegendDot, std::max(line, fm.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dot is filled with the status's tone accent and centred vertically. The label starts
        // after the dot and the gap.
        const BookingTone tone = BookingTone::of(m_status);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.accent);
        p.drawEllipse(QRectF(0, (height() - kLegendDot) / 2.0, kLegendDot, kLegendDot));
        p.setFont(theme::font(theme::TextStyle::bodySmall));
        p.setPen(theme::roleColor(theme::Role::onSurfaceVariant));
        p.drawText(QRect(kLegendDot + kLegendGap, 0, width() - kLegendDot - kLegendGap, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, BookingStatus::label(m_status));
    }

private:
    QString m_status;
};

} // namespace

// The closed-time sample: 16 × 12 of hatching (gap 4) in a box with a
// 1 px border and 3 px corners, then its words.
class LegendClosedEntry : public QWidget
{
public:
    explicit LegendClosedEntry(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"legend-closed"_s);
        theme::whenThemeChanges(this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(theme::font(theme::TextStyle::bodySmall));
        const int line = int(std::ceil(theme::textStyleMetrics(theme::TextStyle::bodySmall).size * 1.2));
        return {kSampleW + kLegendGap + fm.horizontalAdvance(kText) + 1, std::max(kSampleH, std::max(line, fm.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &scheme = theme::AppTheme::scheme();
        const auto &tokens = theme::AppTheme::tokens();
        const bool dark = theme::AppTheme::dark();
        // Half-pixel offsets put the 1 px border on pixel centres, and floor keeps the sample on
        // whole rows. In a 20 px tall entry the sample spans y 4.5 to 15.5 and x 0.5 to 15.5.
        const QRectF sample(0.5, std::floor((height() - kSampleH) / 2.0) + 0.5, kSampleW - 1, kSampleH - 1);
        QPainterPath box;
        box.addRoundedRect(sample, 3, 3);
        p.save();
        // Clipping to the rounded path trims the hatching's corners. The clip is dropped by
        // restore before the border is stroked over it.
        p.setClipPath(box);
        paintBookingHatch(&p, sample, theme::withAlpha(tokens.borderStrong, dark ? 0.55 : 0.75),
                          theme::withAlpha(scheme.onSurface, dark ? 0.025 : 0.022), 4);
        p.restore();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(box);
        p.setFont(theme::font(theme::TextStyle::bodySmall));
        p.setPen(theme::roleColor(theme::Role::onSurfaceVariant));
        p.drawText(QRect(kSampleW + kLegendGap, 0, width() - kSampleW - kLegendGap, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, kText);
    }

private:
    static constexpr int kSampleW = 16;
    static constexpr int kSampleH = 12;
    static inline const QString kText = u"不開放／店休"_s;
};

BookingLegend::BookingLegend(const QStringList &statuses, QWidget *parent) : QWidget(parent), m_statuses(statuses)
{
    // The flow layout is created once; rebuild only swaps the widgets inside it.
    auto *flow = new kit::FlowLayout(this, 16, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void BookingLegend::setStatuses(const QStringList &statuses)
{
    if (statuses == m_statuses)
        return;
    m_statuses = statuses;
    rebuild();
}

void BookingLegend::setClosedSample(bool shown)
{
    if (shown == m_closedShown)
        return;
    m_closedShown = shown;
    rebuild();
}

void BookingLegend::rebuild()
{
    // Old widgets are deleted outright. A deleted child widget also leaves its layout, so the flow
    // ends up holding only the new ones.
    qDeleteAll(m_entries);
    m_entries.clear();
    qDeleteAll(m_closed);
    m_closed.clear();
    QLayout *flow = layout();
    // Entries are appended in status order. entry() relies on this: a status's index in m_statuses
    // is its widget's index in m_entries.
    for (const QString &status : std::as_const(m_statuses)) {
        auto *entry = new LegendEntry(status, this);
        flow->addWidget(entry);
        m_entries.append(entry);
    }
    // The closed sample and the 台北時間 note go last and are kept in m_closed, apart from m_entries,
    // so the index match stays exact.
    if (m_closedShown) {
        auto *closed = new LegendClosedEntry(this);
        auto *zone = new kit::Text(u"台北時間"_s, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
        zone->setObjectName(u"legend-zone"_s);
        for (QWidget *w : {static_cast<QWidget *>(closed), static_cast<QWidget *>(zone)}) {
            flow->addWidget(w);
            m_closed.append(w);
        }
    }
    // The number of entries may have changed, so the parent is told to ask for the size again.
    updateGeometry();
}

QWidget *BookingLegend::entry(const QString &status) const
{
    const qsizetype i = m_statuses.indexOf(status);
    // For a repeated status, indexOf finds the first entry.
    return i < 0 ? nullptr : m_entries.at(i);
}

ResourceDot::ResourceDot(const QColor &color, int diameter, QWidget *parent)
    : QWidget(parent), m_color(color), m_diameter(diameter)
{
    // The size is fixed to the diameter, so no layout can stretch the dot into an oval.
    setFixedSize(diameter, diameter);
}

void ResourceDot::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ResourceDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(0, 0, m_diameter, m_diameter));
}

ResourceAvatar::ResourceAvatar(const QString &name, const QColor &color, int size, std::optional<QColor> ring,
                               QWidget *parent)
    : QWidget(parent), m_letter(letterOf(name)), m_color(color), m_size(size), m_ring(std::move(ring))
{
    setFixedSize(size, size);
    // The widget shows only one letter, so the full trimmed name serves as its accessible name.
    setAccessibleName(name.trimmed());
    theme::whenThemeChanges(this, [this] { update(); });
}

QString ResourceAvatar::letterOf(const QString &name)
{
    return kit::firstLetter(name);
}

void ResourceAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(&p, QRectF(0, 0, m_size, m_size), m_letter, m_color, m_ring);
}

void ResourceAvatar::paint(QPainter *painter, const QRectF &box, const QString &letter, const QColor &color,
                           const std::optional<QColor> &ring)
{
    const bool dark = theme::AppTheme::dark();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor surface = theme::AppTheme::scheme().surface;
    QColor fill = color;
    // Alpha is forced to 1 first, so a translucent input color does not change the blend. The
    // color is then mixed into the surface at 16 % in light mode and 28 % in dark. For pure red
    // over a white surface this gives (1, 0.84, 0.84), a pale pink.
    fill.setAlphaF(1);
    const double a = dark ? 0.28 : 0.16;
    // Laid over the surface, so the fill is opaque.
    fill = QColor::fromRgbF(surface.redF() + (fill.redF() - surface.redF()) * a,
                            surface.greenF() + (fill.greenF() - surface.greenF()) * a,
                            surface.blueF() + (fill.blueF() - surface.blueF()) * a);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box);
    if (ring) {
        p.setPen(QPen(*ring, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px ring is inset by 1 px, so its stroke stays inside the circle.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    // The letter's ink is the resource color mixed toward white in dark mode and toward black in
    // light. The font is given 0.42 of the box height, which is 13.44 for a 32 px avatar.
    const QColor ink = dark ? theme::lerpColor(color, Qt::white, 0.35) : theme::lerpColor(color, Qt::black, 0.10);
    QFont font = theme::font(theme::TextStyle::labelLarge, 0.42 * box.height(), 700);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, letter);
    p.restore();
}

CustomerConfirmedPill::CustomerConfirmedPill(const std::optional<QDateTime> &confirmedAt, bool iconOnly,
                                             QWidget *parent)
    : QWidget(parent), m_iconOnly(iconOnly)
{
    const QString tip = tooltipFor(confirmedAt);
    setToolTip(kit::plainToolTip(tip));
    // In icon-only mode, paintEvent draws a 16 × 16 check icon itself and repaints on theme
    // changes. Otherwise a StatusPill child does all the drawing and paintEvent does nothing.
    if (iconOnly) {
        setFixedSize(16, 16);
        theme::whenThemeChanges(this, [this] { update(); });
        return;
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new kit::StatusPill(u"顧客已確認"_s, kit::StatusTone::success, kit::Icon::checkCircle, false,
                                       tip, this));
}

QString CustomerConfirmedPill::tooltipFor(const std::optional<QDateTime> &confirmedAt)
{
    if (!confirmedAt)
        return u"顧客已確認會到"_s;
    // When a confirmation time is known, it is appended inside full-width brackets, formatted by
    // fmtInstant.
    return u"顧客已確認會到（"_s + fmtInstant(confirmedAt) + u"）"_s;
}

QSize CustomerConfirmedPill::sizeHint() const
{
    if (m_iconOnly)
        return {16, 16};
    // Outside icon-only mode, the size comes from the row layout holding the pill.
    return QWidget::sizeHint();
}

void CustomerConfirmedPill::paintEvent(QPaintEvent *)
{
    if (!m_iconOnly)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(&p, QRectF(0, 0, 16, 16), kit::Icon::checkCircle, theme::AppTheme::tokens().success,
                   kit::IconStyle::filled);
}

BookingInlineError::BookingInlineError(const QString &message, QWidget *parent)
    : kit::Callout(message, kit::StatusTone::danger, kit::Icon::error, {}, nullptr, parent)
{
    setObjectName(u"bookingInlineError"_s);
}

BookingSelectionSummary::BookingSelectionSummary(const QString &text, QWidget *parent)
    : kit::Callout(text, kit::StatusTone::success, kit::Icon::checkCircle, {}, nullptr, parent)
{
    setObjectName(u"bookingSelectionSummary"_s);
}

} // namespace booking
