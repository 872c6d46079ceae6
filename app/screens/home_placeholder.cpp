/*
 * Shows either the workspace picker or a centred panel naming the current shop, and switches
 * between them on a stacked layout whenever the auth controller reports a change. The constructor
 * builds the panel once. refresh then chooses the current page, creates the picker the first time
 * it is needed and keeps it afterwards, and fills the shop, relation and role lines. The switch
 * and logout buttons only call into the controller, whose changed signal brings the flow back to
 * refresh.
 */
#include "screens/home_placeholder.h"

#include "core/auth_controller.h"
#include "screens/workspace_picker_screen.h"
#include "widgets/common/button.h"
#include "widgets/common/centered_panel.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/text.h"
#include "widgets/common/workspace_tile.h"

#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace screens {

HomePlaceholder::HomePlaceholder(core::AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(u"homePlaceholder"_s);
    // The stack starts with the home panel alone; refresh adds the picker later, and only when a
    // choice is needed.
    m_stack = new QStackedLayout(this);
    auto *panel = new kit::CenteredPanel(440, this);
    m_home = panel;
    m_stack->addWidget(panel);
    QWidget *content = panel->content();
    QVBoxLayout *column = panel->column();

    column->addWidget(new kit::IconChip(kit::Icon::store, 48, u"overview"_s, std::nullopt, true, content), 0,
                      Qt::AlignHCenter);
    column->addSpacing(18);
    auto *caption = new kit::Text(u"目前店家"_s, TextStyle::labelMedium, theme::Role::textFaint, content);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addSpacing(4);
    // Created empty; the refresh call at the end of the constructor fills it.
    m_shop = new kit::Text({}, TextStyle::headlineSmall, theme::Role::onSurface, content);
    m_shop->setObjectName(u"homeShopName"_s);
    m_shop->setAlignment(Qt::AlignCenter);
    m_shop->setWordWrap(true);
    column->addWidget(m_shop);
    column->addSpacing(6);
    m_relation = new kit::Text({}, TextStyle::bodyMedium, theme::Role::onSurfaceVariant, content);
    m_relation->setAlignment(Qt::AlignCenter);
    column->addWidget(m_relation);
    column->addSpacing(28);

    m_switch = new kit::Button(u"切換到其他店家"_s, kit::Button::Variant::outlined, kit::Icon::swap, content);
    m_switch->setObjectName(u"homeSwitch"_s);
    m_switch->setFullWidth(true);
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        // m_auth is a QPointer, so the button does nothing if the controller has already been
        // destroyed.
        if (m_auth)
            m_auth->clearWorkspaceChoice();
    });
    column->addWidget(m_switch);
    column->addSpacing(6);
    auto *logout = new kit::Button(u"登出"_s, kit::Button::Variant::text, kit::Icon::logout, content);
    logout->setObjectName(u"homeLogout"_s);
    connect(logout, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            m_auth->logout();
    });
    column->addWidget(logout, 0, Qt::AlignHCenter);

    // After clearWorkspaceChoice or logout, this changed signal is what moves the stack to the
    // picker or updates the labels.
    connect(auth, &core::AuthController::changed, this, [this] { refresh(); });
    // Fills the labels and picks the page right away, without waiting for a first changed signal.
    refresh();
}

bool HomePlaceholder::showsPicker() const
{
    // m_picker is null until refresh first needs it, so it is checked before comparing with the
    // current widget.
    return m_picker && m_stack->currentWidget() == m_picker;
}

QString HomePlaceholder::shopName() const
{
    return m_shop->text();
}

void HomePlaceholder::refresh()
{
    if (!m_auth)
        return;
    if (m_auth->needsWorkspaceChoice()) {
        // Created once and reused on later choices; it stays in the stack even while the home
        // panel shows.
        if (!m_picker) {
            m_picker = new WorkspacePickerScreen(m_auth, this);
            m_stack->addWidget(m_picker);
        }
        m_stack->setCurrentWidget(m_picker);
        return;
    }
    // The labels below are only updated on the home path; while the picker shows, they keep their
    // last values.
    m_stack->setCurrentWidget(m_home);
    const auto current = m_auth->currentWorkspace();
    if (current) {
        const kit::WorkspaceTileText text = kit::workspaceTileText(*current);
        m_shop->setText(text.title);
        // The relation text and role label are joined by a middle dot, so relation R and role
        // label L give "R · L".
        m_relation->setText(text.relation + u" · "_s + kit::roleLabelOf(current->role).label);
    } else {
        // With no current workspace, the panel shows a fixed message and an empty relation line.
        m_shop->setText(u"尚未建立店家"_s);
        m_relation->setText({});
    }
    // With fewer than two workspaces there is nothing to switch to, so the button is hidden.
    m_switch->setVisible(m_auth->workspaces().size() >= 2);
}

} // namespace screens
