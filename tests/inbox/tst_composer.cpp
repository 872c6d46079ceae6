// The composer, the picker, the editor and the manager driven under the
// offscreen platform against the stand-in: the keys (Enter, Shift+Enter,
// input-method composing, Ctrl+Enter, Esc), the "/" command from the caret,
// the letter limit, canned-reply insertion with its render flows, the LINE
// block, drafts per conversation; with RAVOSK_SHOTS_DIR set, screenshots.
#include "features/inbox/data/canned_replies.h"
#include "features/inbox/data/conv_controller.h"
#include "core/nav_registry.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "visible_widgets.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toolbar.h"
#include "widgets/common/callout.h"
#include "features/inbox/canned_editor.h"
#include "features/inbox/canned_manager.h"
#include "features/inbox/canned_picker.h"
#include "features/inbox/composer.h"
#include "features/inbox/canned_views.h"
#include "theme/text_styles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace core;
using namespace widgets;
using models::inbox::Conversation;

namespace {

// Upper bound for every QTRY and qWaitFor wait on server-backed state, so a slow or silent server
// fails a check after 20 seconds instead of hanging the run.
constexpr int kWaitMs = 20000;
// 陳小姐, with a booking ahead; 林小姐 after her.
constexpr qint64 kFirst = 1;
// Used only by drafts(), as the conversation to switch to and back from while kFirst holds a
// draft.
constexpr qint64 kSecond = 2;
// 吳小姐, who blocked the account after writing.
constexpr qint64 kBlockedContact = 7;

// Typing any text, letter by letter (keyClicks takes Latin-1 only).
void typeText(QWidget *w, const QString &text)
{
    // Walks UTF-16 code units and joins a high surrogate with the unit after it, so a character
    // outside the BMP goes out as one key event rather than two broken halves; a single emoji of
    // size 2 gives one event.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString letter(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            letter += text.at(++i);
        // Only a space and a line break get real key codes; every other letter is sent as
        // Key_unknown carrying its text. "\n" becomes Key_Return, so typing a line break takes the
        // same path as pressing Enter.
        const Qt::Key key = letter == u" "_s ? Qt::Key_Space : (letter == u"\n"_s ? Qt::Key_Return : Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Click, w, key, letter, Qt::NoModifier);
    }
}

// Runs its callable when it leaves scope, including when a QVERIFY or QCOMPARE returns early from
// a test function, so global state a test installs is undone on failure too.
struct Guard {
    std::function<void()> run;
    ~Guard() { run(); }
};

} // namespace

// Qt Test calls initTestCase and cleanupTestCase once, and init and cleanup around every test
// function and every data row; each *_data slot feeds rows to the slot of the same name.
class TestComposer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void slashCommand_data();
    void slashCommand();
    void enterKeys_data();
    void enterKeys();
    void letterLimit_data();
    void letterLimit();
    void slashMenuKeys();
    void slashEscMemory();
    void insertRenders_data();
    void insertRenders();
    void lineNotConnected();
    void contactBlocked();
    void drafts();
    void pickerKeys();
    void pickerRowsFitTheirText();
    void editorRules();
    void managerCategories();
    void screenshots_data();
    void screenshots();

private:
    // Fetches one conversation through the member's API and blocks on the event loop for it; gives
    // a default Conversation on timeout or error.
    Conversation conversationOf(qint64 id);
    // Makes the conversation current in the composer, building its controller on first use and
    // reusing it afterwards, so switching back finds the same controller and its local messages.
    void open(qint64 id);
    void type(const QString &text);
    // Lists what the current controller sent locally, with notes prefixed "note:" so one
    // comparison checks both text and kind.
    QStringList sentTexts() const;

    // Started once for the whole run; tests change its data through SQL and switches, and
    // cleanup() puts both back.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_member;
    // One clock shared by every ConvController that open() creates.
    std::unique_ptr<ServerClock> m_clock;
    // Parent of the canned controller, drafts and composer below, so resetting it in cleanup()
    // destroys all three.
    std::unique_ptr<QWidget> m_window;
    CannedRepliesController *m_canned = nullptr;
    ComposerDrafts *m_drafts = nullptr;
    Composer *m_composer = nullptr;
    ConvController *m_conv = nullptr;
    // Not parented to anything; cleanup() deletes these controllers by hand, and m_conv always
    // points at one of them.
    QHash<qint64, ConvController *> m_convs;
    // The stored canned-reply JSON as it was at start, written back after every test so edits and
    // deletions in one test do not leak into the next.
    QByteArray m_seed;
};

void TestComposer::initTestCase()
{
    // Light mode is set both through the environment and directly on the theme, so
    // colour-dependent checks and screenshots start from the same mode.
    qputenv("RAVOSK_THEME", "light");
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() gives an error message, and an empty one means the process is up; QCOMPARE prints
    // any message on failure.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    // Every API call in these tests, controllers included, goes through this member's signed-in
    // api.
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_clock = std::make_unique<ServerClock>();
    // value_or keeps a missing row from aborting the run; toUtf8 stores the JSON as bytes for
    // restoring later.
    m_seed = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'canned_replies'"_s)
                 .value_or(QString())
                 .toUtf8();
}

void TestComposer::cleanupTestCase()
{
    // The member is released while the server process is still running, then the process stops.
    m_member.reset();
    m_standin.reset();
}

