// File dialogs opened through the channel, answered from the dialog.
#include "plugin_harness.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the user types into the dialog's name field.
void typeName(QFileDialog *dialog, const QString &text)
{
    // "fileNameEdit" exists only in the widget-built dialog, not a native one.
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->setText(text);
}

// Three groups in different spellings. "png", ".jpg" and "*.json" are all expected to become
// "*.ext" patterns. The empty list is expected to become "*" (checked in the test at 455).
QJsonArray typeGroups()
{
    return QJsonArray{
        QJsonObject{{u"label"_s, u"圖片"_s}, {u"extensions"_s, QJsonArray{u"png"_s, u".jpg"_s}}},
        QJsonObject{{u"label"_s, u"備份"_s}, {u"extensions"_s, QJsonArray{u"*.json"_s}}},
        QJsonObject{{u"label"_s, u"全部"_s}, {u"extensions"_s, QJsonArray()}},
    };
}

} // namespace

// init builds a fresh directory and harness for each test, and cleanup tears them down. Dialogs
// are looked up as children of the harness view.
class TestFileSelector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void openFileShowsTheRequestedDialog();
    void openFileMatchesAnyLetterCase();
    void openFilePicksSeveral();
    void openFileCancelled();
    void saveKeepsOnlyTheSuggestedName();
    void saveAddsTheTypesExtension();
    void saveCancelled();
    void unloadingWithAnOpenDialogAnswersTheCall();
    void badArguments_data();
    void badArguments();

private:
    QFileDialog *waitForDialog();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PluginHarness> m_h;
};

// Opening for writing creates three empty files: two images and one text file. The harness is
// created after they exist.
void TestFileSelector::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    for (const QString &name : {u"a.png"_s, u"b.jpg"_s, u"c.txt"_s}) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    m_h = std::make_unique<PluginHarness>(RAVOSK_PLUGIN_FILE_SELECTOR, RAVOSK_CHANNEL_FILE_SELECTOR,
                                          &FileSelectorPluginRegisterWithRegistrar);
}

// The harness goes first, unloading the plug-in and closing any dialog before its directory is
// removed.
void TestFileSelector::cleanup()
{
    m_h.reset();
    m_dir.reset();
}

// Polls the event loop until a visible QFileDialog is a child of the view. After the timeout it
// returns whatever was last found, possibly null or a hidden dialog, so callers verify it.
QFileDialog *TestFileSelector::waitForDialog()
{
    QFileDialog *dialog = nullptr;
    static_cast<void>(QTest::qWaitFor([&] {
        dialog = m_h->view().findChild<QFileDialog *>();
        return dialog && dialog->isVisible();
    }));
    return dialog;
}

void TestFileSelector::openFileShowsTheRequestedDialog()
{
    // start() is used because the answer only comes once the dialog closes. call() would wait out
    // its timeout first.
    const auto r = m_h->start(u"openFile"_s, QJsonObject{{u"title"_s, u"選擇圖片"_s},
                                                        {u"initialDirectory"_s, m_dir->path()},
                                                        {u"typeGroups"_s, typeGroups()}});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QVERIFY(!r->has_value());  // the call waits for the user
    QCOMPARE(dialog->windowTitle(), u"選擇圖片"_s);
    QCOMPARE(dialog->directory().absolutePath(), QDir(m_dir->path()).absolutePath());
    // "png" and ".jpg" both become "*.png *.jpg". "*.json" stays as given. The empty list becomes
    // "*".
    QCOMPARE(dialog->nameFilters(),
             QStringList({u"圖片 (*.png *.jpg)"_s, u"備份 (*.json)"_s, u"全部 (*)"_s}));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(dialog->isModal());

    typeName(dialog, u"a.png"_s);
    // The call goes through QDialog's public slot. Being virtual, it runs the file dialog's own
    // accept, which reads the typed name.
    static_cast<QDialog *>(dialog)->accept();  // as the Open or Save button does
    QTRY_VERIFY(r->has_value());
    QVERIFY((*r)->ok);
    // Even a single pick comes back as an array of absolute paths.
    QCOMPARE((*r)->value, QJsonValue(QJsonArray{m_dir->filePath(u"a.png"_s)}));
    // The dialog is deleted after answering, not just hidden.
    QTRY_VERIFY(!m_h->view().findChild<QFileDialog *>());
}

