// The LINE connection page driven with Qt Test against the stand-in: the
// owner connects, is told what went wrong, and disconnects; a manager sees
// the state and the owner-only notice; the states LINE can report; and the
// page's place in the home shell. Screenshots on request (RAVOSK_SHOTS_DIR).
#include "canned_http_server.h"
#include "core/workspace_controller.h"
#include "features/line/public/line_connect_page.h"
#include "features/line/line_credential_form.h"
#include "pages/placeholder_page.h"
#include "screens/home_setup_wizard.h"
#include "screens/home_shell.h"
#include "screens/setup_wizard.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/line/line_guide.h"
#include "widgets/shell/picture_source.h"
#include "late_answer.h"
#include "theme/metrics.h"
#include "user_input.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

using testsupport::Member;

namespace {

// Upper bound for the asynchronous waits in this file that pass a timeout. A stuck answer fails a
// case instead of hanging the run.
constexpr int kWaitMs = 20000;

// A 32-character secret. formHintsAndEmptyFields checks the length hint against 31 and 33
// characters, and the screenshots use 30 to get a refusal.
const QString kSecret = u"0123456789abcdef0123456789abcdef"_s;
const QString kToken = u"Xk3vQ9Lm2Pz7Rt5Yw8Bn1Cd4Fg6Hj0Kl+Mn/Op=Qr7St9Uv2Wx4Yz6Ab8Cd0Ef2Gh4Ij6Kl8=="_s;

// Collects the labels of every StatusPill under page, shown or hidden, because findChildren does
// not look at visibility.
QStringList pillLabels(const QWidget *page)
{
    QStringList labels;
    for (const kit::StatusPill *pill : page->findChildren<kit::StatusPill *>())
        labels << pill->label();
    return labels;
}

// Returns the first child with that object name only when isVisible() is true, which also needs
// its ancestors to be shown. Otherwise it returns nullptr, so one call checks both presence and
// visibility.
template <typename T = QWidget>
T *shown(const QWidget *page, const QString &name)
{
    T *w = page->findChild<T *>(name);
    return w && w->isVisible() ? w : nullptr;
}

QAbstractButton *button(const QWidget *page, const QString &name)
{
    return shown<QAbstractButton>(page, name);
}

} // namespace

class TestLinePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ownerConnectsAndDisconnects();
    void formHintsAndEmptyFields();
    void managerSeesStateAndNotice();
    void statesLineReports_data();
    void statesLineReports();
    void loadFailureAndRetry();
    void failuresShowNotices();
    void closedPageDropsAnswers();
    void avatar();
    void failedTestText_data();
    void failedTestText();
    void shellOpensTheLinePage();
    void pullInSettingsLoadsOnce_data();
    void pullInSettingsLoadsOnce();
    void fullPage();
    void wizardWithoutShellOpensThePage();
    void screenshots();

private:
    Member signIn(const QString &email);
    // Shows a LineConnectPage at width by 1400 and waits until a status is loaded and no load is
    // running. Cases therefore start from a settled page.
    std::unique_ptr<pages::LineConnectPage> openPage(core::WorkspaceController *controller, int width = 1200);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    Member m_manager;
};

Member TestLinePage::signIn(const QString &email)
{
    return testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
}

void TestLinePage::initTestCase()
{
    // Fixes the light theme for the run. Cases that switch to dark restore it, so screenshots and
    // later cases start light.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = signIn(u"owner@example.com"_s);
    // Both sessions are kept for the whole run. A case picks its user by which controller it hands
    // to the page.
    m_manager = signIn(u"manager@example.com"_s);
}

void TestLinePage::cleanupTestCase()
{
    m_owner.reset();
    m_manager.reset();
    m_standin.reset();
}

void TestLinePage::init()
{
    // Drops every stored 'line' row, so each case starts from the seeded record unless it writes
    // one with setKv.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'line'"_s));
}

void TestLinePage::cleanup()
{
    // Undoes the 'draft' status that loadFailureAndRetry and failuresShowNotices set. Without it,
    // a case that fails before its own reset would leave later cases with no Worker.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'deployed' WHERE id = 1"_s));
    // Dialogs left open by a failed case.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
    }
}

std::unique_ptr<pages::LineConnectPage> TestLinePage::openPage(core::WorkspaceController *controller, int width)
{
    auto page = std::make_unique<pages::LineConnectPage>(controller, true);
    page->resize(width, 1400);
    page->show();
    // waitOrFail fails the case with the given text when the page has not loaded within kWaitMs.
    testsupport::waitOrFail([&] { return page->status().has_value() && !page->loading(); },
                            kWaitMs, "the LINE page did not load");
    return page;
}

