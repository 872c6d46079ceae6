// The store settings editor driven with Qt Test against the stand-in:
// loading the salon's document, the PUT body per kind of edit (read back
// from the stand-in's log of PUT bodies), edits that are no change, the
// keyword add, the unsaved-changes bar's visibility, edits kept across the
// four settings entries and during a slow save, failed and refused saves,
// the notify card by Worker version, the hours preview, the LINE card, and
// screenshots on request (RAVOSK_SHOTS_DIR).
#include "core/workspace_controller.h"
#include "widgets/common/unsaved_changes.h"
#include "late_answer.h"
#include "pages/placeholder_page.h"
#include "features/settings/store_section_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/settings/store_cards_parts.h"
#include "features/settings/store_inputs.h"
#include "features/settings/store_settings_section.h"
#include "value_controls.h"
#include "waits.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using settings::StoreCard;
using settings::StoreSettingsSection;
using testsupport::Member;

namespace {

constexpr int kWaitMs = 20000;

// Two recipient ids used by the notify tests; noChangeShowsNoBar seeds them into the handoff list,
// and legacyIdsAdvancedRow seeds the first one alone.
const QString kAnn = u"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d401"_s;
const QString kKai = u"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d402"_s;

// Replaces the input's text as typing would: one key press that carries the
// whole text (Qt Test's key clicks only know ASCII).
void type(QLineEdit *editor, const QString &text)
{
    // Focus comes first so the synthetic event lands in a focused editor, and selectAll makes the
    // event replace the whole text instead of appending to it.
    editor->setFocus();
    editor->selectAll();
    // A key event with empty text would insert nothing and leave the old text selected, so Delete
    // is pressed to remove the selection. For example, "abc" selected plus Delete leaves "".
    if (text.isEmpty()) {
        QTest::keyClick(editor, Qt::Key_Delete);
        return;
    }
    // Key_unknown with a text payload makes QLineEdit insert that text as typed. CJK names and
    // emoji arrive in one event, so the editor reports a single user edit.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
}

// Same replacement for the multi-line message editors used by the greeting and fallback tests.
void typeInto(QPlainTextEdit *editor, const QString &text)
{
    editor->setFocus();
    editor->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
}

// Invalid or non-object JSON yields an empty QJsonObject, so a malformed expected body makes the
// comparison fail rather than crash.
QJsonObject parse(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// One-line form, used when an edited copy of the seed document is written back through
// setDocument.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The editor on a host that carries its bar, shown at a width.
struct Opened {
    // The host owns the section through Qt parenting, so resetting host deletes the section and
    // its bar; lateAnswersDropped depends on that.
    std::unique_ptr<QWidget> host;
    StoreSettingsSection *section = nullptr;
};

} // namespace

class TestStoreSection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsTheSalon();
    void putBodyPerEdit_data();
    void putBodyPerEdit();
    void noChangeShowsNoBar();
    void keywordAdd_data();
    void keywordAdd();
    void keywordsFillUp();
    void barVisibility();
    void editsKeptAcrossEntries();
    void settingsPageKeepsOneEditor();
    void editsKeptDuringSlowSave();
    void failedSaveLosesNothing();
    void refusedSave();
    void longMapLinkShowsItsStart();
    void withoutVisibility();
    void messageLetters();
    void replyWithoutDocument();
    void loadReplyShapes_data();
    void loadReplyShapes();
    void noInboxNeverSent();
    void notifyFormByVersion_data();
    void notifyFormByVersion();
    void legacyIdsAdvancedRow();
    void hoursPreview();
    void lineCard();
    void lateAnswersDropped();
    void wheelLeavesTheSettings();
    void screenshots();

private:
    // The helpers below report failures through QVERIFY. Inside a void helper that only returns
    // from the helper: the slot is marked failed but keeps running.
    Member signIn(const QString &email);
    // Returns once the section has either applied a document or recorded a load error, so the
    // failure-shape tests get a section back too.
    Opened open(const QSet<StoreCard> &cards, int width = 1100, core::WorkspaceController *ws = nullptr);
    void setDocument(const QString &json);
    void setVersion(const QString &version);
    QJsonArray puts() const;

    // Started once in initTestCase and kept for the whole run. m_seedSettings is the settings row
    // as seeded, read before any slot changes it.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    QString m_seedSettings;
};

Member TestStoreSection::signIn(const QString &email)
{
    // The sections read the Worker version from cloud(), so nothing can run until it is present;
    // qFatal ends the whole run because every later slot would fail.
    Member m = testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
    if (!QTest::qWaitFor([&] { return m.controller->cloud().has_value(); }, kWaitMs))
        qFatal("the cloud state did not load");
    return m;
}

void TestStoreSection::initTestCase()
{
    // Light theme first so colours are predictable; screenshots switches to dark and restores
    // light through its scope guard.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    const QString started = m_standin->start({u"--test-routes"_s});
    // start returns an error text, empty on success.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Read straight from the database so init can restore this exact text before each slot.
    m_seedSettings
        = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s).value_or(QString());
    // The seed must hold this keyword: loadsTheSalon and the keyword tests expect the seeded list
    // of three.
    QVERIFY(m_seedSettings.contains(u"抽獎"_s));
    m_owner = signIn(u"owner@example.com"_s);
}

void TestStoreSection::cleanupTestCase()
{
    // The member's controller is dropped before the process it talks to.
    m_owner.reset();
    m_standin.reset();
}

void TestStoreSection::setDocument(const QString &json)
{
    // Replaces the whole settings row; the section reads it on its next load.
    QVERIFY(m_standin->setKv(u"settings"_s, json));
}

