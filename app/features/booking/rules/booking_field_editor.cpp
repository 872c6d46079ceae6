/*
 * Builds the editor for one booking form question and the dialog that hosts it. FieldEditorForm
 * keeps in members the state that has no widget of its own: the type, the save target, the option
 * list, and whether the key was touched or its input opened. After every change, refresh() pushes
 * all of that back into the widgets and the LINE preview. result() assembles a BookingFormField
 * from widgets and members, and submit() returns it only when every check passes. OptionListView
 * lists the choices with a drag handle and a remove box per row and sends moves and removals back
 * to the form. openFieldEditor wraps the form in a BookingDialogFrame and passes the submitted
 * field, or nothing, to the caller's callback.
 */
#include "features/booking/rules/booking_field_editor.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/rules/line_question_preview.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using models::BookingFormField;
using models::FormFieldType;
using models::SaveToCustomer;

namespace booking {

namespace {

// Square size of the drag handle at each option row's left edge.
constexpr int kHandle = 28;
// Square size of the remove box at each option row's right edge; clicks and tooltips both hit-test
// it.
constexpr int kRemoveBox = 28;

// The system fixed-pitch font at bodyMedium's point size, in demibold, for showing and typing
// keys.
QFont keyFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(theme::font(theme::TextStyle::bodyMedium).pointSizeF());
    f.setWeight(QFont::DemiBold);
    return f;
}

// The order of this list is the order of the save-target combo items. Combo indexes map back
// through it, so the two must stay in step.
const QList<SaveToCustomer> &saveTargets()
{
    static const QList<SaveToCustomer> all{SaveToCustomer::none, SaveToCustomer::email, SaveToCustomer::birthday,
                                           SaveToCustomer::note, SaveToCustomer::field};
    return all;
}

// A field's title above it, the help line and the check's message under it.
struct Labelled {
    QWidget *box;
    kit::Text *error;
};

// The error line is created hidden and returned with the box, so validateForm can show and fill it
// later. The help line is added only when help text is given.
Labelled labelled(const QString &title, QWidget *input, const QString &help)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new kit::Text(title, theme::TextStyle::labelLarge, theme::Role::onSurface, box));
    column->addWidget(input);
    auto *error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, box);
    error->setObjectName(u"fieldError"_s);
    error->hide();
    column->addWidget(error);
    if (!help.isEmpty()) {
        auto *line = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        line->setWrapping(true);
        column->addWidget(line);
    }
    return {box, error};
}

// Each input gets a CodePointLimit validator with the given maximum; keyChars is passed through to
// it for the key field.
kit::TextField *limitedInput(int maximum, const QString &hint, bool keyChars = false)
{
    auto *input = new kit::TextField;
    input->setPlaceholder(hint);
    input->editor()->setValidator(new CodePointLimit(maximum, keyChars, input->editor()));
    return input;
}

// A switch with its title and a subtitle that follows it.
QWidget *switchRow(const QString &title, kit::ToggleSwitch *toggle, kit::Text **subtitle)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The caller receives the subtitle through the out pointer because refresh rewrites it
    // whenever the switch changes.
    texts->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, row));
    *subtitle = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, row);
    (*subtitle)->setWrapping(true);
    texts->addWidget(*subtitle);
    h->addLayout(texts, 1);
    // The switch takes the row title as its accessible name, since it has no text of its own.
    toggle->setAccessibleName(title);
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Any value outside the enum falls back to the text icon.
kit::Icon fieldTypeIcon(FormFieldType type)
{
    switch (type) {
    case FormFieldType::text: return kit::Icon::editNote;
    case FormFieldType::textarea: return kit::Icon::form;
    case FormFieldType::number: return kit::Icon::tune;
    case FormFieldType::select: return kit::Icon::checkCircle;
    case FormFieldType::multiselect: return kit::Icon::grid;
    case FormFieldType::date: return kit::Icon::event;
    case FormFieldType::email: return kit::Icon::mail;
    }
    return kit::Icon::editNote;
}

// This order sets the order of the type chips.
QList<FormFieldType> fieldTypesInOrder()
{
    return {FormFieldType::text,        FormFieldType::textarea, FormFieldType::number, FormFieldType::select,
            FormFieldType::multiselect, FormFieldType::date,     FormFieldType::email};
}

// ---- choices

