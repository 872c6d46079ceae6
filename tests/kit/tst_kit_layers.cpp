// What lies over the window: dialogs that grow after they opened stay on a
// screen of the sizes users have (two offscreen screens, 1280 x 720 and
// 1440 x 900, side by side), and floating notices stay off a dialog's actions,
// go with the page that raised them and stay under a dialog's dimming. The
// dialogs are the real ones, fed by the stand-in.
#include "features/ai/data/ai_misses_store.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"
#include "features/customers/public/customer_dialogs.h"
#include "features/inbox/close_dialog.h"
#include "features/knowledge/ai_misses_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace {

// Twenty seconds covers both server calls and waits for dialogs to finish their work.
constexpr int kWaitMs = 20000;

// Starts an asynchronous call whose callback stores the result, then runs the event loop until a
// result arrives or kWaitMs passes. It returns nullopt on timeout, so callers check both presence
// and ok(). The local QObject is passed as the call's context.
template <typename T>
std::optional<core::ApiResult<T>> waitFor(
    const std::function<void(QObject *, std::function<void(const core::ApiResult<T> &)>)> &call)
{
    std::optional<core::ApiResult<T>> out;
    QObject context;
    call(&context, [&out](const core::ApiResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, kWaitMs))
        return std::nullopt;
    return out;
}

// The widget's rectangle in screen coordinates: its top-left is mapped to global and its size
// kept. This lets it be compared against a screen's free area or a widget in another window.
QRect globalRect(const QWidget *w)
{
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// Returns the first visible AppDialog among the top-level widgets whose object name matches, or
// any visible one when the name is empty, and nullptr if there is none.
kit::AppDialog *openDialog(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<kit::AppDialog *>(top);
        if (d && d->isVisible() && (name.isEmpty() || d->objectName() == name))
            return d;
    }
    return nullptr;
}

} // namespace

// One server process and one signed-in member serve every test. init gives each test a fresh
// parent window, and cleanup closes any dialog left open.
class TestKitLayers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void grownDialogsStayOnScreen_data();
    void grownDialogsStayOnScreen();
    void noticeStandsAboveDialogActions();
    void noticeGoesWithItsPage_data();
    void noticeGoesWithItsPage();
    void noticeStaysUnderDialogDimming();
    void screenshots();

private:
    qint64 makeCustomer(const QJsonObject &body);
    void growCloseDialog();
    void growMergeDialog();
    void growAnswerDialog();

    // The process the API talks to, started once in initTestCase and stopped last.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // The signed-in session. Its api feeds CustomerApi and AiMissesStore.
    testsupport::Member m_member;
    std::unique_ptr<QWidget> m_window;
    // Kept as a member so the answer dialog, which is given a pointer to the store, can outlive
    // growAnswerDialog.
    std::unique_ptr<core::AiMissesStore> m_misses;
};

void TestKitLayers::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    // Only the offscreen platform gets main's two screens, so the count is checked only there.
    if (QGuiApplication::platformName() == u"offscreen"_s)
        QCOMPARE(QGuiApplication::screens().size(), 2);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // An empty string means the process started. Otherwise the error text appears in the failure.
    QCOMPARE(m_standin->start(), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    QVERIFY(m_member.api);
}

void TestKitLayers::cleanupTestCase()
{
    // The store is built on the member's api, so it goes first, then the member, then the process
    // it talks to.
    m_misses.reset();
    m_member.reset();
    m_standin.reset();
}

void TestKitLayers::init()
{
    // A fresh top-level window per test, so no layout or geometry carries over from the previous
    // test.
    m_window = std::make_unique<QWidget>();
}

void TestKitLayers::cleanup()
{
    // Every visible dialog is rejected, so none stays open over the next test's window.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(top) && top->isVisible())
            static_cast<QDialog *>(top)->reject();
    }
    // QTest::qWait also delivers deferred deletions, so dialogs set to delete on close are gone
    // before their parent window is destroyed.
    QTest::qWait(10);
    m_window.reset();
}

