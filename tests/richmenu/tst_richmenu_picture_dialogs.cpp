// The crop and image dialogs: the crop's clamp, zoom and pan arithmetic and
// its apply (success, failure, busy), path cleaning and read failures, and
// the image dialog's runs over real files (pass-through, recompression,
// cropping, refusals, closing mid-job); screenshots when RAVOSK_SHOTS_DIR
// is set.
#include "features/richmenu/data/richmenu_image.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/richmenu_canvas.h"
#include "features/richmenu/dialogs/richmenu_crop_dialog.h"
#include "features/richmenu/dialogs/richmenu_image_dialog.h"
#include "features/richmenu/richmenu_page_list.h"
#include "features/richmenu/richmenu_views.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <cerrno>

using namespace Qt::StringLiterals;
using namespace richmenu;
using core::RmBg;
using core::RmRect;

namespace {

// Builds a flat picture of colour c with a white ellipse inset a quarter from each side, so its
// edge rows and columns keep the flat colour; the pen is at least 2 pixels wide, e.g. w / 100 = 25
// for a 2500-wide picture.
QImage picture(int w, int h, QColor c = QColor(60, 120, 180))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QPainter p(&img);
    p.setPen(QPen(Qt::white, std::max(2, w / 100)));
    p.drawEllipse(QRect(w / 4, h / 4, w / 2, h / 2));
    return img;
}

// A flat 1-bit palette PNG, as image tools write a one-colour picture.
QByteArray oneBitPng(int w, int h, QColor colour)
{
    // Format_Mono has two palette entries; fill(0) sets every pixel to index 0, the given colour,
    // so the white entry never shows.
    QImage img(w, h, QImage::Format_Mono);
    img.setColorTable({colour.rgb(), QColor(Qt::white).rgb()});
    img.fill(0);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG"))
        qFatal("cannot encode a 1-bit PNG");
    return bytes;
}

// Pixels inside `inner` that are not near `colour`.
int pixelsOff(const QImage &shown, const QRect &inner, QColor colour)
{
    // Counts pixels where any one channel differs from colour by more than 12, over inner's
    // inclusive bounds; 0 means the whole region shows the colour within that tolerance.
    int off = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) > 12 || std::abs(c.green() - colour.green()) > 12 ||
                std::abs(c.blue() - colour.blue()) > 12)
                ++off;
        }
    }
    return off;
}

// Encodes img in the named Qt format into memory; a failure stops the whole run through qFatal
// rather than letting later checks compare empty bytes.
QByteArray encode(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, format))
        qFatal("cannot encode %s", format);
    return bytes;
}

// Builds crop input from a PNG-typed source, with the on-screen picture taken from that source's
// RGBA preview; areas default to none, which leaves the crop dialog without guides.
RichMenuCropInput cropInput(int w, int h, const QString &size = u"large"_s, models::RichMenuAreas areas = {})
{
    const QImage img = picture(w, h);
    RichMenuCropInput in;
    in.source = core::rmSourceFromImage(img, u"png"_s);
    const core::RmPreview p = core::rmPreview(in.source);
    // The QImage wraps the preview's buffer without owning it, 4 bytes a pixel per row; copy()
    // detaches it before p goes out of scope.
    in.picture = QImage(reinterpret_cast<const uchar *>(p.rgba.constData()), p.width, p.height, p.width * 4,
                        QImage::Format_RGBA8888)
                     .copy();
    in.size = size;
    in.areas = std::move(areas);
    return in;
}

// Three full-height columns 833 wide starting at x 0, 833 and 1666, reaching 2499 of the large
// menu's 2500 width.
models::RichMenuAreas threeAreas()
{
    models::RichMenuAreas a;
    for (int i = 0; i < 3; ++i) {
        models::RichMenuArea area;
        area.x = i * 833;
        area.y = 0;
        area.w = 833;
        area.h = 1686;
        a << area;
    }
    return a;
}

// The crop dialog over a shown host window.
struct CropHarness
{
    QWidget host;
    kit::AppDialog *dialog = nullptr;
    RichMenuCropPanel *panel = nullptr;
    // calls counts how many times the dialog's finish callback ran and outcome holds its last
    // argument.
    int calls = 0;
    std::optional<RmCropOutcome> outcome;

    explicit CropHarness(RichMenuCropInput in)
    {
        host.resize(1200, 900);
        host.show();
        // The callback captures this, so the harness must stay at its address while the dialog
        // lives; holding a QWidget, it cannot be copied and is built in place in each test.
        dialog = showRichMenuCropDialog(&host, std::move(in), [this](const std::optional<RmCropOutcome> &o) {
            ++calls;
            outcome = o;
        });
        panel = dialog->findChild<RichMenuCropPanel *>();
        // Lets the dialog lay itself out so frame() and the button states are settled before the
        // test reads them.
        QApplication::processEvents();
    }
};

// The image dialog over a shown host window, and files in a folder of its own.
struct ImageHarness
{
    QWidget host;
    QTemporaryDir dir;
    // QPointer fields clear themselves when the dialog or panel is deleted, which imageCloseMidJob
    // uses to see that closing disposed of both.
    QPointer<kit::AppDialog> dialog;
    QPointer<RichMenuImagePanel> panel;
    int calls = 0;
    std::optional<PickedRichMenuImage> result;

