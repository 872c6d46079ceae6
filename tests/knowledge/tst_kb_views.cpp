// The knowledge views over real HTTP against the stand-in (odd replies from
// a canned server): the capacity meter, the filters and the search, the
// editor's checks in UTF-16 units and its body of changed keys, a new
// document that comes back without a document, and the upload run (done,
// failed, retry, the second size check). Screenshots with RAVOSK_SHOTS_DIR.
#include "canned_http_server.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/toolbar.h"
#include "features/knowledge/ai_kb_tab.h"
#include "widgets/common/app_dialog.h"
#include "features/knowledge/kb_doc_editor.h"
#include "features/knowledge/kb_doc_icon.h"
#include "features/knowledge/kb_list_model.h"
#include "features/knowledge/kb_upload_dialog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using widgets::AiKbTab;
using widgets::KbDocEditor;
using widgets::KbListModel;
using widgets::KbUploadDialog;

namespace {

// Timeout for QTRY waits on network replies. The 10 MiB uploads wait 60000 ms instead.
constexpr int kWaitMs = 20000;

// One signed-in user. The controller keeps a pointer to the session's auth, and the API is built
// on the controller. Members are destroyed in reverse order of declaration, so the API goes first
// and the session last.
struct Member {
    std::unique_ptr<testsupport::Session> session;
    std::unique_ptr<WorkspaceController> controller;
    std::unique_ptr<WorkerApi> api;
};

// Produces the /v1/kb list reply for the canned server. total_chars is included only when given,
// e.g. one item with total 1500 gives {"ok":true,"items":[...],"total_chars":1500}.
QByteArray kbReply(const QJsonArray &items, std::optional<qint64> total)
{
    QJsonObject o{{u"ok"_s, true}, {u"items"_s, items}};
    if (total)
        o.insert(u"total_chars"_s, *total);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Writes exactly `bytes` bytes in 1 MiB blocks. For example, 10485761 bytes becomes ten full
// blocks followed by a single byte. Zero bytes leaves an empty file. It returns false if the open
// fails or any write comes up short.
bool writeFile(const QString &path, qint64 bytes, char fill = 'a')
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1 << 20, fill);
    qint64 left = bytes;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// A text file of exactly `bytes`, in lines as a manual has them.
bool writeLines(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Each line is 63 letters plus a newline, 64 bytes in all. The block grows to exactly 1 MiB
    // (16384 lines), so block cuts always fall on line ends, and so does the file's end when bytes
    // is a multiple of 64.
    QByteArray line(63, 'k');
    line += '\n';
    QByteArray block;
    while (block.size() < (1 << 20))
        block += line;
    qint64 left = bytes;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

} // namespace

class TestKbViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void meter_data();
    void meter();
    void order();
    void filtersAndSearch();
    void exampleConfirmation();
    void badgeLabels_data();
    void badgeLabels();
    void editorChecks_data();
    void editorChecks();
    void editorChangedKeys();
    void editorUnsavedFollowsTyping();
    void newDocumentWithoutReplyDocument();
    void uploadRun();
    void uploadRecheck();
    void uploadLargeOnce_data();
    void uploadLargeOnce();
    void uploadAnswerWithText();
    void screenshots();

private:
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    // The seeded 'kb' row as JSON. It is read once and written back by init before every test, so
    // each test starts from the same documents whatever the previous one changed.
    QString m_seededKb;
    // Per-test server, created by the tests that need it and reset in cleanup.
    std::unique_ptr<testsupport::CannedHttpServer> m_canned;
};

void TestKbViews::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an error text, which is empty on success.
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner.session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_owner.session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    // Workspace "1" is the workspace_id = 1 that every SQL query in this file reads.
    QCOMPARE(m_owner.session->select(u"1"_s), QString());
    m_owner.controller = std::make_unique<WorkspaceController>(&m_owner.session->auth());
    bool loaded = false;
    // load is asynchronous. The callback only flags completion, so the wait also requires
    // workspace() to be set.
    m_owner.controller->load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded && m_owner.controller->workspace(), kWaitMs);
    m_owner.api = std::make_unique<WorkerApi>(m_owner.controller.get());
    const auto kb = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'kb'"_s);
    QVERIFY(kb);
    m_seededKb = *kb;
}

void TestKbViews::cleanupTestCase()
{
    // Clearing the member before resetting m_standin releases the client objects while the server
    // process is still running.
    m_owner = {};
    m_standin.reset();
}

void TestKbViews::init()
{
    QVERIFY(m_standin->setKv(u"kb"_s, m_seededKb));
}

void TestKbViews::cleanup()
{
    // The theme is reset as well, so the dark mode set by screenshots does not carry into the next
    // test.
    m_canned.reset();
    theme::AppTheme::instance()->setDark(false, false);
}

// ---- meter

