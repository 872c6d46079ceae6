/*
 * Turns a picture file into a rich menu image. decodeRichMenuSource reads it into an RGBA RmSource
 * (JPEG through TurboJPEG first, other formats and TurboJPEG's refusals through Qt's reader),
 * rmPreview makes a small display copy, and prepareRichMenuSource crops or letterboxes it to
 * kRmTargetWidth by the target height and encodes it within kRmBudget. A file already of the exact
 * size and within kRmLineLimit is passed through untouched. The async variants run the same
 * functions on Qt's thread pool; failures travel as exceptions that rmFailureTextOf turns into
 * text.
 */
#include "features/richmenu/data/richmenu_image.h"

#include "features/richmenu/data/richmenu_huge_pages.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {

// ---- values

QString RmRect::toString() const
{
    // Each coordinate is printed with one decimal, e.g. RmRect(12.0, 0.5, 2500.0×843.0).
    return u"RmRect(%1, %2, %3×%4)"_s.arg(x, 0, 'f', 1).arg(y, 0, 'f', 1).arg(w, 0, 'f', 1).arg(h, 0, 'f', 1);
}

size_t qHash(const RmRect &r, size_t seed)
{
    return qHashMulti(seed, r.x, r.y, r.w, r.h);
}

QStringList RmPrepInfo::notes() const
{
    QStringList out;
    if (passthrough)
        return out;
    if (resized) {
        out << (letterboxed ? u"已縮放成 %1×%2，空白處填入底色"_s.arg(width).arg(height)
                            : u"已裁切成 %1×%2"_s.arg(width).arg(height));
    }
    if (alphaFilled)
        out << u"透明背景已填入底色"_s;
    // Shrunk needs a source over the LINE limit that came out smaller; a source already within the
    // limit only gets the plain conversion note.
    const bool shrunk = sourceBytes > kRmLineLimit && bytes < sourceBytes;
    if (mime == u"image/jpeg"_s) {
        const int q = quality.value_or(0);
        out << (shrunk ? u"已自動壓縮：%1 → %2（JPEG 品質 %3）"_s.arg(models::fmtBytes(sourceBytes),
                                                                       models::fmtBytes(bytes))
                             .arg(q)
                       : u"已轉成 JPEG（品質 %1，%2）"_s.arg(q).arg(models::fmtBytes(bytes)));
    } else if (mime == u"image/png"_s && shrunk) {
        out << u"已重新壓縮：%1 → %2（PNG）"_s.arg(models::fmtBytes(sourceBytes), models::fmtBytes(bytes));
    }
    return out;
}

QString RmPrepInfo::note() const
{
    return notes().join(u"、"_s);
}

models::ImageHeader RmPrepResult::header() const
{
    return {mime, info.width, info.height};
}

QString rmFailureTextOf(const std::exception_ptr &failure, const QString &prefix)
{
    try {
        // Rethrows to sort the failure by type: RmImageException messages stand alone, every other
        // kind gets prefix in front.
        std::rethrow_exception(failure);
    } catch (const RmImageException &e) {
        return e.message();
    } catch (const QUnhandledException &e) {
        // QtConcurrent wraps exceptions that are not QException in QUnhandledException; the inner
        // one is unwrapped and sorted again.
        if (e.exception())
            return rmFailureTextOf(e.exception(), prefix);
        return prefix + u"未知的錯誤"_s;
    } catch (const std::bad_alloc &) {
        return prefix + u"記憶體不足"_s;
    } catch (const std::exception &e) {
        return prefix + QString::fromLocal8Bit(e.what());
    } catch (...) {
        return prefix + u"未知的錯誤"_s;
    }
}

// ---- decoding

void rmApplyAllocationLimit()
{
    static std::once_flag once;
    // Runs at most once per process and only raises a set limit that is too low; 0 means no limit
    // and is left alone. Example: 1,000,000 pixels need 4,000,000 bytes, which rounds up to 4 MiB.
    std::call_once(once, [] {
        // 8-bit RGBA of the largest picture accepted, in MiB, rounded up.
        const qint64 need = (kRmMaxPixels * 4 + (1 << 20) - 1) >> 20;
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < need)
            QImageReader::setAllocationLimit(int(need));
    });
}

