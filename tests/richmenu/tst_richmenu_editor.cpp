// The area editor panel (geometry clamping and action type switches as
// tables, standard actions, issues under their fields, locked) and the
// shared rich-menu views.
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/status_pill.h"
#include "features/richmenu/richmenu_area_editor.h"
#include "features/richmenu/richmenu_views.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using richmenu::RichMenuAreaEditor;

namespace {

// Hosts one editor and records each change it reports, so tests can check both the label/key log
// and the areas it sent.
struct Panel
{
    RichMenuAreaEditor editor;
    QStringList log;
    QList<RichMenuArea> changes;

    explicit Panel(const RichMenuAreaEditor::Input &in)
    {
        // Each report is logged as "label|key", with "-" when no key is given, and the area is fed
        // back through setInput, so the editor's input() shows the applied value as it would under
        // a real owner.
        editor.onChanged = [this](const RichMenuArea &a, const QString &label, const std::optional<QString> &key) {
            log << label + u'|' + key.value_or(u"-"_s);
            changes << a;
            // The owner applies it and passes the area back.
            RichMenuAreaEditor::Input next = editor.input();
            next.area = a;
            editor.setInput(next);
        };
        editor.setInput(in);
        editor.resize(360, 900);
        editor.show();
    }
};

QString json(const RichMenuAction &a)
{
    // QJsonObject keeps its keys sorted, so the compact output has a fixed order ("all", "label",
    // then the type-specific keys) that the expected strings in typeSwitch_data can match.
    QJsonObject o = a.toJson();
    // Every text field, so a switch that loses a value shows.
    o.insert(u"all"_s, QString(a.data + u'/' + a.uri + u'/' + a.text + u'/' + (a.page ? QString::number(*a.page) : u"-"_s)));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Builds an action with only type, label and an optional page set, leaving data, uri and text
// empty for each test to fill.
RichMenuAction action(const QString &type, const QString &label, std::optional<int> page = std::nullopt)
{
    RichMenuAction a;
    a.type = type;
    a.label = label;
    a.page = page;
    return a;
}

} // namespace

class TestRichMenuEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void geometryClamp_data();
    void geometryClamp();
    void typeSwitch_data();
    void typeSwitch();
    void standardActionsAndTyping();
    void issuesUnderTheirFields();
    void lockedChangesNothing();
    void statusBadge_data();
    void statusBadge();
    void thumbAndRows();
    void confirmCloseIsNo();
};

void TestRichMenuEditor::geometryClamp_data()
{
    QTest::addColumn<RichMenuArea>("start");
    QTest::addColumn<int>("menuHeight");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byFocusOut");
    QTest::addColumn<QString>("expected");

    // The menu is 2500 wide, as the bounds message in issuesUnderTheirFields shows. Field indexes
    // are 0=x, 1=y, 2=w, 3=h, matching the order the test reads them back in.
    const RichMenuArea a{1200, 100, 400, 300, action(u"message"_s, u"L"_s)};
    // Width is capped at 2500, and x then drops to 0 so that x+w stays within 2500.
    QTest::newRow("width 3000 pushes x to 0") << a << 1686 << 2 << u"3000"_s << false << u"0,100,2500,300"_s;
    // A height of 20 is raised to a minimum of 50.
    QTest::newRow("height 20 becomes 50") << a << 1686 << 3 << u"20"_s << false << u"1200,100,400,50"_s;
    // An empty field left by focus-out restores the old value and reports nothing, hence the
    // "none|" prefix.
    QTest::newRow("cleared height keeps") << a << 1686 << 3 << u""_s << true << u"none|1200,100,400,300"_s;
    // 2400+400 passes the edge, so x becomes 2500-400 = 2100.
    QTest::newRow("x past the edge") << a << 1686 << 0 << u"2400"_s << true << u"2100,100,400,300"_s;
    // On an 843-high menu, y is capped at 843-300 = 543.
    QTest::newRow("y on a small page") << a << 843 << 1 << u"9999"_s << false << u"1200,543,400,300"_s;
    // A height of 900 is capped at 843, which forces y to 0.
    QTest::newRow("height beyond small page") << a << 843 << 3 << u"900"_s << false << u"1200,0,400,843"_s;
    QTest::newRow("same value reports nothing") << a << 1686 << 0 << u"1200"_s << false << u"none|1200,100,400,300"_s;
    // The minus sign is rejected as it is typed, so only "5" reaches the field.
    QTest::newRow("signs refused") << a << 1686 << 0 << u"-5"_s << false << u"5,100,400,300"_s;
}