void TestKbViews::meter_data()
{
    // The percent shown is total / context, e.g. 1500 / 3000 = 50%. It is capped at 999%, so 70000
    // / 6000 ≈ 1167% shows as 999%. over is true only when total exceeds context, so 6000 against
    // 6000 is 100% and within.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("context");  // -1: the settings fail to load
    QTest::addColumn<QString>("percent");
    QTest::addColumn<bool>("over");
    QTest::addColumn<QString>("note");
    const QString within = u"全部內容都會提供給 AI 參考。內容越多，每次回答用掉的 Neurons 也越多。"_s;
    // context -1 makes the settings request fail, and the tab then uses 6000 (see the contextChars
    // check).
    QTest::newRow("nothing, settings missing") << qint64(0) << qint64(-1) << u"0%"_s << false << within;
    QTest::newRow("half") << qint64(1500) << qint64(3000) << u"50%"_s << false << within;
    QTest::newRow("at the limit") << qint64(6000) << qint64(6000) << u"100%"_s << false << within;
    // The note's share is context / total, rounded: 6000 / 6001 ≈ 99.98 → 100%, 4000 / 8000 = 50%,
    // and 6000 / 70000 ≈ 8.6 → 9%.
    QTest::newRow("one over, default") << qint64(6001) << qint64(-1) << u"100%"_s << true
                                       << u"超過上限：AI 每次會挑出最相關的段落（約 100% 內容）。用【小標題】分段、停用暫時不用的文件，AI 比較容易挑對。"_s;
    QTest::newRow("twice") << qint64(8000) << qint64(4000) << u"200%"_s << true
                           << u"超過上限：AI 每次會挑出最相關的段落（約 50% 內容）。用【小標題】分段、停用暫時不用的文件，AI 比較容易挑對。"_s;
    QTest::newRow("beyond ten times") << qint64(70000) << qint64(6000) << u"999%"_s << true
                                      << u"超過上限：AI 每次會挑出最相關的段落（約 9% 內容）。用【小標題】分段、停用暫時不用的文件，AI 比較容易挑對。"_s;
    // 0.6% rounds to 1; below a half it is no "about 0%".
    QTest::newRow("a million") << qint64(1000000) << qint64(6000) << u"999%"_s << true
                                       << u"超過上限：AI 每次會挑出最相關的段落（約 1% 內容）。用【小標題】分段、停用暫時不用的文件，AI 比較容易挑對。"_s;
    // 6000 / 10485760 ≈ 0.06%, which rounds below a half, so the note switches to its "less than
    // 1%" wording.
    QTest::newRow("far beyond") << qint64(10485760) << qint64(6000) << u"999%"_s << true
                                << u"超過上限：AI 每次會挑出最相關的段落（不到 1% 內容）。用【小標題】分段、停用暫時不用的文件，AI 比較容易挑對。"_s;
}

void TestKbViews::meter()
{
    QFETCH(qint64, total);
    QFETCH(qint64, context);
    QFETCH(QString, percent);
    QFETCH(bool, over);
    QFETCH(QString, note);
    // Each row gets a fresh server. Paths under /v1/kb return one document whose chars equals
    // total. Every other request (the settings) returns either a 500 or settings carrying
    // kb_context_chars.
    m_canned = std::make_unique<testsupport::CannedHttpServer>();
    QVERIFY(m_canned->listen());
    m_canned->setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        if (r.target.startsWith("/v1/kb"))
            return R::json(200, kbReply({QJsonObject{{u"id"_s, 1}, {u"title"_s, u"價目表"_s}, {u"chars"_s, total},
                                                     {u"updated_at"_s, 1700000000}}},
                                        total));
        if (context < 0)
            return R::json(500, R"({"ok":false,"error":"server","message":"伺服器發生錯誤"})");
        return R::json(200, QJsonDocument(QJsonObject{{u"ok"_s, true},
                                                      {u"settings"_s, QJsonObject{{u"ai"_s, QJsonObject{{u"kb_context_chars"_s, context}}}}}})
                                .toJson(QJsonDocument::Compact));
    });
    // A WorkerApi for the same controller but this server's base URL, deleted at the end of the
    // test.
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), m_canned->baseUrl()));
    KbStore kb(api.get());
    AiSettingsStore settings(api.get());
    // The tab starts both loads itself, so the test only waits for them to finish.
    AiKbTab tab(&kb, &settings, {}, nullptr, {}, {});
    tab.resize(1200, 800);
    QTRY_VERIFY_WITH_TIMEOUT(kb.loaded() && !settings.loading(), kWaitMs);
    QCOMPARE(tab.view(), AiKbTab::View::list);
    QCOMPARE(tab.contextChars(), context < 0 ? 6000 : context);
    QCOMPARE(tab.meterPercentText(), percent);
    QCOMPARE(tab.overLimit(), over);
    QCOMPARE(tab.meterNote(), note);
}

void TestKbViews::order()
{
    m_canned = std::make_unique<testsupport::CannedHttpServer>();
    QVERIFY(m_canned->listen());
    // Items 2 (no updated_at) and 4 (updated_at 0) both count as having no update time.
    const QJsonArray items{QJsonObject{{u"id"_s, 1}, {u"title"_s, u"一"_s}, {u"updated_at"_s, 100}},
                           QJsonObject{{u"id"_s, 2}, {u"title"_s, u"二"_s}},
                           QJsonObject{{u"id"_s, 3}, {u"title"_s, u"三"_s}, {u"updated_at"_s, 300}},
                           QJsonObject{{u"id"_s, 4}, {u"title"_s, u"四"_s}, {u"updated_at"_s, 0}}};
    // Every request gets the same reply. With no total passed, total_chars is left out.
    m_canned->answerAlways(testsupport::CannedHttpServer::Response::json(200, kbReply(items, std::nullopt)));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), m_canned->baseUrl()));
    KbStore kb(api.get());
    KbListModel model(&kb);
    // No tab is built here, so the store is loaded explicitly.
    kb.load();
    QTRY_VERIFY_WITH_TIMEOUT(kb.loaded(), kWaitMs);
    QList<qint64> ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.docAt(r)->id;
    // Without an update time (none, or 0) last, in the order they came.
    QCOMPARE(ids, QList<qint64>({3, 1, 2, 4}));
}