namespace {

const QString kUnknownFormat =
    u"無法讀取這個圖片格式。請使用 PNG 或 JPEG（也支援 WebP）；iPhone 的 HEIC 照片請先用「預覽程式」→「檔案」→「輸出…」存成 JPEG。"_s;
const QString kDamaged = u"圖片檔案已損毀或格式不支援，無法讀取"_s;

QString formatText(const QByteArray &qtFormat)
{
    // Qt names formats in varying case and JPEG as jpeg or jpg; anything but these four becomes
    // other.
    const QByteArray f = qtFormat.toLower();
    if (f == "png")
        return u"png"_s;
    if (f == "jpeg" || f == "jpg")
        return u"jpeg"_s;
    if (f == "webp")
        return u"webp"_s;
    if (f == "gif")
        return u"gif"_s;
    return u"other"_s;
}

bool anyAlphaBelow255(const QByteArray &rgba)
{
    const auto *p = reinterpret_cast<const uchar *>(rgba.constData());
    const qsizetype n = rgba.size();
    uchar all = 255;
    // ANDs every fourth byte from index 3 (the alpha); the result stays 255 only if every pixel is
    // fully opaque. An empty buffer counts as opaque.
    for (qsizetype i = 3; i < n; i += 4)
        all &= p[i];
    return all != 255;
}

RmSource sourceOf(int width, int height, QByteArray rgba, const QString &format, bool knownOpaque)
{
    RmSource s;
    s.width = width;
    s.height = height;
    // A caller that knows the pixels are opaque skips the scan over the whole buffer.
    s.hasAlpha = knownOpaque ? false : anyAlphaBelow255(rgba);
    s.rgba = std::move(rgba);
    s.format = format;
    return s;
}

RmSource sourceFromImage(QImage image, const QString &format)
{
    // Judged before conversion: a format with no alpha channel cannot hold transparent pixels, so
    // the later alpha scan is skipped.
    const bool opaque = !image.hasAlphaChannel();
    if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    // convertTo leaves a null image when it cannot allocate, which is reported as out of memory.
    if (image.isNull())
        throw std::bad_alloc();
    const int w = image.width();
    const int h = image.height();
    const qsizetype row = qsizetype(w) * 4;
    QByteArray rgba(row * h, Qt::Uninitialized);
    // QImage rows may be padded: one copy when they are not, row by row when they are.
    if (image.bytesPerLine() == row) {
        std::memcpy(rgba.data(), image.constBits(), size_t(row * h));
    } else {
        for (int y = 0; y < h; ++y)
            std::memcpy(rgba.data() + row * y, image.constScanLine(y), size_t(row));
    }
    return sourceOf(w, h, std::move(rgba), format, opaque);
}

quint32 readU16(const uchar *p, bool le)
{
    // le picks II (little-endian) or MM (big-endian) order, as the TIFF header states.
    return le ? quint32(p[0] | (p[1] << 8)) : quint32((p[0] << 8) | p[1]);
}

quint32 readU32(const uchar *p, bool le)
{
    return le ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
              : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The Orientation (274) of IFD0 in a JPEG's EXIF block; 1 when there is none.
// Every offset is checked against the block, whatever the file claims.
int jpegOrientation(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Walks the segments after the file's first two bytes; each is 0xFF, a marker byte and, for
    // most markers, a big-endian length that counts its own two bytes.
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF)
            return 1;
        const uchar marker = d[at + 1];
        // Extra 0xFF bytes are fill; the next byte is tried as the marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Either marker ends the walk with 1; nothing after it is read.
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        // These markers carry no length and are stepped over in two bytes.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const qsizetype len = qsizetype(readU16(d + at + 2, false));
        // A length under 2 or running past the file stops the walk instead of reading beyond it.
        if (len < 2 || at + 2 + len > n)
            return 1;
        const uchar *seg = d + at + 4;
        const qsizetype segLen = len - 2;
        // At least 14 bytes cover the six-byte Exif prefix plus the eight TIFF header bytes read
        // below (byte order, and the IFD0 offset at 4).
        if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const uchar *tiff = seg + 6;
            const qsizetype tiffLen = segLen - 6;
            const bool le = tiff[0] == 'I' && tiff[1] == 'I';
            if (!le && !(tiff[0] == 'M' && tiff[1] == 'M'))
                return 1;
            const quint32 ifd = readU32(tiff + 4, le);
            // The IFD0 offset is relative to the TIFF header, and its two-byte entry count must
            // lie inside the block.
            if (qsizetype(ifd) + 2 > tiffLen)
                return 1;
            const int count = int(readU16(tiff + ifd, le));
            for (int i = 0; i < count; ++i) {
                // Entries are 12 bytes each after the count; the first that would run past the
                // block ends the search with 1.
                const qsizetype e = qsizetype(ifd) + 2 + qsizetype(i) * 12;
                if (e + 12 > tiffLen)
                    return 1;
                // Only tag 274 with type field 3 counts; its value is the two bytes at offset 8,
                // and anything outside 1 to 8 is taken as 1.
                if (readU16(tiff + e, le) == 274 && readU16(tiff + e + 2, le) == 3) {
                    const int v = int(readU16(tiff + e + 8, le));
                    return v >= 1 && v <= 8 ? v : 1;
                }
            }
            return 1;
        }
        at += 2 + len;
    }
    return 1;
}

