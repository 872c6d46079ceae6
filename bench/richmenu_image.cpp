// Rich-menu picture preparation benchmark: a photo-like 6000×4000 JPEG is
// decoded, resampled to 2500×1686 and encoded within LINE's byte limit, as
// the image dialog does it (background jobs), while a 1 ms timer on the UI
// thread measures the longest stall of the event loop.
//   bench_richmenu_image [rounds]   (default 9; run with QT_QPA_PLATFORM=offscreen)
#include "budget.h"
#include "features/richmenu/data/richmenu_image.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace core;

namespace {

// Smooth colour fields, a few hard shapes and fine grain, as a phone photo
// of a shop front has.
QByteArray photoLikeJpeg()
{
    // The source is built at full 6000×4000 so each round decodes a large JPEG, and the fixed seed
    // makes every run encode the same pixels, so sizes and timings compare across runs.
    QImage img(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator rng(20261215);
    const int cells = 12;
    // A 13×13 lattice of random colours: 12 cells per axis need cells + 1 corners so that the last
    // cell still has a right and a bottom neighbour.
    std::vector<QColor> grid(size_t((cells + 1) * (cells + 1)));
    for (QColor &c : grid)
        c = QColor::fromHsv(int(rng.bounded(360)), 60 + int(rng.bounded(140)), 80 + int(rng.bounded(170)));
    for (int y = 0; y < 4000; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        // Maps the row onto the lattice. For y = 2000, gy = 6.0, iy = 6 and fy = 0. The min keeps
        // iy at 11 at most, so iy + 1 stays within the 13 lattice rows.
        const double gy = y * cells / 4000.0;
        const int iy = std::min(cells - 1, int(gy));
        const double fy = gy - iy;
        for (int x = 0; x < 6000; ++x) {
            const double gx = x * cells / 6000.0;
            const int ix = std::min(cells - 1, int(gx));
            const double fx = gx - ix;
            const QColor &a = grid[size_t(iy * (cells + 1) + ix)];
            const QColor &b = grid[size_t(iy * (cells + 1) + ix + 1)];
            const QColor &c = grid[size_t((iy + 1) * (cells + 1) + ix)];
            const QColor &d = grid[size_t((iy + 1) * (cells + 1) + ix + 1)];
            // Grain in the range −6..6 is drawn once per pixel and shared by all three channels,
            // giving fine noise like a photo's grain over the smooth field.
            const int grain = int(rng.bounded(13)) - 6;
            auto mix = [&](int ca, int cb, int cc, int cd) {
                // Bilinear blend of the four corners: with fx = fy = 0.5 each corner weighs a
                // quarter, and the clamp keeps the result within 0..255 after the grain is added.
                const double v = (ca * (1 - fx) + cb * fx) * (1 - fy) + (cc * (1 - fx) + cd * fx) * fy;
                return std::clamp(int(v) + grain, 0, 255);
            };
            line[x] = qRgb(mix(a.red(), b.red(), c.red(), d.red()), mix(a.green(), b.green(), c.green(), d.green()),
                           mix(a.blue(), b.blue(), c.blue(), d.blue()));
        }
    }
    // Forty antialiased rounded rectangles with 6 px black outlines add hard edges over the smooth
    // colours. Their corners are drawn below 5600×3600, so each one starts inside the image.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 150, 200, 180));
        p.setPen(QPen(Qt::black, 6));
        p.drawRoundedRect(QRectF(rng.bounded(5600), rng.bounded(3600), 200 + rng.bounded(900), 150 + rng.bounded(700)),
                          40, 40);
    }
    QFont f = p.font();
    f.setPixelSize(220);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 1600, 6000, 800), Qt::AlignCenter, QStringLiteral("RAVOSK 午後咖啡 2026"));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The picture is encoded at quality 90 into memory, so the benchmark reads no file from disk.
    img.save(&buf, "JPEG", 90);
    return bytes;
}

// Waits for a future on the UI thread while a probe measures the longest gap between its ticks,
// keeping the maximum in worstStall across calls.
template <typename T>
T waitWatching(QFuture<T> future, double &worstStall)
{
    QFutureWatcher<T> watcher;
    bool done = false;
    // The watcher's finished signal arrives through the event loop, so done only turns true inside
    // processEvents below.
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &watcher, [&] { done = true; });
    watcher.setFuture(future);
    QElapsedTimer last;
    last.start();
    QTimer probe;
    probe.setInterval(1);
    probe.setTimerType(Qt::PreciseTimer);
    // Each tick records the time since the previous one. At a 1 ms interval, a gap well above 1 ms
    // means the loop was busy.
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        worstStall = std::max(worstStall, double(last.nsecsElapsed()) / 1e6);
        last.restart();
    });
    probe.start();
    QElapsedTimer waited;
    waited.start();
    while (!done) {
        if (waited.elapsed() > 60000)
            bench::timedOut("the picture job", 60000);
        // Sleeps until an event arrives, and the probe's ticks keep the loop turning. After 60 s
        // the timed-out hook is called.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Also counts the gap from the last tick to completion, so a stall that ends with the job is
    // still recorded.
    worstStall = std::max(worstStall, double(last.nsecsElapsed()) / 1e6);
    return future.result();
}

