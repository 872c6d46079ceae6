#pragma once

// The dialog in which the booking form section adds or edits one question:
// label, key (derived from the label until the user types one), type,
// choices, example and help, the required and ask-in-LINE switches and the
// copy onto the customer record, with a live LINE preview. It checks the
// one question; checks across questions belong to the section.

#include "features/booking/data/booking_models.h"
#include "features/booking/kit/booking_reorder_list.h"
#include "widgets/common/icons.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;

namespace kit {
class ChoiceChips;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingDialogFrame;
class BookingHint;
class BookingInlineError;
class LineQuestionPreview;

// The picture of a question type, in rows and chips.
kit::Icon fieldTypeIcon(models::FormFieldType type);
// The seven types in the order they are offered.
QList<models::FormFieldType> fieldTypesInOrder();

// The choices of a choice question, reordered by their handles.
class OptionListView : public ReorderListView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;
    explicit OptionListView(QWidget *parent = nullptr);
    void setOptions(const QStringList &options);
    QStringList options() const { return m_options; }
    QRect handleRect(const QRect &row) const override;
    QRect removeRect(const QRect &row) const;

Q_SIGNALS:
    void removeRequested(int row);

protected:
    void rowClicked(int row, const QPoint &pos) override;
    bool viewportEvent(QEvent *event) override;

private:
    class Model;
    Model *m_model;
    QStringList m_options;
};

class FieldEditorForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLabelMax = 40;
    static constexpr int kKeyMax = 31;
    static constexpr int kPlaceholderMax = 60;
    static constexpr int kHelpMax = 100;
    static constexpr int kOptionMax = 40;
    static constexpr int kOptionsMax = 20;

    FieldEditorForm(const std::optional<models::BookingFormField> &field, const QStringList &otherKeys,
                    bool alreadySaved, QWidget *parent = nullptr);

    bool isNew() const { return !m_original; }
    // The question as the inputs stand (trimmed texts; choices only for the
    // choice types).
    models::BookingFormField result() const;
    // Runs the checks; the finished question when they pass, else none and
    // the messages stand.
    std::optional<models::BookingFormField> submit();
    void addOption();
    void setType(models::FormFieldType type);
    void setSaveTo(models::SaveToCustomer target);
    void openKeyInput();

    bool keyTouched() const { return m_keyTouched; }
    bool keyInputOpen() const { return m_keyOpen; }
    QString keyText() const;
    QStringList options() const { return m_options; }
    QString inlineError() const { return m_error; }
    QString labelError() const;
    QString keyError() const;
    QString saveToText(models::SaveToCustomer target) const;

    kit::TextField *labelInput() const { return m_label; }
    kit::TextField *keyInput() const { return m_key; }
    kit::TextField *placeholderInput() const { return m_placeholder; }
    kit::TextField *helpInput() const { return m_help; }
    kit::TextField *optionInput() const { return m_optionInput; }
    QAbstractButton *keyEditButton() const { return m_keyEdit; }
    QAbstractButton *addOptionButton() const { return m_addOption; }
    kit::Text *keyShown() const { return m_keyShown; }
    kit::ChoiceChips *typeChips() const { return m_types; }
    QComboBox *saveToMenu() const { return m_saveTo; }
    kit::ToggleSwitch *requiredSwitch() const { return m_required; }
    kit::ToggleSwitch *askSwitch() const { return m_ask; }
    kit::Text *requiredSubtitle() const { return m_requiredSub; }
    kit::Text *askSubtitle() const { return m_askSub; }
    BookingHint *keyWarning() const { return m_keyWarning; }
    OptionListView *optionList() const { return m_optionList; }
    QWidget *optionsBox() const { return m_optionsBox; }
    LineQuestionPreview *preview() const { return m_preview; }

private:
    void onLabel();
    void setError(const QString &error);
    void refresh();
    bool validateForm();

    std::optional<models::BookingFormField> m_original;
    QStringList m_otherKeys;
    bool m_alreadySaved;
    models::FormFieldType m_type = models::FormFieldType::text;
    models::SaveToCustomer m_saveToValue = models::SaveToCustomer::none;
    QStringList m_options;
    bool m_keyTouched = false;
    bool m_keyOpen = false;
    bool m_validated = false;
    QString m_error;

    kit::TextField *m_label = nullptr;
    kit::Text *m_labelError = nullptr;
    QWidget *m_keyClosed = nullptr;
    kit::Text *m_keyShown = nullptr;
    QAbstractButton *m_keyEdit = nullptr;
    QWidget *m_keyOpenBox = nullptr;
    kit::TextField *m_key = nullptr;
    kit::Text *m_keyError = nullptr;
    BookingHint *m_keyWarning = nullptr;
    kit::ChoiceChips *m_types = nullptr;
    QWidget *m_optionsBox = nullptr;
    kit::Text *m_optionsHelp = nullptr;
    OptionListView *m_optionList = nullptr;
    kit::TextField *m_optionInput = nullptr;
    QAbstractButton *m_addOption = nullptr;
    kit::TextField *m_placeholder = nullptr;
    kit::TextField *m_help = nullptr;
    kit::ToggleSwitch *m_required = nullptr;
    kit::Text *m_requiredSub = nullptr;
    kit::ToggleSwitch *m_ask = nullptr;
    kit::Text *m_askSub = nullptr;
    QComboBox *m_saveTo = nullptr;
    BookingInlineError *m_inline = nullptr;
    LineQuestionPreview *m_preview = nullptr;
};

// Opens the editor as a modal dialog over context's window (a click outside
// does not close it). done gets the finished question, or none when the
// user cancels.
BookingDialogFrame *openFieldEditor(QWidget *context, const std::optional<models::BookingFormField> &field,
                                    const QStringList &otherKeys, bool alreadySaved,
                                    std::function<void(std::optional<models::BookingFormField>)> done);

} // namespace booking
