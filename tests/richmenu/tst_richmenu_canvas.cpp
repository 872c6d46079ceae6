// The rich-menu canvas driven by synthetic pointer and key sequences: each
// row lists the input and the callbacks it must produce, with an owner that
// applies every request at once as the page will. Also the scale, hover
// repaints and the side-handle rule.
#include "features/richmenu/data/richmenu_rules.h"
#include "theme/app_theme.h"
#include "features/richmenu/richmenu_canvas.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace models;
using richmenu::RichMenuCanvas;

namespace {

// Every area built here carries the same postback data and differs only by place and label, which
// the log prints.
RichMenuArea area(int x, int y, int w, int h, const QString &label)
{
    RichMenuAction a;
    a.label = label;
    a.data = u"action=book"_s;
    return RichMenuArea{x, y, w, h, a};
}

// Formats areas as space-separated (x,y,w,h) groups, the form the expected strings are written in.
QString rects(const RichMenuAreas &areas)
{
    QStringList out;
    for (const RichMenuArea &a : areas)
        out << u"(%1,%2,%3,%4)"_s.arg(a.x).arg(a.y).arg(a.w).arg(a.h);
    return out.join(u' ');
}

// Joins indexes with commas; an empty list gives an empty string, so a cleared selection logs as
// sel: with nothing after.
QString ints(const QList<int> &v)
{
    QStringList out;
    for (int i : v)
        out << QString::number(i);
    return out.join(u',');
}

// Plays the owner: applies each request and passes the input back.
struct Owner
{
    RichMenuCanvas *canvas;
    // The owner's copy of the input: each callback updates it and feeds it back, so the next event
    // sees the applied change, as the page would.
    RichMenuCanvas::Input in;
    // One line per callback in call order; a row's expected string is these lines joined with
    // newlines.
    QStringList log;

    void attach()
    {
        canvas->onSelectionChanged = [this](const QList<int> &sel) {
            log << u"sel:"_s + ints(sel);
            in.selected = sel;
            canvas->setInput(in);
        };
        canvas->onAreasChanged = [this](const RichMenuAreas &areas, const QString &label,
                                        const std::optional<QString> &key) {
            // An absent key is logged as -, so rows can tell drags from nudges, which carry the
            // key nudge.
            log << u"areas:%1:%2|%3"_s.arg(label, key.value_or(u"-"_s), rects(areas));
            in.areas = areas;
            canvas->setInput(in);
        };
        canvas->onAreaDrawn = [this](const RichMenuArea &a) {
            // A drawn area is only logged, not added, so later steps in the same row still see the
            // four fixed areas.
            log << u"drawn:%1:%2"_s.arg(rects({a}), a.action.label);
        };
        canvas->onDelete = [this](const QList<int> &sel) { log << u"delete:"_s + ints(sel); };
        canvas->onDuplicate = [this] { log << u"dup"_s; };
        canvas->onDrawModeChanged = [this](bool on) { log << (on ? u"draw:on"_s : u"draw:off"_s); };
        // The starting input is set only after every callback is in place.
        canvas->setInput(in);
    }
};

// A and B sit 100 apart on one row, C stands alone, and D touches the bottom exactly (1586 + 100 =
// 1686) with its right edge at 2480, 20 short of 2500.
const RichMenuAreas kAreas{area(100, 100, 400, 400, u"A"_s), area(600, 100, 400, 400, u"B"_s),
                           area(1500, 800, 600, 600, u"C"_s), area(1980, 1586, 500, 100, u"D"_s)};

void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods)
{
    // The global position is mapped from the widget so the event carries both coordinates a real
    // pointer would.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Strips any run of shift+ and ctrl+ prefixes from word in place and returns them combined:
// ctrl+shift+A leaves A with both modifiers set.
Qt::KeyboardModifiers modsOf(QString &word)
{
    Qt::KeyboardModifiers mods;
    while (true) {
        if (word.startsWith(u"shift+"_s)) {
            mods |= Qt::ShiftModifier;
            word.remove(0, 6);
        } else if (word.startsWith(u"ctrl+"_s)) {
            mods |= Qt::ControlModifier;
            word.remove(0, 5);
        } else {
            return mods;
        }
    }
}

int keyOf(const QString &name)
{
    static const QHash<QString, int> keys{
        {u"Tab"_s, Qt::Key_Tab},         {u"Backtab"_s, Qt::Key_Backtab}, {u"Escape"_s, Qt::Key_Escape},
        {u"A"_s, Qt::Key_A},             {u"D"_s, Qt::Key_D},             {u"R"_s, Qt::Key_R},
        {u"V"_s, Qt::Key_V},             {u"Delete"_s, Qt::Key_Delete},   {u"Backspace"_s, Qt::Key_Backspace},
        {u"Left"_s, Qt::Key_Left},       {u"Right"_s, Qt::Key_Right},     {u"Up"_s, Qt::Key_Up},
        {u"Down"_s, Qt::Key_Down},       {u"X"_s, Qt::Key_X}};
    // Unknown names give 0, so a misspelt key sends a key event with no key.
    return keys.value(name, 0);
}

} // namespace

class TestRichMenuCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scale();
    void sequences_data();
    void sequences();
    void hoverRepaintsOnlyOnChange();
    void smallAreaHasCornerHandlesOnly();
    void selectedAreaWinsUnderAnother();
    void backgroundStates();
    void pictureKeptAtViewScale();
    void picturesShownBeforeComeBackAtOnce();
    void keptLayerMatchesAFreshCanvas_data();
    void keptLayerMatchesAFreshCanvas();
};

void TestRichMenuCanvas::scale()
{
    // The page is fitted inside the widget less 28 pixels: 1200 × 900 gives min((1200 − 28)/2500,
    // (900 − 28)/1686) = 0.4688, the width deciding; at 1200 × 600 the height decides.
    RichMenuCanvas canvas;
    canvas.resize(1200, 900);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QCOMPARE(qRound(canvas.scale() * 10000), 4688);
    canvas.resize(1200, 600);
    QApplication::processEvents();
    QCOMPARE(canvas.scale(), (600.0 - 28) / 1686);
    RichMenuCanvas::Input small;
    small.size = u"small"_s;
    canvas.setInput(small);
    // The small page is 843 tall, so at 1200 × 600 the width decides again: 1172/2500.
    QCOMPARE(canvas.scale(), (1200.0 - 28) / 2500);
    // toView and toReal must round-trip the small page's bottom-right corner.
    QCOMPARE(canvas.toReal(canvas.toView(QPointF(2500, 843))), QPointF(2500, 843));
}

