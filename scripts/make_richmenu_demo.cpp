// Draws the stand-in's demo rich-menu pictures once; the JPEG files are
// committed under standin/demo/richmenu and the stand-in embeds them.
// Built and run by scripts/make_richmenu_demo. The cell layout here is the
// one the stand-in's seeded tap areas use (richmenu_routes.cpp).
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The picture width in pixels, shared by every canvas, tab bar and full-width grid.
constexpr int kWidth = 2500;

// Six colours per theme: page background, card fill, accent (active tab, icons, icon disc), main
// text, secondary text, and idle tab fill, which is also the card outline.
struct Palette
{
    QColor ground, card, accent, ink, muted, tabIdle;
};

// Each menu below draws wholly from one of these four palettes.
const Palette kSalon{QColor(0xFB, 0xF6, 0xF0), QColor(0xFF, 0xFF, 0xFF), QColor(0xB7, 0x6E, 0x79),
                     QColor(0x4A, 0x3B, 0x35), QColor(0x8C, 0x7B, 0x72), QColor(0xEF, 0xE4, 0xDA)};
const Palette kAutumn{QColor(0xF6, 0xEE, 0xE3), QColor(0xFF, 0xFB, 0xF5), QColor(0xC0, 0x6C, 0x2B),
                      QColor(0x4B, 0x36, 0x24), QColor(0x8A, 0x73, 0x5E), QColor(0xEA, 0xDC, 0xC8)};
const Palette kSpa{QColor(0xEC, 0xF3, 0xF0), QColor(0xFF, 0xFF, 0xFF), QColor(0x2F, 0x7D, 0x73),
                   QColor(0x1F, 0x3B, 0x36), QColor(0x6B, 0x85, 0x80), QColor(0xD5, 0xE4, 0xDF)};
const Palette kWinter{QColor(0x1F, 0x3B, 0x34), QColor(0x2A, 0x4D, 0x44), QColor(0xD9, 0x4F, 0x4F),
                      QColor(0xFF, 0xF8, 0xEE), QColor(0xC9, 0xD8, 0xCF), QColor(0x2A, 0x4D, 0x44)};

// Selects a branch in drawIcon; each value is one line drawing.
enum class Icon { calendar, list, gift, tag, clock, chat, pin, question, camera, globe, star };

// One button of a grid. An empty note leaves only the title under the icon.
struct Cell
{
    QString title;
    QString note;
    Icon icon;
};

// Empty until main has loaded the fonts; every font() call before that would ask for an empty
// family.
QString g_family;

