// Rich-menu picture preparation: decoding (formats, EXIF, the size limit
// from the header, hostile files), the resampler's properties, the default
// rectangles and edge colour, the encoding ladder with a fake encoder, and
// whole preparations whose files are checked against LINE's limits.
#include "features/richmenu/data/richmenu_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;

namespace {

// Encodes a QImage in the named format into memory; a negative quality keeps the writer's default,
// and an unsupported format stops the whole run through qFatal.
QByteArray encode(const QImage &img, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    if (quality >= 0)
        w.setQuality(quality);
    if (!w.write(img))
        qFatal("cannot encode %s", format);
    return bytes;
}

// One colour throughout; the default format is opaque RGB32.
QImage flat(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

// PNG's chunk CRC, bit by bit; 0u - (c & 1u) is all ones only when the low bit is 1, so the
// polynomial is XORed in just then.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes v big-endian into the four bytes from at.
void putBE(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// A real 1×1 PNG whose IHDR (with a valid checksum) declares another size.
QByteArray pngDeclaring(quint32 w, quint32 h)
{
    // In a PNG the IHDR width and height sit at bytes 16 and 20, and the CRC at 29 covers the
    // chunk type and its 13 data bytes, the 17 bytes from 12; recomputing it keeps the header well
    // formed so only the size is wrong.
    QByteArray b = encode(flat(1, 1, Qt::red), "PNG");
    putBE(b, 16, w);
    putBE(b, 20, h);
    putBE(b, 29, crc32(b.mid(12, 17)));
    return b;
}

// A JPEG with an EXIF block whose IFD0 holds only Orientation.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    // Little-endian TIFF header with IFD0 at offset 8.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                                    // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);                  // 274, SHORT, 1
    tiff += char(orientation) + QByteArray("\0\0\0", 3);                // value
    tiff += QByteArray("\0\0\0\0", 4);                                  // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // APP1 segment; its length counts the two length bytes and the payload but not the marker.
    QByteArray app1("\xFF\xE1", 2);
    const int len = int(payload.size()) + 2;
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += payload;
    // Inserted right after the two-byte start-of-image marker, before anything the encoder wrote.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

RmSource sourceOfImage(const QImage &img, const QString &format = u"other"_s)
{
    return rmSourceFromImage(img, format);
}

// Reads one pixel from a tightly packed buffer: 3 channels for rendered output, 4 for source RGBA.
QColor pixelOf(const QByteArray &bytes, int w, int x, int y, int channels = 3)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + (qsizetype(y) * w + x) * channels;
    return QColor(p[0], p[1], p[2]);
}

// What the fake encoder was asked, and the sizes it answers with.
struct FakeEncoder
{
    int pngSize = 0;
    QMap<int, int> jpegSizes; // quality → size
    QStringList calls;
    // The first function answers PNG, the second JPEG with a quality and a chroma choice; each
    // records its call, e.g. "92:444", and returns a buffer of the configured size, empty for a
    // quality not in jpegSizes.
    RmEncoder encoder()
    {
        return {[this](const RmPixels &) {
                    calls << u"png"_s;
                    return QByteArray(pngSize, 'p');
                },
                [this](const RmPixels &, int q, bool chroma444) {
                    calls << u"%1:%2"_s.arg(q).arg(chroma444 ? u"444"_s : u"420"_s);
                    return QByteArray(jpegSizes.value(q), 'j');
                }};
    }
};

} // namespace

class TestRichMenuImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeFormats();
    void exifOrientation_data();
    void exifOrientation();
    void refusals_data();
    void refusals();
    void sizeLimitFromHeaderAlone();
    void hostileFiles_data();
    void hostileFiles();
    void sourceAlpha();
    void defaultRects_data();
    void defaultRects();
    void rectText();
    void edgeColour();
    void uncoveredKeepsBackground();
    void flatStaysFlat_data();
    void flatStaysFlat();
    void alphaOverBackground();
    void axisPlan();
    void preview();
    void ladder_data();
    void ladder();
    void passThroughBoundary();
    void prepare_data();
    void prepare();
    void notes_data();
    void notes();
    void asyncFailureKeepsItsText();
};

void TestRichMenuImage::decodeFormats()
{
    // PNG, JPEG, WebP by content; GIF's first frame (a hand-made 1×1 red GIF).
    const RmSource png = decodeRichMenuSource(encode(flat(30, 20, QColor(10, 20, 30)), "PNG"));
    QCOMPARE(png.format, u"png"_s);
    QCOMPARE(png.width, 30);
    QCOMPARE(png.height, 20);
    QCOMPARE(png.rgba.size(), 30 * 20 * 4);
    // The picture is opaque, so no alpha even though the buffer has four channels.
    QVERIFY(!png.hasAlpha);
    // Checks the last pixel, at (29, 19).
    QCOMPARE(pixelOf(png.rgba, 30, 29, 19, 4), QColor(10, 20, 30));
    QCOMPARE(decodeRichMenuSource(encode(flat(30, 20, Qt::gray), "JPEG")).format, u"jpeg"_s);
    // WebP only where the installed Qt plugins can write it.
    if (QImageWriter::supportedImageFormats().contains("webp"))
        QCOMPARE(decodeRichMenuSource(encode(flat(30, 20, Qt::gray), "WEBP")).format, u"webp"_s);
    const QByteArray gif = QByteArray::fromHex("4749463839610100010080000" "0ff000000000021f90400000000002c00000000010001000002024401003b");
    const RmSource g = decodeRichMenuSource(gif);
    QCOMPARE(g.format, u"gif"_s);
    QCOMPARE(QSize(g.width, g.height), QSize(1, 1));
    QCOMPARE(pixelOf(g.rgba, 1, 0, 0, 4), QColor(255, 0, 0));
    // BMP decodes but is reported as other.
    QCOMPARE(decodeRichMenuSource(encode(flat(4, 4, Qt::gray), "BMP")).format, u"other"_s);
}

