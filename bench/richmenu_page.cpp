// Rich-menu page benchmark: 60 groups whose first pages have their pictures
// cached (2500×1686 JPEG and PNG), one open group of 10 pages, in a
// 1400×900 page. Times, from the moment the loaded groups reach the page,
// until the list and the card are painted (budget 100 ms); then, while the
// shown tiles' thumbnails and the open page's picture decode, the longest time the
// UI thread's event loop goes without turning (budget 16 ms). Each round
// starts from a fresh page, so every picture is decoded again.
//   bench_richmenu_page [rounds]   (default 15; QT_QPA_PLATFORM=offscreen)
// RAVOSK_TRACE=1 names the events behind a stall; RAVOSK_BENCH_PICTURES
// limits the pictures (see below).
#include "bench_support.h"
#include "features/richmenu/data/richmenu_models.h"
#include "features/richmenu/richmenu_canvas.h"
#include "features/richmenu/richmenu_page_layout.h"
#include "features/richmenu/richmenu_page_list.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <vector>

using namespace models;
using namespace Qt::StringLiterals;
using richmenu::RichMenuCanvas;
using richmenu::RmPageLayout;
using richmenu::RmPageView;

namespace {

QByteArray picture(int seed, const char *format)
{
    QImage img(2500, 1686, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < 6; ++i)
        p.fillRect((i % 3) * 833, (i / 3) * 843, 833, 843, QColor::fromHsv((seed * 37 + i * 50) % 360, 110, 210));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(120);
    p.setFont(f);
    for (int i = 0; i < 6; ++i)
        p.drawText(QRect((i % 3) * 833, (i / 3) * 843, 833, 843), Qt::AlignCenter, QStringLiteral("按鈕 %1").arg(i + 1));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 85);
    return bytes;
}

QJsonObject pageJson(qint64 id, int index)
{
    QJsonArray areas;
    for (int i = 0; i < 6; ++i)
        areas.append(QJsonObject{{u"x"_s, (i % 3) * 833},
                                 {u"y"_s, (i / 3) * 843},
                                 {u"w"_s, 833},
                                 {u"h"_s, 843},
                                 {u"action"_s, QJsonObject{{u"type"_s, u"message"_s}, {u"text"_s, u"按鈕 %1"_s.arg(i + 1)}}}});
    return {{u"id"_s, id},
            {u"page_index"_s, index},
            {u"page_name"_s, u"第 %1 頁"_s.arg(index + 1)},
            {u"size"_s, u"large"_s},
            {u"chat_bar_text"_s, u"選單"_s},
            {u"has_image"_s, true},
            {u"areas"_s, areas}};
}

// With RAVOSK_TRACE set, each event of more than 8 ms handled at the top of
// the loop is printed with its receiver and the paints over 2 ms inside it:
// what a stall was made of.
class TracingApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *e) override
    {
        if (!m_tracing)
            return QApplication::notify(receiver, e);
        // Named before: the event may delete its receiver.
        const QString who = QString::fromLatin1(receiver->metaObject()->className()) + u' ' + receiver->objectName();
        const int type = int(e->type());
        QElapsedTimer t;
        t.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, e);
        --m_depth;
        const double spent = double(t.nsecsElapsed()) / 1e6;
        if (type == QEvent::Paint && spent > 2)
            m_nested += QStringLiteral(" [%1 %2]").arg(who).arg(spent, 0, 'f', 1);
        if (m_depth == 0) {
            if (spent > 8)
                std::printf("    %.1f ms: %s event %d:%s\n", spent, qPrintable(who), type,
                            qPrintable(m_nested));
            m_nested.clear();
        }
        return handled;
    }

private:
    bool m_tracing = qEnvironmentVariableIsSet("RAVOSK_TRACE");
    int m_depth = 0;
    QString m_nested;
};

} // namespace

