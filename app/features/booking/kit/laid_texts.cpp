/*
 * Caches texts laid out as prepared QStaticText, keyed by text, face and width, and also two-line
 * splits under the same key, so painted rows only draw on a repaint. Each face's font comes from
 * the fontOf callback. renew fetches the fonts again and empties both caches, since every cached
 * layout was made with the old fonts. draw centres a cached text vertically, aligns it and can
 * strike it through.
 */
#include "features/booking/kit/laid_texts.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace booking {

void strikeThrough(QPainter *p, const QFont &font, const QPointF &topLeft, qreal width)
{
    const QFontMetricsF fm(font);
    // The font's line width, rounded to whole pixels and never below 1.
    const qreal thick = std::max<qreal>(1, std::round(fm.lineWidth()));
    // Half on each of two rows would read as no line at all.
    const qreal top = std::round(topLeft.y() + fm.ascent() - fm.strikeOutPos() - thick / 2);
    // The left edge is floored and the right edge ceiled, so the line covers every pixel column
    // the text touches.
    const qreal left = std::floor(topLeft.x());
    p->fillRect(QRectF(left, top, std::ceil(topLeft.x() + width) - left, thick), p->pen().color());
}

LaidTexts::LaidTexts(int faces, QFont (*fontOf)(int), int capacity)
    : m_fontOf(fontOf), m_fonts(std::size_t(faces)), m_cache(capacity)
{
    renew();
}

void LaidTexts::renew()
{
    for (std::size_t f = 0; f < m_fonts.size(); ++f)
        m_fonts[f] = m_fontOf(int(f));
    m_cache.clear();
    m_lines.clear();
}

const QStaticText &LaidTexts::text(const QString &value, int face, int width)
{
    // Negative widths fold into 0, so they share the unelided entry.
    const Key key{value, face, std::max(0, width)};
    if (const QStaticText *hit = m_cache.object(key))
        return *hit;
    const QFont &f = font(face);
    auto *laid = new QStaticText(width > 0 ? QFontMetrics(f).elidedText(value, Qt::ElideRight, width) : value);
    laid->setTextFormat(Qt::PlainText);
    laid->setPerformanceHint(QStaticText::AggressiveCaching);
    // Laid out now in the face's font, so a later draw needs no shaping.
    laid->prepare(QTransform(), f);
    m_cache.insert(key, laid);
    return *laid;
}

qreal LaidTexts::draw(QPainter *p, const QRect &rect, Qt::Alignment align, const QString &value, int face, bool strike,
                      bool elide)
{
    const QStaticText &laid = text(value, face, elide ? rect.width() : 0);
    const QSizeF size = laid.size();
    qreal x = rect.left();
    // right() is inclusive, hence the + 1. For a rect at x 0 and width 100, with a text 40 wide, x
    // is 60.
    if (align & Qt::AlignRight)
        x = rect.right() + 1 - size.width();
    else if (align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    const qreal y = rect.top() + (rect.height() - size.height()) / 2;
    p->setFont(font(face));
    p->drawStaticText(QPointF(x, y), laid);
    if (strike)
        strikeThrough(p, font(face), QPointF(x, y), size.width());
    return size.width();
}

const QStringList &LaidTexts::twoLines(const QString &value, int face, int width)
{
    const Key key{value, face, width};
    if (const QStringList *hit = m_lines.object(key))
        return *hit;
    const QFontMetrics fm(font(face));
    auto *lines = new QStringList;
    if (fm.horizontalAdvance(value) <= width) {
        *lines << value;
    } else {
        int n = 1;
        // The first line grows one character at a time while that prefix fits. It always keeps at
        // least one character, even one wider than width.
        while (n < value.size() && fm.horizontalAdvance(value.left(n + 1)) <= width)
            ++n;
        *lines << value.left(n) << fm.elidedText(value.mid(n), Qt::ElideRight, width);
    }
    m_lines.insert(key, lines);
    return *lines;
}

} // namespace booking
