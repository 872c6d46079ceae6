/*
 * Places one column widget, and optionally a header above it, by hand. The column's width is the
 * host's width minus margins, capped at maxWidth. Its height comes from its own height-for-width.
 * It is centred horizontally and, unless top-aligned, vertically in the room left over. The host
 * reports height-for-width, so an enclosing scroll area can size it. A LayoutRequest from the
 * children re-places them and is passed on to the nearest QScrollArea ancestor.
 */
#include "widgets/common/centering_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace kit {

CenteringHost::CenteringHost(QWidget *column, int maxWidth, QMargins margins, QWidget *parent)
    : QWidget(parent), m_column(column), m_maxWidth(maxWidth), m_margins(margins)
{
    // Ignored horizontally so the parent sets the width; height-for-width so the height follows
    // it.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    column->setParent(this);
}

void CenteringHost::setHeader(QWidget *header, int gap)
{
    m_header = header;
    m_headerGap = gap;
    if (header)
        header->setParent(this);
    place();
}

void CenteringHost::setTopAligned(bool top)
{
    m_topAligned = top;
    place();
}

int CenteringHost::columnWidth(int hostWidth) const
{
    // Clamped to 0..maxWidth: with margins of 32 on each side and a max of 400, a 500 px host
    // gives 400, 100 gives 36 and 40 gives 0.
    return std::clamp(hostWidth - m_margins.left() - m_margins.right(), 0, m_maxWidth);
}

int CenteringHost::columnHeight(int width) const
{
    // A negative result means the column has no height-for-width, so its sizeHint is used instead;
    // the minimumSizeHint is a floor.
    if (m_column->hasHeightForWidth()) {
        const int h = m_column->heightForWidth(width);
        if (h >= 0)
            return std::max(h, m_column->minimumSizeHint().height());
    }
    return m_column->sizeHint().height();
}

int CenteringHost::headerHeight() const
{
    // A hidden header takes neither its height nor the gap.
    if (!m_header || m_header->isHidden())
        return 0;
    return m_header->sizeHint().height() + m_headerGap;
}

int CenteringHost::heightForWidth(int width) const
{
    return m_margins.top() + headerHeight() + columnHeight(columnWidth(width)) + m_margins.bottom();
}

QSize CenteringHost::sizeHint() const
{
    // Before the first resize the width is 0, so the height is measured at maxWidth.
    return {m_maxWidth + m_margins.left() + m_margins.right(), heightForWidth(width() > 0 ? width() : m_maxWidth)};
}

QSize CenteringHost::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

void CenteringHost::place()
{
    const int cw = columnWidth(width());
    const int ch = columnHeight(cw);
    int top = m_margins.top();
    if (m_header && !m_header->isHidden()) {
        const QSize hs = m_header->sizeHint();
        // The header is centred at its own hinted width, independent of the column width.
        m_header->setGeometry((width() - hs.width()) / 2, top, hs.width(), hs.height());
        top += hs.height() + m_headerGap;
    }
    const int room = height() - top - m_margins.bottom();
    // Centred in the leftover room: room 600 and column 400 give y = top + 100. When the column is
    // taller than the room, the floor at 0 keeps it from rising above top.
    const int y = m_topAligned ? top : top + std::max(0, (room - ch) / 2);
    m_column->setGeometry((width() - cw) / 2, y, cw, ch);
}

bool CenteringHost::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The column (or header) wants another size: place it again and
        // let the scroll area take the new height.
        place();
        updateGeometry();
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                // The event is posted, not sent, so the scroll area re-lays itself out later; only
                // the nearest one is told.
                QCoreApplication::postEvent(scroll, new QEvent(QEvent::LayoutRequest));
                break;
            }
        }
    }
    return QWidget::event(event);
}

void CenteringHost::resizeEvent(QResizeEvent *event)
{
    // Placement depends on the new width and height, so it reruns on each resize.
    place();
    QWidget::resizeEvent(event);
}

} // namespace kit
