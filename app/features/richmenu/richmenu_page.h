#pragma once

#include "pages/page_registry.h"

#include <QWidget>

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core

namespace richmenu {
class RichMenuPageState;
class RmEditorPane;
class RmPageLayout;
} // namespace richmenu

namespace pages {

// "圖文選單": the shop's rich menus. One state object holds the groups, the
// open group and the running operation; the layout shows it and is updated
// in place on every change.
class RichMenuPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    // api: the Worker client (tests); none makes the page's own.
    explicit RichMenuPage(core::WorkspaceController *ws, QWidget *parent = nullptr, core::WorkerApi *api = nullptr);
    ~RichMenuPage() override;

    core::NavPage navPage() const override { return core::NavPage::richMenu; }
    QString section() const override { return {}; }
    void setSection(const QString &) override {}

    richmenu::RichMenuPageState *state() const { return m_state; }
    richmenu::RmPageLayout *layoutView() const { return m_layout; }
    richmenu::RmEditorPane *editorPane() const { return m_pane; }
    // Times the layout was brought up to date.
    int refreshes() const { return m_refreshes; }

private:
    void refresh();

    richmenu::RichMenuPageState *m_state;
    richmenu::RmPageLayout *m_layout;
    richmenu::RmEditorPane *m_pane;
    int m_refreshes = 0;
};

} // namespace pages
