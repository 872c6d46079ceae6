/*
 * Asks before signing out, in a dialog that does not block the caller. Either button ends the
 * dialog, and only an accepted result reaches the auth controller. That controller is reached
 * through a guard, so one deleted while the dialog is open is never called.
 */
#include "features/settings/confirm_logout.h"

#include "core/auth_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace pages {

void confirmLogout(QWidget *from, core::AuthController *auth)
{
    // With no widget there is no window to put the dialog over, and with no controller there is
    // nothing to sign out, so nothing is shown.
    if (!from || !auth)
        return;
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"logoutCancel"_s);
    auto *confirm = new kit::Button(u"登出"_s, kit::Button::Variant::filled);
    confirm->setObjectName(u"logoutConfirm"_s);
    confirm->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = theme::size::dialogWidth;
    options.actions = {cancel, confirm};
    auto *text = new kit::Text(u"登出後這台裝置需要重新登入。"_s, theme::TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant);
    text->setWordWrap(true);
    auto *dialog = new kit::AppDialog(u"登出這台裝置？"_s, kit::Icon::logout, text, options, from->window());
    dialog->setObjectName(u"logoutDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Enter on a destructive question keeps the user signed in.
    dialog->setPrimaryAction(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // The connection's context is `auth`, so it is dropped if the controller goes first. The guard
    // checks again when the dialog finishes.
    QObject::connect(dialog, &QDialog::finished, auth, [guard = QPointer<core::AuthController>(auth)](int result) {
        if (result == QDialog::Accepted && guard)
            guard->logout();
    });
    // open() returns at once, unlike exec(), so the caller never waits for the answer.
    dialog->open();
}

} // namespace pages