// Adds files with upper- and mixed-case extensions to the three made by init.
void TestFileSelector::openFileMatchesAnyLetterCase()
{
    for (const QString &name : {u"D.PNG"_s, u"e.Jpg"_s, u"f.TXT"_s}) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const auto r = m_h->start(u"openFile"_s, QJsonObject{{u"initialDirectory"_s, m_dir->path()},
                                                        {u"typeGroups"_s, typeGroups()}});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    // The non-native dialog is what provides the "listView" item view looked up below.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    auto *list = dialog->findChild<QAbstractItemView *>(u"listView"_s);
    QVERIFY(list);
    // Collects the names under the list's root and sorts them. QStringList::sort is
    // case-sensitive, so "D.PNG" sorts before "a.png".
    const auto shown = [&] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    // The first group is selected by default, so only images show. "D.PNG" and "e.Jpg" match
    // despite their case, while "c.txt" and "f.TXT" do not.
    QTRY_COMPARE(shown(), QStringList({u"D.PNG"_s, u"a.png"_s, u"b.jpg"_s, u"e.Jpg"_s}));
    dialog->reject();
    // Rejecting only ends the dialog; this test checks nothing about the answer.
    QTRY_VERIFY(r->has_value());
}

void TestFileSelector::openFilePicksSeveral()
{
    const auto r = m_h->start(u"openFile"_s, QJsonObject{{u"initialDirectory"_s, m_dir->path()},
                                                        {u"multiple"_s, true}});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    // Several names are typed quoted and space-separated, the form the widget dialog accepts.
    typeName(dialog, u"\"a.png\" \"c.txt\""_s);
    static_cast<QDialog *>(dialog)->accept();  // as the Open or Save button does
    QTRY_VERIFY(r->has_value());
    QVERIFY((*r)->ok);
    // Paths come back in the order typed.
    QCOMPARE((*r)->value,
             QJsonValue(QJsonArray{m_dir->filePath(u"a.png"_s), m_dir->filePath(u"c.txt"_s)}));
}

void TestFileSelector::openFileCancelled()
{
    // Even with no arguments at all, a dialog opens.
    const auto r = m_h->start(u"openFile"_s);
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    dialog->reject();
    QTRY_VERIFY(r->has_value());
    QVERIFY((*r)->ok);
    // Cancelling is a success with an empty array, not an error.
    QCOMPARE((*r)->value, QJsonValue(QJsonArray()));
}

// Only the last part of the suggested name is kept. The "../../" cannot move the save path out of
// the initial directory.
void TestFileSelector::saveKeepsOnlyTheSuggestedName()
{
    const auto r = m_h->start(u"getSavePath"_s,
                              QJsonObject{{u"initialDirectory"_s, m_dir->path()},
                                          {u"suggestedName"_s, u"../../Velmora-備份_小店.json"_s}});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Accepting without typing takes the suggested name as it stands.
    static_cast<QDialog *>(dialog)->accept();  // as the Open or Save button does
    QTRY_VERIFY(r->has_value());
    QVERIFY((*r)->ok);
    QCOMPARE((*r)->value, QJsonValue(m_dir->filePath(u"Velmora-備份_小店.json"_s)));
}

// Accepting the bare name "customers" with a single CSV group must give "customers.csv".
void TestFileSelector::saveAddsTheTypesExtension()
{
    const auto r = m_h->start(
        u"getSavePath"_s,
        QJsonObject{{u"initialDirectory"_s, m_dir->path()},
                    {u"suggestedName"_s, u"customers"_s},
                    {u"typeGroups"_s,
                     QJsonArray{QJsonObject{{u"label"_s, u"CSV"_s},
                                            {u"extensions"_s, QJsonArray{u"csv"_s}}}}}});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    static_cast<QDialog *>(dialog)->accept();  // as the Open or Save button does
    QTRY_VERIFY(r->has_value());
    QCOMPARE((*r)->value, QJsonValue(m_dir->filePath(u"customers.csv"_s)));
}