    explicit ImageHarness(const QString &size = u"large"_s, models::RichMenuAreas areas = {})
    {
        host.resize(1200, 900);
        host.show();
        dialog = showRichMenuImageDialog(&host, areas, size, [this](const std::optional<PickedRichMenuImage> &r) {
            ++calls;
            result = r;
        });
        panel = dialog->findChild<RichMenuImagePanel *>();
    }
    // Closes any open dialog and waits for the global thread pool, so background work ends before
    // the temporary folder and host window, destroyed after this body, go away.
    ~ImageHarness()
    {
        if (dialog)
            dialog->close();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
    // Writes bytes to name inside the temporary folder and returns the full path; a failed or
    // short write stops the run.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Types text into the path field and presses Return, the same way a user submits a path.
    void enter(const QString &text)
    {
        panel->pathField()->editor()->setText(text);
        QTest::keyClick(panel->pathField()->editor(), Qt::Key_Return);
    }
};

} // namespace

class TestRichMenuPictureDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void cropExactSource();
    void cropPortraitLetterboxes();
    void cropLowResolution();
    void cropClamp_data();
    void cropClamp();
    void cropZoomAndPan();
    void cropWheel();
    void cropGuides();
    void cropApply();
    void cropApplyFailureStaysOpen();
    void normalizePaths_data();
    void normalizePaths();
    void readFailures_data();
    void readFailures();
    void readSizeBoundary();
    void imageRefusals_data();
    void imageRefusals();
    void imagePassThroughBoundary();
    void oneBitPictureShowsItsColour();
    void imageCropRun();
    void imageEditClearsPick();
    void imageCloseMidJob();
    void screenshots();
};

// Runs after every test: waits for pool jobs left behind, drains posted events, and puts the theme
// back to light because screenshots switches it to dark.
void TestRichMenuPictureDialogs::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    theme::AppTheme::instance()->setDark(false, false);
}

void TestRichMenuPictureDialogs::cropExactSource()
{
    // A source already at the large menu's 2500×1686 gives equal cover and contain rectangles, so
    // zoom can only go up from 100% and no low-resolution warning appears.
    CropHarness h(cropInput(2500, 1686));
    RichMenuCropPanel *p = h.panel;
    QCOMPARE(p->coverRect().toString(), u"RmRect(0.0, 0.0, 2500.0×1686.0)"_s);
    QCOMPARE(p->containRect().toString(), u"RmRect(0.0, 0.0, 2500.0×1686.0)"_s);
    QCOMPARE(p->zoomMin(), 1.0);
    QVERIFY(!p->zoomOutButton()->isEnabled());
    QVERIFY(p->zoomInButton()->isEnabled());
    QCOMPARE(p->zoomLabel()->text(), u"100%"_s);
    QVERIFY(!p->letterboxed());
    QVERIFY(p->lowResolutionPill()->isHidden());
    QCOMPARE(p->scaleText()->text(), u"縮小 1.0 倍"_s);
    // Without areas there are no guides, so neither the grid chip nor the grid exists.
    QVERIFY(!p->gridChip());
    QVERIFY(!p->grid());
}

void TestRichMenuPictureDialogs::cropPortraitLetterboxes()
{
    // A 1000×2000 portrait: cover fits the width, while contain fits the 2000 height and is about
    // 2965.6 wide, so the minimum zoom falls below 1.
    CropHarness h(cropInput(1000, 2000));
    RichMenuCropPanel *p = h.panel;
    QVERIFY(p->zoomMin() < 1);
    QVERIFY(!p->letterboxed());
    p->fitWhole();
    QCOMPARE(p->rect(), p->containRect());
    QVERIFY(p->letterboxed());
    // With contain, x = (1000 − 2965.6) / 2, about −982.8, which leaves bars on both sides.
    QVERIFY(p->rect().x < 0);
    QVERIFY(!p->zoomOutButton()->isEnabled());
    // The background shows in the bars: auto is the average of the side columns.
    p->setBg(RmBg::black);
    QCOMPARE(p->backgroundColour(), 0x000000u);
    p->setBg(RmBg::auto_);
    // The side columns are the flat fill (60, 120, 180) since the ellipse stays a quarter in from
    // each edge, so auto yields that colour packed as 0xRRGGBB.
    QCOMPARE(p->backgroundColour(), quint32((60 << 16) | (120 << 8) | 180));
    QCOMPARE(p->bgChoice()->selected(), QStringList{u"auto"_s});
}

void TestRichMenuPictureDialogs::cropLowResolution()
{
    // A 1200-wide source must be enlarged 2500 / 1200 ≈ 2.08 times, shown rounded as 2.1, and the
    // warning pill replaces the scale text.
    CropHarness h(cropInput(1200, 810));
    kit::StatusPill *pill = h.panel->lowResolutionPill();
    QVERIFY(!pill->isHidden());
    QCOMPARE(pill->label(), u"圖片解析度偏低，放大後可能模糊（放大 2.1 倍）"_s);
    QCOMPARE(pill->toolTip(), u"建議使用寬度至少 1667 像素的圖片，輸出會比較清楚"_s);
    QVERIFY(h.panel->scaleText()->isHidden());
}

