#pragma once

#include "theme/colors.h"
#include "theme/text_styles.h"

#include <QLabel>

#include <optional>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    void restyle();
    // Plain text measured here, not by QLabel: it shapes the whole text on
    // each of its three size questions and on every width it is asked for.
    bool ownMeasure() const;
    QSize sizeForWidth(int width) const;

    // What a size depends on besides the width.
    struct Setup {
        QString text;
        QFont font;
        QMargins margins;
        int align = 0;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        QSize minimum;
        int maxWidth = 0;
        bool operator==(const Setup &o) const;
    };
    Setup setup() const;

    // The hints for the last setup, and the last few heights asked for: one
    // change in a form asks many times, cycling through a handful of widths
    // (size hints, the column, the scroll area's tries).
    mutable std::optional<Setup> m_hintsFor;
    mutable QSize m_sh;
    mutable QSize m_msh;
    struct HeightAnswer {
        int width = -1;
        Setup setup;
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