void TestComposer::init()
{
    // A new window per test, so composer state such as the note tab, an Esc-closed slash command
    // or a notice never carries over.
    m_window = std::make_unique<QWidget>();
    m_window->resize(720, 520);
    auto *v = new QVBoxLayout(m_window.get());
    // The stretch sits above the composer and pushes it to the bottom of the window.
    v->addStretch(1);
    m_canned = new CannedRepliesController(m_member.api.get(), m_window.get());
    m_drafts = new ComposerDrafts(m_window.get());
    // The composer is built after the canned controller and the drafts it is handed.
    m_composer = new Composer(m_canned, m_drafts, m_window.get());
    v->addWidget(m_composer);
    m_window->show();
    // Waits for the window to be exposed so focus and synthetic key events reach the editor.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Every test starts in conversation kFirst with the editor focused.
    open(kFirst);
}

void TestComposer::cleanup()
{
    // Removes top-level dialogs still open, such as one left by a test that failed before its own
    // delete, before the window and controllers go.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w))
            delete w;
    // Destroys the composer, canned controller and drafts through their parent.
    m_window.reset();
    // Controllers are deleted only after the window, so the composer is gone before the controller
    // it was given.
    qDeleteAll(m_convs);
    m_convs.clear();
    m_conv = nullptr;
    // Drops any switches a test set, such as the failing render in insertRenders.
    m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s);
    // Single quotes are doubled because the JSON is spliced into an SQL string literal: it's
    // becomes it''s.
    m_standin->sql(u"UPDATE kv SET json = '%1' WHERE workspace_id = 1 AND name = 'canned_replies'"_s.arg(
        QString::fromUtf8(m_seed).replace(u'\'', u"''"_s)));
    // Undoes the dark mode that screenshots() turns on.
    theme::AppTheme::instance()->setDark(false, false);
}

Conversation TestComposer::conversationOf(qint64 id)
{
    std::optional<ApiResult<QJsonObject>> result;
    // The callback fills result by reference; qWaitFor spins the event loop so the reply can
    // arrive.
    m_member.api->get(u"/v1/conversations/%1"_s.arg(id), nullptr, [&](const ApiResult<QJsonObject> &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs) || !result->ok())
        return {};
    // The response carries the conversation under the "conversation" key.
    return Conversation::fromJson(result->value().value("conversation"_L1).toObject());
}

void TestComposer::open(qint64 id)
{
    // The contains check keeps a single controller per conversation id for the whole test.
    if (!m_convs.contains(id))
        m_convs.insert(id, new ConvController(m_member.api.get(), m_clock.get(), conversationOf(id), [] { return true; },
                                              [](const Conversation &) {}));
    m_conv = m_convs.value(id);
    m_composer->setController(m_conv);
    // Focus goes to the editor so key clicks land there and enterKeys can check that focus stays
    // after a send.
    m_composer->editor()->setFocus();
}

void TestComposer::type(const QString &text)
{
    typeText(m_composer->editor(), text);
}

QStringList TestComposer::sentTexts() const
{
    QStringList out;
    // Example: a note "在嗎" is listed as "note:在嗎", a reply "您好" as plain "您好".
    for (const auto &m : m_conv->localMessages())
        out << (m.isNote ? u"note:"_s : u""_s) + m.text;
    return out;
}

void TestComposer::slashCommand_data()
{
    // Rows for the pure function slashCommandAt(text, caret): start is the index of the "/" and
    // query is the text from after it up to the caret.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("start"); // -1: no command
    QTest::addColumn<QString>("query");
    QTest::newRow("slash at start") << u"/"_s << 1 << 0 << u""_s;
    QTest::newRow("query") << u"/park"_s << 5 << 0 << u"park"_s;
    // 您 and 好 are one code unit each and the space is at 2, so "/" sits at 3 and caret 7 is the
    // end, giving query "hou".
    QTest::newRow("after a space") << u"您好 /hou"_s << 7 << 3 << u"hou"_s;
    QTest::newRow("after a line break") << u"您好\n/ma"_s << 6 << 3 << u"ma"_s;
    // A "/" right after a letter, another "/" or a ":" as in a web address opens no command.
    QTest::newRow("after a letter") << u"a/b"_s << 3 << -1 << u""_s;
    QTest::newRow("web address") << u"https://x.tw/a"_s << 14 << -1 << u""_s;
    QTest::newRow("after another slash") << u"//"_s << 2 << -1 << u""_s;
    // Caret 25 is 1 + 24 letters, which is still accepted; the next row with 25 letters is
    // refused.
    QTest::newRow("24 letters") << u"/abcdefghijklmnopqrstuvwx"_s << 25 << 0 << u"abcdefghijklmnopqrstuvwx"_s;
    QTest::newRow("25 letters") << u"/abcdefghijklmnopqrstuvwxy"_s << 26 << -1 << u""_s;
    // A space typed after the command ends it.
    QTest::newRow("space after command") << u"/park "_s << 6 << -1 << u""_s;
    // Only the part up to the caret counts: caret 3 in "/parking" gives "pa".
    QTest::newRow("caret inside the command") << u"/parking"_s << 3 << 0 << u"pa"_s;
    QTest::newRow("caret before the slash") << u"x /park"_s << 1 << -1 << u""_s;
    // A caret past the end acts as if it were at the end.
    QTest::newRow("caret past the end") << u"/pa"_s << 99 << 0 << u"pa"_s;
    QTest::newRow("chinese query") << u"/營業"_s << 3 << 0 << u"營業"_s;
}