// ---- filters and search over the seeded salon

void TestKbViews::filtersAndSearch()
{
    KbStore kb(m_owner.api.get());
    AiKbTab tab(&kb, nullptr, {}, nullptr, {}, {});
    tab.resize(1200, 800);
    QTRY_VERIFY_WITH_TIMEOUT(kb.loaded(), kWaitMs);
    KbListModel *model = tab.model();
    QCOMPARE(model->countAll(), 12);
    QCOMPARE(model->countActive(), 11);
    QCOMPARE(model->countDisabled(), 1);
    QCOMPARE(model->rowCount(), 12);
    // setFilter changes rowCount only. countAll, countActive and countDisabled stay the same.
    model->setFilter(KbListModel::Filter::active);
    QCOMPARE(model->rowCount(), 11);
    model->setFilter(KbListModel::Filter::disabled);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->docAt(0)->title, u"兒童剪髮"_s);
    model->setFilter(KbListModel::Filter::all);

    // Setting the search field's text filters the model at once, so rowCount can be read right
    // after setText.
    const auto search = [&](const QString &text) {
        tab.search()->editor()->setText(text);
        return model->rowCount();
    };
    QCOMPARE(search(u"   "_s), 12);                  // blanks are no search
    QCOMPARE(search(u"  WI-FI "_s), 1);              // any case, trimmed
    QCOMPARE(model->docAt(0)->title, u"Wi-Fi 與店內設施"_s);
    QCOMPARE(search(u"嘟嘟房"_s), 2);                // in the excerpts

    // A word past the excerpt (the content is never searched).
    std::optional<ApiResult<std::optional<models::KbDoc>>> created;
    // The content is a heading, a line of 100 characters, and then the hidden word, so the word
    // falls past the excerpt. The store adds the created document, which is why countAll rises to
    // 13.
    kb.create(u"【營業時間】\n"_s + QString(100, u'一') + u"\n隱藏字詞"_s, u"長文件"_s, u"active"_s, nullptr,
              [&](const auto &r) { created = r; });
    QTRY_VERIFY_WITH_TIMEOUT(created.has_value(), kWaitMs);
    QVERIFY(created->ok());
    QCOMPARE(search(u"隱藏字詞"_s), 0);
    QCOMPARE(tab.emptyTitle(), u"找不到符合「隱藏字詞」的文件"_s);
    QCOMPARE(search(u"長文件"_s), 1);
    QCOMPARE(model->countAll(), 13);                 // counts ignore the search

    // The only disabled one switched on: the "已停用" filter is empty.
    search({});
    model->setFilter(KbListModel::Filter::disabled);
    // The toggle is applied to the model before the request returns. switching() holds the
    // documents still waiting for their answer.
    tab.toggle(model->docAt(0)->id, true);
    QCOMPARE(model->rowCount(), 0);                  // at once, before the answer
    QCOMPARE(tab.emptyTitle(), u"這個分類沒有文件"_s);
    QTRY_VERIFY_WITH_TIMEOUT(tab.switching().isEmpty(), kWaitMs);
    QCOMPARE(model->countDisabled(), 0);
    // Once the toggle has completed, the store's total must still equal the sum of chars over all
    // its documents.
    QCOMPARE(kb.totalChars(), [&] {
        qint64 sum = 0;
        for (const auto &d : kb.docs())
            sum += d.chars;
        return sum;
    }());
}

// The example's question keeps its blank lines between paragraphs.
void TestKbViews::exampleConfirmation()
{
    KbStore kb(m_owner.api.get());
    AiKbTab tab(&kb, nullptr, {}, nullptr, {}, {});
    QVERIFY(testsupport::showAt(&tab, 1440));
    QTRY_VERIFY_WITH_TIMEOUT(kb.loaded() && tab.view() == AiKbTab::View::list, kWaitMs);
    auto *load = testsupport::byText<QAbstractButton>(&tab, u"載入範例"_s);
    QVERIFY(load);
    testsupport::scrollIntoView(load);
    testsupport::click(load);
    kit::AppDialog *dialog = nullptr;
    // The assignment inside the condition repeats until the confirmation dialog exists as a child
    // of the tab's window and is visible.
    QTRY_VERIFY((dialog = tab.window()->findChild<kit::AppDialog *>()) && dialog->isVisible());
    QLabel *body = nullptr;
    for (auto *label : dialog->findChildren<QLabel *>())
        if (label->text().contains(u"範例內容是虛構的"_s))
            body = label;
    QVERIFY(body);
    QTextDocument shown;
    // The label holds rich text. Loading it into a QTextDocument turns paragraph breaks into
    // newlines, so the check can look for an empty line between two paragraphs.
    shown.setHtml(body->text());
    QVERIFY2(shown.toPlainText().contains(u"直接到 AI 測試台試問。\n\n範例內容是虛構的"_s), qPrintable(shown.toPlainText()));
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(dialog->grab().save(dir + u"/kb-example-confirm.png"_s));
    }
    auto *cancel = testsupport::byText<QAbstractButton>(dialog, u"取消"_s);
    QVERIFY(cancel);
    testsupport::click(cancel);
    // Passes once the dialog is either gone or hidden.
    QTRY_VERIFY(!tab.window()->findChild<kit::AppDialog *>() || !dialog->isVisible());
}

