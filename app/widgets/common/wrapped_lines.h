#pragma once

#include <QStringList>

class QFont;

namespace kit {

// A text broken into lines at a width (at word boundaries, or anywhere for
// Chinese), with the widest line's width, for views that paint their text.
struct WrappedLines {
    QStringList lines;
    double width = 0;
};

WrappedLines wrapLines(const QString &text, const QFont &font, double maxWidth);

} // namespace kit