void TestRichMenuEditor::geometryClamp()
{
    QFETCH(RichMenuArea, start);
    QFETCH(int, menuHeight);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(bool, byFocusOut);
    QFETCH(QString, expected);

    Panel panel({.area = start, .menuHeight = menuHeight, .pageNames = {u"p"_s}});
    QLineEdit *edit = panel.editor.geometryEdit(field);
    // Selecting all and pressing Backspace empties the field first, so the typed text replaces the
    // old value instead of being appended to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    // Some rows commit by losing focus and others by Return, so both commit paths are covered.
    if (byFocusOut) {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
    } else {
        QTest::keyClick(edit, Qt::Key_Return);
    }
    const RichMenuArea &a = panel.editor.input().area;
    const QString now = u"%1,%2,%3,%4"_s.arg(a.x).arg(a.y).arg(a.w).arg(a.h);
    // The "none|" prefix only appears when no change was reported, so one expected string covers
    // both the value and whether anything was sent.
    QCOMPARE(panel.log.isEmpty() ? u"none|"_s + now : now, expected);
    // A committed geometry edit reports exactly one change, with no key.
    if (!panel.log.isEmpty())
        QCOMPARE(panel.log, QStringList{u"修改位置與尺寸|-"_s});
    // The fields show what was applied.
    const int values[4] = {a.x, a.y, a.w, a.h};
    // Every field is reloaded from the area, including fields the edit clamped indirectly, such as
    // x after a width change.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(panel.editor.geometryEdit(i)->text(), QString::number(values[i]));
}

void TestRichMenuEditor::typeSwitch_data()
{
    QTest::addColumn<RichMenuAction>("from");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");

    RichMenuAction pb = action(u"postback"_s, u"L"_s);
    // Data is set so the rows can show which switches keep it and which clear it.
    pb.data = u"action=book"_s;
    QTest::newRow("to uri fills https") << pb << 1 << 0 << u"uri"_s
                                        << uR"({"all":"action=book/https:////-","label":"L","type":"uri","uri":"https://"})"_s;
    // The message text is empty, so it takes the label.
    QTest::newRow("to message copies label") << pb << 1 << 0 << u"message"_s
                                             << uR"({"all":"action=book//L/-","label":"L","text":"L","type":"message"})"_s;
    RichMenuAction withText = pb;
    withText.text = u"hi"_s;
    withText.uri = u"https://a.b"_s;
    // Values already stored in uri and text are kept, not overwritten.
    QTest::newRow("kept values stay") << withText << 1 << 0 << u"message"_s
                                      << uR"({"all":"action=book/https://a.b/hi/-","label":"L","text":"hi","type":"message"})"_s;
    // A switch to page clears data and targets page 0 when the current page is 2 of 3.
    QTest::newRow("to page from page 3 of 3") << pb << 3 << 2 << u"page"_s
                                              << uR"({"all":"///0","label":"L","page":0,"type":"page"})"_s;
    // With only one page there is no other page to target, so the page becomes -1.
    QTest::newRow("to page in one page") << pb << 1 << 0 << u"page"_s
                                         << uR"({"all":"///-1","label":"L","page":-1,"type":"page"})"_s;
    RichMenuAction targeted = pb;
    targeted.page = 1;
    // An existing target of 1 is still valid among 3 pages and is kept, and the data is kept as
    // well.
    QTest::newRow("to page keeps a valid target") << targeted << 3 << 0 << u"page"_s
                                                  << uR"({"all":"action=book///1","label":"L","page":1,"type":"page"})"_s;
    // Choosing the current type again reports nothing.
    QTest::newRow("same type does nothing") << pb << 1 << 0 << u"postback"_s << u"none"_s;
}

void TestRichMenuEditor::typeSwitch()
{
    QFETCH(RichMenuAction, from);
    QFETCH(int, pages);
    QFETCH(int, current);
    QFETCH(QString, to);
    QFETCH(QString, expected);

    QStringList names;
    for (int i = 0; i < pages; ++i)
        names << u"第%1"_s.arg(i);
    Panel panel({.area = {0, 0, 100, 100, from}, .pageNames = names, .currentPage = current});
    QComboBox *box = panel.editor.typeBox();
    // activated is emitted directly, so only a user choice is simulated and programmatic index
    // changes play no part.
    Q_EMIT box->activated(box->findData(to));
    QCOMPARE(panel.changes.isEmpty() ? u"none"_s : json(panel.changes.last().action), expected);
    if (!panel.changes.isEmpty())
        QCOMPARE(panel.log, QStringList{u"變更動作類型|-"_s});
    // The help text depends on the page count: with more than one page it explains the switch, and
    // with one page it asks for a page to be added first.
    if (to == u"page"_s) {
        QVERIFY(panel.editor.pageBox()->isVisibleTo(&panel.editor));
        QCOMPARE(panel.editor.pageHelp(), pages > 1 ? u"顧客點選後，選單會換成這一頁"_s
                                                    : u"這組只有 1 頁，請先在上方分頁列按「＋」新增分頁"_s);
    }
}