// The badge under the symbol names the type in words that fit it.
void TestKbViews::badgeLabels_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("label");
    QTest::newRow("pdf at 36") << u"pdf"_s << 36 << u"PDF"_s;
    QTest::newRow("docx at 36") << u"docx"_s << 36 << u"Word"_s;
    QTest::newRow("html at 36") << u"html"_s << 36 << u"HTML"_s;
    QTest::newRow("md at 36") << u"md"_s << 36 << u"MD"_s;
    QTest::newRow("markdown at 36") << u"markdown"_s << 36 << u"MD"_s;
    QTest::newRow("markdown at 40") << u"markdown"_s << 40 << u"MD"_s;
    QTest::newRow("markdown at 96") << u"markdown"_s << 96 << u"Markdown"_s;
    // An empty extension gets the generic label, like a name without a dot in the file-type tests.
    QTest::newRow("no extension") << QString() << 36 << u"檔案"_s;
}

void TestKbViews::badgeLabels()
{
    QFETCH(QString, ext);
    QFETCH(int, size);
    // kbDocIconLabel chooses a text and a point size for an extension at a given badge size. Long
    // names are shortened at small sizes: "markdown" gives "MD" at 36 and 40, and the full word at
    // 96.
    const widgets::KbDocIconLabel label = widgets::kbDocIconLabel(ext, size);
    // QTEST reads the "label" column itself, so no QFETCH is needed for it.
    QTEST(label.text, "label");
    // Drawn whole: no letter cut at the badge's edges, in a type still read.
    QVERIFY(widgets::kbDocIconLabelWidth(label) <= size - 4);
    QVERIFY(label.pointSize >= 7);
}

// ---- editor

void TestKbViews::editorChecks_data()
{
    // Lengths are counted in UTF-16 units. U+1F600 is a surrogate pair, so 100 of them make 200
    // units, exactly the title limit, and 101 make 202. Blank title or content means empty after
    // trimming. The status shows the hint until the content passes 200000, and then shows the
    // excess: 200001 is over by 1.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("status");
    const QString hint = u"提示：用【小標題】分段，一個主題一段，AI 比較容易找到正確答案・Ctrl+S 儲存"_s;
    QString emoji100;
    for (int i = 0; i < 100; ++i)
        emoji100 += QString::fromUcs4(U"\U0001F600");
    QTest::newRow("blank title") << u"   "_s << u"內容"_s << u"請輸入標題"_s << hint;
    QTest::newRow("100 emoji = 200 units") << emoji100 << u"內容"_s << QString() << hint;
    QTest::newRow("101 emoji = 202 units") << emoji100 + QString::fromUcs4(U"\U0001F600") << u"內容"_s
                                           << u"標題最多 200 字"_s << hint;
    QTest::newRow("blank content") << u"標題"_s << u" \n\n "_s << u"請輸入內容"_s << hint;
    QTest::newRow("content at the limit") << u"標題"_s << QString(200000, u'字') << QString() << hint;
    QTest::newRow("content one over") << u"標題"_s << QString(200001, u'字') << u"內容最多 200,000 字"_s
                                      << u"超過上限 1 字，請拆成多份文件"_s;
}

void TestKbViews::editorChecks()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, error);
    QFETCH(QString, status);
    KbStore kb(m_owner.api.get());
    // With no document the editor edits a new one, so there is nothing to load.
    KbDocEditor editor(&kb, std::nullopt);
    editor.titleField()->editor()->setText(title);
    editor.contentField()->setPlainText(content);
    QCOMPARE(editor.error().value_or(QString()), error);
    QCOMPARE(editor.statusText(), status);
    // count is the content's QString size, i.e. UTF-16 units, the same measure the limits use.
    QCOMPARE(editor.count(), int(content.size()));
}

