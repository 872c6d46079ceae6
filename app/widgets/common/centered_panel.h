#pragma once

#include "theme/metrics.h"

#include <QWidget>

class QVBoxLayout;

namespace kit {

class ScrollArea;

// Paints the softly lit, dotted background of the screens outside the home
// shell.
void paintCanvasPattern(QPainter *painter, const QRectF &area, bool dark);

// The full-window frame of the notice screen and the workspace picker: the
// canvas with its pattern, and one raised card, centred and at most maxWidth
// wide, that scrolls when the window is too low. Content goes into column().
class CenteredPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOuterInset = theme::space::xxl;
    static constexpr int kCardPadding = 36;
    static constexpr int kCardRadius = theme::radius::panel;
    // The content area reaches this far into the card's padding, so that
    // shadows of elements at its edge are not cut off.
    static constexpr int kBleed = theme::space::xxl;

    explicit CenteredPanel(int maxWidth, QWidget *parent = nullptr);
    // Convenience: a panel holding one child.
    CenteredPanel(QWidget *child, int maxWidth, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    QWidget *content() const { return m_content; }
    QWidget *card() const { return m_card; }
    ScrollArea *scrollArea() const { return m_scroll; }
    int maxWidth() const { return m_maxWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxWidth;
    ScrollArea *m_scroll = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace kit
