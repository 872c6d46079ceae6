#include "widgets/common/elided_text.h"

#include "theme/app_theme.h"

#include <QPainter>

namespace kit {

QSize ElidedText::minimumSizeHint() const
{
    return {0, Text::minimumSizeHint().height()};
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    p.drawText(box, int(alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

Rule::Rule(int leftInset, QWidget *parent) : QWidget(parent), m_leftInset(leftInset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    theme::whenThemeChanges(this, [this] { update(); });
}

void Rule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(m_leftInset, 0, width() - m_leftInset, 1), theme::AppTheme::tokens().border);
}

} // namespace kit
