// The views every customer screen shares, under the offscreen platform: the
// one birthday check of adding and editing, the tag chips editor with its
// add-tag dialog, and the statistics tiles.
#include "features/customers/data/customer_api.h"
#include "features/customers/data/customer_birthday.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/text_field.h"
#include "features/shared/customer_views.h"
#include "user_input.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
namespace mc = models::customers;
using widgets::AddTagDialog;
using widgets::CustomerStatsGrid;
using widgets::CustomerTagsEditor;

// Each slot builds its own host widget; initTestCase and cleanup pin the light theme so the dark
// pass in screenshots does not leak into later slots.
class TestCustomerViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void birthday_data();
    void birthday();
    void tagsEditor();
    void manyTags();
    void addTagDialog_data();
    void addTagDialog();
    void statsGrid_data();
    void statsGrid();
    void screenshots();
};

void TestCustomerViews::initTestCase()
{
    // Starts from the light theme, whatever the singleton held before.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestCustomerViews::cleanup()
{
    // Runs after every slot, restoring the light theme that screenshots switches away from.
    theme::AppTheme::instance()->setDark(false, false);
}

// checkBirthday takes the typed text and the value already stored: it trims, accepts
// year/month/day or month/day with slashes or dashes, pads to two digits and returns no value for
// what it rejects; empty input clears.
void TestCustomerViews::birthday_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("saved");
    // Slashes become dashes, and month and day get two digits each.
    QTest::newRow("slashes") << u"1990/5/20"_s << QString() << true << u"1990-05-20"_s;
    QTest::newRow("blanks around") << u"  05-20 "_s << QString() << true << u"05-20"_s;
    QTest::newRow("one digit") << u"5-2"_s << QString() << true << u"05-02"_s;
    QTest::newRow("empty clears") << u""_s << u"05-20"_s << true << u""_s;
    // Month 2 with day 31 is accepted and padded to 02-31.
    QTest::newRow("day not checked against month") << u"2-31"_s << QString() << true << u"02-31"_s;
    QTest::newRow("month 13") << u"2023-13-01"_s << QString() << false << QString();
    QTest::newRow("month 0") << u"0-10"_s << QString() << false << QString();
    // The year must come first; a trailing year is rejected.
    QTest::newRow("year last") << u"05/20/1990"_s << QString() << false << QString();
    // A two-digit year is not taken as a year.
    QTest::newRow("two-digit year") << u"90-05-20"_s << QString() << false << QString();
    QTest::newRow("month name") << u"May 20"_s << QString() << false << QString();
    // An invalid value typed over a different stored one is still rejected.
    QTest::newRow("month 13 typed anew") << u"13-45"_s << u"05-20"_s << false << QString();
    // What an older console or the Worker stored passes unchanged.
    QTest::newRow("stored out of range") << u"13-45"_s << u"13-45"_s << true << u"13-45"_s;
    QTest::newRow("stored free text") << u"生日不詳"_s << u"生日不詳"_s << true << u"生日不詳"_s;
    // Typed text is trimmed before it is compared with the stored value, so blanks around an
    // unchanged invalid value still pass.
    QTest::newRow("stored with blanks typed") << u" 13-45 "_s << u"13-45"_s << true << u"13-45"_s;
}

void TestCustomerViews::birthday()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    const std::optional<QString> out = mc::checkBirthday(typed, stored);
    QCOMPARE(out.has_value(), valid);
    // The saved text is compared only when the check succeeded.
    if (valid)
        QTEST(*out, "saved");
}

