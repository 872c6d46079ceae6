// The rich-menu dialogs driven as a user would: the template picker, the
// add-page and rename rules, the publish confirmation, and the test-user
// dialog with its recent users read over HTTP from the stand-in (and odd
// answers from a canned Worker). Screenshots when RAVOSK_SHOTS_DIR is set.
#include "canned_http_server.h"
#include "late_answer.h"
#include "core/worker_api.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/segmented_control.h"
#include "features/richmenu/dialogs/richmenu_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace richmenu;
using Canned = testsupport::CannedHttpServer;

namespace {

// Waits that depend on a network fetch finishing get 20000 ms, or 20 seconds, rather than the
// shorter default timeout of the QTRY macros.
constexpr int kWaitMs = 20000;
// Passed as the map argument to every template builder, picker and add-page dialog below. No test
// here inspects it.
const QString kMap = u"https://maps.app.goo.gl/shop"_s;

// Lists the grid's card captions in grid order, adding " [badge]" when a card has a badge. For
// example, title "大版・2 分頁" with badge "2 頁" reads "大版・2 分頁 [2 頁]". The list comparisons in
// templatePicker and addPageChoices depend on this exact format.
QStringList titles(const RmCardGrid *grid)
{
    QStringList out;
    for (const RmTemplateCard *c : grid->cards())
        out << (c->badge().isEmpty() ? c->title() : c->title() + u" ["_s + c->badge() + u']');
    return out;
}

// Returns the first card whose title matches exactly, ignoring the badge, or nullptr when none
// matches. Callers pass the result straight to tap() or preview(), so the title must be on the
// grid.
RmTemplateCard *card(const RmCardGrid *grid, const QString &title)
{
    for (RmTemplateCard *c : grid->cards())
        if (c->title() == title)
            return c;
    return nullptr;
}

// Returns the indices of the selected cards in grid order. The list is empty when nothing is
// selected, as the picker shows on opening.
QList<int> selectedCards(const RmCardGrid *grid)
{
    QList<int> out;
    for (int i = 0; i < int(grid->cards().size()); ++i)
        if (grid->cards().at(i)->selected())
            out << i;
    return out;
}

// A click where the user would make it: the dialog's body scrolled to the
// control first.
void tap(QWidget *w, QPoint at = {})
{
    // Climbs the parent chain to the nearest QScrollArea, so the control is scrolled into view
    // before the click lands on it.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
            scroll->ensureWidgetVisible(w);
            // Only the innermost scroll area is asked to scroll.
            break;
        }
    }
    // A check box or radio button takes clicks on its mark and label only.
    const bool marked = qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
    // A check box or radio button is clicked 8 px from its left edge at half its height, which is
    // on its mark. Any other widget is clicked at its centre.
    const QPoint where = marked ? QPoint(8, w->height() / 2) : w->rect().center();
    // A null QPoint means "use the default spot", so a caller asking for exactly (0, 0) would also
    // get the default.
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? where : at);
}

// Empties the edit whatever is selected, then inserts the whole string in one step, so CJK text
// and emoji arrive intact.
void typeOver(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    edit->del();
    // As a paste or an input method gives it: Qt Test types ASCII only.
    edit->insert(text);
}

// Returns the first kit::Button anywhere under the dialog whose text matches exactly, or nullptr
// when none does. The publish test uses a null result to assert that the button is present.
kit::Button *button(QWidget *dialog, const QString &text)
{
    for (kit::Button *b : dialog->findChildren<kit::Button *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A page of the small three-button layout, renamed, with its own bar text.
RichMenu currentPage()
{
    // Builds the small three-button template page named 首頁, then gives it id 41, its own bar text
    // and an image. addPageChoices relies on these values: a copy must keep the bar text and areas
    // but drop the id and the image.
    RichMenu p = RichMenuTemplate::byId(u"small3"_s)->buildPage(kMap, u"首頁"_s);
    p = p.copyWith({.id = 41, .chatBarText = u"看選單"_s, .hasImage = true});
    return p;
}

// Builds one VALUES tuple in the column order of the INSERT in recentFromStandin. %1 fills both id
// and change_seq, and %4 fills both updated_at and last_message_at, so `at` alone sets the
// recency. An empty lineUserId yields '' rather than NULL.
QString conversationRow(int id, const QString &lineUserId, const QString &name, int at)
{
    return u"(%1, 1, '%2', '%3', 'open', 'auto', 0, '[]', %4, %4, %1, 1)"_s.arg(id).arg(lineUserId, name).arg(at);
}

QString lineId(int n)
{
    // Makes a 33-character id: "U" followed by n in lowercase hex, zero-padded to 32 digits. For
    // example, n = 2 gives "U" plus 31 zeros and "2", and n = 26 ends in "1a".
    return u"U"_s + QString::number(n, 16).rightJustified(32, u'0');
}

} // namespace

// Drives each rich-menu dialog through its public show function and its view's accessors. Widget
// tests share one window, and the recent-user tests share one signed-in member.
class TestRichMenuDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void datedStarts_data();
    void datedStarts();
    void templatePicker();
    void addPageNames_data();
    void addPageNames();
    void addPageChoices();
    void addPageWithoutCurrent();
    void rename_data();
    void rename();
    void publish();
    void testUserIds_data();
    void testUserIds();
    void recentFromStandin();
    void recentOddAnswers_data();
    void recentOddAnswers();
    void lateAnswerDropped();
    void screenshots();

private:
    // Opens the test-user dialog against the given API and returns its view, or nullptr when no
    // dialog was made. When result is given, it receives the callback's value: an id on send, or
    // nullopt when the dialog is dismissed.
    RmTestUserView *openTestUser(core::WorkerApi *api, std::optional<std::optional<QString>> *result = nullptr);

    // Started once in initTestCase and kept for every test. The recent-user tests edit its
    // conversations table directly.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<QWidget> m_window;
    // A QPointer, so a dialog that deleted itself reads as null. Each test reassigns it, and
    // cleanup deletes whatever is still open.
    QPointer<kit::AppDialog> m_dialog;
};