void TestLinePage::ownerConnectsAndDisconnects()
{
    // A record that is not configured but has leftover fields must still show as not connected,
    // with the connect layout and the steps card.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false,"channel":"old","webhook":{"endpoint":"","active":false}})"_s));
    auto page = openPage(m_owner.controller.get());
    QVERIFY(page->isOwner());
    QVERIFY(!page->connected());
    QVERIFY(page->connectLayout());
    QVERIFY(shown(page.get(), u"lineConnectLayout"_s));
    QVERIFY(!shown(page.get(), u"lineOwnerOnly"_s));
    QVERIFY(shown(page.get(), u"lineStepsCard"_s));
    QVERIFY(pillLabels(page.get()).contains(u"尚未連接"_s));
    QVERIFY(page->secretField()->isVisible());
    QCOMPARE(page->findChild<kit::CopyField *>(u"lineWebhookUrl"_s)->value(),
             m_standin->baseUrl() + u"/w/1/webhook"_s);
    // With both fields empty the save button is disabled.
    QVERIFY(!page->saveButton()->isEnabled());

    // LINE refuses the token: the refusal with the checklist; the fields keep their text.
    QTest::keyClicks(page->secretField()->editor(), kSecret);
    QTest::keyClicks(page->tokenField()->editor(), u"short-token"_s);
    QVERIFY(page->saveButton()->isEnabled());
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // The click sets saving synchronously and disables the form, before any answer arrives.
    QVERIFY(page->saving());
    QVERIFY(!page->secretField()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->saving(), kWaitMs);
    QVERIFY(page->verifyFailed());
    // The same text saveFailure gives in the API test for LINE's 401 refusal. It is the one text
    // the page shows with the refusal checklist.
    QCOMPARE(*page->saveError(),
             u"LINE 驗證失敗：Channel access token 無效或已失效（LINE 回應 401 Authentication failed）"_s);
    auto *refusal = shown<kit::Callout>(page.get(), u"lineSaveError"_s);
    QVERIFY(refusal);
    QVERIFY(refusal->message().startsWith(u"請確認：\n・Channel access token 是「長期（long-lived）」token"_s));
    // Both fields keep what was typed, so the owner can fix one value without pasting both again.
    QCOMPARE(page->secretField()->text(), kSecret);
    QCOMPARE(page->tokenField()->text(), u"short-token"_s);
    QVERIFY(!page->connected());

    // A good token, saved with Enter in the token field.
    page->tokenField()->editor()->setText(kToken);
    page->tokenField()->editor()->setFocus();
    QTest::keyClick(page->tokenField()->editor(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(page->justSaved(), kWaitMs);
    QVERIFY(page->connected());
    QVERIFY(!page->saveError());
    QVERIFY(!page->editing());
    // The floating notice names the bot from the save's reply.
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已連接 LINE 官方帳號「晨光美學沙龍」"_s);
    // After a successful save both fields are emptied and the form is hidden.
    QVERIFY(page->secretField()->text().isEmpty() && page->tokenField()->text().isEmpty());
    QVERIFY(page->lastTest() && page->lastTest()->success);
    QVERIFY(shown(page.get(), u"lineTestResult"_s));
    QVERIFY(shown(page.get(), u"lineFinalSettings"_s));
    QVERIFY(shown(page.get(), u"lineManageLayout"_s));
    QVERIFY(!page->secretField()->isVisible());
    // A new channel's webhook is off until the owner turns it on at LINE.
    QVERIFY(pillLabels(page.get()).contains(u"Webhook 未啟用"_s));
    QVERIFY(shown(page.get(), u"lineWebhookOff"_s));
    // LINE's test delivery arrived, but with the switch off no customer's
    // message will: the test's note must not say they do.
    const QString testNote = shown<kit::Callout>(page.get(), u"lineTestResult"_s)->message();
    QVERIFY2(!testNote.contains(u"LINE 已經可以把顧客的訊息送到你的雲端客服"_s), qPrintable(testNote));
    QVERIFY2(testNote.contains(u"Webhook 開啟後"_s), qPrintable(testNote));
    // The controller's cloud status catches up on its own after the save, hence QTRY rather than a
    // plain check.
    QTRY_VERIFY_WITH_TIMEOUT(m_owner.controller->cloud() && m_owner.controller->cloud()->lineConfigured, kWaitMs);

    // The update form opens and closes with the toggle; cancel empties it.
    QTest::mouseClick(button(page.get(), u"lineEditToggle"_s), Qt::LeftButton);
    QVERIFY(page->editing());
    QVERIFY(page->secretField()->isVisible());
    QVERIFY(button(page.get(), u"lineFormCancel"_s));
    QTest::keyClicks(page->secretField()->editor(), u"abc"_s);
    // Cancel closes the form and discards the three letters typed, so reopening starts empty.
    QTest::mouseClick(button(page.get(), u"lineFormCancel"_s), Qt::LeftButton);
    QVERIFY(!page->editing());
    QVERIFY(page->secretField()->text().isEmpty());
    QVERIFY(!page->secretField()->isVisible());

    // Cancel in the dialog sends nothing.
    QTest::mouseClick(button(page.get(), u"lineDisconnect"_s), Qt::LeftButton);
    kit::AppDialog *dialog = nullptr;
    // The dialog opens asynchronously and is a child of the page's window, so it is polled for
    // there by its object name.
    QTRY_VERIFY((dialog = page->window()->findChild<kit::AppDialog *>(u"lineDisconnectDialog"_s)) != nullptr);
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"lineDisconnectCancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!page->window()->findChild<kit::AppDialog *>(u"lineDisconnectDialog"_s));
    QVERIFY(!page->disconnecting());
    // Waits 200 ms so a request sent by mistake would have time to land. The stored record must
    // still say configured.
    QTest::qWait(200);
    QVERIFY(page->connected());
    QVERIFY(m_standin->sqlText(u"SELECT json FROM kv WHERE name = 'line'"_s)->contains(u"\"configured\":true"_s));

    // Yes disconnects, clears the test and the final settings, and reads again.
    QTest::mouseClick(button(page.get(), u"lineDisconnect"_s), Qt::LeftButton);
    QTRY_VERIFY((dialog = page->window()->findChild<kit::AppDialog *>(u"lineDisconnectDialog"_s)) != nullptr);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"lineDisconnectConfirm"_s), Qt::LeftButton);
    // Disconnecting is followed by a fresh read. The three flags all clear only after both have
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(!page->connected() && !page->loading() && !page->disconnecting(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已中斷 LINE 連接"_s);
    QVERIFY(!page->lastTest());
    QVERIFY(!page->justSaved());
    QVERIFY(!shown(page.get(), u"lineTestResult"_s));
    QVERIFY(!shown(page.get(), u"lineFinalSettings"_s));
    QVERIFY(page->connectLayout());
    // The controller's cloud status follows the disconnect, as it did the save.
    QTRY_VERIFY_WITH_TIMEOUT(m_owner.controller->cloud() && !m_owner.controller->cloud()->lineConfigured, kWaitMs);
}

void TestLinePage::formHintsAndEmptyFields()
{
    // Not connected, so the owner sees the form.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
    auto page = openPage(m_owner.controller.get());
    QVERIFY(page->connectLayout());
    QLineEdit *secret = page->secretField()->editor();
    // Masked until the eye is pressed.
    QCOMPARE(secret->echoMode(), QLineEdit::Password);
    auto *form = page->findChild<pages::LineCredentialForm *>();
    QCOMPARE(form->secretEye()->toolTip(), u"顯示"_s);
    QTest::mouseClick(form->secretEye(), Qt::LeftButton);
    QCOMPARE(secret->echoMode(), QLineEdit::Normal);
    QCOMPARE(form->secretEye()->toolTip(), u"隱藏"_s);

    // The hint shows for 31 and 33 characters and hides for exactly 32. It also hides for 32 with
    // blanks around, for empty text and for only blanks, so the length is judged on the trimmed
    // text and only when there is some.
    const struct {
        QString text;
        bool hint;
    } cases[] = {
        {kSecret.left(31), true}, {kSecret + u"0"_s, true}, {kSecret, false},
        {u"  "_s + kSecret + u" "_s, false}, {QString(), false}, {u"   "_s, false},
    };
    for (const auto &c : cases) {
        secret->setText(c.text);
        QVERIFY2(page->secretHint()->isVisible() == c.hint, qPrintable(c.text));
    }

    // Enter with the secret empty: the message, nothing sent.
    secret->clear();
    QTest::keyClicks(page->tokenField()->editor(), kToken.left(10));
    QTest::keyClick(page->tokenField()->editor(), Qt::Key_Return);
    QVERIFY(!page->saving());
    QCOMPARE(*page->saveError(), u"請貼上 Channel secret 與 Channel access token"_s);
    QVERIFY(!page->verifyFailed());
    auto *error = shown<kit::Callout>(page.get(), u"lineSaveError"_s);
    QVERIFY(error);
    QCOMPARE(error->message(), u"請貼上 Channel secret 與 Channel access token"_s);
    // A short wait, then the store is checked so a stray request would show as a changed record.
    QTest::qWait(200);
    QVERIFY(!page->connected());
    QVERIFY(m_standin->sqlText(u"SELECT json FROM kv WHERE name = 'line'"_s)->contains(u"\"configured\":false"_s));

    // A 31-letter secret still saves (LINE's test then fails and says why).
    secret->setText(kSecret.left(31));
    page->tokenField()->editor()->setText(kToken);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->justSaved(), kWaitMs);
    QVERIFY(page->lastTest() && !page->lastTest()->success);
    auto *test = shown<kit::Callout>(page.get(), u"lineTestResult"_s);
    QVERIFY(test);
    QVERIFY(test->message().contains(u"\n原因：簽章驗證失敗（HTTP 401）\n"_s));
}

void TestLinePage::managerSeesStateAndNotice()
{
    // init left the seeded record, so the manager sees a connected channel with the webhook on.
    auto page = openPage(m_manager.controller.get());
    QVERIFY(!page->isOwner());
    QVERIFY(page->connected());
    QVERIFY(!page->connectLayout());
    QVERIFY(shown(page.get(), u"lineOwnerOnly"_s));
    QCOMPARE(shown<kit::Callout>(page.get(), u"lineOwnerOnly"_s)->message(),
             u"只有店主可以連接、更換或中斷 LINE 官方帳號；你可以查看狀態與重新測試。"_s);
    // Managers get the retest button but neither the edit toggle nor disconnect, and no form.
    QVERIFY(button(page.get(), u"lineRetest"_s));
    QVERIFY(!button(page.get(), u"lineEditToggle"_s));
    QVERIFY(!button(page.get(), u"lineDisconnect"_s));
    QVERIFY(!page->secretField()->isVisible());
    QVERIFY(pillLabels(page.get()).contains(u"Webhook 已啟用"_s));
    // The final settings show here only on the "off" row of statesLineReports, and the seeded
    // webhook is on.
    QVERIFY(!shown(page.get(), u"lineFinalSettings"_s));

    QTest::mouseClick(button(page.get(), u"lineRetest"_s), Qt::LeftButton);
    // testing is set synchronously by the click.
    QVERIFY(page->testing());
    // The retest reads the status again afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!page->testing() && page->lastTest() && !page->loading(), kWaitMs);
    QVERIFY(page->lastTest()->success);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"Webhook 測試成功"_s);
    QVERIFY(shown(page.get(), u"lineTestResult"_s));
    QCOMPARE(shown<kit::Callout>(page.get(), u"lineTestResult"_s)->message(),
             u"LINE 已經可以把顧客的訊息送到你的雲端客服。"_s);

    // A shop that is not connected: the state, the notice, the address and
    // the collapsed guide; no form.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading() && !page->connected(), kWaitMs);
    QVERIFY(!page->connectLayout());
    QVERIFY(shown(page.get(), u"lineOwnerOnly"_s));
    QVERIFY(shown(page.get(), u"lineManageLayout"_s));
    QVERIFY(shown(page.get(), u"lineWebhookUrl"_s));
    QVERIFY(!page->secretField()->isVisible());
    QVERIFY(!button(page.get(), u"lineRetest"_s));
    auto *guide = page->findChild<widgets::LineGuideExpander *>();
    // For a manager the guide starts collapsed and opens with its toggle.
    QVERIFY(guide && !guide->expanded());
    QTest::mouseClick(guide->toggle(), Qt::LeftButton);
    QVERIFY(guide->expanded());
    QVERIFY(shown(page.get(), u"lineGuide"_s));
}

