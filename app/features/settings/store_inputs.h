#pragma once

// The store editor's inputs: a labelled one-line field of the shop profile
// (with its "啟用" switch when the Worker knows visibility), and messages
// counted in letters as a reader counts them.

#include "widgets/common/icons.h"
#include "widgets/common/message_field.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace kit {
class Text;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace settings {

// The first `letters` letters of text.
QString firstLetters(const QString &text, int letters);
// Messages counted in letters, for the kit's message field.
kit::Counting letterCounting();

class StoreProfileInput : public QWidget
{
    Q_OBJECT
public:
    StoreProfileInput(const QString &label, kit::Icon icon, QWidget *parent = nullptr);

    kit::TextField *field() const { return m_field; }
    kit::ToggleSwitch *switchButton() const { return m_switch; }
    QString text() const;
    void setText(const QString &text);
    // Whether the switch shows, and its state.
    void setVisibility(bool supported, bool on);
    void setError(const std::optional<QString> &error);
    QString labelText() const;
    QString errorText() const;

Q_SIGNALS:
    void edited();
    void switched(bool on);

private:
    QString m_label;
    kit::Text *m_labelView;
    kit::Text *m_enableText;
    QWidget *m_switchBox;
    kit::ToggleSwitch *m_switch;
    kit::TextField *m_field;
    kit::Text *m_error;
    bool m_supported = false;
    bool m_on = true;
};

} // namespace settings