// A cancelled save succeeds with a null value, while a cancelled open gives an empty array.
void TestFileSelector::saveCancelled()
{
    const auto r = m_h->start(u"getSavePath"_s, QJsonObject{{u"suggestedName"_s, u"x.json"_s}});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    dialog->reject();
    QTRY_VERIFY(r->has_value());
    QVERIFY((*r)->ok);
    QCOMPARE((*r)->value, QJsonValue());
}

// Two dialogs are open at once. Unloading must answer both calls as if cancelled and remove both
// dialogs.
void TestFileSelector::unloadingWithAnOpenDialogAnswersTheCall()
{
    const auto open = m_h->start(u"openFile"_s);
    QVERIFY(waitForDialog());
    const auto save = m_h->start(u"getSavePath"_s);
    // Waits for the second dialog as well, so unload meets both.
    QTRY_COMPARE(m_h->view().findChildren<QFileDialog *>().size(), 2);
    m_h->unload();
    QTRY_VERIFY(open->has_value() && save->has_value());
    QCOMPARE((*open)->value, QJsonValue(QJsonArray()));
    QVERIFY((*save)->ok);
    QCOMPARE((*save)->value, QJsonValue());
    // No polling here: the dialogs are already gone by the time both answers arrived.
    QVERIFY(m_h->view().findChildren<QFileDialog *>().isEmpty());
}

void TestFileSelector::badArguments_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("args");
    QTest::addColumn<QString>("code");

    // Wraps one extension value in a single one-group typeGroups object.
    const auto groups = [](const QJsonValue &extension) {
        return QJsonValue(QJsonObject{
            {u"typeGroups"_s, QJsonArray{QJsonObject{{u"label"_s, u"x"_s},
                                                     {u"extensions"_s, QJsonArray{extension}}}}}});
    };
    QTest::newRow("string arguments") << u"openFile"_s << QJsonValue(u"/tmp"_s) << u"bad_args"_s;
    QTest::newRow("number title")
        << u"openFile"_s << QJsonValue(QJsonObject{{u"title"_s, 1}}) << u"bad_args"_s;
    QTest::newRow("text multiple")
        << u"openFile"_s << QJsonValue(QJsonObject{{u"multiple"_s, u"yes"_s}}) << u"bad_args"_s;
    QTest::newRow("typeGroups object")
        << u"openFile"_s << QJsonValue(QJsonObject{{u"typeGroups"_s, QJsonObject()}})
        << u"bad_args"_s;
    QTest::newRow("group not an object")
        << u"getSavePath"_s << QJsonValue(QJsonObject{{u"typeGroups"_s, QJsonArray{u"png"_s}}})
        << u"bad_args"_s;
    // A ")" would end the filter's pattern list early, so it is refused.
    QTest::newRow("extension closing the filter") << u"openFile"_s << groups(u"png) (*"_s)
                                                  << u"bad_args"_s;
    // Path separators, spaces, a bare "*" and non-text values are refused. A "*." prefix, as in
    // typeGroups(), is accepted.
    QTest::newRow("extension with a path") << u"openFile"_s << groups(u"../x"_s) << u"bad_args"_s;
    QTest::newRow("extension with a space") << u"openFile"_s << groups(u"p ng"_s) << u"bad_args"_s;
    QTest::newRow("extension wildcard") << u"openFile"_s << groups(u"*"_s) << u"bad_args"_s;
    QTest::newRow("extension number") << u"openFile"_s << groups(5) << u"bad_args"_s;
    QTest::newRow("number suggestedName")
        << u"getSavePath"_s << QJsonValue(QJsonObject{{u"suggestedName"_s, 1}}) << u"bad_args"_s;
    // A method the plug-in lacks gets "not_implemented".
    QTest::newRow("unknown method") << u"getDirectoryPath"_s << QJsonValue() << u"not_implemented"_s;
}

void TestFileSelector::badArguments()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, args);
    QFETCH(QString, code);
    // Bad arguments are answered at once, so call() returns without any dialog; the check at 618
    // confirms none opened.
    const auto r = m_h->call(method, args);
    QVERIFY(r);
    QVERIFY(!r->ok);
    QCOMPARE(r->code, code);
    QVERIFY(!m_h->view().findChild<QFileDialog *>());
}

// QTEST_MAIN supplies a QApplication, needed for the widget dialogs.
QTEST_MAIN(TestFileSelector)
#include "tst_file_selector.moc"