void TestStoreSection::init()
{
    // Besides restoring the document, this drops switches, status, the PUT log, the hours-preview
    // override and the LINE override. puts() therefore counts only this slot's saves, starting
    // from zero.
    setDocument(m_seedSettings);
    QVERIFY(m_standin->sql(
        u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status', 'settings_puts', 'hours_preview', 'line')"_s));
}

void TestStoreSection::cleanup()
{
    // Only switches and status are cleared here; the version goes back to 0.13.1, which
    // noInboxNeverSent's callout text expects.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status')"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
    bool done = false;
    // Workspace first, then cloud state, as in setVersion, so the shared controller drops any
    // version a slot set.
    m_owner.controller->load(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    done = false;
    m_owner.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    // Clears a notice left on screen, so floatingNoticeText checks in the next slot, such as
    // lateAnswersDropped's, start empty.
    kit::hideFloatingNotice(nullptr);
}

void TestStoreSection::setVersion(const QString &version)
{
    // The version is written both to the workspace row and to the status row, then both are
    // reloaded. The two comparisons confirm the controller reports it through cloud() and through
    // workspace() before a section picks its notify form from it.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '"_s + version + u"' WHERE id = 1"_s));
    QVERIFY(m_standin->setKv(u"status"_s, u"{\"version\":\""_s + version + u"\"}"_s));
    bool done = false;
    m_owner.controller->load(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    done = false;
    m_owner.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    QCOMPARE(m_owner.controller->cloud()->version, version);
    QCOMPARE(m_owner.controller->workspace()->workerVersion.value_or(QString()), version);
}

QJsonArray TestStoreSection::puts() const
{
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings_puts'"_s);
    return json ? QJsonDocument::fromJson(json->toUtf8()).array() : QJsonArray();
}

Opened TestStoreSection::open(const QSet<StoreCard> &cards, int width, core::WorkspaceController *ws)
{
    Opened o;
    o.host = std::make_unique<QWidget>();
    // Zero margins and a trailing stretch keep the section at the top at its natural height; 1400
    // tall lets every card lay out without scrolling.
    auto *layout = new QVBoxLayout(o.host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    o.section = new StoreSettingsSection(ws ? ws : m_owner.controller.get(), cards, false, o.host.get());
    layout->addWidget(o.section);
    layout->addStretch(1);
    o.host->resize(width, 1400);
    o.host->show();
    // Key clicks and the window's Ctrl+S reach widgets only in the active window, so open waits
    // for activation.
    QApplication::setActiveWindow(o.host.get());
    testsupport::waitOrFail([&] { return o.host->isActiveWindow(); }, 5000, "the host did not become active");
    // Either outcome ends the wait, but only once loading is false, so no request is still pending
    // when the slot starts.
    testsupport::waitOrFail([&] { return (o.section->applied() || o.section->loadError()) && !o.section->loading(); },
                            kWaitMs, "the store settings did not load");
    // Lets queued layout and bar updates run before the slot inspects widgets.
    QTest::qWait(20);
    return o;
}

void TestStoreSection::loadsTheSalon()
{
    // Only the shop card is shown, yet keywords and auto-close hours are read from the same loaded
    // document.
    Opened o = open({StoreCard::shop});
    StoreSettingsSection *s = o.section;
    QVERIFY(s->applied());
    QCOMPARE(s->nameField()->text(), u"晨光美學沙龍"_s);
    QCOMPARE(s->phoneField()->text(), u"02-2715-3388"_s);
    QVERIFY(s->addressField()->text().startsWith(u"台北市"_s));
    QCOMPARE(s->mapField()->text(), QString());
    QCOMPARE(s->keywords(), (QStringList{u"抽獎"_s, u"會員卡"_s, u"集點"_s}));
    QCOMPARE(s->autoCloseHours(), 12);
    QVERIFY(!s->dirty());
    QVERIFY(!s->bar()->shown());
    // The other groups of the document are kept as read.
    QVERIFY(s->applied()->raw.contains("booking"_L1));
    QVERIFY(s->applied()->raw.contains("ai"_L1));
    // Every input has its "啟用" switch.
    QVERIFY(s->visibilitySwitch(u"phone"_s)->isVisible());
    // The hours preview is a separate request that finishes after applied(), hence the timed wait.
    QTRY_VERIFY_WITH_TIMEOUT(s->hours().has_value(), kWaitMs);
    // The LINE status is read with the document: the salon's connected account.
    QTRY_VERIFY_WITH_TIMEOUT(s->lineStatus().has_value() && !s->lineLoading(), kWaitMs);
    QVERIFY(s->lineStatus()->configured);
    QVERIFY(s->lineStatus()->bot.has_value());
    QCOMPARE(s->lineStatus()->bot->displayName, u"晨光美學沙龍"_s);
}

void TestStoreSection::putBodyPerEdit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("body");
    // The expected body holds only the group an edit touches. For the phone row, "phone" is false
    // under visible while the phone text is still sent.
    const QString shop = uR"({"shop":{"name":"晨光美學沙龍","phone":"02-2715-3388","address":"台北市大安區忠孝東路四段 181 巷 12 號 2 樓","map_url":"","visible":{"name":true,"phone":false,"address":true,"map_url":true,"hours":true}}})"_s;
    QTest::newRow("phone off keeps its text") << u"phoneOff"_s << shop;
    // The typed greeting has spaces around it; the body holds it trimmed, together with the rest
    // of auto_reply, including skip_keywords.
    QTest::newRow("greeting")
        << u"greeting"_s
        << uR"({"auto_reply":{"enabled":true,"greeting":"歡迎光臨","handoff_message":"好的，已經幫你轉給店內同仁，請稍候，我們會盡快回覆你。","fallback_message":"這個問題我先請店內同仁確認，稍後回覆你，謝謝耐心等候！","skip_keywords":["抽獎","會員卡","集點"]}})"_s;
    QTest::newRow("keyword added")
        << u"keyword"_s
        << uR"({"auto_reply":{"enabled":true,"greeting":"歡迎加入晨光美學沙龍！想預約剪髮、染燙或頭皮養護，直接傳訊息給我們就可以囉 ✨","handoff_message":"好的，已經幫你轉給店內同仁，請稍候，我們會盡快回覆你。","fallback_message":"這個問題我先請店內同仁確認，稍後回覆你，謝謝耐心等候！","skip_keywords":["抽獎","會員卡","集點","新品"]}})"_s;
    // auto_close_notice comes from the seed and is sent beside the changed hours: the inbox group
    // is written whole.
    QTest::newRow("closing 24 hours, other inbox keys kept")
        << u"close24"_s << uR"({"inbox":{"auto_close_hours":24,"auto_close_notice":true}})"_s;
    // The notify group is sent whole, with its empty seeded id lists.
    QTest::newRow("notify resource off")
        << u"resourceOff"_s
        << uR"({"notify":{"handoff_user_ids":"","booking_user_ids":"","notify_resource":false,"ai_alert":true}})"_s;
}

void TestStoreSection::putBodyPerEdit()
{
    QFETCH(QString, edit);
    QFETCH(QString, body);
    // Four cards so every row's control exists on one section.
    Opened o = open({StoreCard::shop, StoreCard::replyRules, StoreCard::autoReply, StoreCard::notify});
    StoreSettingsSection *s = o.section;
    QVERIFY(s->applied());
    if (edit == u"phoneOff"_s) {
        auto *phone = s->findChild<settings::StoreProfileInput *>(u"storePhone"_s);
        QCOMPARE(s->visibilitySwitch(u"phone"_s)->toolTip(), u"關閉後不會使用這個欄位（資料仍保留）"_s);
        QTest::mouseClick(s->visibilitySwitch(u"phone"_s), Qt::LeftButton);
        QCOMPARE(s->phoneField()->text(), u"02-2715-3388"_s);
        QCOMPARE(phone->labelText(), u"聯絡電話（已關閉）"_s);
        QCOMPARE(s->visibilitySwitch(u"phone"_s)->toolTip(), u"已關閉：AI 與通知不會使用這個欄位"_s);
        QVERIFY(s->phoneField()->isEnabled());
    } else if (edit == u"greeting"_s) {
        typeInto(s->greetingInput()->editor(), u"  歡迎光臨 "_s);
    } else if (edit == u"keyword"_s) {
        type(s->keywordField()->editor(), u"新品"_s);
        QTest::mouseClick(s->keywordAddButton(), Qt::LeftButton);
    } else if (edit == u"close24"_s) {
        // setCurrentIndex does not emit activated, which is the user-choice signal, so the slot
        // emits it by hand to count as a user pick.
        s->closeHoursBox()->setCurrentIndex(s->closeHoursBox()->findData(24));
        Q_EMIT s->closeHoursBox()->activated(s->closeHoursBox()->currentIndex());
    } else if (edit == u"resourceOff"_s) {
        QTest::mouseClick(s->notifyResourceSwitch(), Qt::LeftButton);
    }
    QVERIFY(s->dirty());
    QTRY_VERIFY(s->bar()->shown());
    QTest::mouseClick(s->bar()->saveButton(), Qt::LeftButton);
    // Waits for the full round trip. Exactly one body must be logged, so a save sends one PUT.
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && !s->dirty(), kWaitMs);
    const QJsonArray sent = puts();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.last().toObject(), parse(body));
    // The success notice is looked up from the section.
    QCOMPARE(kit::floatingNoticeText(s), u"已儲存店家設定"_s);
    QTRY_VERIFY(!s->bar()->shown());
}

void TestStoreSection::noChangeShowsNoBar()
{
    // Comma-joined ids and a 0.9.5 Worker, so the notify card shows the typed-ids form that takes
    // setText.
    setDocument(uR"({"shop":{"name":"晨光美學沙龍","visible":{"name":true,"phone":true,"address":true,"map_url":true,"hours":true}},"notify":{"handoff_user_ids":"Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d401,Ufa81c2d4e6b8a0c1d3e5f7a9b0c2d402","booking_user_ids":"","notify_resource":true,"ai_alert":true},"inbox":{"auto_close_hours":12},"auto_reply":{"skip_keywords":[]}})"_s);
    setVersion(u"0.9.5"_s);
    Opened o = open({StoreCard::shop, StoreCard::autoReply, StoreCard::notify});
    StoreSettingsSection *s = o.section;
    QVERIFY(s->applied());
    // Spaces around the name; ids re-separated and repeated.
    type(s->nameField()->editor(), u"  晨光美學沙龍 "_s);
    // " , ", a full-width semicolon and a repeated kAnn still normalise to kAnn then kKai, the
    // applied list, so nothing counts as changed.
    s->handoffIds()->setText(kAnn + u" , "_s + kKai + u"；"_s + kAnn);
    QVERIFY(!s->dirty());
    // 12 to 24 hours and back.
    s->closeHoursBox()->setCurrentIndex(s->closeHoursBox()->findData(24));
    Q_EMIT s->closeHoursBox()->activated(s->closeHoursBox()->currentIndex());
    QVERIFY(s->dirty());
    // Back at 12, dirty is false again: the state is compared with the applied document, not
    // counted per edit.
    s->closeHoursBox()->setCurrentIndex(s->closeHoursBox()->findData(12));
    Q_EMIT s->closeHoursBox()->activated(s->closeHoursBox()->currentIndex());
    QVERIFY(!s->dirty());
    // Gives the bar the time it would need to appear, so its absence shows it was not wanted.
    QTest::qWait(30);
    QVERIFY(!s->bar()->shown());
    // Ctrl+S with nothing changed sends nothing and shows nothing.
    s->nameField()->editor()->setFocus();
    // The plain host has no save shortcut of its own, so one is installed on its window.
    kit::SaveKey::install(s->nameField()->editor()->window());  // the window's one Ctrl+S
    QTest::keyClick(s->nameField()->editor(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(200);
    QCOMPARE(puts().size(), 0);
    QCOMPARE(kit::floatingNoticeText(s), QString());
    // A new order of ids is a change.
    s->handoffIds()->setText(kKai + u"\n"_s + kAnn);
    QVERIFY(s->dirty());
    const settings::StoreSettingsChanges reordered = s->changes();
    QVERIFY(reordered.notify && !reordered.shop && !reordered.autoReply && !reordered.autoCloseHours);
}

void TestStoreSection::keywordAdd_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("left");
    // Four seeded keywords; VIP is there for the case-insensitive repeat row.
    const QStringList seeded{u"抽獎"_s, u"會員卡"_s, u"集點"_s, u"VIP"_s};
    // 101 characters, one over the 100 limit.
    const QString longOne = QString(101, u'x');
    QTest::newRow("one") << u"新品"_s << seeded + QStringList{u"新品"_s} << QString() << QString();
    // Lines are split on CR/LF, trimmed and blank ones dropped. "abc" repeats "ABC" in another
    // case, so two keywords are added with no error and an empty field.
    QTest::newRow("lines, trimmed, a repeat inside")
        << u" 新品 \r\n\nABC\nabc\n"_s << seeded + QStringList{u"新品"_s, u"ABC"_s} << QString() << QString();
    // A repeat alone adds nothing, empties the field and names the keyword in the error.
    QTest::newRow("only a repeat") << u"抽獎"_s << seeded << u"「抽獎」已經在清單裡"_s << QString();
    QTest::newRow("repeat with spaces") << u" 集點 "_s << seeded << u"「集點」已經在清單裡"_s << QString();
    // The error quotes the text as typed ("vip"), not the stored "VIP".
    QTest::newRow("repeat in another case") << u"vip"_s << seeded << u"「vip」已經在清單裡"_s << QString();
    // 新品 is added before the long line stops the run. The field keeps the whole input, and the
    // error shows the first 12 characters then an ellipsis.
    QTest::newRow("too long stops, earlier ones stay")
        << u"新品\n"_s + longOne << seeded + QStringList{u"新品"_s} << u"「xxxxxxxxxxxx…」太長（上限 100 字）"_s
        << u"新品\n"_s + longOne;
    // Whitespace only: no error, nothing added, and the field keeps what was typed.
    QTest::newRow("blank") << u"   "_s << seeded << QString() << u"   "_s;
}

void TestStoreSection::keywordAdd()
{
    QFETCH(QString, input);
    QFETCH(QStringList, keywords);
    QFETCH(QString, error);
    QFETCH(QString, left);
    // The seed document with VIP added, written back before opening.
    QJsonObject doc = parse(m_seedSettings);
    QJsonObject autoReply = doc.value("auto_reply"_L1).toObject();
    autoReply.insert(u"skip_keywords"_s, QJsonArray{u"抽獎"_s, u"會員卡"_s, u"集點"_s, u"VIP"_s});
    doc.insert(u"auto_reply"_s, autoReply);
    setDocument(compact(doc));
    Opened o = open({StoreCard::replyRules});
    StoreSettingsSection *s = o.section;
    QVERIFY(s->applied());
    // The field takes one line: the text goes in as pasted.
    s->keywordField()->setText(input);
    s->addKeywords();
    QCOMPARE(s->keywords(), keywords);
    QCOMPARE(s->keywordError().value_or(QString()), error);
    QCOMPARE(s->keywordField()->text(), left);
    auto *shownError = s->findChild<kit::Text *>(u"storeKeywordError"_s);
    // The error label's visibility follows whether an error text exists.
    QCOMPARE(shownError->isVisible(), !error.isEmpty());
    // 新增 stands beside the field at its height, on the same line.
    {
        QWidget *add = s->findChild<QWidget *>(u"storeKeywordAdd"_s);
        QWidget *field = s->findChild<QWidget *>(u"storeKeywordInput"_s);
        QVERIFY(add && field);
        QTRY_VERIFY(add->isVisible());
        // Both rectangles are mapped into section coordinates so their tops compare regardless of
        // different parents.
        const QRect a(add->mapTo(s, QPoint(0, 0)), add->size());
        const QRect f(field->mapTo(s, QPoint(0, 0)), field->size());
        QCOMPARE(a.top(), f.top());
        QCOMPARE(a.height(), f.height());
    }
    // Typing clears the error.
    if (!error.isEmpty()) {
        // One typed character is enough to drop the error.
        type(s->keywordField()->editor(), u"x"_s);
        QVERIFY(!s->keywordError());
    }
}

void TestStoreSection::keywordsFillUp()
{
    QJsonArray many;
    // 199 names, one below the 200 cap, so a single add reaches it.
    for (int i = 0; i < 199; ++i)
        many.append(QString(u"關鍵字"_s + QString::number(i)));
    QJsonObject doc = parse(m_seedSettings);
    QJsonObject autoReply = doc.value("auto_reply"_L1).toObject();
    autoReply.insert(u"skip_keywords"_s, many);
    doc.insert(u"auto_reply"_s, autoReply);
    setDocument(compact(doc));
    Opened o = open({StoreCard::replyRules});
    StoreSettingsSection *s = o.section;
    QCOMPARE(s->keywords().size(), 199);
    type(s->keywordField()->editor(), u"最後一個"_s);
    // Return in the field adds the same way the button does.
    QTest::keyClick(s->keywordField()->editor(), Qt::Key_Return);
    QCOMPARE(s->keywords().size(), 200);
    QCOMPARE(s->keywordField()->text(), QString());
    // At the cap the field and the add button are disabled and the placeholder states the limit.
    QVERIFY(!s->keywordField()->isEnabled());
    QCOMPARE(s->keywordField()->editor()->placeholderText(), u"已達 200 個上限"_s);
    QVERIFY(!s->keywordAddButton()->isEnabled());
    QCOMPARE(s->findChild<kit::Text *>(u"storeKeywordCount"_s)->text(), u"共 200 個（上限 200）"_s);
    // Removing one frees the input again.
    auto *chip = s->findChildren<settings::KeywordChip *>().value(0);
    QVERIFY(chip);
    QCOMPARE(chip->keyword(), u"關鍵字0"_s);
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    QCOMPARE(s->keywords().size(), 199);
    QVERIFY(s->keywordField()->isEnabled());
}

void TestStoreSection::barVisibility()
{
    Opened o = open({StoreCard::shop});
    StoreSettingsSection *s = o.section;
    // Nothing changed: no bar.
    s->syncBar();
    QVERIFY(!s->barWanted());
    QVERIFY(!s->bar()->shown());
    type(s->nameField()->editor(), u"晨光美學沙龍 大安店"_s);
    QTRY_VERIFY(s->bar()->shown());
    QCOMPARE(s->bar()->message(), u"店家設定有尚未儲存的變更"_s);
    QCOMPARE(s->bar()->revertButton()->text(), u"捨棄"_s);

    // A dialog over the page takes the bar away until it closes.
    {
        // A modal dialog owned by the host, so the section sees a modal window over its page.
        QDialog dialog(o.host.get());
        dialog.setModal(true);
        dialog.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        s->syncBar();
        QVERIFY(!s->barWanted());
        QVERIFY(!s->bar()->shown());
        dialog.close();
    }
    QTRY_VERIFY(s->bar()->shown());

    // A page pushed over the window's content does too.
    {
        // A child covering the host's whole rect, raised above the section; syncBar hides the bar
        // while it exists and shows it again once it is deleted.
        auto *over = new QWidget(o.host.get());
        over->setGeometry(o.host->rect());
        over->show();
        over->raise();
        s->syncBar();
        QVERIFY(!s->bar()->shown());
        delete over;
        s->syncBar();
        QVERIFY(s->bar()->shown());
    }

    // Paused (hidden by the shell): no bar.
    s->hide();
    QTRY_VERIFY(!s->bar()->shown());
    s->show();
    QTRY_VERIFY(s->bar()->shown());

    // "捨棄" returns to the applied document.
    QTest::mouseClick(s->bar()->revertButton(), Qt::LeftButton);
    QCOMPARE(s->nameField()->text(), u"晨光美學沙龍"_s);
    QVERIFY(!s->dirty());
    QTRY_VERIFY(!s->bar()->shown());
}

void TestStoreSection::editsKeptAcrossEntries()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The page starts on the shop entry and holds one editor that setSection reconfigures.
    auto *page = new pages::StoreSectionPage(m_owner.controller.get(), u"shop"_s, {});
    layout->addWidget(page);
    window.resize(1100, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    StoreSettingsSection *s = page->editor();
    QTRY_VERIFY_WITH_TIMEOUT(s->applied().has_value(), kWaitMs);
    QCOMPARE(page->header()->title(), u"店家資料"_s);
    type(s->nameField()->editor(), u"晨光美學沙龍 大安店"_s);
    QTRY_VERIFY(s->bar()->shown());

    // Each entry keeps the same editor with one card. The shop name field is hidden but keeps the
    // edit, so the bar stays.
    for (const QString &entry : {u"replyRules"_s, u"autoReply"_s, u"notify"_s}) {
        page->setSection(entry);
        QCOMPARE(page->editor(), s);
        QCOMPARE(s->cards(), QSet<StoreCard>{pages::StoreSectionPage::sectionFor(entry)->card});
        QVERIFY(!s->nameField()->isVisible());
        QCOMPARE(s->nameField()->text(), u"晨光美學沙龍 大安店"_s);
        QTRY_VERIFY(s->bar()->shown());
    }
    QCOMPARE(page->header()->title(), u"通知"_s);
    // Saved from the notify entry, the shop group goes.
    s->notifyResourceSwitch()->setFocus();
    kit::SaveKey::install(s->notifyResourceSwitch()->window());  // the window's one Ctrl+S
    QTest::keyClick(s->notifyResourceSwitch(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && !s->dirty(), kWaitMs);
    QCOMPARE(puts().size(), 1);
    QCOMPARE(puts().last().toObject().keys(), QStringList{u"shop"_s});
    QCOMPARE(puts().last().toObject().value("shop"_L1).toObject().value("name"_L1).toString(),
             u"晨光美學沙龍 大安店"_s);
}

void TestStoreSection::settingsPageKeepsOneEditor()
{
    // The settings placeholder page opened on the shop entry; storeSections gives the store page
    // it embeds.
    pages::PlaceholderPage page(core::NavPage::settings, m_owner.controller.get(), u"shop"_s);
    page.resize(1100, 900);
    page.show();
    pages::StoreSectionPage *store = page.storeSections();
    QVERIFY(store && store->isVisible());
    StoreSettingsSection *editor = store->editor();
    QTRY_VERIFY_WITH_TIMEOUT(editor->applied().has_value(), kWaitMs);
    type(editor->nameField()->editor(), u"晨光美學沙龍 大安店"_s);
    // Another entry that is not a store one hides the editor; the bar goes with it.
    page.setSection(u"account"_s);
    QVERIFY(!store->isVisible());
    QTRY_VERIFY(!editor->bar()->shown());
    // Returning on another store entry reuses the same store page and editor, and the typed name
    // is still there.
    page.setSection(u"autoReply"_s);
    QCOMPARE(page.storeSections(), store);
    QCOMPARE(store->editor(), editor);
    QCOMPARE(store->header()->title(), u"自動回覆訊息"_s);
    QVERIFY(store->isVisible());
    QCOMPARE(editor->nameField()->text(), u"晨光美學沙龍 大安店"_s);
    QTRY_VERIFY(editor->bar()->shown());
}

void TestStoreSection::editsKeptDuringSlowSave()
{
    const QString route = u"PUT /v1/settings"_s;
    Opened o = open({StoreCard::shop});
    StoreSettingsSection *s = o.section;
    type(s->nameField()->editor(), u"晨光沙龍"_s);
    // The hold is set before save so this save's answer is the one held.
    QVERIFY(m_standin->holdNext(route));
    s->save();
    QVERIFY(s->saving());
    // Typed while the save's answer is held.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    type(s->addressField()->editor(), u"台北市信義區松仁路 100 號"_s);
    QVERIFY(s->saving());
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!s->saving());
    // The applied document takes the saved name. The address typed during the save survives the
    // answer and is still a change.
    QCOMPARE(s->applied()->shop.name, u"晨光沙龍"_s);
    QCOMPARE(s->nameField()->text(), u"晨光沙龍"_s);
    QCOMPARE(s->addressField()->text(), u"台北市信義區松仁路 100 號"_s);
    QVERIFY(s->dirty());
    QTRY_VERIFY(s->bar()->shown());
    // The shop change carries the whole group: the new address with the already-saved name.
    QVERIFY(s->changes().shop);
    QCOMPARE(s->changes().shop->address, u"台北市信義區松仁路 100 號"_s);
    QCOMPARE(s->changes().shop->name, u"晨光沙龍"_s);
}

void TestStoreSection::failedSaveLosesNothing()
{
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings_put":500})"_s));
    Opened o = open({StoreCard::autoReply});
    StoreSettingsSection *s = o.section;
    typeInto(s->fallbackInput()->editor(), u"請稍候，馬上為你確認。"_s);
    QTest::mouseClick(s->bar()->saveButton(), Qt::LeftButton);
    // barMessage is the section's state; the bar widget's text follows it, hence the timed
    // compare.
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && s->barMessage(), kWaitMs);
    QCOMPARE(*s->barMessage(), u"儲存失敗：伺服器發生錯誤"_s);
    QTRY_COMPARE(s->bar()->message(), u"儲存失敗：伺服器發生錯誤"_s);
    QVERIFY(s->bar()->errorShown());
    QCOMPARE(s->fallbackInput()->text(), u"請稍候，馬上為你確認。"_s);
    QVERIFY(s->dirty());
    // Any edit clears the message.
    typeInto(s->fallbackInput()->editor(), u"請稍候。"_s);
    QVERIFY(!s->barMessage());
    QTest::mouseClick(s->bar()->revertButton(), Qt::LeftButton);
    QCOMPARE(s->fallbackInput()->text(), u"這個問題我先請店內同仁確認，稍後回覆你，謝謝耐心等候！"_s);
    QVERIFY(!s->dirty());
}

