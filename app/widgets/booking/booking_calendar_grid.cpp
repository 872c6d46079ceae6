/*
 * A scrollable calendar grid: columns of resources or days across, minutes of the day down, with
 * booking blocks, hatched closed and blocked stretches, a now line and a header per column.
 * setContent stores the columns and minute range. relayout then sizes the columns, header and
 * scroll bars, and placeBlocks turns each column's lane layout into Placed rectangles in content
 * coordinates, before scrolling. Hit testing, tooltips and painting all shift those rectangles by
 * the gutter, the header and the two scroll bar values. Painting draws from a PaintCache of
 * pre-rendered boxes, laid-out texts and per-block faces. A press and release on the same block
 * opens it through m_open, a header click runs the column's headerAction, and a clock tick keeps
 * the now line current.
 */
#include "widgets/booking/booking_calendar_grid.h"
#include "widgets/booking/laid_texts.h"

#include "core/booking_store.h"
#include "core/clock.h"
#include "theme/app_theme.h"
#include "widgets/booking/booking_marks.h"
#include "widgets/booking/booking_status.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStaticText>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

namespace {

using theme::AppTheme;
using theme::withAlpha;

// Fonts are asked for per block while painting: make each once.
const QFont &px(double size, int weight)
{
    // One cache shared by every grid, keyed by size in tenths and by weight, and never cleared;
    // the callers here ask for a few fixed sizes.
    static QHash<quint32, QFont> fonts;
    // Size 12 at weight 500 gives (120 << 16) | 500. Sizes that differ by less than a tenth share
    // a key.
    const quint32 key = quint32(size * 10) << 16 | quint32(weight);
    auto it = fonts.constFind(key);
    if (it == fonts.cend())
        it = fonts.insert(key, theme::font(theme::TextStyle::bodyMedium, size, weight));
    return *it;
}

// Blocks narrower than this carry no text, border or shadow: a week of many
// lanes draws them as plain bars.
constexpr double kBareBelow = 16;
// A block's content: inset from the top (less on a one-line block) and the
// bottom, a time line over a name line, each at least this tall.
constexpr double kBlockTop = 5;
constexpr double kBlockTopShort = 2;
constexpr double kBlockBottom = 2;
constexpr double kTimeLine = 15;
constexpr double kNameLine = 17;

QString hmText(int minute)
{
    // Minutes of 1440 or more show as 24:00 instead of wrapping to the next day; negative minutes
    // are clamped to 0.
    return minute >= 1440 ? u"24:00"_s : models::hm(std::max(0, minute));
}

QString nameLine(const Booking &b)
{
    // An empty name shows a placeholder, and a quantity of 2 or more appends the head count.
    QString name = b.customerName.isEmpty() ? u"（未填姓名）"_s : b.customerName;
    if (b.quantity > 1)
        name += u"・"_s + QString::number(b.quantity) + u" 位"_s;
    return name;
}

QString detailLine(const Booking &b)
{
    QStringList parts;
    // Empty parts are left out, so the join never starts with a separator or doubles one.
    if (!b.serviceLabel().isEmpty())
        parts << b.serviceLabel();
    if (!b.resourceName.isEmpty())
        parts << b.resourceName;
    return parts.join(u"・"_s);
}

// These insets and the subtitle line are used both by headerHeightFor and by paintHeaderCell; if
// only one changes, the header's rows no longer fit its height.
constexpr double kHeaderInsetTop = 10;
constexpr double kHeaderInsetBottom = 9;
constexpr double kSubLine = 15;  // 12 px at line height 1.25

} // namespace

namespace {

constexpr int kHatchGap = 9;
// 28 gaps of 9 make a 252 px tile. A whole number of gaps lets the diagonals run on across the
// tile edges.
constexpr int kHatchTile = kHatchGap * 28;

// A square of the hatching whose side is whole gaps, so copies of it meet
// without a seam.
const QImage &hatchTile(const QColor &hatch, const QColor &bg, qreal dpr)
{
    // Keyed by both colours and the device pixel ratio. The cache is never cleared, so each new
    // colour pair adds a tile.
    static QHash<QString, QImage> tiles;
    const QString key = hatch.name(QColor::HexArgb) + bg.name(QColor::HexArgb) + QString::number(dpr);
    auto it = tiles.constFind(key);
    if (it != tiles.cend())
        return *it;
    // Sized in device pixels and drawn in logical units, so at a ratio of 2 the 252 px tile holds
    // 504 device pixels a side.
    QImage tile(QSize(kHatchTile, kHatchTile) * dpr, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter q(&tile);
    q.fillRect(QRectF(0, 0, kHatchTile, kHatchTile), bg);
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(QPen(hatch, 1));
    // The lines start one tile to the left, so the lower-left triangle is covered too; starting at
    // x = 0 would leave it bare.
    for (int x = -kHatchTile; x <= kHatchTile; x += kHatchGap)
        q.drawLine(QLineF(x, kHatchTile, x + kHatchTile, 0));
    q.end();
    return *tiles.insert(key, tile);
}

// Hatches only the part of a band on screen, by copying a painted square:
// a closed day's column is the whole grid tall, and drawing each of its
// diagonals on every scroll step took most of a frame. The squares are
// pinned to the band's corner, so the diagonals keep their places as it
// scrolls.
void paintHatchIn(QPainter &p, const QRectF &band, const QRectF &visible, const QColor &hatch, const QColor &bg)
{
    const QRectF area = band.intersected(visible);
    if (area.isEmpty())
        return;
    const QImage &tile = hatchTile(hatch, bg, p.device()->devicePixelRatioF());
    const QPoint origin = band.topLeft().toPoint();
    // Returns the tile start at or before `to` on the grid anchored at `from`. For example, origin
    // 100 and area top 700 give 100 + floor(600 / 252) * 252 = 604.
    const auto first = [](int from, double to) {
        return from + int(std::floor((to - from) / kHatchTile)) * kHatchTile;
    };
    p.save();
    // The loops can place tiles that reach past the band; the clip trims them to the visible part.
    p.setClipRect(area, Qt::IntersectClip);
    for (int y = first(origin.y(), area.top()); y < area.bottom(); y += kHatchTile) {
        for (int x = first(origin.x(), area.left()); x < area.right(); x += kHatchTile)
            p.drawImage(QPoint(x, y), tile);
    }
    p.restore();
}

// The look of a block's box: its pixels depend on nothing else.
struct BoxKey {
    int w = 0;
    int h = 0;  // 0: the tall form, drawn from three pieces
    QRgb bg = 0;
    QRgb accent = 0;
    QRgb shadow = 0;
    bool held = false;
    bool muted = false;
    bool bare = false;
    bool dark = false;
    // Rounded in paintBlock, so a ratio of 1.25 becomes 125 and tiny float differences do not
    // split the cache.
    int dpr = 100;  // per cent
    friend bool operator==(const BoxKey &, const BoxKey &) = default;
};

// Hashes every field that operator== compares, so keys that compare equal always land in the same
// bucket.
size_t qHash(const BoxKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.bg, k.accent, k.shadow, k.held, k.muted, k.bare, k.dark, k.dpr);
}

// Boxes up to this tall are kept whole; taller ones are a top, a repeated
// middle and a bottom cut from a box of this height. Rasterising a tall
// rounded box per block per frame was most of the paint.
constexpr int kWholeBoxUpTo = 64;
constexpr int kPieceTop = 13;     // rows above the straight part (margin, corner, shadow)
constexpr int kPieceBottom = 14;  // rows below it

// In the short form only whole is set; in the tall form only top, middle and bottom are set.
struct BoxPieces {
    QPixmap whole;  // or the three pieces of the tall form
    QPixmap top;
    QPixmap middle;
    QPixmap bottom;
};

// The box drawn with r at (1, 1) of a picture one pixel wider on each side
// and two taller below (the shadow).
void drawBox(QPainter &p, const QRectF &r, const BookingTone &tone, const QColor &bg, const BoxKey &k)
{
    // Narrow blocks get a flat fill, inset half a pixel at top and bottom, and an accent bar up to
    // 3.5 px wide, with no antialiasing, border or shadow.
    if (k.bare) {
        p.fillRect(r.adjusted(0, 0.5, 0, -0.5), bg);
        p.fillRect(QRectF(r.left(), r.top() + 0.5, std::min(3.5, r.width()), r.height() - 1), tone.accent);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // Only unmuted blocks in the light scheme get a shadow: the same rounded box one pixel lower,
    // which shows below the box.
    if (!k.muted && !k.dark) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(k.shadow));
        p.drawRoundedRect(r.translated(0, 1), 8, 8);
    }
    // Inset by half a pixel so the 1 px border falls on whole pixels.
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // Held blocks get a border opacity of 0.70 in either scheme; other blocks get 0.30 in dark and
    // 0.22 in light.
    const double borderAlpha = k.held ? 0.70 : k.dark ? 0.30 : 0.22;
    p.setPen(QPen(withAlpha(tone.accent, borderAlpha), 1));
    p.setBrush(bg);
    p.drawRoundedRect(box, 8, 8);
    // The stripe along the left edge keeps the box's rounded corners.
    p.save();
    p.setClipRect(QRectF(r.left(), r.top(), 3.5, r.height()), Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    p.setBrush(tone.accent);
    p.drawRoundedRect(box, 8, 8);
    p.restore();
}

QPixmap boxPicture(int w, int h, qreal dpr, const BookingTone &tone, const QColor &bg, const BoxKey &k)
{
    // One extra pixel on the left and right, one above, and two below for the shadow's one-pixel
    // drop.
    QPixmap pm(QSize(w + 2, h + 3) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter q(&pm);
    // Muted blocks are faded whole; baked in, it is the same as fading each part.
    if (k.muted)
        q.setOpacity(0.7);
    drawBox(q, QRectF(1, 1, w, h), tone, bg, k);
    q.end();
    return pm;
}

QPixmap rows(const QPixmap &pm, int from, int count)
{
    const qreal dpr = pm.devicePixelRatio();
    // from and count are logical rows, scaled and truncated to device rows: at a ratio of 1.5, row
    // 13 starts at device row 19.
    QPixmap part = pm.copy(QRect(0, int(from * dpr), pm.width(), int(count * dpr)));
    part.setDevicePixelRatio(dpr);
    return part;
}

} // namespace

// Paint-time state, owned by the grid. faces follows m_placed index for index. boxes and dashes
// depend on colours and are dropped on a theme change. texts depend only on text, font and width
// and are kept.
struct BookingCalendarGrid::PaintCache {
    // What a placed block shows, laid out once per layout.
    struct Face {
        // False until paintBlock lays the face out; clearLook resets it, so texts are laid out
        // again after a theme change.
        bool ready = false;
        QRect box;
        QRectF content;
        QStaticText first;  // the time line, or the one line of a short block
        QStaticText name;
        QStaticText detail;
        // The painter must hold the font a text was laid out with.
        QFont nameFont;
        double firstY = 0;
        double nameY = 0;
        double nameLineY = 0;
        double detailY = 0;
        double nameX = 0;
        bool hasName = false;
        bool hasDetail = false;
    };
    // Rebuilt by placeBlocks to one default Face per Placed entry, so paintBlock and shownName can
    // index it by placed number.
    std::vector<Face> faces;
    QHash<BoxKey, BoxPieces> boxes;
    // Laid-out texts by text, font and width: a refresh of the same period
    // shows the same names again.
    QHash<QString, QStaticText> texts;
    // A single row of half-hour dashes, reused on every row. It is rebuilt when the colour or
    // pixel ratio changes or the row is too narrow.
    QPixmap dashes;
    QRgb dashColour = 0;

