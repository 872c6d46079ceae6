#pragma once

// Turns any picture the user picks into what LINE takes as a rich-menu
// background: PNG or JPEG, 2500 wide, the page's height, at most 1 MiB.
// Decoding, the crop or frame, the background fill, our own two-stage
// resampler and the encoding ladder all live here; the dialogs only order
// the steps. Everything is a value; the Async forms run one background job
// on copies of their inputs.

#include "features/richmenu/data/richmenu_models.h"

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {

inline constexpr int kRmTargetWidth = 2500;
inline constexpr qint64 kRmLineLimit = 1048576;
// The largest integer not above 0.98 × the limit: room for LINE's own count.
inline constexpr qint64 kRmBudget = 1027604;
inline constexpr qint64 kRmMaxPixels = 60000000;
inline constexpr int kRmPreviewMax = 1600;
inline constexpr int kRmLadder[10] = {92, 85, 78, 71, 64, 57, 50, 45, 40, 35};

// A decoded picture: 8-bit RGBA rows from the top, no gap between rows.
struct RmSource
{
    int width = 0;
    int height = 0;
    QByteArray rgba;
    bool hasAlpha = false;
    QString format = QStringLiteral("other");
};

// A crop rectangle in source pixels; it may reach outside the source.
struct RmRect
{
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const RmRect &) const = default;
    QString toString() const;
};
size_t qHash(const RmRect &r, size_t seed = 0);

enum class RmFit { cover, contain };
// `auto_`: the average colour of the picture's edges.
enum class RmBg { white, black, auto_ };

// A failure caused by the picture itself; its text goes to the user as is.
class RmImageException : public QException
{
public:
    explicit RmImageException(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return "RmImageException"; }
    void raise() const override { throw *this; }
    RmImageException *clone() const override { return new RmImageException(*this); }

private:
    QString m_message;
};

struct RmPrepInfo
{
    qint64 sourceBytes = 0;
    int width = 0;
    int height = 0;
    qint64 bytes = 0;
    QString mime;
    bool passthrough = false;
    bool resized = false;
    bool letterboxed = false;
    bool alphaFilled = false;
    std::optional<int> quality;
    qint64 limitBytes = kRmLineLimit;

    QStringList notes() const;
    QString note() const;
};

struct RmPrepResult
{
    QByteArray bytes;
    QString mime;
    RmPrepInfo info;
    models::ImageHeader header() const;
};

struct RmDecoded
{
    RmSource source;
    int previewW = 0;
    int previewH = 0;
    QByteArray previewRgba; // every alpha 255
};

struct RmPreview
{
    int width = 0;
    int height = 0;
    QByteArray rgba;
};

// The resampling plan of one axis (exposed for tests).
struct RmAxis
{
    int taps = 0;
    QList<qint32> index;
    QList<float> weight;
    int start = 0;
    int end = 0;
};
RmAxis rmAxis(int length, int outLength, double offset, double span);

// Pixels handed to an encoder: 3 (RGB) or 4 (RGBA, alpha ignored by JPEG) channels.
struct RmPixels
{
    int width = 0;
    int height = 0;
    int channels = 3;
    QByteArray data;
};

// The two encoders the ladder calls; tests swap in fakes.
struct RmEncoder
{
    std::function<QByteArray(const RmPixels &)> png;
    std::function<QByteArray(const RmPixels &, int quality, bool chroma444)> jpeg;
    static RmEncoder standard();
};

struct RmEncoded
{
    QByteArray bytes;
    QString mime;
    std::optional<int> quality;
};

// PNG first when asked and within the budget, else JPEG down the quality
// ladder, skipping a rung after a result far over the budget. Fails with
// RmImageException when even the last rung is too large.
RmEncoded rmEncodeWithinBudget(const RmPixels &pixels, bool tryPng, const RmEncoder &encoder);

// Qt's process-wide decode allocation limit, raised to what the largest
// picture we accept needs and no further. Idempotent.
void rmApplyAllocationLimit();

RmSource decodeRichMenuSource(const QByteArray &bytes);
QFuture<RmDecoded> decodeRichMenuSourceAsync(const QByteArray &bytes);
RmSource rmSourceFromImage(const QImage &image, const QString &format);
RmSource rmSourceFromRgba(int width, int height, const QByteArray &rgba, const QString &format = QStringLiteral("other"));
RmPreview rmPreview(const RmSource &source);
QFuture<RmDecoded> rmPreviewAsync(const RmSource &source);
RmRect rmDefaultRect(double sourceW, double sourceH, int targetH, RmFit fit);
// 0xRRGGBB.
quint32 rmBackgroundColor(const RmSource &source, RmBg bg, std::optional<int> targetW = std::nullopt,
                          std::optional<int> targetH = std::nullopt);
// Throws std::invalid_argument for a size below 1 or an empty rectangle.
QByteArray rmRenderBytes(const RmSource &source, int outW, int outH, const RmRect &rect, quint32 background,
                         int channels = 3);
QImage rmRender(const RmSource &source, int targetH, const RmRect &rect, quint32 background);

RmPrepResult prepareRichMenuSource(const RmSource &source, int targetH, RmBg bg,
                                   const std::optional<RmRect> &cropRect = std::nullopt,
                                   const std::optional<QByteArray> &fileBytes = std::nullopt,
                                   const RmEncoder &encoder = RmEncoder::standard());
QFuture<RmPrepResult> prepareRichMenuSourceAsync(const RmSource &source, int targetH,
                                                 const std::optional<QByteArray> &fileBytes = std::nullopt,
                                                 RmBg bg = RmBg::white,
                                                 const std::optional<RmRect> &cropRect = std::nullopt);
// A file that already fits is used unchanged once it decodes to its end;
// a PNG or JPEG cut short fails with the damaged-file message.
RmPrepResult prepareRichMenuImage(const QByteArray &bytes, int targetH);
// Throws RmImageException when a PNG or JPEG does not decode to its end (a
// JPEG cut short still shows its top half, and LINE would show that).
void rmCheckWhole(const QByteArray &bytes);

// A picture for the screen in a 32-bit format: Qt scales 1-bit and palette
// pictures in their own format, which turns a flat colour into dots.
QImage rmDisplayImage(QImage image);
// Bytes decoded and smoothly scaled to `size` for the screen (the natural
// size when `size` is empty); null when they do not decode.
QImage rmDisplayPicture(const QByteArray &bytes, QSize size);

// The user text of a finished job's failure: an RmImageException's own
// message, else prefix + the failure's text. Empty when the job succeeded.
template <typename T>
QString rmFailureText(QFuture<T> future, const QString &prefix);
QString rmFailureTextOf(const std::exception_ptr &failure, const QString &prefix);

template <typename T>
QString rmFailureText(QFuture<T> future, const QString &prefix)
{
    try {
        future.waitForFinished();
        if (future.isCanceled() || future.resultCount() == 0)
            return prefix + QStringLiteral("工作已中止");
        return {};
    } catch (...) {
        return rmFailureTextOf(std::current_exception(), prefix);
    }
}

} // namespace core
