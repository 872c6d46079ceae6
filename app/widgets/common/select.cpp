/*
 * Paints a combo box as a themed field: paintEvent draws the frame with paintFieldFrame, a chevron
 * at the right, and between them the current item's icon and elided text, or the placeholder when
 * nothing is chosen. Rows of the open list are drawn by SelectRowDelegate at a fixed height, with
 * one rounded fill for both selected and hovered rows. wheelEvent passes a wheel turn on to the
 * base class only while the selector has focus.
 */
#include "widgets/common/select.h"
#include "widgets/common/field_frame.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "widgets/common/icons.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace kit {

namespace {

constexpr int kChevron = theme::size::iconSmall;
constexpr int kChevronPad = theme::space::md;
constexpr int kItemIcon = theme::size::iconSmall;

// A row of the open list: icon and text on the hover fill.
class SelectRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The width adds the medium padding on both sides that paint uses for the text; the height
        // is kRowHeight whatever the font.
        return {QStyledItemDelegate::sizeHint(option, index).width() + 2 * theme::space::md, Select::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        // save and restore keep this row's pen, brush, font and hints from carrying into later
        // painting.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Inset sideways and by a pixel vertically so the fills of neighbouring rows do not touch.
        const QRectF row = QRectF(option.rect).adjusted(theme::space::xs, 1, -theme::space::xs, -1);
        if (option.state.testFlag(QStyle::State_Selected) || option.state.testFlag(QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(t.selected);
            p->drawRoundedRect(row, theme::radius::tag, theme::radius::tag);
        }
        const bool enabled = option.state.testFlag(QStyle::State_Enabled);
        QRect text = option.rect.adjusted(theme::space::md, 0, -theme::space::md, 0);
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        // Without an icon the text starts at the padding; with one it moves right by the icon plus
        // a small gap.
        if (!icon.isNull()) {
            icon.paint(p, QRect(text.left(), text.center().y() - kItemIcon / 2, kItemIcon, kItemIcon));
            text.setLeft(text.left() + kItemIcon + theme::space::sm);
        }
        p->setFont(option.font);
        p->setPen(enabled ? s.onSurface : t.textFaint);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                  text.width()));
        p->restore();
    }
};

} // namespace

Select::Select(QWidget *parent) : QComboBox(parent)
{
    // Strong, not wheel focus: a turn of the wheel over it must not take
    // focus (and the value) from a page being scrolled.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMaxVisibleItems(kMaxRows);
    // Parented to the combo box, so the delegate is destroyed with it.
    setItemDelegate(new SelectRowDelegate(this));
    theme::whenThemeChanges(this, [this] {
        setFont(theme::font(theme::TextStyle::bodyMedium));
        update();
    });
}

QSize Select::sizeHint() const
{
    // Only the height is pinned; the width stays QComboBox's measure of its items.
    return {QComboBox::sizeHint().width(), kHeight};
}

QSize Select::minimumSizeHint() const
{
    return {QComboBox::minimumSizeHint().width(), kHeight};
}

void Select::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    paintFieldFrame(p, rect(), {.focused = hasFocus(), .enabled = isEnabled()});
    p.setRenderHint(QPainter::Antialiasing);

    // The chevron sits kChevronPad from the right edge, centred vertically; the text area below
    // stops short of it by a further small gap.
    paintIcon(&p, QRectF(this->width() - kChevronPad - kChevron, (height() - kChevron) / 2.0, kChevron, kChevron),
              Icon::expandMore, isEnabled() ? s.onSurfaceVariant : t.textFaint);
    QRect text = rect().adjusted(theme::space::mdLg, 0, -(kChevronPad + kChevron + theme::space::sm), 0);
    // currentIndex() is -1 when nothing is chosen, for example in an empty list; then the
    // placeholder is drawn in faint ink and no icon is looked up.
    const bool none = currentIndex() < 0;
    const QIcon current = none ? QIcon() : itemIcon(currentIndex());
    if (!current.isNull()) {
        current.paint(&p, QRect(text.left(), (height() - kItemIcon) / 2, kItemIcon, kItemIcon),
                      Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        text.setLeft(text.left() + kItemIcon + theme::space::sm);
    }
    p.setPen(none || !isEnabled() ? t.textFaint : s.onSurface);
    p.setFont(font());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(none ? placeholderText() : currentText(), Qt::ElideRight, text.width()));
}

void Select::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        // An ignored wheel event goes on to the parent, so a scrolling page keeps scrolling over
        // an unfocused selector.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace kit