void TestRichMenuImage::exifOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("redCorner");
    QTest::newRow("1") << 1 << QSize(40, 30) << u"top left"_s;
    QTest::newRow("2 mirrored") << 2 << QSize(40, 30) << u"top right"_s;
    QTest::newRow("3 half turn") << 3 << QSize(40, 30) << u"bottom right"_s;
    QTest::newRow("4 flipped") << 4 << QSize(40, 30) << u"bottom left"_s;
    // Orientations 5 to 8 turn the picture a quarter, so 40 × 30 becomes 30 × 40.
    QTest::newRow("5 transposed") << 5 << QSize(30, 40) << u"top left"_s;
    QTest::newRow("6 quarter clockwise") << 6 << QSize(30, 40) << u"top right"_s;
    QTest::newRow("7 transversed") << 7 << QSize(30, 40) << u"bottom right"_s;
    QTest::newRow("8 quarter counter-clockwise") << 8 << QSize(30, 40) << u"bottom left"_s;
}

void TestRichMenuImage::exifOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QString, redCorner);
    // A 40 × 30 picture, blue with its top-left quarter red.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixelColor(x, y, Qt::red);
    // Quality 95 keeps red and blue far enough apart to tell after JPEG.
    const RmSource s = decodeRichMenuSource(withOrientation(encode(img, "JPEG", 95), orientation));
    QCOMPARE(QSize(s.width, s.height), size);
    // Quarter points fall inside each quadrant, clear of the red/blue boundary where JPEG blurs.
    const QList<std::pair<QString, QPoint>> corners{{u"top left"_s, {s.width / 4, s.height / 4}},
                                                    {u"top right"_s, {s.width * 3 / 4, s.height / 4}},
                                                    {u"bottom left"_s, {s.width / 4, s.height * 3 / 4}},
                                                    {u"bottom right"_s, {s.width * 3 / 4, s.height * 3 / 4}}};
    for (const auto &c : corners) {
        const QColor p = pixelOf(s.rgba, s.width, c.second.x(), c.second.y(), 4);
        const bool red = p.red() > 200 && p.blue() < 60;
        QVERIFY2(red == (c.first == redCorner), qPrintable(c.first + u" "_s + p.name()));
    }
}

void TestRichMenuImage::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << u"檔案是空的"_s;
    QTest::newRow("text") << QByteArray("hello, this is not a picture at all") << u"無法讀取這個圖片格式。請使用 PNG 或 JPEG（也支援 WebP）；iPhone 的 HEIC 照片請先用「預覽程式」→「檔案」→「輸出…」存成 JPEG。"_s;
    // 8000 × 8000 is 64 million pixels, over the 60 million limit.
    QTest::newRow("8000 x 8000") << pngDeclaring(8000, 8000) << u"圖片太大（8000×8000），請先縮小到 6000 萬像素以下再上傳"_s;
    QTest::newRow("100000 x 100000") << pngDeclaring(100000, 100000)
                                     << u"圖片太大（100000×100000），請先縮小到 6000 萬像素以下再上傳"_s;
    // 10000 × 6001 = 60,010,000, just over.
    QTest::newRow("60010000 pixels") << pngDeclaring(10000, 6001) << u"圖片太大（10000×6001），請先縮小到 6000 萬像素以下再上傳"_s;
    // Exactly the limit is not refused by size: the missing data then is.
    QTest::newRow("60000000 pixels, no data") << pngDeclaring(10000, 6000) << u"圖片檔案已損毀或格式不支援，無法讀取"_s;
    // A header the decoder cannot read (libpng's own width cap) goes on to decoding.
    QTest::newRow("unreadable header") << pngDeclaring(60000001, 1) << u"圖片檔案已損毀或格式不支援，無法讀取"_s;
    const QByteArray jpeg = encode(flat(64, 48, Qt::darkCyan), "JPEG");
    QTest::newRow("truncated jpeg") << jpeg.left(40) << u"圖片檔案已損毀或格式不支援，無法讀取"_s;
}

void TestRichMenuImage::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // A successful decode fails the row; otherwise the exception text must match exactly.
    try {
        const RmSource s = decodeRichMenuSource(bytes);
        QFAIL(qPrintable(u"decoded %1×%2"_s.arg(s.width).arg(s.height)));
    } catch (const RmImageException &e) {
        QCOMPARE(e.message(), message);
    }
}