void TestLinePage::statesLineReports_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("pill");
    // Set up by the rows below; the texts under lineEndpointFact must include it.
    QTest::addColumn<QString>("endpoint");  // the fact under the divider
    QTest::addColumn<bool>("webhookOff");
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<bool>("finalSettings");
    const QString own = u"http://127.0.0.1:PORT/w/1/webhook"_s;
    // clang-format off
    QTest::newRow("on, own address") << uR"({"configured":true,"bot":{"display_name":"晨光"},"webhook":{"endpoint":"OWN","active":true}})"_s
        << u"Webhook 已啟用"_s << own << false << false << false;
    // An endpoint that differs from the own address only by a trailing slash is not a mismatch.
    // The off webhook shows both its notice and the final settings.
    QTest::newRow("off") << uR"({"configured":true,"bot":{"display_name":"晨光"},"webhook":{"endpoint":"OWN/","active":false}})"_s
        << u"Webhook 未啟用"_s << own + u"/"_s << true << false << true;
    // A null webhook gives the "cannot get status" pill and a dash for the endpoint.
    QTest::newRow("no webhook object") << uR"({"configured":true,"bot":{"display_name":"晨光"},"webhook":null})"_s
        << u"Webhook 無法取得狀態"_s << u"—"_s << false << false << false;
    // An endpoint elsewhere shows as a mismatch, with the address as LINE reports it.
    QTest::newRow("other address") << uR"({"configured":true,"webhook":{"endpoint":"https://old.example/hook","active":true}})"_s
        << u"Webhook 已啟用"_s << u"https://old.example/hook"_s << false << true << false;
    // An empty endpoint shows a dash and is not counted as a mismatch.
    QTest::newRow("empty endpoint") << uR"({"configured":true,"webhook":{"endpoint":"","active":true}})"_s
        << u"Webhook 已啟用"_s << u"—"_s << false << false << false;
    // clang-format on
}

