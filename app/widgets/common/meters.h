#pragma once

#include "theme/colors.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace kit {

// A usage bar: primary, the warning colour from warnAt, the error colour at
// 100 and above, unless a colour is given.
class MeterBar : public QWidget
{
    Q_OBJECT
public:
    MeterBar(double percent, int height = 8, double warnAt = 80, std::optional<QColor> color = std::nullopt,
             QWidget *parent = nullptr);

    void setPercent(double percent);
    double percent() const { return m_percent; }
    void setColor(std::optional<QColor> color);
    // The filled share of the track, 0..1.
    double fraction() const;
    // The colour the filled part is drawn in, in the theme in force.
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_percent;
    int m_height;
    double m_warnAt;
    std::optional<QColor> m_color;
};

// A round usage meter: the track, then an arc from twelve o'clock clockwise,
// with an element in the centre.
class RingMeter : public QWidget
{
    Q_OBJECT
public:
    RingMeter(double percent, int size, double stroke, std::optional<QColor> color = std::nullopt,
              std::optional<QColor> trackColor = std::nullopt, QWidget *child = nullptr, QWidget *parent = nullptr);

    void setPercent(double percent);
    double percent() const { return m_percent; }
    void setColor(std::optional<QColor> color);
    // The arc's colour, worked out at each paint (it follows the theme).
    void setColor(theme::ColorFn color);
    double fraction() const;
    QColor arcColor() const;
    QColor trackColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_percent;
    double m_stroke;
    std::optional<QColor> m_color;
    theme::ColorFn m_colorFn;
    std::optional<QColor> m_track;
};

} // namespace kit
