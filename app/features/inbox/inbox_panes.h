#pragma once

#include <QWidget>

#include <functional>

// The frames of the inbox's panes.
namespace pages {

// The panes' frame: a card from 640 wide, nothing below.
class PaneCard : public QWidget
{
public:
    PaneCard(QWidget *child, QWidget *parent);
    void setCarded(bool carded);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The panes paint their own backgrounds: keep them inside the rounded corners.
    void clipChild(bool carded);

    bool m_carded = false;
};

// The one-pixel line between panes.
class PaneDivider : public QWidget
{
public:
    explicit PaneDivider(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dimmed thread behind the sliding customer panel; a click hides the panel.
class PanelScrim : public QWidget
{
public:
    PanelScrim(QWidget *parent, std::function<void()> onClick);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onClick;
};

} // namespace pages
