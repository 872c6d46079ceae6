/*
 * Supplies the pieces the mobile today page is drawn with: a helper that builds a kit::Text at a
 * chosen size and weight, a way to let a text shrink below its natural width, a self-painted label
 * that stays on one line with an ellipsis, and a row that shows press feedback and runs its action
 * on a finished tap. ElidedLine and TapRow both repaint when the theme changes and read their
 * colours at paint time.
 */
#include "mobile/today_parts.h"

#include "features/shared/mobile_kit.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/text.h"

#include <QMouseEvent>
#include <QPainter>

namespace mobile::today {

QColor faint()
{
    return theme::AppTheme::tokens().textFaint;
}

kit::Text *text(const QString &s, double size, int weight, theme::ColorFn color, QWidget *parent)
{
    // Built with the bodyMedium style, which the next line overrides with the caller's size and
    // weight.
    auto *t = new kit::Text(s, theme::TextStyle::bodyMedium, std::move(color), parent);
    t->setTextStyle(theme::TextStyle::bodyMedium, size, weight);
    return t;
}

void oneLine(kit::Text *t)
{
    // An ignored horizontal policy and a zero minimum width let the layout give the text less than
    // its natural width instead of widening the page.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    t->setMinimumWidth(0);
}

ElidedLine::ElidedLine(double size, int weight, theme::ColorFn color, QWidget *parent)
    : QWidget(parent), m_size(size), m_weight(weight), m_color(std::move(color))
{
    // The width is left entirely to the layout. The height stays fixed at the sizeHint height: one
    // font line plus two pixels.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

void ElidedLine::setText(const QString &text)
{
    // An equal text returns early, skipping a relayout and a repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // sizeHint depends on the text's width, so the layout must ask again.
    updateGeometry();
    update();
}

void ElidedLine::setColor(theme::ColorFn color)
{
    m_color = std::move(color);
    update();
}

QSize ElidedLine::sizeHint() const
{
    const QFontMetrics fm(fontOf());
    // The natural width is the text's advance plus two pixels. Only minimumSizeHint drops the
    // width to zero, and that zero is what allows the ellipsis.
    return {fm.horizontalAdvance(m_text) + 2, fm.height() + 2};
}

QSize ElidedLine::minimumSizeHint() const
{
    return {0, QFontMetrics(fontOf()).height() + 2};
}

void ElidedLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont f = fontOf();
    p.setFont(f);
    p.setPen(m_color());
    // Elided against the current width on every paint, so a resize alone is enough to move the
    // ellipsis.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(m_text, Qt::ElideRight, width()));
}

QFont ElidedLine::fontOf() const
{
    QFont f = font();
    // The pixel size is truncated to an int, so a size of 15.7 draws at 15 px.
    f.setPixelSize(int(m_size));
    f.setWeight(QFont::Weight(m_weight));
    return f;
}

TapRow::TapRow(bool line, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_line(line), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    theme::whenThemeChanges(this, [this] { update(); });
}

void TapRow::setLine(bool line)
{
    m_line = line;
    update();
}

void TapRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_pressed)
        p.fillRect(rect(), theme::AppTheme::tokens().hover);
    if (m_line) {
        p.setPen(QPen(theme::withAlpha(theme::AppTheme::tokens().border, metric::cardBorderOpacity), 1));
        // Drawn half a pixel above the bottom so the 1-pixel pen fills the last pixel row, and
        // inset by the gutter at both ends.
        p.drawLine(QPointF(metric::gutter, height() - 0.5), QPointF(width() - metric::gutter, height() - 0.5));
    }
}

void TapRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the tap; a press with any other button clears it.
    m_pressed = event->button() == Qt::LeftButton;
    update();
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts only when the release lands inside the row after a left press, so dragging off
    // the row cancels it. The pressed look is cleared before the callback runs.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tap && m_onTap)
        m_onTap();
}

} // namespace mobile::today
