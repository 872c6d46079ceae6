#pragma once

#include "theme/colors.h"
#include "theme/text_styles.h"

#include <QLabel>

namespace kit {

// A label in one style of the text scale and a theme colour, restyled when
// the theme changes.
class Text : public QLabel
{
    Q_OBJECT
public:
    Text(const QString &text, theme::TextStyle style, theme::ColorFn color,
         QWidget *parent = nullptr);
    Text(const QString &text, theme::TextStyle style, theme::Role role, QWidget *parent = nullptr);

    void setTextStyle(theme::TextStyle style, double size = 0, int weight = 0);
    void setColor(theme::ColorFn color);
    // Wraps onto several lines; the text keeps its own size hint.
    void setWrapping(bool wrap);

    int heightForWidth(int width) const override;

private:
    void restyle();

    // Qt lays a wrapped label's text out anew on every height question, and
    // one change in a form asks many times, cycling through a handful of
    // widths (size hints, the column, the scroll area's tries): the last few
    // answers are kept with everything they depend on.
    struct HeightAnswer {
        int width = -1;
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        int height = 0;
    };
    static constexpr int kHeightAnswers = 6;
    mutable HeightAnswer m_heights[kHeightAnswers];
    mutable int m_nextHeight = 0;

    theme::TextStyle m_style;
    double m_size = 0;
    int m_weight = 0;
    theme::ColorFn m_color;
};

} // namespace kit
