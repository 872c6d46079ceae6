// Composer benchmark: UI-thread work of one keystroke in the composer (the
// key event, the "/" command's menu with its ranking, and one full repaint
// of the window) with 1,000 canned replies and a 5,000-letter draft, against
// the stand-in. Prints median, 95th percentile and worst.
//   bench_composer_keys [rounds]   (default 10; run with QT_QPA_PLATFORM=offscreen)
#include "budget.h"
#include "features/inbox/data/canned_replies.h"
#include "features/inbox/data/conv_controller.h"
#include "features/inbox/data/server_clock.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/inbox/composer.h"
#include "widgets/common/message_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Sends a press and then a release to the target with sendEvent, which dispatches each at once.
// The whole keystroke has therefore been handled when this returns, and the timer around it can
// see its cost.
void key(QWidget *target, int code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The 95th percentile is held to the frame unless `part` (a share of another figure).
void report(const char *what, std::vector<double> ms, bool part = false)
{
    // The copy is sorted so the median, the 95th percentile and the worst can be read by index.
    // With 320 values the median is at index 160 and the 95th percentile at index 304.
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %zu keystrokes, median %.2f ms, 95th %.2f ms, worst %.2f ms (frame: 16.7 ms)\n", what, ms.size(),
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    // Shares of another figure are printed only, so their time is not held to the frame twice.
    if (!part)
        bench::within(what, ms[ms.size() * 95 / 100], 16.7);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A round count that is not a number gives 0 from atoi, which std::max raises to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    // An empty error string means the process started.
    if (const QString e = standin.start(); !e.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(e));
        return 1;
    }
    // 1,000 replies with shortcuts, titles and texts of everyday length.
    QJsonArray items;
    const QStringList words{u"營業時間"_s, u"停車"_s, u"付款"_s, u"預約"_s, u"優惠"_s, u"地址"_s, u"改期"_s, u"護髮"_s};
    for (int i = 1; i <= 1000; ++i) {
        // i % 8 cycles through the eight words, so each category and title word recurs every eight
        // replies.
        const QString w = words.at(i % words.size());
        const QString title = w + u"說明 "_s + QString::number(i);
        const QString text = u"{顧客名} 您好，關於"_s + w + u"：我們的安排如下，詳細內容請參考官網或直接回覆這則訊息，"_s
                             + QString(120, u'說') + QString::number(i);
        // Shortcuts run from /r1 to /r1000. The command " /r12" is a prefix of /r12 and of /r120
        // through /r129.
        const QString shortcut = u"/r"_s + QString::number(i);
        items.append(QJsonObject{{u"id"_s, i},         {u"title"_s, title},       {u"text"_s, text},
                                 {u"sort"_s, i},       {u"shortcut"_s, shortcut}, {u"category"_s, w}});
    }
    // next_id 1001 follows the last id given out, 1000.
    const QByteArray doc =
        QJsonDocument(QJsonObject{{u"next_id"_s, 1001}, {u"items"_s, items}, {u"keys"_s, QJsonObject()}})
            .toJson(QJsonDocument::Compact);
    if (!standin.sql(u"UPDATE kv SET json = '%1' WHERE workspace_id = 1 AND name = 'canned_replies'"_s.arg(
            QString::fromUtf8(doc)))) {
        std::fprintf(stderr, "could not store the replies\n");
        return 1;
    }
    auto member = testsupport::signInMember(standin.baseUrl(), u"owner@example.com"_s, standin.demoPassword());
    core::ServerClock clock;
    core::CannedRepliesController canned(member.api.get());
    canned.load();
    // The count check also fails the run if a list other than the 1,000 stored replies was loaded.
    if (!QTest::qWaitFor([&] { return canned.loaded(); }, 20000) || canned.items().size() != 1000) {
        std::fprintf(stderr, "replies not loaded\n");
        return 1;
    }
    models::inbox::Conversation conv;
    conv.id = 1;
    // The conversation has id 1, the same id the draft is kept under below.
    core::ConvController controller(member.api.get(), &clock, conv, [] { return true; }, [](const auto &) {});

    QWidget window;
    window.resize(900, 720);
    auto *v = new QVBoxLayout(&window);
    // The stretch above pushes the composer to the bottom of the 720-pixel window.
    v->addStretch(1);
    widgets::ComposerDrafts drafts;
    QString draft;
    // Each pass adds a 23-letter sentence, which can overshoot. The truncate cuts the draft back
    // to exactly 4,990 letters.
    while (draft.size() < 4990)
        draft += u"明天下午三點想預約剪髮加護髮，請問還有空位嗎？"_s;
    draft.truncate(4990);
    drafts.keep(1, draft);
    auto *composer = new widgets::Composer(&canned, &drafts, &window);
    v->addWidget(composer);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // The controller is attached only after the window is exposed.
    composer->setController(&controller);
    composer->editor()->setFocus();
    // Typed letters land after the draft, so every keystroke edits the end of a 4,990-letter text.
    composer->editor()->moveCursor(QTextCursor::End);
    // Lets startup work settle before any timing.
    QTest::qWait(300);

    std::vector<double> slash;
    std::vector<double> slashKey;
    std::vector<double> plain;
    // Each command starts with a space so "/" begins a new word after the draft. " /zzz" appears
    // in no title, text or shortcut, and " /" alone gives an empty query.
    const QStringList commands{u" /r12"_s, u" /預約"_s, u" /zzz"_s, u" /"_s};
    for (int r = 0; r < rounds; ++r) {
        // One timer spans the key and its posted events, then a forced repaint. For slash strokes
        // the time before the repaint also goes to slashKey.
        const auto stroke = [&](std::vector<double> &into, int code, const QString &text) {
            QElapsedTimer t;
            t.start();
            key(composer->editor(), code, text);
            QApplication::processEvents();
            // Compares addresses to tell which vector the stroke belongs to.
            if (&into == &slash)
                slashKey.push_back(t.nsecsElapsed() / 1e6);
            window.repaint();
            into.push_back(t.nsecsElapsed() / 1e6);
        };
        for (const QString &c : commands) {
            for (const QChar ch : c)
                stroke(slash, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown, QString(ch));
            // One backspace per typed letter brings the draft back to 4,990 letters. This way each
            // command starts from the same text.
            for (qsizetype i = 0; i < c.size(); ++i)
                stroke(slash, Qt::Key_Backspace, {});
        }
        for (const QChar ch : u"好的，幫您保留"_s)
            stroke(plain, Qt::Key_unknown, QString(ch));
        // Seven backspaces remove the seven letters just typed.
        for (int i = 0; i < 7; ++i)
            stroke(plain, Qt::Key_Backspace, {});
    }
    std::printf("draft: %d letters, canned replies: %d\n", kit::letterCount(composer->editor()->toPlainText()),
                int(canned.items().size()));
    report("with the \"/\" menu", slash);
    // This figure is part of the one above, so it is not held to the frame.
    report("  of which the key, the menu and the layout", slashKey, true);
    report("plain typing", plain);
    controller.dispose();
    return bench::exitCode();
}
