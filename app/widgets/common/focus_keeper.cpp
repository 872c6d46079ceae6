#include "widgets/common/focus_keeper.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kit {

namespace {

// Gives the focus back to a control once it is enabled again, as long as the
// focus still rests where it was kept.
class FocusReturn : public QObject
{
public:
    FocusReturn(QWidget *control, QWidget *keeper) : QObject(control), m_control(control), m_keeper(keeper)
    {
        control->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now != m_keeper)
                deleteLater();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_control && event->type() == QEvent::EnabledChange && m_control->isEnabled()) {
            if (m_keeper && QApplication::focusWidget() == m_keeper && m_control->isVisible())
                m_control->setFocus(Qt::OtherFocusReason);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_control;
    QPointer<QWidget> m_keeper;
};

// A place for the focus that does nothing with keys: enabled, without a
// focus proxy (a field's frame hands it to the field) and not a control.
bool keepsQuietly(const QWidget *w)
{
    return w->isEnabled() && !w->focusProxy() && w->focusPolicy() == Qt::NoFocus;
}

} // namespace

bool keepFocusOfDisabledControl()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->isEnabled())
        return false;
    QWidget *keeper = focused->parentWidget();
    while (keeper && !keeper->isWindow() && !keepsQuietly(keeper))
        keeper = keeper->parentWidget();
    if (!keeper || !keeper->isEnabled())
        return false;
    keeper->setFocus(Qt::OtherFocusReason);
    if (QApplication::focusWidget() != keeper)
        return false;
    new FocusReturn(focused, keeper);
    return true;
}

} // namespace kit