// The editor never edits its own list: removals and additions are reported through tagsChanged
// with the proposed list, while tags() keeps the old one.
void TestCustomerViews::tagsEditor()
{
    QWidget host;
    host.resize(420, 200);
    auto *editor = new CustomerTagsEditor(&host);
    editor->setGeometry(0, 0, 400, 200);
    // The list keeps its duplicate VIP.
    editor->setTags({u"VIP"_s, u"回購"_s, u"VIP"_s});
    host.show();
    QSignalSpy changed(editor, &CustomerTagsEditor::tagsChanged);

    // The cross removes every entry of that tag; the editor only reports.
    QVERIFY(editor->chip(u"VIP"_s) && editor->chip(u"VIP"_s)->removeButton());
    QCOMPARE(editor->chip(u"VIP"_s)->removeButton()->toolTip(), u"移除標籤"_s);
    editor->chip(u"VIP"_s)->removeButton()->click();
    QCOMPARE(changed.size(), 1);
    // Both VIP entries are gone from the reported list.
    QCOMPARE(changed.takeFirst().at(0).toStringList(), QStringList{u"回購"_s});
    // The editor's own list is untouched; the signal only proposes the change.
    QCOMPARE(editor->tags(), QStringList({u"VIP"_s, u"回購"_s, u"VIP"_s}));

    // A tag the record has changes nothing; a new one is remembered first.
    editor->addTag(u"回購"_s);
    // Blank input trims to nothing and, like a tag the record already has, emits nothing.
    editor->addTag(u"   "_s);
    QCOMPARE(changed.size(), 0);
    // The timestamp gives a name that the singleton tag store cannot already hold, so the contains
    // check below shows that addTag stored it.
    const QString fresh = u"新標籤-%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    editor->addTag(u" "_s + fresh + u" "_s);
    QCOMPARE(changed.size(), 1);
    // The new tag arrives trimmed and appended after the existing entries, duplicates included.
    QCOMPARE(changed.takeFirst().at(0).toStringList(), QStringList({u"VIP"_s, u"回購"_s, u"VIP"_s, fresh}));
    // Adding also records the name in the shared CustomerTagStore singleton.
    QVERIFY(core::CustomerTagStore::instance().names().contains(fresh));

    // The dialog's answer goes the same road.
    AddTagDialog *dialog = editor->openAddDialog();
    QVERIFY(dialog);
    // Suggestions leave out tags the record already has.
    QVERIFY(!dialog->suggestions().contains(u"VIP"_s));
    dialog->input()->editor()->setText(u"週末"_s);
    // Return in the input submits the typed tag.
    QTest::keyClick(dialog->input()->editor(), Qt::Key_Return);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.takeFirst().at(0).toStringList().last(), u"週末"_s);
    // The dialog is not gone at once, so QTRY keeps running the event loop until neither editor
    // nor host has an AddTagDialog child.
    QTRY_VERIFY(!editor->findChild<AddTagDialog *>() && !host.findChild<AddTagDialog *>());

    // Not editable: no crosses, the add chip is off and opens nothing.
    editor->setEditable(false);
    QVERIFY(!editor->chip(u"回購"_s)->removeButton());
    QVERIFY(!editor->addChip()->isEnabled());
    // openAddDialog returns null while the editor is not editable.
    QVERIFY(!editor->openAddDialog());
}

// A record with 20,000 tags: the first ones show as chips and "+N" the next
// batch; the editor never builds a chip per tag.
void TestCustomerViews::manyTags()
{
    QStringList tags;
    for (int i = 0; i < 20000; ++i)
        tags << u"標籤%1"_s.arg(i);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *editor = new CustomerTagsEditor(&window);
    column->addWidget(editor);
    column->addStretch(1);
    QVERIFY(testsupport::showAt(&window, 800));
    editor->setTags(tags);
    // setTags with 20,000 entries shows only kFirstShown of them.
    QCOMPARE(editor->shownCount(), CustomerTagsEditor::kFirstShown);
    // The number of chip widgets is only two more than the shown tags, however long the list is.
    QCOMPARE(editor->findChildren<widgets::CustomerChip *>().size(), CustomerTagsEditor::kFirstShown + 2);
    QVERIFY(testsupport::userCanSee(editor->moreChip()));
    // The count is the hidden rest, grouped with commas: 19,960 hidden out of 20,000 means 40 are
    // shown.
    QCOMPARE(editor->moreChip()->text(), u"+19,960"_s);

    QSignalSpy changed(editor, &CustomerTagsEditor::tagsChanged);
    // Asking for more widens the shown part by kMoreShown, here 100 since the count drops to
    // 19,860, without changing the list or emitting tagsChanged.
    testsupport::click(editor->moreChip());
    QCOMPARE(editor->shownCount(), CustomerTagsEditor::kFirstShown + CustomerTagsEditor::kMoreShown);
    QCOMPARE(editor->moreChip()->text(), u"+19,860"_s);
    QVERIFY(changed.isEmpty());
    QVERIFY(editor->tags() == tags);

    // A shown chip's cross still removes its tag from the whole list.
    widgets::CustomerChip *third = editor->chip(u"標籤2"_s);
    QVERIFY(third && third->removeButton());
    testsupport::click(third->removeButton());
    QCOMPARE(changed.size(), 1);
    // Removing a shown chip's tag reports the full list minus that one: 19,999 of 20,000.
    QCOMPARE(changed.first().at(0).toStringList().size(), 19999);

    // Every tag shown once all batches are asked for: no "+N" left.
    editor->setTags(tags.mid(0, CustomerTagsEditor::kFirstShown + CustomerTagsEditor::kMoreShown));
    QVERIFY(!editor->moreChip()->isVisible());
}