void TestRichMenuPictureDialogs::cropClamp_data()
{
    // Each row gives a rectangle to clamp and the expected printed form after clamping.
    QTest::addColumn<RmRect>("in");
    QTest::addColumn<QString>("out");
    // A 3000 × 2000 source for a large menu: cover 2965.6 wide, contain 3000.
    QTest::newRow("stale, far outside") << RmRect{5000, 5000, 1000, 674.4} << u"RmRect(2000.0, 1325.6, 1000.0×674.4)"_s;
    // The floor is a quarter of cover: 2965.6 / 4 = 741.4 wide and 2000 / 4 = 500 tall.
    QTest::newRow("below a quarter of cover") << RmRect{0, 0, 100, 67.44} << u"RmRect(0.0, 0.0, 741.4×500.0)"_s;
    // The ceiling is contain: 3000 wide and 3000 × 1686 / 2500 = 2023.2 tall, taller than the
    // source, so y sits at 0 with a bar.
    QTest::newRow("above contain") << RmRect{-1000, -1000, 9000, 6069.6} << u"RmRect(0.0, 0.0, 3000.0×2023.2)"_s;
    QTest::newRow("inside stays") << RmRect{100, 100, 2000, 1348.8} << u"RmRect(100.0, 100.0, 2000.0×1348.8)"_s;
    // The height is rebuilt from the width at the menu's aspect, 2000 × 1686 / 2500 = 1348.8; x
    // stays 100 while y ends at 0.
    QTest::newRow("wrong aspect takes the menu's") << RmRect{100, 100, 2000, 100} << u"RmRect(100.0, 0.0, 2000.0×1348.8)"_s;
}

void TestRichMenuPictureDialogs::cropClamp()
{
    QFETCH(RmRect, in);
    QFETCH(QString, out);
    CropHarness h(cropInput(3000, 2000));
    // The clamp is checked as a direct call, then through initialRect on opening, which must land
    // on the same rectangle.
    QCOMPARE(h.panel->clamp(in).toString(), out);
    // A stale rectangle given on opening is held the same way.
    RichMenuCropInput again = cropInput(3000, 2000);
    again.initialRect = in;
    CropHarness h2(std::move(again));
    QCOMPARE(h2.panel->rect().toString(), out);
}

void TestRichMenuPictureDialogs::cropZoomAndPan()
{
    CropHarness h(cropInput(3000, 2000));
    RichMenuCropPanel *p = h.panel;
    const QRectF frame = p->frame();
    QVERIFY(frame.width() > 100);
    // The source point under the focal point stays put.
    p->zoomTo(2, frame.topLeft());
    // Cover is 2965.6 × 2000 centred, so x = (3000 − 2965.6) / 2 = 17.2; zoom 2 halves it to
    // 1482.8 × 1000, and zooming about the frame's top-left keeps that corner at (17.2, 0).
    QCOMPARE(p->rect().toString(), u"RmRect(17.2, 0.0, 1482.8×1000.0)"_s);
    QCOMPARE(p->zoomLabel()->text(), u"200%"_s);
    // Zooming in stops at 4.
    p->zoomTo(10);
    QCOMPARE(p->zoom(), 4.0);
    QCOMPARE(p->rect().w, p->coverRect().w / 4);
    QVERIFY(!p->zoomInButton()->isEnabled());
    QCOMPARE(p->zoomLabel()->text(), u"400%"_s);
    // Panning past an edge holds the frame inside the picture.
    p->pan({100000, 100000});
    QCOMPARE(p->rect().x, 0.0);
    QCOMPARE(p->rect().y, 0.0);
    p->pan({-100000, -100000});
    QCOMPARE(p->rect().x + p->rect().w, 3000.0);
    QCOMPARE(p->rect().y + p->rect().h, 2000.0);
    // Centring keeps the size.
    const double w = p->rect().w;
    p->center();
    QCOMPARE(p->rect().w, w);
    QCOMPARE(p->rect().x, (3000 - w) / 2);
    // With the whole picture in the frame, the picture stays inside the frame.
    p->fitWhole();
    // After fitWhole the rectangle is contain, exactly 3000 wide at x 0, so a horizontal pan has
    // no room and x stays 0.
    p->pan({-100000, 0});
    QCOMPARE(p->rect().x, 0.0);
    p->fill();
    QCOMPARE(p->rect(), p->coverRect());
    // The minus button divides by 1.25, the plus button multiplies.
    p->zoomTo(2);
    // 2 / 1.25 = 1.6 and 1.6 × 1.25 = 2.0; the tolerance absorbs floating-point error.
    p->zoomOutButton()->click();
    QVERIFY(std::abs(p->zoom() - 1.6) < 1e-9);
    p->zoomInButton()->click();
    QVERIFY(std::abs(p->zoom() - 2.0) < 1e-9);
}

void TestRichMenuPictureDialogs::cropWheel()
{
    CropHarness h(cropInput(3000, 2000));
    RichMenuCropPanel *p = h.panel;
    p->zoomTo(2);
    // The wheel is aimed off the frame's centre by (40, 20), so the zoom happens about a point
    // other than the centre.
    const QPointF at = p->frame().center() + QPointF(40, 20);
    QWheelEvent wheel(at, p->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 100), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(p->viewport(), &wheel);
    // One vertical notch of 100 from zoom 2 lowers the zoom; the exact expected value pins the
    // wheel's step, and on failure the message prints the actual zoom.
    QVERIFY2(std::abs(p->zoom() - 1.5576015661428098) < 1e-9, qPrintable(QString::number(p->zoom(), 'f', 10)));
}

