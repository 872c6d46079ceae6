/*
 * Builds ListRow as a checkable button whose layout holds an optional leading widget, a title
 * column and an optional trailing widget. The child widgets ignore the mouse, so presses reach the
 * row itself. Without onTap the row also ignores the mouse and takes no focus. The checked state
 * is the selection: it sets the title's weight and paints a fill and an accent bar. Because
 * nextCheckState does nothing, a click never toggles it; only the constructor and setSelected
 * change it.
 */
#include "widgets/common/list_row.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/elided_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kit {

ListRow::ListRow(const QString &title, QWidget *leading, const QString &subtitle, QWidget *trailing, bool selected,
                 std::function<void()> onTap, std::optional<int> height, QMargins padding, QWidget *parent)
    : QAbstractButton(parent), m_tappable(bool(onTap))
{
    setText(title);
    setCheckable(true);
    setChecked(selected);
    // An explicit height wins. Otherwise the row takes the one-line or two-line row height,
    // depending on whether there is a subtitle.
    setFixedHeight(height.value_or(subtitle.isEmpty() ? theme::size::rowHeight : theme::size::rowHeightTwoLines));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(theme::space::md);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    // This stretch and the matching one after the text keep the title, and subtitle if any,
    // vertically centred.
    column->addStretch(1);
    m_title = new ElidedText(title, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    column->addWidget(m_title);
    if (!subtitle.isEmpty())
        column->addWidget(new ElidedText(subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this));
    column->addStretch(1);
    row->addLayout(column, 1);
    if (trailing) {
        // Adds sm − md to the layout's spacing before the trailing element, so that gap differs
        // from the others.
        row->addSpacing(theme::space::sm - theme::space::md);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // Only direct children are marked: leading, title, subtitle and trailing. A press on any of
    // them then lands on the row button.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_tappable) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The connection owns the moved callback, which runs on each click.
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    } else {
        // An inert row lets the mouse through to whatever lies beneath and stays out of the tab
        // chain.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    restyleTitle();
    theme::whenThemeChanges(this, [this] { update(); });
}

void ListRow::setSelected(bool selected)
{
    setChecked(selected);
    restyleTitle();
    update();
}

void ListRow::restyleTitle()
{
    // The title is weight 600 while selected and 500 otherwise.
    m_title->setTextStyle(theme::TextStyle::bodyMedium, 0, isChecked() ? 600 : 500);
}

void ListRow::enterEvent(QEnterEvent *event)
{
    // Only tappable rows record hover. leaveEvent always clears the flag, which is harmless for
    // other rows.
    if (m_tappable) {
        m_hovered = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void ListRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ListRow::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    if (isChecked())
        p.fillRect(rect(), t.selected);
    else if (m_tappable && m_hovered)
        p.fillRect(rect(), t.hover);
    if (isChecked()) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        // The bar is 3 pixels wide and inset 8 pixels at the top and bottom, so a 56-pixel row
        // gets a bar from y 8 to 48. The rounded shape is shifted 3 pixels left, and clipping to r
        // cuts off its left corners. This leaves a tab flush with the edge that is rounded only on
        // the right.
        const QRectF r(0, 8, 3, height() - 16);
        bar.addRoundedRect(r.adjusted(-3, 0, 0, 0), 3, 3);
        p.setClipRect(r);
        p.fillPath(bar, theme::AppTheme::scheme().primary);
    }
}

} // namespace kit