class OptionListView::Model : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    // A flat list: a valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(options.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= options.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return options.at(index.row());
        return {};
    }
    // When the count changes it does a full reset. When the count is the same, as after a move, it
    // emits dataChanged over every row instead, and skips that on an empty list, where index(-1)
    // would be invalid.
    void set(const QStringList &next)
    {
        if (next.size() != options.size()) {
            beginResetModel();
            options = next;
            endResetModel();
            return;
        }
        options = next;
        if (!options.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(options.size()) - 1));
    }
    QStringList options;
};

namespace {

// Paints an option row: a rounded fill, the drag handle, the option text, and the remove cross.
class OptionDelegate : public QStyledItemDelegate
{
public:
    explicit OptionDelegate(OptionListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, OptionListView::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QRectF box = QRectF(option.rect).adjusted(0, 3, 0, -3);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The row being dragged is painted with the selected fill.
        const bool lifted = m_view->dragRow() == index.row();
        p->setPen(Qt::NoPen);
        p->setBrush(lifted ? t.selected : t.fillMuted);
        p->drawRoundedRect(box, 8, 8);
        const QRect handle = m_view->handleRect(option.rect);
        kit::paintIcon(p, QRectF(handle).adjusted(5, 5, -5, -5), kit::Icon::menu, s.onSurfaceVariant);
        const QRect remove = m_view->removeRect(option.rect);
        const QFont font = theme::font(theme::TextStyle::bodyMedium);
        p->setFont(font);
        p->setPen(s.onSurface);
        // The text sits between the handle and the remove box with 6 px clearance on each side and
        // is elided to fit.
        const QRectF text(handle.right() + 6, box.top(), remove.left() - handle.right() - 12, box.height());
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        kit::paintIcon(p, QRectF(remove).adjusted(6, 6, -6, -6), kit::Icon::close, s.onSurfaceVariant);
        p->restore();
    }

private:
    // Not owned; the view is also the delegate's Qt parent.
    OptionListView *m_view;
};

} // namespace

OptionListView::OptionListView(QWidget *parent) : ReorderListView(kRowHeight, parent), m_model(new Model(this))
{
    setObjectName(u"fieldOptionList"_s);
    setModel(m_model);
    setItemDelegate(new OptionDelegate(this));
}

void OptionListView::setOptions(const QStringList &options)
{
    // Keeps a copy in the view as well as in the model.
    m_options = options;
    m_model->set(options);
}

QRect OptionListView::handleRect(const QRect &row) const
{
    // Placed 4 px from the row's left and vertically centred.
    return {row.left() + 4, row.center().y() - kHandle / 2, kHandle, kHandle};
}

QRect OptionListView::removeRect(const QRect &row) const
{
    // Placed 6 px in from the row's right and vertically centred.
    return {row.right() - 6 - kRemoveBox, row.center().y() - kRemoveBox / 2, kRemoveBox, kRemoveBox};
}

void OptionListView::rowClicked(int row, const QPoint &pos)
{
    // Only a click inside the remove box emits removeRequested; clicks elsewhere in the row do
    // nothing here.
    if (removeRect(rowRect(row)).contains(pos))
        Q_EMIT removeRequested(row);
}

bool OptionListView::viewportEvent(QEvent *event)
{
    // The "remove" tooltip shows only over a remove box; anywhere else any open tooltip is hidden.
    // Returning true keeps the base class from showing its own tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(event);
        const QModelIndex i = indexAt(h->pos());
        if (i.isValid() && removeRect(visualRect(i)).contains(h->pos()))
            QToolTip::showText(h->globalPos(), u"移除"_s, this);
        else
            QToolTip::hideText();
        return true;
    }
    return ReorderListView::viewportEvent(event);
}

// ---- form

