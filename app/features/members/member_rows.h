#pragma once

#include "features/members/data/members.h"
#include "widgets/common/record_list_model.h"

#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QWidget>

namespace widgets {

// One row of the member table: the owner (id 0, never managed) or a member,
// with what the page decided about it.
struct MemberEntry {
    qint64 id = 0;
    models::Member member;
    bool owner = false;
    QString responsibility;  // staff members only
    bool busy = false;
    bool canManage = false;
    bool operator==(const MemberEntry &other) const = default;
};

// The status pill's label ("擁有者", "已停用", "邀請已過期", "邀請中", "使用中").
QString memberStatusLabel(const MemberEntry &entry);
// The muted line under the name; empty when there is nothing to say.
QString memberDetailLine(const models::Member &member);
// "負責：" and the bound resources named by the loaded ones ("#id" when
// unknown), or "尚未綁定人員／資源".
QString responsibilityText(const QList<qint64> &ids, const std::optional<QList<models::AssignableResource>> &resources);

// The table's rows, updated in place.
class MemberListModel : public kit::RecordListModel<MemberEntry>
{
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    void setEntries(const QList<MemberEntry> &entries) { setRecords(entries); }
    const QList<MemberEntry> &entries() const { return m_items; }
    const MemberEntry *entryAt(int row) const;
    // The rows' heights changed (the table's form switched).
    void relayout() { Q_EMIT layoutChanged(); }

protected:
    QString label(const MemberEntry &e) const override { return e.member.displayName(); }
    bool paintsAlike(const MemberEntry &a, const MemberEntry &b) const override { return a == b; }
};

// Paints a member row: wide (name, then the role and status columns and the
// menu column) or narrow (the pills flow after the name). Rows have fixed
// heights: taller for the narrow form and for staff members' resources.
class MemberRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 720;
    static constexpr int kRowHeight = 68;
    static constexpr int kLineHeight = 20;
    static constexpr int kRoleColumn = 108;
    static constexpr int kStatusColumn = 120;
    static constexpr int kMenuColumn = 48;
    static constexpr int kAvatar = 40;
    static constexpr int kPad = 16;

    explicit MemberRowDelegate(QObject *parent = nullptr);

    static int rowHeight(const MemberEntry &entry, bool wide);
    // The menu button's box in a row.
    static QRect menuBox(const QRect &row);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Set by the table from its own width.
    void setWide(bool wide) { m_wide = wide; }
    bool wide() const { return m_wide; }

Q_SIGNALS:
    void menuRequested(int row, const QPoint &globalPos);

private:
    void paintAvatar(QPainter *p, const QRectF &avatar, const models::Member &m) const;
    void paintMenu(QPainter *p, const QStyleOptionViewItem &option, const QRect &row, const MemberEntry &e) const;
    bool m_wide = true;
    // The phase of the busy rows' turning rings.
    QElapsedTimer m_clock;
};

// The head row of the wide table: "成員", "角色", "狀態" and the menu's blank.
class MemberTableHead : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    explicit MemberTableHead(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace widgets
