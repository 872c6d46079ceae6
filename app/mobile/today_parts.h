#pragma once

// The small pieces the mobile "今天" page is made of.

#include "theme/colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace kit {
class Text;
}

namespace mobile::today {

// The page's faint text colour.
QColor faint();
// A text at a size and weight of its own.
kit::Text *text(const QString &s, double size, int weight, theme::ColorFn color, QWidget *parent);
// One line, cut with an ellipsis instead of widening the page.
void oneLine(kit::Text *t);

// A line that keeps to one row with an ellipsis.
class ElidedLine : public QWidget
{
public:
    ElidedLine(double size, int weight, theme::ColorFn color, QWidget *parent);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setColor(theme::ColorFn color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont fontOf() const;
    double m_size;
    int m_weight;
    theme::ColorFn m_color;
    QString m_text;
};

// A flat row inside a card: press feedback, a tap action and a line under
// it unless it is the last.
class TapRow : public QWidget
{
public:
    TapRow(bool line, std::function<void()> onTap, QWidget *parent);
    // The last shown row draws no line.
    void setLine(bool line);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_line;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace mobile::today
