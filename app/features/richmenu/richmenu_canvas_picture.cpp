// The canvas's background: the page's picture decoded and fitted to the view
// off the UI thread, the fitted copies kept for pages shown again, and the
// ground shown while it loads or when there is none.
#include "features/richmenu/richmenu_canvas.h"

#include "features/richmenu/data/richmenu_image.h"
#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace models;
using theme::AppTheme;

namespace richmenu {

void RichMenuCanvas::rebuildBackground()
{
    m_backgroundDirty = true;
    m_pictureBroken = false;
    m_decoded = QImage();
    m_decoding = m_in.imageBytes.has_value();
    if (!m_decoding) {
        ++m_decodeGen;
        return;
    }
    // A page shown before at this scale comes back at once, so going
    // through the pages does not show each as a spinner first.
    const QSize box = (pageRect().size() * devicePixelRatioF()).toSize();
    for (qsizetype i = 0; i < m_fitted.size(); ++i) {
        const Fitted &f = m_fitted.at(i);
        if (f.box != box || f.bytes != *m_in.imageBytes)
            continue;
        ++m_decodeGen;  // an older decode still under way is not wanted now
        m_decoded = f.image;
        m_natural = f.natural;
        m_scaledFor = box;
        m_decoding = false;
        m_rescaling = false;
        m_fitted.move(i, 0);
        return;
    }
    decodePicture(false);
}

void RichMenuCanvas::keepFitted(const QByteArray &bytes, QSize box, const QImage &image, QSize natural)
{
    // Copies made for another scale will not be shown again.
    m_fitted.removeIf([&](const Fitted &f) { return f.box != box || f.bytes == bytes; });
    m_fitted.prepend({bytes, box, image, natural});
    qint64 kept = 0;
    for (qsizetype i = 0; i < m_fitted.size(); ++i) {
        kept += m_fitted.at(i).image.sizeInBytes();
        if (i > 0 && (i >= kFittedKept || kept > kFittedBytes)) {
            m_fitted.resize(i);
            break;
        }
    }
}

namespace {

struct FittedPicture
{
    QImage image;
    QSize natural;
};

// The picture fitted into box (device pixels), never enlarged.
FittedPicture fitPicture(const QByteArray &bytes, QSize box)
{
    QImage image = core::rmDisplayImage(QImage::fromData(bytes));
    if (image.isNull())
        return {};
    const QSize natural = image.size();
    const QSize fit = natural.scaled(box, Qt::KeepAspectRatio);
    if (!box.isEmpty() && fit.width() < natural.width())
        image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {image, natural};
}

} // namespace

void RichMenuCanvas::decodePicture(bool rescale)
{
    const int gen = ++m_decodeGen;
    const QSize box = (pageRect().size() * devicePixelRatioF()).toSize();
    m_rescaling = rescale;
    const QByteArray bytes = *m_in.imageBytes;
    auto *watcher = new QFutureWatcher<FittedPicture>(this);
    connect(watcher, &QFutureWatcher<FittedPicture>::finished, this, [this, watcher, gen, box, bytes] {
        watcher->deleteLater();
        if (gen != m_decodeGen)
            return;
        const FittedPicture fitted = watcher->result();
        m_decoded = fitted.image;
        m_natural = fitted.natural;
        m_scaledFor = box;
        m_pictureBroken = m_decoded.isNull();
        if (!m_decoded.isNull())
            keepFitted(bytes, box, m_decoded, m_natural);
        m_decoding = false;
        m_rescaling = false;
        m_backgroundDirty = true;
        QWidget::update();
    });
    watcher->setFuture(QtConcurrent::run([bytes, box] { return fitPicture(bytes, box); }));
}

QPixmap RichMenuCanvas::placeholder(const QString &text) const
{
    const auto &sc = AppTheme::scheme();
    const QRectF page = pageRect();
    const qreal dpr = devicePixelRatioF();
    QPixmap pm((page.size() * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(sc.surface);
    QPainter p(&pm);
    p.setPen(QPen(theme::withAlpha(sc.outlineVariant, 0.5), 1));
    for (int x = 250; x <= 2250; x += 250)
        p.drawLine(QPointF(x * m_scale, 0), QPointF(x * m_scale, page.height()));
    for (int y = 250; y < pageHeight(); y += 250)
        p.drawLine(QPointF(0, y * m_scale), QPointF(page.width(), y * m_scale));
    const QString caption = text + QStringLiteral("・PNG / JPEG・%1 × %2・1 MB 內").arg(kRichMenuWidth).arg(pageHeight());
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double contentW = 16 + 6 + fm.horizontalAdvance(caption);
    const double room = page.width() - 24;
    const double shrink = contentW > room ? std::max(0.4, room / contentW) : 1.0;
    p.translate(page.width() - 12 - contentW * shrink, page.height() - 12 - 16 * shrink);
    p.scale(shrink, shrink);
    kit::paintIcon(&p, QRectF(0, 0, 16, 16), kit::Icon::cloudUpload, sc.onSurfaceVariant);
    p.setPen(sc.onSurfaceVariant);
    p.drawText(QRectF(22, 0, fm.horizontalAdvance(caption) + 2, 16), Qt::AlignVCenter | Qt::AlignLeft, caption);
    return pm;
}

void RichMenuCanvas::makeBackground(const QRectF &page)
{
    const auto &sc = AppTheme::scheme();
    m_backgroundDirty = false;
    m_background = QPixmap();
    if (!m_decoded.isNull()) {
        // Made once per picture and scale; hover and drags reuse the pixmap.
        const qreal dpr = devicePixelRatioF();
        QPixmap pm((page.size() * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(sc.surface);
        QPainter bp(&pm);
        const QSizeF fit = QSizeF(m_natural).scaled(page.size(), Qt::KeepAspectRatio);
        const QSizeF shown = fit.width() > m_natural.width() ? QSizeF(m_natural) : fit;
        const QRectF target(QPointF((page.width() - shown.width()) / 2, (page.height() - shown.height()) / 2),
                            shown);
        // At another scale the copy at hand is stretched until the
        // worker thread brings one made for it.
        const QSize box = (page.size() * dpr).toSize();
        if (box != m_scaledFor && m_in.imageBytes && !m_rescaling)
            decodePicture(true);
        bp.drawImage(target, m_decoded);
        bp.end();
        m_background = pm;
    }
    const bool waiting = m_decoding || (m_in.imageLoading && !m_in.imageBytes);
    m_waitingGround = m_background.isNull() && waiting;
    if (m_waitingGround) {
        // A plain ground under the spinner, kept like a picture so the
        // areas over it are drawn once too.
        const qreal dpr = devicePixelRatioF();
        QPixmap pm((page.size() * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(sc.surfaceContainerHighest);
        m_background = pm;
    } else if (m_background.isNull()) {
        m_background = placeholder(m_pictureBroken ? QStringLiteral("背景圖無法顯示") : QStringLiteral("尚未上傳背景圖"));
    }
}

} // namespace richmenu
