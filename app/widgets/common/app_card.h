#pragma once

#include "theme/colors.h"

#include "theme/metrics.h"
#include <QMargins>
#include <QWidget>

#include <functional>

class QPainter;

namespace kit {

// A rounded card with a hairline border and the card shadow. With onTap the
// whole card reacts to the pointer and the keyboard and calls it.
class AppCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = theme::radius::card;
    // Room kept around the box for the card shadow.
    static constexpr QMargins kShadowRoom{1, 1, 1, 3};

    AppCard(QWidget *child, QMargins padding, std::function<void()> onTap = {},
            theme::ColorFn color = {}, theme::ColorFn borderColor = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The painted box inside the widget.
    QRect boxRect() const { return rect().marginsRemoved(kShadowRoom); }
    // Clips a painter of `inside` (a widget within a card) to the inside of
    // that card's rounded border, so fills and tints keep its corners and
    // border; does nothing outside a card.
    static void clipToCard(QPainter *painter, const QWidget *inside);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_child;
    std::function<void()> m_onTap;
    theme::ColorFn m_color;
    theme::ColorFn m_borderColor;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace kit
