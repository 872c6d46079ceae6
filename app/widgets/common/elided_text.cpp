/*
 * Draws a label that fits its width, either on one line that may first shrink its font, or on
 * several wrapped lines. In both cases the last visible line ends in an ellipsis. breakLines()
 * wraps the text with QTextLayout and stops at maxLines; linesAt(), isCut() and paintEvent() all
 * share its spans. fontAt() decides the shrunken font that isCut() and the paint both use. When
 * the text is cut, a tooltip can show it whole. Rule is a one-pixel line in the border colour.
 */
#include "widgets/common/elided_text.h"

#include "theme/app_theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace kit {

namespace {
// More letters than one line can hold at any width: what lies beyond is
// elided anyway, so it is never laid out.
constexpr qsizetype kLineLetters = 500;
} // namespace

QSize ElidedText::minimumSizeHint() const
{
    // A width of 0 lets layouts squeeze the label as far as they need, since eliding handles any
    // width.
    return {0, Text::minimumSizeHint().height()};
}

void ElidedText::setMaxLines(int lines)
{
    // Clamped to at least 1, so the line counts and the paint loop always have one line to work
    // with.
    m_maxLines = std::max(1, lines);
    update();
}

QList<std::pair<int, int>> ElidedText::breakLines(int width) const
{
    QList<std::pair<int, int>> spans;
    // The text is capped at 500 letters for each allowed line before layout, so a very long text
    // costs no more than what can show.
    QTextLayout layout(shownText(text(), m_maxLines * kLineLetters), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Layout stops once maxLines lines exist; the last span's start is where the painter begins
    // the elided remainder.
    while (spans.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Held at 1 or more, so a zero or negative width still gives a usable line.
        line.setLineWidth(std::max(1, width));
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return spans;
}

int ElidedText::linesAt(int width) const
{
    if (m_maxLines <= 1 || text().isEmpty())
        return 1;
    return std::max(1, int(breakLines(width).size()));
}

void ElidedText::setShrinkToFit(double minScale)
{
    m_minScale = std::clamp(minScale, 0.1, 1.0);
    update();
}

QFont ElidedText::fontAt(int width) const
{
    const QString line = shownText(text(), kLineLetters);
    const int full = fontMetrics().horizontalAdvance(line);
    // The normal font is kept for multi-line text, when shrinking is off, when the text fits, or
    // when it has no width.
    if (m_maxLines > 1 || m_minScale >= 1 || full <= width || full <= 0)
        return font();
    // Sizes do not scale the advance exactly: a few steps down until it fits.
    QFont small = font();
    // The first guess is proportional. Example: width 150 with a full advance of 200 gives 0.75,
    // raised to minScale if that is higher.
    double scale = std::max(m_minScale, double(std::max(0, width)) / full);
    for (int step = 0; step < 8; ++step) {
        small.setPointSizeF(font().pointSizeF() * scale);
        if (scale <= m_minScale || QFontMetrics(small).horizontalAdvance(line) <= width)
            break;
        // Each retry shrinks by 3%, for up to 8 tries, and never goes below minScale. After the
        // last try the font is returned even if it still does not fit.
        scale = std::max(m_minScale, scale * 0.97);
    }
    return small;
}

bool ElidedText::isCut() const
{
    const int width = contentsRect().width();
    if (text().isEmpty())
        return false;
    if (m_maxLines <= 1)
        return QFontMetrics(fontAt(width)).horizontalAdvance(text()) > width;
    const QList<std::pair<int, int>> spans = breakLines(width);
    if (spans.isEmpty())
        return false;
    // Everything from the last shown line's start on must fit one line. Wider means the painter
    // will elide it.
    const QString rest = text().mid(spans.constLast().first).trimmed();
    return fontMetrics().horizontalAdvance(rest) > width;
}

bool ElidedText::event(QEvent *event)
{
    // The whole text is offered only when enabled and no tooltip of its own is set; otherwise the
    // base Text handles the event.
    if (event->type() == QEvent::ToolTip && m_offersWhole && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (isCut())
            QToolTip::showText(help->globalPos(), plainToolTip(text()), this);
        else
            QToolTip::hideText();
        // The event is consumed either way, so an uncut label hides any stale tooltip and shows
        // none.
        return true;
    }
    return Text::event(event);
}

void ElidedText::paintEvent(QPaintEvent *event)
{
    // A selection in progress shows the text as it is, so what is marked
    // is what gets copied.
    if (hasSelectedText()) {
        Text::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    // The caller's horizontal alignment is kept, while the text is always centred vertically on a
    // single line.
    const int flags = int(alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    const QString whole = shownText(text(), m_maxLines * kLineLetters);
    if (const QFont small = fontAt(box.width()); small != font()) {
        // Smaller on the line the full size would sit on, so the figure
        // keeps its baseline with what follows it.
        const QFontMetrics full = fontMetrics();
        const QFontMetrics fm(small);
        // The baseline comes from the full font's metrics, so the smaller text sits on the line
        // full-size text would use.
        const int baseline = box.top() + (box.height() - full.height()) / 2 + full.ascent();
        p.setFont(small);
        p.drawText(QPoint(box.left(), baseline), fm.elidedText(whole, Qt::ElideRight, box.width()));
        return;
    }
    if (m_maxLines <= 1) {
        p.drawText(box, flags, fontMetrics().elidedText(whole, Qt::ElideRight, box.width()));
        return;
    }
    // Wrapped lines, centred as a block; the last one takes the rest, elided.
    const QList<std::pair<int, int>> spans = breakLines(box.width());
    const int lineHeight = fontMetrics().lineSpacing();
    // The lines are centred as a block. The offset can go negative when they are taller than the
    // box.
    int y = box.top() + (box.height() - lineHeight * int(spans.size())) / 2;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const bool last = i == spans.size() - 1;
        // The last line takes all the remaining text instead of its own span, and is then elided
        // to the width.
        const QString part = last ? whole.mid(spans.at(i).first) : whole.mid(spans.at(i).first, spans.at(i).second);
        const QString shown = last ? fontMetrics().elidedText(part.trimmed(), Qt::ElideRight, box.width()) : part.trimmed();
        p.drawText(QRect(box.left(), y, box.width(), lineHeight), flags, shown);
        y += lineHeight;
    }
}

Rule::Rule(int leftInset, QWidget *parent) : QWidget(parent), m_leftInset(leftInset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rule never takes mouse input, so it cannot block clicks on what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Repaints when the theme changes, so the border colour is read again.
    theme::whenThemeChanges(this, [this] { update(); });
}

void Rule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills from the inset to the right edge. The inset is not clamped, so an inset wider than the
    // widget gives an empty rect.
    p.fillRect(QRect(m_leftInset, 0, width() - m_leftInset, 1), theme::AppTheme::tokens().border);
}

} // namespace kit
