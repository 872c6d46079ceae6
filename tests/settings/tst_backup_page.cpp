// The backup page against the stand-in: the owner and version gates, the
// download (the Worker's text saved compact, in its order, no BOM; the save
// dialog's folder, name and confirm label), the fallback into Downloads, the
// checklist of a picked file, restores (chosen sections, backup first,
// refused ones change nothing), the Worker's switches, and screenshots on
// request (RAVOSK_SHOTS_DIR).
#include "core/paths.h"
#include "core/program.h"
#include "core/workspace_controller.h"
#include "models/backup_sections.h"
#include "late_answer.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "features/settings/backup_page.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using settings::BackupPage;
using testsupport::Member;

namespace {

// Upper bound in milliseconds for most waits on the standin process and the controllers. It is 20
// seconds, so a slow start or a slow answer fails the check instead of hanging the run.
constexpr int kWaitMs = 20000;

// A file of two sections whose data the stand-in keeps as sent: member
// order and a number a double cannot hold.
const QByteArray kTwoSections =
    R"({"format":"ravosk-backup","version":1,"created_at":1773451800,"shop_name":"晨光美學沙龍","worker_version":"0.13.1",)"
    R"("sections":["customers","knowledge"],)"
    R"("counts":{"knowledge":{"faqs":8,"kb_docs":12},"customers":{"customers":1234}},)"
    R"("data":{"knowledge":{"z":1,"a":9007199254740993},"customers":{"list":[{"name":"陳小姐"}]}}})";

} // namespace

// Each private slot is a QtTest case. init() clears the file-dialog answers and the dialog log
// before every case. cleanup() drops the window, the kv rows the cases write and any files they
// left, so each case starts from Worker version 0.13.1 with empty folders.
class TestBackupPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void gates_data();
    void gates();
    void downloadSavesWorkerText();
    void unwritableFolderFallsBackToUniqueName();
    void checklist();
    void restoreKeepsOrderAndNumbers();
    void backupFirstCancelledRestoresNothing();
    void refusedRestoreChangesNothing();
    void workerSwitches_data();
    void workerSwitches();
    void forbiddenForOthers();
    void closedDuringSlowAnswers();
    void screenshots();

private:
    // Builds a fresh window holding one BackupPage for the given member; width is variable so the
    // screenshots can use a narrow layout.
    BackupPage *open(Member &m, int width = 1100);
    void setVersion(const QString &version);
    QString writeFile(const QByteArray &text);
    bool download(BackupPage *page);
    bool pick(BackupPage *page, const QByteArray &text);
    std::optional<QString> stored() const;

    // One standin process is shared by every case. It is started with test routes in initTestCase
    // and stopped last in cleanupTestCase.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Signed in as the owner of workspace 1. The gate and restore cases open the page as this
    // member.
    Member m_owner;
    // Signed in to the same workspace in a non-owner role. It is used for the owner-only gate and
    // for the direct 403 checks.
    Member m_manager;
    // Receives the file-selector calls that the page makes through the program messenger; the
    // handler installed in initTestCase answers them.
    ravosk::Messenger m_messenger;
    // Temporary XDG_CONFIG_HOME holding a user-dirs.dirs file, so core::downloadsDir() resolves to
    // m_downloads.
    QTemporaryDir m_config;
    // Plays the Downloads folder: the save dialog's initial directory and the target of the
    // fallback save.
    QTemporaryDir m_downloads;
    // Holds the chosen save targets and the picked backup file; cleanup() empties it after each
    // case.
    QTemporaryDir m_files;
    // The caller's XDG_CONFIG_HOME, put back in cleanupTestCase.
    QByteArray m_oldConfigHome;
    // What the save dialog answers: a path, or none for a cancel.
    std::optional<QString> m_savePath;
    // Path the next openFile call answers with. pick() sets it right before asking the page to
    // pick.
    QString m_openPath;
    // Every file-selector call in call order, as method name and arguments. Cases assert on the
    // count, the method and the labels passed.
    QList<std::pair<QString, QJsonObject>> m_dialogs;
    // Owns the current window and, through it, the page. Resetting it deletes the page; the
    // late-answer case relies on this.
    std::unique_ptr<QWidget> m_window;
};

