#pragma once

// What the missed-questions list, its answer dialog and the section share:
// the answer field, the tinted blocks and the reason's label.

#include "theme/app_theme.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QString>

class QPlainTextEdit;

namespace widgets::missparts {

// From this many askings a question's count shows as a warning.
inline constexpr int kWarnFrom = 3;
inline constexpr int kAnswerMaxLines = 10;

// A missing reason is a hand-off; the record reader fills that in already.
QString reasonLabel(const QString &reason);
// Cuts a field back to its limit without splitting a surrogate pair.
void keepWithin(QPlainTextEdit *field, int max);
QPlainTextEdit *makeAnswerField(int minLines, int maxLines);
kit::Text *text(const QString &s, theme::TextStyle style, theme::Role role, bool wrap = true);
// A tinted block with an icon title and a text.
QWidget *block(kit::Icon icon, const QString &title, kit::Text *body, theme::ColorFn fill, theme::ColorFn ink);

} // namespace widgets::missparts