void TestRichMenuImage::sizeLimitFromHeaderAlone()
{
    // The refusal comes from the header: nothing near 40 GB is asked for, and
    // Qt's decoders are bounded to what 60 MP of RGBA needs.
    QVERIFY_THROWS_EXCEPTION(RmImageException, decodeRichMenuSource(pngDeclaring(100000, 100000)));
    // 60 million pixels × 4 bytes = 240,000,000 bytes, about 228.9 MiB, rounded up to the 229 that
    // Qt's reader allocation limit is expected to hold.
    QCOMPARE(QImageReader::allocationLimit(), 229);
}

void TestRichMenuImage::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Builds a byte array from small integers, one byte each.
    auto bytesOf = [](std::initializer_list<int> list) {
        QByteArray b;
        for (int v : list)
            b.append(char(v));
        return b;
    };
    const QByteArray png = encode(flat(7, 3, Qt::red), "PNG");
    // Cut off inside the IHDR chunk.
    QTest::newRow("png 23 bytes") << png.left(23);
    QByteArray zeroWidth = png;
    // Bytes 16 to 19 are the IHDR width.
    zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
    QTest::newRow("png zero width") << zeroWidth;
    QTest::newRow("progressive frame only") << bytesOf({0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0x06, 0x9E, 0x09, 0xC4});
    QTest::newRow("scan before frame") << bytesOf({0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1});
    QTest::newRow("length ffff") << bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0});
    QTest::newRow("endless fill") << (bytesOf({0xFF, 0xD8}) + QByteArray(4096, char(0xFF)));
    QTest::newRow("three bytes") << bytesOf({0xFF, 0xD8, 0xFF});
    QTest::newRow("png header, no data") << png.left(33);
    const QByteArray jpeg = encode(flat(300, 200, Qt::darkCyan), "JPEG");
    QTest::newRow("jpeg cut in the scan") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("gif header only") << QByteArray("GIF89a\xff\xff\xff\xff", 10);
    // EXIF blocks that point past themselves.
    const QByteArray exif = withOrientation(encode(flat(16, 8, Qt::red), "JPEG"), 6);
    QByteArray farIfd = exif;
    // 2 + 4 + 6 skips the start marker, the APP1 marker and length, and "Exif\0\0"; TIFF bytes 4
    // to 7 are the IFD0 offset, here 0x7F0000F0.
    farIfd[2 + 4 + 6 + 4] = char(0xF0); // IFD0 offset, little endian
    farIfd[2 + 4 + 6 + 7] = char(0x7F);
    QTest::newRow("exif ifd past the end") << farIfd;
    QByteArray manyEntries = exif;
    // TIFF bytes 8 and 9 are the IFD0 entry count, set to 65535.
    manyEntries[2 + 4 + 6 + 8] = char(0xFF); // entry count
    manyEntries[2 + 4 + 6 + 9] = char(0xFF);
    QTest::newRow("exif entry count past the end") << manyEntries;
    // Keeps the 8-byte TIFF header, the entry count and only two bytes of the entry.
    QTest::newRow("exif block cut") << exif.left(2 + 4 + 6 + 12);
}

void TestRichMenuImage::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    // Either a picture (decoders may fill a truncated scan) or one of the
    // user texts; never a crash or an unnamed failure.
    const QStringList allowed{u"檔案是空的"_s, u"圖片檔案已損毀或格式不支援，無法讀取"_s};
    try {
        const RmSource s = decodeRichMenuSource(bytes);
        QVERIFY(s.width > 0 && s.height > 0);
        QCOMPARE(s.rgba.size(), qsizetype(s.width) * s.height * 4);
        // A picture that decodes must also prepare within the same 1027604-byte budget the ladder
        // rows use.
        const RmPrepResult r = prepareRichMenuSource(s, 843, RmBg::white, std::nullopt, bytes);
        QVERIFY(r.bytes.size() <= 1027604);
    } catch (const RmImageException &e) {
        // The unknown-format text is also allowed; it goes on with advice, so only its start is
        // checked.
        QVERIFY2(allowed.contains(e.message()) || e.message().startsWith(u"無法讀取這個圖片格式"_s),
                 qPrintable(e.message()));
    }
}

void TestRichMenuImage::sourceAlpha()
{
    QByteArray rgba(2 * 2 * 4, char(255));
    QVERIFY(!rmSourceFromRgba(2, 2, rgba).hasAlpha);
    // Byte 15 is the fourth pixel's alpha; one value below 255 is enough for hasAlpha.
    rgba[15] = char(254);
    const RmSource s = rmSourceFromRgba(2, 2, rgba);
    QVERIFY(s.hasAlpha);
    QCOMPARE(s.format, u"other"_s);
    // Palette pictures are expanded; alpha is 255 where the picture has none.
    QImage indexed(3, 1, QImage::Format_Indexed8);
    // Entry 1 is fully transparent; fill(0) uses only entry 0, so there is no alpha yet.
    indexed.setColorTable({qRgb(1, 2, 3), qRgba(9, 9, 9, 0)});
    indexed.fill(0);
    const RmSource opaque = rmSourceFromImage(indexed, u"gif"_s);
    QCOMPARE(opaque.rgba, QByteArray::fromHex("010203ff010203ff010203ff"));
    QVERIFY(!opaque.hasAlpha);
    // One pixel switched to entry 1 gives the source alpha.
    indexed.setPixel(1, 0, 1);
    QVERIFY(rmSourceFromImage(indexed, u"gif"_s).hasAlpha);
}