void TestRichMenuPictureDialogs::cropGuides()
{
    // Three areas turn the guides on with the chip checked by default; clicking the chip turns the
    // grid off.
    CropHarness h(cropInput(2500, 1686, u"large"_s, threeAreas()));
    QVERIFY(h.panel->grid());
    QVERIFY(h.panel->gridChip());
    QVERIFY(h.panel->gridChip()->isChecked());
    h.panel->gridChip()->click();
    QVERIFY(!h.panel->grid());
}

void TestRichMenuPictureDialogs::cropApply()
{
    CropHarness h(cropInput(3000, 2000));
    RichMenuCropPanel *p = h.panel;
    p->zoomTo(2);
    p->setBg(RmBg::black);
    const RmRect chosen = p->rect();
    // Apply runs in the background; the checks below run while it is still busy.
    p->applyButton()->click();
    // Busy: the rectangle, background and way out are locked.
    QVERIFY(p->busy());
    QCOMPARE(p->applyButton()->text(), u"處理中…"_s);
    QVERIFY(!p->cancelButton()->isEnabled());
    QVERIFY(!p->zoomInButton()->isEnabled());
    QVERIFY(h.dialog->closeButton()->isHidden());
    // While busy, zoom and pan requests leave the chosen rectangle unchanged.
    p->zoomTo(3);
    p->pan({50, 50});
    QCOMPARE(p->rect(), chosen);
    // Rejecting while busy does not close the dialog; the finish callback still runs once when the
    // work ends.
    h.dialog->reject();
    QVERIFY(h.dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(h.calls, 1, 20000);
    QVERIFY(h.outcome);
    QCOMPARE(h.outcome->rect, chosen);
    QCOMPARE(h.outcome->bg, RmBg::black);
    const core::RmPrepResult &r = h.outcome->result;
    QCOMPARE(r.mime, u"image/png"_s);
    // The PNG result stays within the test's byte budget and decodes at the large menu size.
    QVERIFY(r.bytes.size() <= 1027604);
    QCOMPARE(QImage::fromData(r.bytes).size(), QSize(2500, 1686));
    QCOMPARE(r.info.note(), u"已裁切成 2500×1686"_s);
}

void TestRichMenuPictureDialogs::cropApplyFailureStaysOpen()
{
    // Pure noise stays over the budget at the lowest JPEG quality.
    QImage noise(2500, 1686, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run, so the failure repeats.
    QRandomGenerator rng(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    RichMenuCropInput in;
    in.source = core::rmSourceFromImage(noise, u"jpeg"_s);
    // The on-screen picture is a smaller copy; the source keeps the full 2500×1686 noise.
    in.picture = noise.scaled(800, 540);
    in.size = u"large"_s;
    CropHarness h(std::move(in));
    h.panel->zoomTo(1.2);
    const RmRect chosen = h.panel->rect();
    h.panel->apply();
    QTRY_VERIFY_WITH_TIMEOUT(!h.panel->busy(), 30000);
    // The size reached in the middle of the message varies, so only its start and end are checked.
    QVERIFY2(h.panel->error().startsWith(u"這張圖細節太多，壓縮到最低畫質（JPEG 品質 35）仍有 "_s), qPrintable(h.panel->error()));
    QVERIFY(h.panel->error().endsWith(u"，超過 LINE 的 1.00 MB 上限。請先簡化圖片（減少雜訊或細紋）後再試。"_s));
    QVERIFY(!h.panel->errorCallout()->isHidden());
    QCOMPARE(h.panel->errorCallout()->message(), h.panel->error());
    QVERIFY(h.dialog->isVisible());
    // On failure the callback is not called, the dialog stays, the chosen rectangle is kept and
    // apply is enabled again with its normal label.
    QCOMPARE(h.calls, 0);
    QCOMPARE(h.panel->rect(), chosen);
    QVERIFY(h.panel->applyButton()->isEnabled());
    QCOMPARE(h.panel->applyButton()->text(), u"套用"_s);
}

void TestRichMenuPictureDialogs::normalizePaths_data()
{
    // Each row: the pasted text, whether Windows rules apply, and the cleaned path expected with
    // /home/amy as the home folder.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("path");
    QTest::newRow("trimmed") << u"  /tmp/a.png \n"_s << false << u"/tmp/a.png"_s;
    QTest::newRow("double quotes") << u"\"/tmp/my menu.png\""_s << false << u"/tmp/my menu.png"_s;
    QTest::newRow("single quotes") << u"'/tmp/a.png'"_s << false << u"/tmp/a.png"_s;
    // A quote at only one end is not a pair and stays.
    QTest::newRow("one quote stays") << u"\"/tmp/a.png"_s << false << u"\"/tmp/a.png"_s;
    QTest::newRow("lone quote") << u"\""_s << false << u"\""_s;
    QTest::newRow("file address") << u"file:///tmp/my%20menu.png"_s << false << u"/tmp/my menu.png"_s;
    QTest::newRow("escaped spaces") << u"/tmp/my\\ menu\\ 2.png"_s << false << u"/tmp/my menu 2.png"_s;
    // On Windows the backslash is a separator, so backslash-space is not turned into a space.
    QTest::newRow("windows keeps backslash-space") << u"C:\\Users\\ a\\menu.png"_s << true << u"C:\\Users\\ a\\menu.png"_s;
    QTest::newRow("home") << u"~/Downloads/a.png"_s << false << u"/home/amy/Downloads/a.png"_s;
    QTest::newRow("home alone") << u"~"_s << false << u"/home/amy"_s;
    // ~bob/ names another user's home and is left as typed.
    QTest::newRow("other user's home stays") << u"~bob/a.png"_s << false << u"~bob/a.png"_s;
    QTest::newRow("quoted with spaces inside") << u" '~/a b.png' "_s << false << u"/home/amy/a b.png"_s;
}

void TestRichMenuPictureDialogs::normalizePaths()
{
    QFETCH(QString, text);
    QFETCH(bool, windows);
    QFETCH(QString, path);
    QCOMPARE(normalizePath(text, u"/home/amy"_s, windows), path);
    // Without a home folder the tilde stays.
    if (text.trimmed().startsWith(u'~'))
        QVERIFY(normalizePath(text, QString(), windows).startsWith(u'~'));
}

void TestRichMenuPictureDialogs::readFailures_data()
{
    // Each row: the error code, whether it comes from Windows, and the expected message when the
    // system text is 系統訊息.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("text");
    const QString refused = u"Linux 沒有允許 App 讀取這個位置。請先把圖片移到「下載」資料夾，再貼上新的路徑。"_s;
    QTest::newRow("EACCES") << int(EACCES) << false << refused;
    QTest::newRow("EPERM") << int(EPERM) << false << refused;
    // Code 5 is a refusal with windows true but not without, and 13 the reverse; other codes give
    // the general message with the system text after a colon.
    QTest::newRow("Windows 5") << 5 << true << refused;
    QTest::newRow("13 is no refusal on Windows") << 13 << true << u"無法讀取檔案：系統訊息"_s;
    QTest::newRow("5 is no refusal elsewhere") << 5 << false << u"無法讀取檔案：系統訊息"_s;
    QTest::newRow("EIO") << int(EIO) << false << u"無法讀取檔案：系統訊息"_s;
}

void TestRichMenuPictureDialogs::readFailures()
{
    QFETCH(int, code);
    QFETCH(bool, windows);
    QFETCH(QString, text);
    QCOMPARE(pictureReadFailure(code, u"系統訊息"_s, windows), text);
    // An empty system text leaves the general message without the colon and suffix.
    QCOMPARE(pictureReadFailure(EIO, QString(), false), u"無法讀取檔案"_s);
}

void TestRichMenuPictureDialogs::readSizeBoundary()
{
    QTemporaryDir dir;
    // A missing file and a folder both give the not-found message.
    QCOMPARE(readPictureFile(dir.filePath(u"none.png"_s)).message, u"找不到這個檔案，請確認路徑是否正確"_s);
    QCOMPARE(readPictureFile(dir.path()).message, u"找不到這個檔案，請確認路徑是否正確"_s);
    const QString path = dir.filePath(u"big.bin"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 83886080 = 80 × 1048576, exactly 80 MiB; resize extends the empty file with zero bytes.
        QVERIFY(f.resize(83886080));
    }
    const PictureFileRead exact = readPictureFile(path);
    // A file of exactly the limit is read in full with no message.
    QCOMPARE(exact.message, QString());
    QCOMPARE(exact.bytes.size(), 83886080);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One byte more is refused with no bytes returned; the message still prints 80.00 MB since
        // one byte does not change two decimals.
        QVERIFY(f.resize(83886081));
    }
    const PictureFileRead over = readPictureFile(path);
    QCOMPARE(over.message, u"檔案太大（80.00 MB），請使用 80 MB 以下的圖片"_s);
    QVERIFY(over.bytes.isEmpty());
}

void TestRichMenuPictureDialogs::imageRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // An empty name leaves the path field empty; "-" stands for a path in the folder where no file
    // is written.
    QTest::newRow("empty path") << QString() << QByteArray() << u"請輸入圖片的完整路徑"_s;
    QTest::newRow("missing") << u"-"_s << QByteArray() << u"找不到這個檔案，請確認路徑是否正確"_s;
    QTest::newRow("empty file") << u"empty.png"_s << QByteArray() << u"檔案是空的"_s;
    QTest::newRow("not a picture") << u"notes.png"_s << QByteArray("just some words, not a picture")
                                   << u"無法讀取這個圖片格式。請使用 PNG 或 JPEG（也支援 WebP）；iPhone 的 HEIC 照片請先用「預覽程式」→「檔案」→「輸出…」存成 JPEG。"_s;
    // A valid 1×1 PNG whose IHDR width and height are rewritten below.
    QByteArray huge = encode(picture(1, 1), "PNG");
    // IHDR claims 8000 × 8000 (checksum fixed up).
    huge[16] = 0, huge[17] = 0, huge[18] = char(0x1F), huge[19] = char(0x40);
    huge[20] = 0, huge[21] = 0, huge[22] = char(0x1F), huge[23] = char(0x40);
    // PNG's CRC-32 (reflected polynomial 0xEDB88320) over the 17 bytes of chunk type and 13 data
    // bytes, 12 to 28, written big-endian at 29 to 32 so the edited header still checks out.
    quint32 c = 0xFFFFFFFFu;
    for (char ch : huge.mid(12, 17)) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    c = ~c;
    huge[29] = char(c >> 24), huge[30] = char(c >> 16), huge[31] = char(c >> 8), huge[32] = char(c);
    // 8000 × 8000 = 64,000,000 pixels, above the 60 million limit named in the message.
    QTest::newRow("over 60 MP") << u"huge.png"_s << huge << u"圖片太大（8000×8000），請先縮小到 6000 萬像素以下再上傳"_s;
    // The exact size and under 1 MiB by the header, but cut short.
    for (const char *format : {"JPEG", "PNG"}) {
        // Halving keeps the header, so size checks pass and the failure comes from decoding.
        const QByteArray whole = encode(picture(2500, 1686), format);
        QTest::addRow("%s cut in half", format)
            << u"half.%1"_s.arg(QString::fromLatin1(format).toLower()) << whole.left(whole.size() / 2)
            << u"圖片檔案已損毀或格式不支援，無法讀取"_s;
    }
}

void TestRichMenuPictureDialogs::imageRefusals()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    ImageHarness h;
    QString path;
    if (name == u"-"_s)
        path = h.dir.filePath(u"nothing-here.png"_s);
    else if (!name.isEmpty())
        path = h.file(name, bytes);
    h.enter(path);
    // Each refusal ends with the panel not busy, nothing picked, the path field flagged and the
    // main button back to its checking label.
    QTRY_VERIFY_WITH_TIMEOUT(!h.panel->busy(), 20000);
    QCOMPARE(h.panel->error(), error);
    QVERIFY(!h.panel->picked());
    QVERIFY(h.panel->pathField()->hasError());
    QCOMPARE(h.panel->mainButton()->text(), u"檢查圖片"_s);
}

