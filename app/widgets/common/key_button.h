#pragma once

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>

namespace kit {

// A painted button with the keyboard habits of the kit: a hand pointer,
// Enter presses it like Space, hover repaints it, and keyboardFocus() tells
// whether to draw the focus ring (focus that came from Tab or a shortcut).
class KeyButton : public QAbstractButton
{
public:
    explicit KeyButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool keyboardFocus() const { return m_keyboard && hasFocus(); }

    void focusInEvent(QFocusEvent *e) override
    {
        m_keyboard = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason
                     || e->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(e);
    }

private:
    bool m_keyboard = false;
};

} // namespace kit