// Redirects the downloads folder and the file dialogs before any case runs, then starts the
// standin process and signs in both members.
void TestBackupPage::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    QVERIFY(m_config.isValid() && m_downloads.isValid() && m_files.isValid());
    // user-dirs.dirs lines have the form XDG_DOWNLOAD_DIR="path"; the path is written in the
    // file-system encoding.
    QFile dirs(m_config.filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(m_downloads.path()) + "\"\n");
    dirs.close();
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // Confirms the redirect took effect. The download cases compare paths against m_downloads, so
    // a wrong folder would fail them less clearly.
    QCOMPARE(core::downloadsDir(), m_downloads.path());

    // A getSavePath call answers m_savePath, or a null value when it is empty, which the page
    // reads as a cancelled save. Every other method answers a one-element array holding
    // m_openPath.
    m_messenger.setMethodHandler(
        QStringLiteral(RAVOSK_CHANNEL_FILE_SELECTOR),
        [this](const QString &method, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
            m_dialogs.append({method, args.toObject()});
            if (method == "getSavePath"_L1)
                reply(ravosk::MethodResult::success(m_savePath ? QJsonValue(*m_savePath) : QJsonValue()));
            else
                reply(ravosk::MethodResult::success(QJsonArray{m_openPath}));
        });
    // From here on, the page's file dialogs go to m_messenger and its handler.
    core::setProgramMessenger(&m_messenger);

    // start() returns an error text, which is empty on success.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_manager = testsupport::signInMember(m_standin->baseUrl(), u"manager@example.com"_s, m_standin->demoPassword());
    // The gate and download cases read the owner's cloud state, so wait until the controller has
    // it.
    QVERIFY(QTest::qWaitFor([&] { return m_owner.controller->cloud().has_value(); }, kWaitMs));
}

void TestBackupPage::cleanupTestCase()
{
    // Detach the messenger first: its handler captures this, and it must not be called once
    // teardown begins.
    core::setProgramMessenger(nullptr);
    qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    // The members are released before the standin process is stopped.
    m_owner.reset();
    m_manager.reset();
    m_standin.reset();
}

void TestBackupPage::init()
{
    m_savePath.reset();
    m_openPath.clear();
    m_dialogs.clear();
}