void TestComposer::slashCommand()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, start);
    QFETCH(QString, query);
    // Only the parsing function is checked here; no widget takes part.
    const auto found = slashCommandAt(text, caret);
    QCOMPARE(found.has_value(), start >= 0);
    if (found) {
        QCOMPARE(found->start, start);
        QCOMPARE(found->query, query);
    }
}

void TestComposer::enterKeys_data()
{
    // In these rows "?" in the left column means the editor's remaining text is not checked.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("composing");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("left");
    QTest::newRow("Enter sends") << int(Qt::Key_Return) << 0 << false << true << u""_s;
    QTest::newRow("keypad Enter sends") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << u""_s;
    QTest::newRow("Ctrl+Enter sends") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << true << u""_s;
    QTest::newRow("Shift+Enter breaks the line") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << false
                                                 << u"您好\n"_s;
    // Alt+Enter neither sends nor has its editor content checked.
    QTest::newRow("Alt+Enter does not send") << int(Qt::Key_Return) << int(Qt::AltModifier) << false << false
                                             << u"?"_s;
    // With an input-method composition open, Enter belongs to the input method and nothing is
    // sent.
    QTest::newRow("Enter while composing") << int(Qt::Key_Return) << 0 << true << false << u"?"_s;
}

void TestComposer::enterKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, composing);
    QFETCH(bool, sent);
    QFETCH(QString, left);
    type(u"您好"_s);
    if (composing) {
        // A preedit string with no attributes puts the editor in composing state, which must show
        // before Enter is tried.
        QInputMethodEvent preedit(u"ㄋㄧˇ"_s, {});
        QApplication::sendEvent(m_composer->editor(), &preedit);
        QVERIFY(m_composer->editor()->composing());
    }
    QTest::keyClick(m_composer->editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // localMessages shows a send at once, without waiting for the server.
    QCOMPARE(sentTexts(), sent ? QStringList{u"您好"_s} : QStringList{});
    if (left != "?"_L1)
        QCOMPARE(m_composer->editor()->toPlainText(), left);
    if (sent) {
        // After a send the draft for kFirst is gone and focus stays in the editor for the next
        // reply.
        QVERIFY(!m_drafts->has(kFirst));
        QVERIFY(m_composer->editor()->hasFocus());
    }
}

void TestComposer::letterLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sent");
    // A family of four: seven code points, one letter.
    const QString family = u"👨‍👩‍👧‍👦"_s;
    // 字 is one code unit and one letter, so 5000 of them sit exactly at the limit.
    QTest::newRow("5000") << QString(5000, u'字') << true;
    QTest::newRow("5001") << QString(5001, u'字') << false;
    // The family emoji is 11 UTF-16 units (four surrogate pairs and three joiners) but counts as
    // one letter, so 4999 + 1 = 5000 letters is accepted although the string has 5010 units.
    QTest::newRow("4999 and an emoji") << QString(4999, u'a') + family << true;
    QTest::newRow("5000 and an emoji") << QString(5000, u'a') + family << false;
    // Blanks around the text do not count: two spaces, 5000 letters, a line break and a space are
    // sent as the trimmed 5000 letters.
    QTest::newRow("5000 with blanks around") << u"  "_s + QString(5000, u'a') + u"\n "_s << true;
}

void TestComposer::letterLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, sent);
    // setPlainText avoids 5000 separate key events.
    m_composer->editor()->setPlainText(text);
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    QCOMPARE(m_conv->localMessages().size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(m_conv->localMessages().first().text, text.trimmed());
        QVERIFY(m_composer->editor()->toPlainText().isEmpty());
    } else {
        // A refused message stays in the editor unchanged, blanks included, and a floating notice
        // explains the limit.
        QCOMPARE(m_composer->editor()->toPlainText(), text);
        QCOMPARE(kit::floatingNoticeText(m_composer), u"LINE 單則訊息最多 5000 字，請分段傳送"_s);
    }
}

