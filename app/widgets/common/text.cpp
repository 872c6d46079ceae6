#include "widgets/common/text.h"

#include "theme/app_theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QStyle>
#include <QHash>

using namespace Qt::StringLiterals;

namespace kit {

QString shownText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Only the letters around the cut decide where a letter ends: the finder
    // reads that much, not the whole text (it would cost by its length).
    constexpr qsizetype kLookAhead = 64;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, QStringView(text).left(limit + kLookAhead));
    letters.setPosition(std::max<qsizetype>(0, limit - 1));
    qsizetype end = letters.isAtBoundary() ? letters.position() : letters.toPreviousBoundary();
    if (end <= 0)
        end = std::max<qsizetype>(0, limit - 1);
    return text.left(end) + u'…';
}

QString elidedLine(const QFontMetrics &metrics, const QString &text, int width)
{
    // More letters than a line holds at any width.
    constexpr qsizetype kLineLetters = 500;
    QString line = shownText(text, kLineLetters);
    // Line breaks read as blanks in a single line.
    for (QChar &c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return metrics.elidedText(line, Qt::ElideRight, width);
}

Text::Text(const QString &text, theme::TextStyle style, theme::ColorFn color, QWidget *parent)
    : QLabel(shownText(text), parent), m_style(style), m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    theme::whenThemeChanges(this, [this] { restyle(); });
}

void Text::setText(const QString &text)
{
    QLabel::setText(shownText(text));
}

Text::Text(const QString &text, theme::TextStyle style, theme::Role role, QWidget *parent)
    : Text(text, style, theme::colorOf(role), parent)
{
}

void Text::setTextStyle(theme::TextStyle style, double size, int weight)
{
    m_style = style;
    m_size = size;
    m_weight = weight;
    restyle();
}

void Text::setColor(theme::ColorFn color)
{
    m_color = std::move(color);
    restyle();
}

void Text::setWrapping(bool wrap)
{
    setWordWrap(wrap);
}

void Text::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // The app's style sheet puts back the palette a label had when first
    // polished whenever it polishes it again (a move to another parent):
    // the colour set since then comes back at once.
    if (event->type() == QEvent::PaletteChange && m_color
        && palette().color(QPalette::WindowText) != m_color())
        restyle();
}

void Text::restyle()
{
    const QFont f = theme::font(m_style, m_size, m_weight);
    if (font() != f)
        setFont(f);
    const QColor c = m_color ? m_color() : theme::AppTheme::scheme().onSurface;
    QPalette p = palette();
    if (p.color(QPalette::WindowText) != c) {
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        setPalette(p);
    }
}

namespace {

// The size of a text's laid-out lines, shared by every text of the process:
// the same words in the same face come back at each opening of a page and
// in each row of a list.
struct MeasureKey {
    QString text;
    QFont font;
    int flags = 0;
    int width = 0;
    int dpi = 0;
    bool operator==(const MeasureKey &o) const
    {
        return flags == o.flags && width == o.width && dpi == o.dpi && text == o.text && font == o.font;
    }
};

size_t qHash(const MeasureKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.flags, k.width, k.dpi);
}

QSize measured(const QFontMetrics &fm, const QFont &font, int dpi, int width, int flags, const QString &text)
{
    static QHash<MeasureKey, QSize> sizes;
    // Without wrapping the width does not change the size.
    const MeasureKey key{text, font, flags, (flags & Qt::TextWordWrap) ? width : 0, dpi};
    if (const auto it = sizes.constFind(key); it != sizes.cend())
        return *it;
    if (sizes.size() >= 4096)
        sizes.clear();
    const QSize size = fm.boundingRect(0, 0, width, 2000, flags, text).size();
    sizes.insert(key, size);
    return size;
}

} // namespace

bool Text::Setup::operator==(const Setup &o) const
{
    return align == o.align && margin == o.margin && indent == o.indent && frame == o.frame && maxWidth == o.maxWidth
           && minimum == o.minimum && margins == o.margins && text == o.text && font == o.font;
}