void TestRichMenuDialogs::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an error message, which is empty on success; that message becomes the
    // failure text.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // The owner's controller and API are reused both for calls to m_standin and, with another base
    // URL, against the canned servers.
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

void TestRichMenuDialogs::cleanupTestCase()
{
    // The member is dropped before the process it was signed in to.
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuDialogs::init()
{
    // Every test starts in the light theme, since the screenshots and theme tests switch it.
    theme::AppTheme::instance()->setDark(false, false);
    m_window = std::make_unique<QWidget>();
    // At 1000 px wide the template grid settles on 3 columns; templatePicker later narrows the
    // window to 420 px to get 2.
    m_window->resize(1000, 860);
    m_window->show();
    // Dialogs are parented to this window, so it must be shown before their size and layout checks
    // mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestRichMenuDialogs::cleanup()
{
    // A dialog left open keeps its result from reaching the finished test.
    if (m_dialog)
        QObject::disconnect(m_dialog.data(), &QDialog::finished, nullptr, nullptr);
    // Deleting a null QPointer's data is a no-op, so tests that closed their dialog need nothing
    // more here.
    delete m_dialog.data();
    m_window.reset();
}

void TestRichMenuDialogs::datedStarts_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("firstAreas");
    // The expected name is the template family's label followed by the date's month and day,
    // unpadded and joined by a slash, as the 12/25 check also shows.
    QTest::newRow("large six") << u"large6"_s << u"大版選單 3/5"_s << QStringList{u"主選單"_s} << u"large"_s << 6;
    QTest::newRow("one plus two") << u"large1p2"_s << u"大版選單 3/5"_s << QStringList{u"主選單"_s} << u"large"_s << 3;
    QTest::newRow("small two") << u"small2"_s << u"小版選單 3/5"_s << QStringList{u"主選單"_s} << u"small"_s << 2;
    QTest::newRow("tabs large") << u"tabs2_large"_s << u"大版分頁選單 3/5"_s << QStringList{u"預約"_s, u"店家資訊"_s}
                                << u"large"_s << 6;
    QTest::newRow("tabs small") << u"tabs3_small"_s << u"小版分頁選單 3/5"_s
                                << QStringList{u"預約"_s, u"資訊"_s, u"聯絡"_s} << u"small"_s << 5;
    QTest::newRow("blank") << u"blank"_s << u"自訂選單 3/5"_s << QStringList{u"主選單"_s} << u"large"_s << 0;
}

void TestRichMenuDialogs::datedStarts()
{
    QFETCH(QString, choice);
    QFETCH(QString, name);
    QFETCH(QStringList, pages);
    QFETCH(QString, size);
    QFETCH(int, firstAreas);
    QCOMPARE(datedName(u"自訂選單"_s, QDate(2026, 12, 25)), u"自訂選單 12/25"_s);
    // The same choice ids as the picker cards. The date is fixed so the expected names do not
    // depend on today.
    const RichMenuGroupStart start = groupStartFor(choice, kMap, QDate(2026, 3, 5));
    QCOMPARE(start.name, name);
    QStringList names;
    for (const RichMenu &p : start.pages)
        names << p.pageName;
    QCOMPARE(names, pages);
    QCOMPARE(start.pages.first().size, size);
    QCOMPARE(start.pages.first().areas.size(), firstAreas);
    // Every start's first page gets the default bar text 選單 and no id, since nothing has been
    // saved yet.
    QCOMPARE(start.pages.first().chatBarText, u"選單"_s);
    QVERIFY(!start.pages.first().id);
}

void TestRichMenuDialogs::templatePicker()
{
    // The outer optional records that the callback ran, and the inner one whether a template was
    // picked or the picker was dismissed.
    std::optional<std::optional<RichMenuGroupStart>> got;
    // The callback captures got by reference, which is why cleanup disconnects finished before the
    // test's locals go away.
    m_dialog = showRichMenuGroupTemplatePicker(m_window.get(), kMap, [&](auto r) { got = r; });
    QVERIFY(m_dialog);
    auto *view = m_dialog->findChild<RmGroupTemplateView *>();
    QVERIFY(view);
    QVERIFY(!view->tabbed());
    QCOMPARE(view->modeSwitch()->current(), u"single"_s);
    QVERIFY(view->explanation().startsWith(u"選一個版型開始"_s));
    QCOMPARE(titles(view->grid()), (QStringList{u"大版・6 格"_s, u"大版・4 格"_s, u"大版・1 + 2"_s, u"小版・3 格"_s,
                                                u"小版・2 格"_s, u"空白"_s}));
    QVERIFY(selectedCards(view->grid()).isEmpty());
    // The column count follows the grid's width, which is only known after layout, hence the
    // retrying compare.
    QTRY_COMPARE(view->grid()->columns(), 3);

    // The switch as the user clicks it.
    kit::SegmentedControl *mode = view->modeSwitch();
    // Segment 1 is the tabbed mode. It is clicked on its own rect, as a user would, rather than
    // set directly.
    tap(mode, mode->segmentRect(1).center());
    QVERIFY(view->tabbed());
    QVERIFY(view->explanation().startsWith(u"上方是分頁列"_s));
    QCOMPARE(titles(view->grid()), (QStringList{u"大版・2 分頁 [2 頁]"_s, u"大版・3 分頁 [3 頁]"_s,
                                                u"小版・2 分頁 [2 頁]"_s, u"小版・3 分頁 [3 頁]"_s, u"空白"_s}));
    QCOMPARE(card(view->grid(), u"小版・3 分頁"_s)->preview()->pageSize(), u"small"_s);

    // A single card click finishes the picker with that start; there is no separate confirm step.
    tap(card(view->grid(), u"小版・3 分頁"_s));
    QTRY_VERIFY(got.has_value());
    QVERIFY(got->has_value());
    // The name carries today's month and day, so the expected text is computed at run time.
    const QDate today = QDate::currentDate();
    QCOMPARE((*got)->name, u"小版分頁選單 %1/%2"_s.arg(today.month()).arg(today.day()));
    QCOMPARE((*got)->pages.size(), 3);

    // Dismissed: no result.
    got.reset();
    m_dialog = showRichMenuGroupTemplatePicker(m_window.get(), kMap, [&](auto r) { got = r; });
    m_dialog->findChild<RmGroupTemplateView *>(); // built
    // Escape dismisses the picker, and the callback still runs, with an empty inner optional.
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    QTRY_VERIFY(got.has_value());
    QVERIFY(!got->has_value());

    // In a narrow window two cards share a row.
    m_window->resize(420, 700);
    got.reset();
    m_dialog = showRichMenuGroupTemplatePicker(m_window.get(), kMap, [&](auto r) { got = r; });
    view = m_dialog->findChild<RmGroupTemplateView *>();
    // Waits for the grid to get a width so the column check is not made before layout.
    QTRY_VERIFY(view->grid()->width() > 0);
    QTRY_COMPARE(view->grid()->columns(), 2);
}

void TestRichMenuDialogs::addPageNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("name");
    // Thirty identical CJK characters, one UTF-16 unit each, right at the 30-letter limit.
    const QString thirty = QString(30, u'字');
    QTest::newRow("30 letters") << thirty << QString() << thirty;
    QTest::newRow("31 letters") << thirty + u'字' << u"分頁名稱最多 30 字"_s << QString();
    // 29 + one emoji: 31 UTF-16 units but 30 letters.
    QTest::newRow("emoji counts once") << QString(29, u'字') + u"😀"_s << QString() << QString(29, u'字') + u"😀"_s;
    QTest::newRow("blanks only") << u"   "_s << u"請填寫分頁名稱"_s << QString();
    QTest::newRow("empty") << QString() << u"請填寫分頁名稱"_s << QString();
    // Surrounding blanks are trimmed before both the length and emptiness checks and in the
    // returned name.
    QTest::newRow("trimmed") << u"  預約  "_s << QString() << u"預約"_s;
}