// The picture turned upright by an EXIF orientation (2 … 8).
QImage oriented(const QImage &img, int orientation)
{
    // Mirroring both ways equals a half turn, so 3 needs no rotation; 5 and 7 are the quarter turn
    // of 6 followed by a flip.
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return img.mirrored(true, false);
    case 3:
        return img.mirrored(true, true);
    case 4:
        return img.mirrored(false, true);
    case 5:
        return img.transformed(quarter).mirrored(true, false);
    case 6:
        return img.transformed(quarter);
    case 7:
        return img.transformed(quarter).mirrored(false, true);
    case 8:
        return img.transformed(QTransform().rotate(270));
    default:
        return img;
    }
}

// JPEG straight into RGBA through TurboJPEG: several times faster than Qt's
// reader on a phone photo. None when it cannot decode the file (Qt then
// tries); a truncated scan still gives its picture, as Qt's reader does.
std::optional<RmSource> decodeJpegFast(const QByteArray &bytes)
{
    // From here the handle is destroyed on every path, the allocation failure included.
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return std::nullopt;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto srcLen = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    std::optional<RmSource> out;
    // Only a positive size within kRmMaxPixels is decoded here; CMYK and YCCK files return none
    // and are left to Qt's reader.
    if (tjDecompressHeader3(handle, src, srcLen, &w, &h, &subsamp, &colorspace) == 0 && w > 0 && h > 0 &&
        qint64(w) * h <= kRmMaxPixels && colorspace != TJCS_CMYK && colorspace != TJCS_YCCK) {
        QByteArray rgba;
        try {
            // A failed allocation also falls back to Qt instead of failing the decode.
            rgba = QByteArray(qsizetype(w) * h * 4, Qt::Uninitialized);
            rmAdviseHugePages(rgba);
        } catch (const std::bad_alloc &) {
            tjDestroy(handle);
            return std::nullopt;
        }
        const int rc = tjDecompress2(handle, src, srcLen, reinterpret_cast<unsigned char *>(rgba.data()), w, w * 4, h,
                                     TJPF_RGBA, 0);
        // A warning still keeps the decoded pixels; RGBA output from a JPEG is opaque, so no alpha
        // scan is made.
        if (rc == 0 || tjGetErrorCode(handle) == TJERR_WARNING)
            out = sourceOf(w, h, std::move(rgba), u"jpeg"_s, true);
    }
    tjDestroy(handle);
    if (!out)
        return std::nullopt;
    // The orientation is applied here: view wraps the decoded pixels without copying, and
    // sourceFromImage copies the turned picture into a new buffer.
    const int orientation = jpegOrientation(bytes);
    if (orientation != 1) {
        const QImage view(reinterpret_cast<const uchar *>(out->rgba.constData()), out->width, out->height,
                          qsizetype(out->width) * 4, QImage::Format_RGBA8888);
        return sourceFromImage(oriented(view, orientation), u"jpeg"_s);
    }
    return out;
}

} // namespace

