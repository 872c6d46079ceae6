/*
 * Builds the widgets that the reminder cards are made of, handing internal pieces back through
 * out-parameters so callers can reach a subtitle, an error label or a field's whole box after it
 * is built. PreviewSplit holds the fields and a fixed-width preview in one box layout and flips
 * that layout's direction when a resize crosses its breakpoint.
 */
#include "features/booking/rules/reminder_form_parts.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_reorder_list.h"
#include "features/booking/rules/booking_reminder_previews.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking::reminder_form {

namespace {

constexpr int kPreviewGap = 24;

// The text cut after that many code points.
QString codePointLeft(const QString &text, int count)
{
    // A valid surrogate pair counts as one code point; a lone surrogate counts alone. Example:
    // "a😀b" with count 2 stops at index 3 and gives "a😀".
    qsizetype i = 0;
    for (int n = 0; n < count && i < text.size(); ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

} // namespace

QWidget *switchRow(const QString &title, kit::Icon icon, kit::ToggleSwitch *toggle, kit::Text **subtitle)
{
    toggle->setAccessibleName(title);
    // *subtitle is set to the second direct-child kit::Text of the row, or to null when the row
    // has fewer than two.
    auto *row = new kit::SettingsRow(title, icon, u" "_s, {}, toggle);
    const QList<kit::Text *> texts = row->findChildren<kit::Text *>(Qt::FindDirectChildrenOnly);
    *subtitle = texts.size() > 1 ? texts.at(1) : nullptr;
    return row;
}

kit::TextField *numberInput(const QString &label, const QString &help, const QString &unit, QWidget **box,
                            kit::Text **error)
{
    auto *host = new QWidget;
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    col->addWidget(new kit::Text(label, theme::TextStyle::titleSmall, theme::Role::onSurface, host));
    auto *field = new kit::TextField(host);
    // The pattern also accepts an empty string, so callers must handle an empty field as well as 0
    // to 999.
    field->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,3}"_s), field));
    field->editor()->setMaxLength(3);  // digits only, so units and letters agree
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    field->editor()->setAccessibleName(label);
    field->addTrailingWidget(new kit::Text(unit, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant));
    col->addWidget(field);
    *error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, host);
    (*error)->setObjectName(u"fieldError"_s);
    (*error)->hide();
    col->addWidget(*error);
    auto *helpText = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, host);
    helpText->setWordWrap(true);
    col->addWidget(helpText);
    *box = host;
    return field;
}

// An empty message both hides the label and clears the field's error frame; field may be null, in
// which case only the label changes.
void showError(kit::Text *label, kit::TextField *field, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
    if (field)
        field->setError(!message.isEmpty());
}

kit::MessageField *messageField(const QString &label, const QString &help, int max)
{
    // Counting and cutting are both done by code point, so the limit shown and the point where
    // text is cut agree.
    auto *field = new kit::MessageField(max, {codePointCount, codePointLeft});
    field->setLabel(label);
    field->setHelp(help);
    return field;
}

PreviewSplit::PreviewSplit(QWidget *fields, QWidget *preview, int breakpoint) : m_breakpoint(breakpoint)
{
    m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(kPreviewGap);
    m_box->addWidget(fields, 1);
    m_box->addWidget(preview, 0, Qt::AlignLeft | Qt::AlignTop);
    // The preview has a fixed width, so only the fields take up extra space.
    preview->setFixedWidth(ReminderPreviewFrame::kWidth);
}

bool PreviewSplit::sideBySide() const
{
    return m_box->direction() == QBoxLayout::LeftToRight;
}

void PreviewSplit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The direction is set only when it differs, so ordinary resizes cause no relayout.
    const auto want = width() >= m_breakpoint ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_box->direction() != want)
        m_box->setDirection(want);
}

} // namespace booking::reminder_form