void TestRichMenuImage::defaultRects_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QString>("rect");
    QTest::newRow("exact, cover") << 2500.0 << 1686.0 << 1686 << int(RmFit::cover) << u"RmRect(0.0, 0.0, 2500.0×1686.0)"_s;
    QTest::newRow("exact, contain") << 2500.0 << 1686.0 << 1686 << int(RmFit::contain) << u"RmRect(0.0, 0.0, 2500.0×1686.0)"_s;
    // Cover keeps the full 2000 height and takes width 2000 × 2500 / 1686 = 2965.6, centred at
    // (3000 − 2965.6) / 2 = 17.2.
    QTest::newRow("3000x2000 cover") << 3000.0 << 2000.0 << 1686 << int(RmFit::cover) << u"RmRect(17.2, 0.0, 2965.6×2000.0)"_s;
    // With target 843 the width is 1000 × 2500 / 843 = 2965.6, centred at (5000 − 2965.6) / 2 =
    // 1017.2.
    QTest::newRow("wide, small, cover") << 5000.0 << 1000.0 << 843 << int(RmFit::cover) << u"RmRect(1017.2, 0.0, 2965.6×1000.0)"_s;
    // Contain keeps the height, so the 2965.6-wide rectangle reaches 982.8 past each side of the
    // 1000-wide picture.
    QTest::newRow("portrait contain") << 1000.0 << 2000.0 << 1686 << int(RmFit::contain) << u"RmRect(-982.8, 0.0, 2965.6×2000.0)"_s;
    // Cover keeps the width: height 1000 × 1686 / 2500 = 674.4, centred at (2000 − 674.4) / 2 =
    // 662.8.
    QTest::newRow("portrait cover") << 1000.0 << 2000.0 << 1686 << int(RmFit::cover) << u"RmRect(0.0, 662.8, 1000.0×674.4)"_s;
}

void TestRichMenuImage::defaultRects()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(int, target);
    QFETCH(int, fit);
    QFETCH(QString, rect);
    QCOMPARE(rmDefaultRect(w, h, target, RmFit(fit)).toString(), rect);
}

void TestRichMenuImage::rectText()
{
    const RmRect a{1, 2.26, 3.5, -4};
    // toString rounds to one decimal, 2.26 to 2.3, while equality and the hash use the exact
    // values; the sign of h matters.
    QCOMPARE(a.toString(), u"RmRect(1.0, 2.3, 3.5×-4.0)"_s);
    QCOMPARE(a, (RmRect{1, 2.26, 3.5, -4}));
    QVERIFY(!(a == RmRect{1, 2.26, 3.5, 4}));
    QCOMPARE(qHash(a), qHash(RmRect{1, 2.26, 3.5, -4}));
}

void TestRichMenuImage::edgeColour()
{
    // Left and right columns red, top and bottom rows blue (corners red).
    QImage img(100, 200, QImage::Format_RGB32);
    img.fill(Qt::green);
    for (int x = 0; x < 100; ++x) {
        img.setPixelColor(x, 0, Qt::blue);
        img.setPixelColor(x, 199, Qt::blue);
    }
    for (int y = 0; y < 200; ++y) {
        img.setPixelColor(0, y, Qt::red);
        img.setPixelColor(99, y, Qt::red);
    }
    const RmSource s = sourceOfImage(img);
    // Fixed white and black ignore the picture.
    QCOMPARE(rmBackgroundColor(s, RmBg::white), 0xFFFFFFu);
    QCOMPARE(rmBackgroundColor(s, RmBg::black), 0x000000u);
    // Portrait for a large menu: only the side columns count.
    QCOMPARE(rmBackgroundColor(s, RmBg::auto_, 2500, 1686), 0xFF0000u);
    // Turned a quarter, it is wider than a square target: only the rows,
    // which are now the red columns.
    QImage wide = img.transformed(QTransform().rotate(90));
    QCOMPARE(rmBackgroundColor(sourceOfImage(wide), RmBg::auto_, 2500, 2500), 0xFF0000u);
    // All four edges without a target: 2 × 100 row samples, 2 × 200 column samples.
    // Rows: 196 blue + 4 red; columns: 400 red. → red (400+4)/600, blue 196/600.
    QCOMPARE(rmBackgroundColor(s, RmBg::auto_), quint32((172 << 16) | 83));
    // Transparent edges count as white.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QCOMPARE(rmBackgroundColor(sourceOfImage(clear), RmBg::auto_, 2500, 1686), 0xFFFFFFu);
}

