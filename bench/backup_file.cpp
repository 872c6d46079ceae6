// Backup file benchmark: a 60 MB backup (50,000 customers, 200,000
// bookings). Times a pick on the backup page from the chosen path to the
// listed checklist (read, checked and read into sections off the UI thread),
// the longest UI-thread stall meanwhile and the resident memory it adds, and
// the atomic write of the same text as a download saves it.
//   bench_backup_file [rounds]   (default 5; run with QT_QPA_PLATFORM=offscreen)
#include "bench_support.h"
#include "core/workspace_controller.h"
#include "features/settings/backup_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

// Customer ids run 1 to kCustomers; a booking's customer_id is i % kCustomers + 1, so booking
// 50,001 (i = 50,000) points back at customer 1.
constexpr int kCustomers = 50000;
constexpr int kBookings = 200000;

QByteArray backupText()
{
    QByteArray t;
    // 62 << 20 is 65,011,712 bytes, enough for the whole text, so the appends below do not
    // reallocate.
    t.reserve(62 << 20);
    // The header's counts for customers and bookings match kCustomers and kBookings.
    t += R"({"format":"ravosk-backup","version":1,"created_at":1773451800,"shop_name":"晨光美學沙龍",)"
         R"("worker_version":"0.13.1","workspace":"1","sections":["settings","knowledge","replies","richmenu","booking","customers"],)"
         R"("counts":{"settings":{"config":1},"knowledge":{"kb_docs":12,"faqs":8},"replies":{"canned_replies":15},)"
         R"("richmenu":{"rich_menu_groups":2,"rich_menus":3},"booking":{"services":9,"bookings":200000},)"
         R"("customers":{"customers":50000,"contacts":50000}},"data":{"settings":{"shop_name":"晨光美學沙龍"},"customers":{"customers":[)";
    for (int i = 0; i < kCustomers; ++i) {
        // A comma before every record but the first keeps the array valid JSON.
        if (i)
            t += ',';
        // Phones run from 0910000000 up; spent is i × 37 mod 90,000 with ".50", e.g. i = 3 gives
        // 111.50.
        t += R"({"id":)" + QByteArray::number(i + 1) + R"(,"name":"顧客)" + QByteArray::number(i)
            + R"(","phone":"09)" + QByteArray::number(10000000 + i)
            + R"(","line_user_id":"Ufa81c2d4e6b8a0c1d3e5f7a9b0c)" + QByteArray::number(100000 + i)
            + R"(","tags":["常客","染髮"],"note":"喜歡安靜的座位，週末比較有空，請提早一天提醒。上次染的顏色很滿意，下次想試試看挑染。","visits":)"
            + QByteArray::number(i % 40) + R"(,"spent":)" + QByteArray::number(i * 37 % 90000) + ".50}";
    }
    t += R"(]},"booking":{"bookings":[)";
    for (int i = 0; i < kBookings; ++i) {
        if (i)
            t += ',';
        // Bookings start 1,800 s apart: i = 2 starts 3,600 s after the first; the qint64 keeps the
        // sum in 64 bits.
        t += R"({"id":)" + QByteArray::number(i + 1) + R"(,"customer_id":)" + QByteArray::number(i % kCustomers + 1)
            + R"(,"service":"剪髮","start":)" + QByteArray::number(1773451800 + qint64(i) * 1800)
            + R"(,"minutes":60,"status":"confirmed","staff":"設計師 阿凱","seat":"二號座位","source":"line",)"
              R"("note":"第一次來，想剪短一點，瀏海不要太短")" + "}";
    }
    // Closes, in order, the bookings array, the booking object, the data object and the root
    // object.
    t += "]}}}";
    return t;
}

