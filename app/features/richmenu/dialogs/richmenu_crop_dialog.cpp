/*
 * Lets the user place a fixed frame with the menu's output aspect over a source picture, then
 * prepare the cropped upload file. RichMenuCropPanel keeps the crop rectangle in source pixels.
 * Each geometry change goes through clamp, and each state change ends in refresh, which re-syncs
 * every control and repaints. CropViewport paints from the panel's state and hands back the frame
 * it computed through setFrame, which zoomTo and pan use to turn view pixels into source pixels.
 * While apply's background job runs, zoom, pan, fit and background changes are ignored and
 * CropDialogFrame refuses to close.
 */
#include "features/richmenu/dialogs/richmenu_crop_dialog.h"

#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/slider.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using core::RmBg;
using core::RmRect;

namespace richmenu {

namespace {

// Zoom is measured against the cover rectangle: 1.0 shows exactly the cover crop, and 4.0 a crop a
// quarter of its width.
constexpr double kMaxZoom = 4.0;
// The slider's integer range, mapped logarithmically between zoomMin and kMaxZoom so every step
// changes the zoom by the same ratio.
constexpr int kSliderSteps = 1000;
// Gap kept on each side between the viewport edge and the frame in frameFor.
constexpr int kViewportMargin = 28;

QString oneDecimal(double v)
{
    return QString::number(v, 'f', 1);
}

// Reads a 0xRRGGBB value; bits above the low 24 are ignored, so any alpha is dropped.
QColor rgbOf(quint32 c)
{
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

// The dialog frame: no way out while the picture is being prepared.
class CropDialogFrame : public kit::AppDialog
{
public:
    CropDialogFrame(RichMenuCropPanel *panel, const Options &o, QWidget *parent)
        : kit::AppDialog(u"裁切背景圖"_s, kit::Icon::crop, panel, o, parent), m_panel(panel)
    {
    }
    // Escape and the cancel button both arrive here. While the job runs, this returns without
    // closing, so the panel and its watcher stay alive until the job finishes.
    void reject() override
    {
        if (m_panel && m_panel->busy())
            return;
        kit::AppDialog::reject();
    }

private:
    // QPointer, so a panel deleted first reads as null here.
    QPointer<RichMenuCropPanel> m_panel;
};

} // namespace

// ---- panel

RichMenuCropPanel::RichMenuCropPanel(RichMenuCropInput input, QWidget *parent)
    : QWidget(parent), m_in(std::move(input)), m_bg(m_in.bg)
{
    m_th = models::richMenuHeight(m_in.size);
    // Floored at 1 so the default rectangles are computed from nonzero dimensions.
    const double sw = std::max(1, m_in.source.width);
    const double sh = std::max(1, m_in.source.height);
    // Cover defines zoom 1 and the fill button. Contain defines the lowest zoom and the fit-whole
    // button.
    m_cover = core::rmDefaultRect(sw, sh, m_th, core::RmFit::cover);
    m_contain = core::rmDefaultRect(sw, sh, m_th, core::RmFit::contain);
    m_grid = !m_in.areas.isEmpty();
    // A rectangle from an earlier run is reused but clamped again, since the same limits apply.
    m_rect = clamp(m_in.initialRect.value_or(m_cover));

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);

    addInfoLine(col);
    // Viewport.
    m_viewport = new CropViewport(this, this);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenH = screen ? screen->availableGeometry().height() : 900;
    // Example: 1080 available pixels gives 670, held to 560. With no screen, the fallback of 900
    // gives 490.
    m_viewport->setFixedHeight(std::clamp(screenH - 410, 240, 560));
    col->addWidget(m_viewport);

    addZoomRow(col);
    addBackgroundRow(col);
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_apply = new kit::Button(u"套用"_s, kit::Button::Variant::filled, kit::Icon::check, this);
    // Cancel is wired by showRichMenuCropDialog, which closes the dialog.
    connect(m_apply, &QAbstractButton::clicked, this, [this] { apply(); });