Text::Setup Text::setup() const
{
    return {text(), font(), contentsMargins(), int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0), margin(),
            indent(), frameWidth(), minimumSize(), maximumWidth()};
}

bool Text::ownMeasure() const
{
    // QLabel's own way for what it draws through a document or as a
    // shortcut's label, and for no text (whose size depends on whether a
    // text was ever set).
    return textFormat() == Qt::PlainText && !text().isEmpty() && !buddy()
           && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

// QLabel's answer for plain text, with the text's size from the shared
// measure.
QSize Text::sizeForWidth(int w) const
{
    if (minimumWidth() > 0)
        w = std::max(w, minimumWidth());
    const QMargins margins = contentsMargins();
    const QSize contentsMargin(margins.left() + margins.right(), margins.top() + margins.bottom());
    int hextra = 2 * margin();
    int vextra = hextra;
    const QFont f = font();
    const QFontMetrics fm(f);
    const QString shown = text();
    const int wrapFlag = wordWrap() ? int(Qt::TextWordWrap) : 0;
    const int align = int(QStyle::visualAlignment(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight,
                                                  alignment()))
                      | wrapFlag;
    int m = indent();
    if (m < 0 && frameWidth())
        m = fm.horizontalAdvance(u'x') - margin() * 2;
    if (m > 0) {
        if ((align & Qt::AlignLeft) || (align & Qt::AlignRight))
            hextra += m;
        if ((align & Qt::AlignTop) || (align & Qt::AlignBottom))
            vextra += m;
    }
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const bool tryWidth = w < 0 && wrapFlag;
    if (tryWidth)
        w = std::min(fm.averageCharWidth() * 80, maximumSize().width());
    else if (w < 0)
        w = 2000;
    w -= hextra + contentsMargin.width();
    const int dpi = logicalDpiY();
    QSize br = measured(fm, f, dpi, w, flags, shown);
    if (tryWidth && br.height() < 4 * fm.lineSpacing() && br.width() > w / 2)
        br = measured(fm, f, dpi, w / 2, flags, shown);
    if (tryWidth && br.height() < 2 * fm.lineSpacing() && br.width() > w / 4)
        br = measured(fm, f, dpi, w / 4, flags, shown);
    const QSize contentsSize(br.width() + hextra, br.height() + vextra);
    return (contentsSize + contentsMargin).expandedTo(minimumSize());
}

QSize Text::minimumSizeHint() const
{
    if (!ownMeasure())
        return QLabel::minimumSizeHint();
    ensurePolished();
    Setup now = setup();
    if (m_hintsFor && *m_hintsFor == now)
        return m_msh;
    m_sh = sizeForWidth(-1);
    QSize msh(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
    if (m_sh.height() < msh.height())
        msh.rheight() = m_sh.height();
    m_msh = msh;
    m_hintsFor = std::move(now);
    return m_msh;
}

QSize Text::sizeHint() const
{
    if (!ownMeasure())
        return QLabel::sizeHint();
    minimumSizeHint();
    return m_sh;
}

int Text::heightForWidth(int width) const
{
    if (!ownMeasure())
        return QLabel::heightForWidth(width);
    Setup now = setup();
    for (const HeightAnswer &a : m_heights)
        if (a.width == width && a.setup == now)
            return a.height;
    HeightAnswer &a = m_heights[m_nextHeight];
    m_nextHeight = (m_nextHeight + 1) % kHeightAnswers;
    a = {width, std::move(now), sizeForWidth(width).height()};
    return a.height;
}

void setRichText(QLabel *label, const QString &html)
{
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<p style=\"white-space:pre-wrap\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

QString menuText(const QString &text)
{
    QString out = text;
    return out.replace(u'&', u"&&"_s);
}

} // namespace kit
