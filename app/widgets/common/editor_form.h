#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class QWidget;

namespace kit {

class MessageField;
class Text;
class TextField;
class UnsavedBar;
class UnsavedChanges;

// How a field reaches its widget: reading and writing the value, and telling
// when it changed. fieldOf() makes one for the usual widgets; a kit widget of
// its own kind writes its three functions.
template <class T>
struct FieldWidget {
    QWidget *widget = nullptr;
    std::function<T()> read;
    std::function<void(const T &)> write;
    // Connects the widget's change signal, with context ctx, to changed.
    std::function<void(QObject *ctx, std::function<void()> changed)> watch;
};

FieldWidget<QString> fieldOf(QLineEdit *edit);
FieldWidget<QString> fieldOf(TextField *field);
FieldWidget<QString> fieldOf(QPlainTextEdit *edit);
FieldWidget<QString> fieldOf(MessageField *field);
FieldWidget<int> fieldOf(QSpinBox *spin);
FieldWidget<double> fieldOf(QDoubleSpinBox *spin);
FieldWidget<int> fieldOf(QSlider *slider);
// A checkable button: a switch, a check box.
FieldWidget<bool> fieldOf(QAbstractButton *button);
// The current item's data (Qt::UserRole), or its text when it has none.
FieldWidget<QString> fieldOf(QComboBox *box);

// Where a check's error shows: the text under a field (hidden while there is
// none) and the field's red frame; a message field's own error line.
using ErrorPlace = std::function<void(const std::optional<QString> &error)>;
ErrorPlace errorPlace(Text *label, TextField *frame = nullptr);
ErrorPlace errorPlace(MessageField *field);

class EditorForm;

// The part of a field the form sees, whatever its type.
class BoundField
{
public:
    virtual ~BoundField() = default;
    virtual bool dirty() const = 0;
    // The error of its check for the draft value, if any.
    virtual std::optional<QString> error() const = 0;
    QWidget *widget() const { return m_widget; }

protected:
    friend class EditorForm;
    virtual void revert() = 0;
    virtual void takeSaving() = 0;
    virtual void takeSaved() = 0;

    QPointer<QWidget> m_widget;
    ErrorPlace m_errorPlace;
};

// One value of a form's draft, bound to its widget. The widget holds the
// draft; the field keeps the saved value beside it. Writing the widget from
// here (load, set, revert) never counts as the user's edit.
template <class T>
class Field final : public BoundField
{
public:
    using Check = std::function<std::optional<QString>(const T &value)>;
    using Edited = std::function<void(const T &value)>;

    const T &value() const { return m_value; }
    const T &saved() const { return m_saved; }
    bool dirty() const override { return !(m_value == m_saved); }
    std::optional<QString> error() const override { return m_check ? m_check(m_value) : std::nullopt; }

    // A saved value: the widget shows it and the field is clean.
    void load(const T &saved);
    // A draft value from elsewhere than the widget (a chip, a picker); the
    // form hears it as an edit.
    void set(const T &value);
    // A value the editor's own draft holds already (a step it rounded to):
    // the widget shows it, nobody hears an edit, the saved value stays.
    void show(const T &value) { toWidget(value); }
    // A new saved value under the draft the user holds (a reload while they
    // edit): the widget and the draft stay.
    void rebase(const T &saved);
    // The check of the draft value, and where its error shows.
    Field &check(Check check, ErrorPlace place = {});
    // Runs after the user changed the value (and after set()).
    Field &onEdited(Edited edited);

private:
    friend class EditorForm;
    Field(EditorForm *form, FieldWidget<T> widget);
    void fromWidget();
    void toWidget(const T &value);
    void revert() override;
    void takeSaving() override { m_saving = m_value; }
    void takeSaved() override { m_saved = m_saving; }