    // Sets the first labels, slider position and chip selection from the initial rectangle.
    refresh();
}

// Information line.
void RichMenuCropPanel::addInfoLine(QVBoxLayout *col)
{
    auto *info = new QWidget(this);
    auto *flow = new kit::FlowLayout(info, theme::space::md, theme::space::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new kit::StatusPill(
        models::richMenuSizeLabel(m_in.size) + u"  %1×%2"_s.arg(core::kRmTargetWidth).arg(m_th), kit::StatusTone::brand,
        std::nullopt, false, {}, info));
    auto *sizes = new kit::Text(u"原圖 %1×%2　→　輸出 %3×%4"_s.arg(m_in.source.width)
                                    .arg(m_in.source.height)
                                    .arg(core::kRmTargetWidth)
                                    .arg(m_th),
                                theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, info);
    flow->addWidget(sizes);
    // refresh shows either this warning or m_scaleText, never both.
    m_lowRes = new kit::StatusPill(QString(), kit::StatusTone::warning, kit::Icon::warning, false,
                                   u"建議使用寬度至少 %1 像素的圖片，輸出會比較清楚"_s.arg(1667), info);
    flow->addWidget(m_lowRes);
    m_scaleText = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, info);
    flow->addWidget(m_scaleText);
    col->addWidget(info);
}

// Zoom row.
void RichMenuCropPanel::addZoomRow(QVBoxLayout *col)
{
    auto *zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(theme::space::sm);
    m_zoomOut = new kit::IconButton(kit::Icon::remove, u"縮小"_s, this);
    // Steps by a factor of 1.25 about the frame centre; zoomTo clamps to the zoom range.
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] { zoomTo(zoom() / 1.25); });
    zoomRow->addWidget(m_zoomOut);
    m_slider = new kit::Slider(this);
    m_slider->setRange(0, kSliderSteps);
    m_slider->setAccessibleName(u"縮放"_s);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_slider->signalsBlocked())
            return;
        const double lo = std::log(zoomMin());
        const double hi = std::log(kMaxZoom);
        // Example: with zoomMin 0.5, v = 500 lands halfway between ln 0.5 and ln 4, giving a zoom
        // of about 1.41.
        zoomTo(std::exp(lo + (hi - lo) * v / kSliderSteps));
    });
    zoomRow->addWidget(m_slider, 1);
    m_zoomIn = new kit::IconButton(kit::Icon::add, u"放大"_s, this);
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] { zoomTo(zoom() * 1.25); });
    zoomRow->addWidget(m_zoomIn);
    m_zoomText = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
    m_zoomText->setFixedWidth(52);
    m_zoomText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomRow->addWidget(m_zoomText);
    zoomRow->addSpacing(theme::space::sm);
    // Each fit button calls its member through a pointer; all three are disabled together while
    // busy.
    const struct {
        QString label;
        kit::Icon icon;
        void (RichMenuCropPanel::*act)();
    } fits[] = {{u"置中"_s, kit::Icon::centerFocus, &RichMenuCropPanel::center},
                {u"填滿"_s, kit::Icon::crop, &RichMenuCropPanel::fill},
                {u"完整顯示"_s, kit::Icon::fitScreen, &RichMenuCropPanel::fitWhole}};
    for (const auto &f : fits) {
        auto *b = new kit::Button(f.label, kit::Button::Variant::outlined, f.icon, this);
        connect(b, &QAbstractButton::clicked, this, [this, act = f.act] { (this->*act)(); });
        zoomRow->addWidget(b);
        m_fitButtons << b;
    }
    col->addLayout(zoomRow);
}

