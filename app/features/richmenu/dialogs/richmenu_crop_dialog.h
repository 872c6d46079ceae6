#pragma once

// The crop dialog: a fixed frame of the menu's aspect over a dark viewport;
// the user drags and zooms the picture under it, picks the colour for parts
// of the frame the picture leaves empty, can show the page's tap areas as
// numbered guides, and applies. Applying prepares the upload file in a
// background job and hands it back with the rectangle and background, so a
// second run starts where the user left off.

#include "features/richmenu/data/richmenu_image.h"
#include "features/richmenu/data/richmenu_models.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QSlider;
class QVBoxLayout;

namespace kit {
class AppDialog;
class Button;
class Callout;
class ChoiceChip;
class ChoiceChips;
class IconButton;
class StatusPill;
class Text;
} // namespace kit

namespace richmenu {

struct RmCropOutcome
{
    core::RmRect rect;
    core::RmBg bg = core::RmBg::white;
    core::RmPrepResult result;
};

struct RichMenuCropInput
{
    core::RmSource source;
    QImage picture; // the displayable preview of the source
    QString size = QStringLiteral("large");
    QByteArray fileBytes;
    models::RichMenuAreas areas;
    std::optional<core::RmRect> initialRect;
    core::RmBg bg = core::RmBg::white;
};

class CropViewport;

// The dialog's body and its state; the dialog frame around it is made by
// showRichMenuCropDialog.
class RichMenuCropPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RichMenuCropPanel(RichMenuCropInput input, QWidget *parent = nullptr);

    // The rectangle held to the zoom range and the source edges.
    core::RmRect clamp(const core::RmRect &r) const;
    // focal in viewport coordinates; the frame's centre when none.
    void zoomTo(double zoom, std::optional<QPointF> focal = std::nullopt);
    void pan(QPointF delta);
    void center();
    void fill();
    void fitWhole();
    void apply();
    void setBg(core::RmBg bg);
    void setGrid(bool on);

    const core::RmRect &rect() const { return m_rect; }
    core::RmBg bg() const { return m_bg; }
    bool grid() const { return m_grid; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    double zoom() const;
    double zoomMin() const;
    bool letterboxed() const;
    int targetHeight() const { return m_th; }
    const core::RmRect &coverRect() const { return m_cover; }
    const core::RmRect &containRect() const { return m_contain; }
    quint32 backgroundColour();
    // The frame in viewport coordinates at the last layout.
    QRectF frame() const { return m_frame; }
    CropViewport *viewport() const { return m_viewport; }
    const models::RichMenuAreas &areas() const { return m_in.areas; }
    const QImage &picture() const { return m_in.picture; }
    QSize sourceSize() const { return {m_in.source.width, m_in.source.height}; }

    // The controls (tests and the dialog frame).
    kit::Button *cancelButton() const { return m_cancel; }
    kit::Button *applyButton() const { return m_apply; }
    kit::IconButton *zoomOutButton() const { return m_zoomOut; }
    kit::IconButton *zoomInButton() const { return m_zoomIn; }
    kit::Text *zoomLabel() const { return m_zoomText; }
    kit::StatusPill *lowResolutionPill() const { return m_lowRes; }
    kit::Text *scaleText() const { return m_scaleText; }
    kit::ChoiceChips *bgChoice() const { return m_bgChips; }
    kit::ChoiceChip *gridChip() const { return m_gridChip; }
    kit::Callout *errorCallout() const { return m_errorBox; }
    QSlider *zoomSlider() const { return m_slider; }

    // Called with the outcome once applying succeeded while shown.
    std::function<void(const RmCropOutcome &)> onApplied;

    void setFrame(const QRectF &frame) { m_frame = frame; }

private:
    void addInfoLine(QVBoxLayout *col);
    void addZoomRow(QVBoxLayout *col);
    void addBackgroundRow(QVBoxLayout *col);
    void refresh();

    RichMenuCropInput m_in;
    int m_th = 1686;
    core::RmRect m_rect;
    core::RmRect m_cover;
    core::RmRect m_contain;
    core::RmBg m_bg;
    std::optional<quint32> m_autoBg;
    bool m_grid = false;
    bool m_busy = false;
    QString m_error;
    QRectF m_frame;
    QPointer<QFutureWatcher<core::RmPrepResult>> m_job;

    CropViewport *m_viewport = nullptr;
    kit::StatusPill *m_lowRes = nullptr;
    kit::Text *m_scaleText = nullptr;
    kit::IconButton *m_zoomOut = nullptr;
    kit::IconButton *m_zoomIn = nullptr;
    QSlider *m_slider = nullptr;
    kit::Text *m_zoomText = nullptr;
    QList<kit::Button *> m_fitButtons;
    kit::ChoiceChips *m_bgChips = nullptr;
    kit::ChoiceChip *m_gridChip = nullptr;
    kit::Callout *m_errorBox = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_apply = nullptr;
};

// The dark viewport with the picture, the frame, the guides and the busy veil.
class CropViewport : public QWidget
{
    Q_OBJECT
public:
    explicit CropViewport(RichMenuCropPanel *panel, QWidget *parent = nullptr);
    // The frame for a viewport of this size.
    static QRectF frameFor(QSizeF viewport, int targetHeight);
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    RichMenuCropPanel *m_panel;
    std::optional<QPointF> m_dragFrom;
    double m_pinchStartWidth = 0;
    int m_phase = 0; // the busy bar's sweep
    int m_paints = 0;
    friend class RichMenuCropPanel;
};

// Shows the dialog (a tap outside does not close it); done gets the outcome
// after applying, or none after "取消" or the close button. done is not
// called when context goes first.
kit::AppDialog *showRichMenuCropDialog(QWidget *context, RichMenuCropInput input,
                                       std::function<void(const std::optional<RmCropOutcome> &)> done);

} // namespace richmenu
