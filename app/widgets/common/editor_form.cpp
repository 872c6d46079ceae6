/*
 * Adapts common Qt and kit widgets into value accessors, and implements the form that tracks an
 * editor's draft. Each fieldOf() returns three closures that capture the widget: read, write, and
 * watch. A Field uses them to mirror the widget's value. EditorForm owns the fields and combines
 * their dirty and error states with the editor's optional hooks. It pushes that state to the
 * unsaved bar and to an UnsavedChanges object. Saving takes two steps: save() snapshots each field
 * and starts the save hook, and later finished() turns those snapshots into saved values only when
 * the save succeeded.
 */
#include "widgets/common/editor_form.h"

#include "widgets/common/message_field.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/unsaved_changes.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>

namespace kit {

// ---------------------------------------------------------------- widgets

FieldWidget<QString> fieldOf(QLineEdit *edit)
{
    // watch connects with ctx as the context object, so Qt drops the connection when ctx is
    // destroyed.
    return {edit, [edit] { return edit->text(); }, [edit](const QString &v) { edit->setText(v); },
            [edit](QObject *ctx, std::function<void()> changed) {
                QObject::connect(edit, &QLineEdit::textChanged, ctx, std::move(changed));
            }};
}

FieldWidget<QString> fieldOf(TextField *field)
{
    // Reads and writes go through the inner line edit, but the field reports the TextField itself
    // as its widget.
    FieldWidget<QString> access = fieldOf(field->editor());
    access.widget = field;
    return access;
}

FieldWidget<QString> fieldOf(QPlainTextEdit *edit)
{
    return {edit, [edit] { return edit->toPlainText(); },
            [edit](const QString &v) {
                // A matching text leaves the editor untouched, keeping its cursor and undo history
                // and sending no textChanged.
                if (edit->toPlainText() != v)
                    edit->setPlainText(v);
            },
            [edit](QObject *ctx, std::function<void()> changed) {
                QObject::connect(edit, &QPlainTextEdit::textChanged, ctx, std::move(changed));
            }};
}

FieldWidget<QString> fieldOf(MessageField *field)
{
    // Its own setText keeps a text past the limit; edited comes after the cut.
    return {field, [field] { return field->text(); }, [field](const QString &v) { field->setText(v); },
            [field](QObject *ctx, std::function<void()> changed) {
                QObject::connect(field, &MessageField::edited, ctx, std::move(changed));
            }};
}

FieldWidget<int> fieldOf(QSpinBox *spin)
{
    return {spin, [spin] { return spin->value(); }, [spin](const int &v) { spin->setValue(v); },
            [spin](QObject *ctx, std::function<void()> changed) {
                // setValue() also emits valueChanged. Field ignores the echo of its own writes
                // through its m_writing flag, not here.
                QObject::connect(spin, &QSpinBox::valueChanged, ctx, std::move(changed));
            }};
}

FieldWidget<double> fieldOf(QDoubleSpinBox *spin)
{
    return {spin, [spin] { return spin->value(); }, [spin](const double &v) { spin->setValue(v); },
            [spin](QObject *ctx, std::function<void()> changed) {
                QObject::connect(spin, &QDoubleSpinBox::valueChanged, ctx, std::move(changed));
            }};
}

FieldWidget<int> fieldOf(QSlider *slider)
{
    return {slider, [slider] { return slider->value(); }, [slider](const int &v) { slider->setValue(v); },
            [slider](QObject *ctx, std::function<void()> changed) {
                QObject::connect(slider, &QSlider::valueChanged, ctx, std::move(changed));
            }};
}

FieldWidget<bool> fieldOf(QAbstractButton *button)
{
    return {button, [button] { return button->isChecked(); }, [button](const bool &v) { button->setChecked(v); },
            [button](QObject *ctx, std::function<void()> changed) {
                QObject::connect(button, &QAbstractButton::toggled, ctx, std::move(changed));
            }};
}

FieldWidget<QString> fieldOf(QComboBox *box)
{
    return {box,
            [box] {
                const QVariant data = box->currentData();
                // Item data wins over the text, so a box with display labels and data keys reports
                // the key.
                return data.isValid() ? data.toString() : box->currentText();
            },
            [box](const QString &v) {
                // Data is searched before text. When neither matches, at stays -1 and
                // setCurrentIndex(-1) leaves no item selected.
                int at = box->findData(v);
                if (at < 0)
                    at = box->findText(v);
                box->setCurrentIndex(at);
            },
            [box](QObject *ctx, std::function<void()> changed) {
                QObject::connect(box, &QComboBox::currentIndexChanged, ctx, std::move(changed));
            }};
}

ErrorPlace errorPlace(Text *label, TextField *frame)
{
    // QPointer turns into null when its widget is deleted, so a closure that outlives the label or
    // frame does nothing to them.
    QPointer<Text> text = label;
    QPointer<TextField> field = frame;
    return [text, field](const std::optional<QString> &error) {
        if (text) {
            // nullopt clears and hides the label and removes the red frame. An error that is an
            // empty string still counts as present.
            text->setText(error.value_or(QString()));
            text->setVisible(error.has_value());
        }
        if (field)
            field->setError(error.has_value());
    };
}

ErrorPlace errorPlace(MessageField *field)
{
    QPointer<MessageField> target = field;
    return [target](const std::optional<QString> &error) {
        if (target)
            target->setError(error.value_or(QString()));
    };
}

// ---------------------------------------------------------------- form

EditorForm::EditorForm(QWidget *editor, Hooks hooks)
    : QObject(editor), m_editor(editor), m_hooks(std::move(hooks)),
      m_unsaved(new UnsavedChanges(editor, {[this] { return dirty(); }, [this] { return save(); },
                                            [this] { revert(); }}))
{
    // Goes with the form, so the shell never asks a form that is gone.
    m_unsaved->setParent(this);
}

EditorForm::~EditorForm() = default;

void EditorForm::setBar(UnsavedBar *bar)
{
    // Drops only the old bar's connections to this form, so a replaced bar can no longer save or
    // revert it.
    if (m_bar)
        m_bar->disconnect(this);
    m_bar = bar;
    if (bar) {
        connect(bar, &UnsavedBar::revertRequested, this, &EditorForm::revert);
        connect(bar, &UnsavedBar::saveRequested, this, &EditorForm::save);
    }
    // Brings the new bar up to date straight away, instead of waiting for the next edit.
    update();
}

UnsavedBar *EditorForm::bar() const
{
    return m_bar.data();
}

bool EditorForm::dirty() const
{
    // When the editor supplies dirty, it replaces the fields' comparison entirely; fieldsDirty()
    // stays available separately.
    return m_hooks.dirty ? m_hooks.dirty() : fieldsDirty();
}

bool EditorForm::fieldsDirty() const
{
    for (const auto &field : m_fields)
        if (field->dirty())
            return true;
    return false;
}

bool EditorForm::valid() const
{
    // When a valid hook is given, the field checks no longer block saving; update() still shows
    // their errors.
    return m_hooks.valid ? m_hooks.valid() : !firstError();
}

BoundField *EditorForm::firstError() const
{
    for (const auto &field : m_fields)
        if (field->error())
            return field.get();
    return nullptr;
}

bool EditorForm::save()
{
    // These cases fail quietly. refused is emitted only when a dirty draft fails validation.
    if (m_saving || !dirty() || !m_hooks.save)
        return false;
    if (!valid()) {
        Q_EMIT refused();
        return false;
    }
    // The snapshot comes before the hook, so edits made while the save runs are not marked saved
    // when it succeeds.
    for (const auto &field : m_fields)
        field->takeSaving();
    m_saving = true;
    // The hook could not start a save, so the flag is rolled back and the bar shows save as
    // available again.
    if (!m_hooks.save()) {
        m_saving = false;
        update();
        return false;
    }
    update();
    Q_EMIT savingChanged(true);
    return true;
}

void EditorForm::finished(bool saved)
{
    // A finished() call with no save in progress is ignored, so a late or repeated report changes
    // nothing.
    if (!m_saving)
        return;
    m_saving = false;
    // After a failure the saved values stay as they were, so the fields remain dirty and the bar
    // stays shown.
    if (saved)
        for (const auto &field : m_fields)
            field->takeSaved();
    update();
    Q_EMIT savingChanged(false);
    m_unsaved->finished(saved);
}

void EditorForm::revert()
{
    if (m_saving)
        return;
    // Fields write their widgets without echoing back, but the revert hook may call set(). The
    // flag folds all of that into the single fieldChanged() below.
    m_reverting = true;
    for (const auto &field : m_fields)
        field->revert();
    if (m_hooks.revert)
        m_hooks.revert();
    m_reverting = false;
    fieldChanged();
}

void EditorForm::fieldChanged()
{
    if (m_reverting)
        return;
    update();
    Q_EMIT edited();
}

void EditorForm::update()
{
    // Every field's error place is refreshed on each update, so clearing an error shows as soon as
    // the value passes its check.
    for (const auto &field : m_fields)
        if (field->m_errorPlace)
            field->m_errorPlace(field->error());
    Q_EMIT updated();
    if (!m_bar)
        return;
    m_bar->setSaving(m_saving);
    // Save is disabled while a save runs or the draft is invalid, and the bar stays visible for as
    // long as the draft is dirty.
    m_bar->setSaveEnabled(!m_saving && valid());
    m_bar->setShown(dirty());
}

} // namespace kit
