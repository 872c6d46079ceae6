// The unsaved-changes bar: where it floats over its host, how it slides in
// and lets clicks through while hidden, its save text, and the saving state
// that shows the progress circle and ignores both buttons.
#include "theme/app_theme.h"
#include "widgets/common/unsaved_bar.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using kit::UnsavedBar;

class TestUnsavedBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void showsAndHides();
    void messageWrapsToTwoLines_data();
    void messageWrapsToTwoLines();
    void savingIgnoresTaps();
    void clicksPassWhileHidden();
};

namespace {

// The painted box inside the bar (the rest is room for its shadow).
QRect boxOf(const UnsavedBar &bar)
{
    const QRect g = bar.geometry();
    const int shadowLeft = (bar.sizeHint().width() - UnsavedBar::kMaxWidth) / 2;
    return g.adjusted(shadowLeft, 0, -shadowLeft, 0);
}

} // namespace

void TestUnsavedBar::placement_data()
{
    QTest::addColumn<int>("hostWidth");
    QTest::addColumn<int>("boxWidth");
    QTest::newRow("wide host: 620, centred") << 1400 << 620;
    QTest::newRow("exactly 652") << 652 << 620;
    QTest::newRow("narrow host: 16 each side") << 500 << 468;
}

void TestUnsavedBar::placement()
{
    QFETCH(int, hostWidth);
    QFETCH(int, boxWidth);
    QWidget host;
    host.resize(hostWidth, 700);
    UnsavedBar bar(u"有尚未儲存的變更"_s, u"儲存變更"_s, &host);
    host.show();
    bar.setShown(true);
    bar.finishAnimation();
    const QRect box = boxOf(bar);
    QCOMPARE(box.width(), boxWidth);
    QCOMPARE(box.left(), (hostWidth - boxWidth) / 2);
    // The box ends 16 above the host's bottom edge (its shadow reaches further).
    const int shadowBottom = bar.geometry().bottom() - (host.height() - UnsavedBar::kEdge - 1);
    QVERIFY2(shadowBottom >= 0, qPrintable(QString::number(shadowBottom)));
    // It follows the host's size.
    host.resize(hostWidth + 200, 800);
    QCOMPARE(boxOf(bar).left(), (hostWidth + 200 - std::min(620, hostWidth + 200 - 32)) / 2);
}

void TestUnsavedBar::messageWrapsToTwoLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<int>("shownLines");
    QTest::newRow("one line: elided, same height") << 1 << false << 1;
    QTest::newRow("two lines: the bar grows") << 2 << true << 2;
}

void TestUnsavedBar::messageWrapsToTwoLines()
{
    QFETCH(int, lines);
    QFETCH(bool, grows);
    QFETCH(int, shownLines);
    QWidget host;
    host.resize(500, 700);
    UnsavedBar bar(u"有尚未儲存的變更"_s, u"儲存變更"_s, &host);
    bar.setMessageLines(lines);
    host.show();
    bar.setShown(true);
    bar.finishAnimation();
    QTRY_VERIFY(bar.isVisible());
    const int shortHeight = bar.height();
    const int shortBottom = bar.geometry().bottom();
    QCOMPARE(bar.messageLines(), 1);
    bar.setMessage(u"後備模型「GPT-4.1 mini」沒有設定 API key，請先到上方設定 OpenAI 的 key，或從順序中移除這個模型"_s);
    QTRY_COMPARE(bar.messageLines(), shownLines);
    QCOMPARE(bar.height() > shortHeight, grows);
    // It grows upwards: the bottom stays where it rests.
    QCOMPARE(bar.geometry().bottom(), shortBottom);
    // A short message again: back to one line and the old height.
    bar.setMessage(u"有尚未儲存的變更"_s);
    QTRY_COMPARE(bar.height(), shortHeight);
}

void TestUnsavedBar::showsAndHides()
{
    QWidget host;
    host.resize(900, 600);
    UnsavedBar bar(u"營業時間有尚未儲存的變更"_s, u"儲存營業時間"_s, &host);
    host.show();
    QVERIFY(!bar.isVisible());
    QCOMPARE(bar.message(), u"營業時間有尚未儲存的變更"_s);
    QCOMPARE(bar.saveText(), u"儲存營業時間  Ctrl+S"_s);
    bar.setShown(true);
    QVERIFY(bar.isVisible());
    // It starts below its place and slides up.
    const int restTop = [&] {
        UnsavedBar probe(QString(), QString(), &host);
        probe.setShown(true);
        probe.finishAnimation();
        return probe.y();
    }();
    QVERIFY(bar.y() > restTop);
    QTRY_COMPARE(bar.y(), restTop);
    QVERIFY(bar.interactive());
    bar.setMessage(u"請先修正標示為紅色的欄位"_s);
    QCOMPARE(bar.message(), u"請先修正標示為紅色的欄位"_s);
    bar.setShown(false);
    QVERIFY(!bar.interactive());
    QTRY_VERIFY(!bar.isVisible());
}

void TestUnsavedBar::savingIgnoresTaps()
{
    QWidget host;
    host.resize(900, 600);
    UnsavedBar bar(u"有尚未儲存的變更"_s, u"儲存變更"_s, &host);
    host.show();
    bar.setShown(true);
    bar.finishAnimation();
    QSignalSpy reverts(&bar, &UnsavedBar::revertRequested);
    QSignalSpy saves(&bar, &UnsavedBar::saveRequested);
    QTest::mouseClick(bar.revertButton(), Qt::LeftButton);
    QTest::mouseClick(bar.saveButton(), Qt::LeftButton);
    QCOMPARE(reverts.size(), 1);
    QCOMPARE(saves.size(), 1);

    bar.setSaving(true);
    QVERIFY(!bar.revertButton()->isEnabled());
    QVERIFY(!bar.saveButton()->isEnabled());
    // The progress circle stands in place of the text.
    QVERIFY(bar.showsProgress());
    bar.revertButton()->click();
    bar.saveButton()->click();
    QTest::mouseClick(bar.revertButton(), Qt::LeftButton);
    QCOMPARE(reverts.size(), 1);
    QCOMPARE(saves.size(), 1);
    bar.setSaving(false);
    QVERIFY(bar.saveButton()->isEnabled());
    QVERIFY(!bar.showsProgress());
}

void TestUnsavedBar::clicksPassWhileHidden()
{
    QWidget host;
    host.resize(900, 600);
    UnsavedBar bar(u"有尚未儲存的變更"_s, u"儲存變更"_s, &host);
    host.show();
    bar.setShown(true);
    bar.finishAnimation();
    QVERIFY(bar.interactive());
    const QPoint inside = bar.geometry().center();
    QCOMPARE(host.childAt(inside) != nullptr, true);
    bar.setShown(false);
    // Sliding out it already lets clicks through, and once gone it is hidden.
    QVERIFY(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    bar.finishAnimation();
    QTRY_VERIFY(!bar.isVisible());
    QCOMPARE(host.childAt(inside), nullptr);
}

QTEST_MAIN(TestUnsavedBar)
#include "tst_unsaved_bar.moc"
