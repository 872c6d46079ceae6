#pragma once

#include "theme/text_styles.h"

#include <QAbstractButton>

namespace kit {

// A short clickable text in the primary colour (inline links such as
// "忘記密碼？"); underlined while hovered or focused from the keyboard.
class LinkText : public QAbstractButton
{
    Q_OBJECT
public:
    LinkText(const QString &text, theme::TextStyle style = theme::TextStyle::labelMedium, int weight = 600,
             QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont linkFont() const;

    theme::TextStyle m_style;
    int m_weight;
    bool m_keyboardFocus = false;
};

} // namespace kit
