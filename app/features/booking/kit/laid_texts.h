#pragma once

// Texts of painted rows laid out once per text, face and width and kept
// across paints, so a scroll step only draws (shaping CJK text on every
// paint costs frames).

#include <QCache>
#include <QFont>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace booking {

// A line through a text drawn from topLeft, width wide, in the painter's pen
// colour: a laid-out text leaves the font's decorations out. The line takes
// whole pixel rows, so it is as strong as the text's strokes.
void strikeThrough(QPainter *p, const QFont &font, const QPointF &topLeft, qreal width);

class LaidTexts
{
public:
    // The faces are 0 … faces - 1, their fonts made by fontOf; up to
    // `capacity` laid-out texts are kept.
    LaidTexts(int faces, QFont (*fontOf)(int), int capacity);

    // After a theme change: the fonts again, and no layout of the old ones.
    void renew();
    const QFont &font(int face) const { return m_fonts.at(std::size_t(face)); }

    // The text elided to width (none when width <= 0), laid out in the face.
    const QStaticText &text(const QString &value, int face, int width);
    qreal width(const QString &value, int face) { return text(value, face, 0).size().width(); }

    // Draws the text in rect, vertically centred, from its left (or right,
    // or centred by align) with the painter's pen, elided to the rect's
    // width unless told; returns the drawn width.
    qreal draw(QPainter *p, const QRect &rect, Qt::Alignment align, const QString &value, int face,
               bool strike = false, bool elide = true);

    // A text on at most two lines of a width: the first as much as fits,
    // the second elided; one line when it fits.
    const QStringList &twoLines(const QString &value, int face, int width);

private:
    struct Key {
        QString text;
        int face;
        int width;
        bool operator==(const Key &o) const { return face == o.face && width == o.width && text == o.text; }
        friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.text, k.face, k.width); }
    };

    QFont (*m_fontOf)(int);
    std::vector<QFont> m_fonts;
    QCache<Key, QStaticText> m_cache;
    QCache<Key, QStringList> m_lines{2000};
};

// The same keyed by a painter's own enum class of faces, whose last value
// is count_ and whose fonts FontOf makes.
template <typename Face, QFont (*FontOf)(Face)>
class FaceTexts
{
public:
    explicit FaceTexts(int capacity) : m_texts(int(Face::count_), [](int f) { return FontOf(Face(f)); }, capacity) {}

    void renew() { m_texts.renew(); }
    const QFont &font(Face face) const { return m_texts.font(int(face)); }
    const QStaticText &text(const QString &value, Face face, int width)
    {
        return m_texts.text(value, int(face), width);
    }
    qreal width(const QString &value, Face face) { return m_texts.width(value, int(face)); }
    qreal draw(QPainter *p, const QRect &rect, Qt::Alignment align, const QString &value, Face face,
               bool strike = false, bool elide = true)
    {
        return m_texts.draw(p, rect, align, value, int(face), strike, elide);
    }
    const QStringList &twoLines(const QString &value, Face face, int width)
    {
        return m_texts.twoLines(value, int(face), width);
    }

private:
    LaidTexts m_texts;
};

} // namespace booking