void TestStoreSection::refusedSave()
{
    Opened o = open({StoreCard::shop});
    StoreSettingsSection *s = o.section;
    // A longer link shows its error while typed; a short one does not, yet
    // is refused on save.
    auto *map = s->findChild<settings::StoreProfileInput *>(u"storeMapUrl"_s);
    // A link long enough to judge shows its error while typed.
    type(s->mapField()->editor(), u"maps.app.goo.gl"_s);
    QCOMPARE(map->errorText(), u"請輸入完整網址（以 https:// 開頭）"_s);
    // A shorter one shows nothing while typed, but saving refuses it, turns on showFieldErrors and
    // sends nothing within 100 ms.
    type(s->mapField()->editor(), u"goo.gl"_s);
    QCOMPARE(map->errorText(), QString());
    QTest::mouseClick(s->bar()->saveButton(), Qt::LeftButton);
    QCOMPARE(*s->barMessage(), u"請先修正標示為紅色的欄位"_s);
    QVERIFY(s->showFieldErrors());
    QCOMPARE(map->errorText(), u"請輸入完整網址（以 https:// 開頭）"_s);
    QTest::qWait(100);
    QCOMPARE(puts().size(), 0);
    // Editing clears the message; the field errors stay.
    type(s->addressField()->editor(), u"台北市"_s);
    QVERIFY(!s->barMessage());
    QVERIFY(s->showFieldErrors());
}