FieldEditorForm::FieldEditorForm(const std::optional<BookingFormField> &field, const QStringList &otherKeys,
                                 bool alreadySaved, QWidget *parent)
    : QWidget(parent), m_original(field), m_otherKeys(otherKeys), m_alreadySaved(alreadySaved)
{
    setObjectName(u"fieldEditorForm"_s);
    // An existing field counts as key-touched, so editing its label never regenerates its key.
    if (field) {
        m_type = field->type;
        m_saveToValue = field->saveToCustomer;
        m_options = field->options;
        m_keyTouched = true;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Each build step sets the member pointers that refresh() reads, so all of them must run
    // before the first refresh at the end.
    column->addWidget(buildLabelBox());
    // The key: a line with the key, or its input.
    column->addWidget(buildKeyBlock());
    // The warning for a saved question's key.
    m_keyWarning = new BookingHint(u"這個欄位已經儲存過。改代號後，過去預約用舊代號存的答案不會再顯示在這個問題下。"_s,
                                   kit::Icon::warning, u"warn"_s);
    m_keyWarning->setObjectName(u"fieldKeyWarning"_s);
    column->addWidget(m_keyWarning);

    column->addWidget(buildTypeBlock());
    // The choices of a choice question.
    column->addWidget(buildOptionsBox());
    // The example and the help.
    column->addWidget(buildTextsRow());
    // The switches.
    m_required = new kit::ToggleSwitch(field ? field->required : false);
    m_required->setObjectName(u"fieldRequired"_s);
    column->addWidget(switchRow(u"必填"_s, m_required, &m_requiredSub));
    m_ask = new kit::ToggleSwitch(field ? field->askInLine : true);
    m_ask->setObjectName(u"fieldAskInLine"_s);
    column->addWidget(switchRow(u"在 LINE 預約時詢問"_s, m_ask, &m_askSub));
    connect(m_required, &QAbstractButton::toggled, this, &FieldEditorForm::refresh);
    connect(m_ask, &QAbstractButton::toggled, this, &FieldEditorForm::refresh);

    // A copy of the answer onto the customer.
    column->addWidget(buildSaveToBox());

    // The inline error.
    m_inline = new BookingInlineError({});
    m_inline->setObjectName(u"fieldInlineError"_s);
    m_inline->hide();
    column->addWidget(m_inline);

    // The preview.
    column->addWidget(new kit::Text(u"預覽"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant));
    m_preview = new LineQuestionPreview({}, u"剪髮"_s, {});
    column->addWidget(m_preview);

    // The existing texts are filled in before the label and key signals are connected, so filling
    // in does not run onLabel.
    if (field) {
        m_label->setText(field->label);
        m_key->setText(field->key);
        m_placeholder->setText(field->placeholder);
        m_help->setText(field->help);
    }
    connect(m_label->editor(), &QLineEdit::textChanged, this, &FieldEditorForm::onLabel);
    // Only a user edit sets m_keyTouched, since textEdited does not fire for setText. After the
    // first edit the label stops overwriting the key.
    connect(m_key->editor(), &QLineEdit::textEdited, this, [this] {
        m_keyTouched = true;
        refresh();
    });
    connect(m_key->editor(), &QLineEdit::textChanged, this, &FieldEditorForm::refresh);
    refresh();
}

QWidget *FieldEditorForm::buildLabelBox()
{
    m_label = limitedInput(kLabelMax, u"例如：生日、過敏或注意事項、從哪裡得知本店"_s);
    m_label->setObjectName(u"fieldLabel"_s);
    m_label->editor()->setAccessibleName(u"問題名稱"_s);
    const Labelled label = labelled(u"問題名稱 *"_s, m_label, {});
    m_labelError = label.error;
    return label.box;

}

QWidget *FieldEditorForm::buildKeyBlock()
{
    auto *keyBlock = new QWidget;
    auto *keyColumn = new QVBoxLayout(keyBlock);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(0);
    m_keyClosed = new QWidget(keyBlock);
    auto *closed = new QHBoxLayout(m_keyClosed);
    closed->setContentsMargins(0, 0, 0, 0);
    closed->setSpacing(8);
    closed->addWidget(new kit::IconView(kit::Icon::key, 18, theme::colorOf(theme::Role::onSurfaceVariant), m_keyClosed));
    closed->addWidget(new kit::Text(u"代號"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_keyClosed));
    m_keyShown = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface, m_keyClosed);
    m_keyShown->setObjectName(u"fieldKeyShown"_s);
    closed->addWidget(m_keyShown, 1);
    auto *editKey = new kit::Button(u"修改"_s, kit::Button::Variant::text);
    editKey->setObjectName(u"fieldKeyEdit"_s);
    m_keyEdit = editKey;
    closed->addWidget(editKey);
    auto *help = new kit::IconView(kit::Icon::help, 18, theme::colorOf(theme::Role::onSurfaceVariant), m_keyClosed);
    help->setToolTip(u"系統內部用來存答案的英文代號（匯出 CSV 的欄位名稱）。中文名稱會自動轉成代號，也可以自己改。"_s);
    closed->addWidget(help);
    keyColumn->addWidget(m_keyClosed);
    // The key input starts hidden; openKeyInput reveals it through m_keyOpen and refresh.
    m_key = limitedInput(kKeyMax, {}, true);
    m_key->setObjectName(u"fieldKey"_s);
    m_key->setLeadingIcon(kit::Icon::key);
    m_key->setFontProvider([] { return keyFont(); });
    m_key->editor()->setAccessibleName(u"代號"_s);
    const Labelled key = labelled(u"代號"_s, m_key, u"小寫英文字母開頭，只能用小寫英文、數字與底線"_s);
    m_keyOpenBox = key.box;
    m_keyError = key.error;
    m_keyOpenBox->hide();
    keyColumn->addWidget(m_keyOpenBox);
    connect(editKey, &QAbstractButton::clicked, this, &FieldEditorForm::openKeyInput);
    return keyBlock;

}

