// The row of colour swatches a resource's colour is picked from.

#include "features/booking/catalogue/resource_editor.h"

#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QSet>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QApplication>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Swatch diameter and the gap between swatches, in pixels.
constexpr int kSwatch = 32;
constexpr int kSwatchGap = 10;

} // namespace

ResourceSwatches::ResourceSwatches(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"resourceSwatches"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height-for-width lets the layout give the widget more height when the swatches wrap onto
    // more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void ResourceSwatches::setCurrent(const QString &colour)
{
    // An exact match skips the repaint; the painter compares case-insensitively.
    if (colour == m_current)
        return;
    m_current = colour;
    update();
}

QRect ResourceSwatches::swatchRectFor(int index, int width) const
{
    // Swatches per line, never fewer than 1. Example: width 200 gives (200 + 10) / 42 = 5 per
    // line. Index 7 then lands in column 2, row 1, at x 84 and y 42.
    const int perLine = std::max(1, (width + kSwatchGap) / (kSwatch + kSwatchGap));
    return {(index % perLine) * (kSwatch + kSwatchGap), (index / perLine) * (kSwatch + kSwatchGap), kSwatch,
            kSwatch};
}

QRect ResourceSwatches::swatchRect(int index) const
{
    return swatchRectFor(index, width());
}

int ResourceSwatches::heightForWidth(int width) const
{
    // The height runs down to the bottom of the last swatch at this width, plus one because
    // QRect::bottom is inclusive.
    return swatchRectFor(int(resourcePalette().size()) - 1, width).bottom() + 1;
}

QSize ResourceSwatches::sizeHint() const
{
    const int n = int(resourcePalette().size());
    // The preferred size puts every swatch on one line.
    return {n * kSwatch + (n - 1) * kSwatchGap, kSwatch};
}

void ResourceSwatches::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    const QStringList &palette = resourcePalette();
    for (int i = 0; i < palette.size(); ++i) {
        const QRectF box = swatchRect(i);
        // A case-insensitive match means a colour stored in either letter case still marks its
        // swatch.
        const bool on = palette[i].compare(m_current, Qt::CaseInsensitive) == 0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(palette[i]));
        // The chosen swatch shrinks 3 pixels on each side to leave room for the ring drawn around
        // it.
        p.drawEllipse(box.adjusted(on ? 3 : 0, on ? 3 : 0, on ? -3 : 0, on ? -3 : 0));
        if (on) {
            p.setPen(QPen(scheme.onSurface, 2.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half the 2.5-pixel pen, so the ring's stroke stays inside the swatch
            // box.
            p.drawEllipse(box.adjusted(1.25, 1.25, -1.25, -1.25));
            kit::paintIcon(&p, box.adjusted(8, 8, -8, -8), kit::Icon::check, Qt::white);
        }
    }
}

void ResourceSwatches::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    const QStringList &palette = resourcePalette();
    // Only a release over a swatch emits picked; a release in the gaps does nothing.
    for (int i = 0; i < palette.size(); ++i)
        if (swatchRect(i).contains(event->position().toPoint()))
            Q_EMIT picked(palette[i]);
}

bool ResourceSwatches::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QStringList &palette = resourcePalette();
        for (int i = 0; i < palette.size(); ++i) {
            if (swatchRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), palette[i], this);
                return true;
            }
        }
        // Over a gap, any tooltip is hidden and the event is still marked handled, so no
        // widget-wide tooltip appears.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace booking