// Sizes are in pixels, so text scales with the image and not with screen DPI.
QFont font(int px, bool bold)
{
    QFont f(g_family);
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// c is the icon centre and r the radius of its backdrop disc. Pen width and shape size both scale
// with r, so one drawing works in any cell size.
void drawIcon(QPainter &p, Icon icon, QPointF c, qreal r, const QColor &ink)
{
    // save/restore keeps the fill brush and font that some branches set from reaching the caller.
    p.save();
    QPen pen(ink, r * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // s is the half-extent of most shapes. For r = 167.5 it is about 92 px, with a pen about 20 px
    // wide.
    const qreal s = r * 0.55;
    switch (icon) {
    // Calendar: a rounded box with a header rule, two rings sticking up above it, and a 3×2 grid
    // of filled dots.
    case Icon::calendar: {
        QRectF box(c.x() - s, c.y() - s * 0.8, 2 * s, 1.8 * s);
        p.drawRoundedRect(box, s * 0.15, s * 0.15);
        p.drawLine(QPointF(box.left(), box.top() + s * 0.5), QPointF(box.right(), box.top() + s * 0.5));
        p.drawLine(QPointF(c.x() - s * 0.5, box.top() - s * 0.25), QPointF(c.x() - s * 0.5, box.top() + s * 0.2));
        p.drawLine(QPointF(c.x() + s * 0.5, box.top() - s * 0.25), QPointF(c.x() + s * 0.5, box.top() + s * 0.2));
        p.setBrush(ink);
        // Dots sit at x offsets -0.55s, 0 and +0.55s, and at two rows below the centre.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawEllipse(QPointF(c.x() - s * 0.55 + i * s * 0.55, c.y() + s * 0.15 + j * s * 0.45), s * 0.08,
                              s * 0.08);
        break;
    }
    // Three rows, each a round point (the round-capped pen makes it a dot) and a line.
    case Icon::list:
        for (int i = 0; i < 3; ++i) {
            const qreal y = c.y() - s * 0.6 + i * s * 0.6;
            p.drawPoint(QPointF(c.x() - s * 0.8, y));
            p.drawLine(QPointF(c.x() - s * 0.4, y), QPointF(c.x() + s, y));
        }
        break;
    // Gift: a box, a lid, a ribbon line down the middle and two loops above.
    case Icon::gift: {
        QRectF box(c.x() - s * 0.9, c.y() - s * 0.3, 1.8 * s, 1.2 * s);
        p.drawRect(box);
        p.drawRect(QRectF(c.x() - s, c.y() - s * 0.65, 2 * s, s * 0.35));
        p.drawLine(QPointF(c.x(), c.y() - s * 0.65), QPointF(c.x(), box.bottom()));
        p.drawEllipse(QRectF(c.x() - s * 0.6, c.y() - s * 1.1, s * 0.6, s * 0.45));
        p.drawEllipse(QRectF(c.x(), c.y() - s * 1.1, s * 0.6, s * 0.45));
        break;
    }
    // A five-sided tag outline with a hole near its top-right corner.
    case Icon::tag: {
        QPainterPath path;
        path.moveTo(c.x() - s, c.y() - s * 0.2);
        path.lineTo(c.x() - s * 0.2, c.y() - s);
        path.lineTo(c.x() + s, c.y() - s);
        path.lineTo(c.x() + s, c.y() + s * 0.2);
        path.lineTo(c.x() + s * 0.2, c.y() + s);
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(QPointF(c.x() + s * 0.5, c.y() - s * 0.5), s * 0.15, s * 0.15);
        break;
    }
    // Clock: a circle with one hand up and one toward lower right.
    case Icon::clock:
        p.drawEllipse(c, s, s);
        p.drawLine(c, QPointF(c.x(), c.y() - s * 0.6));
        p.drawLine(c, QPointF(c.x() + s * 0.45, c.y() + s * 0.2));
        break;
    case Icon::chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(c.x() - s, c.y() - s * 0.8, 2 * s, 1.4 * s), s * 0.35, s * 0.35);
        p.drawPath(path);
        p.drawLine(QPointF(c.x() - s * 0.4, c.y() + s * 0.6), QPointF(c.x() - s * 0.6, c.y() + s));
        p.drawLine(QPointF(c.x() - s * 0.6, c.y() + s), QPointF(c.x(), c.y() + s * 0.6));
        p.setBrush(ink);
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(c.x() + i * s * 0.5, c.y() - s * 0.1), s * 0.1, s * 0.1);
        break;
    }
    // Two mirrored cubic curves meet at the bottom tip to form the pin; a ring sits inside its
    // head.
    case Icon::pin: {
        QPainterPath path;
        path.moveTo(c.x(), c.y() + s);
        path.cubicTo(c.x() - s * 1.1, c.y() - s * 0.1, c.x() - s * 0.8, c.y() - s * 1.1, c.x(), c.y() - s * 1.1);
        path.cubicTo(c.x() + s * 0.8, c.y() - s * 1.1, c.x() + s * 1.1, c.y() - s * 0.1, c.x(), c.y() + s);
        p.drawPath(path);
        p.drawEllipse(QPointF(c.x(), c.y() - s * 0.4), s * 0.28, s * 0.28);
        break;
    }
    // The "?" is text sized from s and centred in the circle's bounding square.
    case Icon::question:
        p.drawEllipse(c, s, s);
        p.setFont(font(int(s * 1.3), true));
        p.drawText(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case Icon::camera: {
        p.drawRoundedRect(QRectF(c.x() - s, c.y() - s * 0.55, 2 * s, 1.4 * s), s * 0.2, s * 0.2);
        p.drawRect(QRectF(c.x() - s * 0.35, c.y() - s * 0.8, s * 0.7, s * 0.25));
        p.drawEllipse(QPointF(c.x(), c.y() + s * 0.15), s * 0.4, s * 0.4);
        break;
    }
    case Icon::globe:
        p.drawEllipse(c, s, s);
        p.drawEllipse(QRectF(c.x() - s * 0.45, c.y() - s, s * 0.9, 2 * s));
        p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
        break;
    // Ten points alternate between outer radius 1.05s and inner 0.45s, 36° apart. The first point
    // is straight up (-90°).
    case Icon::star: {
        QPainterPath path;
        for (int i = 0; i < 10; ++i) {
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal rr = i % 2 ? s * 0.45 : s * 1.05;
            const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
            // The first point starts the path and the rest extend it.
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    }
    p.restore();
}

// The tab bar across the top: the current tab filled.
int drawTabs(QPainter &p, const Palette &pal, const QStringList &tabs, int current, int barHeight)
{
    // Integer width per tab. The last tab takes the remainder, so three tabs would be 833, 833 and
    // 834 px wide.
    const int w = kWidth / int(tabs.size());
    for (int i = 0; i < int(tabs.size()); ++i) {
        const QRect r(i * w, 0, i == int(tabs.size()) - 1 ? kWidth - i * w : w, barHeight);
        p.fillRect(r, i == current ? pal.accent : pal.tabIdle);
        p.setPen(i == current ? QColor(Qt::white) : pal.muted);
        // Label height is two fifths of the bar: 100 px for a 250 px bar.
        p.setFont(font(barHeight * 2 / 5, true));
        p.drawText(r, Qt::AlignCenter, tabs.at(i));
    }
    // Returns the bar height so callers can start the grid area right below it.
    return barHeight;
}

// Cells fill the grid row by row. cells.size() may be below rows×cols, but each index must fit
// within rows.
void drawGrid(QPainter &p, const Palette &pal, QRect area, int rows, int cols, const QList<Cell> &cells)
{
    // Inset on every side of each card, so neighbouring cards are 48 px apart.
    const int gap = 24;
    for (int i = 0; i < int(cells.size()); ++i) {
        // Multiplying before dividing puts cell edges at exact fractions of the area. Neighbouring
        // cells share an edge and the last one ends at the area's right and bottom. Example: 3
        // columns over 2500 px give edges at 0, 833, 1666 and 2500.
        const int row = i / cols, col = i % cols;
        const int x0 = area.left() + area.width() * col / cols;
        const int x1 = area.left() + area.width() * (col + 1) / cols;
        const int y0 = area.top() + area.height() * row / rows;
        const int y1 = area.top() + area.height() * (row + 1) / rows;
        // Example, top-left card of the 2×3 booking page: the area is y 250–1686, so the cell
        // spans y 250–968 and x 0–833, and the card is 785×670 at (24, 274).
        const QRectF card(x0 + gap, y0 + gap, x1 - x0 - 2 * gap, y1 - y0 - 2 * gap);
        p.setPen(QPen(pal.tabIdle, 4));
        p.setBrush(pal.card);
        p.drawRoundedRect(card, 36, 36);
        // Icon and text scale from the card's shorter side. For that card unit = 670, r = 134 and
        // the title is 100 px.
        const qreal unit = std::min(card.width(), card.height());
        const qreal r = unit * 0.2;
        // The icon centre sits 31% down the card, leaving the lower part for title and note.
        const QPointF centre(card.center().x(), card.top() + card.height() * 0.31);
        p.setPen(Qt::NoPen);
        // A faint disc in the accent colour (alpha 38 of 255) behind the icon.
        p.setBrush(QColor(pal.accent.red(), pal.accent.green(), pal.accent.blue(), 38));
        p.drawEllipse(centre, r * 1.25, r * 1.25);
        drawIcon(p, cells.at(i).icon, centre, r * 1.25, pal.accent);
        // The note uses half the title size and sits 8 px below the title box.
        const int titlePx = int(unit * 0.15);
        p.setPen(pal.ink);
        p.setFont(font(titlePx, true));
        const QRectF titleBox(card.left(), centre.y() + r * 1.4, card.width(), titlePx * 1.4);
        p.drawText(titleBox, Qt::AlignCenter, cells.at(i).title);
        if (!cells.at(i).note.isEmpty()) {
            p.setPen(pal.muted);
            p.setFont(font(int(titlePx * 0.5), false));
            p.drawText(QRectF(card.left(), titleBox.bottom() + 8, card.width(), titlePx * 0.8), Qt::AlignCenter,
                       cells.at(i).note);
        }
    }
}

// Writes a JPEG at quality 82 and prints its path and size. Reports failure when the file is 300
// KiB or larger, even though the file is still written.
bool save(const QImage &image, const QString &path)
{
    QFile f(path);
    // An output directory that does not exist makes open fail, so save returns false.
    if (!f.open(QIODevice::WriteOnly) || !image.save(&f, "JPEG", 82))
        return false;
    std::printf("%s %lld bytes\n", qPrintable(path), static_cast<long long>(f.size()));
    return f.size() < 300 * 1024;
}

QImage canvas(int height, const Palette &pal)
{
    // RGB32 has no alpha channel, and the fill gives every pixel the palette background.
    QImage image(kWidth, height, QImage::Format_RGB32);
    image.fill(pal.ground);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Missing output directory gives exit code 2, a missing font gives 1, and a failed or
    // oversized image also gives 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_richmenu_demo OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The fonts come from fixed system paths and must load before any text is drawn; if either is
    // missing, no image is written.
    for (const char *file : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id < 0) {
            std::fprintf(stderr, "missing font %s (fonts-noto-cjk)\n", file);
            return 1;
        }
    }
    // Must match the family name that the loaded files register, or Qt falls back to another font.
    g_family = QStringLiteral("Noto Sans CJK TC");
    // Each save below runs before "&& ok", so one failure does not stop the remaining images from
    // being written.
    bool ok = true;
    const QStringList tabs{QStringLiteral("預約服務"), QStringLiteral("店家資訊")};

    // The menu in use: two pages under one tab bar 250 high.
    {
        QImage image = canvas(1686, kSalon);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Tab 0 is filled on this page and tab 1 on the next, so the two images differ only in the
        // active tab and the grid.
        const int bar = drawTabs(p, kSalon, tabs, 0, 250);
        // The grid gets the 1436 px below the 250 px bar, split into 2 rows of 3.
        drawGrid(p, kSalon, QRect(0, bar, kWidth, 1686 - bar), 2, 3,
                 {{QStringLiteral("立即預約"), QStringLiteral("選服務、挑時段"), Icon::calendar},
                  {QStringLiteral("我的預約"), QStringLiteral("查詢或取消"), Icon::list},
                  {QStringLiteral("本月優惠"), QStringLiteral("會員限定折扣"), Icon::gift},
                  {QStringLiteral("服務價目"), QStringLiteral("剪髮・染燙・護髮"), Icon::tag},
                  {QStringLiteral("營業時間"), QStringLiteral("週一店休"), Icon::clock},
                  {QStringLiteral("聯絡客服"), QStringLiteral("由專人回覆"), Icon::chat}});
        p.end();
        // Each block ends the painter before saving so that all drawing is finished.
        ok = save(image, out.filePath(QStringLiteral("main_booking.jpg"))) && ok;
    }
    {
        QImage image = canvas(1686, kSalon);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const int bar = drawTabs(p, kSalon, tabs, 1, 250);
        drawGrid(p, kSalon, QRect(0, bar, kWidth, 1686 - bar), 2, 2,
                 {{QStringLiteral("門市地址"), QStringLiteral("忠孝東路四段 181 巷"), Icon::pin},
                  {QStringLiteral("常見問題"), QStringLiteral("AI 客服即時回答"), Icon::question},
                  {QStringLiteral("作品集"), QStringLiteral("設計師作品"), Icon::camera},
                  {QStringLiteral("官方網站"), QStringLiteral("品牌故事與最新消息"), Icon::globe}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("main_info.jpg"))) && ok;
    }
    // Its archived predecessor: one page, no tab bar.
    {
        QImage image = canvas(1686, kAutumn);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Without a tab bar the grid covers the whole 1686 px height.
        drawGrid(p, kAutumn, QRect(0, 0, kWidth, 1686), 2, 2,
                 {{QStringLiteral("立即預約"), QStringLiteral("秋季護髮季"), Icon::calendar},
                  {QStringLiteral("我的預約"), QStringLiteral("查詢或取消"), Icon::list},
                  {QStringLiteral("營業時間"), QStringLiteral("週一店休"), Icon::clock},
                  {QStringLiteral("聯絡客服"), QStringLiteral("由專人回覆"), Icon::chat}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("autumn.jpg"))) && ok;
    }
    // A seasonal draft: its first page has a picture, its second none yet.
    {
        QImage image = canvas(1686, kWinter);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kWinter.ink);
        p.setFont(font(200, true));
        p.drawText(QRect(0, 90, kWidth, 260), Qt::AlignCenter, QStringLiteral("聖誕限定造型"));
        p.setPen(kWinter.muted);
        p.setFont(font(80, false));
        p.drawText(QRect(0, 360, kWidth, 120), Qt::AlignCenter, QStringLiteral("12/1–12/25 預約享九折"));
        // The grid starts at y 560, below the two text lines drawn above it at y 90–350 and
        // 360–480.
        drawGrid(p, kWinter, QRect(0, 560, kWidth, 1686 - 560), 1, 2,
                 {{QStringLiteral("預約聖誕造型"), QString(), Icon::star},
                  {QStringLiteral("活動辦法"), QString(), Icon::gift}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("winter.jpg"))) && ok;
    }
    // A small menu: three buttons in one row.
    {
        // Half the usual height; one row of three cells then spans 843 px.
        QImage image = canvas(843, kSalon);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawGrid(p, kSalon, QRect(0, 0, kWidth, 843), 1, 3,
                 {{QStringLiteral("立即預約"), QString(), Icon::calendar},
                  {QStringLiteral("我的預約"), QString(), Icon::list},
                  {QStringLiteral("聯絡客服"), QString(), Icon::chat}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("quick_small.jpg"))) && ok;
    }
    // A three-page draft: an introduction, a treatment page nothing leads to
    // yet, and customers' words.
    {
        QImage image = canvas(1686, kSpa);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kSpa.ink);
        p.setFont(font(190, true));
        p.drawText(QRect(0, 170, kWidth, 260), Qt::AlignCenter, QStringLiteral("頭皮淨化 SPA 新登場"));
        p.setPen(kSpa.muted);
        p.setFont(font(80, false));
        p.drawText(QRect(0, 470, kWidth, 120), Qt::AlignCenter, QStringLiteral("新品體驗價 NT$1,280・60 分鐘"));
        // The headline fills the top half and the three buttons take the lower 843 px.
        drawGrid(p, kSpa, QRect(0, 843, kWidth, 843), 1, 3,
                 {{QStringLiteral("預約體驗"), QString(), Icon::calendar},
                  {QStringLiteral("體驗價格"), QString(), Icon::tag},
                  {QStringLiteral("顧客心得"), QString(), Icon::star}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("spa_intro.jpg"))) && ok;
    }
    {
        QImage image = canvas(1686, kSpa);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawGrid(p, kSpa, QRect(0, 0, kWidth, 1686), 2, 2,
                 {{QStringLiteral("療程步驟"), QStringLiteral("清潔・去角質・按摩"), Icon::list},
                  {QStringLiteral("適合髮質"), QStringLiteral("油性與敏感頭皮"), Icon::question},
                  {QStringLiteral("注意事項"), QStringLiteral("療程前後的照顧"), Icon::chat},
                  {QStringLiteral("回到新品介紹"), QString(), Icon::gift}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("spa_steps.jpg"))) && ok;
    }
    {
        QImage image = canvas(1686, kSpa);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawGrid(p, kSpa, QRect(0, 0, kWidth, 1686), 1, 2,
                 {{QStringLiteral("看更多心得"), QStringLiteral("顧客的真實分享"), Icon::camera},
                  {QStringLiteral("回到新品介紹"), QString(), Icon::gift}});
        p.end();
        ok = save(image, out.filePath(QStringLiteral("spa_reviews.jpg"))) && ok;
    }
    // Exit code 0 only when every image was saved under the size limit.
    return ok ? 0 : 1;
}
