#pragma once

// The editor's properties panel: the group and page settings with no area
// selected, the area editor for one, the multi-selection panel for several.
// present() updates it in place from the page state.

#include "models/richmenu_rules.h"

#include <QWidget>

namespace richmenu {

class RichMenuPageState;

class RmPropsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RmPropsPanel(RichMenuPageState *state, QWidget *parent = nullptr);

    // issues: the open group's issues.
    void present(const models::RichMenuIssues &issues);

private:
    RichMenuPageState *m_state;
};

} // namespace richmenu