void TestComposer::slashMenuKeys()
{
    // The menu stays hidden until a "/" is typed.
    QVERIFY(!m_composer->slashMenu()->isVisible());
    type(u"/"_s);
    QVERIFY(m_composer->slashMenu()->isVisible());
    QCOMPARE(m_composer->slashStart(), std::optional<int>(0));
    // Canned replies load asynchronously after the first "/"; match counts are checked only once
    // loading is done.
    QTRY_VERIFY_WITH_TIMEOUT(m_canned->loaded(), kWaitMs);
    // Twenty replies: the menu lists eight, and the arrows wrap.
    QCOMPARE(m_composer->slashMatches().size(), 8);
    QCOMPARE(m_composer->slashList()->model()->rowCount(), 8);
    // Seven Downs move from row 0 to the last row, 7; one more wraps to 0, and Up from 0 wraps
    // back to 7.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(m_composer->editor(), Qt::Key_Down);
    QCOMPARE(m_composer->slashHighlight(), 7);
    QTest::keyClick(m_composer->editor(), Qt::Key_Down);
    QCOMPARE(m_composer->slashHighlight(), 0);
    QTest::keyClick(m_composer->editor(), Qt::Key_Up);
    QCOMPARE(m_composer->slashHighlight(), 7);
    // The list's current row follows the highlight, so the two never disagree.
    QCOMPARE(m_composer->slashList()->currentIndex().row(), 7);

    // Typing filters and resets the highlight.
    type(u"pa"_s);
    QCOMPARE(m_composer->slashQuery(), u"pa"_s);
    QCOMPARE(m_composer->slashHighlight(), 0);
    // The expected best match for "pa" is /parking.
    QCOMPARE(m_composer->slashMatches().value(0).shortcut, u"/parking"_s);

    // Ctrl+Enter sends the command as typed, menu or not.
    QTest::keyClick(m_composer->editor(), Qt::Key_Return, Qt::ControlModifier);
    // The editor then holds exactly "/pa", and that is what goes out.
    QCOMPARE(sentTexts(), QStringList{u"/pa"_s});

    // Enter with no match sends the text, command included.
    type(u"請看 /zzz"_s);
    QVERIFY(m_composer->slashMenu()->isVisible());
    QVERIFY(m_composer->slashMatches().isEmpty());
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    QCOMPARE(sentTexts(), (QStringList{u"/pa"_s, u"請看 /zzz"_s}));

    // Tab picks: the command from its "/" to the caret becomes the filled text.
    type(u"您好 /pay 謝謝"_s);
    QTest::keyClick(m_composer->editor(), Qt::Key_Home);
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(m_composer->editor(), Qt::Key_Right);
    QCOMPARE(m_composer->slashQuery(), u"pay"_s);
    QTest::keyClick(m_composer->editor(), Qt::Key_Tab);
    // Filling the reply is asynchronous, so the checks wait for inserting() to clear.
    QTRY_VERIFY_WITH_TIMEOUT(!m_composer->inserting(), kWaitMs);
    // Only "/pay" at indices 3 to 6 is replaced; the text before it and " 謝謝" after it stay.
    QCOMPARE(m_composer->editor()->toPlainText(), u"您好 我們接受現金、信用卡、LINE Pay 與街口支付。 謝謝"_s);
    // 3 letters before the command plus the 26-letter inserted reply put the caret at 29, just
    // before " 謝謝".
    QCOMPARE(m_composer->editor()->textCursor().position(), 29);
    QVERIFY(!m_composer->slashMenu()->isVisible());
}

void TestComposer::slashEscMemory()
{
    type(u"/ho"_s);
    // slashStart() is an optional, so this checks that a command is open.
    QVERIFY(m_composer->slashStart());
    QTest::keyClick(m_composer->editor(), Qt::Key_Escape);
    QVERIFY(!m_composer->slashStart());
    // Typing on after the same "/" keeps it closed.
    type(u"u"_s);
    QVERIFY(!m_composer->slashStart());
    QVERIFY(!m_composer->slashMenu()->isVisible());
    // A new "/" after a space opens it.
    type(u" /"_s);
    QCOMPARE(m_composer->slashStart(), std::optional<int>(5));
    QTest::keyClick(m_composer->editor(), Qt::Key_Escape);
    // Deleting every "/" forgets the closed one: typing the first again opens it.
    m_composer->editor()->selectAll();
    QTest::keyClick(m_composer->editor(), Qt::Key_Backspace);
    type(u"/"_s);
    QCOMPARE(m_composer->slashStart(), std::optional<int>(0));
    // Enter with matches picks rather than sends.
    QTRY_VERIFY_WITH_TIMEOUT(!m_composer->slashMatches().isEmpty(), kWaitMs);
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    QVERIFY(sentTexts().isEmpty());
}

void TestComposer::insertRenders_data()
{
    QTest::addColumn<QString>("command");
    // switches is JSON handed to setSwitches; empty lists the variables left unfilled; notice is
    // the expected floating notice, or empty for none.
    QTest::addColumn<QByteArray>("switches");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("empty");
    QTest::addColumn<QString>("notice");
    // Only the start of the filled text is compared, through startsWith.
    QTest::newRow("filled") << u"/confirm"_s << "{}"_ba
                            << u"陳小姐 您好，已為您保留 "_s << QStringList{} << u""_s;
    QTest::newRow("variable without data") << u"/map"_s << "{}"_ba
                                           << u"這是晨光美學沙龍的地圖，導航直接點開就可以："_s
                                           << QStringList{u"{地圖}"_s} << u""_s;
    // When rendering fails, the raw template goes in with its braces intact and a notice explains
    // why.
    QTest::newRow("render fails: raw text") << u"/hours"_s << R"({"canned_render":500})"_ba
                                            << u"{顧客名} 您好，{店名}營業時間為週二至週日 10:00–20:00，週一公休。"_s
                                            << QStringList{} << u"無法代入變數，已插入原始內容：伺服器發生錯誤"_s;
}