// A long saved link shows its start after loading, not its tail; typing
// afterwards stays where the user puts the cursor.
void TestStoreSection::longMapLinkShowsItsStart()
{
    // A link far wider than the 390-wide host, saved in the shop group before opening.
    const QString url = u"https://www.google.com/maps/place/%E6%99%A8%E5%85%89/@25.0418,121.5436,17z/"
                        u"data=!3m1!4b1!4m6!3m5!1s0x3442a9b1c2d3e4f5:0x1a2b3c4d5e6f7a8b!8m2!3d25.0418!4d121.5436"_s;
    QJsonObject doc = parse(m_seedSettings);
    QJsonObject shop = doc.value("shop"_L1).toObject();
    shop.insert("map_url"_L1, url);
    doc.insert("shop"_L1, shop);
    setDocument(compact(doc));
    Opened o = open({StoreCard::shop}, 390);
    QLineEdit *editor = o.section->mapField()->editor();
    QCOMPARE(editor->text(), url);
    // After loading, the cursor sits at 0, so the start of the link is shown.
    QCOMPARE(editor->cursorPosition(), 0);
    QTRY_VERIFY(editor->isVisible() && editor->width() > 0);
    // Where the cursor is drawn, as an input method reads it.
    const auto cursorX = [editor] { return editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
    QTRY_VERIFY2(cursorX() < editor->width() / 4, qPrintable(QString::number(cursorX())));
    editor->setFocus();
    // End then one typed character: the text grows by one, the cursor follows it, and the view
    // scrolls to the cursor.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, u"x"_s);
    QCOMPARE(editor->text(), url + u"x"_s);
    QCOMPARE(editor->cursorPosition(), url.size() + 1);
    QVERIFY(o.section->dirty());
    QTRY_VERIFY(cursorX() > editor->width() / 2);
}

void TestStoreSection::withoutVisibility()
{
    // A shop group without "visible": the switches are hidden, and the label has no off suffix.
    setDocument(uR"({"shop":{"name":"晨光美學沙龍","phone":"02-2715-3388"},"auto_reply":{"skip_keywords":[]}})"_s);
    Opened o = open({StoreCard::shop});
    StoreSettingsSection *s = o.section;
    QVERIFY(!s->visibilitySwitch(u"name"_s)->isVisible());
    QVERIFY(!s->visibilitySwitch(u"map_url"_s)->isVisible());
    auto *name = s->findChild<settings::StoreProfileInput *>(u"storeName"_s);
    QCOMPARE(name->labelText(), u"店家名稱"_s);
    // No opening hours without "visible"."hours": the plain knowledge note.
    QVERIFY(!s->findChild<QWidget *>(u"storeHoursBlock"_s)->isVisible());
    QVERIFY(s->findChild<QWidget *>(u"storeKbPlain"_s)->isVisible());
    QTest::qWait(100);
    // No preview request was started, so neither result nor loading state exists after 100 ms.
    QVERIFY(!s->hours() && !s->hoursLoading());
    // The five flags are written although the document had none.
    type(s->addressField()->editor(), u"台北市"_s);
    s->save();
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && !s->dirty(), kWaitMs);
    QCOMPARE(puts().last().toObject().value("shop"_L1).toObject().value("visible"_L1).toObject(),
             parse(uR"({"name":true,"phone":true,"address":true,"map_url":true,"hours":true})"_s));
}