    // Clears only what depends on colours. The laid-out texts stay, and faces are marked for
    // layout again.
    void clearLook()
    {
        boxes.clear();
        dashes = QPixmap();
        for (Face &f : faces)
            f.ready = false;
    }

    const BoxPieces &pieces(const BoxKey &k, qreal dpr, const BookingTone &tone, const QColor &bg)
    {
        auto it = boxes.constFind(k);
        if (it != boxes.cend())
            return *it;
        // Past 512 looks, the whole cache is dropped rather than trimmed.
        if (boxes.size() > 512)
            boxes.clear();
        BoxPieces made;
        // A short box is one picture of its exact size. A tall box is cut from a 64 px prototype:
        // 13 top rows, 67 − 13 − 14 = 40 middle rows and 14 bottom rows.
        if (k.h > 0) {
            made.whole = boxPicture(k.w, k.h, dpr, tone, bg, k);
        } else {
            const QPixmap proto = boxPicture(k.w, kWholeBoxUpTo, dpr, tone, bg, k);
            const int total = kWholeBoxUpTo + 3;
            made.top = rows(proto, 0, kPieceTop);
            made.middle = rows(proto, kPieceTop, total - kPieceTop - kPieceBottom);
            made.bottom = rows(proto, total - kPieceBottom, kPieceBottom);
        }
        return *boxes.insert(k, made);
    }

    QStaticText text(const QString &value, const QFont &font, quint32 fontKey, double width, bool twoLines = false)
    {
        // The key joins the text, the font key, the width in quarter pixels and the line count,
        // separated by U+001F, so widths within a quarter pixel share an entry.
        QString key = value;
        key += QChar(0x1f);
        key += QString::number(fontKey);
        key += QChar(0x1f);
        key += QString::number(int(width * 4));
        key += twoLines ? u'2' : u'1';
        auto it = texts.constFind(key);
        if (it != texts.cend())
            return *it;
        // Past 8192 entries, the whole cache is dropped rather than trimmed.
        if (texts.size() > 8192)
            texts.clear();
        const QFontMetricsF fm(font);
        QStaticText st;
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        // For two lines, the text is first elided to twice the width less 8 px, then wrapped at
        // the width.
        if (twoLines) {
            QTextOption opt;
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            st.setTextOption(opt);
            st.setTextWidth(width);
            st.setText(fm.elidedText(value, Qt::ElideRight, width * 2 - 8));
        } else if (width > 0) {
            st.setText(fm.elidedText(value, Qt::ElideRight, width));
        } else {
            st.setText(value);
        }
        // Laid out for this font; the painter must hold the same font when drawing it, which is
        // why Face keeps nameFont.
        st.prepare(QTransform(), font);
        return *texts.insert(key, st);
    }
};

BookingCalendarGrid::BookingCalendarGrid(core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_clock(clock ? clock : core::Clock::system()), m_paint(std::make_unique<PaintCache>())
{
    setMouseTracking(true);
    // paintEvent fills every exposed pixel itself, so Qt does not have to erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Called before anything reads m_now or m_today.
    refreshNow();
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    // Stays hidden until relayout finds the columns wider than the viewport.
    m_hbar->hide();
    m_vbar->setSingleStep(20);
    m_hbar->setSingleStep(20);
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) { scrolled(Qt::Vertical, v); });
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) { scrolled(Qt::Horizontal, v); });
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(kTooltipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, [this] {
        // The hover index is checked again because m_placed may have been rebuilt while the timer
        // ran.
        if (m_hover < 0 || m_hover >= m_placed.size() || !underMouse())
            return;
        const Placed &pl = m_placed[m_hover];
        QString tip;
        // A single block gets its full tooltip. A "+N" block gets the count, then one escaped line
        // per hidden booking.
        if (pl.hidden.isEmpty()) {
            tip = tooltipOf(m_columns[pl.column].bookings[pl.booking]);
        } else {
            tip = u"<b>另有 %1 筆</b>"_s.arg(pl.hidden.size());
            for (const int i : pl.hidden) {
                const Booking &b = m_columns[pl.column].bookings[i];
                tip += u"<br>"_s + fmtRange(b.start(), b.end()).toHtmlEscaped() + u' ' + nameLine(b).toHtmlEscaped();
            }
        }
        // Passing the block's rect makes the tooltip close when the pointer leaves the block.
        QToolTip::showText(mapToGlobal(m_lastPos), tip, this, blockRectInWidget(pl));
    });
    theme::whenThemeChanges(this, [this] {
        // Drops the boxes and dash row baked with the old colours; the next paint rebuilds them.
        m_paint->clearLook();
        update();
    });
    // Starts the now-line tick chain, which reschedules itself.
    scheduleTick();
}

