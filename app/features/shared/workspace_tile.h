#pragma once

// Tiles of the account's workspaces: they read account records, so they sit
// above the kit with the product's widgets.

#include "models/account.h"
#include "widgets/common/status_pill.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

namespace kit {

// The label and tone of a workspace role.
struct RoleLabel {
    QString label;
    StatusTone tone;
};
RoleLabel roleLabelOf(const QString &role);

// A pill naming the user's role in a workspace.
class RolePill : public StatusPill
{
    Q_OBJECT
public:
    explicit RolePill(const QString &role, QWidget *parent = nullptr);
};

// What a workspace tile shows, derived from the record.
struct WorkspaceTileText {
    QString title;     // the shop name, or "（未命名店家）"
    QString relation;  // "你的店家", "<owner> 邀請你加入" or "受邀加入"
};
WorkspaceTileText workspaceTileText(const models::WorkspaceRef &workspace);

// Painting of one workspace tile: a bordered card with an icon chip, the shop
// name over its relation line, the role pill, and a chevron (or a check mark
// when selected). Shared by the delegate and the single-tile widget.
struct WorkspaceTilePainter {
    static constexpr int kHeight = 72;
    static constexpr int kRadius = 14;
    static constexpr int kPadX = 16;
    static constexpr int kChipSize = 40;
    static constexpr int kGap = 14;
    static constexpr int kEndIcon = 20;

    struct State {
        bool selected = false;
        bool hovered = false;
        bool pressed = false;
        bool focused = false;
    };
    static void paint(QPainter *painter, const QRectF &rect, const models::WorkspaceRef &workspace,
                      const State &state);
};

// The workspaces of the account, in the server's order.
class WorkspaceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, RoleRole, RelationRole, SelectedRole };

    explicit WorkspaceListModel(QObject *parent = nullptr);

    void setWorkspaces(const QList<models::WorkspaceRef> &workspaces);
    void setSelectedId(const QString &id);
    const models::WorkspaceRef &workspaceAt(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<models::WorkspaceRef> m_items;
    QString m_selectedId;
};

// Paints WorkspaceListModel rows as tiles, with a gap under each.
class WorkspaceTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowGap = 10;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// One workspace tile as a widget (account settings list the current one as
// selected); onTap runs on click, Enter or Space.
class WorkspaceTile : public QWidget
{
    Q_OBJECT
public:
    WorkspaceTile(const models::WorkspaceRef &workspace, std::function<void()> onTap,
                  bool selected = false, QWidget *parent = nullptr);

    const models::WorkspaceRef &workspace() const { return m_workspace; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    models::WorkspaceRef m_workspace;
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_pressed = false;
};

} // namespace kit