// Sorts a copy and prints the median v[size/2] and the worst; with 9 values the median is the
// fifth. An empty budget string adds nothing, and only a budget that budgetOf parses is checked
// against the median.
void report(const char *what, std::vector<double> v, const char *budget)
{
    std::sort(v.begin(), v.end());
    std::printf("%-46s median %7.1f ms, worst %7.1f ms%s\n", what, v[v.size() / 2], v.back(), budget);
    if (const auto b = bench::budgetOf(budget))
        bench::within(what, v[v.size() / 2], *b);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Rounds come from the first argument, at least 1. A non-number makes atoi return 0, so one
    // round runs.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QByteArray file = photoLikeJpeg();
    std::printf("source: 6000×4000 JPEG, %.2f MB\n", file.size() / 1048576.0);

    std::vector<double> decode, prepare, total, stalls;
    std::vector<double> syncDecode, syncPrepare;
    // last holds the result of the final round run, which the checks below inspect.
    RmPrepResult last;
    for (int r = 0; r < rounds; ++r) {
        double stall = 0;
        QElapsedTimer t;
        t.start();
        // stall is shared by both jobs of a round, so stalls holds the worst gap over decode and
        // prepare together.
        const RmDecoded d = waitWatching(decodeRichMenuSourceAsync(file), stall);
        decode.push_back(double(t.nsecsElapsed()) / 1e6);
        QElapsedTimer p;
        p.start();
        last = waitWatching(prepareRichMenuSourceAsync(d.source, 1686, file), stall);
        prepare.push_back(double(p.nsecsElapsed()) / 1e6);
        // total is measured from t, so it includes the time between the two jobs.
        total.push_back(double(t.nsecsElapsed()) / 1e6);
        stalls.push_back(stall);
    }
    // The bar itself: decode, resample and ladder on one thread, no preview.
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const RmSource s = decodeRichMenuSource(file);
        syncDecode.push_back(double(t.nsecsElapsed()) / 1e6);
        QElapsedTimer p;
        p.start();
        last = prepareRichMenuSource(s, 1686, RmBg::white, std::nullopt, file);
        syncPrepare.push_back(double(p.nsecsElapsed()) / 1e6);
    }
    // bar adds the synchronous decode and prepare times of the same round; this is the figure held
    // to the 400 ms budget.
    std::vector<double> bar;
    for (int r = 0; r < rounds; ++r)
        bar.push_back(syncDecode[size_t(r)] + syncPrepare[size_t(r)]);

    // Decoding the output again checks its real pixel size rather than what the result reports.
    const QImage back = QImage::fromData(last.bytes);
    std::printf("result: %s, %lld bytes (limit 1027604), quality %d, decodes to %d×%d\n", qPrintable(last.mime),
                qint64(last.bytes.size()), last.info.quality.value_or(0), back.width(), back.height());
    std::printf("note: %s\n", qPrintable(last.info.note()));
    report("decode (no preview):", syncDecode, "");
    report("resample + ladder:", syncPrepare, "");
    report("decode + resample + ladder:", bar, " (budget 400 ms)");
    report("dialog path: decode + preview job:", decode, "");
    report("dialog path: prepare job:", prepare, "");
    report("dialog path: both jobs:", total, "");
    report("longest UI-thread stall meanwhile:", stalls, " (budget 16 ms)");
    // What the machine itself costs: the same probe over an idle event loop.
    double idle = 0;
    // Runs the same probe over a job that only sleeps for 2 s; the worst gap here is what the
    // machine adds with no work on the UI thread.
    waitWatching(QtConcurrent::run([] { QThread::msleep(2000); return 0; }), idle);
    std::printf("%-46s %7.1f ms over 2 s (machine noise)\n", "longest stall of an idle event loop:", idle);
    // The exit code is 1 if the last output is over kRmBudget bytes or is not 2500×1686, whatever
    // the timings show.
    const bool ok = last.bytes.size() <= kRmBudget && back.size() == QSize(2500, 1686);
    return ok ? bench::exitCode() : 1;
}