// The dialog gets the record's tags, here VIP, and the known tags; it offers the known tags minus
// the record's, filtered by the input regardless of case, and Add needs nonblank input.
void TestCustomerViews::addTagDialog_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<bool>("canAdd");
    QTest::newRow("empty input") << u""_s << QStringList({u"回購"_s, u"新客"_s, u"Vegan"_s}) << false;
    QTest::newRow("blanks") << u"   "_s << QStringList({u"回購"_s, u"新客"_s, u"Vegan"_s}) << false;
    // vEG matches Vegan despite the different case.
    QTest::newRow("filter ignores case") << u"vEG"_s << QStringList{u"Vegan"_s} << true;
    // Add stays enabled for a brand new tag even when nothing is offered.
    QTest::newRow("nothing matches") << u"xyz"_s << QStringList() << true;
    // Typing a tag the record has offers nothing, yet Add stays enabled; the editor's addTag is
    // where an existing tag is ignored.
    QTest::newRow("the record's own tag is never offered") << u"VIP"_s << QStringList() << true;
}

void TestCustomerViews::addTagDialog()
{
    QFETCH(QString, input);
    QWidget host;
    host.resize(800, 600);
    host.show();
    auto *dialog = new AddTagDialog({u"VIP"_s}, {u"VIP"_s, u"回購"_s, u"新客"_s, u"Vegan"_s}, &host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QSignalSpy submitted(dialog, &AddTagDialog::submitted);
    dialog->input()->editor()->setText(input);
    QTEST(dialog->suggestions(), "offered");
    QTEST(dialog->addButton()->isEnabled(), "canAdd");
    // The input caps tags at 20 letters.
    QCOMPARE(dialog->input()->maxLetters(), 20);
    // submit trims first; blank text emits nothing and keeps the dialog open.
    dialog->submit(u"  "_s);
    QCOMPARE(submitted.size(), 0);
    QVERIFY(dialog->isVisible());
    dialog->submit(u" 熟客 "_s);
    QCOMPARE(submitted.size(), 1);
    // The submitted tag arrives trimmed.
    QCOMPARE(submitted.at(0).at(0).toString(), u"熟客"_s);
}

// Tiles share equal columns with 8-pixel gaps, and tile width is the width left after the gaps
// divided by the columns, rounded down: 800 with 6 columns gives (800 − 40) / 6 = 126.
void TestCustomerViews::statsGrid_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("tileWidth");
    QTest::addColumn<QStringList>("labels");
    const QStringList full{u"到店"_s, u"消費"_s, u"未到"_s, u"最近到店"_s, u"顧客取消"_s, u"首次到店"_s};
    const QStringList compact{u"到店"_s, u"消費"_s, u"未到"_s, u"最近到店"_s};
    QTest::newRow("full wide") << false << 800 << 6 << 126 << full;
    // At 760, six tiles are (760 − 40) / 6 = 120 wide.
    QTest::newRow("full at 760") << false << 760 << 6 << 120 << full;
    // One pixel narrower drops to 3 columns of (759 − 16) / 3 = 247, so 760 is the narrowest width
    // here that keeps six.
    QTest::newRow("full narrower") << false << 759 << 3 << 247 << full;
    // Compact mode shows four tiles; at 300, two columns give (300 − 8) / 2 = 146.
    QTest::newRow("compact") << true << 300 << 2 << 146 << compact;
}

