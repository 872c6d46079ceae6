/*
 * Shows the rename dialog. RmRenameView holds a field built by addField with an error line and a
 * counter. Every edit refreshes the counter and clears the error, and submit checks the trimmed
 * text before passing it to onDone. showRichMenuRenameDialog sends OK through submit, so only text
 * that passes the checks closes the dialog. The text is stored in a shared slot, and done receives
 * it when the dialog finishes.
 */
#include "features/richmenu/dialogs/richmenu_rename_dialog.h"

#include "features/richmenu/data/richmenu_rules.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/dialogs/richmenu_dialog_form.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace models;
using namespace Qt::StringLiterals;
using namespace richmenu::form;

namespace richmenu {

RmRenameView::RmRenameView(const QString &value, const QString &label, const std::optional<QString> &helper,
                           int maxLength, QWidget *parent)
    : QWidget(parent), m_max(maxLength)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const FieldBlock b = addField(col, this, label, helper);
    m_field = b.field;
    m_error = b.error;
    m_counter = b.counter;
    m_field->setText(value);
    // The starting value is selected, so typing replaces it.
    m_field->editor()->selectAll();
    m_counter->setText(counter(value, m_max));
    // Any edit clears the previous error, so a refusal disappears as soon as the user changes the
    // text.
    connect(m_field->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_counter->setText(counter(text, m_max));
        setError({});
    });
}

QLineEdit *RmRenameView::edit() const
{
    return m_field->editor();
}

QString RmRenameView::counterText() const
{
    return m_counter->text();
}

QString RmRenameView::errorText() const
{
    return m_error->text();
}

void RmRenameView::setError(const QString &error)
{
    showLine(m_error, error);
    m_field->setError(!error.isEmpty());
}

void RmRenameView::submit()
{
    // Validation and the reported value both use the trimmed text, so text made only of spaces
    // counts as empty.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        setError(u"不能空白"_s);
        return;
    }
    // The limit is checked with charCount, not QString::length. With the default maximum of 300, a
    // 301-character name is refused.
    if (charCount(text) > m_max) {
        setError(u"最多 "_s + QString::number(m_max) + u" 字"_s);
        return;
    }
    if (onDone)
        onDone(text);
}

kit::AppDialog *showRichMenuRenameDialog(QWidget *context, const QString &value, const QString &label,
                                         const QString &title, const RmRenameOptions &options,
                                         std::function<void(std::optional<QString>)> done)
{
    if (!context)
        return nullptr;
    auto *view = new RmRenameView(value, label, options.helper, options.maxLength);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(400);
    o.actions = {cancel, ok};
    auto *dialog = new kit::AppDialog(title, kit::Icon::editNote, view, o, context->window());
    dialog->setObjectName(u"rmRename"_s);
    dialog->setPrimaryAction(ok);
    // The slot is shared by onDone and the finished handler. It stays empty unless submit
    // succeeds.
    auto result = std::make_shared<std::optional<QString>>();
    view->onDone = [dialog, result](const QString &text) {
        *result = text;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // OK does not accept directly: submit either shows an error and leaves the dialog open, or
    // calls onDone, which stores the text and accepts.
    QObject::connect(ok, &QAbstractButton::clicked, view, [view] { view->submit(); });
    // Only an accepted dialog passes the stored text; cancel or any other close gives nullopt.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    openDialog(dialog, view->edit());
    // The text is selected again after openDialog, which receives the editor as its focus widget.
    view->edit()->selectAll();
    return dialog;
}

} // namespace richmenu