void TestRichMenuPictureDialogs::imagePassThroughBoundary()
{
    // A whole JPEG of the exact size is used unchanged as well.
    {
        ImageHarness h;
        // A JPEG at 2500×1686 is handed back byte for byte.
        const QByteArray jpeg = encode(picture(2500, 1686), "JPEG");
        h.enter(h.file(u"exact.jpg"_s, jpeg));
        QTRY_VERIFY_WITH_TIMEOUT(h.panel->picked().has_value(), 20000);
        QCOMPARE(h.panel->picked()->bytes, jpeg);
        QCOMPARE(h.panel->summaryText()->text(), u"尺寸與大小都符合，直接使用原檔"_s);
    }

    // Exactly 1 MiB at the exact size: used unchanged, nothing decoded.
    ImageHarness h(u"small"_s);
    QByteArray file = encode(picture(2500, 843), "PNG");
    // The PNG is padded with zero bytes after its end to exactly 1048576 bytes, 1 MiB, at the
    // small menu's 2500×843.
    file.append(QByteArray(1048576 - file.size(), '\0'));
    h.enter(h.file(u"exact.png"_s, file));
    QTRY_VERIFY_WITH_TIMEOUT(h.panel->picked().has_value(), 20000);
    QCOMPARE(h.panel->picked()->bytes, file);
    QCOMPARE(h.panel->picked()->note, QString());
    QCOMPARE(h.panel->picked()->header, (models::ImageHeader{u"image/png"_s, 2500, 843}));
    // Pass-through reads only the header: no source is kept and no preview picture is made.
    QVERIFY(!h.panel->source());
    QVERIFY(h.panel->previewPicture().isNull());
    QCOMPARE(h.panel->summaryText()->text(), u"尺寸與大小都符合，直接使用原檔"_s);
    QCOMPARE(h.panel->mainButton()->text(), u"使用這張圖"_s);
    QVERIFY(h.panel->recropButton()->isHidden());

    // One byte more: decoded and recompressed.
    file.append('\0');
    h.enter(h.file(u"over.png"_s, file));
    // busy is checked right after Return, before the background job can finish.
    QVERIFY(h.panel->busy());
    QTRY_VERIFY_WITH_TIMEOUT(h.panel->picked().has_value(), 20000);
    QVERIFY(h.panel->source());
    QCOMPARE(h.panel->picked()->header.mime, u"image/jpeg"_s);
    QVERIFY2(h.panel->picked()->note.startsWith(u"已自動壓縮：1.00 MB → "_s), qPrintable(h.panel->picked()->note));
    QCOMPARE(h.panel->summaryText()->text(), h.panel->picked()->note);
    QVERIFY(h.panel->picked()->bytes.size() <= 1027604);

    // "使用這張圖" hands it back.
    const PickedRichMenuImage picked = *h.panel->picked();
    h.panel->mainButton()->click();
    QTRY_COMPARE(h.calls, 1);
    QVERIFY(h.result);
    QCOMPARE(h.result->bytes, picked.bytes);
    QCOMPARE(h.result->note, picked.note);
}

