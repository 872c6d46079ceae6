// Command-palette benchmark: UI-thread work of one keystroke in the palette
// (the key event, the filter, the list reset and one full repaint of the
// window), typing and erasing Latin and Chinese queries in the owner's shell
// against the stand-in. Prints median, 95th percentile and worst.
//   bench_palette_filter [rounds]   (default 20; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "widgets/shell/command_palette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sends a key press and its matching release straight to target, so both are handled before this
// returns. A printable character as text with Key_unknown types it into the field; Key_Backspace
// with empty text erases one character.
void key(QWidget *target, int code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A count below 1, or text that atoi reads as 0, becomes one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    bench::OwnerHome owner;
    if (!owner.start())
        return 1;
    screens::HomeShell &home = owner.home();
    screens::WorkspaceShell *shell = owner.shell();
    if (!shell)
        return 1;
    // The palette has to be open before CommandPalette::of can find it on home.
    shell->openPalette();
    widgets::CommandPalette *palette = widgets::CommandPalette::of(&home);
    if (!palette) {
        std::fprintf(stderr, "no palette\n");
        return 1;
    }
    QLineEdit *field = palette->searchField();
    bench::idle(300);

    // Each query is typed one character at a time and then erased with as many backspaces, so the
    // field is empty again before the next query. That is 31 characters, or 62 keystrokes a round,
    // and 1240 samples at the default 20 rounds.
    const QStringList queries = {u"bookings"_s, u"營業時間"_s, u"csv"_s, u"知識庫"_s, u"workspace"_s, u"zzzz"_s};
    std::vector<double> ms;
    std::vector<double> filterMs;
    for (int r = 0; r < rounds; ++r) {
        for (const QString &q : queries) {
            // Both samples come from one timer start: filterMs stops after the key and the events
            // it posted, and ms also includes the window repaint.
            const auto stroke = [&](int code, const QString &text) {
                QElapsedTimer t;
                t.start();
                key(field, code, text);
                QApplication::processEvents();
                filterMs.push_back(t.nsecsElapsed() / 1e6);
                home.repaint();
                ms.push_back(t.nsecsElapsed() / 1e6);
            };
            for (const QChar c : q)
                stroke(Qt::Key_unknown, QString(c));
            for (qsizetype i = 0; i < q.size(); ++i)
                stroke(Qt::Key_Backspace, {});
        }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(filterMs.begin(), filterMs.end());
    // The row count is read once, after the loop, when the last backspace has emptied the field.
    std::printf("keystrokes: %zu (rows per filter: up to %d)\n", ms.size(), int(palette->model()->rowCount()));
    // Samples are sorted, so index size/2 is the median and size*95/100 the 95th percentile; with
    // 1240 samples, these are indices 620 and 1178.
    std::printf("UI-thread work per keystroke: median %.2f ms, 95th %.2f ms, worst %.2f ms (frame: 16.7 ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    std::printf("of which the key, the filter and the list: median %.2f ms, 95th %.2f ms, worst %.2f ms\n",
                filterMs[filterMs.size() / 2], filterMs[filterMs.size() * 95 / 100], filterMs.back());
    // Only the whole keystroke's 95th percentile is checked against one 16.7 ms frame.
    bench::within("palette keystroke, 95th percentile (ms):", ms[ms.size() * 95 / 100], 16.7);
    return bench::exitCode();
}
