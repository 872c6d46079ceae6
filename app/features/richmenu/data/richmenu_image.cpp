#include "features/richmenu/data/richmenu_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <turbojpeg.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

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
        std::rethrow_exception(failure);
    } catch (const RmImageException &e) {
        return e.message();
    } catch (const QUnhandledException &e) {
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
    std::call_once(once, [] {
        // 8-bit RGBA of the largest picture accepted, in MiB, rounded up.
        const qint64 need = (kRmMaxPixels * 4 + (1 << 20) - 1) >> 20;
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < need)
            QImageReader::setAllocationLimit(int(need));
    });
}

namespace {

// Large pixel buffers in huge pages where the system offers them: touching
// 100 MB of fresh 4 KiB pages costs more than decoding into them on some
// machines (virtual ones above all).
void adviseHugePages(QByteArray &buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr huge = quintptr(2) << 20;
    if (buffer.size() < qsizetype(4 * huge))
        return;
    const auto begin = (reinterpret_cast<quintptr>(buffer.data()) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<quintptr>(buffer.data()) + quintptr(buffer.size())) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

const QString kUnknownFormat =
    u"無法讀取這個圖片格式。請使用 PNG 或 JPEG（也支援 WebP）；iPhone 的 HEIC 照片請先用「預覽程式」→「檔案」→「輸出…」存成 JPEG。"_s;
const QString kDamaged = u"圖片檔案已損毀或格式不支援，無法讀取"_s;

QString formatText(const QByteArray &qtFormat)
{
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
    for (qsizetype i = 3; i < n; i += 4)
        all &= p[i];
    return all != 255;
}

RmSource sourceOf(int width, int height, QByteArray rgba, const QString &format, bool knownOpaque)
{
    RmSource s;
    s.width = width;
    s.height = height;
    s.hasAlpha = knownOpaque ? false : anyAlphaBelow255(rgba);
    s.rgba = std::move(rgba);
    s.format = format;
    return s;
}

RmSource sourceFromImage(QImage image, const QString &format)
{
    const bool opaque = !image.hasAlphaChannel();
    if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull())
        throw std::bad_alloc();
    const int w = image.width();
    const int h = image.height();
    const qsizetype row = qsizetype(w) * 4;
    QByteArray rgba(row * h, Qt::Uninitialized);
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
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF)
            return 1;
        const uchar marker = d[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const qsizetype len = qsizetype(readU16(d + at + 2, false));
        if (len < 2 || at + 2 + len > n)
            return 1;
        const uchar *seg = d + at + 4;
        const qsizetype segLen = len - 2;
        if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const uchar *tiff = seg + 6;
            const qsizetype tiffLen = segLen - 6;
            const bool le = tiff[0] == 'I' && tiff[1] == 'I';
            if (!le && !(tiff[0] == 'M' && tiff[1] == 'M'))
                return 1;
            const quint32 ifd = readU32(tiff + 4, le);
            if (qsizetype(ifd) + 2 > tiffLen)
                return 1;
            const int count = int(readU16(tiff + ifd, le));
            for (int i = 0; i < count; ++i) {
                const qsizetype e = qsizetype(ifd) + 2 + qsizetype(i) * 12;
                if (e + 12 > tiffLen)
                    return 1;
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
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return std::nullopt;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto srcLen = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    std::optional<RmSource> out;
    if (tjDecompressHeader3(handle, src, srcLen, &w, &h, &subsamp, &colorspace) == 0 && w > 0 && h > 0 &&
        qint64(w) * h <= kRmMaxPixels && colorspace != TJCS_CMYK && colorspace != TJCS_YCCK) {
        QByteArray rgba;
        try {
            rgba = QByteArray(qsizetype(w) * h * 4, Qt::Uninitialized);
            adviseHugePages(rgba);
        } catch (const std::bad_alloc &) {
            tjDestroy(handle);
            return std::nullopt;
        }
        const int rc = tjDecompress2(handle, src, srcLen, reinterpret_cast<unsigned char *>(rgba.data()), w, w * 4, h,
                                     TJPF_RGBA, 0);
        if (rc == 0 || tjGetErrorCode(handle) == TJERR_WARNING)
            out = sourceOf(w, h, std::move(rgba), u"jpeg"_s, true);
    }
    tjDestroy(handle);
    if (!out)
        return std::nullopt;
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
    if (bytes.isEmpty())
        throw RmImageException(u"檔案是空的"_s);
    rmApplyAllocationLimit();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray qtFormat = reader.format();
    if (qtFormat.isEmpty() || !reader.canRead())
        throw RmImageException(kUnknownFormat);
    const QString format = formatText(qtFormat);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kRmMaxPixels)
        throw RmImageException(u"圖片太大（%1×%2），請先縮小到 6000 萬像素以下再上傳"_s.arg(size.width()).arg(size.height()));
    if (format == u"jpeg"_s) {
        if (auto fast = decodeJpegFast(bytes))
            return std::move(*fast);
    }
    reader.setAutoTransform(true);
    QImage image;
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
    return sourceOf(width, height, rgba, format, false);
}

QFuture<RmDecoded> decodeRichMenuSourceAsync(const QByteArray &bytes)
{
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
    const double s = std::min(1.0, double(kRmPreviewMax) / std::max(source.width, source.height));
    RmPreview p;
    p.width = std::max(1, int(std::lround(source.width * s)));
    p.height = std::max(1, int(std::lround(source.height * s)));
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
    const double sx = kRmTargetWidth / sourceW;
    const double sy = targetH / sourceH;
    const double s = fit == RmFit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const double w = kRmTargetWidth / s;
    const double h = targetH / s;
    return {(sourceW - w) / 2, (sourceH - h) / 2, w, h};
}

quint32 rmBackgroundColor(const RmSource &source, RmBg bg, std::optional<int> targetW, std::optional<int> targetH)
{
    if (bg == RmBg::white)
        return 0xFFFFFF;
    if (bg == RmBg::black)
        return 0x000000;
    const int W = source.width;
    const int H = source.height;
    if (W < 1 || H < 1 || source.rgba.size() < qsizetype(W) * H * 4)
        return 0xFFFFFF;
    const auto *px = reinterpret_cast<const uchar *>(source.rgba.constData());
    double sum[3] = {0, 0, 0};
    qint64 count = 0;
    auto sample = [&](int x, int y) {
        const uchar *p = px + (qsizetype(y) * W + x) * 4;
        const double a = p[3] / 255.0;
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c] * a + 255.0 * (1 - a);
        ++count;
    };
    bool rows = true;
    bool cols = true;
    if (targetW && targetH) {
        const bool narrower = qint64(W) * *targetH < qint64(H) * *targetW;
        rows = !narrower;
        cols = narrower;
    }
    if (rows) {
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
        const int v = std::clamp(int(std::round(sum[c] / double(count))), 0, 255);
        out = (out << 8) | quint32(v);
    }
    return out;
}