void TestStoreSection::messageLetters()
{
    Opened o = open({StoreCard::autoReply});
    StoreSettingsSection *s = o.section;
    // A family emoji is one letter as a reader counts it.
    typeInto(s->greetingInput()->editor(), u"歡迎👨‍👩‍👧"_s);
    QCOMPARE(s->greetingInput()->counterText(), u"3 / 1000"_s);
    // Typing stops at 1000 letters.
    typeInto(s->greetingInput()->editor(), QString(1005, u'好'));
    QCOMPARE(s->greetingInput()->text().size(), 1000);
    QCOMPARE(s->greetingInput()->counterText(), u"1000 / 1000"_s);
}

void TestStoreSection::replyWithoutDocument()
{
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings_bare":true})"_s));
    Opened o = open({StoreCard::autoReply});
    StoreSettingsSection *s = o.section;
    s->closeHoursBox()->setCurrentIndex(s->closeHoursBox()->findData(48));
    Q_EMIT s->closeHoursBox()->activated(s->closeHoursBox()->currentIndex());
    QTest::mouseClick(s->autoReplySwitch(), Qt::LeftButton);
    s->save();
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving(), kWaitMs);
    QVERIFY(!s->dirty());
    QCOMPARE(s->applied()->autoCloseHours(), 48);
    QVERIFY(!s->applied()->autoReply.enabled);
    // QJsonObject keeps its keys sorted, so this order comparison is stable: both changed groups,
    // nothing else.
    QCOMPARE(puts().last().toObject().keys(), (QStringList{u"auto_reply"_s, u"inbox"_s}));
}