void TestRichMenuImage::uncoveredKeepsBackground()
{
    // A 100 × 100 grey picture framed in a 300-wide rectangle: the bars are
    // exactly the background; inside, the edge does not fade.
    const RmSource s = sourceOfImage(flat(100, 100, QColor(128, 128, 128)));
    // The rectangle spans 300 source units over 60 output pixels, 5 per pixel; the picture's
    // 0..100 starts 100 units in, so it fills outputs 20..39 with bars on both sides.
    const QByteArray out = rmRenderBytes(s, 60, 20, {-100, 0, 300, 100}, 0x102030);
    for (int y = 0; y < 20; ++y) {
        for (int x : {0, 5, 19, 40, 59})
            QCOMPARE(pixelOf(out, 60, x, y), QColor(0x10, 0x20, 0x30));
        for (int x : {20, 30, 39})
            QCOMPARE(pixelOf(out, 60, x, y), QColor(128, 128, 128));
    }
    // Completely outside: the buffer is all background (4 channels, alpha 255).
    const QByteArray none = rmRenderBytes(s, 4, 4, {500, 500, 10, 10}, 0xABCDEF, 4);
    // 4 × 4 = 16 pixels of abcdef with alpha ff.
    QCOMPARE(none, QByteArray::fromHex("abcdefff").repeated(16));
    // A zero output width or a zero rectangle width throws std::invalid_argument.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, rmRenderBytes(s, 0, 4, {0, 0, 1, 1}, 0));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, rmRenderBytes(s, 4, 4, {0, 0, 0, 1}, 0));
}

void TestRichMenuImage::flatStaysFlat_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("out");
    QTest::newRow("enlarge") << QSize(37, 23) << QSize(250, 169);
    QTest::newRow("reduce 3x (cubic only)") << QSize(750, 507) << QSize(250, 169);
    QTest::newRow("reduce 9x (box first)") << QSize(2250, 1521) << QSize(250, 169);
    QTest::newRow("odd sizes") << QSize(1001, 7) << QSize(13, 3);
}

void TestRichMenuImage::flatStaysFlat()
{
    QFETCH(QSize, source);
    QFETCH(QSize, out);
    const RmSource s = sourceOfImage(flat(source.width(), source.height(), QColor(201, 54, 17)));
    const QByteArray bytes =
        rmRenderBytes(s, out.width(), out.height(), {0, 0, double(source.width()), double(source.height())}, 0x000000);
    // Enlarging, reducing by 3, by 9, and odd sizes: every output pixel must equal the source
    // colour exactly, edges included.
    for (int i = 0; i < out.width() * out.height(); ++i)
        QCOMPARE(pixelOf(bytes, out.width(), i % out.width(), i / out.width()), QColor(201, 54, 17));
}

void TestRichMenuImage::alphaOverBackground()
{
    // Fully transparent over black is black; half-transparent red over white
    // is pink; opaque stays.
    QImage clear = flat(40, 40, QColor(0, 255, 0, 0), QImage::Format_ARGB32);
    const QByteArray a = rmRenderBytes(sourceOfImage(clear), 20, 20, {0, 0, 40, 40}, 0x000000);
    // Under alpha 0 the hidden green must not show.
    QCOMPARE(pixelOf(a, 20, 10, 10), QColor(0, 0, 0));
    QImage half = flat(40, 40, QColor(255, 0, 0, 128), QImage::Format_ARGB32);
    const RmSource hs = sourceOfImage(half);
    QVERIFY(hs.hasAlpha);
    const QByteArray b = rmRenderBytes(hs, 50, 50, {0, 0, 40, 40}, 0xFFFFFF);
    const QColor pink = pixelOf(b, 50, 25, 25);
    QCOMPARE(pink.red(), 255);
    // Green and blue come to 255 × (1 − 128 / 255) = 127, within 1.
    QVERIFY2(std::abs(pink.green() - 127) <= 1 && std::abs(pink.blue() - 127) <= 1, qPrintable(pink.name()));
    // A transparent picture keeps the colour of its opaque neighbours at the seam.
    QImage seam = flat(40, 10, QColor(0, 0, 255, 255), QImage::Format_ARGB32);
    // The right half is yellow under alpha 0, so over white it may only read as white or blend
    // toward the blue half, never yellow.
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x)
            seam.setPixelColor(x, y, QColor(255, 255, 0, 0));
    const QByteArray c = rmRenderBytes(sourceOfImage(seam), 40, 10, {0, 0, 40, 10}, 0xFFFFFF);
    for (int x = 0; x < 40; ++x) {
        const QColor p = pixelOf(c, 40, x, 5);
        // Never any yellow from the hidden colour under alpha 0.
        QVERIFY2(p.red() == p.green() && p.blue() + 2 >= p.red(), qPrintable(u"%1 %2"_s.arg(x).arg(p.name())));
    }
}