int main(int argc, char **argv)
{
    TracingApp app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    // The Worker's answer: 60 groups, the open one with 10 pages.
    QJsonArray items;
    for (int g = 0; g < 60; ++g) {
        QJsonArray pages;
        const int count = g == 1 ? 10 : 1 + g % 3;
        for (int i = 0; i < count; ++i)
            pages.append(pageJson(1000 + g * 10 + i, i));
        items.append(QJsonObject{{u"id"_s, g + 1},
                                 {u"name"_s, u"選單 %1"_s.arg(g + 1)},
                                 {u"status"_s, g == 0 ? u"published"_s : g % 7 == 0 ? u"archived"_s : u"draft"_s},
                                 {u"updated_at"_s, 1773000000 - g * 3600},
                                 {u"pages"_s, pages}});
    }
    const auto list = RichMenuGroupList::fromJson(QJsonObject{{u"items"_s, items}, {u"default_group_id"_s, 1}});
    if (!list) {
        std::fprintf(stderr, "fixture does not read\n");
        return 1;
    }
    // The cache: compressed bytes per page id, as downloaded.
    QHash<qint64, QByteArray> cache;
    for (const RichMenuGroup &g : list->items)
        for (const RichMenu &p : g.pages)
            if (p.id && (p.pageIndex == 0 || g.id == 2))
                cache.insert(*p.id, picture(int(*p.id), *p.id % 2 ? "JPG" : "PNG"));
    std::printf("fixture: 60 groups, %lld pictures cached (%.1f MB compressed)\n", qlonglong(cache.size()),
                [&cache] {
                    qint64 n = 0;
                    for (const QByteArray &b : cache)
                        n += b.size();
                    return double(n) / 1e6;
                }());

    RmPageView view;
    view.loading = false;
    view.groups = list->items;
    view.defaultGroupId = list->defaultGroupId;
    view.group = list->items.at(1);
    view.page = 0;
    // RAVOSK_BENCH_PICTURES=list, =canvas (the open group's pages) or =none
    // keeps only those pictures, to tell the sides and the machine apart.
    const QByteArray only = qgetenv("RAVOSK_BENCH_PICTURES");
    view.imageOf = [&cache, only](const RichMenu &p) -> std::optional<QByteArray> {
        const bool open = p.id && *p.id >= 1010 && *p.id < 1020;
        if (only == "none" || (only == "canvas" && !open) || (only == "list" && open))
            return std::nullopt;
        if (p.id && cache.contains(*p.id))
            return cache.value(*p.id);
        return std::nullopt;
    };

    bench::reportMachineNoise();
    std::vector<double> shown, stalls, settle;
    for (int r = 0; r < rounds; ++r) {
        RmPageLayout layout;
        auto *canvas = new RichMenuCanvas;
        layout.setEditorPane(canvas);
        layout.resize(1400, 900);
        RmPageView loading;
        layout.present(loading);
        layout.show();
        bench::idle(150);

        QElapsedTimer t;
        t.start();
        layout.present(view);
        // The open page's canvas, as the editor pane's canvas section shows it.
        const RichMenu &open = view.group->pages.at(view.page);
        RichMenuCanvas::Input in;
        in.size = open.size;
        in.areas = open.areas;
        in.imageBytes = view.imageOf(open);
        in.currentPage = view.page;
        in.pageNames = view.group->pageNames();
        canvas->setInput(in);
        // Painted: the layout settles and the window paints once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout.repaint();
        shown.push_back(bench::ms(t));

        bench::StallWatch watch;
        QElapsedTimer d;
        d.start();
        const bool done = bench::waitUpTo(
            [&layout, canvas] {
                return layout.listPane()->decoder()->pending() == 0 && !canvas->decoding();
            },
            30000);
        if (only == "none")
            bench::idle(300);  // the same page with nothing to decode: what remains is the machine
        settle.push_back(bench::ms(d));
        stalls.push_back(watch.worst());
        if (!done)
            std::printf("warning: pictures still decoding after 30 s\n");
    }
    bench::report("list and card shown after the reply", shown, "< 100 ms");
    bench::report("longest UI stall while pictures decode", stalls, "< 16 ms");
    bench::report("all pictures decoded (for scale)", settle, "-");
    return bench::exitCode();
}