void TestRichMenuDialogs::addPageNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, name);
    std::optional<std::optional<RichMenu>> got;
    // The index 2 makes the default name 第 3 頁, five characters counting its two spaces, hence "5
    // / 30".
    m_dialog = showRichMenuAddPageDialog(m_window.get(), currentPage(), kMap, 2, [&](auto r) { got = r; });
    auto *view = m_dialog->findChild<RmAddPageView *>();
    QVERIFY(view);
    QCOMPARE(view->nameEdit()->text(), u"第 3 頁"_s);
    QCOMPARE(view->counterText(), u"5 / 30"_s);
    // Focus moves to the name field only after the dialog is shown, so the check retries.
    QTRY_VERIFY(view->nameEdit()->hasFocus());

    typeOver(view->nameEdit(), typed);
    // Return submits, as the 新增 button would.
    QTest::keyClick(view->nameEdit(), Qt::Key_Return);
    // Lets any queued finish happen, so a rejected name can be proved to leave got unset.
    QApplication::processEvents();
    if (!error.isEmpty()) {
        QVERIFY(!got.has_value());
        QCOMPARE(view->errorText(), error);
        // The next keystroke clears it.
        QTest::keyClick(view->nameEdit(), Qt::Key_A);
        QCOMPARE(view->errorText(), QString());
        return;
    }
    QTRY_VERIFY(got.has_value());
    QVERIFY(got->has_value());
    QCOMPARE((*got)->pageName, name);
}