void TestRichMenuCanvas::sequences_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    // Builds the expected rectangle list with one area replaced and the rest as in kAreas.
    const auto with = [](int index, const QString &r) {
        QStringList parts = rects(kAreas).split(u' ');
        parts[index] = r;
        return parts.join(u' ');
    };
    // Points are real pixels of the page; "press" and "move" carry the left button.
    QTest::newRow("click selects") << QList<int>{} << u""_s << u"press 300,300; release"_s << u"sel:0"_s;
    // A 5-pixel travel, about 2 view pixels, counts as a click and narrows the selection to A.
    QTest::newRow("small travel is a click") << QList<int>{0, 1} << u""_s << u"press 300,300; move 305,300; release"_s
                                             << u"sel:0"_s;
    // Unsnapped, the 100,50 drag lands as is; the leading sel:0 comes from pressing the unselected
    // A.
    QTest::newRow("move unsnapped") << QList<int>{} << u"nosnap"_s << u"press 300,300; move 400,350; release"_s
                                    << u"sel:0\nareas:移動區塊:-|"_s + with(0, u"(200,150,400,400)"_s);
    // Snap rounds the 33-pixel drag to 30, so x goes from 100 to 130.
    QTest::newRow("move snapped to ten") << QList<int>{0} << u""_s << u"press 300,300; move 333,303; release"_s
                                         << u"areas:移動區塊:-|"_s + with(0, u"(130,100,400,400)"_s);
    // A 90-pixel drag would leave A's right edge at 590; it snaps to B's left edge at 600, so x
    // becomes 200.
    QTest::newRow("move onto neighbour edge") << QList<int>{0} << u""_s << u"press 300,300; move 390,300; release"_s
                                              << u"areas:移動區塊:-|"_s + with(0, u"(200,100,400,400)"_s);
    // C, 600 square, is held at 2500 − 600 = 1900 and 1686 − 600 = 1086.
    QTest::newRow("move stops at page edge") << QList<int>{2} << u"nosnap"_s
                                             << u"press 1600,900; move 2600,1900; release"_s
                                             << u"areas:移動區塊:-|"_s + with(2, u"(1900,1086,600,600)"_s);
    QTest::newRow("multi move") << QList<int>{0, 1} << u"nosnap"_s << u"press 300,300; move 310,300; release"_s
                                << u"areas:移動 2 個區塊:-|(110,100,400,400) (610,100,400,400) (1500,800,600,600) (1980,1586,500,100)"_s;
    // A drag that ends where it began changes nothing and reports nothing.
    QTest::newRow("move back to start reports nothing")
        << QList<int>{0} << u"nosnap"_s << u"press 300,300; move 400,300; move 300,300; release"_s << u""_s;
    // Shift+press on B adds it to the selection, and the move after it drags nothing.
    QTest::newRow("shift toggles, never drags") << QList<int>{0} << u""_s
                                                << u"shift+press 700,200; move 900,200; release"_s << u"sel:0,1"_s;
    QTest::newRow("shift removes") << QList<int>{0, 1} << u""_s << u"shift+press 300,300; release"_s << u"sel:1"_s;
    QTest::newRow("press on empty clears") << QList<int>{0} << u""_s << u"press 1200,1500; release"_s << u"sel:"_s;
    // The band from 50,50 crosses A and B; the last move, not the first, gives its far corner.
    QTest::newRow("band selects") << QList<int>{} << u""_s << u"press 50,50; move 650,200; move 700,200; release"_s
                                  << u"sel:0,1"_s;
    // A shift band appends what it crosses after the existing selection, giving 2,0.
    QTest::newRow("shift band adds") << QList<int>{2} << u""_s << u"shift+press 50,50; move 550,200; release"_s
                                     << u"sel:2,0"_s;
    // A band whose far corner only meets A's corner at 100,100 selects nothing and reports
    // nothing.
    QTest::newRow("band touching edge only") << QList<int>{} << u""_s << u"press 50,50; move 100,100; release"_s
                                             << u""_s;
    // Pressing A's bottom-right corner and dragging 200,150 grows it to 600 × 550.
    QTest::newRow("resize corner") << QList<int>{0} << u"nosnap"_s << u"press 500,500; move 700,650; release"_s
                                   << u"areas:縮放區塊:-|"_s + with(0, u"(100,100,600,550)"_s);
    // The left side dragged past the right edge stops at width 50, leaving x = 500 − 50 = 450.
    QTest::newRow("resize keeps 50") << QList<int>{0} << u"nosnap"_s << u"press 100,300; move 900,300; release"_s
                                     << u"areas:縮放區塊:-|"_s + with(0, u"(450,100,50,400)"_s);
    // Dragging the right side by 95 would make A 495 wide; it snaps to B's left edge at 600 and
    // becomes 500.
    QTest::newRow("resize snaps to neighbour") << QList<int>{0} << u""_s << u"press 500,300; move 595,300; release"_s
                                               << u"areas:縮放區塊:-|"_s + with(0, u"(100,100,500,400)"_s);
    // C's corner dragged far off the page stops at 2500 and 1686: 1000 × 886.
    QTest::newRow("resize stops at page") << QList<int>{2} << u"nosnap"_s << u"press 2100,1400; move 2900,2400; release"_s
                                          << u"areas:縮放區塊:-|"_s + with(2, u"(1500,800,1000,886)"_s);
    // Snap turns the 303 × 396 drag into 300 × 400.
    QTest::newRow("draw") << QList<int>{} << u"draw"_s << u"press 1100,900; move 1403,1296; release"_s
                          << u"drawn:(1100,900,300,400):按鈕 5"_s;
    // The new area is held on the page: 2500 − 2300 = 200 wide, 1686 − 1500 = 186 tall.
    QTest::newRow("draw clamps to page") << QList<int>{} << u"draw"_s << u"press 2300,1500; move 2900,1900; release"_s
                                         << u"drawn:(2300,1500,200,186):按鈕 5"_s;
    // Unsnapped, a 49-pixel width is under the 50 minimum and the drawing is dropped; 50 × 50 just
    // passes.
    QTest::newRow("draw 49 wide is dropped") << QList<int>{} << u"draw nosnap"_s
                                             << u"press 1100,900; move 1149,1300; release"_s << u""_s;
    QTest::newRow("draw 50 square") << QList<int>{} << u"draw nosnap"_s << u"press 1100,900; move 1150,950; release"_s
                                    << u"drawn:(1100,900,50,50):按鈕 5"_s;
    // In draw mode a press without travel over an area still selects it.
    QTest::newRow("draw click selects") << QList<int>{} << u"draw"_s << u"press 300,300; release"_s << u"sel:0"_s;
    QTest::newRow("draw click on empty clears") << QList<int>{1} << u"draw"_s << u"press 1200,1500; release"_s
                                                << u"sel:"_s;
    // Locked still lets a press select, but the drag after it moves nothing.
    QTest::newRow("locked selects, never moves") << QList<int>{} << u"locked"_s
                                                 << u"press 300,300; move 500,300; release"_s << u"sel:0"_s;
    QTest::newRow("locked has no handles") << QList<int>{0} << u"locked"_s << u"press 500,500; move 700,700; release"_s
                                           << u""_s;
    QTest::newRow("locked band") << QList<int>{} << u"locked"_s << u"press 50,50; move 650,200; release"_s
                                 << u"sel:0,1"_s;
    // A press exactly on C's top-left corner counts as inside C.
    QTest::newRow("press on a corner hits") << QList<int>{} << u""_s << u"press 1500,800; release"_s << u"sel:2"_s;

    // Tab with no selection starts at the first area, Backtab at the last.
    QTest::newRow("tab from nothing") << QList<int>{} << u""_s << u"key Tab"_s << u"sel:0"_s;
    QTest::newRow("backtab from nothing") << QList<int>{} << u""_s << u"key Backtab"_s << u"sel:3"_s;
    QTest::newRow("tab wraps") << QList<int>{3} << u""_s << u"key Tab"_s << u"sel:0"_s;
    // Backtab steps back from the last listed selected index, 2, and leaves one area selected.
    QTest::newRow("shift tab from last selected") << QList<int>{0, 2} << u""_s << u"key shift+Backtab"_s << u"sel:1"_s;
    // Select all works even when locked.
    QTest::newRow("select all") << QList<int>{} << u"locked"_s << u"key ctrl+A"_s << u"sel:0,1,2,3"_s;
    QTest::newRow("escape clears") << QList<int>{1} << u""_s << u"key Escape"_s << u"sel:"_s;
    // With nothing selected, Escape is left unaccepted.
    QTest::newRow("escape passes on") << QList<int>{} << u""_s << u"key Escape"_s << u"pass"_s;
    // In draw mode Escape only leaves draw mode; the selection is kept.
    QTest::newRow("escape leaves draw") << QList<int>{1} << u"draw"_s << u"key Escape"_s << u"draw:off"_s;
    QTest::newRow("R and V") << QList<int>{} << u""_s << u"key R; key V"_s << u"draw:on\ndraw:off"_s;
    // Without a draw handler R is left unaccepted.
    QTest::newRow("R without drawing") << QList<int>{} << u"nodraw"_s << u"key R"_s << u"pass"_s;
    // Index 7 is out of range and dropped while 1 and 2 keep their order; Backspace deletes as
    // Delete does.
    QTest::newRow("delete") << QList<int>{1, 7, 2} << u""_s << u"key Delete; key Backspace"_s
                            << u"delete:1,2\ndelete:1,2"_s;
    QTest::newRow("duplicate") << QList<int>{1} << u""_s << u"key ctrl+D"_s << u"dup"_s;
    // Without a selection Delete, Ctrl+D and arrows all pass.
    QTest::newRow("keys need a selection") << QList<int>{} << u""_s << u"key Delete; key ctrl+D; key Left"_s
                                           << u"pass\npass\npass"_s;
    QTest::newRow("locked keys pass") << QList<int>{1} << u"locked"_s << u"key Delete; key Left; key R"_s
                                      << u"pass\npass\npass"_s;
    // With snap an arrow moves 10 and shift+arrow 50: C goes to x 1550, then y 790.
    QTest::newRow("nudge snapped") << QList<int>{2} << u""_s << u"key shift+Right; key Up"_s
                                   << u"areas:微調位置:nudge|"_s + with(2, u"(1550,800,600,600)"_s) + u"\nareas:微調位置:nudge|"_s
                                          + with(2, u"(1550,790,600,600)"_s);
    // Without snap the steps are 1 and 10.
    QTest::newRow("nudge unsnapped") << QList<int>{0} << u"nosnap"_s << u"key Left; key shift+Down"_s
                                     << u"areas:微調位置:nudge|"_s + with(0, u"(99,100,400,400)"_s)
                                            + u"\nareas:微調位置:nudge|"_s + with(0, u"(99,110,400,400)"_s);
    // The first shift+Right stops D at 2000 rather than 2030; the second, and Down with D already
    // on the bottom, change nothing and report nothing.
    QTest::newRow("nudge at the edge") << QList<int>{3} << u""_s << u"key shift+Right; key shift+Right; key Down"_s
                                       << u"areas:微調位置:nudge|"_s + with(3, u"(2000,1586,500,100)"_s);
    QTest::newRow("other keys pass") << QList<int>{1} << u""_s << u"key X"_s << u"pass"_s;
}