BookingCalendarGrid::~BookingCalendarGrid() = default;

void BookingCalendarGrid::refreshNow()
{
    m_now = core::taipeiNow(m_clock);
    m_today = models::dateOnly(m_now);
}

void BookingCalendarGrid::scheduleTick()
{
    // Reschedules after every tick, even while hidden, so the now line is current again once the
    // grid is shown; hidden ticks skip the refresh.
    m_tick = m_clock->singleShot(kNowTickMs, this, [this] {
        if (isVisible()) {
            refreshNow();
            update();
        }
        scheduleTick();
    });
}

void BookingCalendarGrid::scrolled(Qt::Orientation orientation, int value)
{
    // Moves what is on screen and paints only the strip that comes into
    // view; nothing is laid out again.
    const bool down = orientation == Qt::Vertical;
    int &shown = down ? m_shownY : m_shownX;
    // A positive delta means the bar moved up or left, so the pixels move down or right by delta.
    const int delta = shown - value;
    shown = value;
    if (delta == 0)
        return;
    const QRect v = viewport();
    // Vertical scrolling leaves the header in place. Sideways scrolling leaves the gutter in place
    // but moves the header with its columns.
    const QRect area = down ? QRect(0, m_headerHeight, v.width(), v.bottom() + 1 - m_headerHeight)
                            : QRect(int(GridGeometry::kGutter), 0, v.width() - int(GridGeometry::kGutter), v.height());
    // When hidden, or when the jump is at least a whole area, the area is repainted. Otherwise
    // scroll() moves the pixels and only the uncovered strip is repainted.
    if (!isVisible() || std::abs(delta) >= (down ? area.height() : area.width()))
        update(area);
    else if (down)
        scroll(0, delta, area);
    else
        scroll(delta, 0, area);
}

void BookingCalendarGrid::setContent(QList<CalendarColumn> columns, int startMin, int endMin, const QString &scrollKey,
                                     double minHourHeight, double minColumnWidth)
{
    m_columns = std::move(columns);
    m_geo.startMin = startMin;
    // The range is at least one hour: an end before startMin + 60 is raised to it.
    m_geo.endMin = std::max(endMin, startMin + 60);
    m_scrollKey = scrollKey;
    m_minHour = minHourHeight;
    m_minColumn = minColumnWidth;
    // Hover and press indices point into the old m_placed, so they are cleared before it is
    // rebuilt.
    m_hover = -1;
    m_pressed = -1;
    m_tipTimer->stop();
    refreshNow();
    relayout();
    update();
}

QRect BookingCalendarGrid::viewport() const
{
    QRect r = rect();
    // The vertical bar's width is always taken off; the horizontal bar's height only when the bar
    // is shown.
    r.setRight(r.right() - m_vbar->width());
    if (m_hbar->isVisible())
        r.setBottom(r.bottom() - m_hbar->height());
    return r;
}

QRect BookingCalendarGrid::bodyRect() const
{
    QRect v = viewport();
    v.setTop(m_headerHeight);
    return v;
}

// For resource columns without capacity the height is 10 + 26 + 3 + 15 + 9 = 63. Day columns use
// 32 for their top row, or 45 when compact, and a capacity row adds 21.
int BookingCalendarGrid::headerHeightFor() const
{
    bool anyCapacity = false;
    bool anyDay = false;
    for (const CalendarColumn &c : m_columns) {
        anyCapacity |= c.capacity.has_value();
        anyDay |= c.dayNumber.has_value();
    }
    double top = 26;  // resource row
    if (anyDay)
        top = m_compact ? 15 + 2 + 28 : 32;
    double h = kHeaderInsetTop + top + 3 + kSubLine + kHeaderInsetBottom;
    if (anyCapacity)
        h += 6 + 15;
    return int(std::ceil(h));
}

void BookingCalendarGrid::relayout()
{
    // Uses size hints, because the bars may not have their real sizes before the first layout.
    const int sbw = m_vbar->sizeHint().width();
    const int sbh = m_hbar->sizeHint().height();
    // At least 1, so an empty grid does not divide by zero.
    const int n = std::max<int>(1, int(m_columns.size()));
    const double avail = std::max(0, width() - sbw);
    m_areaWidth = columnsAreaWidth(avail, n, m_minColumn);
    m_colWidth = m_areaWidth / n;
    m_compact = compactHeaders(avail, n, m_minColumn);
    // Half a pixel of slack keeps rounding from showing a bar that scrolls by nothing.
    const bool scrollsSideways = m_areaWidth + GridGeometry::kGutter > avail + 0.5;
    m_hbar->setVisible(scrollsSideways);
    m_headerHeight = headerHeightFor();
    const int bottom = height() - (scrollsSideways ? sbh : 0);
    const double bodyH = std::max(0, bottom - m_headerHeight);
    m_geo.hourHeight = hourHeightFor(bodyH, m_geo.hours(), m_minHour);
    const int total = int(std::ceil(m_geo.totalHeight()));
    m_vbar->setGeometry(width() - sbw, m_headerHeight, sbw, std::max(0, bottom - m_headerHeight));
    m_vbar->setPageStep(int(bodyH));
    // The range is the content height less the visible body, and 0 when everything fits.
    m_vbar->setRange(0, std::max(0, total - int(bodyH)));
    if (scrollsSideways) {
        m_hbar->setGeometry(int(GridGeometry::kGutter), height() - sbh, int(avail - GridGeometry::kGutter), sbh);
        m_hbar->setPageStep(int(avail - GridGeometry::kGutter));
        m_hbar->setRange(0, std::max(0, int(std::ceil(m_areaWidth + GridGeometry::kGutter - avail))));
    } else {
        m_hbar->setRange(0, 0);
    }
    // Runs after m_colWidth and hourHeight are final, since the block rects depend on both. The
    // initial scroll then uses the new range.
    placeBlocks();
    maybeInitialScroll();
}

void BookingCalendarGrid::placeBlocks()
{
    m_placed.clear();
    m_columnPlaced.clear();
    // As many lanes as stay readable; a deeper cluster shows "+N" in its last.
    const int fit = std::max(1, int((m_colWidth - 8) / kLeastLane));
    for (int c = 0; c < m_columns.size(); ++c) {
        const int from = int(m_placed.size());
        const CalendarColumn &col = m_columns[c];
        const double x = c * m_colWidth;
        QMap<int, QList<int>> folded;
        for (const LanePlace &lp : laneLayout(col.bookings)) {
            // In a cluster with more lanes than fit, lane fit − 1 and all later lanes fold into
            // one block. With fit 3 and 5 lanes, lanes 0 and 1 show and lanes 2 to 4 fold.
            if (lp.lanes > fit && lp.lane >= fit - 1) {
                folded[lp.cluster] << lp.index;
                continue;
            }
            // Clusters that fit keep their own lane count; deeper ones are divided into fit lanes.
            QRectF r = placeBlock(col.bookings[lp.index], m_geo, m_colWidth, lp.lane, std::min(lp.lanes, fit));
            r.translate(x, 0);
            m_placed.append({c, lp.index, r, {}});
        }
        for (auto it = folded.cbegin(); it != folded.cend(); ++it) {
            // From the first of them to start to the last to end.
            Booking span = col.bookings[it->first()];
            for (const int i : *it) {
                span.startAt = std::min(span.startAt, col.bookings[i].startAt);
                span.endAt = std::max(span.endAt, col.bookings[i].endAt);
            }
            QRectF r = placeBlock(span, m_geo, m_colWidth, fit - 1, fit);
            r.translate(x, 0);
            // The folded block records its first booking and the full hidden list; a non-empty
            // hidden list marks a "+N" block everywhere else.
            m_placed.append({c, it->first(), r, *it});
        }
        // The half-open range [from, end) of this column's entries in m_placed. Folded blocks come
        // last, so they are painted on top and hit first.
        m_columnPlaced.append({from, int(m_placed.size())});
    }
    // Faces are reset on every placement so their indices stay in step with m_placed.
    m_paint->faces.assign(size_t(m_placed.size()), PaintCache::Face());
}