    EditorForm *m_form;
    FieldWidget<T> m_access;
    T m_value{};
    T m_saved{};
    T m_saving{};
    Check m_check;
    Edited m_edited;
    bool m_writing = false;
};

// An editor's draft as a set of bound fields, and its side of the editor
// contract. The form is dirty while a field differs from its saved value
// (typing a value back makes it clean again), or, when the editor says dirty
// itself, while its whole draft does. A save starts only when dirty, every
// check passes and no save runs; it sends what the fields hold at that
// moment, and when it succeeds those values become the saved ones. Revert
// puts every field back to its saved value. It drives the unsaved bar, if it
// has one, and answers the shell's leave question and Ctrl+S.
class EditorForm : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        // Starts the save of a dirty, valid draft; false when none could
        // start. The editor reports its end with finished().
        std::function<bool()> save;
        // The whole draft's own comparison, in place of the fields' (a draft
        // that compares as one record, or holds more than its fields).
        std::function<bool()> dirty;
        // The whole draft's own rule, in place of the fields' checks (whose
        // errors then only show).
        std::function<bool()> valid;
        // After the fields went back: the rest of the draft.
        std::function<void()> revert;
    };

    EditorForm(QWidget *editor, Hooks hooks);
    ~EditorForm() override;

    template <class T>
    Field<T> &add(FieldWidget<T> widget)
    {
        auto *field = new Field<T>(this, std::move(widget));
        m_fields.emplace_back(field);
        return *field;
    }

    // The bar that shows while the draft is unsaved; its buttons revert and save.
    void setBar(UnsavedBar *bar);
    UnsavedBar *bar() const;
    UnsavedChanges *unsaved() const { return m_unsaved; }

    bool dirty() const;
    // Whether a field differs from its saved value, whatever the editor's own
    // comparison says.
    bool fieldsDirty() const;
    bool valid() const;
    bool saving() const { return m_saving; }
    // The first field whose check fails, or none.
    BoundField *firstError() const;

    bool save();
    void revert();
    // The started save ended; saved says whether it succeeded.
    void finished(bool saved);
    // Shows the checks' errors and brings the bar up to date; the form calls
    // it after every edit, the editor after changing its state otherwise.
    void update();

Q_SIGNALS:
    // The draft changed: the user edited a field, set() changed one, or
    // the form was reverted.
    void edited();
    // Saving started or ended.
    void savingChanged(bool saving);
    // update() ran: what shows the draft's state (dirty, saving) reads it again.
    void updated();
    // A save was asked for while a check fails (the editor may show where).
    void refused();

private:
    template <class T>
    friend class Field;
    void fieldChanged();

    QPointer<QWidget> m_editor;
    Hooks m_hooks;
    std::vector<std::unique_ptr<BoundField>> m_fields;
    QPointer<UnsavedBar> m_bar;
    UnsavedChanges *m_unsaved;
    bool m_saving = false;
    bool m_reverting = false;
};

// ---------------------------------------------------------------- Field

template <class T>
Field<T>::Field(EditorForm *form, FieldWidget<T> widget) : m_form(form), m_access(std::move(widget))
{
    m_widget = m_access.widget;
    m_value = m_saved = m_access.read();
    m_access.watch(form, [this] { fromWidget(); });
}

template <class T>
void Field<T>::fromWidget()
{
    if (m_writing)
        return;
    m_value = m_access.read();
    if (m_edited)
        m_edited(m_value);
    m_form->fieldChanged();
}

template <class T>
void Field<T>::toWidget(const T &value)
{
    m_value = value;
    m_writing = true;
    m_access.write(value);
    m_writing = false;
}

template <class T>
void Field<T>::load(const T &saved)
{
    m_saved = saved;
    toWidget(saved);
    m_form->update();
}

template <class T>
void Field<T>::rebase(const T &saved)
{
    m_saved = saved;
    m_form->update();
}

template <class T>
void Field<T>::set(const T &value)
{
    toWidget(value);
    if (m_edited)
        m_edited(m_value);
    m_form->fieldChanged();
}

template <class T>
void Field<T>::revert()
{
    toWidget(m_saved);
    if (m_edited)
        m_edited(m_value);
}

template <class T>
Field<T> &Field<T>::check(Check check, ErrorPlace place)
{
    m_check = std::move(check);
    m_errorPlace = std::move(place);
    return *this;
}

template <class T>
Field<T> &Field<T>::onEdited(Edited edited)
{
    m_edited = std::move(edited);
    return *this;
}

} // namespace kit
