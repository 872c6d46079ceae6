#pragma once

// The store editor's inputs: a labelled one-line field of the shop profile
// (with its "啟用" switch when the Worker knows visibility) and a
// multi-line message with a counter in letters as a reader counts them.

#include "widgets/common/icons.h"

#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace kit {
class Text;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace settings {

// Letters as a reader counts them (grapheme clusters).
int letterCount(const QString &text);
// The first `letters` letters of text.
QString firstLetters(const QString &text, int letters);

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

class StoreMessageInput : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinLines = 2;
    static constexpr int kMaxLines = 5;

    StoreMessageInput(int maxLetters, const QString &hint, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_edit; }
    QString text() const;
    // Sets the text without reporting it.
    void setText(const QString &text);
    QString counterText() const;

Q_SIGNALS:
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onChanged();
    void fitHeight();

    QPlainTextEdit *m_edit;
    kit::Text *m_counter;
    int m_max;
    bool m_setting = false;
};

} // namespace settings