void TestComposer::insertRenders()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, switches);
    QFETCH(QString, text);
    QFETCH(QStringList, empty);
    QFETCH(QString, notice);
    // setSwitches reports whether the process accepted the switches; cleanup() removes them
    // afterwards.
    QVERIFY(m_standin->setSwitches(switches));
    type(command);
    // Enter picks the highlighted row, so the test waits until the exact command is the first
    // match.
    QTRY_VERIFY_WITH_TIMEOUT(m_composer->slashMatches().value(0).shortcut == command, kWaitMs);
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    // Right after Enter the fill is still pending and the canned button is expected to be
    // disabled.
    QVERIFY(m_composer->inserting());
    QVERIFY(!m_composer->cannedButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_composer->inserting(), kWaitMs);
    QVERIFY(m_composer->editor()->toPlainText().startsWith(text));
    QCOMPARE(m_composer->emptyVariables(), empty);
    // The variables notice shows exactly when some variable was left empty.
    QCOMPARE(m_composer->variablesNotice()->isVisible(), !empty.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(kit::floatingNoticeText(m_composer), notice);
    if (!empty.isEmpty()) {
        // The close button removes the warning; so does sending.
        m_composer->closeVariablesButton()->click();
        QVERIFY(m_composer->emptyVariables().isEmpty());
        QVERIFY(!m_composer->variablesNotice()->isVisible());
    }
}

void TestComposer::lineNotConnected()
{
    QString went;
    // install() gives a ticket for removing the handler, which records the target id; the Guard
    // removes it on any exit, since a handler left behind would write into this function's dead
    // stack in later tests.
    const quint64 ticket = AppNav::install([&](const QString &id) { went = id; });
    Guard guard{[ticket] { AppNav::remove(ticket); }};
    // With LINE disconnected, reply mode is blocked: editor and canned button disabled, blocked
    // notice shown.
    m_composer->setLineConnected(false);
    QVERIFY(m_composer->blocked());
    QVERIFY(m_composer->blockedNotice()->isVisible());
    QVERIFY(!m_composer->editor()->isEnabled());
    QVERIFY(!m_composer->cannedButton()->isEnabled());
    QCOMPARE(m_composer->editor()->placeholderText(), u"連接 LINE 後即可回覆"_s);
    // The connect button navigates to "line.connect".
    m_composer->connectLineButton()->click();
    QCOMPARE(went, u"line.connect"_s);

    // A reply refused by send() keeps its text.
    m_composer->editor()->setPlainText(u"在嗎"_s);
    // send() is called directly because the disabled editor takes no keys.
    m_composer->send();
    QVERIFY(sentTexts().isEmpty());
    QCOMPARE(kit::floatingNoticeText(m_composer), u"尚未連接 LINE 官方帳號，無法回覆顧客"_s);
    QCOMPARE(m_composer->editor()->toPlainText(), u"在嗎"_s);

    // Notes still go out, as notes.
    m_composer->noteTab()->click();
    // The block applies only to replies; switching to the note tab lifts it and re-enables the
    // controls.
    QVERIFY(!m_composer->blocked());
    QVERIFY(!m_composer->blockedNotice()->isVisible());
    QVERIFY(m_composer->editor()->isEnabled());
    QVERIFY(m_composer->cannedButton()->isEnabled());
    QVERIFY(m_composer->sendButton()->isEnabled());
    QCOMPARE(m_composer->sendButton()->text(), u"新增備註"_s);
    QCOMPARE(m_composer->editor()->placeholderText(), u"寫給同仁的內部備註…"_s);
    // Enter sends the same text as a note, and the composer stays in note mode afterwards.
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    QCOMPARE(sentTexts(), QStringList{u"note:在嗎"_s});
    QVERIFY(m_composer->noteMode());
}

void TestComposer::contactBlocked()
{
    // The notice waits for the detail that says the contact left.
    open(kBlockedContact);
    // The unfollowed notice depends on the conversation detail, which refreshDetail fetches from
    // the server.
    m_conv->refreshDetail();
    QTRY_VERIFY_WITH_TIMEOUT(m_conv->detail().has_value(), kWaitMs);
    QVERIFY(m_composer->unfollowedNotice()->isVisible());
    auto *callout = m_composer->unfollowedNotice()->findChild<kit::Callout *>();
    QVERIFY(callout);
    QCOMPARE(callout->message(), u"這位顧客已封鎖或尚未加入官方帳號好友，訊息可能無法送達。"_s);
    // Replies may still be written and sent.
    QVERIFY(!m_composer->blocked());
    QVERIFY(m_composer->editor()->isEnabled());
    // Notes reach colleagues only: no notice.
    m_composer->noteTab()->click();
    QVERIFY(!m_composer->unfollowedNotice()->isVisible());
    m_composer->replyTab()->click();
    QVERIFY(m_composer->unfollowedNotice()->isVisible());
    // Without LINE the connection notice stands alone.
    m_composer->setLineConnected(false);
    QVERIFY(m_composer->blockedNotice()->isVisible());
    QVERIFY(!m_composer->unfollowedNotice()->isVisible());
    // The connection is restored before switching conversations, so the last check sees only the
    // follow state.
    m_composer->setLineConnected(true);
    // A customer who follows the account gets none.
    open(kFirst);
    m_conv->refreshDetail();
    QTRY_VERIFY_WITH_TIMEOUT(m_conv->detail().has_value(), kWaitMs);
    QVERIFY(!m_composer->unfollowedNotice()->isVisible());
}