void TestRichMenuCanvas::sequences()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, flags);
    QFETCH(QString, script);
    QFETCH(QString, expected);

    RichMenuCanvas canvas;
    canvas.resize(1200, 900);
    Owner owner{&canvas, {}, {}};
    owner.in.areas = kAreas;
    owner.in.selected = selected;
    // flags is matched by substring, so nodraw also contains draw and needs its own exclusion.
    owner.in.snap = !flags.contains(u"nosnap"_s);
    owner.in.locked = flags.contains(u"locked"_s);
    owner.in.drawMode = flags.contains(u"draw"_s) && !flags.contains(u"nodraw"_s);
    owner.attach();
    // Locked and nodraw rows run with no draw handler at all.
    if (owner.in.locked || flags.contains(u"nodraw"_s))
        canvas.onAreaDrawn = nullptr;
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));

    Qt::KeyboardModifiers pressMods;
    QPointF last;
    for (QString step : script.split(u';')) {
        step = step.trimmed();
        // The first word may carry modifiers, as in shift+press; modsOf strips them so only the
        // verb is left.
        QString word = step.section(u' ', 0, 0);
        const QString arg = step.section(u' ', 1);
        const Qt::KeyboardModifiers mods = modsOf(word);
        if (word == u"key"_s) {
            QString name = arg;
            // Key modifiers come from the key name, as in key ctrl+A, not from the first word.
            const Qt::KeyboardModifiers keyMods = modsOf(name);
            QKeyEvent e(QEvent::KeyPress, keyOf(name), keyMods);
            QApplication::sendEvent(&canvas, &e);
            // An unaccepted key is logged as pass.
            if (!e.isAccepted())
                owner.log << u"pass"_s;
            continue;
        }
        // Every step but release carries real page coordinates, mapped to view pixels; release
        // reuses the last point.
        if (word != u"release"_s) {
            const QStringList xy = arg.split(u',');
            last = canvas.toView(QPointF(xy.at(0).toDouble(), xy.at(1).toDouble()));
        }
        if (word == u"press"_s) {
            // The press's modifiers are kept for the move and release that follow, so a shift drag
            // stays a shift drag.
            pressMods = mods;
            sendMouse(&canvas, QEvent::MouseButtonPress, last, Qt::LeftButton, Qt::LeftButton, mods);
        } else if (word == u"move"_s) {
            sendMouse(&canvas, QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton, pressMods);
        } else if (word == u"release"_s) {
            sendMouse(&canvas, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton, pressMods);
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }
    QCOMPARE(owner.log.join(u'\n'), expected);
    // Every row must end with no operation left in progress.
    QCOMPARE(canvas.activeOp(), RichMenuCanvas::Op::None);
    // Whatever happened, every area stays on the page and at least 50 × 50.
    for (const RichMenuArea &a : std::as_const(owner.in.areas)) {
        QVERIFY(a.x >= 0 && a.y >= 0 && a.x + a.w <= 2500 && a.y + a.h <= 1686);
        QVERIFY(a.w >= 50 && a.h >= 50);
    }
}