void TestLinePage::statesLineReports()
{
    QFETCH(QString, line);
    QFETCH(QString, endpoint);
    const QString own = m_standin->baseUrl() + u"/w/1/webhook"_s;
    // QString::replace changes its object in place. Copying first keeps line intact for the
    // display_name check at the end.
    QVERIFY(m_standin->setKv(u"line"_s, QString(line).replace(u"OWN"_s, own)));
    auto page = openPage(m_owner.controller.get());
    QVERIFY(page->connected());
    QVERIFY(!page->justSaved());
    const QStringList pills = pillLabels(page.get());
    QVERIFY(pills.contains(u"已連接"_s));
    QFETCH(QString, pill);
    QVERIFY2(pills.contains(pill), qPrintable(pills.join(u", "_s)));
    // The endpoint line is checked among all Text widgets under lineEndpointFact, after swapping
    // the placeholder address for the real one.
    auto *fact = page->findChild<QWidget *>(u"lineEndpointFact"_s);
    QVERIFY(fact);
    QStringList texts;
    for (const kit::Text *t : fact->findChildren<kit::Text *>())
        texts << t->text();
    QVERIFY2(texts.contains(QString(endpoint).replace(u"http://127.0.0.1:PORT"_s, m_standin->baseUrl())),
             qPrintable(texts.join(u" | "_s)));
    QTEST(shown(page.get(), u"lineWebhookOff"_s) != nullptr, "webhookOff");
    QTEST(shown(page.get(), u"lineEndpointMismatch"_s) != nullptr, "mismatch");
    QTEST(shown(page.get(), u"lineFinalSettings"_s) != nullptr, "finalSettings");
    // Without a name the card says what it is.
    if (!line.contains(u"display_name"_s))
        QCOMPARE(page->findChild<QWidget *>(u"lineStatusHero"_s)->accessibleName(), u"LINE 官方帳號"_s);
}