qint64 TestKitLayers::makeCustomer(const QJsonObject &body)
{
    // Returns the new customer's id, or 0 when the call failed or timed out. Callers verify the id
    // is above 0.
    const core::CustomerApi api(m_member.api.get());
    const auto r = waitFor<mc::Customer>([&](QObject *c, auto done) { api.create(body, c, done); });
    return r && r->ok() ? r->value().id : 0;
}

// Manual mode kept (the longer warning), a note of four lines.
void TestKitLayers::growCloseDialog()
{
    widgets::showCloseConversationDialog(m_window.get(), true, u"林小姐（第一次來店，想問燙髮與染髮的價格）"_s, {});
    kit::AppDialog *dialog = openDialog(u"closeDialog"_s);
    QVERIFY(dialog);
    // The dialog must be exposed before it can receive clicks.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *resume = dialog->findChild<QCheckBox *>(u"closeResumeAi"_s);
    QVERIFY(resume);
    // The click unticks the box, and the polling check waits until the state has changed.
    testsupport::click(resume, {8, resume->height() / 2});
    QTRY_VERIFY(!resume->isChecked());
    auto *note = dialog->findChild<QPlainTextEdit *>(u"closeNote"_s);
    testsupport::click(note);
    // Chinese text arrives as an input method commits it.
    note->insertPlainText(u"已告知停車資訊"_s);
    // Four Return-and-line pairs give the note more lines, so the dialog grows taller.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(note, Qt::Key_Return);
        note->insertPlainText(u"改約下週，再確認一次時間"_s);
    }
}

// Eight records found by one phone, one of them picked: the choice of which
// stays, and both bound to LINE.
void TestKitLayers::growMergeDialog()
{
    // The phone number ends in the current milliseconds modulo 1,000,000, padded to six digits, so
    // repeated runs against one server get a new number. For example, 123456789 gives
    // "0944-456789" and 42 gives "0944-000042".
    const QString phone = u"0944-%1"_s.arg(QDateTime::currentMSecsSinceEpoch() % 1000000, 6, 10, QLatin1Char('0'));
    const qint64 current = makeCustomer({{u"name"_s, u"合併測試"_s}, {u"phone"_s, phone}});
    QVERIFY(current > 0);
    qint64 lined = 0;
    for (int i = 0; i < 8; ++i) {
        // These eight records hold the phone number only in their note. The form is later expected
        // to list exactly eight results.
        const qint64 id = makeCustomer({{u"name"_s, u"合併測試（重複 %1）"_s.arg(i + 1)}, {u"note"_s, phone}});
        QVERIFY(id > 0);
        // The first of the eight is remembered; it and the current record are the two given a LINE
        // id.
        if (i == 0)
            lined = id;
    }
    // Sets line_user_id to 'U' followed by the record's own id for exactly these two records, so
    // each gets a different, non-empty value.
    QVERIFY(m_standin->sql(u"UPDATE customers SET line_user_id = 'U' || id WHERE id IN (%1, %2)"_s.arg(current).arg(lined)));
    const core::CustomerApi api(m_member.api.get());
    // The full record is fetched because the merge dialog is opened with the customer taken from
    // it.
    const auto got = waitFor<mc::CustomerDetail>([&](QObject *c, auto done) { api.get(current, c, done); });
    QVERIFY(got && got->ok());
    widgets::showMergeCustomerDialog(m_window.get(), api, got->value().customer, {});
    kit::AppDialog *dialog = openDialog(u"mergeCustomerDialog"_s);
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *form = dialog->findChild<widgets::MergeCustomerForm *>();
    // Results arrive from the server, hence the long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(form->results().size() == 8, kWaitMs);
    auto *results = dialog->findChild<QListView *>(u"mergeResults"_s);
    int row = -1;
    // The ids are unique, so at most one row matches the remembered record.
    for (int i = 0; i < form->results().size(); ++i) {
        if (form->results().at(i).id == lined)
            row = i;
    }
    QVERIFY(row >= 0);
    // The list takes its rows' height at the next turn.
    QTest::qWait(20);
    // The row is scrolled into view first, because only a visible row has a visual rectangle to
    // click.
    results->scrollTo(results->model()->index(row, 0));
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualRect(results->model()->index(row, 0)).center());
    QVERIFY(form->picked());
    // The callout is waited for, because it appears only after the pick has been handled.
    QTRY_VERIFY(form->bothLineCallout()->isVisible());
}