void TestRichMenuDialogs::addPageChoices()
{
    std::optional<std::optional<RichMenu>> got;
    const RichMenu current = currentPage();
    // The index 1 gives the default name 第 2 頁. The current page is small, so the dialog opens on
    // the small size with blank chosen. The grid lists blank, then copy, then that size's
    // templates.
    m_dialog = showRichMenuAddPageDialog(m_window.get(), current, kMap, 1, [&](auto r) { got = r; });
    auto *view = m_dialog->findChild<RmAddPageView *>();
    QCOMPARE(view->pageSize(), u"small"_s);
    QCOMPARE(view->choice(), u"blank"_s);
    QCOMPARE(titles(view->grid()), (QStringList{u"空白"_s, u"複製目前這頁"_s, u"小版・3 格"_s, u"小版・2 格"_s}));
    QCOMPARE(selectedCards(view->grid()), QList<int>{0});

    // A template, then another size: back to blank, with that size's templates.
    tap(card(view->grid(), u"小版・2 格"_s));
    QCOMPARE(view->choice(), u"small2"_s);
    QCOMPARE(selectedCards(view->grid()), QList<int>{3});
    kit::SegmentedControl *size = view->sizeSwitch();
    // Segment 0 is the large size. Changing size drops the template choice back to blank, since
    // the old template belongs to the other size.
    tap(size, size->segmentRect(0).center());
    QCOMPARE(view->pageSize(), u"large"_s);
    QCOMPARE(view->choice(), u"blank"_s);
    QCOMPARE(titles(view->grid()),
             (QStringList{u"空白"_s, u"複製目前這頁"_s, u"大版・6 格"_s, u"大版・4 格"_s, u"大版・1 + 2"_s}));

    // Copy: the switch shows the page's own size and is locked.
    tap(card(view->grid(), u"複製目前這頁"_s));
    QCOMPARE(view->choice(), u"copy"_s);
    QCOMPARE(size->current(), u"small"_s);
    QVERIFY(!size->isEnabled());
    typeOver(view->nameEdit(), u"菜單"_s);
    tap(button(m_dialog, u"新增"_s));
    QTRY_VERIFY(got.has_value());
    QVERIFY(got->has_value());
    // The copy keeps size, bar text and areas but loses the id and image, so it is saved as a new
    // page.
    const RichMenu copy = **got;
    QCOMPARE(copy.pageName, u"菜單"_s);
    QCOMPARE(copy.size, u"small"_s);
    QCOMPARE(copy.chatBarText, u"看選單"_s);
    QCOMPARE(copy.areas, current.areas);
    QVERIFY(!copy.id);
    QVERIFY(!copy.hasImage);

    // Blank keeps the current page's bar text; a template builds its areas.
    for (const auto &[choice, areas] : {std::pair{u"blank"_s, 0}, std::pair{u"large4"_s, 4}}) {
        got.reset();
        m_dialog = showRichMenuAddPageDialog(m_window.get(), current, kMap, 1, [&](auto r) { got = r; });
        view = m_dialog->findChild<RmAddPageView *>();
        if (choice != u"blank"_s) {
            // The large size must be chosen first, because the small grid has no 大版・4 格 card.
            tap(view->sizeSwitch(), view->sizeSwitch()->segmentRect(0).center());
            tap(card(view->grid(), u"大版・4 格"_s));
        }
        tap(button(m_dialog, u"新增"_s));
        QTRY_VERIFY(got.has_value() && got->has_value());
        QCOMPARE((*got)->pageName, u"第 2 頁"_s);
        QCOMPARE((*got)->areas.size(), areas);
        // Blank keeps the current page's small size; the template brings its own large size.
        QCOMPARE((*got)->size, choice == u"blank"_s ? u"small"_s : u"large"_s);
        if (choice == u"blank"_s)
            QCOMPARE((*got)->chatBarText, u"看選單"_s);
    }
}

void TestRichMenuDialogs::addPageWithoutCurrent()
{
    std::optional<std::optional<RichMenu>> got;
    // With no current page the index 0 gives 第 1 頁. The size defaults to large, and the grid has
    // no copy card.
    m_dialog = showRichMenuAddPageDialog(m_window.get(), std::nullopt, kMap, 0, [&](auto r) { got = r; });
    auto *view = m_dialog->findChild<RmAddPageView *>();
    QCOMPARE(view->pageSize(), u"large"_s);
    QCOMPARE(view->nameEdit()->text(), u"第 1 頁"_s);
    QCOMPARE(titles(view->grid()), (QStringList{u"空白"_s, u"大版・6 格"_s, u"大版・4 格"_s, u"大版・1 + 2"_s}));
    tap(button(m_dialog, u"新增"_s));
    QTRY_VERIFY(got.has_value() && got->has_value());
    // Without a current page to copy from, the bar text falls back to the default 選單.
    QCOMPARE((*got)->chatBarText, u"選單"_s);
    QCOMPARE((*got)->size, u"large"_s);
    QVERIFY((*got)->areas.isEmpty());

    got.reset();
    m_dialog = showRichMenuAddPageDialog(m_window.get(), std::nullopt, kMap, 0, [&](auto r) { got = r; });
    // Cancel runs the callback with an empty inner optional, like Escape in the picker.
    tap(button(m_dialog, u"取消"_s));
    QTRY_VERIFY(got.has_value());
    QVERIFY(!got->has_value());
}

