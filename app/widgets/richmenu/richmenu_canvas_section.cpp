/*
 * Hosts the page's RichMenuCanvas, created as the section's own child and placed alone in a
 * zero-margin column so that it fills the whole section. The page state pointer is kept for
 * present().
 */
#include "widgets/richmenu/richmenu_canvas_section.h"

#include "widgets/richmenu/richmenu_canvas.h"
#include "widgets/richmenu/richmenu_page_state.h"

#include <QVBoxLayout>

namespace richmenu {

RmCanvasSection::RmCanvasSection(RichMenuPageState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_canvas(new RichMenuCanvas(this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_canvas);
}

void RmCanvasSection::present(const QSet<int> &, const QSet<int> &, bool)
{
    (void)m_state;
}

} // namespace richmenu
