// Rich-menu canvas benchmark: 20 areas on a 2500×1686 picture in a
// 1400×900 view. Times each mouse move of a drag including the repaint it asks for (one
// area, then five together, snapping on), and counts the repaints that
// hovering inside one area causes (expected 0 after the first).
//   bench_richmenu_canvas [moves]   (default 300; run with QT_QPA_PLATFORM=offscreen)
#include "budget.h"
#include "features/richmenu/data/richmenu_models.h"
#include "features/richmenu/richmenu_canvas.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace models;
using richmenu::RichMenuCanvas;

namespace {

void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    // Moves report NoButton as the button that changed, and presses and releases report
    // LeftButton. buttons is the held state the caller passes in.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QByteArray picture()
{
    // The picture is a 5 × 4 grid of 500 × 421 tiles with one hue each (i*18, so 0 to 342). It is
    // PNG-encoded, so the canvas has real bytes to decode.
    QImage img(2500, 1686, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < 20; ++i)
        p.fillRect((i % 5) * 500, (i / 5) * 421, 500, 421, QColor::fromHsv(i * 18, 120, 200));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Takes ms by value because sorting it would otherwise reorder the caller's samples.
void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %zu moves, median %.2f ms, 95th %.2f ms, worst %.2f ms (budget 8 ms)\n", what, ms.size(),
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    bench::within(what, ms[ms.size() * 95 / 100], 8);
}

std::vector<double> drag(RichMenuCanvas &canvas, QPointF fromReal, int moves)
{
    std::vector<double> ms;
    QElapsedTimer t;
    const int paints = canvas.paintCount();
    // fromReal is in picture coordinates; the press, every move and the release are sent in view
    // coordinates.
    const QPointF start = canvas.toView(fromReal);
    mouse(&canvas, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= moves; ++i) {
        // The offsets follow a smooth loop within ±120 in x and −160 to 0 in y. At i = 15 the
        // point is about (101, −10) from the start.
        const QPointF p = start + QPointF(120 * std::sin(i / 15.0), 80 * std::cos(i / 11.0) - 80);
        t.start();
        mouse(&canvas, QEvent::MouseMove, p, Qt::LeftButton);
        // The repaint the move asked for, as the event loop would run it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // Then every other posted event, so the work the move queued counts toward its sample.
        QCoreApplication::sendPostedEvents();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    mouse(&canvas, QEvent::MouseButtonRelease, start, Qt::NoButton);
    // Fewer paints than moves means some moves were timed without a repaint.
    if (canvas.paintCount() - paints < moves)
        std::printf("warning: %d paints for %d moves\n", canvas.paintCount() - paints, moves);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // At least 10 moves; 300 by default.
    const int moves = argc > 1 ? std::max(10, atoi(argv[1])) : 300;

    RichMenuCanvas canvas;
    RichMenuCanvas::Input in;
    for (int i = 0; i < 20; ++i) {
        RichMenuAction a;
        a.type = QStringLiteral("message");
        a.label = QStringLiteral("按鈕 %1").arg(i + 1);
        a.text = QStringLiteral("我想問第 %1 個問題").arg(i + 1);
        // Each area is inset by 10 in its tile and measures 480 × 400. Area 7, for example, is at
        // column 2, row 1: x 1010, y 431.
        in.areas.append(RichMenuArea{(i % 5) * 500 + 10, (i / 5) * 421 + 10, 480, 400, a});
    }
    in.imageBytes = picture();
    in.pageNames = {QStringLiteral("主選單")};
    canvas.setInput(in);
    canvas.resize(1400, 900);
    canvas.show();
    QElapsedTimer wait;
    wait.start();
    // Polls the event loop in 50 ms slices until the picture is decoded. The wait gives up after
    // 10 s.
    while (canvas.decoding()) {
        if (wait.elapsed() > 10000)
            bench::timedOut("the picture's decoding", 10000);
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    canvas.repaint();

    // The callbacks write each change back into in and hand it to the canvas again. This keeps the
    // selection and the moved areas from one drag to the next.
    canvas.onSelectionChanged = [&](const QList<int> &sel) {
        in.selected = sel;
        canvas.setInput(in);
    };
    canvas.onAreasChanged = [&](const RichMenuAreas &areas, const QString &, const std::optional<QString> &) {
        in.areas = areas;
        canvas.setInput(in);
    };

    // The point (760, 660) lies in area 6 (x 510–990, y 431–831), so every drag grabs that area.
    drag(canvas, QPointF(760, 660), 30); // warm-up: chips, fonts, the paint threads
    report("one area", drag(canvas, QPointF(760, 660), moves));
    // Areas 5 to 9 are the whole second row, which includes area 6 under the grab point.
    in.selected = {5, 6, 7, 8, 9};
    canvas.setInput(in);
    canvas.repaint();
    report("five areas", drag(canvas, QPointF(760, 660), moves));

    // Hover: the first move into the area repaints once, the rest nothing.
    in.selected = {};
    canvas.setInput(in);
    QApplication::processEvents();
    // The point (250, 1500) lies in area 15 (x 10–490, y 1273–1673).
    const QPointF inside = canvas.toView(QPointF(250, 1500));
    mouse(&canvas, QEvent::MouseMove, inside, Qt::NoButton);
    QApplication::processEvents();
    // The entering move's repaint is processed before this count is taken, so only the later moves
    // are counted.
    const int before = canvas.paintCount();
    for (int i = 0; i < moves; ++i) {
        mouse(&canvas, QEvent::MouseMove, inside + QPointF(i % 40, (i * 7) % 40), Qt::NoButton);
        QApplication::processEvents();
    }
    std::printf("hover inside one area: %d moves, %d repaints\n", moves, canvas.paintCount() - before);
    // The count is checked against a budget of 1.
    bench::within("hover inside one area, repaints:", canvas.paintCount() - before, 1);
    return bench::exitCode();
}