void TestRichMenuDialogs::rename_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("result");
    // The counter shows the untrimmed length and may pass the maximum; the error appears only on
    // submit.
    QTest::newRow("31 of 30") << 30 << QString(31, u'名') << u"31 / 30"_s << u"最多 30 字"_s << QString();
    QTest::newRow("30 of 30") << 30 << QString(30, u'名') << u"30 / 30"_s << QString() << QString(30, u'名');
    // Blanks count in the counter: two spaces show "2 / 300", and " 夏季選單 " shows 6 even though the
    // result is trimmed to 4.
    QTest::newRow("blank") << 300 << u"  "_s << u"2 / 300"_s << u"不能空白"_s << QString();
    QTest::newRow("trimmed") << 300 << u" 夏季選單 "_s << u"6 / 300"_s << QString() << u"夏季選單"_s;
    QTest::newRow("unchanged") << 300 << u"春季選單"_s << u"4 / 300"_s << QString() << u"春季選單"_s;
}

void TestRichMenuDialogs::rename()
{
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(QString, counter);
    QFETCH(QString, error);
    QFETCH(QString, result);
    std::optional<std::optional<QString>> got;
    // Arguments are the current name, the field label and the window title, then the helper text
    // and length limit, then the callback.
    m_dialog = showRichMenuRenameDialog(m_window.get(), u"春季選單"_s, u"選單名稱"_s, u"重新命名"_s,
                                        {.helper = u"只有你看得到"_s, .maxLength = maxLength},
                                        [&](auto r) { got = r; });
    auto *view = m_dialog->findChild<RmRenameView *>();
    QCOMPARE(m_dialog->windowTitle(), u"重新命名"_s);
    QCOMPARE(view->edit()->text(), u"春季選單"_s);
    // The whole name starts selected, so the first keystroke replaces it.
    QCOMPARE(view->edit()->selectedText(), u"春季選單"_s);
    QCOMPARE(view->counterText(), u"4 / %1"_s.arg(maxLength));
    // The unchanged row submits the starting text untouched, proving an unchanged name is still
    // accepted.
    if (typed != u"春季選單"_s)
        typeOver(view->edit(), typed);
    QCOMPARE(view->counterText(), counter);
    tap(button(m_dialog, u"確定"_s));
    QApplication::processEvents();
    if (!error.isEmpty()) {
        QVERIFY(!got.has_value());
        QCOMPARE(view->errorText(), error);
        // Any edit clears the error, here a Backspace.
        QTest::keyClick(view->edit(), Qt::Key_Backspace);
        QCOMPARE(view->errorText(), QString());
        return;
    }
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, std::optional<QString>(result));
}

void TestRichMenuDialogs::publish()
{
    RichMenuGroup group;
    group.name = u"春季選單"_s;
    // A two-page tab template, so the confirm button must read 發布 2 頁.
    group.pages = RichMenuTabTemplate::byId(u"tabs2_large"_s)->buildPages(kMap);
    // Each of the four ways of closing is tried with and without a menu currently in use, each on
    // a fresh dialog.
    for (bool inUse : {true, false}) {
        for (const QString &how : {u"publish"_s, u"cancel"_s, u"close"_s, u"escape"_s}) {
            std::optional<bool> got;
            m_dialog = showRichMenuPublishDialog(m_window.get(), group, inUse, [&](bool r) { got = r; });
            QCOMPARE(m_dialog->windowTitle(), u"發布「春季選單」？"_s);
            auto *note = m_dialog->findChild<QLabel *>(u"rmPublishNote"_s);
            const QString rule = u"發布後此選單內容不能再修改（可改名或複製成新草稿）；如有問題可按「還原上一版」。"_s;
            // When a menu is in use, the archive sentence is put in front of the rule text.
            QCOMPARE(note->text(), inUse ? u"目前使用中的選單會被封存。"_s + rule : rule);
            QVERIFY(button(m_dialog, u"發布 2 頁"_s));
            if (how == u"publish"_s)
                tap(button(m_dialog, u"發布 2 頁"_s));
            else if (how == u"cancel"_s)
                tap(button(m_dialog, u"取消"_s));
            else if (how == u"close"_s)
                tap(m_dialog->closeButton());
            else
                QTest::keyClick(m_dialog, Qt::Key_Escape);
            QTRY_VERIFY(got.has_value());
            // Only the publish button yields true; cancel, the close button and Escape all yield
            // false.
            QCOMPARE(*got, how == u"publish"_s);
        }
    }
}

RmTestUserView *TestRichMenuDialogs::openTestUser(core::WorkerApi *api,
                                                  std::optional<std::optional<QString>> *result)
{
    // The lambda copies the pointer, so a null result simply drops the value.
    m_dialog = showRichMenuTestUserDialog(m_window.get(), api, {}, [result](std::optional<QString> r) {
        if (result)
            *result = r;
    });
    return m_dialog ? m_dialog->findChild<RmTestUserView *>() : nullptr;
}

