/*
 * Paints the calendar section's small controls with QPainter, and each one repaints when the theme
 * changes. The title button draws the period's title, a drop-down arrow and, while busy, a
 * spinner. Its sizeHint, paintEvent and placeSpinner all measure the text in the font picked by
 * the compact flag, so setCompact re-runs the geometry as well as the paint. The filter dot sits
 * in the top-right corner of its parent button and lets clicks pass through. The legend bar draws
 * a one-pixel border line, and the skeleton draws a fixed week-shaped placeholder.
 */
#include "features/booking/calendar/calendar_tab_controls.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace booking {

CalendarTitleButton::CalendarTitleButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"跳到日期"_s);
    m_spinner = new kit::Spinner(14, [] { return AppTheme::scheme().primary; }, this);
    m_spinner->hide();
    theme::whenThemeChanges(this, [this] { update(); });
}

void CalendarTitleButton::setCompact(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

void CalendarTitleButton::setBusy(bool busy)
{
    m_spinner->setVisible(busy);
    placeSpinner();
}

QSize CalendarTitleButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Rounded up: a width cut to whole pixels would shorten the title.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 8 + 20 + 8 + 14 + 4, std::max(36, int(fm.height()) + 8)};
}

QFont CalendarTitleButton::font() const
{
    return theme::font(m_compact ? theme::TextStyle::titleMedium : theme::TextStyle::titleLarge, 0, 700);
}

void CalendarTitleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = AppTheme::scheme();
    if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::tokens().hover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QFont f = font();
    const QFontMetricsF fm(f);
    const double arrowSpace = 20 + 4;
    // The text's room leaves 8 for padding, 24 for the arrow and 22 more while the spinner shows,
    // clamped at 0. For example, width 200 while busy gives 200 - 8 - 24 - 22 = 146.
    const double avail = std::max(0.0, width() - 8 - arrowSpace - (m_spinner->isVisible() ? 22 : 0));
    const QString text = fm.elidedText(this->text(), Qt::ElideRight, avail);
    p.setFont(f);
    p.setPen(scheme.onSurface);
    p.drawText(QRectF(4, 0, avail + 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    // The arrow follows the elided text's real width, so it stays right after the ellipsis instead
    // of past the full title.
    const double x = 4 + fm.horizontalAdvance(text) + 4;
    kit::paintIcon(&p, QRectF(x, (height() - 20) / 2.0, 20, 20), kit::Icon::expandMore, scheme.onSurfaceVariant);
    m_textRight = int(x + 20);
}

void CalendarTitleButton::placeSpinner()
{
    const QFontMetricsF fm(font());
    // The spinner goes just after the arrow, but never further right than width - 16, so it stays
    // inside a button narrower than its title.
    const int x = std::min(width() - 16, int(4 + fm.horizontalAdvance(text()) + 4 + 20 + 6));
    m_spinner->move(x, (height() - 14) / 2);
}

CalendarFilterDot::CalendarFilterDot(QWidget *button) : QWidget(button)
{
    setObjectName(u"calendarFilterDot"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(8, 8);
    hide();
    theme::whenThemeChanges(this, [this] { update(); });
}

void CalendarFilterDot::place()
{
    // Uses the parent's current width, so it must be called again after the button resizes. raise
    // keeps the dot above children added later.
    if (auto *b = parentWidget())
        move(b->width() - width() - 5, 5);
    raise();
}

void CalendarFilterDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::scheme().primary);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

CalendarLegendBar::CalendarLegendBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

void CalendarLegendBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), AppTheme::tokens().border);
}

CalendarSkeleton::CalendarSkeleton(QWidget *parent) : QWidget(parent)
{
    theme::whenThemeChanges(this, [this] { update(); });
}

void CalendarSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor bar = AppTheme::tokens().skeleton;
    p.setBrush(bar);
    const double gutter = 60;
    // The seven columns share the width left after the 60 gutter and 16 more. For example, width
    // 716 gives (716 - 76) / 7 ≈ 91.4.
    const double colW = (width() - gutter - 16) / 7.0;
    for (int c = 0; c < 7; ++c)
        p.drawRoundedRect(QRectF(gutter + c * colW + colW * 0.2, 24, colW * 0.6, 16), 4, 4);
    p.fillRect(QRectF(0, 63, width(), 1), AppTheme::tokens().border);
    for (int r = 0; r < 6; ++r) {
        const double y = 64 + 16 + r * 30 * 2;
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(12, y, 36, 10), 4, 4);
        for (int c = 0; c < 7; ++c) {
            // Staggers the placeholder blocks diagonally. Row 0 fills columns 0, 3 and 6, and row
            // 1 fills columns 2 and 5.
            if ((r + c) % 3 == 0)
                p.drawRoundedRect(QRectF(gutter + c * colW + 4, y, colW - 8, 34), 8, 8);
        }
    }
}

} // namespace booking
