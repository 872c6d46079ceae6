/*
 * Draws and drives the tiles that list an account's workspaces. One static painter renders a tile
 * from a workspace record and a State of selected, hovered, pressed and focused flags. The list
 * delegate fills that State from the view's style option and the model's SelectedRole, and the
 * standalone WorkspaceTile fills it from its own mouse, hover and focus. The list model holds the
 * records and a single selected id. roleLabelOf and workspaceTileText supply the texts, which are
 * used both for painting and for accessibility.
 */
#include "features/shared/workspace_tile.h"

#include "theme/app_theme.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

// Maps a role string to its pill text and tone. An unknown or empty role falls back to the owner's
// text "店主" but with the neutral tone instead of the brand tone.
RoleLabel roleLabelOf(const QString &role)
{
    if (role == "owner"_L1)
        return {u"店主"_s, StatusTone::brand};
    if (role == "manager"_L1)
        return {u"店長"_s, StatusTone::info};
    if (role == "frontdesk"_L1)
        return {u"櫃台"_s, StatusTone::success};
    if (role == "staff"_L1)
        return {u"服務人員"_s, StatusTone::neutral};
    return {u"店主"_s, StatusTone::neutral};
}

// roleLabelOf runs twice, once for the label and once for the tone, because the base constructor
// needs both values before the body can run.
RolePill::RolePill(const QString &role, QWidget *parent)
    : StatusPill(roleLabelOf(role).label, roleLabelOf(role).tone, std::nullopt, false, {}, parent)
{
}

WorkspaceTileText workspaceTileText(const models::WorkspaceRef &workspace)
{
    WorkspaceTileText text;
    // An empty shop name gets a placeholder, so neither the title line nor the accessible name is
    // ever blank.
    text.title = workspace.shopName.isEmpty() ? u"（未命名店家）"_s : workspace.shopName;
    // Only the exact "owner" role reads as the user's own shop. Otherwise the owner's name is used
    // when it is known, so an ownerName of "A" gives "A 邀請你加入".
    if (workspace.role == "owner"_L1)
        text.relation = u"你的店家"_s;
    else if (!workspace.ownerName.isEmpty())
        text.relation = workspace.ownerName + u" 邀請你加入"_s;
    else
        text.relation = u"受邀加入"_s;
    return text;
}

void WorkspaceTilePainter::paint(QPainter *painter, const QRectF &rect,
                                 const models::WorkspaceRef &workspace, const State &state)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The half-pixel inset puts a 1 px stroke on pixel centres. The fill, the overlay and the
    // border all share this box.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter->fillPath(shape, state.selected ? t.selected : s.surface);
    // Hover and press lay a translucent onSurface wash over the base fill: 7% while pressed,
    // otherwise 5% on a dark theme and 3% on a light one.
    if (state.pressed || state.hovered)
        painter->fillPath(shape, theme::withAlpha(s.onSurface, state.pressed ? 0.07 : (t.dark ? 0.05 : 0.03)));
    QColor border = state.selected ? theme::withAlpha(s.primary, 0.5) : t.border;
    double borderWidth = 1;
    // Focus wins over selection and hover: its 2 px ring replaces whichever border colour was
    // picked above.
    if (state.focused) {
        border = t.focusRing;
        borderWidth = 2;
    } else if (state.hovered && !state.selected) {
        border = t.borderStrong;
    }
    painter->setPen(QPen(border, borderWidth));
    painter->setBrush(Qt::NoBrush);
    // This keeps the stroke inside the tile. For width 1 the inset is 0, since the box is already
    // half a pixel in. For width 2 it is 0.5, so the stroke runs from the rect's edge 2 px inward.
    const double inset = borderWidth / 2 - 0.5;
    painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);

    const double cy = box.center().y();
    double x = box.left() + kPadX;
    const bool owner = workspace.isOwner();
    // Owners get the overview tint with a store icon. Every other role gets the customers tint
    // with a group icon.
    const theme::GroupTint tint = t.groupColor(owner ? u"overview"_s : u"customers"_s);
    IconChip::paint(painter, QRectF(x, cy - kChipSize / 2.0, kChipSize, kChipSize),
                    owner ? Icon::store : Icon::group, {tint.color, tint.soft}, false);
    x += kChipSize + kGap;

    // Right end: chevron or check mark, then the role pill before it.
    const double endX = box.right() - kPadX - kEndIcon;
    // The right end is laid out first, from right to left: the end icon, then a 12 px gap, then
    // the pill. Whatever width is left goes to the text.
    paintIcon(painter, QRectF(endX, cy - kEndIcon / 2.0, kEndIcon, kEndIcon),
              state.selected ? Icon::check : Icon::chevronRight, state.selected ? s.primary : t.textFaint);

    const RoleLabel role = roleLabelOf(workspace.role);
    const QSize pillSize = StatusPill::pillSize(role.label, false, false);
    const QRectF pillRect(endX - 12 - pillSize.width(), cy - pillSize.height() / 2.0, pillSize.width(),
                          pillSize.height());
    StatusPill::paintPill(painter, pillRect, role.label, role.tone, std::nullopt, false);

    const WorkspaceTileText text = workspaceTileText(workspace);
    // The width is clamped at zero so a very narrow tile never passes a negative width. Elision
    // then yields empty text.
    const double textW = std::max(0.0, pillRect.left() - 12 - x);
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall);
    const QFont relationFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetricsF tfm(titleFont);
    const QFontMetricsF rfm(relationFont);
    const double gap = 2;
    // Title and relation form one block that is centred vertically. For example, line heights of
    // 20 and 16 plus the 2 px gap give 38, so the title starts 19 above the centre.
    const double blockH = tfm.height() + gap + rfm.height();
    const double top = cy - blockH / 2;
    painter->setFont(titleFont);
    painter->setPen(s.onSurface);
    painter->drawText(QRectF(x, top, textW, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      tfm.elidedText(text.title, Qt::ElideRight, textW));
    painter->setFont(relationFont);
    painter->setPen(t.textFaint);
    painter->drawText(QRectF(x, top + tfm.height() + gap, textW, rfm.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      rfm.elidedText(text.relation, Qt::ElideRight, textW));
    // Restoring undoes the save, so the font, pen and antialiasing do not leak into the caller's
    // painter.
    painter->restore();
}

WorkspaceListModel::WorkspaceListModel(QObject *parent) : QAbstractListModel(parent) {}

void WorkspaceListModel::setWorkspaces(const QList<models::WorkspaceRef> &workspaces)
{
    // A full reset replaces the whole list. Views drop all rows and re-query them.
    beginResetModel();
    m_items = workspaces;
    endResetModel();
}

void WorkspaceListModel::setSelectedId(const QString &id)
{
    // The selection is kept as an id, not a row, so it survives setWorkspaces. Because the old
    // selected row is not tracked, every row is told that SelectedRole changed. An empty list
    // emits nothing, which avoids the invalid range from index(0) to index(-1).
    m_selectedId = id;
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {SelectedRole});
}

int WorkspaceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: child indexes have no rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant WorkspaceListModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and rows past the end return an empty QVariant.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const models::WorkspaceRef &w = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return workspaceTileText(w).title;
    case Qt::AccessibleDescriptionRole:
    case RelationRole:
        return workspaceTileText(w).relation;
    case IdRole:
        return w.id;
    case RoleRole:
        return w.role;
    case SelectedRole:
        // An empty selected id selects nothing, not even a record whose id is also empty.
        return !m_selectedId.isEmpty() && w.id == m_selectedId;
    default:
        return {};
    }
}

void WorkspaceTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // Only rows of a WorkspaceListModel are painted, because the full record comes from
    // workspaceAt. Rows of any other model stay blank.
    const auto *model = qobject_cast<const WorkspaceListModel *>(index.model());
    if (!model)
        return;
    WorkspaceTilePainter::State state;
    state.selected = index.data(WorkspaceListModel::SelectedRole).toBool();
    state.hovered = option.state.testFlag(QStyle::State_MouseOver);
    // Pressed counts only while the mouse is over the row, so a sunken state with the pointer
    // outside does not darken the tile.
    state.pressed = state.hovered && option.state.testFlag(QStyle::State_Sunken);
    // The focus ring shows only after keyboard navigation. A mouse click that focuses the view
    // does not draw it.
    state.focused = option.state.testFlag(QStyle::State_HasFocus)
                    && option.state.testFlag(QStyle::State_KeyboardFocusChange);
    // The row gap is carved from the bottom of the row rect. sizeHint adds the same gap, so each
    // row is 72 + 10 = 82 px and the tile itself stays 72 px.
    const QRectF tile = QRectF(option.rect).adjusted(0, 0, 0, -kRowGap);
    WorkspaceTilePainter::paint(painter, tile, model->workspaceAt(index.row()), state);
}

QSize WorkspaceTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The width is only a hint, and the view sizes rows to its own width.
    return {200, WorkspaceTilePainter::kHeight + kRowGap};
}

WorkspaceTile::WorkspaceTile(const models::WorkspaceRef &workspace, std::function<void()> onTap,
                             bool selected, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_onTap(std::move(onTap)), m_selected(selected)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to match the painter's layout.
    setFixedHeight(WorkspaceTilePainter::kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // WA_Hover makes Qt send HoverEnter and HoverLeave, which event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(workspaceTileText(workspace).title);
    setAccessibleDescription(workspaceTileText(workspace).relation);
}

QSize WorkspaceTile::sizeHint() const
{
    return {360, WorkspaceTilePainter::kHeight};
}

void WorkspaceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    WorkspaceTilePainter::State state;
    state.selected = m_selected;
    state.hovered = underMouse();
    // Unlike the delegate, this widget shows the focus ring whenever it has focus, whether the
    // focus came from mouse or keyboard.
    state.pressed = m_pressed;
    state.focused = hasFocus();
    WorkspaceTilePainter::paint(&p, QRectF(rect()), m_workspace, state);
}

void WorkspaceTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void WorkspaceTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only if the press started on this tile. onTap fires only when the release
    // lands inside the tile, so dragging off the tile cancels the tap.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
}

void WorkspaceTile::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Space all activate the tile. Without an onTap the key goes on to QWidget's
    // default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool WorkspaceTile::event(QEvent *event)
{
    // paintEvent reads underMouse(), so hover transitions must schedule a repaint.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

} // namespace kit