void TestRichMenuImage::axisPlan()
{
    // Enlarging: 5 taps; reducing by 3: ceil(2 × 6) + 1 = 13.
    const RmAxis up = rmAxis(10, 40, 0, 10);
    QCOMPARE(up.taps, 5);
    // Enlarging 10 samples into 40 outputs covers every output, so the range is [0, 40).
    QCOMPARE(up.start, 0);
    QCOMPARE(up.end, 40);
    const RmAxis down = rmAxis(300, 100, 0, 300);
    QCOMPARE(down.taps, 13);
    for (int i = 0; i < 100; ++i) {
        double sum = 0;
        for (int j = 0; j < down.taps; ++j) {
            // Each output's weights sum to 1 within 1e-5 and every tap index stays inside the 300
            // samples.
            sum += down.weight[i * down.taps + j];
            QVERIFY(down.index[i * down.taps + j] >= 0 && down.index[i * down.taps + j] < 300);
        }
        QVERIFY(std::abs(sum - 1) < 1e-5);
    }
    // Offset −10 over 20 source samples into 10 outputs: centres at −9, −7, …, 9.
    const RmAxis half = rmAxis(5, 10, -10, 20);
    // Centres are −9 + 2i: output 5 is at 1 and output 6 at 3, inside the 5 samples; output 7 at 5
    // is past them, so the covered range is [5, 7).
    QCOMPARE(half.start, 5);
    QCOMPARE(half.end, 7);
    const RmAxis none = rmAxis(5, 10, 100, 20);
    // Offset 100 puts every centre past the source: start and end both 10, an empty range.
    QCOMPARE(none.start, 10);
    QCOMPARE(none.end, 10);
}

void TestRichMenuImage::preview()
{
    // Small and opaque: its own buffer; large: 1600 on the longer side; with
    // alpha: over white, alpha 255.
    const RmSource small = sourceOfImage(flat(300, 200, Qt::blue));
    const RmPreview p = rmPreview(small);
    QCOMPARE(QSize(p.width, p.height), QSize(300, 200));
    // Same data pointer: the small opaque source's buffer is shared, not copied.
    QVERIFY(p.rgba.constData() == small.rgba.constData());
    const RmPreview big = rmPreview(sourceOfImage(flat(4000, 3001, Qt::blue)));
    // 4000 → 1600 scales 3001 to 1200.4, kept as 1200.
    QCOMPARE(QSize(big.width, big.height), QSize(1600, 1200));
    QCOMPARE(big.rgba.size(), 1600 * 1200 * 4);
    const RmPreview clear = rmPreview(sourceOfImage(flat(10, 10, QColor(0, 0, 0, 0), QImage::Format_ARGB32)));
    // Transparent black over white gives opaque white.
    QCOMPARE(clear.rgba, QByteArray::fromHex("ffffffff").repeated(100));
}

void TestRichMenuImage::ladder_data()
{
    QTest::addColumn<bool>("tryPng");
    QTest::addColumn<int>("pngSize");
    QTest::addColumn<QList<int>>("sizes"); // per rung, 92 … 35
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("outcome");
    const int budget = 1027604;
    // 1.6 × 1027604 = 1644166.4, so far is just above it and near just below.
    const int far = 1644167;  // just over 1.6 × budget
    const int near = 1644166; // just under
    const QList<int> farAll(10, far);
    // A PNG exactly at the budget fits, and no JPEG is tried.
    QTest::newRow("png fits") << true << budget << farAll << u"png"_s << u"image/png"_s;
    QTest::newRow("png over, first rung fits")
        << true << budget + 1 << QList<int>{budget, 0, 0, 0, 0, 0, 0, 0, 0, 0} << u"png 92:444"_s << u"image/jpeg 92"_s;
    // 92 is far over, so 85 is skipped and 78, at 1000 bytes, fits.
    QTest::newRow("far over skips a rung")
        << false << 0 << QList<int>{far, far, 1000, 0, 0, 0, 0, 0, 0, 0} << u"92:444 78:420"_s << u"image/jpeg 78"_s;
    // near is under 1.6 × budget, so the next rung, 85, is tried and fits.
    QTest::newRow("1.6 × budget exactly does not skip")
        << false << 0 << QList<int>{near, 1000, 0, 0, 0, 0, 0, 0, 0, 0} << u"92:444 85:444"_s << u"image/jpeg 85"_s;
    // Far over at every rung: 92, 78, 64, 50, 40, then 35, the last; the message gives 1644167
    // bytes as 1.57 MB.
    QTest::newRow("every rung far over")
        << false << 0 << farAll << u"92:444 78:420 64:420 50:420 40:420 35:420"_s
        << u"這張圖細節太多，壓縮到最低畫質（JPEG 品質 35）仍有 1.57 MB，超過 LINE 的 1.00 MB 上限。請先簡化圖片（減少雜訊或細紋）後再試。"_s;
    // Just over everywhere tries all ten rungs, 4:4:4 at 92 and 85 and 4:2:0 from 78; 1027605
    // bytes shows as 1004 KB.
    QTest::newRow("every rung just over")
        << false << 0 << QList<int>(10, budget + 1)
        << u"92:444 85:444 78:420 71:420 64:420 57:420 50:420 45:420 40:420 35:420"_s
        << u"這張圖細節太多，壓縮到最低畫質（JPEG 品質 35）仍有 1004 KB，超過 LINE 的 1.00 MB 上限。請先簡化圖片（減少雜訊或細紋）後再試。"_s;
    // 40 is far over, but skipping would pass the end, so 35 comes next and fits at 900.
    QTest::newRow("from rung 8 the next is 35")
        << false << 0 << QList<int>{far, far, far, far, far, far, far, far, far, 900}
        << u"92:444 78:420 64:420 50:420 40:420 35:420"_s << u"image/jpeg 35"_s;
}