// ---- resampling

namespace {

double keys(double t)
{
    if (t < 1)
        return (1.5 * t - 2.5) * t * t + 1;
    if (t < 2)
        return -0.5 * (((t - 5) * t + 8) * t - 4);
    return 0;
}

// Integer box reduction by f (f ≥ 2): colour weighted by alpha.
RmSource preShrink(const RmSource &s, int f)
{
    const int W = s.width;
    const int H = s.height;
    const int nw = (W + f - 1) / f;
    const int nh = (H + f - 1) / f;
    QByteArray out(qsizetype(nw) * nh * 4, Qt::Uninitialized);
    auto *dst = reinterpret_cast<uchar *>(out.data());
    const auto *src = reinterpret_cast<const uchar *>(s.rgba.constData());
    std::vector<quint64> acc(static_cast<size_t>(nw) * 4);
    std::vector<quint32> cnt(static_cast<size_t>(nw));
    for (int by = 0; by < nh; ++by) {
        std::fill(acc.begin(), acc.end(), 0);
        std::fill(cnt.begin(), cnt.end(), 0);
        const int y1 = std::min(H, (by + 1) * f);
        for (int y = by * f; y < y1; ++y) {
            const uchar *row = src + qsizetype(y) * W * 4;
            for (int x = 0; x < W; ++x) {
                const uchar *p = row + qsizetype(x) * 4;
                const int bx = x / f;
                const quint64 a = p[3];
                quint64 *o = &acc[size_t(bx) * 4];
                o[0] += p[0] * a;
                o[1] += p[1] * a;
                o[2] += p[2] * a;
                o[3] += a;
                ++cnt[size_t(bx)];
            }
        }
        uchar *drow = dst + qsizetype(by) * nw * 4;
        for (int bx = 0; bx < nw; ++bx) {
            const quint64 *o = &acc[size_t(bx) * 4];
            uchar *d = drow + qsizetype(bx) * 4;
            for (int c = 0; c < 3; ++c)
                d[c] = o[3] > 0 ? uchar(std::clamp<qint64>(std::llround(double(o[c]) / double(o[3])), 0, 255)) : 0;
            d[3] = uchar(std::clamp<qint64>(std::llround(double(o[3]) / double(cnt[size_t(bx)])), 0, 255));
        }
    }
    RmSource r;
    r.width = nw;
    r.height = nh;
    r.rgba = std::move(out);
    r.hasAlpha = s.hasAlpha;
    r.format = s.format;
    return r;
}

} // namespace

