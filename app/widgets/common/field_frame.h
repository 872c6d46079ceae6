#pragma once

#include <QtCore/QRectF>

class QPainter;
class QPlainTextEdit;

namespace kit {

// How a field is drawn: the one outline and ground every kit field shares,
// so text fields, selectors and painted editors look alike in both themes.
struct FieldFrame
{
    bool focused = false;  // shows the 2 px editing ring
    bool enabled = true;
    bool readOnly = false;  // muted ground, a faint ring only
    bool error = false;
};

// Paints the rounded outline and ground inside `rect` (the widget's rect).
void paintFieldFrame(QPainter &p, const QRectF &rect, const FieldFrame &state);

// Gives a bare multi-line editor the same outline and ground, following the
// theme (a plain editor has the platform's square box).
void styleTextArea(QPlainTextEdit *edit);

} // namespace kit
