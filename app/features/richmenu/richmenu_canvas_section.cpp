/*
 * Builds the editing column for one rich-menu page: an area toolbar, the canvas, a prompt for an
 * empty page and a status line, all drawn over a dotted background that the widget paints itself.
 * The constructor connects the canvas and toolbar callbacks to RichMenuPageState. present()
 * re-reads that state, pushes it into the child widgets and changes only what differs from the
 * last call. In the wide layout the canvas stretches to fill the height; in the narrow one
 * fitCanvas gives it a fixed height that matches the page's shape, and resizeEvent runs it again.
 * The background is cached in two pixmaps, a one-dot tile and the full stage, and each is rebuilt
 * only when its inputs change.
 */
#include "features/richmenu/richmenu_canvas_section.h"

#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_canvas.h"
#include "features/richmenu/richmenu_page_state.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

// Margins of the column layout. fitCanvas reads them back through layout()->contentsMargins() when
// it works out the narrow height.
constexpr int kCanvasPadX = theme::space::lg;
constexpr int kPadTop = theme::space::xs;
constexpr int kPadBottom = theme::space::md;
constexpr int kStatusIcon = theme::size::iconSmall;
// The canvas never shrinks below this in the wide layout.
constexpr int kMinCanvasHeight = 160;

// Each hint is built once as a function-local static, so present() can compare the label's text
// against it and keep a pointer to it.
const QString &lockedHint()
{
    static const QString text = u"點選區塊可查看按鈕設定"_s;
    return text;
}

const QString &drawHint()
{
    static const QString text = u"繪製模式：在畫布上拖曳框出新區塊（Esc 或 V 回到選取）"_s;
    return text;
}

const QString &selectHint()
{
    static const QString text = core::kbd(u"Shift 點選加選・空白處拖曳框選・拉把手縮放・方向鍵微調・⌘D 複製・Delete 刪除"_s);
    return text;
}

} // namespace

RmCanvasSection::RmCanvasSection(RichMenuPageState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // The constructor creates every child once. present() later only updates their contents and
    // visibility.
    setObjectName(u"rmCanvasSection"_s);
    // The stage covers every pixel: what lies behind is not painted under each canvas repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(kCanvasPadX, kPadTop, kCanvasPadX, kPadBottom);
    col->setSpacing(0);

    m_toolbar = new RichMenuAreaToolbar(this);
    col->addWidget(m_toolbar, 0, Qt::AlignHCenter);

    m_canvas = new RichMenuCanvas(this);
    m_canvas->setObjectName(u"rmCanvas"_s);
    col->addWidget(m_canvas, 1);

    // The empty page's prompt: the grid generator or the draw tool.
    m_prompt = new QWidget(this);
    m_prompt->setObjectName(u"rmEmptyPrompt"_s);
    // A flow layout lets the question and the two buttons wrap onto more lines in a narrow column.
    auto *flow = new kit::FlowLayout(m_prompt, theme::space::sm, theme::space::sm, Qt::AlignHCenter);
    flow->setContentsMargins(0, theme::space::xs, 0, theme::space::sm);
    auto *ask = new kit::Text(u"這頁還沒有按鈕區塊："_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant,
                              m_prompt);
    // Giving the question the button height keeps it level with the buttons on the same flow row.
    ask->setMinimumHeight(kit::Button::kHeight);
    flow->addWidget(ask);
    auto *grid = new kit::Button(u"用格線產生器"_s, kit::Button::Variant::filled, kit::Icon::grid, m_prompt);
    grid->setObjectName(u"rmPromptGrid"_s);
    connect(grid, &QAbstractButton::clicked, this, [this] { m_state->openGrid(); });
    flow->addWidget(grid);
    auto *ownDraw = new kit::Button(u"自己畫"_s, kit::Button::Variant::outlined, kit::Icon::frame, m_prompt);
    ownDraw->setObjectName(u"rmPromptDraw"_s);
    connect(ownDraw, &QAbstractButton::clicked, this, [this] { m_state->setDrawMode(true); });
    flow->addWidget(ownDraw);
    // Hidden until present() finds an unlocked page with no areas.
    m_prompt->hide();
    col->addWidget(m_prompt);

    // The status line: what the pointer does here, and the area count.
    auto *status = new QWidget(this);
    status->setObjectName(u"rmCanvasStatus"_s);
    auto *line = new QHBoxLayout(status);
    line->setContentsMargins(theme::space::xs, theme::space::xsSm, theme::space::xs, 0);
    line->setSpacing(theme::space::sm);
    m_hintIcon = new kit::IconView(kit::Icon::mouse, kStatusIcon, theme::colorOf(theme::Role::textFaint), status);
    line->addWidget(m_hintIcon);
    m_hint = new kit::ElidedText(selectHint(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, status);
    m_hint->setObjectName(u"rmCanvasHint"_s);
    // The Ignored horizontal policy lets a long hint be cut short by the elided label instead of
    // widening the section.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_hint, 1);
    // The UI face's figures are of equal width, so the counter keeps its place.
    m_counter = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, status);
    m_counter->setObjectName(u"rmCanvasCounter"_s);
    line->addWidget(m_counter);
    col->addWidget(status);

    // The callbacks capture the state pointer, not this, and forward each user action to the page
    // state. present() later reflects the result.
    RichMenuPageState *s = m_state;
    m_canvas->onSelectionChanged = [s](const QList<int> &sel) { s->setSelection(sel); };
    m_canvas->onAreasChanged = [s](const models::RichMenuAreas &areas, const QString &label,
                                   const std::optional<QString> &key) { s->commitAreas(areas, label, key); };
    m_canvas->onAreaDrawn = [s](const models::RichMenuArea &area) { s->addArea(area); };
    m_canvas->onDelete = [s](const QList<int> &indices) { s->deleteSelected(indices); };
    m_canvas->onDuplicate = [s] { s->duplicateSelected(); };
    m_canvas->onDrawModeChanged = [s](bool draw) { s->setDrawMode(draw); };

    // m_tools is a template that present() copies and fills. Undo and redo are kept apart in
    // m_undo and m_redo, because they are attached only while the history allows them.
    m_tools.onToolChanged = [s](bool draw) { s->setDrawMode(draw); };
    m_tools.onSnapChanged = [s](bool on) { s->setSnap(on); };
    m_tools.onAlignToCanvasChanged = [s](bool canvas) { s->setAlignToCanvas(canvas); };
    m_tools.onAddArea = [s] { s->addArea(); };
    m_tools.onOpenGrid = [s] { s->openGrid(); };
    m_tools.onSplit = [s](int parts, bool side) { s->split(parts, side); };
    m_tools.onDuplicate = [s] { s->duplicateSelected(); };
    m_tools.onDelete = [s] { s->deleteSelected(); };
    m_tools.onAlign = [s](models::RmAlign a) { s->align(a); };
    m_tools.onDistribute = [s](bool horizontal) { s->distribute(horizontal); };
    m_undo = [s] { s->undo(); };
    m_redo = [s] { s->redo(); };

    // A theme change repaints the section, and paintEvent then sees the new ground or dot colour
    // and rebuilds the stage.
    theme::whenThemeChanges(this, [this] { update(); });
}

