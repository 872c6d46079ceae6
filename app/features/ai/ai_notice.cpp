/*
 * Shows the AI feature's short notices and its confirmation dialogs. showAiSnack turns the error
 * flag into an icon, a style and a display time, and passes an optional action button on to the
 * floating notice. showAiConfirm builds an app dialog with cancel and confirm buttons. It wires
 * their clicks to reject and accept, and reports the outcome exactly once through the answer
 * callback when the dialog finishes.
 */
#include "features/ai/public/ai_notice.h"

#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
constexpr int kSnackMs = 3000;
constexpr int kErrorSnackMs = 6000;
constexpr int kConfirmWidth = 480;
} // namespace

void showAiSnack(QWidget *context, const QString &message, const AiSnackAction &action, bool error)
{
    kit::NoticeOptions options;
    options.icon = error ? kit::Icon::error : kit::Icon::checkCircle;
    options.error = error;
    // Errors stay up twice as long as other notices: 6000 ms against 3000 ms.
    options.durationMs = error ? kErrorSnackMs : kSnackMs;
    options.actionLabel = action.label;
    options.action = action.run;
    kit::showFloatingNotice(context, message, options);
}

kit::AppDialog *showAiConfirm(QWidget *context, const QString &message, const QString &confirmLabel, kit::Icon icon,
                              const QString &title, std::function<void(bool)> answer, bool destructive)
{
    // Starts empty. The message is escaped before it goes into the rich text below, so any tags in
    // it show as plain characters.
    auto *body = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    // Its line breaks and blank lines are part of the message.
    kit::setRichText(body, u"<div style=\"line-height:160%; white-space:pre-wrap\">"_s + message.toHtmlEscaped()
                               + u"</div>"_s);
    body->setWordWrap(true);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *confirm = new kit::Button(confirmLabel, kit::Button::Variant::filled);
    if (destructive)
        confirm->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options options;
    options.group = u"ai"_s;
    options.destructive = destructive;
    options.actions = {cancel, confirm};
    options.width = kConfirmWidth;
    // The dialog is parented to the context's top-level window, or has no parent when context is
    // null.
    auto *dialog = new kit::AppDialog(title, icon, body, options, context ? context->window() : nullptr);
    // The dialog deletes itself once closed, so the returned pointer is only good until the dialog
    // finishes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(confirm);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // finished fires for both buttons and for any other close, so answer gets true only on
    // Accepted. A null answer is skipped. Because the dialog is the connection's context, the
    // connection ends with the dialog.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) {
                         if (answer)
                             answer(result == QDialog::Accepted);
                     });
    // open() returns at once; the choice arrives later through finished, not as a return value.
    dialog->open();
    return dialog;
}

} // namespace widgets