RmSource decodeRichMenuSource(const QByteArray &bytes)
{
    // An empty file is reported as such before any reader runs.
    if (bytes.isEmpty())
        throw RmImageException(u"檔案是空的"_s);
    rmApplyAllocationLimit();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The format comes from the bytes, not a file name; an unknown one, or one the reader cannot
    // read, gets the format help text.
    const QByteArray qtFormat = reader.format();
    if (qtFormat.isEmpty() || !reader.canRead())
        throw RmImageException(kUnknownFormat);
    const QString format = formatText(qtFormat);
    const QSize size = reader.size();
    // The size comes from the header, so an oversized file fails before any pixel buffer is made;
    // an invalid size passes and is left to the decoders.
    if (size.isValid() && qint64(size.width()) * size.height() > kRmMaxPixels)
        throw RmImageException(u"圖片太大（%1×%2），請先縮小到 6000 萬像素以下再上傳"_s.arg(size.width()).arg(size.height()));
    if (format == u"jpeg"_s) {
        // A JPEG that TurboJPEG refuses falls through to Qt's reader below.
        if (auto fast = decodeJpegFast(bytes))
            return std::move(*fast);
    }
    // Qt's reader applies the EXIF orientation itself, as decodeJpegFast does by hand.
    reader.setAutoTransform(true);
    QImage image;
    // Running out of memory while reading ends as the damaged-file message, like any other failed
    // read.
    try {
        image = reader.read();
    } catch (const std::bad_alloc &) {
        image = QImage();
    }
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        throw RmImageException(kDamaged);
    return sourceFromImage(std::move(image), format);
}

RmSource rmSourceFromImage(const QImage &image, const QString &format)
{
    return sourceFromImage(image, format);
}

RmSource rmSourceFromRgba(int width, int height, const QByteArray &rgba, const QString &format)
{
    // Nothing is known of the bytes, so the alpha is always scanned.
    return sourceOf(width, height, rgba, format, false);
}

QFuture<RmDecoded> decodeRichMenuSourceAsync(const QByteArray &bytes)
{
    // bytes is captured by value, so the task owns its copy; an exception thrown in decoding
    // reaches whoever waits on the future.
    return QtConcurrent::run([bytes]() {
        RmDecoded d;
        d.source = decodeRichMenuSource(bytes);
        RmPreview p = rmPreview(d.source);
        d.previewW = p.width;
        d.previewH = p.height;
        d.previewRgba = std::move(p.rgba);
        return d;
    });
}

RmPreview rmPreview(const RmSource &source)
{
    // The longer side is scaled to at most kRmPreviewMax and never enlarged: were it 1000, a
    // 4000×3000 source gives s = 0.25 and a 1000×750 preview. Each side stays at least 1.
    const double s = std::min(1.0, double(kRmPreviewMax) / std::max(source.width, source.height));
    RmPreview p;
    p.width = std::max(1, int(std::lround(source.width * s)));
    p.height = std::max(1, int(std::lround(source.height * s)));
    // An opaque source already small enough is shared as is; otherwise rmRenderBytes draws the
    // whole picture at preview size over white.
    if (p.width == source.width && p.height == source.height && !source.hasAlpha) {
        p.rgba = source.rgba;
        return p;
    }
    p.rgba = rmRenderBytes(source, p.width, p.height, {0, 0, double(source.width), double(source.height)}, 0xFFFFFF, 4);
    return p;
}

QFuture<RmDecoded> rmPreviewAsync(const RmSource &source)
{
    return QtConcurrent::run([source]() {
        RmDecoded d;
        d.source = source;
        RmPreview p = rmPreview(source);
        d.previewW = p.width;
        d.previewH = p.height;
        d.previewRgba = std::move(p.rgba);
        return d;
    });
}

// ---- geometry and colour

RmRect rmDefaultRect(double sourceW, double sourceH, int targetH, RmFit fit)
{
    // Cover takes the larger factor so the target is filled; the other fit takes the smaller so
    // all of the picture shows. The result is the centred source region that maps onto the target.
    // Were kRmTargetWidth 2500 and targetH 843, a 5000×1000 source under cover gives sx = 0.5, sy
    // = 0.843, s = 0.843 and a rect of about 2965.6×1000 at x ≈ 1017.2. Under the other fit the
    // rect reaches past the source, which prepareRichMenuSource reads as letterboxing.
    const double sx = kRmTargetWidth / sourceW;
    const double sy = targetH / sourceH;
    const double s = fit == RmFit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const double w = kRmTargetWidth / s;
    const double h = targetH / s;
    return {(sourceW - w) / 2, (sourceH - h) / 2, w, h};
}