int BookingCalendarGrid::nowMinute() const
{
    return models::minuteOfDay(m_now);
}

bool BookingCalendarGrid::isToday(const QDateTime &date) const
{
    return date.isValid() && models::sameDay(date, m_today);
}

bool BookingCalendarGrid::isPast(const QDateTime &date) const
{
    // Compares calendar dates only, so any time earlier today is not past.
    return date.isValid() && date.date() < m_today.date();
}

bool BookingCalendarGrid::showsNow() const
{
    const int now = nowMinute();
    // The now line shows only when the current minute is within the range, both ends included, and
    // some column is today.
    if (now < m_geo.startMin || now > m_geo.endMin)
        return false;
    return std::any_of(m_columns.begin(), m_columns.end(), [this](const CalendarColumn &c) { return isToday(c.date); });
}

void BookingCalendarGrid::maybeInitialScroll()
{
    // Scrolls once per scroll key, so the same content is not scrolled again on every layout. A
    // zero height or a hidden grid leaves the key unused for a later resize or show.
    if (m_scrollKey == m_scrolledKey || height() <= 0 || !isVisible())
        return;
    m_scrolledKey = m_scrollKey;
    // After the layouts have settled: the section may still be resizing the
    // grid, and a jump clamped to a passing size would stay.
    QTimer::singleShot(0, this, [this] { initialScroll(); });
}

void BookingCalendarGrid::initialScroll()
{
    std::optional<int> target;
    if (showsNow()) {
        // With a now line, the target is one hour above now. Otherwise it is 30 minutes before the
        // earliest booking in any column, and nothing scrolls when there are no bookings.
        target = nowMinute() - 60;
    } else {
        for (const CalendarColumn &c : std::as_const(m_columns)) {
            for (const Booking &b : c.bookings)
                target = std::min(target.value_or(1440), startMinute(b) - 30);
        }
    }
    if (!target)
        return;
    // 12 px above the target minute, clamped to the bar's range.
    m_vbar->setValue(std::clamp(int(m_geo.y(*target) - 12), 0, m_vbar->maximum()));
}

void BookingCalendarGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool BookingCalendarGrid::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // The base handling runs first, so isVisible is true when relayout asks for the initial
        // scroll.
        const bool r = QWidget::event(event);
        relayout();
        return r;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint pos = help->pos();
        const int c = columnAt(pos);
        // Blocks get their tooltip from m_tipTimer, so the standard tooltip is hidden over them
        // and outside the columns.
        if (c < 0 || hitPlaced(pos) >= 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const CalendarColumn &col = m_columns[c];
        if (pos.y() < m_headerHeight) {
            // The capacity bar has its own words.
            const bool onBar = col.capacity && col.capacityTooltip && pos.y() >= m_headerHeight - 30;
            const std::optional<QString> tip = onBar ? col.capacityTooltip : col.headerTooltip;
            if (tip)
                QToolTip::showText(help->globalPos(), kit::plainToolTip(*tip), this);
            else
                QToolTip::hideText();
            return true;
        }
        // Converted to content coordinates, the same space that m_geo.y uses.
        const double y = pos.y() - m_headerHeight + m_vbar->value();
        for (const CalendarBlock &b : col.blocks) {
            const double top = m_geo.y(std::max(b.startMin, m_geo.startMin));
            const double bottom = m_geo.y(std::min(b.endMin, m_geo.endMin));
            // Blocked stretches give no tooltip on a closed column.
            if (!col.closedLabel && y >= top && y < bottom) {
                QToolTip::showText(help->globalPos(),
                                   kit::plainToolTip(b.label + u"（"_s + hmText(b.startMin) + u"–"_s
                                                     + hmText(b.endMin) + u"）"_s),
                                   this);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

double BookingCalendarGrid::columnX(int column) const
{
    return GridGeometry::kGutter - m_hbar->value() + column * m_colWidth;
}

int BookingCalendarGrid::columnAt(const QPoint &pos) const
{
    if (pos.x() < GridGeometry::kGutter || pos.x() >= viewport().right() || m_colWidth <= 0)
        return -1;
    // The column under the pointer, counted from the gutter with the sideways scroll added.
    const int c = int((pos.x() - GridGeometry::kGutter + m_hbar->value()) / m_colWidth);
    return c >= 0 && c < m_columns.size() ? c : -1;
}

int BookingCalendarGrid::hitPlaced(const QPoint &pos) const
{
    if (!bodyRect().contains(pos))
        return -1;
    const int c = columnAt(pos);
    if (c < 0 || c >= m_columnPlaced.size())
        return -1;
    // The pointer in content coordinates, the space the Placed rects are kept in.
    const QPointF p(pos.x() - GridGeometry::kGutter + m_hbar->value(), pos.y() - m_headerHeight + m_vbar->value());
    // Later blocks are painted on top: hit them first.
    for (int i = m_columnPlaced[c].second - 1; i >= m_columnPlaced[c].first; --i) {
        if (m_placed[i].rect.contains(p))
            return i;
    }
    return -1;
}

std::optional<Booking> BookingCalendarGrid::bookingAt(const QPoint &pos) const
{
    const int i = hitPlaced(pos);
    // A "+N" block stands for several bookings, so it returns none.
    if (i < 0 || !m_placed[i].hidden.isEmpty())
        return std::nullopt;
    return m_columns[m_placed[i].column].bookings[m_placed[i].booking];
}

QRect BookingCalendarGrid::blockRectInWidget(const Placed &p) const
{
    const QRectF r = p.rect.translated(GridGeometry::kGutter - m_hbar->value(), m_headerHeight - m_vbar->value());
    // Clipped to the body, so a block partly scrolled under the header covers only its visible
    // part.
    return r.toAlignedRect().intersected(bodyRect());
}

QString BookingCalendarGrid::tooltipOf(const Booking &b)
{
    // Everything is escaped because tooltips are shown as rich text here.
    const auto esc = [](const QString &s) { return s.toHtmlEscaped(); };
    QString out = u"<b>"_s + esc(nameLine(b)) + u"</b><br>"_s;
    out += esc(fmtMonthDayWithWeekday(b.start()) + u' ' + fmtRange(b.start(), b.end())) + u"<br>"_s;
    QString line = b.serviceLabel();
    if (!b.resourceName.isEmpty())
        line += u"・"_s + b.resourceName;
    if (b.quantity >= 2)
        line += u"・"_s + QString::number(b.quantity) + u" 位"_s;
    if (b.serviceMinutes)
        line += u"・"_s + fmtMinutes(*b.serviceMinutes);
    out += esc(line) + u"<br>"_s;
    QString status = BookingStatus::label(b.status);
    if (!b.code.isEmpty())
        status += u"・"_s + b.code;
    out += esc(status);
    if (b.customerConfirmedAt)
        out += u"<br>"_s + esc(u"✓ 顧客已確認會到"_s);
    return out;
}

// ---- input

void BookingCalendarGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint d = event->angleDelta();
    // Shift or a mostly sideways gesture scrolls sideways, but only when there is sideways range;
    // otherwise it scrolls vertically.
    const bool sideways = event->modifiers().testFlag(Qt::ShiftModifier) || std::abs(d.x()) > std::abs(d.y());
    if (sideways && m_hbar->maximum() > 0) {
        // With Shift on a plain wheel, only y changes, and that becomes the sideways step. Half
        // the angle delta is used, so a 120 notch moves 60 px.
        const int step = d.x() != 0 ? d.x() : d.y();
        m_hbar->setValue(m_hbar->value() - step / 2);
    } else {
        m_vbar->setValue(m_vbar->value() - d.y() / 2);
    }
    event->accept();
}

void BookingCalendarGrid::mouseMoveEvent(QMouseEvent *event)
{
    m_lastPos = event->position().toPoint();
    const int hit = hitPlaced(m_lastPos);
    const int c = columnAt(m_lastPos);
    const bool onHeader = c >= 0 && m_lastPos.y() < m_headerHeight && m_columns[c].headerAction;
    setCursor(hit >= 0 || onHeader ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only the old and new blocks are repainted, grown by 2 px to cover their border and shadow.
    if (hit != m_hover) {
        const int old = m_hover;
        m_hover = hit;
        QToolTip::hideText();
        if (old >= 0 && old < m_placed.size())
            update(blockRectInWidget(m_placed[old]).adjusted(-2, -2, 2, 2));
        if (hit >= 0) {
            update(blockRectInWidget(m_placed[hit]).adjusted(-2, -2, 2, 2));
            // The tooltip delay starts again for each newly hovered block.
            m_tipTimer->start();
        } else {
            m_tipTimer->stop();
        }
    }
}

void BookingCalendarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    m_pressed = hitPlaced(pos);
    const int c = columnAt(pos);
    // A header counts as pressed only in a column that has a headerAction.
    m_pressedHeader = c >= 0 && pos.y() < m_headerHeight && m_columns[c].headerAction ? c : -1;
    m_tipTimer->stop();
    QToolTip::hideText();
}

void BookingCalendarGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int hit = hitPlaced(pos);
    const int c = columnAt(pos);
    // Copied and cleared before any action runs, because an action may rebuild the grid.
    const int pressed = m_pressed;
    const int pressedHeader = m_pressedHeader;
    m_pressed = -1;
    m_pressedHeader = -1;
    // A click needs the press and the release on the same placed block.
    if (hit >= 0 && hit == pressed && !m_placed[hit].hidden.isEmpty()) {
        // "+N": the column's own view (the week's day opens as a day).
        const std::function<void()> action = m_columns[m_placed[hit].column].headerAction;
        if (action)
            action();
        return;
    }
    if (hit >= 0 && hit == pressed) {
        // The booking is copied, not referenced, because m_open may replace m_columns.
        const Booking b = m_columns[m_placed[hit].column].bookings[m_placed[hit].booking];
        if (m_open)
            m_open(b);
        return;
    }
    // A header click needs the press and release in the same column, with the release still in the
    // header.
    if (pressedHeader >= 0 && pressedHeader == c && pos.y() < m_headerHeight) {
        // The action may rebuild the grid: copy it first.
        const std::function<void()> action = m_columns[c].headerAction;
        if (action)
            action();
    }
}

void BookingCalendarGrid::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_tipTimer->stop();
    // Repainted so the block loses its hover tint.
    if (m_hover >= 0 && m_hover < m_placed.size())
        update(blockRectInWidget(m_placed[m_hover]).adjusted(-2, -2, 2, 2));
    m_hover = -1;
}