QWidget *FieldEditorForm::buildTypeBlock()
{
    auto *typeBlock = new QWidget;
    auto *typeColumn = new QVBoxLayout(typeBlock);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(0);
    typeColumn->addWidget(new BookingFieldLabel(u"類型"_s));
    QList<kit::ChoiceChips::Choice> types;
    for (FormFieldType t : fieldTypesInOrder())
        types.append({models::wireOf(t), models::labelOf(t), std::nullopt, fieldTypeIcon(t)});
    m_types = new kit::ChoiceChips(types, {models::wireOf(m_type)}, kit::ChoiceChips::Mode::single, typeBlock);
    m_types->setObjectName(u"fieldTypes"_s);
    for (FormFieldType t : fieldTypesInOrder())
        m_types->chip(models::wireOf(t))->setShowsTick(false);
    typeColumn->addWidget(m_types);
    connect(m_types, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
        // An empty selection is ignored, so the current type stays.
        if (!ids.isEmpty())
            setType(models::parseFormFieldType(ids.first()));
    });

    return typeBlock;
}

QWidget *FieldEditorForm::buildOptionsBox()
{
    m_optionsBox = new QWidget;
    m_optionsBox->setObjectName(u"fieldOptions"_s);
    auto *optionsColumn = new QVBoxLayout(m_optionsBox);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->setSpacing(8);
    auto *optionsTitle = new QVBoxLayout;
    optionsTitle->setSpacing(2);
    optionsTitle->addWidget(new kit::Text(u"選項 *"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, m_optionsBox));
    m_optionsHelp = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_optionsBox);
    m_optionsHelp->setWrapping(true);
    optionsTitle->addWidget(m_optionsHelp);
    optionsColumn->addLayout(optionsTitle);
    m_optionList = new OptionListView(m_optionsBox);
    optionsColumn->addWidget(m_optionList);
    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_optionInput = limitedInput(kOptionMax, u"輸入選項後按 Enter"_s);
    m_optionInput->setObjectName(u"fieldOptionInput"_s);
    m_optionInput->editor()->setAccessibleName(u"新增選項"_s);
    addRow->addWidget(m_optionInput, 1);
    auto *addOption = new kit::Button(u"新增選項"_s, kit::Button::Variant::outlined, kit::Icon::add);
    addOption->setObjectName(u"fieldAddOption"_s);
    m_addOption = addOption;
    addRow->addWidget(addOption);
    optionsColumn->addLayout(addRow);
    connect(m_optionInput->editor(), &QLineEdit::returnPressed, this, &FieldEditorForm::addOption);
    connect(addOption, &QAbstractButton::clicked, this, &FieldEditorForm::addOption);
    // A target past the source is lowered by one, because taking the source out shifts the later
    // rows up. Dragging row 0 to position 3 of [a,b,c,d] becomes move(0, 2), giving [b,c,a,d].
    connect(m_optionList, &ReorderListView::moved, this, [this](int from, int to) {
        if (to > from)
            --to;
        QStringList next = m_options;
        next.move(from, to);
        m_options = next;
        refresh();
    });
    connect(m_optionList, &OptionListView::removeRequested, this, [this](int row) {
        // Indexes outside the current list are ignored.
        if (row < 0 || row >= m_options.size())
            return;
        m_options.removeAt(row);
        refresh();
    });

    return m_optionsBox;
}