quint32 rmBackgroundColor(const RmSource &source, RmBg bg, std::optional<int> targetW, std::optional<int> targetH)
{
    // White and black are fixed; only the remaining choice samples the picture.
    if (bg == RmBg::white)
        return 0xFFFFFF;
    if (bg == RmBg::black)
        return 0x000000;
    const int W = source.width;
    const int H = source.height;
    // No pixels, or fewer bytes than the size needs, give white.
    if (W < 1 || H < 1 || source.rgba.size() < qsizetype(W) * H * 4)
        return 0xFFFFFF;
    const auto *px = reinterpret_cast<const uchar *>(source.rgba.constData());
    double sum[3] = {0, 0, 0};
    qint64 count = 0;
    auto sample = [&](int x, int y) {
        const uchar *p = px + (qsizetype(y) * W + x) * 4;
        // Each sample is laid over white by its alpha, so a transparent edge counts as white.
        const double a = p[3] / 255.0;
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c] * a + 255.0 * (1 - a);
        ++count;
    };
    bool rows = true;
    bool cols = true;
    // With a target size, only the edges that padding will extend are sampled: a source narrower
    // than the target (compared by cross-multiplying in integers) samples its left and right
    // columns, any other its top and bottom rows. Without one, all four edges are sampled.
    if (targetW && targetH) {
        const bool narrower = qint64(W) * *targetH < qint64(H) * *targetW;
        rows = !narrower;
        cols = narrower;
    }
    if (rows) {
        // About 400 samples per edge: a 4000-pixel-wide source steps every 10 pixels.
        const int step = std::max(1, W / 400);
        for (int x = 0; x < W; x += step) {
            sample(x, 0);
            sample(x, H - 1);
        }
    }
    if (cols) {
        const int step = std::max(1, H / 400);
        for (int y = 0; y < H; y += step) {
            sample(0, y);
            sample(W - 1, y);
        }
    }
    quint32 out = 0;
    for (int c = 0; c < 3; ++c) {
        // Each channel's mean is rounded and packed into 0xRRGGBB.
        const int v = std::clamp(int(std::round(sum[c] / double(count))), 0, 255);
        out = (out << 8) | quint32(v);
    }
    return out;
}

// ---- encoding

namespace {

QByteArray encodePng(const RmPixels &p)
{
    // Wraps the pixels without copying; channels picks RGBA or RGB rows.
    const QImage view(reinterpret_cast<const uchar *>(p.data.constData()), p.width, p.height,
                      qsizetype(p.width) * p.channels,
                      p.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(view))
        throw std::runtime_error("PNG encoding failed");
    return out;
}

QByteArray encodeJpeg(const RmPixels &p, int quality, bool chroma444)
{
    tjhandle handle = tjInitCompress();
    if (!handle)
        throw std::runtime_error("JPEG encoder unavailable");
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    // Four-channel input goes in as RGBX, so its fourth byte is ignored.
    const int rc = tjCompress2(handle, reinterpret_cast<const unsigned char *>(p.data.constData()), p.width,
                               p.width * p.channels, p.height, p.channels == 4 ? TJPF_RGBX : TJPF_RGB, &buf, &size,
                               chroma444 ? TJSAMP_444 : TJSAMP_420, quality, 0);
    QByteArray out;
    if (rc == 0 && buf)
        out = QByteArray(reinterpret_cast<const char *>(buf), qsizetype(size));
    // The error text is read before the handle is destroyed, and buf is freed on every outcome.
    const std::string why = rc == 0 ? std::string() : std::string(tjGetErrorStr2(handle));
    tjFree(buf);
    tjDestroy(handle);
    if (rc != 0)
        throw std::runtime_error("JPEG encoding failed: " + why);
    return out;
}

} // namespace

RmEncoder RmEncoder::standard()
{
    return {encodePng, encodeJpeg};
}

RmEncoded rmEncodeWithinBudget(const RmPixels &pixels, bool tryPng, const RmEncoder &encoder)
{
    // PNG is tried only when asked and kept only if it fits kRmBudget; otherwise the quality
    // ladder is walked from its first rung.
    if (tryPng) {
        QByteArray png = encoder.png(pixels);
        if (png.size() <= kRmBudget)
            return {std::move(png), u"image/png"_s, std::nullopt};
    }
    constexpr int rungs = int(std::size(kRmLadder));
    qsizetype lastSize = 0;
    int i = 0;
    while (i < rungs) {
        const int q = kRmLadder[i];
        // Qualities of 85 and up keep full-resolution colour (4:4:4); lower ones use 4:2:0.
        QByteArray jpeg = encoder.jpeg(pixels, q, q >= 85);
        if (jpeg.size() <= kRmBudget)
            return {std::move(jpeg), u"image/jpeg"_s, q};
        lastSize = jpeg.size();
        // A result over 1.6 times the budget skips one rung when the rung two ahead exists, so the
        // last rung is always tried. With a budget of 1000 KB, a 1700 KB result jumps two rungs
        // and a 1500 KB one moves one.
        if (double(jpeg.size()) > 1.6 * double(kRmBudget) && i + 2 < rungs)
            i += 2;
        else
            i += 1;
    }
    // Reached only when even the last rung is over budget; the message gives that quality and its
    // size.
    throw RmImageException(u"這張圖細節太多，壓縮到最低畫質（JPEG 品質 %1）仍有 %2，超過 LINE 的 %3 上限。請先簡化圖片（減少雜訊或細紋）後再試。"_s
                               .arg(kRmLadder[rungs - 1])
                               .arg(models::fmtBytes(lastSize), models::fmtBytes(kRmLineLimit)));
}

