/*
 * Constructs the properties panel around the shared page state pointer, which is kept for
 * present().
 */
#include "widgets/richmenu/richmenu_side_panels.h"

#include "widgets/richmenu/richmenu_page_state.h"

namespace richmenu {

RmPropsPanel::RmPropsPanel(RichMenuPageState *state, QWidget *parent) : QWidget(parent), m_state(state) {}

void RmPropsPanel::present(const models::RichMenuIssues &)
{
    (void)m_state;
}

} // namespace richmenu