RmAxis rmAxis(int length, int outLength, double offset, double span)
{
    RmAxis a;
    const double ratio = span / outLength;
    const double scale = std::max(ratio, 1.0);
    const double support = 2 * scale;
    a.taps = int(std::ceil(2 * support)) + 1;
    a.index = QList<qint32>(qsizetype(outLength) * a.taps, 0);
    a.weight = QList<float>(qsizetype(outLength) * a.taps, 0.0f);
    int first = -1;
    int last = -1;
    std::vector<double> w(size_t(a.taps));
    for (int i = 0; i < outLength; ++i) {
        const double m = (i + 0.5) * ratio + offset;
        if (m < 0 || m >= length)
            continue;
        if (first < 0)
            first = i;
        last = i;
        const qint64 lo = qint64(std::floor(m - support - 0.5));
        double sum = 0;
        for (int j = 0; j < a.taps; ++j) {
            const qint64 r = lo + j;
            const double t = std::abs(double(r) + 0.5 - m) / scale;
            w[size_t(j)] = keys(t);
            sum += w[size_t(j)];
            a.index[qsizetype(i) * a.taps + j] = qint32(std::clamp<qint64>(r, 0, length - 1));
        }
        for (int j = 0; j < a.taps; ++j)
            a.weight[qsizetype(i) * a.taps + j] = float(sum != 0 ? w[size_t(j)] / sum : w[size_t(j)]);
    }
    if (first < 0) {
        a.start = a.end = outLength;
    } else {
        a.start = first;
        a.end = last + 1;
    }
    return a;
}