// A long question, a long answer, and the Worker's refusal under it.
void TestKitLayers::growAnswerDialog()
{
    // The store is created afresh for each dialog and replaces any earlier one.
    m_misses = std::make_unique<core::AiMissesStore>(m_member.api.get());
    models::AiMiss miss;
    miss.id = 987654;
    // The question is four copies of one sentence joined with nothing between them, making a long
    // question.
    miss.question = QStringList(4, u"請問你們週末有營業嗎？如果下午三點過去需要先預約嗎？"_s).join(QString());
    miss.count = 3;
    auto *dialog = new widgets::MissAnswerDialog(m_misses.get(), miss, m_window.get());
    // The dialog deletes itself when cleanup rejects it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QPlainTextEdit *answer = dialog->answerField();
    testsupport::click(answer);
    answer->insertPlainText(u"週末照常營業。"_s);
    // Ten Return-and-line pairs make the answer long enough to grow the dialog.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(answer, Qt::Key_Return);
        answer->insertPlainText(u"下午三點建議先預約，現場若有空位也可以直接服務。"_s);
    }
    testsupport::click(dialog->saveButton());
    // The save is refused by the server, and the test waits for the dialog to show error text.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->errorText().isEmpty(), kWaitMs);
}

void TestKitLayers::grownDialogsStayOnScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("dialog");
    // One row per screen and dialog. With the two offscreen screens that is six rows, named for
    // example "close at 1280x720".
    for (int screen = 0; screen < QGuiApplication::screens().size(); ++screen) {
        const QSize size = QGuiApplication::screens().at(screen)->size();
        for (const QString &d : {u"close"_s, u"merge"_s, u"answer"_s})
            QTest::addRow("%s at %dx%d", qPrintable(d), size.width(), size.height()) << screen << d;
    }
}

// Each grown to its largest state, over a window that fills the screen: the
// dialog and its actions lie inside the screen's free area.
void TestKitLayers::grownDialogsStayOnScreen()
{
    QFETCH(int, screen);
    QFETCH(QString, dialog);
    // value() falls back to the primary screen if the row's index is out of range.
    QScreen *s = QGuiApplication::screens().value(screen, QGuiApplication::primaryScreen());
    const QRect free = s->availableGeometry();
    // The window fills the screen's free area, so the dialog centred on it can only stay inside by
    // limiting its own size.
    m_window->setGeometry(free);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // If the window landed on another screen, the checks below would test against the wrong free
    // area.
    QCOMPARE(m_window->screen(), s);
    if (dialog == u"close"_s)
        growCloseDialog();
    else if (dialog == u"merge"_s)
        growMergeDialog();
    else
        growAnswerDialog();
    // A failed QVERIFY inside a grow helper returns only from that helper, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;
    kit::AppDialog *d = openDialog({});
    QVERIFY(d);
    // A short wait lets the grown dialog settle its layout and position before its frame is read.
    QTest::qWait(20);
    const QRect frame = d->frameGeometry();
    QVERIFY2(free.contains(frame), qPrintable(u"%1,%2 %3x%4 on %5x%6"_s.arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                 .arg(frame.height()).arg(free.width()).arg(free.height())));
    QVERIFY(d->actionsBar());
    QVERIFY(free.contains(globalRect(d->actionsBar())));
    QAbstractButton *primary = d->primaryAction();
    QVERIFY(primary && testsupport::userCanSee(primary));
    QVERIFY(frame.contains(globalRect(primary)));
    // Centred over the window as far as the screen lets it.
    QVERIFY2(std::abs(frame.center().x() - m_window->frameGeometry().center().x()) <= 1, qPrintable(QString::number(frame.x())));
    // The dialog must keep AppDialog's vertical inset from both the top and the bottom edge of the
    // free area.
    QVERIFY(frame.top() >= free.top() + kit::AppDialog::kScreenInsetY);
    QVERIFY(frame.bottom() <= free.bottom() - kit::AppDialog::kScreenInsetY);
}