// A flat 1-bit palette picture shows its colour wherever it is scaled for
// the screen (Qt scales such pictures in their own format, into dots).
void TestRichMenuPictureDialogs::oneBitPictureShowsItsColour()
{
    const QColor colour(0xf0, 0xe0, 0xd0);
    const QByteArray png = oneBitPng(2500, 1686, colour);
    // In the PNG header, byte 24 is the bit depth and byte 25 the colour type.
    QCOMPARE(int(quint8(png.at(24))), 1); // bit depth
    QCOMPARE(int(quint8(png.at(25))), 3); // palette

    // The image dialog's summary: used unchanged, its thumbnail scaled.
    {
        ImageHarness h;
        h.enter(h.file(u"flat.png"_s, png));
        QTRY_VERIFY_WITH_TIMEOUT(h.panel->thumbnailReady(), 20000);
        QCOMPARE(h.panel->summaryText()->text(), u"尺寸與大小都符合，直接使用原檔"_s);
        QLabel *thumb = h.panel->thumbnail();
        // A 6-pixel margin keeps frames and corners out of the colour check.
        const QRect inner = QRect(QPoint(0, 0), thumb->size()).adjusted(6, 6, -6, -6);
        // Retried, since the thumbnail may still repaint after it is reported ready.
        QTRY_COMPARE(pixelsOff(thumb->grab().toImage(), inner, colour), 0);
    }
    // The canvas.
    {
        RichMenuCanvas canvas;
        canvas.resize(700, 500);
        RichMenuCanvas::Input in;
        in.imageBytes = png;
        canvas.setInput(in);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        // Waits for the canvas to finish decoding before grabbing it.
        QTRY_VERIFY(!canvas.decoding());
        const QImage shown = canvas.grab().toImage();
        const QRect inner = canvas.pageRect().toAlignedRect().adjusted(6, 6, -6, -6);
        QCOMPARE(pixelsOff(shown, inner, colour), 0);
    }
    // The group list's thumbnail and the shared thumbnail view.
    {
        RmThumbDecoder decoder;
        const models::RichMenu page(u"主選單"_s, u"large"_s);
        QSignalSpy decoded(&decoder, &RmThumbDecoder::decoded);
        // The first request returns a null image and starts decoding; after decoded fires, the
        // same request returns the 112×76 image.
        QVERIFY(decoder.image(page, png, QSize(112, 76)).isNull());
        QVERIFY(decoded.wait(20000));
        const QImage image = decoder.image(page, png, QSize(112, 76));
        QCOMPARE(image.size(), QSize(112, 76));
        QCOMPARE(pixelsOff(image, image.rect(), colour), 0);

        RichMenuThumb thumb(std::nullopt, png, 250);
        thumb.show();
        QVERIFY(QTest::qWaitForWindowExposed(&thumb));
        QTRY_COMPARE(pixelsOff(thumb.grab().toImage(), thumb.rect().adjusted(6, 6, -6, -6), colour), 0);
    }
}