// Each row checks the tiles' labels, formatted values and tones, then the layout arithmetic for
// the given width.
void TestCustomerViews::statsGrid()
{
    QFETCH(bool, compact);
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(QStringList, labels);
    CustomerStatsGrid grid(compact);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const mc::Customer c = mc::Customer::fromJson(QJsonObject{
        {u"visit_count"_s, 7},
        {u"total_spent"_s, 12800},
        {u"no_show_count"_s, 1},
        {u"cancel_count"_s, 2},
        {u"last_visit_at"_s, now.addDays(-3).toSecsSinceEpoch()},
        {u"first_visit_at"_s, QDateTime(QDate(2024, 1, 5), QTime(10, 0)).toSecsSinceEpoch()},
    });
    grid.setCustomer(c, now);
    QStringList got;
    for (const auto &s : grid.stats())
        got << s.label;
    QCOMPARE(got, labels);
    // Visits show with their unit, and spending shows as NT$ with thousands grouping.
    QCOMPARE(grid.stats().at(0).value, u"7 次"_s);
    QCOMPARE(grid.stats().at(1).value, u"NT$ 12,800"_s);
    // One no-show already gives the danger tone; zero gives none, as checked at the end.
    QCOMPARE(grid.stats().at(2).tone, std::optional(kit::StatusTone::danger));
    // The last visit, three days before now, uses the same N 天前 wording that daysAgo produces.
    QCOMPARE(grid.stats().at(3).value, u"3 天前"_s);
    QVERIFY(!grid.stats().at(0).tone);
    if (!compact)
        QCOMPARE(grid.stats().at(5).value, u"2024/1/5"_s);
    QCOMPARE(grid.columnsFor(width), columns);
    const QList<QRect> rects = grid.tileRects(width);
    QTEST(rects.at(0).width(), "tileWidth");
    // QRect::right() is left + width − 1, hence the extra − 1 when measuring the 8-pixel gap.
    QCOMPARE(rects.at(1).left() - rects.at(0).right() - 1, 8);
    const int rows = int((labels.size() + columns - 1) / columns);
    // Height is rows of kTileHeight plus 8 between rows: 6 labels in 3 columns make 2 rows and one
    // gap.
    QCOMPARE(grid.heightForWidth(width), rows * CustomerStatsGrid::kTileHeight + (rows - 1) * 8);

    // No no-shows: no danger tone.
    grid.setCustomer(mc::Customer::fromJson(QJsonObject{{u"no_show_count"_s, 0}}), now);
    QVERIFY(!grid.stats().at(2).tone);
    // Without last_visit_at, the last-visit tile shows a dash.
    QCOMPARE(grid.stats().at(3).value, u"—"_s);
}

// Writes light and dark screenshots of these views only when RAVOSK_SHOTS_DIR names a folder;
// otherwise the slot is skipped.
void TestCustomerViews::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    // Known tags are remembered first so the add-tag dialog has suggestions to show.
    core::CustomerTagStore::instance().remember({u"VIP"_s, u"回購"_s, u"新客"_s, u"敏感肌"_s, u"週末"_s});
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        // The host fills with the theme's surface colour so each grab has that theme's background.
        pal.setColor(QPalette::Window, theme::AppTheme::scheme().surface);
        host.setPalette(pal);
        host.resize(820, 640);
        auto *col = new QVBoxLayout(&host);
        auto *grid = new CustomerStatsGrid(false, &host);
        grid->setCustomer(mc::Customer::fromJson(QJsonObject{{u"visit_count"_s, 12},
                                                            {u"total_spent"_s, 35600},
                                                            {u"no_show_count"_s, 1},
                                                            {u"cancel_count"_s, 2}}));
        col->addWidget(grid);
        auto *editor = new CustomerTagsEditor(&host);
        editor->setTags({u"VIP"_s, u"回購"_s, u"敏感肌"_s});
        col->addWidget(editor);
        // A record with more tags than are shown at first.
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << u"標籤%1"_s.arg(i);
        auto *more = new CustomerTagsEditor(&host);
        more->setTags(many);
        col->addWidget(more);
        auto *compact = new CustomerStatsGrid(true, &host);
        compact->setCustomer(mc::Customer::fromJson(QJsonObject{{u"visit_count"_s, 3}}));
        compact->setMaximumWidth(320);
        col->addWidget(compact);
        col->addStretch(1);
        host.show();
        // The window must be exposed before grab can paint real content.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(host.grab().save(dir + u"/customer-views-%1.png"_s.arg(tone)));
        AddTagDialog *dialog = editor->openAddDialog();
        QVERIFY(dialog);
        dialog->input()->editor()->setText(u"客"_s);
        // A short wait lets the dialog refilter and repaint after the text change.
        QTest::qWait(50);
        QVERIFY(dialog->grab().save(dir + u"/customer-add-tag-%1.png"_s.arg(tone)));
        // reject closes the dialog before the host goes out of scope at the end of the iteration.
        dialog->reject();
    }
}

// QTEST_MAIN creates a full QApplication, which these widget tests need.
QTEST_MAIN(TestCustomerViews)
#include "tst_customer_views.moc"