// Runs after each case, including a failed one.
void TestBackupPage::cleanup()
{
    // Destroy the page before touching the server state, so a page left open cannot react to the
    // changes below.
    m_window.reset();
    // Clears a floating notice left by the case; the next case compares notice texts.
    kit::hideFloatingNotice(nullptr);
    QVERIFY(m_standin->sql(
        u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status', 'backup_store', 'migrate_faults')"_s));
    // setVersion reloads both members and is slow, so it runs only when a case changed the
    // version.
    if (m_owner.controller->workspace()->workerVersion.value_or(QString()) != "0.13.1"_L1)
        setVersion(u"0.13.1"_s);
    for (QTemporaryDir *dir : {&m_downloads, &m_files}) {
        // Gives back owner read, write and execute permission before deleting the files.
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir d(dir->path());
        // Only plain files are listed, so subfolders are not removed.
        for (const QString &name : d.entryList(QDir::Files))
            d.remove(name);
    }
}

// Sets the Worker version in two places: the workspace row, and the status kv. For 0.13.1 the
// status row is deleted instead of being written. Then both members reload.
void TestBackupPage::setVersion(const QString &version)
{
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '"_s + version + u"' WHERE id = 1"_s));
    if (version == "0.13.1"_L1)
        QVERIFY(m_standin->removeKv(u"status"_s));
    else
        QVERIFY(m_standin->setKv(u"status"_s, u"{\"version\":\""_s + version + u"\"}"_s));
    // Each member reloads the workspace and then refreshes the cloud state, waiting for each step
    // in turn. A QVERIFY failure here only returns from this helper; the calling case continues,
    // but it is already marked as failed.
    for (Member *m : {&m_owner, &m_manager}) {
        bool done = false;
        m->controller->load(nullptr, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
        done = false;
        m->controller->refreshCloud(nullptr, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    }
}

// Assigning m_window deletes any earlier window and its page. The returned page is owned by
// m_window, and the pointer becomes invalid at the next open() or cleanup().
BackupPage *TestBackupPage::open(Member &m, int width)
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    // Zero margins, so a grabbed screenshot shows only the page.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new BackupPage(m.controller.get(), m_window.get());
    layout->addWidget(page);
    m_window->resize(width, 1100);
    m_window->show();
    return page;
}

// Always writes to the same name in m_files, truncating an earlier file. On a failed open or a
// short write it returns an empty path, so pick() then answers the dialog with an empty path.
QString TestBackupPage::writeFile(const QByteArray &text)
{
    const QString path = m_files.filePath(u"picked.json"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return {};
    return path;
}

// Returns false on timeout and also on a reported failure. A cancelled save counts as a failure,
// which is how downloadSavesWorkerText checks its cancel.
bool TestBackupPage::download(BackupPage *page)
{
    std::optional<bool> written;
    page->download([&](bool ok) { written = ok; });
    return QTest::qWaitFor([&] { return written.has_value(); }, kWaitMs) && *written;
}

// m_openPath must be set before pickFile(), because the openFile handler answers with it. The
// result is true once fileRead fires, and that includes files the page refuses.
bool TestBackupPage::pick(BackupPage *page, const QByteArray &text)
{
    m_openPath = writeFile(text);
    bool read = false;
    // The local context object ends the connection when pick() returns, so the lambda cannot later
    // write to the dead local flag.
    QObject context;
    connect(page, &BackupPage::fileRead, &context, [&] { read = true; });
    page->pickFile();
    return QTest::qWaitFor([&] { return read; }, kWaitMs);
}

// The row that a restore reaching the Worker stores. The cancelled and refused cases expect no
// row.
std::optional<QString> TestBackupPage::stored() const
{
    return m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'backup_store'"_s);
}

// Manager rows get ownerOnly at any version. An owner with Worker 0.6.9 is sent to update, and the
// callout names the current version. An owner with 0.7.0 gets the backup blocks, so 0.7.0 is
// enough and 0.6.9 is not.
void TestBackupPage::gates_data()
{
    QTest::addColumn<bool>("manager");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("callout");
    QTest::newRow("manager") << true << u"0.13.1"_s << int(BackupPage::View::ownerOnly) << QString();
    QTest::newRow("owner, old Worker") << false << u"0.6.9"_s << int(BackupPage::View::update)
                                       << u"目前 0.6.9。在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s;
    QTest::newRow("owner, 0.7.0") << false << u"0.7.0"_s << int(BackupPage::View::blocks) << QString();
}

// The view is compared as an int because the rows carry it as an int column.
void TestBackupPage::gates()
{
    QFETCH(bool, manager);
    QFETCH(QString, version);
    QFETCH(int, view);
    QFETCH(QString, callout);
    setVersion(version);
    BackupPage *page = open(manager ? m_manager : m_owner);
    QCOMPARE(int(page->view()), view);
    QCOMPARE(page->findChild<QWidget *>(u"backupOwnerOnly"_s)->isVisible(), manager);
    QCOMPARE(page->backupBlock()->isVisible(), view == int(BackupPage::View::blocks));
    if (!callout.isEmpty())
        QCOMPARE(page->findChild<kit::Callout *>(u"backupUpdate"_s)->message(), callout);
    // Opening asks nothing of anyone.
    QTest::qWait(50);
    QVERIFY(m_dialogs.isEmpty());
}

// The Worker's document as it sent it: compact, its own member order, no
// BOM, without "history"; the dialog opens in Downloads with a free name.
void TestBackupPage::downloadSavesWorkerText()
{
    BackupPage *page = open(m_owner);
    // Answered without an extension. The expected saved path is mine.json, so the page appends
    // .json.
    m_savePath = m_files.filePath(u"mine"_s);
    page->backupBlock()->downloadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page->savedPath().has_value(), kWaitMs);
    QCOMPARE(*page->savedPath(), m_files.filePath(u"mine.json"_s));
    // Exactly one dialog: the save dialog, with nothing before it.
    QCOMPARE(m_dialogs.size(), 1);
    const QJsonObject args = m_dialogs.first().second;
    QCOMPARE(m_dialogs.first().first, u"getSavePath"_s);
    QCOMPARE(args.value("initialDirectory"_L1).toString(), m_downloads.path());
    QCOMPARE(args.value("confirmButtonText"_L1).toString(), u"儲存"_s);
    // Only the prefix is fixed: a name part, the workspace's shop name, then an underscore. The
    // rest of the suggested name is not checked.
    QVERIFY(args.value("suggestedName"_L1).toString().startsWith(u"Velmora-備份_晨光美學沙龍_"_s));
    QVERIFY(args.value("typeGroups"_L1).toArray().isEmpty());

    QFile file(*page->savedPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The text must start with the format member, so the Worker's member order is kept byte for
    // byte.
    QVERIFY(text.startsWith(R"({"format":"ravosk-backup","version":1,"created_at":)"));
    QVERIFY(text.contains(R"("sections":["settings","knowledge","replies","richmenu","booking","customers"],)"));
    QVERIFY(!text.contains("history"));
    // No newline and no colon-space separator: the text is saved compact, not re-indented.
    QVERIFY(!text.contains('\n'));
    QVERIFY(!text.contains("\": "));
    // A non-ASCII value appears as raw UTF-8 bytes, so the text was not rewritten with escapes.
    QVERIFY(text.contains("營業時間與交通"));
    QCOMPARE(page->backupBlock()->note(), u"已儲存：mine.json"_s);
    QCOMPARE(kit::floatingNoticeText(page), u"已儲存備份檔：mine.json"_s);

    // A later cancelled save leaves the note.
    m_savePath.reset();
    // With m_savePath empty the dialog answers null. download() then reports false, while the note
    // keeps the earlier save and no download error is set.
    QVERIFY(!download(page));
    QCOMPARE(page->backupBlock()->note(), u"已儲存：mine.json"_s);
    QVERIFY(!page->downloadError());
}

// The chosen folder refuses the file: it goes to Downloads under a name not
// taken there, and the notice says so.
void TestBackupPage::unwritableFolderFallsBackToUniqueName()
{
    // A file where the chosen folder should be: nobody may write into it.
    QFile blocker(m_files.filePath(u"folder"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // An existing shop.json in Downloads forces the fallback to pick the next free name,
    // shop-2.json.
    QFile earlier(m_downloads.filePath(u"shop.json"_s));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    BackupPage *page = open(m_owner);
    m_savePath = m_files.filePath(u"folder/shop.json"_s);
    QVERIFY(download(page));
    QCOMPARE(*page->savedPath(), m_downloads.filePath(u"shop-2.json"_s));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The earlier file keeps its content; the fallback did not overwrite it.
    QCOMPARE(earlier.readAll(), "earlier"_ba);
    QCOMPARE(kit::floatingNoticeText(page), u"無法寫入所選的資料夾，已改存到「下載」資料夾：shop-2.json"_s);
}

void TestBackupPage::checklist()
{
    // The picked document has sections and counts but no data, which is enough for the checklist.
    BackupPage *page = open(m_owner);
    QVERIFY(pick(page, R"({"format":"ravosk-backup","sections":["customers","knowledge"],"worker_version":"0.14.0",)"
                       R"("counts":{"knowledge":{"kb_docs":12,"faqs":0,"ai_misses":3}}})"));
    // The open dialog's confirm label differs from the save dialog's, and it passes one type group
    // with a label.
    QCOMPARE(m_dialogs.first().second.value("confirmButtonText"_L1).toString(), u"選擇"_s);
    QCOMPARE(m_dialogs.first().second.value("typeGroups"_L1).toArray().first().toObject().value("label"_L1).toString(),
             u"備份檔"_s);
    settings::RestoreBlock *block = page->restoreBlock();
    QVERIFY(block->checklistView()->isVisible());
    // The file has no created_at, so that header entry shows a dash. The worker_version entry
    // shows 0.14.0.
    QCOMPARE(block->headerTexts(),
             (QStringList{u"備份檔"_s, u"picked.json"_s, u"建立於 —"_s, u"雲端客服 0.14.0"_s, u"150 B"_s}));
    // The file's 0.14.0 is newer than the current 0.13.1, so the newer-Worker callout shows with
    // both versions.
    QVERIFY(block->newerCallout()->isVisible());
    QCOMPARE(block->newerCallout()->message(),
             u"這個備份來自較新的雲端客服（0.14.0），目前是 0.13.1，可能無法還原。請先更新雲端客服。"_s);

    struct Row {
        bool ticked;
        bool enabled;
        QString line;
    };
    // Six rows in the page's section order. Only knowledge and customers are in the file, so only
    // those are ticked and enabled. Knowledge's line is built from its counts: 12 docs and 3
    // misses, while faqs:0 is left out. Customers has no counts, so its line says it will become
    // empty.
    const QList<Row> rows{{false, false, u"備份檔裡沒有這個項目"_s},
                          {true, true, u"12 份文件、3 題待補充"_s},
                          {false, false, u"備份檔裡沒有這個項目"_s},
                          {false, false, u"備份檔裡沒有這個項目"_s},
                          {false, false, u"備份檔裡沒有這個項目"_s},
                          {true, true, u"沒有資料（還原後這個項目會變成空的）"_s}};
    const auto *model = block->sectionModel();
    for (int i = 0; i < rows.size(); ++i) {
        const QModelIndex index = model->index(i);
        QCOMPARE(index.data(settings::SectionListModel::TickedRole).toBool(), rows[i].ticked);
        QCOMPARE(index.data(settings::SectionListModel::EnabledRole).toBool(), rows[i].enabled);
        QCOMPARE(index.data(settings::SectionListModel::SummaryRole).toString(), rows[i].line);
    }
    QCOMPARE(block->footerNote(), u"已選擇 2 個項目"_s);
    QCOMPARE(block->toggleAllButton()->text(), u"全部取消"_s);

    // A click on a row toggles it; an absent one stays as it is.
    QListView *list = block->sectionList();
    // Row 1 (knowledge) unticks. Row 0 is absent from the file, so clicking it changes nothing,
    // and only customers stays selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(1)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(0)).center());
    QCOMPARE(page->selectedOrdered(), QStringList{u"customers"_s});
    QCOMPARE(block->toggleAllButton()->text(), u"全選"_s);
    // Unticking customers leaves nothing selected. The footer asks for at least one item, and
    // restore is disabled.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(5)).center());
    QCOMPARE(block->footerNote(), u"請至少選擇一個項目"_s);
    QVERIFY(!block->restoreButton()->isEnabled());
    // Select-all ticks only the enabled rows and lists them in row order.
    block->toggleAllButton()->click();
    QCOMPARE(page->selectedOrdered(), (QStringList{u"knowledge"_s, u"customers"_s}));
    QVERIFY(block->restoreButton()->isEnabled());

    // A refused file: the idle view with the refusal; the next good pick clears it.
    QVERIFY(pick(page, "[1]"));
    QVERIFY(page->pickedFile());
    block->cancelButton()->click();
    QVERIFY(block->idleView()->isVisible());
    // Every section listed is one the page does not restore, so the file has nothing to restore.
    QVERIFY(pick(page, R"({"format":"ravosk-backup","sections":["history"]})"));
    QVERIFY(block->fileErrorCallout()->isVisible());
    QCOMPARE(block->fileErrorCallout()->message(), u"備份檔裡沒有可以還原的項目。"_s);
}

// The file's document goes to the Worker unchanged: what it keeps comes back
// in the next download in the file's order with the number as written.
void TestBackupPage::restoreKeepsOrderAndNumbers()
{
    BackupPage *page = open(m_owner);
    QVERIFY(pick(page, kTwoSections));
    QStringList asked;
    // Replaces the confirm dialog. RestoreAnswer{false} leads straight to the restore, with no
    // save dialog first.
    page->setConfirm([&](const QStringList &sections, QWidget *, auto answer) {
        asked = sections;
        answer(BackupPage::RestoreAnswer{false});
    });
    page->restoreBlock()->restoreButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page->restoreResult().has_value(), kWaitMs);
    // The file lists customers before knowledge, but the page asks in its own section order.
    QCOMPARE(asked, (QStringList{u"knowledge"_s, u"customers"_s}));
    // A finished restore drops the picked file.
    QVERIFY(!page->pickedFile());
    // Summary lines come from the file's counts; 1234 customers is shown as 1,234.
    QCOMPARE(page->restoreBlock()->resultBox()->lines(),
             (QStringList{u"還原完成"_s, u"知識庫與待補充問題：8 則常見問答、12 份文件"_s, u"顧客名冊：1,234 位顧客"_s,
                          u"其他頁面重新開啟時會顯示還原後的內容。"_s}));
    QCOMPARE(kit::floatingNoticeText(page), u"還原完成"_s);

    m_savePath = m_files.filePath(u"after.json"_s);
    QVERIFY(download(page));
    QFile file(*page->savedPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The text is compared byte for byte, so any re-sorting of keys or parsing through a double
    // between upload and download would fail this.
    QVERIFY(text.contains(R"("knowledge":{"z":1,"a":9007199254740993})"));
    QVERIFY(text.contains(R"("knowledge":{"faqs":8,"kb_docs":12})"));
}

// Backup first, save cancelled: nothing sent; the file and ticks stay.
void TestBackupPage::backupFirstCancelledRestoresNothing()
{
    BackupPage *page = open(m_owner);
    QVERIFY(pick(page, kTwoSections));
    // No setConfirm here, so the page's real confirm dialog opens.
    page->restoreBlock()->restoreButton()->click();
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<QDialog *>(u"restoreConfirmDialog"_s)) != nullptr, kWaitMs);
    // The back-up-first box starts checked.
    QVERIFY(dialog->findChild<QCheckBox *>(u"restoreBackupFirst"_s)->isChecked());
    // Each section's icon stands on its label's line, not above it.
    QTRY_VERIFY(dialog->isVisible());
    for (const QString &key : {u"knowledge"_s, u"customers"_s}) {
        kit::Text *label = nullptr;
        for (kit::Text *t : dialog->findChildren<kit::Text *>())
            if (t->text() == models::BackupSections::label(key))
                label = t;
        QVERIFY2(label, qPrintable(key));
        auto *icon = label->parentWidget()->findChild<kit::IconView *>();
        QVERIFY(icon);
        // Vertical middle of the icon against the middle of the label's first text line, both in
        // dialog coordinates; they may differ by at most 1.5 px.
        const double iconMiddle = icon->mapTo(dialog, QPointF(0, icon->height() / 2.0)).y();
        const double lineMiddle = label->mapTo(dialog, QPointF(0, label->fontMetrics().height() / 2.0)).y();
        QVERIFY2(std::abs(iconMiddle - lineMiddle) <= 1.5, qPrintable(u"%1 vs %2"_s.arg(iconMiddle).arg(lineMiddle)));
    }
    // Confirm with backup first. m_savePath is empty after init(), so the save dialog is answered
    // as cancelled, and the restore must stop.
    dialog->findChild<QAbstractButton *>(u"restoreConfirmYes"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy() && kit::floatingNoticeIsError(page), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page), u"已取消還原：沒有下載目前資料的備份"_s);
    QCOMPARE(m_dialogs.last().first, u"getSavePath"_s);
    // No backup_store row means nothing reached the Worker; the picked file and the ticks remain
    // for another try.
    QVERIFY(!stored());
    QVERIFY(page->pickedFile());
    QCOMPARE(page->selectedOrdered(), (QStringList{u"knowledge"_s, u"customers"_s}));
    QVERIFY(!page->restoreResult());
}

// One section the Worker cannot read: a 4xx, nothing restored, the file and
// the ticks kept for another try.
void TestBackupPage::refusedRestoreChangesNothing()
{
    BackupPage *page = open(m_owner);
    QByteArray text = kTwoSections;
    // Swaps the customers data for a string, which the Worker cannot read as that section.
    text.replace(R"("customers":{"list":[{"name":"陳小姐"}]})", R"("customers":"garbled")");
    QVERIFY(pick(page, text));
    page->setConfirm([](const QStringList &, QWidget *, auto answer) { answer(BackupPage::RestoreAnswer{false}); });
    page->confirmRestore();
    QTRY_VERIFY_WITH_TIMEOUT(page->restoreError().has_value(), kWaitMs);
    // The error names the section key as it is written in the file.
    QCOMPARE(*page->restoreError(), u"備份檔裡「customers」的資料無法讀取，沒有還原任何項目"_s);
    QVERIFY(page->restoreBlock()->restoreErrorCallout()->isVisible());
    QVERIFY(!stored());
    QVERIFY(page->pickedFile());
    QCOMPARE(page->selectedOrdered(), (QStringList{u"knowledge"_s, u"customers"_s}));
}

// The switches kv sets the Worker's backup answer. "old" marks the page unsupported and sends it
// to the update view with no error; "bad_doc" keeps the blocks and shows a format error.
void TestBackupPage::workerSwitches_data()
{
    QTest::addColumn<QString>("switchValue");
    QTest::addColumn<bool>("unsupported");
    QTest::addColumn<QString>("error");
    QTest::newRow("Worker 0.6.9") << u"\"old\""_s << true << QString();
    QTest::newRow("no proper document") << u"\"bad_doc\""_s << false << u"無法下載備份：雲端客服回傳的備份格式不正確"_s;
}

void TestBackupPage::workerSwitches()
{
    QFETCH(QString, switchValue);
    QFETCH(bool, unsupported);
    QFETCH(QString, error);
    QVERIFY(m_standin->setKv(u"switches"_s, u"{\"backup\":"_s + switchValue + u"}"_s));
    BackupPage *page = open(m_owner);
    m_savePath = m_files.filePath(u"x.json"_s);
    QVERIFY(!download(page));
    QCOMPARE(page->unsupported(), unsupported);
    QCOMPARE(int(page->view()), int(unsupported ? BackupPage::View::update : BackupPage::View::blocks));
    QCOMPARE(page->downloadError().value_or(QString()), error);
    QCOMPARE(page->backupBlock()->errorText(), error);
    // Neither case writes the target file.
    QVERIFY(!QFile::exists(*m_savePath));
}

// Another role's token is refused by the Worker itself.
void TestBackupPage::forbiddenForOthers()
{
    // Calls the API directly with the manager's token, not through the page. The restore body
    // carries an empty backup object.
    for (const QString &path : {u"/v1/backup"_s, u"/v1/backup/restore"_s}) {
        std::optional<core::ApiResult<QJsonObject>> reply;
        const auto done = [&](const core::ApiResult<QJsonObject> &r) { reply = r; };
        if (path.endsWith("restore"_L1))
            m_manager.api->post(path, QJsonObject{{u"backup"_s, QJsonObject{}}}, nullptr, done);
        else
            m_manager.api->get(path, nullptr, done);
        QVERIFY(QTest::qWaitFor([&] { return reply.has_value(); }, kWaitMs));
        QVERIFY(reply->apiException());
        QCOMPARE(reply->apiException()->error, u"forbidden"_s);
        QCOMPARE(reply->apiException()->status, 403);
    }
}

// A slow Worker and a page closed meanwhile: the late answers touch
// nothing, and no save dialog opens for a page that is gone.
void TestBackupPage::closedDuringSlowAnswers()
{
    const QString download = u"GET /v1/backup"_s;
    const QString restore = u"POST /v1/backup/restore"_s;
    // Each route's next request is held until it is released below.
    QVERIFY(m_standin->holdNext(download));
    QVERIFY(m_standin->holdNext(restore));
    BackupPage *page = open(m_owner);
    m_savePath = m_files.filePath(u"late.json"_s);
    // Started without a callback; only the page's own state is checked.
    page->download();
    QVERIFY(page->downloading());
    QVERIFY(!page->backupBlock()->downloadButton()->isEnabled());
    // The download request has reached the process and is being held; only then is its page
    // deleted.
    QVERIFY(testsupport::answerHeld(*m_standin, download));
    m_window.reset();

    page = open(m_owner);
    QVERIFY(pick(page, kTwoSections));
    page->setConfirm([](const QStringList &, QWidget *, auto answer) { answer(BackupPage::RestoreAnswer{false}); });
    page->confirmRestore();
    // pick() and the confirm hook run the restore asynchronously, so wait until it is in flight.
    QTRY_VERIFY(page->restoring());
    QVERIFY(testsupport::answerHeld(*m_standin, restore));
    m_window.reset();
    // Both answers come now, to pages that are gone.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, download));
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, restore));
    // The only dialog logged is pick()'s openFile. No getSavePath was made for the deleted
    // download page, and no file was written.
    QVERIFY(m_dialogs.size() == 1 && m_dialogs.first().first == "openFile"_L1);
    QVERIFY(!QFile::exists(*m_savePath));
}

void TestBackupPage::screenshots()
{
    // Runs only when the variable names a folder; otherwise the case is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Returns to the light theme on every exit, including a failed QVERIFY.
    const auto guard = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1100, 600}) {
            // For example, width 600 in dark mode gives the suffix -600-dark.png, so the owner
            // shot is written as backup-owner-600-dark.png.
            const QString suffix = u"-"_s + QString::number(width) + (dark ? u"-dark.png"_s : u"-light.png"_s);
            const auto shoot = [&](const QString &name, QWidget *what) {
                // Each shot waits 120 ms so layout and painting settle before the grab.
                QTest::qWait(120);
                QVERIFY(what->grab().save(dir + u"/backup-"_s + name + suffix));
            };
            BackupPage *page = open(m_owner, width);
            shoot(u"owner"_s, m_window.get());
            QVERIFY(pick(page, R"({"format":"ravosk-backup","sections":["customers","knowledge","booking"],"worker_version":"0.14.0","shop_name":"晨光美學沙龍","created_at":1773451800,)"
                               R"("counts":{"knowledge":{"kb_docs":12,"ai_misses":3},"booking":{"services":9,"bookings":1186}}})"));
            shoot(u"checklist"_s, m_window.get());
            page->restoreBlock()->restoreButton()->click();
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = m_window->findChild<QDialog *>(u"restoreConfirmDialog"_s)) != nullptr);
            QTest::qWait(150);
            shoot(u"confirm"_s, dialog);
            // The dialog is dismissed without restoring; the next pick starts from the checklist.
            dialog->reject();
            QVERIFY(pick(page, kTwoSections));
            page->setConfirm([](const QStringList &, QWidget *, auto answer) { answer(BackupPage::RestoreAnswer{false}); });
            page->confirmRestore();
            QTRY_VERIFY_WITH_TIMEOUT(page->restoreResult().has_value(), kWaitMs);
            // The notice is hidden so the result shot shows only the page.
            kit::hideFloatingNotice(page);
            shoot(u"result"_s, m_window.get());
            // Clears the kv rows, the files and the window before the manager's view. The second
            // cleanup() also puts the Worker version back to 0.13.1 after the old-worker shot.
            cleanup();
            open(m_manager, width);
            shoot(u"non-owner"_s, m_window.get());
            setVersion(u"0.6.9"_s);
            open(m_owner, width);
            shoot(u"old-worker"_s, m_window.get());
            cleanup();
        }
    }
}

QTEST_MAIN(TestBackupPage)
#include "tst_backup_page.moc"
