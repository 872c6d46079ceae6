#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace core {
class AuthController;
}

namespace kit {
class Button;
class Text;
} // namespace kit

namespace screens {

class WorkspacePickerScreen;

// Stands in for the home shell in the ready phase until the shell exists:
// names the chosen shop, and shows the picker while a choice is needed.
class HomePlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit HomePlaceholder(core::AuthController *auth, QWidget *parent = nullptr);

    bool showsPicker() const;
    QString shopName() const;

private:
    void refresh();

    QPointer<core::AuthController> m_auth;
    QStackedLayout *m_stack;
    QWidget *m_home;
    WorkspacePickerScreen *m_picker = nullptr;
    kit::Text *m_shop;
    kit::Text *m_relation;
    kit::Button *m_switch;
};

} // namespace screens