void TestKbViews::editorChangedKeys()
{
    m_canned = std::make_unique<testsupport::CannedHttpServer>();
    QVERIFY(m_canned->listen());
    // Every request gets the same reply: document 7 with status "disabled".
    m_canned->answerAlways(testsupport::CannedHttpServer::Response::json(
        200, R"({"ok":true,"doc":{"id":7,"title":"價目表","content":"剪髮 500","status":"disabled"}})"));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), m_canned->baseUrl()));
    KbStore kb(api.get());
    models::KbDoc doc;
    doc.id = 7;
    doc.title = u"價目表"_s;
    doc.content = u"剪髮 500\n"_s;
    // Allocated with new and deleted at the end. closedWith carries an optional document: the
    // saved one after a save, and empty when the editor closes without a request.
    auto *editor = new KbDocEditor(&kb, doc);
    std::optional<std::optional<models::KbDoc>> closed;
    connect(editor, &KbDocEditor::closedWith, this, [&](const auto &d) { closed = d; });
    editor->show();
    // Blanks around the title are no change.
    editor->titleField()->editor()->setText(u"  價目表 "_s);
    QVERIFY(!editor->dirty());
    QVERIFY(!editor->saveButton()->isEnabled());
    // The switch click is the only change, so changedFields holds the status key alone.
    editor->activeSwitch()->click();
    QVERIFY(editor->dirty());
    QCOMPARE(editor->changedFields().toJson(), QJsonObject({{u"status"_s, u"disabled"_s}}));
    // The save sends only the changed keys: one PUT to /v1/kb/7 whose body is just the status.
    editor->save();
    QTRY_VERIFY_WITH_TIMEOUT(closed.has_value(), kWaitMs);
    QCOMPARE(m_canned->requests().size(), 1);
    QCOMPARE(m_canned->requests()[0].method, "PUT"_ba);
    QCOMPARE(m_canned->requests()[0].target, "/v1/kb/7"_ba);
    QCOMPARE(QJsonDocument::fromJson(m_canned->requests()[0].body).object(),
             QJsonObject({{u"status"_s, u"disabled"_s}}));
    QVERIFY(closed->has_value());
    QCOMPARE((*closed)->status, u"disabled"_s);

    // Ctrl+S on an unchanged document closes it without a request.
    m_canned->clearRequests();
    auto *again = new KbDocEditor(&kb, doc);
    std::optional<std::optional<models::KbDoc>> closedAgain;
    connect(again, &KbDocEditor::closedWith, this, [&](const auto &d) { closedAgain = d; });
    again->show();
    again->activateWindow();
    // The keyboard shortcut needs an active window, so the test waits for activation before
    // pressing Ctrl+S.
    QVERIFY(QTest::qWaitForWindowActive(again));
    QTest::keyClick(again->contentField(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(closedAgain.has_value());
    QVERIFY(!closedAgain->has_value());
    QVERIFY(m_canned->requests().isEmpty());
    // Both editors were created with new and no parent, so the test deletes them itself.
    delete editor;
    delete again;
}

// The unsaved mark follows the text as typed: a change shows it, typing the
// text back to what was saved clears it, and a letter typed over another
// (the length unchanged) shows it again.
void TestKbViews::editorUnsavedFollowsTyping()
{
    KbStore kb(m_owner.api.get());
    models::KbDoc doc;
    doc.id = 7;
    doc.title = u"價目表"_s;
    doc.content = u"剪髮 500"_s;
    doc.updatedAt = 1700000000;
    KbDocEditor editor(&kb, doc);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.contentField()->setFocus();
    QTRY_VERIFY(editor.contentField()->hasFocus());
    // Ctrl+End puts the cursor after "剪髮 500", which is 6 UTF-16 units long.
    testsupport::key(Qt::Key_End, Qt::ControlModifier);
    const auto marked = [&] { return editor.subtitleText().endsWith(u"・尚未儲存"_s); };
    QVERIFY(!marked());
    // Typing "0" makes 7 units, and the text now differs from the saved one.
    testsupport::type(u"0"_s);
    QTRY_VERIFY(marked());
    QCOMPARE(editor.count(), 7);
    QVERIFY(editor.saveButton()->isEnabled());
    // Backspace restores the saved text, so the mark clears. The unsaved state follows the text
    // itself, not the number of edits.
    testsupport::key(Qt::Key_Backspace);
    QTRY_VERIFY(!marked());
    QVERIFY(!editor.saveButton()->isEnabled());
    QCOMPARE(editor.count(), 6);
    // Shift+Left selects the last "0", and typing "1" replaces it: still 6 units, but different
    // text.
    testsupport::key(Qt::Key_Left, Qt::ShiftModifier);
    testsupport::type(u"1"_s);
    QTRY_VERIFY(marked());
    QCOMPARE(editor.count(), 6);
    QVERIFY(editor.saveButton()->isEnabled());
    // Replacing the "1" with "0" again gives back exactly the saved text.
    testsupport::key(Qt::Key_Left, Qt::ShiftModifier);
    testsupport::type(u"0"_s);
    QTRY_VERIFY(!marked());
    QVERIFY(!editor.dirty());
}

void TestKbViews::newDocumentWithoutReplyDocument()
{
    m_canned = std::make_unique<testsupport::CannedHttpServer>();
    QVERIFY(m_canned->listen());
    // A POST gets {"ok":true} with no doc. Any other request gets a list holding the new document.
    m_canned->setHandler([](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        if (r.method == "POST")
            return R::json(200, R"({"ok":true})");
        return R::json(200, kbReply({QJsonObject{{u"id"_s, 41}, {u"title"_s, u"新文件"_s}, {u"chars"_s, 2}}}, 2));
    });
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), m_canned->baseUrl()));
    KbStore kb(api.get());
    std::optional<ApiResult<std::optional<models::KbDoc>>> result;
    kb.create(u"內容"_s, u"新文件"_s, u"active"_s, nullptr, [&](const auto &r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWaitMs);
    QVERIFY(result->ok());
    // The result is a success that carries no document.
    QVERIFY(!result->value().has_value());
    // The answer held no document: the list is asked again, so it shows.
    QTRY_VERIFY_WITH_TIMEOUT(kb.docs().size() == 1, kWaitMs);
    QCOMPARE(kb.docs()[0].title, u"新文件"_s);
    // Exactly two requests: the create, then the GET the store sends to list again.
    QCOMPARE(m_canned->requests().size(), 2);
    QCOMPARE(m_canned->requests()[1].method, "GET"_ba);
}

