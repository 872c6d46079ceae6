#pragma once

// The pieces the rich-menu dialogs build their forms from: muted and error
// lines, a labelled field with its help, error and counter, and the width
// and opening every dialog shares.

#include "theme/text_styles.h"

#include <QString>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace kit {
class AppDialog;
class Text;
class TextField;
} // namespace kit

namespace richmenu::form {

// Dialog widths are given for the content; the frame adds its margins.
int dialogWidthFor(int content);
kit::Text *muted(const QString &text, QWidget *parent, theme::TextStyle style = theme::TextStyle::bodySmall);
// A hidden error line; showLine shows it with a text, hides it without.
kit::Text *errorLine(QWidget *parent);
void showLine(kit::Text *t, const QString &text);
// "characters / max".
QString counter(const QString &text, int max);

// Label, field, help line, error and counter as one block.
struct FieldBlock
{
    kit::TextField *field;
    kit::Text *error;
    kit::Text *counter;
};

FieldBlock addField(QVBoxLayout *col, QWidget *parent, const QString &label, const std::optional<QString> &help);
// Opens the dialog, deleted when closed, with the focus on focus if given.
kit::AppDialog *openDialog(kit::AppDialog *dialog, QWidget *focus);

} // namespace richmenu::form