void TestStoreSection::noInboxNeverSent()
{
    // No inbox group and no skip_keywords: the close block is hidden, and the keywords card shows
    // the update callout with the current version.
    setDocument(uR"({"shop":{"name":"晨光"},"auto_reply":{"greeting":"hi"}})"_s);
    Opened o = open({StoreCard::autoReply, StoreCard::replyRules});
    StoreSettingsSection *s = o.section;
    QVERIFY(!s->findChild<QWidget *>(u"storeCloseBlock"_s)->isVisible());
    QVERIFY(!s->closeHoursBox()->isVisible());
    // Without skip keywords: the update callout for the owner.
    auto *update = s->findChild<kit::Callout *>(u"storeKeywordsUpdate"_s);
    QVERIFY(update && update->isVisible());
    QCOMPARE(update->message(), u"目前 0.13.1。可以在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s);
    typeInto(s->greetingInput()->editor(), u"歡迎"_s);
    s->save();
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && !s->dirty(), kWaitMs);
    // The body holds auto_reply without skip_keywords and never an inbox key; absent messages go
    // out as empty strings.
    QCOMPARE(puts().last().toObject(),
             parse(uR"({"auto_reply":{"enabled":true,"greeting":"歡迎","handoff_message":"","fallback_message":""}})"_s));
}

void TestStoreSection::notifyFormByVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("withNotify");
    QTest::addColumn<bool>("roster");
    QTest::addColumn<bool>("updateCallout");
    // 0.9.5 gives the typed-ids form. 0.10.0 or later gives the roster, unless the document lacks
    // notify, which gives the typed form disabled under a callout.
    QTest::newRow("0.9.5: typed ids") << u"0.9.5"_s << true << false << false;
    QTest::newRow("0.10.0 without notify: callout") << u"0.10.0"_s << false << false << true;
    QTest::newRow("0.10.0: roster") << u"0.10.0"_s << true << true << false;
    QTest::newRow("0.13.1: roster") << u"0.13.1"_s << true << true << false;
}

void TestStoreSection::notifyFormByVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, withNotify);
    QFETCH(bool, roster);
    QFETCH(bool, updateCallout);
    if (!withNotify) {
        QJsonObject doc = parse(m_seedSettings);
        // Removing the notify group gives the 0.10.0 callout row.
        doc.remove("notify"_L1);
        setDocument(compact(doc));
    }
    setVersion(version);
    Opened o = open({StoreCard::notify});
    StoreSettingsSection *s = o.section;
    QCOMPARE(s->rosterForm(), roster);
    QCOMPARE(s->findChild<QWidget *>(u"storeNotifyNew"_s)->isVisible(), roster);
    QCOMPARE(s->findChild<QWidget *>(u"storeNotifyOld"_s)->isVisible(), !roster);
    if (!roster) {
        QCOMPARE(s->findChild<QWidget *>(u"storeNotifyUpdate"_s)->isVisible(), updateCallout);
        QCOMPARE(s->handoffIds()->editor()->isEnabled(), !updateCallout);
        QCOMPARE(s->notifyResourceSwitch()->isEnabled(), !updateCallout);
        // No roster request before 0.10.0.
        if (version == u"0.9.5"_s) {
            // Gives a roster request time to start, showing that none was made.
            QTest::qWait(200);
            QVERIFY(!s->staff() && !s->staffLoading());
        }
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(s->staff().has_value(), kWaitMs);
    auto *handoff = s->findChild<kit::StatusPill *>(u"storeHandoffPill"_s);
    QVERIFY(handoff->isVisible());
    // The pill counts the seeded staff, and the list shows them in the roster's order.
    QCOMPARE(handoff->label(), u"2 位員工"_s);
    QCOMPARE(handoff->tone(), kit::StatusTone::success);
    QStringList names;
    for (auto *t : s->findChild<QWidget *>(u"storeHandoffList"_s)->findChildren<kit::Text *>(u"storeRecipientName"_s))
        names << t->text();
    QCOMPARE(names, (QStringList{u"陳阿凱"_s, u"李曼蒂"_s}));
    // The seeded lists are empty: no advanced row.
    QVERIFY(!s->findChild<QWidget *>(u"storeAdvanced"_s)->isVisible());
    // Turning the booked-resource switch off shows the note.
    QVERIFY(!s->findChild<QWidget *>(u"storeOwnOffNote"_s)->isVisible());
    QTest::mouseClick(s->notifyResourceSwitch(), Qt::LeftButton);
    QVERIFY(s->findChild<QWidget *>(u"storeOwnOffNote"_s)->isVisible());
}