void TestRichMenuPictureDialogs::imageCropRun()
{
    // A 1200×900 picture does not match 2500×1686, so the crop dialog opens without a click.
    ImageHarness h(u"large"_s, threeAreas());
    h.enter(h.file(u"photo.png"_s, encode(picture(1200, 900), "PNG")));
    // Another size: the crop dialog opens at once.
    QTRY_VERIFY_WITH_TIMEOUT(h.panel->cropDialog(), 20000);
    auto *crop = h.panel->cropDialog()->findChild<RichMenuCropPanel *>();
    QVERIFY(crop);
    QCOMPARE(crop->areas().size(), 3);
    // Rejecting the crop leaves nothing picked; the panel offers the crop in a callout instead,
    // and the main button opens it again.
    h.panel->cropDialog()->reject();
    QTRY_VERIFY(!h.panel->cropDialog());
    QVERIFY(h.panel->cropOffered());
    QVERIFY(!h.panel->cropCallout()->isHidden());
    QCOMPARE(h.panel->cropCallout()->message(), u"圖片尺寸是 1200×900，需要裁切成 2500 × 1686 才能使用。"_s);
    QCOMPARE(h.panel->mainButton()->text(), u"裁切圖片…"_s);

    // Again from the main button; this time applied with a background.
    h.panel->mainButton()->click();
    QTRY_VERIFY(h.panel->cropDialog());
    crop = h.panel->cropDialog()->findChild<RichMenuCropPanel *>();
    // fitWhole letterboxes the 1200×900 picture, so the black background fills the bars.
    crop->fitWhole();
    crop->setBg(RmBg::black);
    const RmRect chosen = crop->rect();
    crop->applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(h.panel->picked().has_value(), 20000);
    // The panel keeps the applied rectangle and background, shows the recrop button and hides the
    // callout.
    QCOMPARE(h.panel->cropRect(), std::optional<RmRect>(chosen));
    QCOMPARE(h.panel->bg(), RmBg::black);
    QVERIFY(!h.panel->recropButton()->isHidden());
    QVERIFY(h.panel->cropCallout()->isHidden());
    QCOMPARE(h.panel->picked()->note.left(31), u"已縮放成 2500×1686，空白處填入底色"_s.left(31));
    QCOMPARE(h.panel->mainButton()->text(), u"使用這張圖"_s);

    // A second run starts where the first ended.
    h.panel->recropButton()->click();
    QTRY_VERIFY(h.panel->cropDialog());
    crop = h.panel->cropDialog()->findChild<RichMenuCropPanel *>();
    QCOMPARE(crop->rect(), chosen);
    QCOMPARE(crop->bg(), RmBg::black);
    h.panel->cropDialog()->reject();
    QTRY_VERIFY(!h.panel->cropDialog());
    // Still picked, so no callout.
    QVERIFY(!h.panel->cropOffered());
}