void TestRichMenuDialogs::testUserIds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("accepted");
    // 'U' plus 32 lowercase hex digits, 33 characters in all, the only shape accepted below.
    const QString good = u"U0123456789abcdef0123456789abcdef"_s;
    QTest::newRow("good") << good << good;
    QTest::newRow("blanks around") << u"  "_s + good + u" "_s << good;
    // Upper-case hex, a 32- or 34-character id, a lower-case leading letter and an empty field are
    // all refused.
    QTest::newRow("upper-case hex") << u"U0123456789ABCDEF0123456789abcdef"_s << QString();
    QTest::newRow("32 long") << good.left(32) << QString();
    QTest::newRow("34 long") << good + u'0' << QString();
    QTest::newRow("no U") << u"u0123456789abcdef0123456789abcdef"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestRichMenuDialogs::testUserIds()
{
    QFETCH(QString, typed);
    QFETCH(QString, accepted);
    Canned server;
    QVERIFY(server.listen());
    // Every request gets an empty list, so the recent-users fetch that each dialog starts finishes
    // quietly without touching m_standin.
    server.answerAlways(Canned::Response::json(200, R"({"ok":true,"items":[]})"));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_owner.controller.get(), server.baseUrl()));

    // The last accepted id outlives the dialog. It is read before the test so a refused id can be
    // shown to leave it alone.
    const QString before = lastTestUserId();
    std::optional<std::optional<QString>> got;
    RmTestUserView *view = openTestUser(api.get(), &got);
    QVERIFY(view);
    // The field starts with the last accepted id.
    QCOMPARE(view->edit()->text(), before);
    QTRY_VERIFY(view->edit()->hasFocus());
    typeOver(view->edit(), typed);
    QTest::keyClick(view->edit(), Qt::Key_Return);
    QApplication::processEvents();
    if (accepted.isEmpty()) {
        QVERIFY(!got.has_value());
        QCOMPARE(view->errorText(), u"LINE User ID 是 U 開頭、共 33 碼的英數字"_s);
        // A refused id is neither sent nor stored.
        QCOMPARE(lastTestUserId(), before);
        QTest::keyClick(view->edit(), Qt::Key_0);
        QCOMPARE(view->errorText(), QString());
        return;
    }
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, std::optional<QString>(accepted));
    // Only an accepted, trimmed id replaces the stored one.
    QCOMPARE(lastTestUserId(), accepted);

    // The next dialog, whoever opens it, starts with that id; dismissing it
    // changes nothing.
    got.reset();
    view = openTestUser(api.get(), &got);
    QCOMPARE(view->edit()->text(), accepted);
    // A valid id that is typed but then cancelled must not be stored.
    typeOver(view->edit(), u"U"_s + QString(32, u'f'));
    tap(button(m_dialog, u"取消"_s));
    QTRY_VERIFY(got.has_value());
    QVERIFY(!got->has_value());
    QCOMPARE(lastTestUserId(), accepted);
}

void TestRichMenuDialogs::recentFromStandin()
{
    // The shop's conversations made known: 34 rows, newest first, with a
    // repeated user, one without a LINE id and blank names.
    QVERIFY(m_standin->removeKv(u"demo_activity"_s));
    QVERIFY(m_standin->sql(u"DELETE FROM conversations WHERE workspace_id = 1"_s));
    // Runs on every exit, failures included, so later tests see no leftover rows.
    const auto restore = qScopeGuard([this] {
        QVERIFY(m_standin->sql(u"DELETE FROM conversations WHERE workspace_id = 1"_s));
    });
    QStringList rows;
    // Times run 5000 - 10n: n = 1 is 4990 and n = 30 is 4700, so ascending n is newest first.
    for (int n = 1; n <= 30; ++n)
        rows << conversationRow(1000 + n, lineId(n), u"顧客 %1"_s.arg(n), 5000 - 10 * n);
    // At 4985 this sits between #1 (4990) and #2's first row (4980), so #2 stays second, now with
    // this name.
    rows << conversationRow(1031, lineId(2), u"又是二號"_s, 4985); // newer than #2's other one
    // At 5001 this is the newest row, but it has no id and must not be listed.
    rows << conversationRow(1032, QString(), u"沒有 LINE"_s, 5001); // the newest, no id
    rows << conversationRow(1033, lineId(31), u"   "_s, 4000);
    // Times 4000 and 3999 make these the two oldest rows.
    rows << conversationRow(1034, lineId(32), u"第三十二"_s, 3999);
    QVERIFY(m_standin->sql(u"INSERT INTO conversations(id, workspace_id, line_user_id, display_name, status, mode, "
                           "unread, tags, updated_at, last_message_at, change_seq, version) VALUES "_s +
                           rows.join(u", "_s)));

    std::optional<std::optional<QString>> got;
    RmTestUserView *view = openTestUser(m_owner.api.get(), &got);
    // The list is fetched in the background, so the view reports loading straight after opening.
    QVERIFY(view->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), kWaitMs);
    QCOMPARE(view->loadError(), QString());
    const QList<RmRecentUser> recent = view->recent().value();
    // There are 32 distinct ids but only 30 come back, so the two oldest, #31 and #32, fall off.
    QCOMPARE(recent.size(), 30);
    QCOMPARE(recent.at(0), (RmRecentUser{lineId(1), u"顧客 1"_s}));
    // #2 shows once, with the name of its newest conversation.
    QCOMPARE(recent.at(1), (RmRecentUser{lineId(2), u"又是二號"_s}));
    QCOMPARE(recent.at(2), (RmRecentUser{lineId(3), u"顧客 3"_s}));
    QCOMPARE(recent.at(29), (RmRecentUser{lineId(30), u"顧客 30"_s}));

    QComboBox *box = view->recentBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->count(), 30);
    // Ids that share their start show enough of their end to tell apart.
    QCOMPARE(box->itemText(1), u"又是二號　U00000000…0002"_s);
    QSet<QString> ids;
    for (int i = 0; i < box->count(); ++i)
        ids.insert(box->itemText(i).section(QChar(0x3000), -1));
    QCOMPARE(ids.size(), box->count());
    // Nothing is chosen at first, so the field keeps the stored id.
    QCOMPARE(box->currentIndex(), -1);
    box->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is sent by hand as a user pick would
    // send it.
    Q_EMIT box->activated(1);
    QCOMPARE(view->edit()->text(), lineId(2));
    // Typing another id leaves nothing chosen; typing one of the list picks it.
    typeOver(view->edit(), lineId(77));
    QCOMPARE(box->currentIndex(), -1);
    // Leading blanks do not stop the typed id from matching #3's entry at index 2.
    typeOver(view->edit(), u" "_s + lineId(3));
    QCOMPARE(box->currentIndex(), 2);
    tap(button(m_dialog, u"傳送"_s));
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, std::optional<QString>(lineId(3)));

    // The unnamed one shows as such once the list is shorter.
    QVERIFY(m_standin->sql(u"DELETE FROM conversations WHERE workspace_id = 1 AND id <= 1025"_s));
    view = openTestUser(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), kWaitMs);
    const QList<RmRecentUser> shorter = view->recent().value();
    QCOMPARE(shorter.size(), 8);
    QCOMPARE(shorter.at(0), (RmRecentUser{lineId(2), u"又是二號"_s}));
    QCOMPARE(shorter.at(1), (RmRecentUser{lineId(26), u"顧客 26"_s}));
    // The blank name of #31 shows as 未命名顧客.
    QCOMPARE(shorter.at(6), (RmRecentUser{lineId(31), u"（未命名顧客）"_s}));
    QCOMPARE(shorter.at(7), (RmRecentUser{lineId(32), u"第三十二"_s}));
}