void TestStoreSection::legacyIdsAdvancedRow()
{
    // One typed id in a roster-form document makes the legacy advanced row appear.
    QJsonObject doc = parse(m_seedSettings);
    QJsonObject notify = doc.value("notify"_L1).toObject();
    notify.insert(u"handoff_user_ids"_s, kAnn);
    doc.insert(u"notify"_s, notify);
    setDocument(compact(doc));
    Opened o = open({StoreCard::notify});
    StoreSettingsSection *s = o.section;
    QVERIFY(s->rosterForm());
    QVERIFY(s->hasLegacyIds());
    QVERIFY(s->findChild<QWidget *>(u"storeAdvanced"_s)->isVisible());
    QCOMPARE(s->handoffIds()->text(), kAnn);
    // Emptied: the row stays until the change is saved.
    s->handoffIds()->setText(QString());
    QVERIFY(s->dirty());
    QVERIFY(s->findChild<QWidget *>(u"storeAdvanced"_s)->isVisible());
    s->save();
    QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && !s->dirty(), kWaitMs);
    QVERIFY(!s->findChild<QWidget *>(u"storeAdvanced"_s)->isVisible());
    QCOMPARE(puts().last().toObject().value("notify"_L1).toObject().value("handoff_user_ids"_L1).toString(), QString());
}

void TestStoreSection::loadReplyShapes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("error");
    // A missing or null settings field loads as an empty document without error; a list or a
    // string is a format error.
    QTest::newRow("no settings: an empty document") << u"{}"_s << QString();
    QTest::newRow("null settings: an empty document") << uR"({"settings":null})"_s << QString();
    QTest::newRow("settings as a list") << uR"({"settings":[1]})"_s << u"雲端客服回傳的設定格式不正確"_s;
    QTest::newRow("settings as text") << uR"({"settings":"晨光"})"_s << u"雲端客服回傳的設定格式不正確"_s;
}

void TestStoreSection::loadReplyShapes()
{
    QFETCH(QString, reply);
    QFETCH(QString, error);
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings_get_reply":)"_s + reply + u"}"_s));
    Opened o = open({StoreCard::shop});
    StoreSettingsSection *s = o.section;
    if (error.isEmpty()) {
        QVERIFY(!s->loadError());
        QVERIFY(s->applied());
        QCOMPARE(s->nameField()->text(), QString());
        return;
    }
    QCOMPARE(s->loadError().value_or(QString()), error);
    QVERIFY(!s->applied());
    QVERIFY(testsupport::byText(s, error));
    // A retry once the Worker answers properly loads the document.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'switches'"_s));
    auto *retry = testsupport::byText<QAbstractButton>(s, u"重試"_s);
    QVERIFY(retry);
    testsupport::click(retry);
    QTRY_VERIFY_WITH_TIMEOUT(s->applied().has_value(), kWaitMs);
    QVERIFY(!s->loadError());
    QCOMPARE(s->nameField()->text(), s->applied()->shop.name);
    QVERIFY(!s->applied()->shop.name.isEmpty());
}

void TestStoreSection::hoursPreview()
{
    {
        Opened o = open({StoreCard::shop});
        StoreSettingsSection *s = o.section;
        // Fourteen preview lines, the first marked as today, shown in two columns at the default
        // 1100 width.
        QTRY_VERIFY_WITH_TIMEOUT(s->hours().has_value(), kWaitMs);
        QVERIFY(s->hours()->configured);
        const QStringList lines = s->hours()->lines();
        QCOMPARE(lines.size(), 14);
        QVERIFY(lines.first().contains(u"今天"_s));
        auto *view = s->findChild<settings::HoursPreviewView *>();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->columns(), 2);
        auto shown = view->findChildren<settings::HoursLine *>();
        QCOMPARE(shown.size(), 14);
        QVERIFY(shown.first()->today());
        QVERIFY(s->findChild<QWidget *>(u"storeKbHours"_s)->isVisible());
    }
    // Three lines stay in one column; four at 440 or more take two.
    QVERIFY(!settings::HoursPreviewView::twoColumns(2000, 3));
    QVERIFY(settings::HoursPreviewView::twoColumns(440, 4));
    QVERIFY(!settings::HoursPreviewView::twoColumns(439, 4));
    {
        // A preview that is not configured shows the empty state with a set-up action and no edit
        // action.
        QVERIFY(m_standin->setKv(u"hours_preview"_s, uR"({"configured":false,"text":""})"_s));
        Opened o = open({StoreCard::shop});
        StoreSettingsSection *s = o.section;
        QTRY_VERIFY_WITH_TIMEOUT(s->hours().has_value(), kWaitMs);
        QVERIFY(s->findChild<QWidget *>(u"storeHoursEmpty"_s)->isVisible());
        QVERIFY(s->findChild<QWidget *>(u"storeHoursSetUp"_s)->isVisible());
        QVERIFY(!s->findChild<QWidget *>(u"storeHoursEdit"_s)->isVisible());
    }
    {
        // A 404 means the preview route is absent: previewMissing rather than an error, the hours
        // block hidden, the plain note shown.
        QVERIFY(m_standin->setKv(u"switches"_s, uR"({"hours_preview":404})"_s));
        Opened o = open({StoreCard::shop});
        StoreSettingsSection *s = o.section;
        QTRY_VERIFY_WITH_TIMEOUT(s->previewMissing(), kWaitMs);
        QVERIFY(!s->hoursError());
        QVERIFY(!s->findChild<QWidget *>(u"storeHoursBlock"_s)->isVisible());
        QVERIFY(s->findChild<QWidget *>(u"storeKbPlain"_s)->isVisible());
    }
    {
        // A 500 shows the hours error, yet a name edit still saves.
        QVERIFY(m_standin->setKv(u"switches"_s, uR"({"hours_preview":500})"_s));
        Opened o = open({StoreCard::shop});
        StoreSettingsSection *s = o.section;
        QTRY_VERIFY_WITH_TIMEOUT(s->hoursError().has_value(), kWaitMs);
        QVERIFY(s->findChild<QWidget *>(u"storeHoursError"_s)->isVisible());
        // A failed side load never blocks editing or saving.
        type(s->nameField()->editor(), u"晨光"_s);
        s->save();
        QTRY_VERIFY_WITH_TIMEOUT(!s->saving() && !s->dirty(), kWaitMs);
    }
}

