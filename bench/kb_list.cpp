// Knowledge-list benchmark: 5,000 documents of the owner's shop on the
// stand-in. Measures the UI-thread work of opening the section (building the
// rows and cards, the first full paint; the list's answer is read into
// records on another thread, timed on its own),
// of one search keystroke (filter, list reset, repaint) and of one scroll
// step (a frame of the list). Prints median, 95th percentile and worst.
//   bench_kb_list [documents] [rounds]   (default 5000 and 10; QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/ai/data/ai.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "widgets/common/toolbar.h"
#include "features/knowledge/ai_kb_tab.h"
#include "features/knowledge/kb_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench::idle;
using bench::waitFor;

// The 95th percentile held to the budget.
void report(const char *what, const std::vector<double> &ms, double budget)
{
    bench::reportFrames(what, ms, budget);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int documents = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    testsupport::StandinProcess standin(QStringLiteral(RAVOSK_STANDIN_BIN));
    if (const QString e = standin.start({u"--test-routes"_s}); !e.isEmpty()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(e));
        return 1;
    }
    testsupport::Session session(standin.baseUrl(), nullptr);
    if (const QString e = session.signIn(u"owner@example.com"_s, standin.demoPassword()); !e.isEmpty()
        || !session.select(u"1"_s).isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    core::WorkspaceController controller(&session.auth());
    bool loaded = false;
    controller.load(nullptr, [&] { loaded = true; });
    waitFor([&] { return loaded; }, 60000, "the shop's record");
    core::WorkerApi api(&controller);
    bool added = false;
    api.post(u"/v1/test/kb_docs"_s, QJsonObject{{u"count"_s, documents - 12}}, nullptr,
             [&](const core::ApiResult<QJsonObject> &r) {
                 added = true;
                 if (!r.ok())
                     std::fprintf(stderr, "adding documents failed: %s\n", qPrintable(r.errorText()));
             });
    waitFor([&] { return added; }, 600000, "the documents added");

    // The list's answer as the Worker sends it, fetched once.
    QByteArray body;
    api.getKeepingBody(u"/v1/kb"_s, {}, nullptr, [&](const core::ApiResult<QJsonObject> &, const QByteArray &b) { body = b; });
    waitFor([&] { return !body.isEmpty(); }, 120000, "the list's answer");
    std::printf("documents: %d, list answer %.1f KB\n", documents, body.size() / 1024.0);

    std::vector<double> open;
    std::vector<double> parse;
    std::vector<double> build;
    std::vector<double> keys;
    std::vector<double> frames;
    const QStringList queries = {u"停車"_s, u"第 12"_s, u"價目表 第 4999"_s, u"zzzz"_s};
    for (int r = 0; r < rounds; ++r) {
        core::KbStore store(&api);
        store.load();
        waitFor([&] { return !store.loading(); }, 120000, "the store's load");
        // Reading the answer: JSON and records (the store does it on another
        // thread).
        QElapsedTimer p;
        p.start();
        const auto list = models::KbList::fromJson(QJsonDocument::fromJson(body).object());
        parse.push_back(p.nsecsElapsed() / 1e6);
        if (!list || int(list->items.size()) != documents) {
            std::fprintf(stderr, "unexpected list\n");
            return 1;
        }

        QElapsedTimer t;
        t.start();
        widgets::AiKbTab tab(&store, nullptr, {}, nullptr, {}, {});
        tab.resize(1400, 900);
        build.push_back(t.nsecsElapsed() / 1e6);
        tab.show();
        tab.repaint();
        QApplication::processEvents();
        open.push_back(t.nsecsElapsed() / 1e6);

        QLineEdit *field = tab.search()->editor();
        for (const QString &q : queries) {
            QString typed;
            for (const QChar c : q) {
                typed += c;
                QElapsedTimer k;
                k.start();
                field->setText(typed);
                tab.listView()->viewport()->repaint();
                keys.push_back(k.nsecsElapsed() / 1e6);
            }
            for (qsizetype i = typed.size(); i > 0; --i) {
                typed.chop(1);
                QElapsedTimer k;
                k.start();
                field->setText(typed);
                tab.listView()->viewport()->repaint();
                keys.push_back(k.nsecsElapsed() / 1e6);
            }
        }
        QScrollBar *bar = tab.listView()->verticalScrollBar();
        for (int s = 0; s < 60; ++s) {
            QElapsedTimer f;
            f.start();
            bar->setValue(bar->value() + 120);
            tab.listView()->viewport()->repaint();
            frames.push_back(f.nsecsElapsed() / 1e6);
        }
        idle(20);
    }
    report("reading the answer (JSON and records, off the UI thread)", parse, 50);
    report("building the section (model, rows, cards)", build, 50);
    report("open (rows, cards, first paint)", open, 50);
    report("search keystroke (filter, reset, repaint)", keys, 16);
    report("scroll step (one frame of the list)", frames, 16);
    return bench::exitCode();
}