// ---- painting

void BookingCalendarGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const auto &scheme = AppTheme::scheme();
    // The whole exposed area is filled first, as the opaque-paint attribute requires.
    p.fillRect(event->rect(), scheme.surface);
    paintBody(p, event->rect());
    paintGutter(p, event->rect());
    // The header is painted after the body and gutter, so nothing scrolled under it shows through.
    paintHeader(p, event->rect());
    // The corner under the vertical bar's top.
    p.fillRect(QRect(width() - m_vbar->width(), 0, m_vbar->width(), m_headerHeight), scheme.surface);
    // The header's bottom border is drawn last, over the cells.
    p.fillRect(QRect(0, m_headerHeight - 1, width(), 1), AppTheme::tokens().border);
}

void BookingCalendarGrid::paintHeader(QPainter &p, const QRect &area)
{
    const QRect band(0, 0, viewport().width(), m_headerHeight);
    if (!band.intersects(area))
        return;
    p.save();
    // Cells are clipped away from the gutter, so a sideways-scrolled header does not draw over the
    // gutter.
    const QRect clip =
        QRect(int(GridGeometry::kGutter), 0, band.width() - int(GridGeometry::kGutter), m_headerHeight).intersected(area);
    p.fillRect(band.intersected(area), AppTheme::scheme().surface);
    p.setClipRect(clip);
    for (int c = 0; c < m_columns.size(); ++c) {
        const QRectF cell(columnX(c), 0, m_colWidth, m_headerHeight - 1);
        // Skips cells scrolled fully out of the clip.
        if (cell.right() < clip.left() || cell.left() > clip.right() + 1)
            continue;
        paintHeaderCell(p, m_columns[c], cell);
    }
    p.restore();
}

