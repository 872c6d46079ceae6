#pragma once

#include "theme/colors.h"
#include "theme/text_styles.h"

#include <QLabel>

class QFontMetrics;

#include <optional>

namespace kit {

// A label in one style of the text scale and a theme colour, restyled when
// the theme changes. Its text is plain: names, messages and titles from a
// server, a file or a user show as written, never as markup. Our own markup
// goes through setRichText.
class Text : public QLabel
{
    Q_OBJECT
public:
    Text(const QString &text, theme::TextStyle style, theme::ColorFn color,
         QWidget *parent = nullptr);
    Text(const QString &text, theme::TextStyle style, theme::Role role, QWidget *parent = nullptr);

    // As QLabel's, with outside text bounded before it is laid out
    // (shownText): a name or message of megabytes shows its start.
    void setText(const QString &text);

    void setTextStyle(theme::TextStyle style, double size = 0, int weight = 0);
    void setColor(theme::ColorFn color);
    // Wraps onto several lines; the text keeps its own size hint.
    void setWrapping(bool wrap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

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

// What a label or painter shows of a text from outside: at most `limit`
// UTF-16 units, cut where a letter ends and followed by "…" when cut. Laying
// out costs by the length, so a megabyte-long name or message is bounded
// before it reaches a layout; what is stored stays whole.
inline constexpr qsizetype kShownTextLimit = 10000;
QString shownText(const QString &text, qsizetype limit = kShownTextLimit);
// One line of a text from outside, elided to a width, its line breaks read
// as blanks: only as much of the text as a line can hold is looked at.
QString elidedLine(const QFontMetrics &metrics, const QString &text, int width);

// Shows our own markup (bold words, a coloured part) in a label: the one way
// a label takes rich text. Outside data inside html is escaped first
// (QString::toHtmlEscaped), since a tag in it would be obeyed: an image
// source is read from disk, a link is drawn as one.
void setRichText(QLabel *label, const QString &html);

// A tooltip for a text that may carry outside data. Qt shows a tooltip as rich
// text whenever it looks like markup (Qt::mightBeRichText); such a text comes
// back escaped, in a paragraph that keeps its spaces and line breaks, so it
// shows exactly as written. Any other text comes back as it is.
QString plainToolTip(const QString &text);

// Outside text as a menu entry's text: a lone '&' would mark a shortcut
// letter and vanish.
QString menuText(const QString &text);

} // namespace kit