void TestComposer::drafts()
{
    // The text typed in kFirst is kept as its draft when open() switches away, and the editor
    // comes up empty for kSecond.
    type(u"明天見"_s);
    open(kSecond);
    QVERIFY(m_composer->editor()->toPlainText().isEmpty());
    QCOMPARE(m_drafts->text(kFirst), u"明天見"_s);
    // Blank text is not kept as a draft, so kSecond has none after switching back.
    type(u"   "_s);
    open(kFirst);
    QCOMPARE(m_composer->editor()->toPlainText(), u"明天見"_s);
    QVERIFY(!m_drafts->has(kSecond));
    // Sending removes the draft.
    open(kSecond);
    open(kFirst);
    // Enter sends the restored draft; switching away afterwards must not save it again.
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    open(kSecond);
    QVERIFY(!m_drafts->has(kFirst));
}


void TestComposer::pickerRowsFitTheirText()
{
    // The picker is created under the composer and found through the window's children; its answer
    // is ignored here.
    showCannedReplyPicker(m_composer, m_canned, [](std::optional<models::inbox::CannedReply>) {});
    auto *picker = m_window->findChild<CannedPicker *>();
    QVERIFY(picker);
    // state() reads "list" once replies have loaded.
    QTRY_COMPARE_WITH_TIMEOUT(picker->state(), u"list"_s, kWaitMs);
    const auto rows = picker->rows();
    QVERIFY(rows.size() >= 2);
    // Indices of the shortest and longest row texts; ties keep the earlier row.
    qsizetype shortest = 0;
    qsizetype longest = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).text.size() < rows.at(shortest).text.size())
            shortest = i;
        if (rows.at(i).text.size() > rows.at(longest).text.size())
            longest = i;
    }
    QListView *list = picker->list();
    const int low = list->visualRect(list->model()->index(int(shortest), 0)).height();
    const int high = list->visualRect(list->model()->index(int(longest), 0)).height();
    // A short reply leaves no empty lines under it; a long one keeps four.
    const int line = QFontMetrics(theme::font(theme::TextStyle::bodySmall)).lineSpacing();
    QVERIFY2(low <= widgets::CannedReplyDelegate::kHeight - 2 * line, qPrintable(QString::number(low)));
    QVERIFY2(high > low, qPrintable(u"%1, %2"_s.arg(low).arg(high)));
    // Every row shows whole in the list's width, and nothing sideways.
    QCOMPARE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width());
}

void TestComposer::pickerKeys()
{
    // Nested optional: the outer one is empty until the callback runs, and the inner one holds the
    // chosen reply.
    std::optional<std::optional<models::inbox::CannedReply>> answer;
    showCannedReplyPicker(m_composer, m_canned, [&](std::optional<models::inbox::CannedReply> r) { answer = r; });
    auto *picker = m_window->findChild<CannedPicker *>();
    QVERIFY(picker);
    QTRY_COMPARE_WITH_TIMEOUT(picker->state(), u"list"_s, kWaitMs);
    // Three rows: "預約" is in the title of 預約確認, 預約提醒 and 線上預約, and in more texts.
    QTest::keyClicks(picker->search(), u"/re"_s);
    // The checks need at least two rows so the wraps and a second position are distinct.
    const int n = int(picker->rows().size());
    QVERIFY(n >= 2);
    QCOMPARE(picker->rows().first().shortcut, u"/remind"_s);
    // Up from the first row wraps to the last.
    QTest::keyClick(picker->search(), Qt::Key_Up);
    QCOMPARE(picker->selectedIndex(), n - 1);
    QTest::keyClick(picker->search(), Qt::Key_Down);
    QCOMPARE(picker->selectedIndex(), 0);
    QTest::keyClick(picker->search(), Qt::Key_Down);
    QCOMPARE(picker->selectedIndex(), 1);
    // Typing puts the mark back on the first row.
    QTest::keyClicks(picker->search(), u"m"_s);
    QCOMPARE(picker->selectedIndex(), 0);
    // Enter while composing is the input method's.
    QInputMethodEvent preedit(u"ㄓ"_s, {});
    QApplication::sendEvent(picker->search(), &preedit);
    QTest::keyClick(picker->search(), Qt::Key_Return);
    QVERIFY(!answer);
    // An empty commit ends the composition, so the later Enter counts again.
    QInputMethodEvent commit;
    commit.setCommitString({});
    QApplication::sendEvent(picker->search(), &commit);
    // No match: Enter does nothing.
    QTest::keyClicks(picker->search(), u"zzz"_s);
    QCOMPARE(picker->state(), u"nomatch"_s);
    QTest::keyClick(picker->search(), Qt::Key_Return);
    QVERIFY(!answer);
    // With the exact shortcut as the search, Enter answers with that reply, possibly after a
    // delay, hence QTRY.
    picker->search()->setText(u"/remind"_s);
    QTest::keyClick(picker->search(), Qt::Key_Return);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->value().shortcut, u"/remind"_s);
}