// ---- preparation

RmPrepResult prepareRichMenuSource(const RmSource &source, int targetH, RmBg bg, const std::optional<RmRect> &cropRect,
                                   const std::optional<QByteArray> &fileBytes, const RmEncoder &encoder)
{
    const int W = source.width;
    const int H = source.height;
    const bool exact = W == kRmTargetWidth && H == targetH;
    const RmRect whole{0, 0, double(W), double(H)};
    // An explicit crop wins; an exact-size source uses itself whole; anything else gets the
    // centred cover rect.
    const RmRect rect = cropRect ? *cropRect : exact ? whole : rmDefaultRect(W, H, targetH, RmFit::cover);
    // near means no geometric change: exact size and a rect within 0.01 px of the whole picture.
    const bool near = exact && std::abs(rect.x) < 0.01 && std::abs(rect.y) < 0.01 && std::abs(rect.w - W) < 0.01 &&
                      std::abs(rect.h - H) < 0.01;
    // Without the file, the decoded RGBA size is what the notes report as the source size.
    const qint64 sourceBytes = fileBytes ? fileBytes->size() : source.rgba.size();

    // An unchanged exact-size file within kRmLineLimit is sent as it is, once its own header
    // confirms the size.
    if (near && fileBytes && fileBytes->size() <= kRmLineLimit) {
        const auto header = models::parseImageHeader(*fileBytes);
        if (header && header->width == kRmTargetWidth && header->height == targetH) {
            RmPrepResult res;
            res.bytes = *fileBytes;
            res.mime = header->mime;
            res.info.sourceBytes = fileBytes->size();
            res.info.bytes = fileBytes->size();
            res.info.width = int(header->width);
            res.info.height = int(header->height);
            res.info.mime = header->mime;
            res.info.passthrough = true;
            return res;
        }
    }

    // rmBackgroundColor samples only the edges that the target's proportion will pad.
    const quint32 colour = rmBackgroundColor(source, bg, kRmTargetWidth, targetH);
    RmPixels pixels;
    pixels.width = kRmTargetWidth;
    pixels.height = targetH;
    // Exact opaque pixels are encoded straight from the RGBA buffer; otherwise rmRenderBytes draws
    // the rect into RGB over the background colour.
    if (near && !source.hasAlpha) {
        pixels.channels = 4;
        pixels.data = source.rgba;
    } else {
        pixels.channels = 3;
        pixels.data = rmRenderBytes(source, kRmTargetWidth, targetH, rect, colour, 3);
    }
    // The rect reaching more than half a pixel past the source means the render padded it, which
    // the notes call letterboxing.
    const bool outside = rect.x < -0.5 || rect.y < -0.5 || rect.x + rect.w > W + 0.5 || rect.y + rect.h > H + 0.5;
    // PNG is tried only for PNG sources that were resized; an exact-size PNG that reached here
    // goes straight to JPEG.
    const RmEncoded enc = rmEncodeWithinBudget(pixels, source.format == u"png"_s && !near, encoder);

    RmPrepResult res;
    res.bytes = enc.bytes;
    res.mime = enc.mime;
    res.info.sourceBytes = sourceBytes;
    res.info.width = kRmTargetWidth;
    res.info.height = targetH;
    res.info.bytes = enc.bytes.size();
    res.info.mime = enc.mime;
    res.info.resized = !near;
    res.info.letterboxed = outside && !near;
    res.info.alphaFilled = source.hasAlpha;
    res.info.quality = enc.quality;
    return res;
}

