#include "widgets/common/text.h"

#include "theme/app_theme.h"

namespace kit {

Text::Text(const QString &text, theme::TextStyle style, theme::ColorFn color, QWidget *parent)
    : QLabel(text, parent), m_style(style), m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    theme::whenThemeChanges(this, [this] { restyle(); });
}

Text::Text(const QString &text, theme::TextStyle style, theme::Role role, QWidget *parent)
    : Text(text, style, theme::colorOf(role), parent)
{
}

void Text::setTextStyle(theme::TextStyle style, double size, int weight)
{
    m_style = style;
    m_size = size;
    m_weight = weight;
    restyle();
}

void Text::setColor(theme::ColorFn color)
{
    m_color = std::move(color);
    restyle();
}

void Text::setWrapping(bool wrap)
{
    setWordWrap(wrap);
}

void Text::restyle()
{
    const QFont f = theme::font(m_style, m_size, m_weight);
    if (font() != f)
        setFont(f);
    const QColor c = m_color ? m_color() : theme::AppTheme::scheme().onSurface;
    QPalette p = palette();
    if (p.color(QPalette::WindowText) != c) {
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        setPalette(p);
    }
}

int Text::heightForWidth(int width) const
{
    const QString shown = text();
    const QFont f = font();
    const QMargins margins = contentsMargins();
    for (const HeightAnswer &a : m_heights) {
        if (a.width == width && a.wrap == wordWrap() && a.format == textFormat() && a.margin == margin()
            && a.indent == indent() && a.margins == margins && a.text == shown && a.font == f)
            return a.height;
    }
    HeightAnswer &a = m_heights[m_nextHeight];
    m_nextHeight = (m_nextHeight + 1) % kHeightAnswers;
    a = {width, shown, f, margins, margin(), indent(), wordWrap(), textFormat(), QLabel::heightForWidth(width)};
    return a.height;
}

} // namespace kit