void TestComposer::editorRules()
{
    // The comma expression calls load() on every poll and lets loaded() decide when to stop.
    QTRY_VERIFY_WITH_TIMEOUT((m_canned->load(), m_canned->loaded()), kWaitMs);
    // nullopt opens the editor for a new reply.
    CannedEditor editor(m_canned, std::nullopt);
    editor.show();
    // Capitals are lowered, "/" and other letters are dropped.
    QTest::keyClicks(editor.shortcutField()->editor(), u"/Ho urs!"_s);
    QCOMPARE(editor.shortcutField()->text(), u"Hours"_s);
    // The stored shortcut gets a "/" in front, and the check finds it already used by 營業時間.
    QCOMPARE(editor.storedShortcut(), u"/hours"_s);
    QCOMPARE(editor.shortcutError(), u"已被「營業時間」使用"_s);
    // Blank title: the first rule.
    QTest::keyClicks(editor.titleField()->editor(), u"   "_s);
    editor.textField()->setPlainText(u"內容"_s);
    editor.save();
    QCOMPARE(editor.error(), u"標題與內容都需要填寫"_s);
    // typeText is used because keyClicks takes Latin-1 only.
    typeText(editor.titleField()->editor(), u"營業時間二"_s);
    editor.save();
    // Once the title is filled, the shortcut clash is the error reported, and nothing is saved.
    QCOMPARE(editor.error(), u"快捷指令：已被「營業時間」使用"_s);
    QVERIFY(!editor.saving());
    editor.shortcutField()->editor()->clear();
    QTest::keyClicks(editor.shortcutField()->editor(), u"open"_s);
    // "open" is free, so the shortcut error clears.
    QCOMPARE(editor.shortcutError(), QString());
    QSignalSpy saved(&editor, &CannedEditor::saved);
    // save() is asynchronous: saving() is true at once and the saved signal comes later.
    editor.save();
    QVERIFY(editor.saving());
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, kWaitMs);
    // Waits until the controller has reloaded and lists /open, so later lookups see the new reply.
    QTRY_VERIFY_WITH_TIMEOUT(!m_canned->match(u"/open"_s).isEmpty() && !m_canned->loading(), kWaitMs);

    // A shortcut taken by a reply the loaded list does not know yet: the Worker's 409.
    QVERIFY(m_standin->sql(
        uR"(UPDATE kv SET json = json_insert(json, '$.items[#]', json('{"id":900,"title":"別台電腦","text":"t","sort":0,"shortcut":"/elsewhere","category":""}')) WHERE workspace_id = 1 AND name = 'canned_replies')"_s));
    CannedEditor late(m_canned, std::nullopt);
    QTest::keyClicks(late.titleField()->editor(), u"late"_s);
    late.textField()->setPlainText(u"t"_s);
    QTest::keyClicks(late.shortcutField()->editor(), u"elsewhere"_s);
    QCOMPARE(late.shortcutError(), QString());
    late.save();
    // After the server refuses, the editor stops saving, shows the error and keeps the typed
    // shortcut.
    QTRY_VERIFY_WITH_TIMEOUT(!late.saving(), kWaitMs);
    QCOMPARE(late.error(), u"快捷指令已被其他罐頭回覆使用"_s);
    QCOMPARE(late.shortcutField()->text(), u"elsewhere"_s);

    // Editing a reply keeps its own shortcut without a clash; a stored
    // shortcut that breaks the rule shows at once.
    auto hours = m_canned->match(u"/hours"_s).first();
    CannedEditor own(m_canned, hours);
    QCOMPARE(own.shortcutField()->text(), u"hours"_s);
    QCOMPARE(own.shortcutError(), QString());
    // A capital letter and a dot break the shortcut rule, and the error shows as soon as the
    // editor is built.
    hours.shortcut = u"/Bad.one"_s;
    CannedEditor broken(m_canned, hours);
    QCOMPARE(broken.shortcutError(), u"只能用英文小寫、數字、- 或 _，最多 20 字"_s);
}

void TestComposer::managerCategories()
{
    CannedRepliesManager manager(m_canned, true);
    manager.resize(760, 680);
    manager.show();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state(), u"list"_s, kWaitMs);
    QStringList labels;
    for (const auto &item : manager.categoryRow()->items())
        labels << item.label;
    // The category counts add up to 5 + 6 + 7 + 2 = 20, which matches every reply shown under 全部.
    QCOMPARE(labels, (QStringList{u"全部"_s, u"付款與優惠 5"_s, u"營業資訊 6"_s, u"預約 7"_s, u"未分類 2"_s}));
    QCOMPARE(manager.shown().size(), 20);
    // The uncategorised ones, then a search within them.
    manager.setCategoryFilter(QString());
    QCOMPARE(manager.shown().size(), 2);
    manager.searchField()->editor()->setText(u"稍候"_s);
    QCOMPARE(manager.shown().size(), 1);
    QCOMPARE(manager.shown().first().title, u"稍候回覆"_s);
    // No uncategorised reply contains 營業, so the manager switches to "nomatch" with its guide
    // visible.
    manager.searchField()->editor()->setText(u"營業"_s);
    QCOMPARE(manager.state(), u"nomatch"_s);
    QVERIFY(manager.closeButton());
    QVERIFY(manager.guide()->isVisible());

    // Deleting asks first; the card goes once the Worker confirms.
    manager.searchField()->editor()->clear();
    manager.setCategoryFilter(std::nullopt);
    const auto wait = m_canned->match(u"/wait"_s).first();
    manager.remove(wait);
    // remove() opens a confirmation dialog, found by object name under the manager's window.
    auto *dialog = manager.window()->findChild<QDialog *>(u"cannedDeleteDialog"_s);
    QVERIFY(dialog);
    testsupport::named(dialog, u"cannedDeleteConfirm"_s)->click();
    // The count drops from 20 to 19 only after the server confirms the deletion.
    QTRY_COMPARE_WITH_TIMEOUT(manager.shown().size(), 19, kWaitMs);
    QCOMPARE(kit::floatingNoticeText(&manager), u"已刪除「稍候回覆」"_s);
}