// Returns the first number after the label, in the kB the kernel writes: "VmRSS:   123456 kB"
// gives 123456; 0 when the file cannot be opened or the field is absent.
qint64 residentKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Starts the peak of the resident memory afresh.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which becomes 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    SignedInOwner rig;
    if (!rig.start())
        return 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"backup.json"_s);
    {
        // The block frees the generated buffer before any round, so it is not part of the resident
        // set the rounds start from.
        const QByteArray text = backupText();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
        std::printf("file: %lld bytes\n", static_cast<long long>(text.size()));
        // A file over the page's limit would be refused on every pick, so the run stops before
        // timing.
        if (text.size() > models::BackupFile::kMaxBytes) {
            std::fprintf(stderr, "the file is over the limit\n");
            return 1;
        }
    }
    // The growth figure's divisor: a 61,440 KiB file and a peak 184,320 KiB above the start give
    // 3.0.
    const qint64 fileKb = QFile(path).size() / 1024;
    reportMachineNoise();

    // The first texts and icons drawn load fonts: once, before any round.
    {
        QTemporaryDir small;
        QFile tiny(small.filePath(u"tiny.json"_s));
        if (!tiny.open(QIODevice::WriteOnly))
            return 1;
        tiny.write(R"({"format":"ravosk-backup","sections":["knowledge"],"counts":{"knowledge":{"kb_docs":1}}})");
        tiny.close();
        QWidget window;
        auto *page = new settings::BackupPage(rig.owner.controller.get(), &window);
        window.resize(1100, 1000);
        window.show();
        bool read = false;
        QObject context;
        // The context object owns the connection and ends it with this block, before the captured
        // flag goes out of scope.
        QObject::connect(page, &settings::BackupPage::fileRead, &context, [&] { read = true; });
        page->readFile(tiny.fileName());
        waitFor([&] { return read; });
        page->repaint();
        idle(300);
    }

    std::vector<double> listed, stalls, growth, written;
    for (int round = 0; round < rounds; ++round) {
        // A fresh window and page each round, so nothing from the previous pick carries over; the
        // page dies with its window.
        QWidget window;
        auto *page = new settings::BackupPage(rig.owner.controller.get(), &window);
        window.resize(1100, 1000);
        page->resize(1100, 1000);
        window.show();
        idle(300);
        // Taken after the show and the idle time, so the page's own first drawing is not counted
        // as growth.
        const qint64 before = residentKb("VmRSS:");
        resetPeak();
        bool read = false;
        QObject context;
        QObject::connect(page, &settings::BackupPage::fileRead, &context, [&] { read = true; });
        QElapsedTimer t;
        // Started just before the read, so its worst gap covers only the pick and the wait below.
        StallWatch stall;
        t.start();
        page->readFile(path);
        waitFor([&] { return read; });
        page->repaint();
        // The time includes the repaint after fileRead, i.e. until the checklist is drawn.
        listed.push_back(ms(t));
        stalls.push_back(stall.worst());
        // A null picked file means the page refused the text; its error, or an empty one, is
        // printed and the run ends with 1.
        if (!page->pickedFile()) {
            std::fprintf(stderr, "the file was refused: %s\n", qPrintable(page->fileError().value_or(QString())));
            return 1;
        }
        // The peak (VmHWM) since the reset, less the resident set before the pick, as a multiple
        // of the file's size.
        growth.push_back(double(residentKb("VmHWM:") - before) / double(fileKb));

        const QByteArray text = page->pickedFile()->backup;
        QElapsedTimer w;
        w.start();
        // Timed before the check; a result with no path means the write failed and the run ends
        // with 1.
        const settings::SaveOutcome saved = settings::saveBackupText(dir.filePath(u"saved.json"_s), text, dir.path());
        written.push_back(ms(w));
        if (!saved.path)
            return 1;
    }
    // Each budget's figure is held against the median of its series.
    report("picked, checked and listed (ms)", listed, "< 2000");
    report("longest UI-thread stall meanwhile (ms)", stalls, "< 16");
    report("resident growth (× the file)", growth, "< 5");
    report("written whole (ms)", written, "< 1000");
    return bench::exitCode();
}
