// Booking form benchmark: the owner's salon on the stand-in with the full 15
// questions, its form section at 1280 wide. Measures the UI-thread work of
// one move in the question list (draft, rows, checks, the LINE preview laid
// out again) with the repaint, and of one keystroke in the question
// editor's label (key from the label, the single-question preview) with its
// repaint. Prints median, 95th percentile and worst against a frame (16 ms).
//   bench_booking_form [rounds]   (default 40; QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/rules/booking_field_editor.h"
#include "features/booking/rules/booking_form_tab.h"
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
    // Fifteen questions of every kind, choices and copies included.
    const QStringList types{u"text"_s, u"textarea"_s, u"number"_s, u"select"_s, u"multiselect"_s, u"date"_s, u"email"_s};
    QStringList fields;
    for (int i = 0; i < 15; ++i)
        fields << uR"({"key":"q%1","label":"第 %1 個問題：想先讓我們知道的事","type":"%2","required":%3,"options":["選項一","選項二","選項三","選項四","選項五","選項六","選項七","選項八"],"placeholder":"例如：對花生過敏","help":"方便我們準備"})"_s
                      .arg(i)
                      .arg(types.at(i % types.size()))
                      .arg(i % 2 ? u"true"_s : u"false"_s);
    if (!rig.start({}, [&] {
            return rig.standin.sql(
                uR"(UPDATE kv SET json = json_set(json, '$.booking_form.fields', json('[%1]')) WHERE workspace_id = 1 AND name = 'settings')"_s
                    .arg(fields.join(u',')));
        }))
        return 1;
    core::BookingData store(rig.owner.controller.get());
    store.loadMeta();
    booking::BookingFormTab tab(&store);
    tab.resize(1280, 900);
    tab.show();
    if (!bench::waitUpTo([&] { return store.loaded() && tab.draft().size() == 15; })) {
        std::fprintf(stderr, "the form did not load\n");
        return 1;
    }
    QApplication::processEvents();

    std::vector<double> moves;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer m;
        m.start();
        tab.reorder(r % 15, (r * 7) % 16);
        tab.repaint();
        moves.push_back(m.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }

    // A new choice question: its key follows every keystroke of the label.
    QStringList others;
    for (const auto &f : tab.draft())
        others << f.key;
    booking::FieldEditorForm form(std::nullopt, others, false);
    form.setType(models::FormFieldType::multiselect);
    form.optionInput()->setText(u"一,二,三,四,五,六,七,八"_s);
    form.addOption();
    form.resize(620, 1400);
    form.show();
    QApplication::processEvents();
    std::vector<double> keys;
    QLineEdit *label = form.labelInput()->editor();
    label->setFocus();
    for (int r = 0; r < rounds; ++r) {
        for (const char c : {'a', 'b'}) {
            QElapsedTimer k;
            k.start();
            QTest::keyClick(label, c);
            form.repaint();
            keys.push_back(k.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < 2; ++i) {
            QElapsedTimer k;
            k.start();
            QTest::keyClick(label, Qt::Key_Backspace);
            form.repaint();
            keys.push_back(k.nsecsElapsed() / 1e6);
        }
        QApplication::processEvents();
    }
    bench::reportFrames("question list move (draft, rows, checks, preview, repaint)", moves, 16);
    bench::reportFrames("editor label keystroke (key, preview, repaint)", keys, 16);
    return bench::exitCode();
}