void TestRichMenuImage::ladder()
{
    QFETCH(bool, tryPng);
    QFETCH(int, pngSize);
    QFETCH(QList<int>, sizes);
    QFETCH(QString, calls);
    QFETCH(QString, outcome);
    FakeEncoder fake;
    fake.pngSize = pngSize;
    // kRmLadder holds the ten qualities in order; each gets the row's size.
    for (int i = 0; i < 10; ++i)
        fake.jpegSizes[kRmLadder[i]] = sizes.at(i);
    QString got;
    try {
        // The pixels carry no data; the fake never reads them.
        const RmEncoded e = rmEncodeWithinBudget({2500, 843, 3, {}}, tryPng, fake.encoder());
        // PNG results have no quality, so only the mime is printed.
        got = e.mime + (e.quality ? u" %1"_s.arg(*e.quality) : QString());
    } catch (const RmImageException &e) {
        got = e.message();
    }
    QCOMPARE(fake.calls.join(u' '), calls);
    QCOMPARE(got, outcome);
}

void TestRichMenuImage::passThroughBoundary()
{
    // A 2500 × 1686 PNG padded after its end to exactly 1 MiB is used as is;
    // one byte more goes through decoding and the JPEG ladder from 92.
    QByteArray file = encode(flat(2500, 1686, QColor(40, 90, 160)), "PNG");
    // 1048576 bytes is 1 MiB; zeros appended after the PNG's end bring the file to exactly that.
    QVERIFY(file.size() < 1048576);
    file.append(QByteArray(1048576 - file.size(), '\0'));
    const RmPrepResult same = prepareRichMenuImage(file, 1686);
    QVERIFY(same.info.passthrough);
    QCOMPARE(same.bytes, file);
    QCOMPARE(same.mime, u"image/png"_s);
    QCOMPARE(same.info.note(), QString());
    QCOMPARE(same.header(), (models::ImageHeader{u"image/png"_s, 2500, 1686}));

    // One byte over 1 MiB.
    file.append('\0');
    const RmPrepResult re = prepareRichMenuImage(file, 1686);
    QVERIFY(!re.info.passthrough);
    QCOMPARE(re.mime, u"image/jpeg"_s);
    QCOMPARE(re.info.quality, 92);
    // Same size as the target, so no resize; the only note is the compression.
    QVERIFY(!re.info.resized);
    QCOMPARE(re.info.notes().size(), 1);
    QVERIFY2(re.info.note().startsWith(u"已自動壓縮：1.00 MB → "_s) && re.info.note().endsWith(u"（JPEG 品質 92）"_s),
             qPrintable(re.info.note()));
    const QImage back = QImage::fromData(re.bytes);
    QCOMPARE(back.size(), QSize(2500, 1686));
    // The wrong height for this page is never passed through.
    QVERIFY(!prepareRichMenuImage(file.left(1048576), 843).info.passthrough);
}

void TestRichMenuImage::prepare_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("bg");
    QTest::addColumn<int>("fit"); // -1: no crop rectangle
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QColor>("corner"); // the result's top-left pixel, ±3

    QImage grad(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x)
            grad.setPixel(x, y, qRgb(x * 255 / 2999, y * 255 / 1999, 128));
    // Cover cuts 17.2 from each side, so the top-left pixel comes from source x ≈ 17: red 17 × 255
    // / 2999 ≈ 1.4, within the ±3 the row allows of 1.
    QTest::newRow("3000x2000 png, cover") << grad << QByteArray("PNG") << 1686 << int(RmBg::white) << -1
                                           << u"image/png"_s << u"已裁切成 2500×1686"_s << QColor(1, 0, 128);
    QImage clear = flat(600, 400, QColor(0, 0, 0, 0), QImage::Format_ARGB32);
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 500; ++x)
            clear.setPixelColor(x, y, QColor(200, 0, 0));
    // The crop's top-left corner lies outside the red block, in transparent pixels, so it comes
    // out white.
    QTest::newRow("transparent png") << clear << QByteArray("PNG") << 843 << int(RmBg::white) << -1 << u"image/png"_s
                                     << u"已裁切成 2500×843、透明背景已填入底色"_s << QColor(255, 255, 255);
    QImage portrait = flat(500, 1000, QColor(0, 0, 255));
    for (int y = 0; y < 1000; ++y) {
        portrait.setPixelColor(0, y, QColor(0, 128, 0));
        portrait.setPixelColor(499, y, QColor(0, 128, 0));
    }
    // Auto takes the green side columns as the background, and the corner lies in a bar.
    QTest::newRow("portrait png, contain, auto") << portrait << QByteArray("PNG") << 1686 << int(RmBg::auto_)
                                                  << int(RmFit::contain) << u"image/png"_s
                                                  << u"已縮放成 2500×1686，空白處填入底色"_s
                                                   << QColor(0, 128, 0);
    // The exact size within 1 MiB is the file itself (no notes).
    QTest::newRow("exact jpeg passes through") << flat(2500, 843, QColor(250, 200, 10)) << QByteArray("JPEG") << 843
                                               << int(RmBg::black) << -1 << u"image/jpeg"_s << QString()
                                               << QColor(250, 200, 10);
}