// Background row.
void RichMenuCropPanel::addBackgroundRow(QVBoxLayout *col)
{
    auto *bgRow = new QHBoxLayout;
    bgRow->setSpacing(theme::space::md);
    bgRow->addWidget(new kit::Text(u"空白處底色"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    // Calling backgroundColour here also fills m_autoBg, whatever m_bg is.
    m_bgChips = new kit::ChoiceChips({{u"white"_s, u"白色"_s, std::nullopt, std::nullopt, QColor(255, 255, 255)},
                                      {u"black"_s, u"黑色"_s, std::nullopt, std::nullopt, QColor(0, 0, 0)},
                                      {u"auto"_s, u"自動"_s, std::nullopt, std::nullopt, rgbOf(backgroundColour())}},
                                     {}, kit::ChoiceChips::Mode::single, this);
    for (const QString &id : {u"white"_s, u"black"_s, u"auto"_s})
        m_bgChips->chip(id)->setShowsTick(false);
    // `auto` worked out above for its swatch; the choice shows the given one.
    m_bgChips->chip(u"auto"_s)->setDot(rgbOf(*m_autoBg));
    connect(m_bgChips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
        // Deselecting the only chip gives an empty list. refresh then reselects the chip for m_bg,
        // so one chip always stays selected.
        if (ids.isEmpty()) {
            refresh();
            return;
        }
        // Any id other than black or auto maps to white.
        setBg(ids.first() == u"black"_s ? RmBg::black : ids.first() == u"auto"_s ? RmBg::auto_ : RmBg::white);
    });
    bgRow->addWidget(m_bgChips);
    bgRow->addWidget(new kit::InlineHelp(
        u"「完整顯示」或圖片比框小時，框內沒有圖片的地方會填這個顏色；透明的 PNG 也會填上這個顏色。「自動」取圖片邊緣的平均色。"_s,
        16, this));
    bgRow->addStretch(1);
    // The chip exists only when there are areas; refresh checks it for null.
    if (!m_in.areas.isEmpty()) {
        m_gridChip = new kit::ChoiceChip(u"顯示按鈕區塊"_s, std::nullopt, kit::Icon::grid, this);
        m_gridChip->setChecked(m_grid);
        connect(m_gridChip, &QAbstractButton::toggled, this, [this](bool on) { setGrid(on); });
        bgRow->addWidget(m_gridChip);
    }
    col->addLayout(bgRow);
}

// Width is held between a quarter of the cover width and the contain width, and height is
// re-derived to keep the output aspect. The rectangle is resized about its centre, then moved so
// the picture fills the frame on each axis where it can. On an axis where the rectangle is larger,
// the rectangle must enclose the picture instead.
RmRect RichMenuCropPanel::clamp(const RmRect &r) const
{
    const double sw = m_in.source.width;
    const double sh = m_in.source.height;
    const double w = std::clamp(r.w, m_cover.w / 4, std::max(m_cover.w / 4, m_contain.w));
    const double h = m_th * w / core::kRmTargetWidth;
    double x = r.x + r.w / 2 - w / 2;
    double y = r.y + r.h / 2 - h / 2;
    // Example: a 1000 wide source and w = 1250 allow x only from -250 to 0, so the picture never
    // leaves the frame's width.
    x = w > sw ? std::clamp(x, sw - w, 0.0) : std::clamp(x, 0.0, sw - w);
    y = h > sh ? std::clamp(y, sh - h, 0.0) : std::clamp(y, 0.0, sh - h);
    return {x, y, w, h};
}

double RichMenuCropPanel::zoom() const
{
    // Above 1 the crop is tighter than cover; below 1 it shows more than cover.
    return m_cover.w / m_rect.w;
}

double RichMenuCropPanel::zoomMin() const
{
    // Example: cover 800 wide and contain 1600 wide give 0.5. The cap at 1 keeps zoom 1 reachable.
    return std::min(m_cover.w / m_contain.w, 1.0);
}

bool RichMenuCropPanel::letterboxed() const
{
    // A half-pixel tolerance keeps rounding at the edges from counting as empty frame.
    return m_rect.x < -0.5 || m_rect.y < -0.5 || m_rect.x + m_rect.w > m_in.source.width + 0.5 ||
           m_rect.y + m_rect.h > m_in.source.height + 0.5;
}

// Not const because the auto colour is computed once and cached. White and black go through
// rmBackgroundColor on every call.
quint32 RichMenuCropPanel::backgroundColour()
{
    if (m_bg == RmBg::auto_ || !m_autoBg) {
        if (!m_autoBg)
            m_autoBg = core::rmBackgroundColor(m_in.source, RmBg::auto_, core::kRmTargetWidth, m_th);
        if (m_bg == RmBg::auto_)
            return *m_autoBg;
    }
    return core::rmBackgroundColor(m_in.source, m_bg);
}

// Maps the focal point to source coordinates (px, py) at the current scale, then places the
// new-width rectangle so the same source point stays under the focal point. Example: cover 1000,
// rect.w 1000 and frame width 500 give k = 2. A focal point 100 past the frame's left edge is px =
// x + 200. Zooming to 2 gives nw = 500 and k2 = 1, so the new x is the old x + 100.
void RichMenuCropPanel::zoomTo(double z, std::optional<QPointF> focal)
{
    if (m_busy)
        return;
    const QPointF f = focal.value_or(m_frame.center());
    // Before the first layout the frame is empty; 1 avoids dividing by zero.
    const double fw = m_frame.width() > 0 ? m_frame.width() : 1.0;
    const double k = m_rect.w / fw;
    const double px = m_rect.x + (f.x() - m_frame.left()) * k;
    const double py = m_rect.y + (f.y() - m_frame.top()) * k;
    const double zz = std::clamp(z, zoomMin(), kMaxZoom);
    const double nw = m_cover.w / zz;
    const double k2 = nw / fw;
    // clamp may shift the result, so the focal point stays fixed only while no edge is reached.
    m_rect = clamp({px - (f.x() - m_frame.left()) * k2, py - (f.y() - m_frame.top()) * k2, nw,
                    m_th * nw / core::kRmTargetWidth});
    refresh();
}

void RichMenuCropPanel::pan(QPointF delta)
{
    // Ignored until the viewport has reported a frame.
    if (m_busy || m_frame.width() <= 0)
        return;
    const double k = m_rect.w / m_frame.width();
    // The view delta is scaled to source pixels and subtracted, so the picture follows the
    // pointer.
    m_rect = clamp({m_rect.x - delta.x() * k, m_rect.y - delta.y() * k, m_rect.w, m_rect.h});
    refresh();
}

void RichMenuCropPanel::center()
{
    if (m_busy)
        return;
    // Keeps the current size and centres it on the source; clamp may still move it when it is
    // larger than the source.
    m_rect = clamp({(m_in.source.width - m_rect.w) / 2, (m_in.source.height - m_rect.h) / 2, m_rect.w, m_rect.h});
    refresh();
}

void RichMenuCropPanel::fill()
{
    if (m_busy)
        return;
    m_rect = clamp(m_cover);
    refresh();
}

void RichMenuCropPanel::fitWhole()
{
    if (m_busy)
        return;
    m_rect = clamp(m_contain);
    refresh();
}

void RichMenuCropPanel::setBg(RmBg bg)
{
    if (m_busy)
        return;
    m_bg = bg;
    refresh();
}

void RichMenuCropPanel::setGrid(bool on)
{
    // The grid cannot be turned on for a page without areas.
    m_grid = on && !m_in.areas.isEmpty();
    refresh();
}

void RichMenuCropPanel::apply()
{
    if (m_busy)
        return;
    m_busy = true;
    m_error.clear();
    refresh();
    auto *watcher = new QFutureWatcher<core::RmPrepResult>(this);
    m_job = watcher;
    // The job runs with these copies, and the same copies are reported with its result, so the
    // outcome describes exactly what was prepared.
    const RmRect rect = m_rect;
    const RmBg bg = m_bg;
    connect(watcher, &QFutureWatcher<core::RmPrepResult>::finished, this, [this, watcher, rect, bg] {
        // Deferred deletion keeps the watcher and its future readable for the rest of this slot.
        watcher->deleteLater();
        const QString failure = core::rmFailureText(watcher->future(), u"處理圖片時發生錯誤："_s);
        m_busy = false;
        // If the panel has been hidden, the result is dropped without calling onApplied. An empty
        // failure then leaves no error shown.
        if (failure.isEmpty() && isVisible()) {
            refresh();
            if (onApplied)
                onApplied({rect, bg, watcher->future().result()});
            return;
        }
        m_error = failure;
        refresh();
    });
    // The future is attached after connecting, so finished cannot fire before the slot exists.
    watcher->setFuture(core::prepareRichMenuSourceAsync(m_in.source, m_th, m_in.fileBytes, bg, rect));
}

void RichMenuCropPanel::refresh()
{
    // Output pixels per source pixel. Example: a rectangle two-thirds of the output width gives
    // 1.5, the threshold for the warning.
    const double s = core::kRmTargetWidth / m_rect.w;
    if (s > 1.5) {
        m_lowRes->setLabel(u"圖片解析度偏低，放大後可能模糊（放大 %1 倍）"_s.arg(oneDecimal(s)));
        m_lowRes->show();
        m_scaleText->hide();
    } else {
        m_lowRes->hide();
        // Exactly 1.0 falls through to the shrink wording.
        m_scaleText->setText(s > 1.001 ? u"放大 %1 倍"_s.arg(oneDecimal(s)) : u"縮小 %1 倍"_s.arg(oneDecimal(1 / s)));
        m_scaleText->show();
    }
    const double z = zoom();
    // The small epsilons disable each button when the zoom sits at its limit give or take floating
    // rounding.
    m_zoomOut->setEnabled(!m_busy && z > zoomMin() + 0.000001);
    m_zoomIn->setEnabled(!m_busy && z < 3.999999);
    {
        // Blocked, so the rounded slider position is not fed back through zoomTo to snap the
        // rectangle to a slider step.
        const QSignalBlocker block(m_slider);
        const double lo = std::log(zoomMin());
        const double hi = std::log(kMaxZoom);
        const double v = std::log(std::clamp(z, zoomMin(), kMaxZoom));
        // The hi > lo test avoids dividing by zero when the two limits match.
        m_slider->setValue(hi > lo ? int(std::lround((v - lo) / (hi - lo) * kSliderSteps)) : 0);
    }
    m_slider->setEnabled(!m_busy);
    m_zoomText->setText(u"%1%"_s.arg(std::lround(z * 100)));
    for (kit::Button *b : std::as_const(m_fitButtons))
        b->setEnabled(!m_busy);
    m_bgChips->setSelected({m_bg == RmBg::black ? u"black"_s : m_bg == RmBg::auto_ ? u"auto"_s : u"white"_s});
    m_bgChips->setEnabled(!m_busy);
    if (m_gridChip) {
        const QSignalBlocker block(m_gridChip);
        m_gridChip->setChecked(m_grid);
    }
    m_errorBox->setMessage(m_error);
    m_errorBox->setVisible(!m_error.isEmpty());
    m_cancel->setEnabled(!m_busy);
    m_apply->setText(m_busy ? u"處理中…"_s : u"套用"_s);
    m_apply->setBusy(m_busy);
    // The close button is hidden while busy, and only once the panel sits inside an AppDialog.
    if (auto *dialog = qobject_cast<kit::AppDialog *>(window()); dialog && dialog->closeButton())
        dialog->closeButton()->setVisible(!m_busy);
    m_viewport->setCursor(m_busy ? Qt::WaitCursor : Qt::SizeAllCursor);
    m_viewport->update();
}

// ---- viewport

CropViewport::CropViewport(RichMenuCropPanel *panel, QWidget *parent) : QWidget(parent), m_panel(panel)
{
    setMinimumWidth(240);
    setAttribute(Qt::WA_OpaquePaintEvent);
    grabGesture(Qt::PinchGesture);
    // The timer runs constantly but advances the phase only while busy. Sixty phases at 33 ms make
    // one sweep in about two seconds.
    auto *sweep = new QTimer(this);
    sweep->setInterval(33);
    connect(sweep, &QTimer::timeout, this, [this] {
        if (!m_panel->busy())
            return;
        m_phase = (m_phase + 1) % 60;
        update();
    });
    sweep->start();
}

// The largest rectangle of the output aspect that fits inside the margins, centred. Example: for
// an aspect of 2 in a 900×560 viewport, width is limited to 844 and height to 504. That gives an
// 844×422 frame at (28, 69).
QRectF CropViewport::frameFor(QSizeF v, int th)
{
    const double aspect = double(core::kRmTargetWidth) / th;
    const double w = std::max(0.0, std::min(v.width() - 2 * kViewportMargin, (v.height() - 2 * kViewportMargin) * aspect));
    const double h = w / aspect;
    return {(v.width() - w) / 2, (v.height() - h) / 2, w, h};
}

void CropViewport::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the panel's frame current for input that arrives before the next paint.
    m_panel->setFrame(frameFor(size(), m_panel->targetHeight()));
}