QByteArray rmRenderBytes(const RmSource &source, int outW, int outH, const RmRect &rect, quint32 background,
                         int channels)
{
    if (outW < 1 || outH < 1)
        throw std::invalid_argument("target size");
    if (!(rect.w > 0) || !(rect.h > 0))
        throw std::invalid_argument("rect");
    channels = channels == 4 ? 4 : 3;

    RmSource shrunk;
    const RmSource *src = &source;
    RmRect r = rect;
    const double fd = std::floor((r.w / outW) / 2);
    if (fd >= 2) {
        const int f = int(std::min(fd, 1e9));
        shrunk = preShrink(source, f);
        src = &shrunk;
        r = {r.x / f, r.y / f, r.w / f, r.h / f};
    }

    const uchar bgc[3] = {uchar((background >> 16) & 0xFF), uchar((background >> 8) & 0xFF), uchar(background & 0xFF)};
    QByteArray out(qsizetype(outW) * outH * channels, Qt::Uninitialized);
    adviseHugePages(out);
    auto *dst = reinterpret_cast<uchar *>(out.data());
    {
        const qsizetype rowBytes = qsizetype(outW) * channels;
        for (int x = 0; x < outW; ++x) {
            uchar *d = dst + qsizetype(x) * channels;
            d[0] = bgc[0];
            d[1] = bgc[1];
            d[2] = bgc[2];
            if (channels == 4)
                d[3] = 255;
        }
        for (int y = 1; y < outH; ++y)
            std::memcpy(dst + rowBytes * y, dst, size_t(rowBytes));
    }
    if (src->width < 1 || src->height < 1 || src->rgba.size() < qsizetype(src->width) * src->height * 4)
        return out;

    const RmAxis hx = rmAxis(src->width, outW, r.x, r.w);
    const RmAxis vy = rmAxis(src->height, outH, r.y, r.h);
    if (hx.start == hx.end || vy.start == vy.end)
        return out;

    const int cols = hx.end - hx.start;
    const int W = src->width;
    const bool alpha = src->hasAlpha;
    const auto *spx = reinterpret_cast<const uchar *>(src->rgba.constData());

    // One source row as floats (premultiplied when the source has alpha),
    // then filtered across to the covered output columns.
    std::vector<float> rowF(size_t(W) * 4);
    std::map<int, std::unique_ptr<float[]>> cache;
    std::vector<std::unique_ptr<float[]>> spare;
    auto filtered = [&](int sy) -> const float * {
        auto it = cache.find(sy);
        if (it != cache.end())
            return it->second.get();
        const uchar *p = spx + qsizetype(sy) * W * 4;
        float *rf = rowF.data();
        if (alpha) {
            for (int x = 0; x < W; ++x) {
                const float a = p[x * 4 + 3];
                const float k = a / 255.0f;
                rf[x * 4 + 0] = p[x * 4 + 0] * k;
                rf[x * 4 + 1] = p[x * 4 + 1] * k;
                rf[x * 4 + 2] = p[x * 4 + 2] * k;
                rf[x * 4 + 3] = a;
            }
        } else {
            // Opaque: every alpha byte is 255 already, so one plain widening loop.
            const int n = W * 4;
            for (int i = 0; i < n; ++i)
                rf[i] = p[i];
        }
        std::unique_ptr<float[]> buf;
        if (!spare.empty()) {
            buf = std::move(spare.back());
            spare.pop_back();
        } else {
            buf.reset(new float[size_t(cols) * 4]);
        }
        float *o = buf.get();
        const int taps = hx.taps;
        for (int c = 0; c < cols; ++c) {
            const qsizetype base = qsizetype(hx.start + c) * taps;
            const qint32 *idx = hx.index.constData() + base;
            const float *wt = hx.weight.constData() + base;
            float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int j = 0; j < taps; ++j) {
                const float wj = wt[j];
                const float *q = rf + qsizetype(idx[j]) * 4;
                s0 += q[0] * wj;
                s1 += q[1] * wj;
                s2 += q[2] * wj;
                s3 += q[3] * wj;
            }
            o[c * 4 + 0] = s0;
            o[c * 4 + 1] = s1;
            o[c * 4 + 2] = s2;
            o[c * 4 + 3] = s3;
        }
        float *kept = buf.get();
        cache.emplace(sy, std::move(buf));
        return kept;
    };

    std::vector<float> acc(size_t(cols) * 4);
    const float bgf[3] = {float(bgc[0]), float(bgc[1]), float(bgc[2])};
    for (int oy = vy.start; oy < vy.end; ++oy) {
        const qsizetype base = qsizetype(oy) * vy.taps;
        const qint32 *idx = vy.index.constData() + base;
        const float *wt = vy.weight.constData() + base;
        int lowest = std::numeric_limits<int>::max();
        for (int j = 0; j < vy.taps; ++j) {
            if (wt[j] != 0)
                lowest = std::min(lowest, int(idx[j]));
        }
        while (!cache.empty() && cache.begin()->first < lowest) {
            spare.push_back(std::move(cache.begin()->second));
            cache.erase(cache.begin());
        }
        std::fill(acc.begin(), acc.end(), 0.0f);
        float *ac = acc.data();
        const int n = cols * 4;
        for (int j = 0; j < vy.taps; ++j) {
            const float wj = wt[j];
            if (wj == 0)
                continue;
            const float *row = filtered(idx[j]);
            for (int k = 0; k < n; ++k)
                ac[k] += row[k] * wj;
        }
        uchar *drow = dst + (qsizetype(oy) * outW + hx.start) * channels;
        for (int c = 0; c < cols; ++c) {
            const float *v = ac + c * 4;
            const float a = std::clamp(v[3] / 255.0f, 0.0f, 1.0f);
            uchar *d = drow + qsizetype(c) * channels;
            for (int k = 0; k < 3; ++k) {
                const float value = std::clamp(v[k] + bgf[k] * (1.0f - a), 0.0f, 255.0f);
                d[k] = uchar(value + 0.5f);
            }
        }
    }
    return out;
}