void TestLinePage::loadFailureAndRetry()
{
    // A shop whose Worker answers nothing useful: the error state, then a retry.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'draft' WHERE id = 1"_s));
    auto page = std::make_unique<pages::LineConnectPage>(m_owner.controller.get(), true);
    page->resize(1000, 900);
    page->show();
    QVERIFY(shown(page.get(), u"lineLoading"_s));
    QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWaitMs);
    QVERIFY(!page->status());
    QVERIFY(shown(page.get(), u"lineLoadError"_s));
    QCOMPARE(*page->error(), u"這個店家還沒有雲端客服"_s);
    // Deployed again before Retry, so the retry can succeed.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'deployed' WHERE id = 1"_s));
    QTest::mouseClick(button(page.get(), u"lineRetry"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->status().has_value() && !page->loading(), kWaitMs);
    QVERIFY(!page->error());
    QVERIFY(!shown(page.get(), u"lineLoadError"_s));

    // A failure with a status on screen keeps the status and shows no error.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'draft' WHERE id = 1"_s));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    QVERIFY(shown(page.get(), u"lineLoadingBar"_s));
    QVERIFY(!page->refreshButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
    QVERIFY(page->error());
    QVERIFY(page->status() && page->connected());
    QVERIFY(!shown(page.get(), u"lineLoadError"_s));
    QVERIFY(shown(page.get(), u"lineStatusHero"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'deployed' WHERE id = 1"_s));
}

void TestLinePage::failuresShowNotices()
{
    // The first retest succeeds, so the failures below can be compared with a test result already
    // shown.
    auto page = openPage(m_owner.controller.get());
    QVERIFY(page->connected());
    QTest::mouseClick(button(page.get(), u"lineRetest"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->testing() && page->lastTest() && !page->loading(), kWaitMs);

    // The Worker stops answering: the failures are told, the state stays.
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET status = 'draft' WHERE id = 1"_s));
    QTest::mouseClick(button(page.get(), u"lineRetest"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->testing(), kWaitMs);
    // A failed retest is told through the notice with its own prefix. The earlier successful
    // result stays as lastTest and nothing is read again.
    QCOMPARE(kit::floatingNoticeText(page.get()), u"測試失敗：這個店家還沒有雲端客服"_s);
    QVERIFY(page->lastTest() && page->lastTest()->success);
    QVERIFY(!page->loading());

    QTest::mouseClick(button(page.get(), u"lineDisconnect"_s), Qt::LeftButton);
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = page->window()->findChild<kit::AppDialog *>(u"lineDisconnectDialog"_s)) != nullptr);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"lineDisconnectConfirm"_s), Qt::LeftButton);
    QVERIFY(page->disconnecting());
    QTRY_VERIFY_WITH_TIMEOUT(!page->disconnecting(), kWaitMs);
    // A failed disconnect keeps the page connected and keeps the last test, and it does not start
    // a new read.
    QCOMPARE(kit::floatingNoticeText(page.get()), u"中斷連接失敗：這個店家還沒有雲端客服"_s);
    QVERIFY(page->connected());
    QVERIFY(page->lastTest());
    QVERIFY(!page->loading());  // not read again
}

void TestLinePage::closedPageDropsAnswers()
{
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
    auto host = std::make_unique<QWidget>();
    host->resize(1100, 900);
    // The page is parented to host. floatingNoticeText(host) would see a notice the page raised
    // after being deleted.
    auto *page = new pages::LineConnectPage(m_owner.controller.get(), true, host.get());
    page->resize(1100, 900);
    host->show();
    QTRY_VERIFY_WITH_TIMEOUT(page->status().has_value() && !page->loading(), kWaitMs);
    page->secretField()->editor()->setText(kSecret);
    page->tokenField()->editor()->setText(kToken);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    QVERIFY(page->saving());
    // Deleted while the save is in flight. Waiting one second and finding no notice on host shows
    // the answer was dropped.
    delete page;
    // Whatever comes back finds nobody to tell (and nothing to touch).
    QTest::qWait(1000);
    QVERIFY(kit::floatingNoticeText(host.get()).isEmpty());
}

void TestLinePage::avatar()
{
    // An 8 by 8 red PNG served at /bot.png. Every other path gets HTML, so a non-picture answer
    // can be told apart.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    widgets::installPictureSource();
    testsupport::CannedHttpServer pictures;
    QVERIFY(pictures.listen());
    pictures.setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        if (r.target == "/bot.png")
            return testsupport::CannedHttpServer::Response{200, png, "image/png"};
        return testsupport::CannedHttpServer::Response{200, "<html>", "text/html"};
    });

    kit::ContactAvatar shown(u"晨光美學沙龍"_s, pictures.baseUrl() + u"/bot.png"_s, 56);
    QCOMPARE(shown.initial(), u"晨"_s);
    // The initial is there straight away, while the picture arrives later, hence QTRY.
    QTRY_VERIFY_WITH_TIMEOUT(shown.hasPicture(), kWaitMs);
    // Not a picture, not an address we fetch, or none: the letter stays.
    kit::ContactAvatar html(u"abc"_s, pictures.baseUrl() + u"/page"_s, 40);
    kit::ContactAvatar file(u"abc"_s, u"file:///etc/passwd"_s, 40);
    kit::ContactAvatar none(u"  "_s, QString(), 40);
    // Two requests are expected: /bot.png and /page. The file URL and the empty address are never
    // fetched. The short wait lets a late picture land before the three are checked.
    QTRY_COMPARE_WITH_TIMEOUT(pictures.requests().size(), 2, kWaitMs);
    QTest::qWait(100);
    QVERIFY(!html.hasPicture() && !file.hasPicture() && !none.hasPicture());
    // The initial is upper-cased. A name of only blanks has none.
    QCOMPARE(html.initial(), u"A"_s);
    QCOMPARE(none.initial(), QString());
    // The tint: a hash of the trimmed name's code points, kept to 31 bits,
    // over seven group colours; no name takes the settings colour.
    const QList<QPair<QString, QString>> tints{
        {u"A"_s, u"bookings"_s},           // 65 mod 7 = 2
        {u"ab"_s, u"reports"_s},           // 97 × 31 + 98 = 3105, mod 7 = 4
        {u"  ab "_s, u"reports"_s},        // trimmed first
        {u"晨光"_s, u"customers"_s},       // 26216 × 31 + 20809 = 833505, mod 7 = 1
        {u"a😀"_s, u"ai"_s},               // one code point, not two halves: 131519, mod 7 = 3
        {u"Velmora 官方帳號"_s, u"ai"_s},  // past 31 bits: 1873122303, mod 7 = 3
        {u"   "_s, u"settings"_s},
        {QString(), u"settings"_s},
    };
    for (const auto &[name, key] : tints)
        QCOMPARE(kit::ContactAvatar::tintKey(name), key);
}