void CropViewport::paintEvent(QPaintEvent *)
{
    // Counted for paintCount.
    ++m_paints;
    const QRectF frame = frameFor(size(), m_panel->targetHeight());
    m_panel->setFrame(frame);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor(0x26, 0x28, 0x2B));
    p.fillRect(frame, rgbOf(m_panel->backgroundColour()));

    // The picture, stretched from its preview to the source's size in view pixels.
    const RmRect &r = m_panel->rect();
    if (r.w > 0 && !m_panel->picture().isNull()) {
        // a is view pixels per source pixel. The image origin is offset so that source point (r.x,
        // r.y) lands on the frame's top-left corner.
        const double a = frame.width() / r.w;
        const QSize src = m_panel->sourceSize();
        p.drawImage(QRectF(frame.left() - r.x * a, frame.top() - r.y * a, src.width() * a, src.height() * a),
                    m_panel->picture());
    }

    // Everything outside the frame dimmed, then the guides and the frame.
    QPainterPath dim;
    // Odd-even filling leaves the frame as a hole, so only the outside is dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(frame);
    p.fillPath(dim, QColor(0, 0, 0, 153));
    if (m_panel->grid()) {
        const int th = m_panel->targetHeight();
        QFont badgeFont = theme::font(theme::TextStyle::labelSmall, 12, 600);
        p.setFont(badgeFont);
        const QFontMetricsF fm(badgeFont);
        int n = 0;
        for (const models::RichMenuArea &area : m_panel->areas()) {
            ++n;
            // Area coordinates are in output pixels (target width by th), scaled into the frame
            // and inset by 0.6 so the strokes stay inside each box.
            const QRectF box = QRectF(frame.left() + area.x * frame.width() / core::kRmTargetWidth,
                                      frame.top() + area.y * frame.height() / th,
                                      area.w * frame.width() / core::kRmTargetWidth, area.h * frame.height() / th)
                                   .adjusted(0.6, 0.6, -0.6, -0.6);
            p.setBrush(Qt::NoBrush);
            // A dark 3-pixel stroke under a thin white one keeps outlines visible on both light
            // and dark pictures.
            p.setPen(QPen(QColor(0, 0, 0, 85), 3));
            p.drawRect(box);
            p.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
            p.drawRect(box);
            // Badges are numbered from 1 in the order of the areas.
            const QString label = QString::number(n);
            const QRectF badge(box.left() + 5, box.top() + 5, std::max(18.0, fm.horizontalAdvance(label) + 8), 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 153));
            p.drawRoundedRect(badge, 9, 9);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, label);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(frame);

    // Not shown while busy, when the veil covers the view.
    if (m_panel->letterboxed() && !m_panel->busy()) {
        p.setFont(theme::font(theme::TextStyle::bodySmall, 12));
        QColor hint(Qt::white);
        hint.setAlphaF(0.8);
        p.setPen(hint);
        const QFontMetricsF fm(p.font());
        p.drawText(QPointF(frame.left(), frame.bottom() + 6 + fm.ascent()), u"框內沒有圖片的地方會填入底色"_s);
    }
    if (m_panel->busy()) {
        p.fillRect(rect(), QColor(0, 0, 0, 136));
        const QPointF c = QRectF(rect()).center();
        const QRectF track(c.x() - 110, c.y() - 14, 220, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(track, 2, 2);
        const double seg = 70;
        // Phase 0 puts the segment wholly left of the track and phase 59 at its right end.
        // intersected trims the parts outside the track.
        const double x = track.left() - seg + (track.width() + seg) * (m_phase / 59.0);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(x, track.top(), seg, track.height()).intersected(track), 2, 2);
        p.setPen(Qt::white);
        p.setFont(theme::font(theme::TextStyle::bodyMedium, 14));
        p.drawText(QRectF(rect().left(), c.y(), width(), 28), Qt::AlignHCenter | Qt::AlignTop,
                   u"正在輸出並壓縮圖片…"_s);
    }
}

