// The editor form: fields bound to their widgets beside their saved values,
// driven as a user does (typing, clicks, Ctrl+S, the bar's buttons).
#include "user_input.h"
#include "theme/app_theme.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/unsaved_changes.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestEditorForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedBackIsClean_data();
    void typedBackIsClean();
    void failedCheckBlocksSave();
    void saveSendsTheChangedFields();
    void editDuringSaveStaysUnsaved();
    void failedSaveKeepsTheDraft();
    void revertPutsWidgetsBack();
    void loadIsNoEdit();
    void rebaseKeepsTheDraft_data();
    void rebaseKeepsTheDraft();
};

namespace {

// A shop's name (not empty), a switch and a selector, with the bar and the
// window's Ctrl+S; the save records the fields it finds changed.
struct Fixture {
    QWidget window;
    // The widgets are created bare; adding them to the layout on window makes window their owner.
    kit::TextField *name = new kit::TextField;
    kit::Text *nameError = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error);
    kit::ToggleSwitch *open = new kit::ToggleSwitch;
    kit::Select *kind = new kit::Select;
    kit::UnsavedBar *bar;
    kit::EditorForm *form;
    kit::Field<QString> *nameField;
    kit::Field<bool> *openField;
    kit::Field<QString> *kindField;
    // Each call of the save callback appends the fields it found changed, so its size counts save
    // attempts.
    QList<QVariantMap> sent;
    // What the save callback returns; false makes the form refuse the save at once (see
    // failedSaveKeepsTheDraft).
    bool accept = true;

    Fixture()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(name);
        column->addWidget(nameError);
        column->addWidget(open);
        column->addWidget(kind);
        column->addStretch();
        kind->addItem(u"美髮"_s, u"hair"_s);
        kind->addItem(u"美甲"_s, u"nail"_s);
        bar = new kit::UnsavedBar(u"有尚未儲存的變更"_s, u"儲存變更"_s, &window);
        // Only the save callback is given; it records the changed fields and returns accept.
        form = new kit::EditorForm(&window, {[this] {
                                                 sent << changedFields();
                                                 return accept;
                                             },
                                             {}, {}, {}});
        nameField = &form->add(kit::fieldOf(name))
                         .check([](const QString &v) {
                             return v.trimmed().isEmpty() ? std::optional(u"請輸入店名"_s) : std::nullopt;
                         },
                                kit::errorPlace(nameError, name));
        // The casts select the fieldOf overload for a checkable button and for a combo box.
        openField = &form->add(kit::fieldOf(static_cast<QAbstractButton *>(open)));
        kindField = &form->add(kit::fieldOf(static_cast<QComboBox *>(kind)));
        // load sets both the widget and the saved value, so the form starts clean.
        nameField->load(u"小花"_s);
        openField->load(true);
        kindField->load(u"hair"_s);
        form->setBar(bar);
        // Installs the Ctrl+S handling on the window that ctrlS() below relies on.
        kit::SaveKey::install(&window);
    }

    // Only dirty fields go into the map, so an untouched field is missing from it, not sent
    // unchanged.
    QVariantMap changedFields() const
    {
        QVariantMap changed;
        if (nameField->dirty())
            changed.insert(u"name"_s, nameField->value());
        if (openField->dirty())
            changed.insert(u"open"_s, openField->value());
        if (kindField->dirty())
            changed.insert(u"kind"_s, kindField->value());
        return changed;
    }

    // Shows the window at the third of the user widths and 600 pixels high; false means it did not
    // come up.
    bool show() { return showAt(&window, kUserWidths[2], 600); }
    void ctrlS() { key(Qt::Key_S, Qt::ControlModifier); }
};

} // namespace

