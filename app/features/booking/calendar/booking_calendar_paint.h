#pragma once

// What the calendar grid's layout, input and painting share: its fonts, the
// texts of a block, the header's measures, hatching, and the cache of painted
// box pictures and laid-out texts. Private to booking_calendar_grid*.cpp.

#include "features/booking/calendar/booking_calendar_grid.h"
#include "features/booking/kit/booking_status.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>

#include <vector>

class QPainter;

namespace booking {

namespace calendarpaint {

// Fonts are asked for per block while painting: made once each.
const QFont &px(double size, int weight);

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

constexpr double kHeaderInsetTop = 10;
constexpr double kHeaderInsetBottom = 9;
constexpr double kSubLine = 15;  // 12 px at line height 1.25

QString hmText(int minute);
// The customer's name, with the party size when more than one.
QString nameLine(const models::Booking &b);
// The service and the resource.
QString detailLine(const models::Booking &b);

// Hatches only the part of a band on screen, by copying a painted square:
// a closed day's column is the whole grid tall, and drawing each of its
// diagonals on every scroll step took most of a frame. The squares are
// pinned to the band's corner, so the diagonals keep their places as it
// scrolls.
void paintHatchIn(QPainter &p, const QRectF &band, const QRectF &visible, const QColor &hatch, const QColor &bg);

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
    int dpr = 100;  // per cent
    friend bool operator==(const BoxKey &, const BoxKey &) = default;
};

size_t qHash(const BoxKey &k, size_t seed = 0);

// Boxes up to this tall are kept whole; taller ones are a top, a repeated
// middle and a bottom cut from a box of this height. Rasterising a tall
// rounded box per block per frame was most of the paint.
constexpr int kWholeBoxUpTo = 64;
constexpr int kPieceTop = 13;     // rows above the straight part (margin, corner, shadow)
constexpr int kPieceBottom = 14;  // rows below it

struct BoxPieces {
    QPixmap whole;  // or the three pieces of the tall form
    QPixmap top;
    QPixmap middle;
    QPixmap bottom;
};

// Draws a box's pictures with its top-left corner at `at`, `height` tall.
void drawPieces(QPainter &p, const BoxPieces &pieces, const QPoint &at, int height, bool whole);

} // namespace calendarpaint

struct BookingCalendarGrid::PaintCache {
    // What a placed block shows, laid out once per layout.
    struct Face {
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
    std::vector<Face> faces;
    QHash<calendarpaint::BoxKey, calendarpaint::BoxPieces> boxes;
    // Laid-out texts by text, font and width: a refresh of the same period
    // shows the same names again.
    QHash<QString, QStaticText> texts;
    QPixmap dashes;
    QRgb dashColour = 0;

    void clearLook();
    const calendarpaint::BoxPieces &pieces(const calendarpaint::BoxKey &k, qreal dpr, const BookingTone &tone,
                                           const QColor &bg);
    QStaticText text(const QString &value, const QFont &font, quint32 fontKey, double width, bool twoLines = false);
    // Lays out the lines of a booking's block of the box's size.
    void layFace(Face &face, const models::Booking &b, bool muted, const QRect &box, double height);
    // Paints a laid-out block's lines over its box.
    static void paintFace(QPainter &p, const Face &face, const models::Booking &b, const BookingTone &tone);
};

} // namespace booking