void TestRichMenuCanvas::hoverRepaintsOnlyOnChange()
{
    RichMenuCanvas canvas;
    canvas.resize(1200, 900);
    Owner owner{&canvas, {}, {}};
    owner.in.areas = kAreas;
    owner.attach();
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QApplication::processEvents();
    // Moves with no button held, a plain hover.
    const auto hoverAt = [&](double x, double y) {
        sendMouse(&canvas, QEvent::MouseMove, canvas.toView(QPointF(x, y)), Qt::NoButton, Qt::NoButton, {});
        QApplication::processEvents();
    };
    // Starts over empty page so that entering A is a change.
    hoverAt(1200, 1500);
    const int before = canvas.paintCount();
    hoverAt(200, 200);
    QCOMPARE(canvas.hoveredIndex(), 0);
    QCOMPARE(canvas.cursor().shape(), Qt::SizeAllCursor);
    const int entered = canvas.paintCount();
    QVERIFY(entered > before);
    // Twenty moves that stay inside A change neither the hovered area nor the cursor, so no paint
    // may follow.
    for (int i = 0; i < 20; ++i)
        hoverAt(210 + i * 10, 220 + i * 5);
    QCOMPARE(canvas.paintCount(), entered);
    hoverAt(700, 200);
    QCOMPARE(canvas.hoveredIndex(), 1);
    QVERIFY(canvas.paintCount() > entered);
    // Leaving the widget clears the hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&canvas, &leave);
    QCOMPARE(canvas.hoveredIndex(), std::nullopt);
}