void TestEditorForm::typedBackIsClean_data()
{
    // Backspaces before typing, the text typed, backspaces after it, and whether the form should
    // end up dirty.
    QTest::addColumn<int>("erasedFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("erasedAfter");
    QTest::addColumn<bool>("dirty");
    // Dirtiness compares the value with the saved one, not the edit history: 小花 + x is dirty;
    // typing x and erasing it gives 小花 again, which is clean; erasing 花 and typing 花 is clean;
    // typing 草 instead gives 小草, which is dirty.
    QTest::newRow("one letter more") << 0 << u"x"_s << 0 << true;
    QTest::newRow("typed and erased again") << 0 << u"x"_s << 1 << false;
    QTest::newRow("last letter erased and typed back") << 1 << u"花"_s << 0 << false;
    QTest::newRow("last letter replaced") << 1 << u"草"_s << 0 << true;
}

void TestEditorForm::typedBackIsClean()
{
    QFETCH(int, erasedFirst);
    QFETCH(QString, typed);
    QFETCH(int, erasedAfter);
    QFETCH(bool, dirty);
    Fixture f;
    QVERIFY(f.show());
    click(f.name);
    key(Qt::Key_End);
    for (int i = 0; i < erasedFirst; ++i)
        key(Qt::Key_Backspace);
    type(typed);
    for (int i = 0; i < erasedAfter; ++i)
        key(Qt::Key_Backspace);
    // The form, the bar and the unsaved-changes tracker must all agree.
    QCOMPARE(f.form->dirty(), dirty);
    QCOMPARE(f.bar->shown(), dirty);
    QCOMPARE(f.form->unsaved()->dirty(), dirty);
}

void TestEditorForm::failedCheckBlocksSave()
{
    Fixture f;
    QVERIFY(f.show());
    click(f.name);
    // Selecting all and erasing leaves an empty name, which fails the check.
    f.name->editor()->selectAll();
    key(Qt::Key_Backspace);
    QVERIFY(f.form->dirty());
    QVERIFY(f.nameError->isVisible());
    QCOMPARE(f.nameError->text(), u"請輸入店名"_s);
    QVERIFY(f.name->hasError());
    // While a check fails, the save button is disabled, and Ctrl+S emits refused once without
    // calling the save callback.
    QVERIFY(!f.bar->saveButton()->isEnabled());
    QSignalSpy refused(f.form, &kit::EditorForm::refused);
    f.ctrlS();
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(refused.size(), 1);
    // One letter is enough to pass the check again, which clears the error and enables saving.
    type(u"a"_s);
    QVERIFY(!f.nameError->isVisible());
    QVERIFY(!f.name->hasError());
    QVERIFY(f.bar->saveButton()->isEnabled());
}

void TestEditorForm::saveSendsTheChangedFields()
{
    Fixture f;
    QVERIFY(f.show());
    // The switch was loaded as on, so this click turns it off.
    click(f.open);
    QVERIFY(!f.open->isChecked());
    typeInto(f.name->editor(), u"2"_s);
    f.ctrlS();  // the focus is in the name field
    QCOMPARE(f.sent.size(), 1);
    // kind was never touched, so it is left out of what is sent.
    QCOMPARE(f.sent.first(), (QVariantMap{{u"name"_s, u"小花2"_s}, {u"open"_s, false}}));
    // An accepted save stays in the saving state until finished() is called.
    QVERIFY(f.form->saving());
    QVERIFY(f.bar->saving());
    f.ctrlS();  // a save runs already
    QCOMPARE(f.sent.size(), 1);
    // finished(true) makes the values sent by the save the new saved values.
    f.form->finished(true);
    QVERIFY(!f.form->dirty());
    QVERIFY(!f.bar->shown());
    QCOMPARE(f.nameField->saved(), u"小花2"_s);
}

void TestEditorForm::editDuringSaveStaysUnsaved()
{
    Fixture f;
    QVERIFY(f.show());
    typeInto(f.name->editor(), u"2"_s);
    f.ctrlS();
    // 3 is typed after the save has taken 小花2, so finishing commits 小花2 and the name 小花23 is still
    // unsaved.
    type(u"3"_s);
    f.form->finished(true);
    QCOMPARE(f.nameField->saved(), u"小花2"_s);
    QVERIFY(f.form->dirty());
    QVERIFY(f.bar->shown());
}

void TestEditorForm::failedSaveKeepsTheDraft()
{
    Fixture f;
    f.accept = false;
    QVERIFY(f.show());
    typeInto(f.name->editor(), u"2"_s);
    bool answer = true;
    // With accept false, the callback answers false at once and the form never enters the saving
    // state.
    f.form->unsaved()->save([&answer](bool saved) { answer = saved; });
    QVERIFY(!answer);
    QVERIFY(!f.form->saving());
    f.accept = true;
    f.form->unsaved()->save([&answer](bool saved) { answer = saved; });
    // A failed save answers false, keeps the typed text and leaves the saved value as it was.
    f.form->finished(false);
    QTRY_VERIFY(!answer);
    QVERIFY(f.form->dirty());
    QCOMPARE(f.name->text(), u"小花2"_s);
    QCOMPARE(f.nameField->saved(), u"小花"_s);
}

void TestEditorForm::revertPutsWidgetsBack()
{
    Fixture f;
    QVERIFY(f.show());
    QSignalSpy edited(f.form, &kit::EditorForm::edited);
    typeInto(f.name->editor(), u"2"_s);
    click(f.open);
    f.kind->setFocus();
    // Down moves the selector from hair to nail.
    key(Qt::Key_Down);
    QCOMPARE(f.kindField->value(), u"nail"_s);
    // The bar's animation is finished first so the click lands on the revert button at its final
    // place.
    f.bar->finishAnimation();
    click(f.bar->revertButton());
    QCOMPARE(f.name->text(), u"小花"_s);
    QVERIFY(f.open->isChecked());
    QCOMPARE(f.kind->currentData().toString(), u"hair"_s);
    QVERIFY(!f.form->dirty());
    QVERIFY(!f.bar->shown());
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(edited.size(), 4);  // three edits and the revert
}

void TestEditorForm::loadIsNoEdit()
{
    Fixture f;
    QVERIFY(f.show());
    typeInto(f.name->editor(), u"2"_s);
    QStringList heard;
    // The listener is added after the typing, so only what happens next reaches it.
    f.nameField->onEdited([&heard](const QString &v) { heard << v; });
    // load replaces the widget text and the saved value together and fires no edit, so the earlier
    // typing is dropped and the form is clean.
    f.nameField->load(u"新名字"_s);
    QVERIFY(heard.isEmpty());
    QCOMPARE(f.name->text(), u"新名字"_s);
    QVERIFY(!f.form->dirty());
    // set counts as a user edit: listeners hear it and the field becomes dirty.
    f.nameField->set(u"別的"_s);
    QCOMPARE(heard, QStringList{u"別的"_s});
    QVERIFY(f.form->dirty());
}

// A new saved value under what the user is typing (a reload meanwhile):
// the typing stays where it is, and it is unsaved against the new value.
void TestEditorForm::rebaseKeepsTheDraft_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("another value arrives") << u"別人改的"_s << true;
    // When the new saved value equals the typed text, the draft matches it and the form is clean.
    QTest::newRow("the typed value arrives") << u"店名2"_s << false;
}