void TestRichMenuDialogs::recentOddAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("loadError");
    // A well-formed item, put next to the odd entries so that any skipping shows as exactly one
    // user.
    const QByteArray a = R"({"line_user_id":"U0000000000000000000000000000000a","display_name":"甲"})";
    // A missing items key counts as an empty list, not an error.
    QTest::newRow("no items") << 200 << QByteArray(R"({"ok":true,"cursor":1})") << 0 << QString();
    // Entries that are not maps are skipped rather than failing the whole list.
    QTest::newRow("not maps skipped") << 200 << QByteArray(R"({"ok":true,"items":[1,"x",null,)" + a + "]}") << 1 << QString();
    QTest::newRow("no id skipped") << 200 << QByteArray(R"({"ok":true,"items":[{"display_name":"乙"},)" + a + "]}") << 1
                                   << QString();
    // From here a wrong type anywhere fails the whole list: no users, and a message naming the
    // field.
    QTest::newRow("items a map") << 200 << QByteArray(R"({"ok":true,"items":{"a":1}})") << -1 << u"「items」應為清單"_s;
    QTest::newRow("id a number") << 200 << QByteArray(R"({"ok":true,"items":[)" + a + R"(,{"line_user_id":12}]})") << -1
                                 << u"「line_user_id」應為文字"_s;
    QTest::newRow("name a list")
        << 200 << QByteArray(R"({"ok":true,"items":[)" + a + R"(,{"line_user_id":"Ub","display_name":["x"]}]})") << -1
        << u"「display_name」應為文字"_s;
    // A refused request shows the server's message as the load error.
    QTest::newRow("refused") << 403 << QByteArray(R"({"error":"line_off","message":"LINE 尚未連線"})") << -1
                             << u"LINE 尚未連線"_s;
}

void TestRichMenuDialogs::recentOddAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, shown);
    QFETCH(QString, loadError);
    Canned server;
    QVERIFY(server.listen());
    server.answerAlways(Canned::Response::json(status, body));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    RmTestUserView *view = openTestUser(api.get());
    QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), kWaitMs);
    // Each dialog makes exactly one GET for all conversations.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    QCOMPARE(server.requests().first().target, QByteArray("/v1/conversations?status=all"));
    QCOMPARE(view->loadError(), loadError);
    if (shown < 0) {
        QVERIFY(!view->recent());
        QVERIFY(!view->recentBox()->isVisible());
        // The error line puts a fixed prefix before the load error and takes the place of the
        // hidden list.
        QCOMPARE(view->loadErrorLine(), u"無法載入最近的顧客："_s + loadError);
        // The id can still be typed.
        typeOver(view->edit(), u"U"_s + QString(32, u'a'));
        std::optional<QString> got;
        // The dialog was opened without a result pointer, so acceptance is caught from the
        // accepted signal instead.
        QObject::connect(m_dialog, &QDialog::accepted, m_dialog, [&] { got = view->edit()->text(); });
        tap(button(m_dialog, u"傳送"_s));
        QTRY_VERIFY(got.has_value());
        return;
    }
    QCOMPARE(view->recent()->size(), shown);
    // The list box is shown only when at least one user came back.
    QCOMPARE(view->recentBox()->isVisible(), shown > 0);
}