// ---- upload

void TestKbViews::uploadRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto path = [&](const QString &name) { return dir.filePath(name); };
    QVERIFY(writeFile(path(u"營業時間.txt"_s), 64));
    QVERIFY(writeFile(path(u"價目表.PDF"_s), 2048));
    QVERIFY(writeFile(path(u"掃描_convert_failed.pdf"_s), 900));
    QVERIFY(writeFile(path(u"舊文件.doc"_s), 900));
    QVERIFY(writeFile(path(u"空白.txt"_s), 0));
    QVERIFY(writeFile(path(u"太大.txt"_s), 10485761));
    QVERIFY(writeFile(path(u"剛好.txt"_s), 10485760));

    KbStore kb(m_owner.api.get());
    kb.load();
    QTRY_VERIFY_WITH_TIMEOUT(kb.loaded(), kWaitMs);
    KbUploadDialog dialog(&kb);
    const QStringList files = {path(u"營業時間.txt"_s), path(u"價目表.PDF"_s), path(u"掃描_convert_failed.pdf"_s),
                               path(u"舊文件.doc"_s),   path(u"空白.txt"_s),   path(u"太大.txt"_s),
                               path(u"剛好.txt"_s),     path(u"營業時間.txt"_s)};
    // The first file is listed twice and kept once, so there are 7 items, indexed in the order
    // added.
    dialog.addFiles(files);
    QCOMPARE(dialog.itemCount(), 7);  // the same file once
    // Not before every file passed its checks.
    QVERIFY(!dialog.mainEnabled());
    // Item 6 is checked last; waiting for it means every check has run.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.itemChecked(6), kWaitMs);
    QVERIFY(dialog.mainEnabled());
    using S = KbUploadDialog::State;
    QCOMPARE(dialog.itemState(3), S::invalid);
    QCOMPARE(dialog.itemError(3), u"舊版 Word（.doc）無法轉換，請在 Word 另存為 .docx 或 PDF 後再上傳"_s);
    QCOMPARE(dialog.itemError(4), u"檔案是空的"_s);
    QCOMPARE(dialog.itemError(5), u"檔案太大（10.0 MB），上限 10 MB；可以拆成幾個檔案再上傳"_s);
    QCOMPARE(dialog.itemState(6), S::ready);  // exactly 10 MiB is fine
    // Removing item 6 leaves items 0–2 to upload. The invalid items 3–5 stay listed but are not
    // counted in the button's label.
    dialog.removeAt(6);
    QCOMPARE(dialog.mainLabel(), u"開始上傳 3 個"_s);
    // Item 1 gets a custom title with a leading blank and a full-width parenthesis; the created
    // title below shows it trimmed.
    dialog.setItemTitle(1, u" 價目 表（2025）"_s);

    const int before = int(kb.docs().size());
    dialog.start();
    // start sets running before returning; the uploads finish asynchronously.
    QVERIFY(dialog.running());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), kWaitMs);
    QCOMPARE(dialog.itemState(0), S::done);
    QCOMPARE(dialog.itemState(1), S::done);
    QCOMPARE(dialog.itemState(2), S::failed);
    QCOMPARE(dialog.itemError(2), u"無法轉換這個檔案：檔案已損毀或加密，無法讀出文字"_s);
    QCOMPARE(dialog.progressText(), u"3 / 3"_s);
    // After the run, the main button offers a retry of the single failed item.
    QCOMPARE(dialog.mainLabel(), u"重試 1 個"_s);
    // The documents went into the shared store as they came.
    QCOMPARE(int(kb.docs().size()), before + 2);
    const QList<models::KbDoc> created = dialog.createdDocs();
    QCOMPARE(created.size(), 2);
    QCOMPARE(created[0].title, u"營業時間"_s);      // the name without its extension
    QCOMPARE(created[1].title, u"價目 表（2025）"_s); // the title, trimmed and encoded
    QCOMPARE(created[1].source, u"file"_s);
    QCOMPARE(created[1].mime, u"application/pdf"_s);

    // A retry sends only the failed one again.
    dialog.start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), kWaitMs);
    QCOMPARE(dialog.itemState(2), S::failed);
    // Counts the stored items directly with SQLite's json_array_length.
    const auto stored = m_standin->sqlText(u"SELECT json_array_length(json, '$.items') FROM kv WHERE workspace_id = 1 AND name = 'kb'"_s);
    QCOMPARE(stored.value_or(QString()), QString::number(before + 2));
}