void TestRichMenuImage::prepare()
{
    QFETCH(QImage, picture);
    QFETCH(QByteArray, format);
    QFETCH(int, target);
    QFETCH(int, bg);
    QFETCH(int, fit);
    QFETCH(QString, mime);
    QFETCH(QString, note);
    QFETCH(QColor, corner);
    // JPEG at quality 98; other formats at the writer's default.
    const QByteArray file = encode(picture, format.constData(), format == "JPEG" ? 98 : -1);
    const RmSource s = decodeRichMenuSource(file);
    std::optional<RmRect> crop;
    // Only rows with a fit get a crop rectangle.
    if (fit >= 0)
        crop = rmDefaultRect(s.width, s.height, target, RmFit(fit));
    const RmPrepResult r = prepareRichMenuSource(s, target, RmBg(bg), crop, file);
    QCOMPARE(r.mime, mime);
    QVERIFY2(r.info.note().startsWith(note), qPrintable(r.info.note() + u" / "_s + r.mime));
    // Passed through exactly when the row expects no note, and then the bytes are the file itself.
    QCOMPARE(r.info.passthrough, note.isEmpty());
    if (r.info.passthrough)
        QCOMPARE(r.bytes, file);
    else
        QVERIFY(r.bytes.size() <= 1027604);
    QCOMPARE(r.info.bytes, r.bytes.size());
    QCOMPARE(r.info.sourceBytes, file.size());
    const QImage back = QImage::fromData(r.bytes);
    // Every result is 2500 wide and the target high.
    QCOMPARE(back.size(), QSize(2500, target));
    const QColor got = back.pixelColor(0, 0);
    QVERIFY2(std::abs(got.red() - corner.red()) <= 3 && std::abs(got.green() - corner.green()) <= 3 &&
                 std::abs(got.blue() - corner.blue()) <= 3,
             qPrintable(got.name()));
}

void TestRichMenuImage::notes_data()
{
    QTest::addColumn<RmRect>("crop");
    QTest::addColumn<bool>("resized");
    QTest::addColumn<bool>("letterboxed");
    // A 2500 × 843 source: within 0.01 is uncropped; 0.6 outside shows the background.
    QTest::newRow("whole") << RmRect{0, 0, 2500, 843} << false << false;
    QTest::newRow("within 0.01") << RmRect{0.009, -0.009, 2500.009, 842.991} << false << false;
    QTest::newRow("0.4 outside") << RmRect{-0.4, 0, 2500, 843} << true << false;
    QTest::newRow("0.6 outside") << RmRect{-0.6, 0, 2500, 843} << true << true;
}

void TestRichMenuImage::notes()
{
    QFETCH(RmRect, crop);
    QFETCH(bool, resized);
    QFETCH(bool, letterboxed);
    const RmSource s = sourceOfImage(flat(2500, 843, QColor(20, 20, 20)));
    FakeEncoder fake;
    // Only quality 92 has a size, 5000 bytes, so the first rung fits.
    fake.jpegSizes[92] = 5000;
    const RmPrepResult r = prepareRichMenuSource(s, 843, RmBg::white, crop, std::nullopt, fake.encoder());
    QCOMPARE(r.info.resized, resized);
    QCOMPARE(r.info.letterboxed, letterboxed);
    // With no file, sourceBytes is the raw RGBA size: 2500 × 843 × 4 = 8,430,000 bytes, shown as
    // 8.04 MB, and 5000 bytes as 5 KB.
    QCOMPARE(r.info.sourceBytes, 2500 * 843 * 4);
    QStringList expected;
    if (resized)
        expected << (letterboxed ? u"已縮放成 2500×843，空白處填入底色"_s : u"已裁切成 2500×843"_s);
    expected << u"已自動壓縮：8.04 MB → 5 KB（JPEG 品質 92）"_s;
    QCOMPARE(r.info.notes(), expected);
}

void TestRichMenuImage::asyncFailureKeepsItsText()
{
    QFuture<RmDecoded> bad = decodeRichMenuSourceAsync(QByteArray("nope"));
    // A failed decode yields the decoder's own message, without the prefix passed in.
    QVERIFY(rmFailureText(bad, u"無法讀取圖片："_s).startsWith(u"無法讀取這個圖片格式。"_s));
    QFuture<RmDecoded> good = decodeRichMenuSourceAsync(encode(flat(3000, 100, Qt::red), "PNG"));
    QCOMPARE(rmFailureText(good, u"x"_s), QString());
    // 3000 → 1600 wide scales 100 to 53.3, kept as 53.
    QCOMPARE(good.result().previewW, 1600);
    QCOMPARE(good.result().previewH, 53);
    QFuture<RmPrepResult> prep = prepareRichMenuSourceAsync(good.result().source, 843);
    QCOMPARE(rmFailureText(prep, u"x"_s), QString());
    // Prepared for the small page height, from the decoded source rather than the file.
    QCOMPARE(prep.result().info.height, 843);
}

// Runs under a QCoreApplication, as these tests only handle image data and open no widgets.
QTEST_GUILESS_MAIN(TestRichMenuImage)
#include "tst_richmenu_image.moc"