QWidget *FieldEditorForm::buildTextsRow()
{
    m_placeholder = limitedInput(kPlaceholderMax, u"例如：對花生過敏"_s);
    m_placeholder->setObjectName(u"fieldPlaceholder"_s);
    m_placeholder->editor()->setAccessibleName(u"範例文字"_s);
    m_help = limitedInput(kHelpMax, u"例如：方便我們準備適合的產品"_s);
    m_help->setObjectName(u"fieldHelp"_s);
    m_help->editor()->setAccessibleName(u"補充說明"_s);
    auto *pair = new BookingPair(labelled(u"範例文字（選填）"_s, m_placeholder, u"LINE 會顯示「例如：…」"_s).box,
                                      labelled(u"補充說明（選填）"_s, m_help, u"顯示在問題下方"_s).box, 460);
    connect(m_placeholder->editor(), &QLineEdit::textChanged, this, &FieldEditorForm::refresh);
    connect(m_help->editor(), &QLineEdit::textChanged, this, &FieldEditorForm::refresh);

    return pair;
}

QWidget *FieldEditorForm::buildSaveToBox()
{
    auto *saveBox = new QWidget;
    auto *saveColumn = new QVBoxLayout(saveBox);
    saveColumn->setContentsMargins(0, 0, 0, 0);
    saveColumn->setSpacing(6);
    saveColumn->addWidget(new kit::Text(u"同時存到顧客資料"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, saveBox));
    m_saveTo = new kit::Select(saveBox);
    m_saveTo->setObjectName(u"fieldSaveTo"_s);
    m_saveTo->setAccessibleName(u"同時存到顧客資料"_s);
    for (SaveToCustomer target : saveTargets())
        m_saveTo->addItem(saveToText(target));
    saveColumn->addWidget(m_saveTo);
    auto *saveHelp = new kit::Text(u"顧客下次預約時，LINE 會先問「沿用：…／修改」"_s, theme::TextStyle::bodySmall,
                                   theme::Role::onSurfaceVariant, saveBox);
    saveHelp->setWrapping(true);
    // The help text is capped at two bodySmall lines plus 2 px.
    saveHelp->setMaximumHeight(int(2 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 2);
    saveColumn->addWidget(saveHelp);
    connect(m_saveTo, &QComboBox::activated, this, [this](int index) {
        // Indexes outside the targets list map to none.
        setSaveTo(index >= 0 && index < saveTargets().size() ? saveTargets().at(index) : SaveToCustomer::none);
    });

    return saveBox;
}

QString FieldEditorForm::keyText() const
{
    return m_key->text();
}

QString FieldEditorForm::labelError() const
{
    // A hidden error counts as no error, even if old text is still in the widget.
    return m_labelError->isHidden() ? QString() : m_labelError->text();
}

QString FieldEditorForm::keyError() const
{
    return m_keyError->isHidden() ? QString() : m_keyError->text();
}

QString FieldEditorForm::saveToText(SaveToCustomer target) const
{
    switch (target) {
    case SaveToCustomer::none: return u"不存（只記在這筆預約）"_s;
    case SaveToCustomer::email: return u"顧客 Email"_s;
    case SaveToCustomer::birthday: return u"顧客生日"_s;
    case SaveToCustomer::note: return u"附加到顧客備註"_s;
    case SaveToCustomer::field: {
        // The custom-field entry quotes the current label, or a generic placeholder when the label
        // is blank or the label input is not built yet.
        const QString label = m_label ? m_label->text().trimmed() : QString();
        return u"顧客自訂欄位「"_s + (label.isEmpty() ? u"問題名稱"_s : label) + u"」"_s;
    }
    }
    return {};
}

BookingFormField FieldEditorForm::result() const
{
    BookingFormField f;
    f.key = m_key->text().trimmed();
    f.label = m_label->text().trimmed();
    f.type = m_type;
    f.required = m_required->isChecked();
    // Options are kept only for choice types; switching to another type drops them from the result
    // but keeps m_options for switching back.
    f.options = isChoice(m_type) ? m_options : QStringList();
    f.placeholder = m_placeholder->text().trimmed();
    f.help = m_help->text().trimmed();
    f.saveToCustomer = m_saveToValue;
    f.askInLine = m_ask->isChecked();
    return f;
}

void FieldEditorForm::onLabel()
{
    if (!m_keyTouched) {
        // The generated key avoids every other field's key.
        const QSet<QString> taken(m_otherKeys.begin(), m_otherKeys.end());
        // Blocks the key editor's signals so the key's textChanged does not run refresh a second
        // time before the refresh below.
        const QSignalBlocker block(m_key->editor());
        m_key->setText(models::fieldKeyFromLabel(m_label->text(), taken));
    }
    refresh();
}

void FieldEditorForm::openKeyInput()
{
    if (m_keyOpen)
        return;
    m_keyOpen = true;
    refresh();
    m_key->editor()->setFocus();
}

void FieldEditorForm::setType(FormFieldType type)
{
    m_type = type;
    // Changing the type clears any inline error, such as the missing-options message.
    setError({});
    refresh();
}

void FieldEditorForm::setSaveTo(SaveToCustomer target)
{
    m_saveToValue = target;
    // Saving to the customer's email or birthday forces the matching field type; the other targets
    // leave the type as it is.
    if (target == SaveToCustomer::email)
        m_type = FormFieldType::email;
    else if (target == SaveToCustomer::birthday)
        m_type = FormFieldType::date;
    refresh();
}

void FieldEditorForm::addOption()
{
    // Input can hold several options split by newline, comma, full-width comma or ideographic
    // comma. "A, B、A" adds A and B once each.
    static const QRegularExpression splitter(u"[\\n,，、]"_s);
    QStringList pieces;
    for (const QString &piece : m_optionInput->text().split(splitter)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            pieces << t;
    }
    if (pieces.isEmpty())
        return;
    setError({});
    for (const QString &piece : std::as_const(pieces)) {
        // Adding stops at kOptionsMax with an error. Options already added in this batch stay, and
        // the input is still cleared.
        if (m_options.size() >= kOptionsMax) {
            setError(u"選項最多 20 個"_s);
            break;
        }
        // An option already in the list is skipped silently.
        if (!m_options.contains(piece))
            m_options.append(piece);
    }
    m_optionInput->setText({});
    refresh();
}

void FieldEditorForm::setError(const QString &error)
{
    m_error = error;
    m_inline->setMessage(error);
    m_inline->setVisible(!error.isEmpty());
}

bool FieldEditorForm::validateForm()
{
    const QString labelMessage = m_label->text().trimmed().isEmpty() ? u"請輸入問題名稱"_s : QString();
    m_labelError->setText(labelMessage);
    m_labelError->setVisible(!labelMessage.isEmpty());
    m_label->setError(!labelMessage.isEmpty());
    QString keyMessage;
    if (m_keyOpen) {
        static const QRegularExpression pattern(u"^[a-z][a-z0-9_]{0,30}$"_s);
        const QString key = m_key->text().trimmed();
        if (!pattern.match(key).hasMatch())
            keyMessage = u"代號需以小寫英文字母開頭，只能用小寫英文、數字與底線"_s;
        else if (m_otherKeys.contains(key))
            keyMessage = u"這個代號已被其他欄位使用"_s;
    }
    m_keyError->setText(keyMessage);
    m_keyError->setVisible(!keyMessage.isEmpty());
    m_key->setError(!keyMessage.isEmpty());
    // Sets every message and error state before returning, so all failures show at once.
    return labelMessage.isEmpty() && keyMessage.isEmpty();
}

std::optional<BookingFormField> FieldEditorForm::submit()
{
    // From now on refresh revalidates on every change.
    m_validated = true;
    const bool formOk = validateForm();
    // The missing-options check runs after validateForm, so label and key messages still appear,
    // and it returns first.
    if (isChoice(m_type) && m_options.isEmpty()) {
        setError(u"請至少新增一個選項"_s);
        return std::nullopt;
    }
    if (!formOk)
        return std::nullopt;
    const BookingFormField r = result();
    // Field-level problems from the model come last; only the first one is shown inline.
    if (const QStringList problems = r.problems(); !problems.isEmpty()) {
        setError(problems.first());
        return std::nullopt;
    }
    return r;
}

void FieldEditorForm::refresh()
{
    // The result is built before validation so the key warning and preview use the current inputs.
    const BookingFormField r = result();
    // Once a submit showed the messages, they follow the typing.
    if (m_validated)
        validateForm();
    m_keyClosed->setVisible(!m_keyOpen);
    m_keyOpenBox->setVisible(m_keyOpen);
    const QString key = m_key->text();
    m_keyShown->setText(key.isEmpty() ? u"（輸入名稱後自動產生）"_s : key);
    if (key.isEmpty()) {
        m_keyShown->setTextStyle(theme::TextStyle::bodyMedium);
        m_keyShown->setColor(theme::colorOf(theme::Role::onSurfaceVariant));
    } else {
        m_keyShown->setFont(keyFont());
        m_keyShown->setColor(theme::colorOf(theme::Role::onSurface));
    }
    // The warning appears only when editing a field already saved whose key now differs from the
    // original one.
    m_keyWarning->setVisible(m_alreadySaved && m_original && r.key != m_original->key);
    // Reselects the type chip because setSaveTo may change m_type without going through the chips.
    m_types->setSelected({models::wireOf(m_type)});
    const bool choice = isChoice(m_type);
    m_optionsBox->setVisible(choice);
    m_optionsHelp->setText((m_type == FormFieldType::multiselect ? u"顧客可以選多個"_s : u"顧客從中選一個"_s)
                           + u"，最多 20 個。可用逗號分隔一次新增多個。"_s);
    m_optionList->setOptions(m_options);
    m_optionList->setVisible(!m_options.isEmpty());
    // Example text is disabled for choice and date types.
    m_placeholder->setEnabled(!choice && m_type != FormFieldType::date);
    m_requiredSub->setText(m_required->isChecked() ? u"顧客一定要回答才能完成預約"_s : u"顧客可以按「略過」"_s);
    m_askSub->setText(m_ask->isChecked() ? u"顧客在 LINE 預約時會被問到"_s
                                         : u"只在後台建立／修改預約時填寫（顧客看不到）"_s);
    // The custom-field item's text follows the current label.
    m_saveTo->setItemText(int(saveTargets().indexOf(SaveToCustomer::field)), saveToText(SaveToCustomer::field));
    m_saveTo->setCurrentIndex(int(saveTargets().indexOf(m_saveToValue)));
    m_preview->setInputs({r}, u"剪髮"_s, {});
}

// ---- dialog

BookingDialogFrame *openFieldEditor(QWidget *context, const std::optional<BookingFormField> &field,
                                    const QStringList &otherKeys, bool alreadySaved,
                                    std::function<void(std::optional<BookingFormField>)> done)
{
    // With no context, no dialog opens and the callback is not called.
    if (!context)
        return nullptr;
    auto *form = new FieldEditorForm(field, otherKeys, alreadySaved);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"fieldEditorCancel"_s);
    auto *submit = new kit::Button(field ? u"完成"_s : u"新增"_s, kit::Button::Variant::filled);
    submit->setObjectName(u"fieldEditorSubmit"_s);
    auto *frame = new BookingDialogFrame(
        field ? u"編輯欄位"_s : u"新增欄位"_s, {form},
        {.subtitle = field ? field->label : u"顧客在 LINE 預約時要回答的問題"_s,
         .actions = {cancel, submit},
         .maxWidth = 620,
         .icon = kit::Icon::form,
         .closeOnOutsideTap = false},
        context);
    frame->setObjectName(u"fieldEditorDialog"_s);
    // Shared between the submit and finished handlers. It stays empty unless submit succeeds, so
    // cancelling or closing reports nullopt.
    auto result = std::make_shared<std::optional<BookingFormField>>();
    // The callback runs once, when the frame finishes, whether by submit, cancel or any other
    // close.
    QObject::connect(frame, &BookingDialogFrame::finished, frame, [result, done](int) {
        if (done)
            done(*result);
    });
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { frame->requestClose(); });
    QObject::connect(submit, &QAbstractButton::clicked, frame, [frame, form, result] {
        // Failed checks leave the dialog open with the form's messages showing.
        if (auto r = form->submit()) {
            *result = std::move(r);
            frame->done(1);
        }
    });
    frame->open();
    // Editing focuses the form; a new field puts the cursor straight into the label input.
    if (field)
        form->setFocus();
    else
        form->labelInput()->editor()->setFocus();
    return frame;
}

} // namespace booking