QImage rmRender(const RmSource &source, int targetH, const RmRect &rect, quint32 background)
{
    const QByteArray bytes = rmRenderBytes(source, kRmTargetWidth, targetH, rect, background, 3);
    QImage view(reinterpret_cast<const uchar *>(bytes.constData()), kRmTargetWidth, targetH, kRmTargetWidth * 3,
                QImage::Format_RGB888);
    return view.copy();
}

// ---- encoding

namespace {

QByteArray encodePng(const RmPixels &p)
{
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
    const int rc = tjCompress2(handle, reinterpret_cast<const unsigned char *>(p.data.constData()), p.width,
                               p.width * p.channels, p.height, p.channels == 4 ? TJPF_RGBX : TJPF_RGB, &buf, &size,
                               chroma444 ? TJSAMP_444 : TJSAMP_420, quality, 0);
    QByteArray out;
    if (rc == 0 && buf)
        out = QByteArray(reinterpret_cast<const char *>(buf), qsizetype(size));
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
        QByteArray jpeg = encoder.jpeg(pixels, q, q >= 85);
        if (jpeg.size() <= kRmBudget)
            return {std::move(jpeg), u"image/jpeg"_s, q};
        lastSize = jpeg.size();
        if (double(jpeg.size()) > 1.6 * double(kRmBudget) && i + 2 < rungs)
            i += 2;
        else
            i += 1;
    }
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
    const RmRect rect = cropRect ? *cropRect : exact ? whole : rmDefaultRect(W, H, targetH, RmFit::cover);
    const bool near = exact && std::abs(rect.x) < 0.01 && std::abs(rect.y) < 0.01 && std::abs(rect.w - W) < 0.01 &&
                      std::abs(rect.h - H) < 0.01;
    const qint64 sourceBytes = fileBytes ? fileBytes->size() : source.rgba.size();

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

    const quint32 colour = rmBackgroundColor(source, bg, kRmTargetWidth, targetH);
    RmPixels pixels;
    pixels.width = kRmTargetWidth;
    pixels.height = targetH;
    if (near && !source.hasAlpha) {
        pixels.channels = 4;
        pixels.data = source.rgba;
    } else {
        pixels.channels = 3;
        pixels.data = rmRenderBytes(source, kRmTargetWidth, targetH, rect, colour, 3);
    }
    const bool outside = rect.x < -0.5 || rect.y < -0.5 || rect.x + rect.w > W + 0.5 || rect.y + rect.h > H + 0.5;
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
    return QtConcurrent::run([source, targetH, fileBytes, bg, cropRect]() {
        return prepareRichMenuSource(source, targetH, bg, cropRect, fileBytes);
    });
}

RmPrepResult prepareRichMenuImage(const QByteArray &bytes, int targetH)
{
    const auto header = models::parseImageHeader(bytes);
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
    return prepareRichMenuSource(decodeRichMenuSource(bytes), targetH, RmBg::white, std::nullopt, bytes);
}

void rmCheckWhole(const QByteArray &bytes)
{
    const auto header = models::parseImageHeader(bytes);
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
            const int sh = (h + 7) / 8;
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
        whole = !reader.read().isNull();
    }
    if (!whole)
        throw RmImageException(kDamaged);
}

QImage rmDisplayImage(QImage image)
{
    if (image.isNull())
        return image;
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
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    // JPEG scales while it decodes; twice the target keeps the final smooth
    // scaling sharp. Other readers (PNG among them) would scale in the
    // file's own format.
    if (!size.isEmpty() && reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize twice = full.scaled(size * 2, Qt::KeepAspectRatio);
        if (twice.width() < full.width())
            reader.setScaledSize(twice);
    }
    QImage image = rmDisplayImage(reader.read());
    if (image.isNull() || size.isEmpty() || image.size() == size)
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace core
