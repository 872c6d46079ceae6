/*
 * Builds the shared widgets of the rich-menu dialogs: muted and error text lines, a labelled field
 * block, a counter string, and the width and opening of a dialog. addField returns the field,
 * error line and counter together, so each view can wire its own validation to them. showLine
 * switches an error line between hidden and shown. openDialog is the last call, made once the
 * dialog is fully built.
 */
#include "features/richmenu/dialogs/richmenu_dialog_form.h"

#include "features/richmenu/data/richmenu_models.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu::form {

int dialogWidthFor(int content)
{
    // The content width gains one xxl margin on each side, so a content width of 400 becomes 400 +
    // 2 × xxl.
    return content + 2 * theme::space::xxl;
}

kit::Text *muted(const QString &text, QWidget *parent, theme::TextStyle style)
{
    auto *t = new kit::Text(text, style, theme::Role::onSurfaceVariant, parent);
    t->setWrapping(true);
    return t;
}

kit::Text *errorLine(QWidget *parent)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, parent);
    t->setWrapping(true);
    t->hide();
    return t;
}

void showLine(kit::Text *t, const QString &text)
{
    t->setText(text);
    // An empty text hides the line, so passing an empty string both clears the line and collapses
    // it.
    t->setVisible(!text.isEmpty());
}

QString counter(const QString &text, int max)
{
    // The count comes from charCount rather than QString::size. For example, a 12-character name
    // with max 30 reads "12 / 30".
    return QString::number(charCount(text)) + u" / "_s + QString::number(max);
}

FieldBlock addField(QVBoxLayout *col, QWidget *parent, const QString &label, const std::optional<QString> &help)
{
    col->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, parent));
    col->addSpacing(6);
    FieldBlock b;
    b.field = new kit::TextField(parent);
    b.field->editor()->setAccessibleName(label);
    col->addWidget(b.field);
    col->addSpacing(4);
    auto *under = new QHBoxLayout;
    under->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    // Help is optional. Without it, only the error line sits to the left of the counter.
    if (help)
        left->addWidget(muted(*help, parent));
    b.error = errorLine(parent);
    left->addWidget(b.error);
    // Stretch 1 on the left column pushes the counter to the right edge.
    under->addLayout(left, 1);
    b.counter = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    under->addWidget(b.counter, 0, Qt::AlignTop | Qt::AlignRight);
    col->addLayout(under);
    return b;
}

kit::AppDialog *openDialog(kit::AppDialog *dialog, QWidget *focus)
{
    // The dialog deletes itself after closing, so a caller must not use the returned pointer once
    // finished has fired.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Focus is set after open, so the target widget is already on a shown window.
    if (focus)
        focus->setFocus();
    return dialog;
}

} // namespace richmenu::form
