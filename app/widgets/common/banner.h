#pragma once

#include "theme/colors.h"
#include "widgets/common/icons.h"

#include <QWidget>

namespace kit {

class Text;

// A full-width notice bar tinted in a colour, with an action at the right.
class Banner2 : public QWidget
{
    Q_OBJECT
public:
    Banner2(Icon icon, const QString &text, theme::ColorFn color, QWidget *action, QWidget *parent = nullptr);

    QString text() const;
    QWidget *action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    theme::ColorFn m_color;
    Text *m_text;
    QWidget *m_action;
};

} // namespace kit