void TestRichMenuDialogs::lateAnswerDropped()
{
    Canned server;
    QVERIFY(server.listen());
    Canned::Response slow = Canned::Response::json(
        200, R"({"ok":true,"items":[{"line_user_id":"U0000000000000000000000000000000a","display_name":"甲"}]})");
    // A held answer is kept back by the server until released, so the dialog can be closed while
    // its fetch is pending.
    slow.held = true;
    server.answerAlways(slow);
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    int calls = 0;
    // Starts non-empty so the callback's nullopt can be seen.
    std::optional<QString> got = u"x"_s;
    m_dialog = showRichMenuTestUserDialog(m_window.get(), api.get(), {}, [&](std::optional<QString> r) {
        ++calls;
        got = r;
    });
    QPointer<RmTestUserView> view = m_dialog->findChild<RmTestUserView *>();
    // Waits until the request has reached the server and is being held.
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 20000);
    // Closed while the answer is held; the view only lives on until the
    // event loop deletes it, then the answer comes.
    m_dialog->reject();
    // Rejecting runs the callback once, with nullopt.
    QCOMPARE(calls, 1);
    QVERIFY(!got);
    QVERIFY(view);
    QVERIFY(view->loading());
    // Waits for the deferred delete to remove the view before releasing the answer.
    QTRY_VERIFY(!view);
    QVERIFY(testsupport::releaseHeldAnswers(server));
    // The late answer reaches no callback and changes nothing.
    QCOMPARE(calls, 1);
    QVERIFY(!got);
}

void TestRichMenuDialogs::screenshots()
{
    // Screenshots are written only when this variable names a folder; otherwise the test is
    // skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // The application's own style, as the console draws its controls.
    QApplication::setStyle(new theme::AppStyle);
    // Puts the light theme back on any exit.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    RichMenuGroup group;
    group.name = u"春季選單"_s;
    group.pages = RichMenuTabTemplate::byId(u"tabs3_small"_s)->buildPages(kMap);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // Each theme is shot at a wide and a narrow width, giving four sets of images.
        for (int width : {1000, 460}) {
            m_window->resize(width, 860);
            QApplication::processEvents();
            // Waits briefly for painting, saves the dialog as rmdlg-name-width-tone.png, then
            // deletes it before the next dialog opens.
            const auto shot = [&](const QString &name) {
                QTest::qWait(50);
                QVERIFY(m_dialog->grab().save(dir + u"/rmdlg-%1-%2-%3.png"_s.arg(name).arg(width).arg(tone)));
                delete m_dialog.data();
            };
            m_dialog = showRichMenuGroupTemplatePicker(m_window.get(), kMap, {});
            shot(u"templates"_s);
            m_dialog = showRichMenuGroupTemplatePicker(m_window.get(), kMap, {});
            m_dialog->findChild<RmGroupTemplateView *>()->setTabbed(true);
            shot(u"templates-tabbed"_s);
            m_dialog = showRichMenuAddPageDialog(m_window.get(), currentPage(), kMap, 1, {});
            // Chooses a template in code so the shot shows a selected card.
            m_dialog->findChild<RmAddPageView *>()->setChoice(u"small3"_s);
            shot(u"addpage"_s);
            m_dialog = showRichMenuAddPageDialog(m_window.get(), currentPage(), kMap, 1, {});
            typeOver(m_dialog->findChild<RmAddPageView *>()->nameEdit(), QString(31, u'名'));
            // Submits a 31-character name so the shot shows the length error.
            m_dialog->findChild<RmAddPageView *>()->submit();
            shot(u"addpage-error"_s);
            m_dialog = showRichMenuRenameDialog(m_window.get(), u"春季選單"_s, u"選單名稱"_s, u"重新命名"_s,
                                                {.helper = u"只有你看得到這個名稱"_s, .maxLength = 30}, {});
            shot(u"rename"_s);
            m_dialog = showRichMenuPublishDialog(m_window.get(), group, true, {});
            shot(u"publish"_s);
            // Uses the real owner API, so the shot shows whatever recent users m_standin returns.
            m_dialog = showRichMenuTestUserDialog(m_window.get(), m_owner.api.get(), {}, {});
            auto *view = m_dialog->findChild<RmTestUserView *>();
            QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), kWaitMs);
            shot(u"testuser"_s);
            Canned server;
            QVERIFY(server.listen());
            // items given as a map makes the load fail, so the shot shows the load error line.
            server.answerAlways(Canned::Response::json(200, R"({"ok":true,"items":{}})"));
            std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
            m_dialog = showRichMenuTestUserDialog(m_window.get(), api.get(), {}, {});
            view = m_dialog->findChild<RmTestUserView *>();
            QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), kWaitMs);
            typeOver(view->edit(), u"U123"_s);
            // Submits a too-short id so the shot also shows the id error.
            view->submit();
            shot(u"testuser-error"_s);
        }
    }
}

QTEST_MAIN(TestRichMenuDialogs)
#include "tst_richmenu_dialogs.moc"