// Does nothing when there is no current page or group.
void RmCanvasSection::present(const QSet<int> &errorAreas, const QSet<int> &warningAreas, bool wide)
{
    const auto cur = m_state->cur();
    if (!cur || !m_state->group())
        return;
    const bool locked = m_state->locked();
    const QList<int> &sel = m_state->sel();
    const int count = int(cur->areas.size());

    // A new page or a new page size gives a new key, and restart() clears the canvas's drag, hover
    // and band state. Repeated calls on the same page leave that state alone.
    const QString key = u"canvas-"_s + cur->localKey + u'-' + cur->size;
    if (key != m_canvasKey) {
        m_canvasKey = key;
        m_canvas->restart();
    }
    RichMenuCanvas::Input in;
    in.size = cur->size;
    in.areas = cur->areas;
    in.selected = sel;
    in.imageBytes = m_state->imageOf(*cur);
    // Loading is reported only for a page that has an id and whose id is in the loading set.
    in.imageLoading = cur->id && m_state->imageLoading().contains(*cur->id);
    in.locked = locked;
    // Draw mode is forced off on a locked group, even if the state still has it on.
    in.drawMode = m_state->drawMode() && !locked;
    in.snap = m_state->snap();
    in.errorAreas = errorAreas;
    in.warningAreas = warningAreas;
    in.currentPage = m_state->page();
    in.pageNames = m_state->group()->pageNames();
    // No draw callback on a locked group: the canvas then draws nothing.
    if (m_drawAllowed == locked) {
        m_drawAllowed = !locked;
        RichMenuPageState *s = m_state;
        if (locked)
            m_canvas->onAreaDrawn = nullptr;
        else
            m_canvas->onAreaDrawn = [s](const models::RichMenuArea &area) { s->addArea(area); };
    }
    m_canvas->setInput(in);

    // Visibility is set only when it actually changes.
    if (m_toolbar->isHidden() != locked)
        m_toolbar->setVisible(!locked);
    if (!locked) {
        // A fresh copy each time, so onUndo and onRedo stay empty unless the history allows them
        // on this call.
        RichMenuAreaToolbar::Input tools = m_tools;
        tools.drawMode = m_state->drawMode();
        tools.snapOn = m_state->snap();
        tools.selectedCount = int(sel.size());
        tools.areaCount = count;
        tools.alignToCanvas = m_state->alignToCanvas();
        const core::AreaHistory &history = m_state->history();
        if (history.canUndo())
            tools.onUndo = m_undo;
        if (history.canRedo())
            tools.onRedo = m_redo;
        tools.undoLabel = history.undoLabel();
        tools.redoLabel = history.redoLabel();
        m_toolbar->present(tools);
    }

    const bool prompt = count == 0 && !locked;
    if (m_prompt->isHidden() == prompt)
        m_prompt->setVisible(prompt);

    // Locked wins over draw mode, which wins over the default select hint.
    kit::Icon icon = kit::Icon::mouse;
    const QString *hint = &selectHint();
    if (locked) {
        icon = kit::Icon::eye;
        hint = &lockedHint();
    } else if (m_state->drawMode()) {
        icon = kit::Icon::frame;
        hint = &drawHint();
    }
    if (m_hintIcon->icon() != icon)
        m_hintIcon->setIcon(icon);
    if (m_hint->text() != *hint) {
        m_hint->setText(*hint);
        m_hint->setToolTip(kit::plainToolTip(*hint));
    }
    // With no selection the text is the count against a fixed 20. With 2 of 5 areas selected it
    // shows the selected count and the total.
    const QString counter = sel.isEmpty() ? u"%1／20 個區塊"_s.arg(count)
                                          : u"已選 %1／%2 個區塊"_s.arg(sel.size()).arg(count);
    if (m_counter->text() != counter)
        m_counter->setText(counter);

    // The layout mode is redone on the first call, or when the width class or the page size
    // changes. A page size change alters the narrow height even when wide stays the same.
    if (!m_modeSet || wide != m_wide || cur->size != m_size) {
        m_modeSet = true;
        m_wide = wide;
        m_size = cur->size;
        auto *col = static_cast<QVBoxLayout *>(layout());
        // Wide: the canvas takes the spare height and the section expands. Narrow: no stretch, and
        // the section asks no more than its size hint.
        col->setStretchFactor(m_canvas, wide ? 1 : 0);
        setSizePolicy(QSizePolicy::Preferred, wide ? QSizePolicy::Expanding : QSizePolicy::Maximum);
        fitCanvas();
    }
}