// A notice raised inside a dialog stands above its actions, which stay
// clickable.
void TestKitLayers::noticeStandsAboveDialogActions()
{
    // The last screen in the list.
    m_window->setGeometry(QGuiApplication::screens().constLast()->availableGeometry());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *body = new kit::Text(u"內容"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.actions = {cancel, save};
    kit::AppDialog dialog(u"重新命名"_s, kit::Icon::editNote, body, o, m_window.get());
    // Counts clicks on save, to show that the notice does not swallow them.
    QSignalSpy saved(save, &QAbstractButton::clicked);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    kit::NoticeOptions n;
    n.error = true;
    n.actionLabel = u"重試"_s;
    // The notice is raised from the dialog's body and then found as a child of the dialog by its
    // object name.
    kit::showFloatingNotice(body, u"儲存失敗：伺服器發生錯誤"_s, n);
    auto *notice = dialog.findChild<QWidget *>(u"kitFloatingNotice"_s);
    QVERIFY(notice && notice->isVisible());
    for (const QWidget *b : {static_cast<QWidget *>(cancel), static_cast<QWidget *>(save)})
        QVERIFY(!globalRect(notice).intersects(globalRect(b)));
    testsupport::click(save);
    // Exactly one click reaches the save button.
    QCOMPARE(saved.size(), 1);
}

void TestKitLayers::noticeGoesWithItsPage_data()
{
    // true deletes the page outright; false only hides it.
    QTest::addColumn<bool>("deleted");
    QTest::newRow("page closed") << true;
    QTest::newRow("section hidden") << false;
}

// A notice with an action ("已匯出…開啟") belongs to the page that raised it:
// another page or section takes it away; a minimised window does not.
void TestKitLayers::noticeGoesWithItsPage()
{
    QFETCH(bool, deleted);
    auto *column = new QVBoxLayout(m_window.get());
    auto *page = new QWidget;
    column->addWidget(page);
    QVERIFY(testsupport::showAt(m_window.get(), 1060, 800));
    kit::NoticeOptions n;
    n.actionLabel = u"開啟"_s;
    n.action = [] {};
    kit::showFloatingNotice(page, u"已匯出 12 位顧客"_s, n);
    // The notice's text is looked up from the window, not from the page that raised it.
    QCOMPARE(kit::floatingNoticeText(m_window.get()), u"已匯出 12 位顧客"_s);
    m_window->showMinimized();
    // The wait lets the minimise take effect before the window is restored.
    QTest::qWait(20);
    m_window->showNormal();
    QCOMPARE(kit::floatingNoticeText(m_window.get()), u"已匯出 12 位顧客"_s);
    if (deleted)
        delete page;
    else
        page->hide();
    // Both the text and the notice widget must go, and QTRY waits for a removal that may be
    // deferred.
    QTRY_COMPARE(kit::floatingNoticeText(m_window.get()), QString());
    QTRY_VERIFY(!m_window->findChild<QWidget *>(u"kitFloatingNotice"_s));
}

// A notice the page raises while a dialog is open lies under the dialog's
// dimming, with the rest of the page.
void TestKitLayers::noticeStaysUnderDialogDimming()
{
    auto *column = new QVBoxLayout(m_window.get());
    auto *page = new QWidget;
    column->addWidget(page);
    QVERIFY(testsupport::showAt(m_window.get(), 1060, 800));
    auto *dialog = new kit::AppDialog(u"標題"_s, kit::Icon::info, new kit::Text(u"內容"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface), {}, m_window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QWidget *scrim = dialog->scrim();
    QVERIFY(scrim && scrim->isVisible());
    kit::NoticeOptions n;
    n.actionLabel = u"開啟"_s;
    n.action = [] {};
    kit::showFloatingNotice(page, u"已匯出 12 位顧客"_s, n);
    auto *notice = m_window->findChild<QWidget *>(u"kitFloatingNotice"_s);
    QVERIFY(notice && notice->isVisible());
    // Sibling widgets are stacked in the order of their parent's child list, with later ones on
    // top. A notice earlier in the list than the scrim therefore lies under the dimming.
    const QObjectList layers = m_window->children();
    QVERIFY2(layers.indexOf(notice) < layers.indexOf(scrim), "the notice lies above the dimming");
}

// The grown dialogs and a notice in a dialog, as the screen shows them, in
// both themes (RAVOSK_SHOTS_DIR; under Xvfb for a real display).
void TestKitLayers::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    QScreen *s = QGuiApplication::primaryScreen();
    const QString size = u"%1x%2"_s.arg(s->size().width()).arg(s->size().height());
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString mode = dark ? u"dark"_s : u"light"_s;
        for (const QString &d : {u"close"_s, u"merge"_s, u"answer"_s}) {
            // init and cleanup run only around whole test functions, so here they are called by
            // hand for each dialog.
            init();
            auto *fill = new QVBoxLayout(m_window.get());
            fill->addWidget(new kit::Text(u"頁面內容"_s, theme::TextStyle::headlineSmall, theme::Role::onSurface));
            m_window->setAutoFillBackground(true);
            m_window->setGeometry(s->availableGeometry());
            m_window->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
            if (d == u"close"_s)
                growCloseDialog();
            else if (d == u"merge"_s)
                growMergeDialog();
            else
                growAnswerDialog();
            kit::AppDialog *open = openDialog({});
            QVERIFY(open);
            if (d == u"answer"_s) {
                kit::NoticeOptions n;
                n.error = true;
                n.icon = kit::Icon::error;
                // The answer dialog's notice is raised from its answer field, adding a notice
                // inside a dialog to the shots.
                kit::showFloatingNotice(qobject_cast<widgets::MissAnswerDialog *>(open)->answerField(), u"儲存失敗：找不到這個問題"_s, n);
            }
            // Gives the dialog and notice time to paint before the screen is captured.
            QTest::qWait(300);
            // Window id 0 captures the whole screen, so the parent window and the dialog are both
            // in the shot.
            QVERIFY(s->grabWindow(0).save(dir + u"/dialog-%1-%2-%3.png"_s.arg(d, size, mode)));
            cleanup();
        }
    }
    // The theme is set back to light, because this class's cleanup does not reset it.
    theme::AppTheme::instance()->setDark(false, false);
}

// A custom main is used so that the platform can be set up before the QApplication is built.
int main(int argc, char **argv)
{
    // Two screens of the sizes users have, side by side, on the offscreen
    // platform (a real display keeps its own).
    QTemporaryDir dir;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // An unset platform or the offscreen platform gets the two-screen config; any other platform
    // keeps its own screens.
    if (platform.isEmpty() || platform == "offscreen") {
        QFile config(dir.filePath(u"screens.json"_s));
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        config.write(R"({"screens": [
            {"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "dpr": 1},
            {"name": "desktop", "x": 1280, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "dpr": 1}]})");
        config.close();
        // The offscreen platform reads its screens from the file named by the configfile option.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    }
    QApplication app(argc, argv);
    // Fixes the logical DPI at 96.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestKitLayers test;
    // Runs the test slots, with argc and argv allowing a single test or row to be chosen.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kit_layers.moc"