void TestRichMenuCanvas::smallAreaHasCornerHandlesOnly()
{
    RichMenuCanvas canvas;
    canvas.resize(1200, 900);
    Owner owner{&canvas, {}, {}};
    // 128 × 85 real pixels: 60 × 40 view pixels at this scale.
    owner.in.areas = {area(1000, 1000, 128, 85, u"s"_s)};
    owner.in.selected = {0};
    owner.in.snap = false;
    owner.attach();
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // The area must be under 48 view pixels tall for this test to cover the short case.
    QVERIFY(canvas.viewRect(owner.in.areas.at(0)).height() < 48);
    // The right side's handle point: no resize, the press moves the area instead.
    const QPointF side = canvas.toView(QPointF(1128, 1042.5));
    sendMouse(&canvas, QEvent::MouseButtonPress, side, Qt::LeftButton, Qt::LeftButton, {});
    sendMouse(&canvas, QEvent::MouseMove, side + QPointF(20, 0), Qt::NoButton, Qt::LeftButton, {});
    sendMouse(&canvas, QEvent::MouseButtonRelease, side + QPointF(20, 0), Qt::LeftButton, Qt::NoButton, {});
    // One move edit only, and the width is still 128.
    QCOMPARE(owner.log.size(), 1);
    QVERIFY2(owner.log.first().startsWith(u"areas:移動區塊"_s), qPrintable(owner.log.first()));
    QCOMPARE(owner.in.areas.at(0).w, 128);
    // A corner still resizes.
    owner.log.clear();
    // The corner is read after the move, from the area's new place.
    const QPointF corner = canvas.viewRect(owner.in.areas.at(0)).bottomRight();
    sendMouse(&canvas, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton, {});
    sendMouse(&canvas, QEvent::MouseMove, corner + QPointF(20, 20), Qt::NoButton, Qt::LeftButton, {});
    sendMouse(&canvas, QEvent::MouseButtonRelease, corner + QPointF(20, 20), Qt::LeftButton, Qt::NoButton, {});
    QCOMPARE(owner.log.size(), 1);
    QVERIFY2(owner.log.first().startsWith(u"areas:縮放區塊"_s), qPrintable(owner.log.first()));
}

void TestRichMenuCanvas::selectedAreaWinsUnderAnother()
{
    RichMenuCanvas canvas;
    canvas.resize(1200, 900);
    Owner owner{&canvas, {}, {}};
    // B lies on top of A where they overlap, and they share no edge.
    owner.in.areas = {area(100, 100, 600, 600, u"A"_s), area(400, 400, 600, 600, u"B"_s)};
    owner.attach();
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // 500,500 lies inside both A and B.
    const QPointF shared = canvas.toView(QPointF(500, 500));
    const auto click = [&] {
        sendMouse(&canvas, QEvent::MouseButtonPress, shared, Qt::LeftButton, Qt::LeftButton, {});
        sendMouse(&canvas, QEvent::MouseButtonRelease, shared, Qt::LeftButton, Qt::NoButton, {});
    };
    click();
    QCOMPARE(owner.log, QStringList{u"sel:1"_s}); // the topmost
    owner.in.selected = {0};
    // A is selected through the input, not a click, so no sel line is logged.
    canvas.setInput(owner.in);
    owner.log.clear();
    click();
    QCOMPARE(owner.log, QStringList{}); // the selected one stays hit: nothing changes
    // Dragging there moves the selected, lower area.
    sendMouse(&canvas, QEvent::MouseButtonPress, shared, Qt::LeftButton, Qt::LeftButton, {});
    sendMouse(&canvas, QEvent::MouseMove, shared + QPointF(30, 0), Qt::NoButton, Qt::LeftButton, {});
    sendMouse(&canvas, QEvent::MouseButtonRelease, shared + QPointF(30, 0), Qt::LeftButton, Qt::NoButton, {});
    QCOMPARE(owner.log.size(), 1);
    // 30 view pixels are about 64 real, so A's x moves from 100 into the 160s while B stays at
    // 400.
    QVERIFY2(owner.log.first().startsWith(u"areas:移動區塊:-|(16"_s), qPrintable(owner.log.first()));
    QCOMPARE(owner.in.areas.at(1).x, 400);
}

