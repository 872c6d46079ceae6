#pragma once

// The current page's canvas with what surrounds it: the area toolbar above,
// the prompt of an empty page, the status line below, all on a dotted stage.
// present() updates it in place from the page state.

#include <QSet>
#include <QWidget>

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

private:
    RichMenuPageState *m_state;
    RichMenuCanvas *m_canvas;
};

} // namespace richmenu