void TestLinePage::failedTestText_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("middle");
    const QString start = u"LINE 無法把訊息送到你的雲端客服。"_s;
    // The reason goes on its own line after the fixed opening. A status of 0 adds nothing.
    QTest::newRow("reason only") << u"timeout"_s << 0 << QString() << start + u"\n原因：timeout"_s;
    // A positive status goes in brackets after the reason, and the detail on a further line.
    QTest::newRow("all") << u"timeout"_s << 504 << u"upstream"_s << start + u"\n原因：timeout（HTTP 504）\nupstream"_s;
    // With no reason, the status in brackets follows the opening directly.
    QTest::newRow("status only") << QString() << 500 << QString() << start + u"（HTTP 500）"_s;
    // A negative status is left out, like 0, while the detail still gets its line.
    QTest::newRow("negative status") << QString() << -1 << u"x"_s << start + u"\nx"_s;
    QTest::newRow("nothing") << QString() << 0 << QString() << start;
}

void TestLinePage::failedTestText()
{
    QFETCH(QString, reason);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(QString, middle);
    // Built positionally as success, status code, reason, detail. The test relies on this field
    // order of WebhookTestResult.
    const models::WebhookTestResult t{false, status, reason, detail};
    // Each text ends with the same fixed advice line.
    QCOMPARE(pages::LineConnectPage::failedTestText(t),
             middle + u"\n可以稍等幾秒後按「重新測試」；若持續失敗，請確認雲端客服已部署完成，或聯絡客服協助。"_s);
}