void TestEditorForm::rebaseKeepsTheDraft()
{
    QFETCH(QString, saved);
    QFETCH(bool, dirty);
    Fixture f;
    QVERIFY(f.show());
    // Loading 店名 first makes the typed text 店名2 in both rows.
    f.nameField->load(u"店名"_s);
    typeInto(f.name->editor(), u"2"_s);
    QVERIFY(f.form->dirty());
    // The cursor position is kept to show that rebase leaves the editor alone.
    const int cursor = f.name->editor()->cursorPosition();
    QStringList heard;
    f.nameField->onEdited([&heard](const QString &v) { heard << v; });
    // rebase changes only the saved value: the text, the cursor and the listeners are untouched.
    f.nameField->rebase(saved);
    QVERIFY(heard.isEmpty());
    QCOMPARE(f.name->text(), u"店名2"_s);
    QCOMPARE(f.name->editor()->cursorPosition(), cursor);
    QCOMPARE(f.nameField->saved(), saved);
    QCOMPARE(f.form->dirty(), dirty);
    QCOMPARE(f.bar->shown(), dirty);
    // revert now goes back to the rebased value, not to the value loaded first.
    f.form->revert();
    QCOMPARE(f.name->text(), saved);
}

QTEST_MAIN(TestEditorForm)
#include "tst_editor_form.moc"