void BookingCalendarGrid::paintHeaderCell(QPainter &p, const CalendarColumn &c, const QRectF &cell)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool dark = AppTheme::dark();
    // Only day columns can be today or past; resource columns are neither.
    const bool today = c.dayNumber && isToday(c.date);
    const bool past = c.dayNumber && isPast(c.date);
    const bool closed = c.closedLabel.has_value();
    if (today)
        p.fillRect(cell, withAlpha(scheme.primary, dark ? 0.08 : 0.045));
    p.fillRect(QRectF(cell.left(), cell.top(), 1, cell.height()), tokens.border);
    const QRectF in = cell.adjusted(6, kHeaderInsetTop, -6, -kHeaderInsetBottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    double y = in.top();
    const QColor titleColour = today ? scheme.primary : past ? tokens.textFaint : scheme.onSurfaceVariant;
    const int titleWeight = today ? 700 : 500;
    // Three header forms share this cell: resources with a 26 px row, wide days with a 32 px row,
    // and compact days with a 15 + 2 + 28 px row. These match headerHeightFor.
    if (!c.dayNumber) {
        // Resource header: avatar (or icon chip), then the name.
        const double size = 26;
        const QFont f = px(14, 600);
        const QFontMetricsF fm(f);
        // The name's width is capped so the avatar, an 8 px gap and the name fit, and the row is
        // centred.
        const double textW = std::min(fm.horizontalAdvance(c.title), in.width() - size - 8);
        const double rowW = size + 8 + std::max(0.0, textW);
        const double x0 = in.left() + std::max(0.0, (in.width() - rowW) / 2);
        const QRectF av(x0, y, size, size);
        if (c.colour) {
            p.setPen(Qt::NoPen);
            p.setBrush(*c.colour);
            p.drawEllipse(av);
            p.setPen(QColor(Qt::white));
            p.setFont(px(12, 700));
            // The initial is the title's first character.
            p.drawText(av, Qt::AlignCenter, c.title.left(1));
        } else {
            const theme::GroupTint tint = tokens.groupColor(u"bookings"_s);
            p.setPen(Qt::NoPen);
            p.setBrush(tint.soft);
            p.drawRoundedRect(av, 7, 7);
            kit::paintIcon(&p, av.adjusted(5, 5, -5, -5), kit::Icon::calendarCheck, tint.color);
        }
        p.setFont(f);
        p.setPen(scheme.onSurface);
        p.drawText(QRectF(av.right() + 8, y, std::max(0.0, textW), size), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(c.title, Qt::ElideRight, std::max(0.0, textW)));
        y += size;
    } else if (!m_compact) {
        const QFont tf = px(14, titleWeight);
        const QFontMetricsF tfm(tf);
        const QFont nf = px(19, 700);
        const QFontMetricsF nfm(nf);
        // The day pill is at least 32 px wide, or the number's width plus 12.
        const double pillW = std::max(32.0, nfm.horizontalAdvance(*c.dayNumber) + 12);
        const double rowW = tfm.horizontalAdvance(c.title) + 6 + pillW;
        const double x0 = in.left() + std::max(0.0, (in.width() - rowW) / 2);
        p.setFont(tf);
        p.setPen(titleColour);
        p.drawText(QRectF(x0, y, tfm.horizontalAdvance(c.title) + 1, 32), Qt::AlignVCenter | Qt::AlignLeft, c.title);
        const QRectF pill(x0 + tfm.horizontalAdvance(c.title) + 6, y, pillW, 32);
        if (today) {
            p.setPen(Qt::NoPen);
            p.setBrush(scheme.primary);
            p.drawRoundedRect(pill, 16, 16);
        }
        p.setFont(nf);
        p.setPen(today ? scheme.onPrimary : (closed || past) ? tokens.textFaint : scheme.onSurface);
        p.drawText(pill, Qt::AlignCenter, *c.dayNumber);
        y += 32;
    } else {
        p.setFont(px(12, titleWeight));
        p.setPen(titleColour);
        p.drawText(QRectF(in.left(), y, in.width(), 15), Qt::AlignHCenter | Qt::AlignVCenter, c.title);
        y += 15 + 2;
        const QRectF circle(in.center().x() - 14, y, 28, 28);
        if (today) {
            p.setPen(Qt::NoPen);
            p.setBrush(scheme.primary);
            p.drawEllipse(circle);
        }
        p.setFont(px(16, 700));
        p.setPen(today ? scheme.onPrimary : (closed || past) ? tokens.textFaint : scheme.onSurface);
        p.drawText(circle, Qt::AlignCenter, *c.dayNumber);
        y += 28;
    }
    // The 3 px gap that headerHeightFor also counts.
    y += 3;
    const QFont sub = px(12, closed ? 600 : 500);
    p.setFont(sub);
    p.setPen(closed ? scheme.error : tokens.textFaint);
    // Without a subtitle a single space is drawn.
    const QString line = closed ? *c.closedLabel : c.subtitle.value_or(u" "_s);
    p.drawText(QRectF(in.left(), y, in.width(), kSubLine), Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(line, Qt::ElideRight, in.width()));
    y += kSubLine;
    if (c.capacity) {
        y += 6;
        const qint64 peak = c.capacity->peak;
        const qint64 cap = c.capacity->capacity;
        // The fill ratio is clamped to 0–1 and is 0 for a capacity of 0 or less. For example, 8 of
        // 10 gives 0.8, the warning colour, and 10 of 10 is full.
        const double fill = cap <= 0 ? 0 : std::clamp(double(peak) / double(cap), 0.0, 1.0);
        const bool full = peak >= cap;
        const QColor colour = full ? scheme.error : fill >= 0.8 ? tokens.warning : scheme.primary;
        const QString text = QString::number(peak) + u'/' + QString::number(cap);
        const QFont tf = px(12, 700);
        const double textW = QFontMetricsF(tf).horizontalAdvance(text);
        // The bar spans the cell less 10 px on each side, an 8 px gap and the count's text width.
        const QRectF bar(cell.left() + 10, y + 5, std::max(0.0, cell.width() - 20 - 8 - textW), 5);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens.fillMuted);
        p.drawRoundedRect(bar, 2.5, 2.5);
        if (fill > 0) {
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fill, 5), 2.5, 2.5);
        }
        p.setFont(tf);
        p.setPen(full ? scheme.error : scheme.onSurfaceVariant);
        p.drawText(QRectF(bar.right() + 8, y, textW + 2, 15), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void BookingCalendarGrid::paintBody(QPainter &p, const QRect &area)
{
    const QRect body = bodyRect();
    // The body clip leaves out both the header and the gutter.
    const QRect clip = body.intersected(area).intersected(
        QRect(int(GridGeometry::kGutter), body.top(), body.width() - int(GridGeometry::kGutter), body.height()));
    if (clip.isEmpty())
        return;
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    p.save();
    p.setClipRect(clip);
    // The widget y of content y = 0 at the current vertical scroll.
    const double top = m_headerHeight - m_vbar->value();
    const auto visibleColumn = [&](int c) {
        const double x = columnX(c);
        return x + m_colWidth >= clip.left() && x <= clip.right() + 1;
    };
    // Today's tint goes under the hour lines, so it can be solid: a
    // translucent fill of a whole column is slow to blend.
    const QColor todayTint = theme::lerpColor(scheme.surface, scheme.primary, AppTheme::dark() ? 0.05 : 0.03);
    for (int c = 0; c < m_columns.size(); ++c) {
        if (visibleColumn(c) && isToday(m_columns[c].date))
            p.fillRect(QRectF(columnX(c), top, m_colWidth, m_geo.totalHeight()).intersected(QRectF(clip)), todayTint);
    }
    // Hour lines: one pass under every column.
    const int left = clip.left();
    const int width = clip.width();
    const int hours = m_geo.hours();
    // hours + 1 lines, so the bottom edge of the range has a line too.
    for (int i = 0; i <= hours; ++i) {
        const int y = int(std::floor(top + GridGeometry::kTop + i * m_geo.hourHeight));
        if (y >= clip.top() && y <= clip.bottom())
            p.fillRect(QRect(left, y, width, 1), tokens.border);
    }
    // The half-hour dashes, 3 long every 6 from the columns' left edge, so
    // they move with the columns.
    const QColor dash = withAlpha(tokens.border, tokens.border.alphaF() * 0.55);
    const qreal dpr = devicePixelRatioF();
    // Whole dash periods plus two spare ones: a clip 500 px wide needs (83 + 2) * 6 = 510 px. The
    // row is built at least 1200 px wide, so it is rarely rebuilt.
    const int rowWidth = (width / 6 + 2) * 6;
    if (m_paint->dashes.isNull() || m_paint->dashColour != dash.rgba() || m_paint->dashes.width() < rowWidth * dpr
        || !qFuzzyCompare(m_paint->dashes.devicePixelRatio(), dpr)) {
        const int w = std::max(rowWidth, 1200);
        QPixmap row(QSize(w, 1) * dpr);
        row.setDevicePixelRatio(dpr);
        row.fill(Qt::transparent);
        QPainter q(&row);
        for (int x = 0; x < w; x += 6)
            q.fillRect(QRect(x, 0, 3, 1), dash);
        q.end();
        m_paint->dashes = row;
        m_paint->dashColour = dash.rgba();
    }
    const int origin = int(GridGeometry::kGutter) - m_hbar->value();
    // The first dash is aligned to the columns' origin at or before the clip's left edge, so the
    // dashes move with sideways scrolling. With origin 40 and left 47 the first dash is at 46.
    const int dashFrom = origin + int(std::floor(double(left - origin) / 6)) * 6;
    for (int i = 0; i < hours; ++i) {
        const int y = int(std::floor(top + GridGeometry::kTop + (i + 0.5) * m_geo.hourHeight));
        if (y >= clip.top() && y <= clip.bottom())
            p.drawPixmap(QPoint(dashFrom, y), m_paint->dashes);
    }
    for (int c = 0; c < m_columns.size(); ++c) {
        if (!visibleColumn(c))
            continue;
        // Each column gets its full-height rect; the clip limits what is actually drawn.
        paintColumnBody(p, c, QRectF(columnX(c), top, m_colWidth, m_geo.totalHeight()), QRectF(clip));
    }
    p.restore();
}

void BookingCalendarGrid::paintColumnBody(QPainter &p, int index, const QRectF &col, const QRectF &visible)
{
    const CalendarColumn &c = m_columns[index];
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool dark = AppTheme::dark();
    const bool today = isToday(c.date);
    const auto yOf = [&](double m) { return col.top() + m_geo.y(m); };
    const QColor hatchBg = withAlpha(scheme.onSurface, dark ? 0.025 : 0.022);
    const double lineAlpha = dark ? 0.55 : 0.75;
    // A closed column is hatched whole. Otherwise closed stretches get lighter hatching, and
    // blocked stretches get red hatching with an icon and label.
    if (c.closedLabel) {
        paintHatchIn(p, col, visible, withAlpha(tokens.borderStrong, lineAlpha), hatchBg);
    } else {
        for (const models::TimeRange &r : closedStretches(c.openRanges, m_geo.startMin, m_geo.endMin)) {
            const QRectF band(col.left(), yOf(r.start), col.width(), yOf(r.end) - yOf(r.start));
            if (band.intersects(visible))
                paintHatchIn(p, band, visible, withAlpha(tokens.borderStrong, lineAlpha * 0.55), hatchBg);
        }
        for (const CalendarBlock &b : c.blocks) {
            // Blocked stretches are clamped to the shown range, and empty ones are skipped.
            const int s = std::max(b.startMin, m_geo.startMin);
            const int e = std::min(b.endMin, m_geo.endMin);
            if (e <= s)
                continue;
            const QRectF band(col.left(), yOf(s), col.width(), yOf(e) - yOf(s));
            if (!band.intersects(visible))
                continue;
            paintHatchIn(p, band, visible, withAlpha(scheme.error, dark ? 0.28 : 0.20),
                         withAlpha(scheme.error, dark ? 0.07 : 0.04));
            p.setPen(QPen(withAlpha(scheme.error, 0.35), 1));
            p.drawLine(QPointF(band.left(), band.top() + 0.5), QPointF(band.right(), band.top() + 0.5));
            p.drawLine(QPointF(band.left(), band.bottom() - 0.5), QPointF(band.right(), band.bottom() - 0.5));
            const QRectF icon(band.left() + 8, band.top() + 5, 13, 13);
            kit::paintIcon(&p, icon, kit::Icon::eventBusy, scheme.error);
            const QFont f = px(12, 600);
            p.setFont(f);
            p.setPen(scheme.error);
            const double w = std::max(0.0, band.width() - 8 - 13 - 4 - 4);
            p.drawText(QRectF(icon.right() + 4, band.top() + 4, w, 15), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(f).elidedText(b.label, Qt::ElideRight, w));
        }
    }
    // Bookings, placed by the lanes.
    if (index < m_columnPlaced.size()) {
        const QPointF origin(GridGeometry::kGutter - m_hbar->value(), m_headerHeight - m_vbar->value());
        for (int i = m_columnPlaced[index].first; i < m_columnPlaced[index].second; ++i) {
            const QRectF r = m_placed[i].rect.translated(origin);
            // Grown by 1 px sideways and 2 px vertically, so the border and shadow of blocks just
            // outside the clip still paint.
            if (r.intersects(visible.adjusted(-1, -2, 1, 2))) {
                // Folded entries are drawn as "+N" boxes.
                if (m_placed[i].hidden.isEmpty())
                    paintBlock(p, i, r);
                else
                    paintMore(p, i, r);
            }
        }
    }
    // The now line.
    const int now = nowMinute();
    // The now line shows only in today's column within the range, with its dot centred on the
    // column's left edge.
    if (today && now >= m_geo.startMin && now <= m_geo.endMin) {
        const double y = yOf(now);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.error);
        p.drawEllipse(QRectF(col.left() - 4, y - 4, 8, 8));
        p.fillRect(QRectF(col.left() + 4, y - 1, col.width() - 4, 2), scheme.error);
    }
    // The closed pill shows only on a column with no bookings, using the label up to its first
    // separator.
    if (c.closedLabel && c.bookings.isEmpty()) {
        const QString text = c.closedLabel->section(u"・"_s, 0, 0);
        const QFont f = px(12, 500);
        const QFontMetricsF fm(f);
        const double w = std::min(col.width() - 12, fm.horizontalAdvance(text) + 14 + 4 + 20);
        const QRectF pill(col.center().x() - w / 2, col.top() + 26, w, 15 + 12);
        if (pill.intersects(visible)) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(tokens.border, 1));
            p.setBrush(scheme.surface);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            const QRectF icon(pill.left() + 10, pill.center().y() - 7, 14, 14);
            kit::paintIcon(&p, icon, kit::Icon::eventBusy, scheme.onSurfaceVariant);
            p.setFont(f);
            p.setPen(scheme.onSurfaceVariant);
            p.drawText(QRectF(icon.right() + 4, pill.top(), pill.right() - 10 - icon.right() - 4, pill.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(text, Qt::ElideRight, pill.right() - 10 - icon.right() - 4));
        }
    }
    // The column's left border is drawn last, over any blocks.
    p.fillRect(QRectF(col.left(), col.top(), 1, col.height()).intersected(visible), tokens.border);
}