void TestRichMenuEditor::standardActionsAndTyping()
{
    // The map URL has spaces on both sides, which are trimmed when the map entry is applied.
    Panel panel({.areaIndex = 3, .area = {0, 0, 100, 100, action(u"message"_s, u"我的名字"_s)},
                 .mapUrl = u" https://maps.example/x "_s, .pageNames = {u"p"_s}});
    QComboBox *standard = panel.editor.standardBox();
    QCOMPARE(standard->currentText(), u"自訂動作"_s);
    // The noop entry keeps the existing label and only changes the action.
    Q_EMIT standard->activated(standard->findData(u"noop"_s));
    QCOMPARE(panel.editor.input().area.action.label, u"我的名字"_s);
    QVERIFY(panel.editor.input().area.action.isNoop());
    // The map entry replaces the label and sets the uri to the trimmed map URL, and the box then
    // shows it as selected.
    Q_EMIT standard->activated(standard->findData(u"map"_s));
    QCOMPARE(panel.editor.input().area.action.label, u"門市地址"_s);
    QCOMPARE(panel.editor.input().area.action.uri, u"https://maps.example/x"_s);
    QCOMPARE(standard->currentData().toString(), u"map"_s);
    // The last entry is the custom choice, and selecting it changes nothing, which is why only two
    // reports appear.
    Q_EMIT standard->activated(standard->count() - 1); // 自訂動作: nothing
    QCOMPARE(panel.log, (QStringList{u"套用常用動作|-"_s, u"套用常用動作|-"_s}));

    panel.log.clear();
    // Every keystroke reports a change. The key carries the area index 3, and label edits and
    // value edits use different keys.
    QTest::keyClicks(panel.editor.labelEdit(), u"AB"_s);
    QTest::keyClicks(panel.editor.valueLineEdit(), u"?q"_s);
    QCOMPARE(panel.log, (QStringList{u"修改按鈕名稱|label-3"_s, u"修改按鈕名稱|label-3"_s,
                                     u"修改按鈕內容|value-3"_s, u"修改按鈕內容|value-3"_s}));
    QCOMPARE(panel.editor.input().area.action.label, u"門市地址AB"_s);
    QCOMPARE(panel.editor.input().area.action.uri, u"https://maps.example/x?q"_s);
    // A custom uri no longer matches the map entry.
    QCOMPARE(standard->currentText(), u"自訂動作"_s);

    // Message text goes to "text", with line breaks.
    panel.log.clear();
    // The hours entry is a message, so its value is edited in the multi-line box, where Return
    // inserts a line break.
    Q_EMIT standard->activated(standard->findData(u"hours"_s));
    QVERIFY(panel.editor.valueTextEdit()->isVisibleTo(&panel.editor));
    panel.editor.valueTextEdit()->moveCursor(QTextCursor::End);
    QTest::keyClick(panel.editor.valueTextEdit(), Qt::Key_Return);
    QCOMPARE(panel.editor.input().area.action.text, u"營業時間\n"_s);
}

void TestRichMenuEditor::issuesUnderTheirFields()
{
    RichMenuAction odd = action(u"camera"_s, u""_s);
    // The area has an unsupported type, an empty label and x = -10, so one area produces a type,
    // label and bounds issue.
    const RichMenuArea a{-10, 0, 100, 100, odd};
    RichMenuIssues issues = validateArea(a, 0, 1686, 1, 0);
    // The overlap issue is added by hand with its last flag set, and it is shown as a warning, not
    // as an error.
    issues << RichMenuIssue{0, 0, u"overlap"_s, u"與區塊 1 重疊，重疊處只有一個按鈕會生效"_s, true};
    Panel panel({.area = a, .issues = issues, .pageNames = {u"p"_s}});
    // The unknown type has no entry, so the type box shows nothing selected.
    QCOMPARE(panel.editor.typeBox()->currentIndex(), -1);
    QCOMPARE(panel.editor.typeError(), u"不支援的動作類型「camera」"_s);
    QCOMPARE(panel.editor.labelError(), u"請填寫按鈕名稱"_s);
    QCOMPARE(panel.editor.boundsError(), u"超出選單範圍（2500×1686）"_s);
    QCOMPARE(panel.editor.overlapWarning(), u"與區塊 1 重疊，重疊處只有一個按鈕會生效"_s);

    RichMenuAction retired = action(u"postback"_s, u"L"_s);
    retired.data = u"action=hours"_s;
    const RichMenuArea b{0, 0, 100, 100, retired};
    // The retired postback data gives a value warning, not an error, and the type stays valid.
    panel.editor.setInput({.area = b, .issues = validateArea(b, 0, 1686, 1, 0), .pageNames = {u"p"_s}});
    QCOMPARE(panel.editor.valueError(), u""_s);
    QVERIFY(panel.editor.valueWarning().startsWith(u"「action=hours」已停用"_s));
    QCOMPARE(panel.editor.typeError(), u""_s);

    // Page 4 lies outside 2 pages. The message counts pages from 1, so it reads page 5, and the
    // page box shows no selection.
    const RichMenuArea c{0, 0, 100, 100, action(u"page"_s, u"L"_s, 4)};
    panel.editor.setInput({.area = c, .issues = validateArea(c, 0, 1686, 2, 0), .pageNames = {u"a"_s, u"b"_s}});
    QCOMPARE(panel.editor.pageError(), u"切換的分頁不存在（第 5 頁），請重新選擇"_s);
    QCOMPARE(panel.editor.pageBox()->currentIndex(), -1);
    // Page entries are numbered from 1, and the current page is marked.
    QCOMPARE(panel.editor.pageBox()->itemText(0), u"第 1 頁・a（目前這頁）"_s);
}

