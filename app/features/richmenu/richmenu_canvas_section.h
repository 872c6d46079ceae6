#pragma once

// The current page's canvas with what surrounds it: the area toolbar above,
// the prompt of an empty page, the status line below, all on a dotted stage.
// present() updates it in place from the page state.

#include "features/richmenu/richmenu_area_toolbar.h"

#include <QPixmap>
#include <QSet>
#include <QWidget>

namespace kit {
class ElidedText;
class IconView;
class Text;
} // namespace kit

namespace richmenu {

class RichMenuCanvas;
class RichMenuPageState;

class RmCanvasSection : public QWidget
{
    Q_OBJECT
public:
    explicit RmCanvasSection(RichMenuPageState *state, QWidget *parent = nullptr);

    // errorAreas, warningAreas: area indices of the current page; wide: the
    // work area is at least 720 wide (the canvas then fills the height).
    void present(const QSet<int> &errorAreas, const QSet<int> &warningAreas, bool wide);

    RichMenuCanvas *canvas() const { return m_canvas; }
    RichMenuAreaToolbar *toolbar() const { return m_toolbar; }
    QWidget *emptyPrompt() const { return m_prompt; }
    QString hint() const;
    QString counter() const;
    // "canvas-" + the page's local key + "-" + its size: a new value starts
    // the canvas afresh, without drag, hover or band.
    const QString &canvasKey() const { return m_canvasKey; }
    bool wide() const { return m_wide; }

    // The stage's dots: white at 0x1F over a dark theme, black at 0x14 over a light one.
    static QColor stageDotColor(bool dark);
    static constexpr int kDotStep = 18;
    static constexpr double kDotRadius = 0.9;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCanvas();
    const QPixmap &stageTile();

    RichMenuPageState *m_state;
    RichMenuAreaToolbar *m_toolbar;
    RichMenuCanvas *m_canvas;
    QWidget *m_prompt;
    kit::IconView *m_hintIcon;
    kit::ElidedText *m_hint;
    kit::Text *m_counter;
    RichMenuAreaToolbar::Input m_tools;
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    QString m_canvasKey;
    bool m_wide = true;
    bool m_modeSet = false;
    bool m_drawAllowed = true;
    QString m_size;
    // One dot on an 18 × 18 tile, remade only when the dot colour changes.
    QPixmap m_tile;
    QColor m_tileColor;
    // The whole stage at the section's size: the ground and the dots.
    QPixmap m_stage;
    QColor m_stageGround;
};

} // namespace richmenu