void TestComposer::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    // Every combination of light or dark with wide or narrow; widths under 600 count as narrow.
    QTest::newRow("light wide") << false << 860;
    QTest::newRow("dark wide") << true << 860;
    QTest::newRow("light narrow") << false << 380;
    QTest::newRow("dark narrow") << true << 380;
}

void TestComposer::screenshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Screenshots are taken only when a target directory is given.
    if (dir.isEmpty())
        QSKIP("RAVOSK_SHOTS_DIR not set");
    QDir().mkpath(dir);
    theme::AppTheme::instance()->setDark(dark, false);
    // Example: dark at width 380 gives the suffix "-dark-narrow".
    const QString suffix = (dark ? u"-dark"_s : u"-light"_s) + (width < 600 ? u"-narrow"_s : u"-wide"_s);
    // Events are processed before each grab so pending layout and painting are done; a failed save
    // fails the row, though QVERIFY only leaves the lambda and the rest still run.
    const auto shot = [&](QWidget *w, const QString &name) {
        QApplication::processEvents();
        QVERIFY(w->grab().save(dir + u"/"_s + name + suffix + u".png"_s));
    };
    m_window->setObjectName(u"shotWindow"_s);
    // A solid canvas-coloured background keeps the grabbed image from having transparent areas.
    m_window->setStyleSheet(u"QWidget#shotWindow { background: %1; }"_s.arg(theme::AppTheme::tokens().canvas.name()));
    m_window->resize(width, 560);
    // The short wait lets the resize settle before the first shot.
    QTest::qWait(50);

    type(u"您好，請問明天下午還有空位嗎？"_s);
    shot(m_window.get(), u"composer-reply"_s);
    m_composer->noteTab()->click();
    shot(m_window.get(), u"composer-note"_s);
    m_composer->replyTab()->click();
    m_composer->editor()->clear();
    type(u"/"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_composer->slashMatches().isEmpty(), kWaitMs);
    QTest::keyClick(m_composer->editor(), Qt::Key_Down);
    shot(m_window.get(), u"composer-slash"_s);
    type(u"map"_s);
    QTest::keyClick(m_composer->editor(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!m_composer->inserting(), kWaitMs);
    // After /map the notice for the empty variable is on screen for this shot.
    shot(m_window.get(), u"composer-missing"_s);
    m_composer->setLineConnected(false);
    m_composer->editor()->clear();
    shot(m_window.get(), u"composer-blocked"_s);
    m_composer->setLineConnected(true);

    // Manager as a section and as a dialog.
    {
        // The section lives in its own scope and is destroyed before the dialog version opens;
        // wide rows use 1280 pixels, narrow ones the row width.
        CannedRepliesManager section(m_canned, false);
        section.setObjectName(u"shotWindow"_s);
        section.setStyleSheet(m_window->styleSheet());
        section.resize(width < 600 ? width : 1280, 820);
        section.show();
        QTRY_COMPARE_WITH_TIMEOUT(section.state(), u"list"_s, kWaitMs);
        shot(&section, u"canned-manager-section"_s);
    }
    openCannedRepliesManager(m_window.get(), m_canned);
    auto *dialog = qobject_cast<QDialog *>(m_window->findChild<QDialog *>(u"cannedManagerDialog"_s));
    QVERIFY(dialog);
    if (width < 600)
        dialog->resize(width, 680);
    QTest::qWait(50);
    shot(dialog, u"canned-manager-dialog"_s);
    // Each dialog is deleted right after its shot.
    delete dialog;

    // Editor with a shortcut clash.
    showCannedReplyEditor(m_window.get(), m_canned, std::nullopt);
    auto *editorDialog = m_window->findChild<QDialog *>(u"cannedEditorDialog"_s);
    QVERIFY(editorDialog);
    auto *editor = editorDialog->findChild<CannedEditor *>();
    typeText(editor->titleField()->editor(), u"停車優惠"_s);
    QTest::keyClicks(editor->shortcutField()->editor(), u"parking"_s);
    editor->textField()->setPlainText(u"{顧客名} 您好，消費滿 1,500 元可折抵 1 小時停車費。"_s);
    // Saving with the taken "parking" shortcut shows the clash error for the shot.
    editor->save();
    QTest::qWait(50);
    shot(editorDialog, u"canned-editor-clash"_s);
    delete editorDialog;

    // Picker.
    showCannedReplyPicker(m_window.get(), m_canned, [](std::optional<models::inbox::CannedReply>) {});
    auto *pickerDialog = m_window->findChild<QDialog *>(u"cannedPickerDialog"_s);
    QVERIFY(pickerDialog);
    // typeText is used because the search text is not Latin-1.
    typeText(pickerDialog->findChild<CannedPicker *>()->search(), u"預約"_s);
    QTest::keyClick(pickerDialog->findChild<CannedPicker *>()->search(), Qt::Key_Down);
    QTest::qWait(50);
    shot(pickerDialog, u"canned-picker"_s);
    delete pickerDialog;
}

// Creates the QApplication and runs every private slot of TestComposer; the moc include is needed
// because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