void CropViewport::wheelEvent(QWheelEvent *event)
{
    const double dy = event->angleDelta().y();
    if (dy != 0)
        m_panel->zoomTo(m_panel->zoom() * std::exp(-dy / 400.0), event->position());
    event->accept();
}

void CropViewport::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a drag; other buttons are accepted but do nothing.
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->position();
    event->accept();
}

void CropViewport::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    const QPointF now = event->position();
    // Pans by the step since the last event, then moves the anchor forward so steps do not add up.
    m_panel->pan(now - *m_dragFrom);
    m_dragFrom = now;
}

void CropViewport::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button release ends the drag.
    m_dragFrom.reset();
    event->accept();
}

bool CropViewport::event(QEvent *event)
{
    // Touch pinch: the picture follows the fingers' centre, then scales about it.
    if (event->type() == QEvent::Gesture) {
        auto *ge = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
            // Zoom is computed from the total scale against the width at the start, not compounded
            // per event. Example: start width 800 and a total factor of 2 target a width of 400.
            if (pinch->state() == Qt::GestureStarted)
                m_pinchStartWidth = m_panel->rect().w;
            const QPointF centre = mapFromGlobal(pinch->centerPoint());
            const QPointF last = mapFromGlobal(pinch->lastCenterPoint());
            // The start event applies no pan; each later event moves by the centre's step since
            // the previous one.
            if (pinch->state() != Qt::GestureStarted)
                m_panel->pan(centre - last);
            if (pinch->totalScaleFactor() != 1 && m_pinchStartWidth > 0)
                m_panel->zoomTo(m_panel->coverRect().w / (m_pinchStartWidth / pinch->totalScaleFactor()), centre);
            ge->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // Each native event's value is treated as a relative change, multiplied onto the
            // current zoom about the gesture position.
            m_panel->zoomTo(m_panel->zoom() * (1 + g->value()), mapFromGlobal(g->globalPosition()));
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- entry point

kit::AppDialog *showRichMenuCropDialog(QWidget *context, RichMenuCropInput input,
                                       std::function<void(const std::optional<RmCropOutcome> &)> done)
{
    auto *panel = new RichMenuCropPanel(std::move(input));
    kit::AppDialog::Options o;
    o.subtitle = u"拖曳移動圖片，用滑鼠滾輪或觸控板雙指縮放，把要顯示的部分放進框內"_s;
    o.group = u"line"_s;
    o.width = 900;
    o.scrollable = false;
    o.actions = {panel->cancelButton(), panel->applyButton()};
    // Parented to the context's window, so the dialog sits over that window.
    auto *dialog = new CropDialogFrame(panel, o, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(panel->applyButton());
    // Shared by both lambdas. It stays empty unless onApplied ran, so cancelling reports no
    // outcome.
    auto outcome = std::make_shared<std::optional<RmCropOutcome>>();
    QObject::connect(panel->cancelButton(), &QAbstractButton::clicked, dialog, [dialog] { dialog->reject(); });
    panel->onApplied = [dialog, outcome](const RmCropOutcome &o2) {
        *outcome = o2;
        dialog->accept();
    };
    // With a context, the finished connection dies with it, so done is not called after the
    // context is destroyed.
    QObject *guard = context ? static_cast<QObject *>(context) : dialog;
    QObject::connect(dialog, &QDialog::finished, guard, [outcome, done = std::move(done)](int) {
        if (done)
            done(*outcome);
    });
    // open shows the dialog window-modal and returns immediately; the result arrives through done.
    dialog->open();
    return dialog;
}

} // namespace richmenu