void TestLinePage::shellOpensTheLinePage()
{
    testsupport::Session session(m_standin->baseUrl(), nullptr);
    // signIn returns an empty string on success. select chooses workspace "1" before the shell is
    // built.
    QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    session.select(u"1"_s);
    auto home = std::make_unique<screens::HomeShell>(&session.auth());
    home->resize(1400, 860);
    home->show();
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
    shell->go(u"line.connect"_s);
    QCOMPARE(shell->currentId(), u"line.connect"_s);
    // In the shell the LINE page sits inside a CloudGuard. The page is the guard's child and
    // reports itself as embedded.
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    QVERIFY(guard);
    auto *line = qobject_cast<pages::LineConnectPage *>(guard->child());
    QVERIFY(line);
    QVERIFY(line->embedded());
    // The guard shows the page only once its cloud check allows it.
    QTRY_VERIFY_WITH_TIMEOUT(guard->view() == widgets::CloudGuard::View::page, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(line->status().has_value(), kWaitMs);
    QPointer<QWidget> first = shell->pageElement();
    // Another settings section replaces it; coming back makes it anew.
    shell->go(u"settings.shop"_s);
    QTRY_VERIFY(first.isNull());
    QVERIFY(pages::pageOf(shell->pageElement()));
    QCOMPARE(pages::pageOf(shell->pageElement())->section(), u"shop"_s);
    QPointer<QWidget> shop = shell->pageElement();
    // Moving between settings sections keeps the same page element, unlike the LINE entry.
    shell->go(u"settings.notify"_s);
    QCOMPARE(shell->pageElement(), shop.data());
    shell->go(u"line.connect"_s);
    auto *again = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    QVERIFY(again);
    // The settings page it replaced is gone, and the new line page reads anew.
    QTRY_VERIFY(shop.isNull());
    auto *lineAgain = qobject_cast<pages::LineConnectPage *>(again->child());
    QVERIFY(lineAgain);
    QTRY_VERIFY_WITH_TIMEOUT(lineAgain->status().has_value(), kWaitMs);
}

void TestLinePage::pullInSettingsLoadsOnce_data()
{
    QTest::addColumn<testsupport::Pull>("gesture");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::newRow("wheel at 1440") << testsupport::Pull::wheel << 1440 << false;
    QTest::newRow("drag at 1440, dark") << testsupport::Pull::drag << 1440 << true;
    QTest::newRow("wheel at 800, dark") << testsupport::Pull::wheel << 800 << true;
    QTest::newRow("drag at 800") << testsupport::Pull::drag << 800 << false;
    QTest::newRow("drag at 390") << testsupport::Pull::drag << 390 << false;
}

// In the settings page, pulling the LINE section down at its top asks the
// Worker once; pulls while that runs ask nothing; the turning circle goes
// when the answer is shown.
void TestLinePage::pullInSettingsLoadsOnce()
{
    QFETCH(testsupport::Pull, gesture);
    QFETCH(int, width);
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    // Restores the light theme when the case ends, even when a failed check returns early.
    const auto light = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    testsupport::Session session(m_standin->baseUrl(), nullptr);
    QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    session.select(u"1"_s);
    auto home = std::make_unique<screens::HomeShell>(&session.auth());
    QVERIFY(testsupport::showAt(home.get(), width));
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
    shell->go(u"line.connect"_s);
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    QVERIFY(guard);
    QTRY_VERIFY_WITH_TIMEOUT(guard->view() == widgets::CloudGuard::View::page, kWaitMs);
    auto *line = qobject_cast<pages::LineConnectPage *>(guard->child());
    QVERIFY(line);
    QTRY_VERIFY_WITH_TIMEOUT(line->status().has_value() && !line->loading(), kWaitMs);
    kit::PageBody *body = line->body();
    QVERIFY(body && body->canRefresh());
    QTRY_VERIFY(testsupport::userCanSee(body));
    // LINE's webhook was switched on meanwhile; the answer waits until both pulls are done.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":true,"channel":"demo","webhook":{"endpoint":"x","active":false}})"_s));
    const QString route = u"GET /v1/line"_s;
    QVERIFY(m_standin->holdNext(route));
    const int sent = m_standin->answersSent(route);
    const quint64 loads = line->loads();

    // Three times the pull threshold starts exactly one load, with the refresh indicator showing.
    testsupport::pullDown(body->scrollArea(), gesture, 3 * kit::PageBody::kPullThreshold);
    QCOMPARE(line->loads(), loads + 1);
    QVERIFY(line->loading());
    QVERIFY(body->refreshing());
    QVERIFY(body->refreshIndicator()->isVisible());
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // An optional screenshot taken mid-refresh, while the answer is still held.
    if (const QString shots = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        QTest::qWait(100);
        QVERIFY(home.get()->grab().save(shots + u"/line-pull-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
    }
    // A second pull during the load starts nothing.
    testsupport::pullDown(body->scrollArea(), gesture, 3 * kit::PageBody::kPullThreshold);
    QCOMPARE(line->loads(), loads + 1);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // The page asked once (its own count above); the shell's other readers of
    // the route may have asked meanwhile.
    QVERIFY(m_standin->answersSent(route) >= sent + 1);
    QCOMPARE(line->loads(), loads + 1);
    QVERIFY(!line->loading());
    QVERIFY(!body->refreshing());
    // The shown status is the held answer, with the webhook reported off.
    QVERIFY(line->status()->webhook && !line->status()->webhook->active);
    // The indicator may leave after a short animation, hence QTRY.
    QTRY_VERIFY(!body->refreshIndicator()->isVisible());
}

void TestLinePage::fullPage()
{
    auto host = std::make_unique<QWidget>();
    host->resize(1300, 900);
    host->show();
    // Opened as a dialog over host. The page inside is not embedded, and its close button deletes
    // the dialog, which the QPointer shows.
    QPointer<QDialog> dialog = pages::openLineConnectPage(host.get(), m_owner.controller.get());
    QVERIFY(dialog);
    auto *page = dialog->findChild<pages::LineConnectPage *>();
    QVERIFY(page && !page->embedded());
    QTRY_VERIFY_WITH_TIMEOUT(page->status().has_value() && !page->loading(), kWaitMs);
    QVERIFY(page->connected());
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"lineClose"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
}

void TestLinePage::wizardWithoutShellOpensThePage()
{
    // Precondition: no navigation handler is registered. The wizard's LINE button then opens the
    // page in its own window, found below by the name lineConnectWindow.
    QVERIFY(!core::AppNav::hasHandler());
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
    auto host = std::make_unique<QWidget>();
    host->resize(1300, 900);
    host->show();
    QPointer<screens::SetupWizard> wizard =
        screens::openSetupWizard(host.get(), m_owner.controller.get(), QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(wizard->cloudCheckDone(), kWaitMs);
    QAbstractButton *toLine = nullptr;
    QTRY_VERIFY((toLine = wizard->findChild<QAbstractButton *>(u"doneLine"_s)) != nullptr);
    toLine->click();
    // The wizard goes away before the LINE window is looked up.
    QTRY_VERIFY(wizard.isNull());
    QDialog *window = host->findChild<QDialog *>(u"lineConnectWindow"_s);
    QVERIFY(window);
    auto *page = window->findChild<pages::LineConnectPage *>();
    QVERIFY(page && !page->embedded());
    QTRY_VERIFY_WITH_TIMEOUT(page->status().has_value() && !page->loading(), kWaitMs);
    QVERIFY(page->connectLayout());
    window->close();
}

void TestLinePage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Hides the notice, stretches the page to 3000 pixels so everything lays out, then sizes it to
    // the content's bottom plus 40 pixels, at least 600, before grabbing. For example, content
    // ending at y 1520 gives a 1560-pixel shot.
    const auto shoot = [&](pages::LineConnectPage *page, const QString &name, bool dark) {
        kit::hideFloatingNotice(page);
        QTest::qWait(50);
        page->resize(page->width(), 3000);
        QCoreApplication::processEvents();
        const int height = page->content()->mapTo(page, QPoint(0, page->content()->height())).y() + 40;
        page->resize(page->width(), std::max(600, height));
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QVERIFY(page->grab().save(dir + u"/line-%1-%2.png"_s.arg(name, dark ? u"dark"_s : u"light"_s)));
    };
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1200, 720}) {
            const QString w = QString::number(width);
            // Owner, not connected.
            QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false,"channel":"old"})"_s));
            auto owner = openPage(m_owner.controller.get(), width);
            // A 30-character secret and a short token lead to a refusal, so the first shot shows
            // the error state.
            owner->secretField()->editor()->setText(kSecret.left(30));
            owner->tokenField()->editor()->setText(u"short"_s);
            QTest::mouseClick(owner->saveButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(owner->saveError().has_value(), kWaitMs);
            shoot(owner.get(), u"owner-new-"_s + w, dark);
            // Owner, just connected (webhook still off at LINE).
            owner->secretField()->editor()->setText(kSecret);
            owner->tokenField()->editor()->setText(kToken);
            QTest::mouseClick(owner->saveButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(owner->justSaved(), kWaitMs);
            // The edit toggle opens the update form, so the connected shot includes it.
            QTest::mouseClick(button(owner.get(), u"lineEditToggle"_s), Qt::LeftButton);
            shoot(owner.get(), u"owner-connected-"_s + w, dark);
            owner.reset();
            // Manager, connected (the seeded channel) after a retest.
            QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'line'"_s));
            auto manager = openPage(m_manager.controller.get(), width);
            QTest::mouseClick(button(manager.get(), u"lineRetest"_s), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(manager->lastTest() && !manager->loading(), kWaitMs);
            shoot(manager.get(), u"manager-connected-"_s + w, dark);
            manager.reset();
            // Manager, not connected.
            QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
            auto notYet = openPage(m_manager.controller.get(), width);
            shoot(notYet.get(), u"manager-new-"_s + w, dark);
        }
        // In the shell, as the owner opens it from the sidebar.
        QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'line'"_s));
        testsupport::Session session(m_standin->baseUrl(), nullptr);
        QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
        session.select(u"1"_s);
        auto home = std::make_unique<screens::HomeShell>(&session.auth());
        home->resize(1400, 900);
        home->show();
        QTRY_VERIFY_WITH_TIMEOUT(home->shell()->controller()->loaded(), kWaitMs);
        home->shell()->go(u"line.connect"_s);
        // finishFade ends the page transition, so the grab shows the LINE page rather than a fade.
        home->shell()->finishFade();
        auto *line = home->shell()->pageElement()->findChild<pages::LineConnectPage *>();
        QTRY_VERIFY_WITH_TIMEOUT(line->status().has_value() && !line->loading(), kWaitMs);
        QTest::qWait(400);
        QVERIFY(home->grab().save(dir + u"/line-shell-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        // On its own over the shell, as the setup wizard opens it.
        QPointer<QDialog> full = pages::openLineConnectPage(home.get(), home->shell()->controller());
        auto *page = full->findChild<pages::LineConnectPage *>();
        QTRY_VERIFY_WITH_TIMEOUT(page->status().has_value() && !page->loading(), kWaitMs);
        QTest::qWait(100);
        QVERIFY(full->grab().save(dir + u"/line-full-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        full->close();
    }
    // Light again for whatever runs after.
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestLinePage)
#include "tst_line_page.moc"
