#include "screens/home_setup_wizard.h"

#include "widgets/common/button.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace screens {

QDialog *openSetupWizard(QWidget *from, core::WorkspaceController *, const QString &shopName, bool upgrade)
{
    auto *dialog = new QDialog(from ? from->window() : nullptr);
    dialog->setObjectName(u"setupWizardPlaceholder"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(upgrade ? u"更新雲端客服"_s : u"雲端客服設定"_s);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(new kit::IconChip(upgrade ? kit::Icon::systemUpdate : kit::Icon::rocket, 38, u"settings"_s,
                                      std::nullopt, false, dialog));
    head->addWidget(new kit::Text(dialog->windowTitle(), theme::TextStyle::titleLarge, theme::Role::onSurface, dialog), 1);
    column->addLayout(head);
    QString message = u"設定精靈尚未開放，請稍後再試。"_s;
    if (!shopName.isEmpty())
        message = u"「"_s + shopName + u"」的"_s + message;
    auto *text = new kit::Text(message, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, dialog);
    text->setObjectName(u"setupWizardMessage"_s);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *close = new kit::Button(u"關閉"_s, kit::Button::Variant::filled, std::nullopt, dialog);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->setMinimumWidth(360);
    dialog->open();
    close->setFocus();
    return dialog;
}

} // namespace screens