void TestRichMenuEditor::lockedChangesNothing()
{
    // When locked, typing, both combo boxes and a geometry commit must all leave the log empty,
    // and the type box is disabled.
    Panel panel({.area = {0, 0, 100, 100, action(u"message"_s, u"L"_s)}, .locked = true, .pageNames = {u"p"_s}});
    QTest::keyClicks(panel.editor.labelEdit(), u"x"_s);
    Q_EMIT panel.editor.typeBox()->activated(0);
    Q_EMIT panel.editor.standardBox()->activated(0);
    QLineEdit *w = panel.editor.geometryEdit(2);
    QTest::keyClicks(w, u"5"_s);
    QTest::keyClick(w, Qt::Key_Return);
    QVERIFY(panel.log.isEmpty());
    QVERIFY(!panel.editor.typeBox()->isEnabled());
}

void TestRichMenuEditor::statusBadge_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    QTest::newRow("published default") << u"published"_s << true << u"使用中"_s << int(kit::StatusTone::success);
    // Being the default overrides the status, so a default draft still shows the success badge.
    QTest::newRow("draft default") << u"draft"_s << true << u"使用中"_s << int(kit::StatusTone::success);
    QTest::newRow("draft") << u"draft"_s << false << u"草稿"_s << int(kit::StatusTone::info);
    QTest::newRow("testing") << u"testing"_s << false << u"測試中"_s << int(kit::StatusTone::warning);
    QTest::newRow("archived") << u"archived"_s << false << u"已封存"_s << int(kit::StatusTone::neutral);
    // An unknown status is shown as the raw string, in the info tone.
    QTest::newRow("other") << u"paused"_s << false << u"paused"_s << int(kit::StatusTone::info);
}

void TestRichMenuEditor::statusBadge()
{
    QFETCH(QString, status);
    QFETCH(bool, isDefault);
    QFETCH(QString, text);
    QFETCH(int, tone);
    std::unique_ptr<kit::StatusPill> pill(richmenu::makeRichMenuStatusBadge(status, isDefault));
    QCOMPARE(pill->label(), text);
    QCOMPARE(int(pill->tone()), tone);
    QVERIFY(pill->showsDot());
}

void TestRichMenuEditor::thumbAndRows()
{
    richmenu::RichMenuThumb none(std::nullopt, std::nullopt, 250);
    // With no menu, the thumbnail uses full size: 250*1686/2500 = 168.6.
    QCOMPARE(none.thumbHeight(), 250.0 * 1686 / 2500);
    richmenu::RichMenuThumb small(RichMenu(u"p"_s, u"small"_s), std::nullopt, 250);
    // A small menu gives half that height, 84.3.
    QCOMPARE(small.thumbHeight(), 84.3);

    // A row without a tap callback ignores hover, while a row with one sets hovered and calls it
    // once per click.
    richmenu::RmHoverRow plain(new QWidget, nullptr, false, QMargins(8, 8, 8, 8));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&plain, &enter);
    QVERIFY(!plain.hovered());
    int taps = 0;
    richmenu::RmHoverRow tappable(new QWidget, [&taps] { ++taps; }, false, QMargins(8, 8, 8, 8));
    tappable.resize(200, 40);
    QApplication::sendEvent(&tappable, &enter);
    QVERIFY(tappable.hovered());
    QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(taps, 1);
}

void TestRichMenuEditor::confirmCloseIsNo()
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    std::optional<bool> answer;
    kit::AppDialog *dialog = richmenu::showRmConfirm(&host, u"刪除這一頁？"_s, u"刪除"_s, kit::Icon::trash, u"刪除分頁"_s,
                                                     [&answer](bool yes) { answer = yes; }, true);
    QVERIFY(dialog);
    // Closing the dialog counts as a "no" answer. QTRY_VERIFY waits in case the callback arrives
    // after the event loop runs.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, false);
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot in
// declaration order.
QTEST_MAIN(TestRichMenuEditor)
#include "tst_richmenu_editor.moc"