void TestStoreSection::lineCard()
{
    // Connected with a bot: the title is the bot's display name, the webhook pill reads enabled,
    // manage is shown and connect is hidden.
    Opened o = open({StoreCard::line});
    StoreSettingsSection *s = o.section;
    QTRY_VERIFY_WITH_TIMEOUT(s->lineStatus().has_value(), kWaitMs);
    auto *title = s->findChild<kit::Text *>(u"storeLineTitle"_s);
    QTRY_VERIFY(title);
    QCOMPARE(title->text(), u"晨光美學沙龍"_s);
    QCOMPARE(s->findChild<kit::StatusPill *>(u"storeWebhookPill"_s)->label(), u"Webhook 已啟用"_s);
    QVERIFY(s->findChild<QWidget *>(u"storeLineManage"_s)->isVisible());
    QVERIFY(!s->findChild<QWidget *>(u"storeLineConnect"_s)->isVisible());

    // Connected without a bot or a webhook.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":true})"_s));
    QTest::mouseClick(s->findChild<QAbstractButton *>(u"storeLineRefresh"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s->lineLoading() && !s->lineStatus()->bot, kWaitMs);
    QTRY_COMPARE(s->findChild<kit::Text *>(u"storeLineTitle"_s)->text(), u"LINE 官方帳號"_s);
    // findChild returns null here, so the row was removed, not hidden.
    QVERIFY(!s->findChild<kit::Text *>(u"storeLineLine"_s));
    QCOMPARE(s->findChild<kit::StatusPill *>(u"storeWebhookPill"_s)->label(), u"Webhook 未啟用"_s);

    // Not connected.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
    QTest::mouseClick(s->findChild<QAbstractButton *>(u"storeLineRefresh"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s->lineLoading() && !s->lineStatus()->configured, kWaitMs);
    QTRY_COMPARE(s->findChild<kit::Text *>(u"storeLineTitle"_s)->text(), u"尚未連接"_s);
    QVERIFY(s->findChild<QWidget *>(u"storeLineConnect"_s)->isVisible());
}

void TestStoreSection::lateAnswersDropped()
{
    const QString route = u"PUT /v1/settings"_s;
    // Held before open; open sends only the GET, so the save's PUT is what gets held.
    QVERIFY(m_standin->holdNext(route));
    Opened o = open({StoreCard::shop, StoreCard::notify});
    type(o.section->nameField()->editor(), u"晨光"_s);
    o.section->save();
    // The Worker has the change; its answer is held back.
    QTRY_COMPARE_WITH_TIMEOUT(puts().size(), 1, kWaitMs);
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    QPointer<StoreSettingsSection> gone = o.section;
    QPointer<kit::UnsavedBar> bar = o.section->bar();
    // Deleting the host deletes the section and its bar before the answer arrives.
    o.host.reset();
    QVERIFY(gone.isNull());
    QVERIFY(bar.isNull());
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // Releasing the answer afterwards raises no notice anywhere.
    QCOMPARE(kit::floatingNoticeText(nullptr), QString());
}

// A wheel turn over the auto-close choice while the page scrolls leaves the
// settings unchanged.
void TestStoreSection::wheelLeavesTheSettings()
{
    Opened o = open({StoreCard::autoReply});
    StoreSettingsSection *s = o.section;
    QVERIFY(s->applied());
    // The close-hours box must be among the value controls the wheel check visits.
    QVERIFY(testsupport::valueControls(o.host.get()).contains(s->closeHoursBox()));
    // The helper returns one message per control a wheel turn changed; an empty list and a clean
    // dirty flag mean none did.
    const QStringList faults = testsupport::wheelOverValueControls(o.host.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QVERIFY(!s->dirty());
}

void TestStoreSection::screenshots()
{
    // Skipped unless the variable names an output directory.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Restores the light theme even when a QVERIFY returns early from the loop.
    const auto guard = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    struct Shot {
        QString name;
        QString section;
        QString version;
        bool oldDoc = false;
        bool failing = false;
    };
    // oldDoc drops skip_keywords to show the update callout; failing makes the save answer 500 so
    // the error bar can be captured.
    const QList<Shot> shots{{u"shop"_s, u"shop"_s, u"0.13.1"_s},
                            {u"replyRules"_s, u"replyRules"_s, u"0.13.1"_s},
                            {u"replyRules-update"_s, u"replyRules"_s, u"0.12.3"_s, true},
                            {u"autoReply-error"_s, u"autoReply"_s, u"0.13.1"_s, false, true},
                            {u"notify-roster"_s, u"notify"_s, u"0.13.1"_s},
                            {u"notify-typed"_s, u"notify"_s, u"0.9.5"_s}};
    // Two themes by two widths by six shots gives 24 files.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1100, 700}) {
            for (const Shot &shot : shots) {
                // init and cleanup are called by hand because the whole loop runs inside one slot.
                init();
                if (shot.oldDoc) {
                    QJsonObject doc = parse(m_seedSettings);
                    QJsonObject autoReply = doc.value("auto_reply"_L1).toObject();
                    autoReply.remove("skip_keywords"_L1);
                    doc.insert(u"auto_reply"_s, autoReply);
                    setDocument(compact(doc));
                }
                if (shot.failing)
                    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings_put":500})"_s));
                setVersion(shot.version);
                QWidget window;
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                auto *page = new pages::StoreSectionPage(m_owner.controller.get(), shot.section, {});
                layout->addWidget(page);
                window.resize(width, 1000);
                window.show();
                StoreSettingsSection *s = page->editor();
                QTRY_VERIFY_WITH_TIMEOUT(s->applied().has_value(), kWaitMs);
                QTRY_VERIFY_WITH_TIMEOUT(!s->hoursLoading() && !s->staffLoading() && !s->lineLoading(), kWaitMs);
                if (shot.failing) {
                    typeInto(s->greetingInput()->editor(), u"歡迎加入晨光美學沙龍！"_s);
                    s->save();
                    QTRY_VERIFY_WITH_TIMEOUT(!s->saving(), kWaitMs);
                    // syncBar and finishAnimation put the error bar in its final state before the
                    // grab.
                    s->syncBar();
                    s->bar()->finishAnimation();
                }
                QTest::qWait(150);
                // For example: store-shop-1100-light.png.
                const QString file = dir + u"/store-"_s + shot.name + u"-"_s + QString::number(width)
                                     + (dark ? u"-dark.png"_s : u"-light.png"_s);
                QVERIFY(window.grab().save(file));
                cleanup();
            }
        }
    }
}

// QTEST_MAIN creates the QApplication the widgets need. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestStoreSection)
#include "tst_store_section.moc"
