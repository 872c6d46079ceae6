#pragma once

// The pieces the reminders section's cards are made of: a switch row, a
// short number input, a code-point-counting message field, and the split of
// fields and preview that turns side by side on wide windows.

#include "widgets/common/icons.h"
#include "widgets/common/message_field.h"

#include <QString>
#include <QWidget>

class QBoxLayout;

namespace kit {
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking::reminder_form {

// A settings row with the switch at its end; `subtitle` gets the row's
// second line, for the caller to change.
QWidget *switchRow(const QString &title, kit::Icon icon, kit::ToggleSwitch *toggle, kit::Text **subtitle);
// A short whole-number input with its label, help and check message.
kit::TextField *numberInput(const QString &label, const QString &help, const QString &unit, QWidget **box,
                            kit::Text **error);
// The check message under a field, hidden when empty, and the field's red frame.
void showError(kit::Text *label, kit::TextField *field, const QString &message);
// A message field counting code points, as the Worker checks them.
kit::MessageField *messageField(const QString &label, const QString &help, int max);

// A side-by-side pair of the fields and their preview from a width on,
// else the preview under the fields.
class PreviewSplit : public QWidget
{
public:
    PreviewSplit(QWidget *fields, QWidget *preview, int breakpoint);
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_box;
    int m_breakpoint;
};

} // namespace booking::reminder_form