QFuture<RmPrepResult> prepareRichMenuSourceAsync(const RmSource &source, int targetH,
                                                 const std::optional<QByteArray> &fileBytes, RmBg bg,
                                                 const std::optional<RmRect> &cropRect)
{
    // Every argument is captured by value, so the caller's objects may change once this returns.
    return QtConcurrent::run([source, targetH, fileBytes, bg, cropRect]() {
        return prepareRichMenuSource(source, targetH, bg, cropRect, fileBytes);
    });
}

RmPrepResult prepareRichMenuImage(const QByteArray &bytes, int targetH)
{
    const auto header = models::parseImageHeader(bytes);
    // Takes the size from the header alone, then rmCheckWhole decodes the file so that one cut
    // short is still refused.
    if (header && header->width == kRmTargetWidth && header->height == targetH && bytes.size() <= kRmLineLimit) {
        RmPrepResult res;
        res.bytes = bytes;
        res.mime = header->mime;
        res.info.sourceBytes = bytes.size();
        res.info.bytes = bytes.size();
        res.info.width = int(header->width);
        res.info.height = int(header->height);
        res.info.mime = header->mime;
        res.info.passthrough = true;
        rmCheckWhole(bytes);
        return res;
    }
    // Anything else is decoded and prepared over white with the default cover crop; the file bytes
    // let the notes give the real source size.
    return prepareRichMenuSource(decodeRichMenuSource(bytes), targetH, RmBg::white, std::nullopt, bytes);
}

void rmCheckWhole(const QByteArray &bytes)
{
    const auto header = models::parseImageHeader(bytes);
    // A file whose header cannot be parsed counts as damaged before any decoding.
    if (!header)
        throw RmImageException(kDamaged);
    rmApplyAllocationLimit();
    bool whole = false;
    if (header->mime == u"image/jpeg"_s) {
        tjhandle handle = tjInitDecompress();
        if (!handle)
            throw std::bad_alloc();
        const auto *src = reinterpret_cast<const unsigned char *>(bytes.constData());
        const auto srcLen = static_cast<unsigned long>(bytes.size());
        int w = 0, h = 0, subsamp = 0, colorspace = 0;
        if (tjDecompressHeader3(handle, src, srcLen, &w, &h, &subsamp, &colorspace) == 0 && w > 0 && h > 0) {
            // An eighth of the size still reads every scan to its end; a
            // file cut short ends in a warning, which counts as damage here.
            const int sw = (w + 7) / 8;
            // Rounding up keeps at least one pixel: 2500×1686 decodes at 313×211. A pitch of 0
            // lets TurboJPEG work out the row size.
            const int sh = (h + 7) / 8;
            // CMYK files decode into CMYK, so the check does not depend on colour conversion; both
            // formats use four bytes per pixel, as out is sized.
            const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
            QByteArray out(qsizetype(sw) * sh * 4, Qt::Uninitialized);
            whole = tjDecompress2(handle, src, srcLen, reinterpret_cast<unsigned char *>(out.data()), sw, 0, sh,
                                  cmyk ? TJPF_CMYK : TJPF_RGBX, 0) == 0;
        }
        tjDestroy(handle);
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Other formats are checked by a full Qt decode; a null result counts as damaged.
        whole = !reader.read().isNull();
    }
    if (!whole)
        throw RmImageException(kDamaged);
}

QImage rmDisplayImage(QImage image)
{
    if (image.isNull())
        return image;
    // Gives every image one of two 32-bit formats, premultiplied only when it has an alpha
    // channel.
    const QImage::Format want =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != want)
        image.convertTo(want);
    return image;
}

QImage rmDisplayPicture(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // An unreadable header or an empty picture gives a null image.
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    // JPEG scales while it decodes; twice the target keeps the final smooth
    // scaling sharp. Other readers (PNG among them) would scale in the
    // file's own format.
    if (!size.isEmpty() && reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // A 4000×3000 JPEG for 300×200: twice the size with the aspect kept is 533×400, so the
        // reader decodes at that size.
        const QSize twice = full.scaled(size * 2, Qt::KeepAspectRatio);
        if (twice.width() < full.width())
            reader.setScaledSize(twice);
    }
    QImage image = rmDisplayImage(reader.read());
    // The last scale ignores the aspect, so size should already have the picture's proportion; an
    // empty size returns the decoded picture as it is.
    if (image.isNull() || size.isEmpty() || image.size() == size)
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace core
