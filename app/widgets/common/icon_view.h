#pragma once

#include "theme/colors.h"
#include "widgets/common/icons.h"

#include <QWidget>

namespace kit {

// One icon at a fixed size in a theme colour.
class IconView : public QWidget
{
    Q_OBJECT
public:
    IconView(Icon icon, int size, theme::ColorFn color, QWidget *parent = nullptr);

    void setIcon(Icon icon);
    Icon icon() const { return m_icon; }
    void setColor(theme::ColorFn color);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    int m_size;
    theme::ColorFn m_color;
};

} // namespace kit