void TestKbViews::uploadRecheck()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file starts at 10 bytes, so the check made when it is added passes.
    const QString grows = dir.filePath(u"會變大.txt"_s);
    QVERIFY(writeFile(grows, 10));
    KbStore kb(m_owner.api.get());
    KbUploadDialog dialog(&kb);
    dialog.addFiles({grows});
    QTRY_VERIFY_WITH_TIMEOUT(dialog.itemChecked(0), kWaitMs);
    QCOMPARE(dialog.itemState(0), KbUploadDialog::State::ready);
    // It grew past the limit after it was measured.
    QVERIFY(writeFile(grows, 10485761));
    dialog.start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), kWaitMs);
    QCOMPARE(dialog.itemState(0), KbUploadDialog::State::failed);
    QCOMPARE(dialog.itemError(0), u"檔案太大（10.0 MB），上限 10 MB；可以拆成幾個檔案再上傳"_s);
}

void TestKbViews::uploadLargeOnce_data()
{
    QTest::addColumn<bool>("answerLost");
    QTest::newRow("answered") << false;
    QTest::newRow("answer lost, retried") << true;
}

// A 10 MiB text file is stored once, whether its answer came or was lost on
// the way and the user retried, and the document opens in the editor.
void TestKbViews::uploadLargeOnce()
{
    QFETCH(bool, answerLost);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each row uses its own file name, which storedCopies counts by.
    const QString name = answerLost ? u"大型手冊-重試.txt"_s : u"大型手冊.txt"_s;
    // 10485760 bytes is 163840 lines of 64 bytes, all ASCII, so the document's character count
    // equals its byte count.
    QVERIFY(writeLines(dir.filePath(name), 10485760));
    if (answerLost)
        QVERIFY(m_standin->setSwitches(R"({"kb_upload_drop": true})"));
    // Counts the stored items whose file_name equals this row's name. json_each expands the items
    // array, and the name is bound as a query parameter.
    const auto storedCopies = [&] {
        return m_standin
            ->sqlText(u"SELECT COUNT(*) FROM kv, json_each(kv.json, '$.items') AS d WHERE kv.workspace_id = 1"
                      u" AND kv.name = 'kb' AND json_extract(d.value, '$.file_name') = ?"_s,
                      {name})
            .value_or(QString());
    };

    KbStore kb(m_owner.api.get());
    QWidget host;
    host.resize(1280, 860);
    host.show();
    // The dialog and the editor are parented to host and are deleted explicitly before host goes
    // out of scope.
    auto *dialog = new KbUploadDialog(&kb, &host);
    dialog->show();
    dialog->addFiles({dir.filePath(name)});
    QTRY_VERIFY_WITH_TIMEOUT(dialog->itemChecked(0) && dialog->mainEnabled(), kWaitMs);
    testsupport::click(dialog->mainButton());
    // The longer timeout allows for the 10 MiB upload.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 60000);
    using S = KbUploadDialog::State;
    if (answerLost) {
        // Stored, but the console never heard: the user tries again.
        QCOMPARE(dialog->itemState(0), S::failed);
        QCOMPARE(storedCopies(), u"1"_s);
        QCOMPARE(dialog->mainLabel(), u"重試 1 個"_s);
        testsupport::click(dialog->mainButton());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 60000);
    }
    QCOMPARE(dialog->itemError(0), QString());
    QCOMPARE(dialog->itemState(0), S::done);
    // Whether or not the answer was lost, there is exactly one copy: the retry did not store the
    // file twice.
    QCOMPARE(storedCopies(), u"1"_s);
    const QList<models::KbDoc> created = dialog->createdDocs();
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0].chars, 10485760);
    // kb.load() is never called in this test, and the store holds just the uploaded document.
    QCOMPARE(kb.docs().size(), 1);  // shown in the list behind the dialog

    // The editor reads the whole text.
    auto *editor = new KbDocEditor(&kb, created[0], &host);
    editor->show();
    // The editor fetches the document's content and is ready once loading ends.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 60000);
    QCOMPARE(editor->count(), 10485760);
    // The excess is counted past the 200000 limit: 10485760 − 200000 = 10285760.
    QCOMPARE(editor->statusText(), u"超過上限 10,285,760 字，請拆成多份文件"_s);
    QVERIFY(!editor->dirty());
    delete editor;
    delete dialog;
}

// A Worker that echoes the whole extracted text in the upload's answer is
// read as well: the answer's cap fits what this call can carry.
void TestKbViews::uploadAnswerWithText()
{
    // 5 << 20 = 5242880 characters, each 3 bytes in UTF-8, which makes a 15 MiB reply.
    const QString text(5 << 20, u'字');  // 15 MiB as UTF-8
    m_canned = std::make_unique<testsupport::CannedHttpServer>();
    QVERIFY(m_canned->listen());
    m_canned->answerAlways(testsupport::CannedHttpServer::Response::json(
        200, QJsonDocument(QJsonObject{{u"ok"_s, true},
                                       {u"doc"_s, QJsonObject{{u"id"_s, 5}, {u"title"_s, u"長"_s}, {u"source"_s, u"file"_s},
                                                              {u"chars"_s, text.size()}, {u"content"_s, text}}}})
                 .toJson(QJsonDocument::Compact)));
    std::unique_ptr<WorkerApi> api(WorkerApi::at(m_owner.controller.get(), m_canned->baseUrl()));
    KbStore kb(api.get());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"長.txt"_s), 4096));
    QWidget host;
    host.resize(1280, 860);
    host.show();
    KbUploadDialog dialog(&kb, &host);
    dialog.show();
    dialog.addFiles({dir.filePath(u"長.txt"_s)});
    QTRY_VERIFY_WITH_TIMEOUT(dialog.itemChecked(0) && dialog.mainEnabled(), kWaitMs);
    testsupport::click(dialog.mainButton());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 60000);
    QCOMPARE(dialog.itemError(0), QString());
    QCOMPARE(dialog.itemState(0), KbUploadDialog::State::done);
    // The document's chars comes from the reply's doc.
    QCOMPARE(dialog.createdDocs().value(0).chars, text.size());
    // Every try carries its key.
    QCOMPARE(m_canned->requests().size(), 1);
    QVERIFY(m_canned->requests()[0].headers.value("x-request-key").startsWith("rk_"));
}