QString RmCanvasSection::hint() const
{
    return m_hint->text();
}

QString RmCanvasSection::counter() const
{
    return m_counter->text();
}

void RmCanvasSection::fitCanvas()
{
    // Wide: the canvas may grow freely but never drops below kMinCanvasHeight.
    if (m_wide) {
        m_canvas->setMinimumHeight(kMinCanvasHeight);
        m_canvas->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // Narrow: the canvas is as high as the page at the width it gets.
    const QMargins m = layout()->contentsMargins();
    // The usable width is never counted below 80 before the canvas margins are taken off on both
    // sides. For example, an inner width of 500 on a page half as tall as kRichMenuWidth gives
    // ceil(250) plus 2 × kMargin.
    const double inner = std::max(80, width() - m.left() - m.right()) - 2.0 * RichMenuCanvas::kMargin;
    const int height =
        int(std::ceil(inner * models::richMenuHeight(m_size) / models::kRichMenuWidth)) + 2 * RichMenuCanvas::kMargin;
    m_canvas->setFixedHeight(height);
}

// In the narrow layout the height depends on the width, so every resize refits. In the wide layout
// the limits set once are enough.
void RmCanvasSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_wide)
        fitCanvas();
}

QColor RmCanvasSection::stageDotColor(bool dark)
{
    return dark ? QColor(255, 255, 255, 0x1F) : QColor(0, 0, 0, 0x14);
}

// The tile is remade when the dot colour changes, when it is empty, or when the device pixel ratio
// moves, for example when the window is dragged to a screen with another scale.
const QPixmap &RmCanvasSection::stageTile()
{
    const QColor dot = stageDotColor(AppTheme::dark());
    const qreal dpr = devicePixelRatioF();
    if (dot != m_tileColor || m_tile.isNull() || !qFuzzyCompare(m_tile.devicePixelRatio(), dpr)) {
        m_tileColor = dot;
        // The pixmap is sized in device pixels and tagged with the ratio. At a ratio of 2 it is 36
        // × 36 device pixels but paints as 18 × 18, with the dot centred at (9, 9).
        QPixmap tile(QSize(kDotStep, kDotStep) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        const double c = kDotStep / 2.0;
        p.drawEllipse(QPointF(c, c), kDotRadius, kDotRadius);
        p.end();
        m_tile = tile;
    }
    return m_tile;
}

void RmCanvasSection::paintEvent(QPaintEvent *event)
{
    // The canvas is transparent around its page, so this runs under every
    // canvas repaint: one opaque copy of the kept stage, no tiling or
    // blending per frame.
    const QColor ground = AppTheme::tokens().canvas;
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    // The stage is rebuilt on a size or ratio change, a new ground colour, or a dot colour
    // different from the cached tile's. stageTile() then also refreshes the tile and its colour.
    if (m_stage.size() != device || ground != m_stageGround || stageDotColor(AppTheme::dark()) != m_tileColor) {
        m_stageGround = ground;
        QPixmap stage(device);
        stage.setDevicePixelRatio(dpr);
        stage.fill(ground);
        QPainter sp(&stage);
        sp.drawTiledPixmap(QRectF(QPointF(0, 0), QSizeF(size())), stageTile());
        sp.end();
        m_stage = stage;
    }
    QPainter p(this);
    const QRect r = event->rect();
    // Only the exposed rect is copied. The source is scaled by the ratio because m_stage is stored
    // in device pixels: at a ratio of 2, a rect at (10, 20) of size 30 × 40 reads from (20, 40) at
    // 60 × 80.
    p.drawPixmap(r.topLeft(), m_stage, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

} // namespace richmenu
