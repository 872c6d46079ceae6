/*
 * Breaks text into display lines by splitting at newlines and laying out each paragraph with
 * QTextLayout at the given width, keeping empty paragraphs as empty lines and recording the widest
 * line's trimmed advance, capped at the width.
 */
#include "widgets/common/wrapped_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace kit {

WrappedLines wrapLines(const QString &text, const QFont &font, double maxWidth)
{
    WrappedLines out;
    const QFontMetricsF fm(font);
    for (const QString &para : text.split(u'\n')) {
        if (para.isEmpty()) {
            out.lines << QString();
            continue;
        }
        QTextLayout layout(para, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // At least 1 wide, so a zero or negative width still yields lines, each breaking
            // wherever it can.
            line.setLineWidth(std::max(1.0, maxWidth));
            const QString piece = para.mid(line.textStart(), line.textLength());
            out.lines << piece;
            // Trimming leaves the space at a break out of the measured width; the cap keeps an
            // unbreakable glyph wider than maxWidth from widening the result.
            out.width = std::max(out.width, std::min(maxWidth, fm.horizontalAdvance(piece.trimmed())));
        }
        layout.endLayout();
    }
    return out;
}

} // namespace kit
