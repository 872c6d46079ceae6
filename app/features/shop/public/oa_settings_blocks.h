#pragma once

#include "core/ui_prefs.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace core {
class AuthController;
class WorkspaceController;
} // namespace core

namespace widgets {

// The user's own LINE Official Accounts with their status, a switch action
// per row and the add action. Rebuilt whenever the session or the shop's
// controller tells its listeners.
class OaAccountsBlock : public QWidget
{
    Q_OBJECT
public:
    OaAccountsBlock(core::AuthController *auth, core::WorkspaceController *ws, bool first, QWidget *parent = nullptr);

    static bool visibleFor(const core::AuthController &auth, const core::WorkspaceController &ws);

private:
    void rebuild();

    QPointer<core::AuthController> m_auth;
    QPointer<core::WorkspaceController> m_ws;
    bool m_first;
    bool m_pending = false;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_block;
    QString m_shape;
};

// The choice between switching shops by the menu and by the tab strip; kept
// on this computer in the interface preferences.
class OaSwitchModeBlock : public QWidget
{
    Q_OBJECT
public:
    OaSwitchModeBlock(int workspaces, bool first, QWidget *parent = nullptr);

    static QString explanation(core::OaSwitchMode mode, int workspaces);
    QAbstractButton *segment(core::OaSwitchMode mode) const;
    QString shownExplanation() const;

private:
    void refresh();

    int m_workspaces;
    QAbstractButton *m_dropdown;
    QAbstractButton *m_tabs;
    QWidget *m_explanation;
};

// The account group's shop blocks as the settings page places them: the
// accounts block when it applies, then the switching-mode block when the
// user owns shops or belongs to two or more.
class OaShopSettings : public QWidget
{
    Q_OBJECT
public:
    OaShopSettings(core::AuthController *auth, core::WorkspaceController *ws, QWidget *parent = nullptr);

    OaAccountsBlock *accountsBlock() const { return m_accounts; }
    OaSwitchModeBlock *modeBlock() const { return m_mode; }

private:
    void rebuild();

    QPointer<core::AuthController> m_auth;
    QPointer<core::WorkspaceController> m_ws;
    QVBoxLayout *m_column;
    QPointer<OaAccountsBlock> m_accounts;
    QPointer<OaSwitchModeBlock> m_mode;
    QString m_shape;
    bool m_pending = false;
};

} // namespace widgets