void BookingCalendarGrid::paintBlock(QPainter &p, int placed, const QRectF &r)
{
    const Placed &pl = m_placed[placed];
    const Booking &b = m_columns[pl.column].bookings[pl.booking];
    const BookingTone tone = BookingTone::of(b.status);
    const bool dark = AppTheme::dark();
    const bool hover = placed == m_hover;
    // Hover blends the background 10 per cent toward the accent. That changes the box key, so a
    // hovered box has its own cached picture.
    const QColor bg = hover ? theme::lerpColor(tone.background, tone.accent, 0.10) : tone.background;
    // Whole pixels, so a box is the same picture wherever it stands.
    const QRect box(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const bool bare = r.width() < kBareBelow;
    BoxKey key;
    key.w = box.width();
    // A height of 0 in the key selects the three-piece form for boxes taller than 64.
    key.h = box.height() <= kWholeBoxUpTo ? box.height() : 0;
    key.bg = bg.rgba();
    key.accent = tone.accent.rgba();
    key.shadow = withAlpha(AppTheme::tokens().shadow, 0.10).rgba();
    key.held = b.status == u"held"_s;
    key.muted = tone.muted;
    key.bare = bare;
    key.dark = dark;
    const qreal dpr = p.device()->devicePixelRatioF();
    key.dpr = qRound(dpr * 100);
    const BoxPieces &pieces = m_paint->pieces(key, dpr, tone, bg);
    // The pictures carry a 1 px margin, so they are drawn one pixel up and left of the box.
    const QPoint at = box.topLeft() - QPoint(1, 1);
    if (key.h > 0) {
        p.drawPixmap(at, pieces.whole);
    } else {
        const int total = box.height() + 3;
        p.drawPixmap(at, pieces.top);
        // Middle pieces are 40 rows. A 65 px box has a total of 68: rows 13 to 54 take one full
        // piece and a 1-row partial. The step of 1 keeps the loop finite when no straight part
        // exists.
        const int step = total - kPieceTop - kPieceBottom > 0 ? kWholeBoxUpTo + 3 - kPieceTop - kPieceBottom : 1;
        const int end = at.y() + total - kPieceBottom;
        for (int y = at.y() + kPieceTop; y < end; y += step) {
            // The last piece may be partial; it is drawn from the middle piece's top n rows.
            const int n = std::min(step, end - y);
            if (n == step)
                p.drawPixmap(QPoint(at.x(), y), pieces.middle);
            else
                p.drawPixmap(QRectF(at.x(), y, pieces.middle.width() / dpr, n), pieces.middle,
                             QRectF(0, 0, pieces.middle.width(), n * dpr));
        }
        p.drawPixmap(QPoint(at.x(), end), pieces.bottom);
    }
    if (bare)
        return;

    PaintCache::Face &face = m_paint->faces[size_t(placed)];
    const double h = r.height();
    // A face is laid out again only when first used or when the box size changes; a move alone
    // keeps it, since the face is relative to the box's corner.
    if (!face.ready || face.box.size() != box.size()) {
        face = {};
        face.ready = true;
        face.box = box;
        // From the box's corner: the box moves as the grid scrolls.
        const QFont &timeFont = px(12, 500);
        // Lines as tall as the fonts draw them (a fallback for Chinese runs
        // taller than its size): two lines only where both fit.
        const double timeLineH = std::max(kTimeLine, QFontMetricsF(timeFont).height());
        const double nameLineH = std::max(kNameLine, QFontMetricsF(px(13, 700)).height());
        // One line when two lines would not fit: with the minimum line heights of 15 and 17, any
        // block under 5 + 15 + 17 + 2 = 39 px.
        const bool oneLine = h < kBlockTop + timeLineH + nameLineH + kBlockBottom;
        // Content starts 7 px from the left, past the accent stripe, and stops 5 px from the
        // right.
        face.content =
            QRectF(QPointF(0, 0), box.size()).adjusted(7, oneLine ? kBlockTopShort : kBlockTop, -5, -kBlockBottom);
        const double w = face.content.width();
        const auto fontKey = [](double size, int weight, bool strike) {
            // The strike bit gives muted names their own text cache entries.
            return quint32(size * 10) << 16 | quint32(weight) << 1 | quint32(strike);
        };
        const double nameSize = oneLine ? 12 : 13;
        QFont &nameFont = face.nameFont;
        nameFont = px(nameSize, 700);
        // A confirmed booking's name moves right by the 12 px mark and a 3 px gap.
        const double mark = b.customerConfirmedAt ? 12 + 3 : 0;
        face.nameX = mark;
        const double nameW = std::max(0.0, w - mark);
        const double timeH = QFontMetricsF(timeFont).height();
        const double nameH = QFontMetricsF(nameFont).height();
        double y = 0;
        const auto timeLine = [&](const QString &text) {
            // Cut off, not elided.
            face.first = m_paint->text(text, timeFont, fontKey(12, 500, false), 0);
            face.firstY = y + (timeLineH - timeH) / 2;
            y += timeLineH;
        };
        const auto nameLineAt = [&](const QString &lead) {
            const QString text = lead.isEmpty() ? nameLine(b) : lead + u' ' + nameLine(b);
            face.name = m_paint->text(text, nameFont, fontKey(nameSize, 700, tone.muted), nameW);
            face.nameY = y;
            face.nameLineY = y;
            face.hasName = true;
            y += nameLineH;
        };
        // At 56 px or more: time range and name. From 74: also the detail. From 96: the detail
        // wraps to two lines. Below 56, a two-line block shows start time and name; a one-line
        // block shows both on one line.
        if (h >= 56) {
            timeLine(fmtRange(b.start(), b.end()));
            nameLineAt({});
            const QString detail = detailLine(b);
            if (h >= 74 && !detail.isEmpty()) {
                const QFont &f = px(12, 400);
                face.detail = m_paint->text(detail, f, fontKey(12, 400, false), w, h >= 96);
                // A single-line detail is centred in a 16 px row.
                face.detailY = h >= 96 ? y : y + (16 - QFontMetricsF(f).height()) / 2;
                face.hasDetail = true;
            }
        } else if (!oneLine) {
            timeLine(fmtHm(b.start()));
            nameLineAt({});
        } else {
            nameLineAt(fmtHm(b.start()));
        }
        // Centres the name in its line; one-line blocks use the fixed 17 px line.
        face.nameY += ((oneLine ? kNameLine : nameLineH) - nameH) / 2;
    }
    // Updated on every paint because the box moves with scrolling, and shownName reads it.
    face.box = box;
    p.save();
    if (tone.muted)
        p.setOpacity(0.7);
    const QRectF content = face.content.translated(box.topLeft());
    // The clip trims the time line, which is cut off rather than elided, and any long text to the
    // content.
    p.setClipRect(content, Qt::IntersectClip);
    const QPointF in = content.topLeft();
    const QColor soft = withAlpha(tone.foreground, 0.78);
    if (!face.first.text().isEmpty()) {
        p.setFont(px(12, 500));
        p.setPen(soft);
        p.drawStaticText(in + QPointF(0, face.firstY), face.first);
    }
    if (face.hasName) {
        if (b.customerConfirmedAt) {
            // The confirmed mark, icon only.
            const QRectF mark(in.x(), in.y() + face.nameLineY + 2.5, 12, 12);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::tokens().success);
            p.drawEllipse(mark);
            kit::paintIcon(&p, mark.adjusted(2, 2, -2, -2), kit::Icon::check, QColor(Qt::white));
        }
        p.setFont(face.nameFont);
        p.setPen(tone.foreground);
        p.drawStaticText(in + QPointF(face.nameX, face.nameY), face.name);
        // Muted names are struck through across their laid-out width.
        if (tone.muted)
            strikeThrough(&p, face.nameFont, in + QPointF(face.nameX, face.nameY), face.name.size().width());
    }
    if (face.hasDetail) {
        p.setFont(px(12, 400));
        p.setPen(soft);
        p.drawStaticText(in + QPointF(0, face.detailY), face.detail);
    }
    p.restore();
}

