// AI settings form benchmark: the owner's shop on the stand-in, its form at
// 1400 wide. Measures the UI-thread work of one keystroke in the model field,
// of one switch of provider card and of one move in the fallback order, each
// with the repaint of the visible part. Prints median, 95th percentile and
// worst against a frame (16 ms).
//   bench_ai_form [rounds]   (default 40; QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/ai/public/ai_settings_tab.h"
#include "widgets/common/text_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 40;

    bench::SignedInOwner rig;
    if (!rig.start())
        return 1;
    core::WorkerApi *api = rig.owner.api.get();
    core::AiSettingsStore settings(api);
    core::KbStore kb(api);
    widgets::AiSettingsTab tab(api, &settings, &kb, [](const QList<QWidget *> &, QWidget *) { return new QWidget; });
    tab.resize(1400, 900);
    tab.show();
    if (!bench::waitUpTo([&] { return tab.form() && tab.providers()->loaded() && kb.loaded(); })) {
        std::fprintf(stderr, "the form did not load\n");
        return 1;
    }
    widgets::AiSettingsForm *form = tab.form();
    // The OpenAI list loaded once, as a user who opened that card has it.
    form->selectProvider(u"openai"_s);
    bench::waitUpTo([&] { return tab.providers()->models().contains(u"openai"_s); });
    form->selectProvider(u"workers_ai"_s);
    form->addChainEntry(u"openai:gpt-4.1-mini"_s);
    form->addChainEntry(u"@cf/meta/llama-3.1-8b-instruct-fast"_s);
    QApplication::processEvents();

    std::vector<double> keys;
    std::vector<double> switches;
    std::vector<double> switchWork;
    std::vector<double> moves;
    QLineEdit *field = form->modelField()->editor();
    const QStringList providers{u"openai"_s, u"gemini"_s, u"workers_ai"_s};
    for (int r = 0; r < rounds; ++r) {
        field->setFocus();
        field->end(false);
        for (const QChar c : u"-x1"_s) {
            QElapsedTimer k;
            k.start();
            QTest::keyClick(field, c.toLatin1());
            tab.repaint();
            keys.push_back(k.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer k;
            k.start();
            QTest::keyClick(field, Qt::Key_Backspace);
            tab.repaint();
            keys.push_back(k.nsecsElapsed() / 1e6);
        }
        for (const QString &p : providers) {
            QElapsedTimer s;
            s.start();
            form->selectProvider(p);
            switchWork.push_back(s.nsecsElapsed() / 1e6);
            tab.repaint();
            switches.push_back(s.nsecsElapsed() / 1e6);
        }
        QElapsedTimer m;
        m.start();
        form->moveChainEntry(r % 2, r % 2 ? -1 : 1);
        tab.repaint();
        moves.push_back(m.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    bench::reportFrames("model field keystroke (draft, checks, repaint)", keys, 16);
    bench::reportFrames("provider card switch (sections, list, repaint)", switches, 16);
    bench::reportFrames("  of which the form's own work (before the repaint)", switchWork, 16);
    bench::reportFrames("fallback order move (rows, repaint)", moves, 16);
    return bench::exitCode();
}
