// Knowledge editor benchmark: one keystroke in the content of a 10 MiB
// document (10,485,760 UTF-16 units in lines of mixed text), with all the
// dialog redraws after it (count, limit, unsaved mark, buttons) and the
// frame that follows. Types letters, a line break and a backspace in the
// middle of the text. Prints median, 95th percentile and worst.
//   bench_kb_editor [keys]   (default 60; run with QT_QPA_PLATFORM=offscreen)
#include "budget.h"
#include "features/ai/data/ai.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "features/knowledge/kb_doc_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sends the press and the release straight to the widget with no modifiers, so the editor has
// handled the whole keystroke before this returns.
void key(QWidget *target, int code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Takes its own copy to sort. With 60 samples the median is element 30 and the 95th percentile is
// element 57. The budget is checked against the 95th percentile, not the median.
void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %zu keystrokes, median %.2f ms, 95th %.2f ms, worst %.2f ms (frame: 16.7 ms)\n", what, ms.size(),
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    bench::within(what, ms[ms.size() * 95 / 100], 16.7);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(new theme::AppStyle);
    theme::AppTheme::instance()->setDark(false, false);
    const int keys = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

    constexpr qsizetype kUnits = 10 * 1024 * 1024;
    const QString line = u"【營業時間】週二至週日 10:00–19:00，週一公休。Parking nearby, 3 minutes on foot.\n"_s;
    QString content;
    content.reserve(kUnits);
    // Whole lines are appended while they still fit, and the rest is padded with 'x', so the
    // content is exactly kUnits long.
    while (content.size() + line.size() <= kUnits)
        content += line;
    content += QString(kUnits - content.size(), u'x');

    models::KbDoc doc;
    doc.id = 1;
    doc.title = u"大文件"_s;
    doc.content = content;
    doc.updatedAt = 1700000000;
    // This timer also covers the processEvents call below, so the reported open time includes the
    // first layout and paint.
    QElapsedTimer open;
    open.start();
    widgets::KbDocEditor editor(nullptr, doc);
    editor.resize(1040, 860);
    editor.show();
    QTextEdit *field = editor.contentField();
    field->setFocus();
    QTextCursor middle(field->document());
    // Places the caret at unit 5,242,880, so every edit lands in the middle of the text.
    middle.setPosition(int(kUnits / 2));
    field->setTextCursor(middle);
    QApplication::processEvents();
    std::printf("document: %lld UTF-16 units; opened and shown in %.0f ms\n", qlonglong(content.size()),
                open.nsecsElapsed() / 1e6);

    // Flushes posted events and then processes events, so the dialog's follow-up redraws count
    // toward each keystroke's time.
    const auto stroke = [&](int code, const QString &text) {
        QElapsedTimer t;
        t.start();
        key(field, code, text);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> letters, breaks, backspaces;
    for (int i = 0; i < keys; ++i) {
        letters.push_back(stroke(Qt::Key_A + i % 26, QString(QChar(u'a' + i % 26))));
        // After every sixth letter (i = 5, 11, …), a line break is typed and then removed with a
        // backspace; 60 keys give 10 of each.
        if (i % 6 == 5) {
            breaks.push_back(stroke(Qt::Key_Return, u"\r"_s));
            backspaces.push_back(stroke(Qt::Key_Backspace, QString()));
        }
    }
    // The break and backspace pairs cancel out, so only the letters should add to the count. A
    // mismatch is printed but does not change the exit code.
    if (!editor.dirty() || editor.count() != content.size() + keys)
        std::fprintf(stderr, "the editor did not take the keys (count %d)\n", editor.count());
    report("a letter", letters);
    report("a line break", breaks);
    report("a backspace", backspaces);
    return bench::exitCode();
}