void TestRichMenuPictureDialogs::imageEditClearsPick()
{
    ImageHarness h(u"small"_s);
    const QString path = h.file(u"exact.png"_s, encode(picture(2500, 843), "PNG"));
    h.enter(path);
    QTRY_VERIFY_WITH_TIMEOUT(h.panel->picked().has_value(), 20000);
    // Any edit to the path field drops the pick and brings back the tip and the checking label.
    QTest::keyClick(h.panel->pathField()->editor(), Qt::Key_X);
    QVERIFY(!h.panel->picked());
    QCOMPARE(h.panel->mainButton()->text(), u"檢查圖片"_s);
    QVERIFY(!h.panel->tipText()->isHidden());
    QCOMPARE(h.panel->tipText()->text(),
             u"建議用「選擇檔案…」。也可以在 檔案總管 選取檔案後按 Shift＋右鍵「複製路徑」拷貝路徑貼到這裡；貼路徑時若無法讀取，請先把圖片放到「下載項目」資料夾。"_s);
}

void TestRichMenuPictureDialogs::imageCloseMidJob()
{
    int calls = 0;
    std::optional<PickedRichMenuImage> result;
    QPointer<RichMenuImagePanel> panel;
    {
        ImageHarness h;
        // A 5000×3000 PNG keeps the panel busy long enough for the close to land mid-job.
        h.enter(h.file(u"wide.png"_s, encode(picture(5000, 3000), "PNG")));
        QVERIFY(h.panel->busy());
        panel = h.panel;
        // The pool wait, event processing and deferred deletes let the dialog and panel be deleted
        // inside this scope.
        h.dialog->close();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        calls = h.calls;
        result = h.result;
        QVERIFY(!h.dialog);
    }
    // The callback ran once with no result, and both pointers were cleared by the deletion.
    QCOMPARE(calls, 1);
    QVERIFY(!result);
    QVERIFY(!panel);
}

void TestRichMenuPictureDialogs::screenshots()
{
    // Runs only when the variable names a folder; otherwise the test is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1280, 620}) {
            // Saves the grab as rm-picture-<name>-<width>-<tone>.png after processing pending
            // events so the layout is current.
            const auto shot = [&](QWidget *w, const QString &name) {
                QApplication::processEvents();
                QVERIFY(w->grab().save(dir + u"/rm-picture-%1-%2-%3.png"_s.arg(name).arg(width).arg(tone)));
            };
            {
                ImageHarness h;
                h.host.resize(width, 900);
                QVERIFY(QTest::qWaitForWindowExposed(h.dialog));
                shot(h.dialog, u"image-empty"_s);
                h.enter(h.file(u"notes.png"_s, QByteArray("not a picture")));
                QTRY_VERIFY(!h.panel->busy());
                shot(h.dialog, u"image-error"_s);
                // Big enough to be cropped, small enough to decode in a few
                // seconds under the sanitizers on a loaded machine.
                h.enter(h.file(u"wide.png"_s, encode(picture(3000, 1800), "PNG")));
                shot(h.dialog, u"image-busy"_s);
                QTRY_VERIFY_WITH_TIMEOUT(h.panel->cropDialog(), 20000);
                auto *crop = h.panel->cropDialog()->findChild<RichMenuCropPanel *>();
                crop->applyButton()->click();
                QTRY_VERIFY_WITH_TIMEOUT(h.panel->picked().has_value(), 20000);
                QTRY_VERIFY_WITH_TIMEOUT(h.panel->thumbnailReady(), 20000);
                shot(h.dialog, u"image-picked"_s);
            }
            {
                CropHarness h(cropInput(1200, 810, u"large"_s, threeAreas()));
                h.host.resize(width, 900);
                // The dialog is held to at most 900 wide and 20 narrower than the host.
                h.dialog->resize(std::min(900, width - 20), h.dialog->height());
                QVERIFY(QTest::qWaitForWindowExposed(h.dialog));
                h.panel->zoomTo(1.3);
                shot(h.dialog, u"crop-lowres"_s);
            }
            {
                CropHarness h(cropInput(1000, 2000, u"small"_s));
                h.host.resize(width, 900);
                h.dialog->resize(std::min(900, width - 20), h.dialog->height());
                QVERIFY(QTest::qWaitForWindowExposed(h.dialog));
                h.panel->fitWhole();
                h.panel->setBg(RmBg::auto_);
                shot(h.dialog, u"crop-letterboxed"_s);
                // The panel goes with its dialog once the crop is applied.
                QPointer<RichMenuCropPanel> panel(h.panel);
                QPointer<kit::AppDialog> dialog(h.dialog);
                // Apply may end and delete the dialog before the shot, so both are watched through
                // QPointer, and the wait ends when the panel is gone, idle, or the callback has
                // run.
                panel->apply();
                if (dialog)
                    shot(dialog, u"crop-busy"_s);
                QTRY_VERIFY_WITH_TIMEOUT(!panel || !panel->busy() || h.calls == 1, 20000);
            }
        }
    }
}

QTEST_MAIN(TestRichMenuPictureDialogs)
#include "tst_richmenu_picture_dialogs.moc"