// ---- screenshots

void TestKbViews::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Without a directory to write into, the test is skipped rather than failed.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString mode = dark ? u"dark"_s : u"light"_s;
        // A smaller limit per answer puts the salon over it.
        QVERIFY(m_standin->sql(u"UPDATE kv SET json = json_set(json, '$.ai.kb_context_chars', 3000) WHERE"
                               u" workspace_id = 1 AND name = 'settings'"_s));
        for (int width : {1280, 720}) {
            KbStore kb(m_owner.api.get());
            AiSettingsStore settings(m_owner.api.get());
            AiKbTab tab(&kb, &settings, {}, m_owner.controller.get(), {}, {});
            tab.resize(width, 860);
            tab.show();
            QTRY_VERIFY_WITH_TIMEOUT(kb.loaded() && settings.settings(), kWaitMs);
            // Short pause so layout and painting settle before the grab.
            QTest::qWait(100);
            QVERIFY(tab.grab().save(dir + u"/kb-list-%1-%2.png"_s.arg(width).arg(mode)));
            if (width == 1280) {
                // Opens the first document. The editor is then found as a child of the tab's
                // window, grabbed, and closed.
                tab.openDoc(kb.docs()[0].id);
                QTest::qWait(300);
                auto *editor = tab.window()->findChild<KbDocEditor *>();
                QVERIFY(editor);
                QVERIFY(editor->grab().save(dir + u"/kb-editor-%1.png"_s.arg(mode)));
                editor->closeEditor();
            }
        }
        // The upload dialog while a run goes on, one file failed.
        {
            QTemporaryDir files;
            QVERIFY(files.isValid());
            QVERIFY(writeFile(files.filePath(u"營業時間.txt"_s), 640));
            QVERIFY(writeFile(files.filePath(u"掃描_convert_failed.pdf"_s), 900));
            QVERIFY(writeFile(files.filePath(u"舊版價目表.doc"_s), 900));
            // The 8 MiB PDF keeps item 3 uploading long enough to be caught in that state.
            QVERIFY(writeFile(files.filePath(u"2025 價目表.pdf"_s), 8 << 20));
            QVERIFY(writeFile(files.filePath(u"常見問題.md"_s), 640));
            KbStore kb(m_owner.api.get());
            QWidget host;
            host.resize(1280, 860);
            host.show();
            KbUploadDialog dialog(&kb, &host);
            dialog.show();
            dialog.addFiles({files.filePath(u"營業時間.txt"_s), files.filePath(u"掃描_convert_failed.pdf"_s),
                             files.filePath(u"舊版價目表.doc"_s), files.filePath(u"2025 價目表.pdf"_s),
                             files.filePath(u"常見問題.md"_s)});
            QTRY_VERIFY_WITH_TIMEOUT(dialog.itemChecked(4), kWaitMs);
            dialog.start();
            bool shot = false;
            // Polls until item 3 is uploading, then grabs the dialog. If item 3 leaves that state
            // first, polling ends only when the run stops, and shot stays false.
            QVERIFY(QTest::qWaitFor([&] {
                if (dialog.itemState(3) != KbUploadDialog::State::uploading)
                    return !dialog.running();
                // The rebuilt rows show and lay out on the next turn.
                QCoreApplication::sendPostedEvents();
                if (dialog.itemState(3) != KbUploadDialog::State::uploading)
                    return !dialog.running();
                shot = dialog.grab().save(dir + u"/kb-upload-%1.png"_s.arg(mode));
                return true;
            }, kWaitMs));
            QVERIFY(shot);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), kWaitMs);
        }
        // The empty knowledge base.
        QVERIFY(m_standin->sql(u"UPDATE kv SET json = '{\"next_id\":1,\"items\":[]}' WHERE workspace_id = 1 AND name = 'kb'"_s));
        {
            KbStore kb(m_owner.api.get());
            AiKbTab tab(&kb, nullptr, {}, nullptr, {}, {});
            tab.resize(1280, 760);
            tab.show();
            QTRY_VERIFY_WITH_TIMEOUT(kb.loaded(), kWaitMs);
            QTest::qWait(100);
            QVERIFY(tab.grab().save(dir + u"/kb-empty-%1.png"_s.arg(mode)));
        }
        // Restores the seeded 'kb' row before the next pass, since the last step emptied it.
        init();
    }
}

QTEST_MAIN(TestKbViews)
#include "tst_kb_views.moc"