void TestRichMenuCanvas::backgroundStates()
{
    RichMenuCanvas canvas;
    canvas.resize(700, 500);
    RichMenuCanvas::Input in;
    // While loading, the canvas must still paint.
    in.imageLoading = true;
    canvas.setInput(in);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QVERIFY(!canvas.grab().isNull()); // the spinner
    // Bytes that are no picture: decoded off the UI thread, then the placeholder.
    in.imageLoading = false;
    // The PNG signature followed by junk, 16 bytes: a decode starts and then fails.
    in.imageBytes = QByteArray("\x89PNG\r\n\x1a\n broken", 16);
    canvas.setInput(in);
    // Decoding is reported at once and clears only when the decode finishes.
    QVERIFY(canvas.decoding());
    QTRY_VERIFY(!canvas.decoding());
    const QImage shown = canvas.grab().toImage();
    QVERIFY(!shown.isNull());
    // A newer picture wins over an older decode still running.
    QImage img(50, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // The junk is replaced by the red picture before its decode can end; the red picture must be
    // what is shown.
    in.imageBytes = QByteArray("junk");
    canvas.setInput(in);
    in.imageBytes = png;
    canvas.setInput(in);
    QTRY_VERIFY(!canvas.decoding());
    const QImage withPicture = canvas.grab().toImage();
    const QPointF mid = canvas.pageRect().center();
    // The page's centre pixel must be red, from the newest bytes.
    QCOMPARE(withPicture.pixelColor(mid.toPoint()), QColor(Qt::red));
}

// A full-size picture (17 MB decoded) is scaled to the view off the UI
// thread and only that copy is kept; a larger view asks for a new copy.
void TestRichMenuCanvas::pictureKeptAtViewScale()
{
    RichMenuCanvas canvas;
    canvas.resize(700, 500);
    QImage img(2500, 1686, QImage::Format_RGB32);
    img.fill(QColor(20, 120, 200));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    RichMenuCanvas::Input in;
    in.imageBytes = png;
    canvas.setInput(in);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QTRY_VERIFY(!canvas.decoding());
    // The page's size in device pixels; the kept copy may be no wider than that, rounded up.
    const QSizeF page = canvas.pageRect().size() * canvas.devicePixelRatioF();
    QTRY_VERIFY(canvas.keptPictureSize().width() <= int(std::ceil(page.width())));
    QVERIFY(canvas.keptPictureSize().width() > 0);
    QCOMPARE(canvas.grab().toImage().pixelColor(canvas.pageRect().center().toPoint()), QColor(20, 120, 200));
    // Growing the view must bring a new copy within a pixel of the larger page.
    canvas.resize(1100, 800);
    const QSizeF larger = canvas.pageRect().size() * canvas.devicePixelRatioF();
    QTRY_VERIFY(std::abs(canvas.keptPictureSize().width() - larger.width()) <= 1.0);
}

// Going back to a page shown before at the same scale shows its picture
// in the same paint, without a decode; another scale decodes afresh.
void TestRichMenuCanvas::picturesShownBeforeComeBackAtOnce()
{
    const auto pictureOf = [](QColor colour) {
        QImage img(2500, 1686, QImage::Format_RGB32);
        img.fill(colour);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    };
    const QByteArray red = pictureOf(Qt::red);
    const QByteArray blue = pictureOf(Qt::blue);
    RichMenuCanvas canvas;
    canvas.resize(700, 500);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    RichMenuCanvas::Input in;
    const auto centre = [&canvas] { return canvas.grab().toImage().pixelColor(canvas.pageRect().center().toPoint()); };
    for (const QByteArray *bytes : {&red, &blue}) {
        in.imageBytes = *bytes;
        canvas.setInput(in);
        // Each new picture starts a decode, and the loop waits for it so both end up kept at this
        // scale.
        QVERIFY(canvas.decoding());
        QTRY_VERIFY(!canvas.decoding());
    }
    QCOMPARE(centre(), QColor(Qt::blue));
    // A copy of the bytes, as a page's picture read again would be.
    in.imageBytes = QByteArray(red.constData(), red.size());
    canvas.setInput(in);
    // The red picture comes back at once, with no decode.
    QVERIFY(!canvas.decoding());
    QCOMPARE(centre(), QColor(Qt::red));
    in.imageBytes = blue;
    canvas.setInput(in);
    QVERIFY(!canvas.decoding());
    QCOMPARE(centre(), QColor(Qt::blue));
    // At another size the kept copies do not fit: a new decode.
    canvas.resize(1000, 700);
    // Waiting here lets any decode the resize starts finish before red is set again.
    QTRY_VERIFY(!canvas.decoding());
    in.imageBytes = red;
    canvas.setInput(in);
    QVERIFY(canvas.decoding());
    QTRY_VERIFY(!canvas.decoding());
    QCOMPARE(centre(), QColor(Qt::red));
    // The new copy matches the new page width within a pixel.
    QVERIFY(std::abs(canvas.keptPictureSize().width() - canvas.pageRect().width() * canvas.devicePixelRatioF()) <= 1.0);
}

void TestRichMenuCanvas::keptLayerMatchesAFreshCanvas_data()
{
    QTest::addColumn<QString>("change");
    for (const char *row : {"move an unselected area", "relabel an unselected area", "error on an unselected area",
                            "rename the linked page", "another current page", "select another area",
                            "nudge the selected area", "dark theme"})
        QTest::newRow(row) << QString::fromUtf8(row);
}

// The areas that are not selected are drawn once onto a kept layer; after
// any change the canvas must look exactly as a new canvas given the same
// input.
void TestRichMenuCanvas::keptLayerMatchesAFreshCanvas()
{
    QFETCH(QString, change);
    // Starts light whatever an earlier row left.
    theme::AppTheme::instance()->setDark(false, false);
    RichMenuCanvas::Input in;
    RichMenuArea link = area(900, 200, 600, 500, u"B"_s);
    // B links to page 1, so its face shows the second page name, which one row renames.
    link.action.type = u"page"_s;
    link.action.page = 1;
    in.areas = {area(100, 200, 600, 500, u"A"_s), link, area(1700, 200, 600, 500, u"C"_s)};
    in.pageNames = {u"一"_s, u"二"_s};
    in.selected = {0};
    RichMenuCanvas canvas;
    canvas.resize(1000, 700);
    canvas.setInput(in);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // Grabbing paints once, so the kept layer exists before the change.
    QVERIFY(!canvas.grab().isNull());

    if (change == u"move an unselected area")
        in.areas[2].y += 300;
    else if (change == u"relabel an unselected area")
        in.areas[2].action.label = u"改過的名字"_s;
    else if (change == u"error on an unselected area")
        in.errorAreas = {2};
    else if (change == u"rename the linked page")
        in.pageNames = {u"一"_s, u"第二頁的新名字"_s};
    else if (change == u"another current page")
        in.currentPage = 1;
    else if (change == u"select another area")
        in.selected = {2};
    else if (change == u"nudge the selected area")
        in.areas[0].x += 10;
    else if (change == u"dark theme")
        theme::AppTheme::instance()->setDark(true, false);
    // The same canvas gets the changed input; its kept layer must follow.
    canvas.setInput(in);

    RichMenuCanvas fresh;
    fresh.resize(1000, 700);
    fresh.setInput(in);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    const QImage kept = canvas.grab().toImage();
    const QImage made = fresh.grab().toImage();
    // Both images are already grabbed, so the theme goes back to light before the compare and
    // stays light even when it fails.
    theme::AppTheme::instance()->setDark(false, false);
    // The two images must be equal pixel for pixel.
    QVERIFY(kept == made);
}

QTEST_MAIN(TestRichMenuCanvas)
#include "tst_richmenu_canvas.moc"