void BookingCalendarGrid::paintMore(QPainter &p, int placed, const QRectF &r)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    const bool hover = placed == m_hover;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(tokens.border, 1));
    p.setBrush(hover ? theme::lerpColor(tokens.fillMuted, scheme.primary, 0.10) : tokens.fillMuted);
    const QRectF &box = r;
    p.drawRoundedRect(box, 8, 8);
    const QFont f = px(12, 700);
    p.setFont(f);
    p.setPen(scheme.onSurface);
    const QString text = u"+"_s + QString::number(m_placed[placed].hidden.size());
    // The count sits in the same top line as a one-line block's text.
    p.drawText(QRectF(box.left(), box.top() + kBlockTopShort, box.width(), kNameLine), Qt::AlignHCenter | Qt::AlignVCenter,
               text);
    p.restore();
}

QString BookingCalendarGrid::moreText(int placed) const
{
    // Empty for ordinary blocks and for indices out of range.
    if (placed < 0 || placed >= m_placed.size() || m_placed[placed].hidden.isEmpty())
        return {};
    return u"+"_s + QString::number(m_placed[placed].hidden.size());
}

std::optional<BookingCalendarGrid::ShownName> BookingCalendarGrid::shownName(int placed) const
{
    // Answers only for blocks already painted with a name line, from where they were last painted.
    if (placed < 0 || size_t(placed) >= m_paint->faces.size())
        return std::nullopt;
    const PaintCache::Face &face = m_paint->faces[size_t(placed)];
    if (!face.ready || !face.hasName)
        return std::nullopt;
    const QRectF content = face.content.translated(face.box.topLeft());
    const QRectF name(content.left() + face.nameX, content.top() + face.nameY, face.name.size().width(),
                      QFontMetricsF(face.nameFont).height());
    return ShownName{content, name, face.name.text()};
}

void BookingCalendarGrid::paintGutter(QPainter &p, const QRect &area)
{
    const QRect body = bodyRect();
    const QRect gutter = QRect(0, body.top(), int(GridGeometry::kGutter), body.height()).intersected(area);
    if (gutter.isEmpty())
        return;
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    p.save();
    p.setClipRect(gutter);
    p.fillRect(gutter, scheme.surface);
    const double top = m_headerHeight - m_vbar->value();
    const bool now = showsNow();
    const int nowMin = nowMinute();
    const double nowY = top + m_geo.y(nowMin);
    const QFont f = px(12, 400);
    p.setFont(f);
    p.setPen(tokens.textFaint);
    for (int i = 0; i <= m_geo.hours(); ++i) {
        const double lineY = top + GridGeometry::kTop + i * m_geo.hourHeight;
        // Hour labels within 12 px of the now badge are skipped so the two do not overlap.
        if (now && std::abs(lineY - nowY) <= 12)
            continue;
        // Each label is centred on its hour line and ends 10 px before the gutter's edge.
        const QRectF label(0, lineY - 8, GridGeometry::kGutter - 10, 16);
        if (label.bottom() < gutter.top() || label.top() > gutter.bottom())
            continue;
        p.drawText(label, Qt::AlignRight | Qt::AlignTop, hmText(m_geo.startMin + 60 * i));
    }
    if (now) {
        const QFont bf = px(12, 700);
        const QString text = models::hm(nowMin);
        const double w = QFontMetricsF(bf).horizontalAdvance(text) + 12;
        // The badge ends 4 px before the gutter's edge and is centred on the now line.
        const QRectF badge(GridGeometry::kGutter - 4 - w, nowY - 10, w, 19);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.error);
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setFont(bf);
        p.setPen(scheme.onError);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    p.restore();
}

} // namespace booking
