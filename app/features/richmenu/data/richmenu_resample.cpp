// Our own two-stage resampler (declared in richmenu_image.h): an integer
// box pre-shrink for large reductions, then a separable Keys cubic filter
// over the crop, put over the background colour.

#include "features/richmenu/data/richmenu_image.h"

#include "features/richmenu/data/richmenu_huge_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace core {

namespace {

double keys(double t)
{
    // Cubic kernel: weight 1 at t = 0, 0 at t = 1 and t = 2, slightly negative between 1 and 2,
    // and 0 from 2 onwards.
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
    // Rounds up, so partial blocks on the right and bottom edges still get output pixels; W = 5
    // and f = 2 gives 3 columns, the last from one source column.
    const int nw = (W + f - 1) / f;
    const int nh = (H + f - 1) / f;
    QByteArray out(qsizetype(nw) * nh * 4, Qt::Uninitialized);
    auto *dst = reinterpret_cast<uchar *>(out.data());
    const auto *src = reinterpret_cast<const uchar *>(s.rgba.constData());
    std::vector<quint64> acc(static_cast<size_t>(nw) * 4);
    std::vector<quint32> cnt(static_cast<size_t>(nw));
    for (int by = 0; by < nh; ++by) {
        // The per-column sums are reset for each band of f source rows.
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
            // Alpha is a plain average over the pixels actually in the block, which is fewer at
            // the edges.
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
    // Source pixels per output pixel; when shrinking the kernel is widened by this ratio, and when
    // enlarging it stays at width 1.
    const double ratio = span / outLength;
    const double scale = std::max(ratio, 1.0);
    const double support = 2 * scale;
    // With ratio 1: support 2 and 5 taps; with ratio 3: support 6 and 13 taps.
    a.taps = int(std::ceil(2 * support)) + 1;
    a.index = QList<qint32>(qsizetype(outLength) * a.taps, 0);
    a.weight = QList<float>(qsizetype(outLength) * a.taps, 0.0f);
    int first = -1;
    int last = -1;
    std::vector<double> w(size_t(a.taps));
    for (int i = 0; i < outLength; ++i) {
        // m is the output pixel centre in source coordinates; because ratio > 0 it grows with i,
        // so the covered outputs form one run from first to last.
        const double m = (i + 0.5) * ratio + offset;
        // Outputs outside the source keep all-zero weights and are left to the background.
        if (m < 0 || m >= length)
            continue;
        if (first < 0)
            first = i;
        last = i;
        // First tap; taps past the edges are clamped to the edge pixel, which repeats it.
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
        // An empty range at outLength tells callers that nothing is covered.
        a.start = a.end = outLength;
    } else {
        a.start = first;
        a.end = last + 1;
    }
    return a;
}

namespace {

// An output of `outW` × `outH` pixels, each the background colour (opaque).
QByteArray backgroundFilled(int outW, int outH, int channels, const uchar (&bgc)[3])
{
    QByteArray out(qsizetype(outW) * outH * channels, Qt::Uninitialized);
    rmAdviseHugePages(out);
    auto *dst = reinterpret_cast<uchar *>(out.data());
    const qsizetype rowBytes = qsizetype(outW) * channels;
    // Only the first row is filled pixel by pixel; the other rows are copied from it.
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
    return out;
}

// The source rows the vertical pass needs, each widened to floats
// (premultiplied when the source has alpha) and filtered across to the
// covered output columns; rows above the pass are handed back for reuse.
class FilteredRows
{
public:
    FilteredRows(const RmSource &src, const RmAxis &hx)
        : m_hx(hx), m_width(src.width), m_alpha(src.hasAlpha),
          m_pixels(reinterpret_cast<const uchar *>(src.rgba.constData())), m_cols(hx.end - hx.start),
          m_rowF(size_t(src.width) * 4)
    {
    }

    // Each source row is widened and filtered across at most once while it stays cached; buffers
    // come from the spare list before new ones are allocated.
    const float *row(int sy)
    {
        auto it = m_cache.find(sy);
        if (it != m_cache.end())
            return it->second.get();
        widen(sy);
        std::unique_ptr<float[]> buf;
        if (!m_spare.empty()) {
            buf = std::move(m_spare.back());
            m_spare.pop_back();
        } else {
            buf.reset(new float[size_t(m_cols) * 4]);
        }
        filterAcross(buf.get());
        float *kept = buf.get();
        m_cache.emplace(sy, std::move(buf));
        return kept;
    }

    // Rows above `lowest` are not needed again.
    void dropAbove(int lowest)
    {
        // std::map keeps rows in ascending order, so begin() is always the lowest cached row; the
        // vertical taps only move down, so dropped rows are never asked for again.
        while (!m_cache.empty() && m_cache.begin()->first < lowest) {
            m_spare.push_back(std::move(m_cache.begin()->second));
            m_cache.erase(m_cache.begin());
        }
    }

private:
    void widen(int sy)
    {
        const int W = m_width;
        const uchar *p = m_pixels + qsizetype(sy) * W * 4;
        float *rf = m_rowF.data();
        if (m_alpha) {
            for (int x = 0; x < W; ++x) {
                // Colour is premultiplied by alpha/255 while alpha stays on the 0–255 scale, which
                // matches the compositing in filterDown.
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
    }

    void filterAcross(float *o) const
    {
        const float *rf = m_rowF.data();
        const int taps = m_hx.taps;
        for (int c = 0; c < m_cols; ++c) {
            // Buffer column c is output column hx.start + c; columns outside the covered range are
            // never computed.
            const qsizetype base = qsizetype(m_hx.start + c) * taps;
            const qint32 *idx = m_hx.index.constData() + base;
            const float *wt = m_hx.weight.constData() + base;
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
    }

    // Held by reference, so the RmAxis must outlive this object, as hx does in rmRenderBytes.
    const RmAxis &m_hx;
    const int m_width;
    const bool m_alpha;
    const uchar *m_pixels;
    const int m_cols;
    std::vector<float> m_rowF;
    std::map<int, std::unique_ptr<float[]>> m_cache;
    std::vector<std::unique_ptr<float[]>> m_spare;
};

// The vertical pass: each covered output row is the weighted sum of its
// filtered source rows, put over the background.
void filterDown(FilteredRows &rows, const RmAxis &hx, const RmAxis &vy, const uchar (&bgc)[3], uchar *dst, int outW,
                int channels)
{
    const int cols = hx.end - hx.start;
    std::vector<float> acc(size_t(cols) * 4);
    const float bgf[3] = {float(bgc[0]), float(bgc[1]), float(bgc[2])};
    for (int oy = vy.start; oy < vy.end; ++oy) {
        const qsizetype base = qsizetype(oy) * vy.taps;
        const qint32 *idx = vy.index.constData() + base;
        const float *wt = vy.weight.constData() + base;
        int lowest = std::numeric_limits<int>::max();
        for (int j = 0; j < vy.taps; ++j) {
            // Zero-weight taps are ignored here and below, so the rows they point to are neither
            // kept nor fetched.
            if (wt[j] != 0)
                lowest = std::min(lowest, int(idx[j]));
        }
        rows.dropAbove(lowest);
        std::fill(acc.begin(), acc.end(), 0.0f);
        float *ac = acc.data();
        const int n = cols * 4;
        for (int j = 0; j < vy.taps; ++j) {
            const float wj = wt[j];
            if (wj == 0)
                continue;
            const float *row = rows.row(idx[j]);
            for (int k = 0; k < n; ++k)
                ac[k] += row[k] * wj;
        }
        uchar *drow = dst + (qsizetype(oy) * outW + hx.start) * channels;
        for (int c = 0; c < cols; ++c) {
            const float *v = ac + c * 4;
            const float a = std::clamp(v[3] / 255.0f, 0.0f, 1.0f);
            uchar *d = drow + qsizetype(c) * channels;
            for (int k = 0; k < 3; ++k) {
                // Premultiplied colour plus background times (1 − alpha): an opaque sum shows the
                // image, a transparent one shows the background.
                const float value = std::clamp(v[k] + bgf[k] * (1.0f - a), 0.0f, 255.0f);
                // Values are clamped first, so adding 0.5 and truncating rounds to the nearest
                // byte.
                d[k] = uchar(value + 0.5f);
            }
        }
    }
}

} // namespace

QByteArray rmRenderBytes(const RmSource &source, int outW, int outH, const RmRect &rect, quint32 background,
                         int channels)
{
    if (outW < 1 || outH < 1)
        throw std::invalid_argument("target size");
    // Written as negated tests so that a NaN width or height is rejected too.
    if (!(rect.w > 0) || !(rect.h > 0))
        throw std::invalid_argument("rect");
    // Any value other than 4 gives 3 channels; with 4, alpha stays 255 from the background fill
    // because filterDown writes only colour.
    channels = channels == 4 ? 4 : 3;

    RmSource shrunk;
    const RmSource *src = &source;
    RmRect r = rect;
    // Shrinks first only when the crop is at least four times the output width: for example, 10000
    // to 2500 gives f = 2, and the crop rectangle is divided by f with it.
    const double fd = std::floor((r.w / outW) / 2);
    if (fd >= 2) {
        const int f = int(std::min(fd, 1e9));
        shrunk = preShrink(source, f);
        src = &shrunk;
        r = {r.x / f, r.y / f, r.w / f, r.h / f};
    }

    // The background is read as 0xRRGGBB; higher bits are ignored.
    const uchar bgc[3] = {uchar((background >> 16) & 0xFF), uchar((background >> 8) & 0xFF), uchar(background & 0xFF)};
    QByteArray out = backgroundFilled(outW, outH, channels, bgc);
    // A source without a full pixel buffer yields just the background.
    if (src->width < 1 || src->height < 1 || src->rgba.size() < qsizetype(src->width) * src->height * 4)
        return out;

    const RmAxis hx = rmAxis(src->width, outW, r.x, r.w);
    const RmAxis vy = rmAxis(src->height, outH, r.y, r.h);
    if (hx.start == hx.end || vy.start == vy.end)
        return out;

    FilteredRows rows(*src, hx);
    filterDown(rows, hx, vy, bgc, reinterpret_cast<uchar *>(out.data()), outW, channels);
    return out;
}

QImage rmRender(const RmSource &source, int targetH, const RmRect &rect, quint32 background)
{
    const QByteArray bytes = rmRenderBytes(source, kRmTargetWidth, targetH, rect, background, 3);
    // The QImage only wraps bytes, which go away on return, so copy() makes it own its pixels.
    QImage view(reinterpret_cast<const uchar *>(bytes.constData()), kRmTargetWidth, targetH, kRmTargetWidth * 3,
                QImage::Format_RGB888);
    return view.copy();
}

} // namespace core
