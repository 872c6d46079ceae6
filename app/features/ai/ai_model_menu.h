#pragma once

#include "widgets/common/icons.h"

#include <QAbstractListModel>
#include <QFrame>

#include <functional>

class QListView;

namespace widgets {

// One line of the model menu: a provider heading, a note under it, a model
// to pick, a divider, or an action at the end.
struct AiModelMenuEntry {
    enum class Kind { header, note, item, divider, action };
    Kind kind = Kind::item;
    QString text;       // heading, note, the item's label or the action's text
    QString second;     // the item's secondary text, after a full-width space
    bool monoSecond = false;
    QString value;      // what a pick passes on
    kit::Icon icon = kit::Icon::cloud;
    bool hasIcon = false;
    bool checked = false;
    bool taken = false;  // already in the order: shown, not pickable
};

class AiModelMenuRows : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { KindRole = Qt::UserRole + 1, ValueRole, SecondRole, CheckedRole, TakenRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void setEntries(const QList<AiModelMenuEntry> &entries);
    const QList<AiModelMenuEntry> &entries() const { return m_entries; }

private:
    QList<AiModelMenuEntry> m_entries;
};

// The model menu of the fallback order: provider headings drawn here (a
// menu's own sections draw nothing in the app's style), at most 520 × 400,
// scrolling inside when longer. A pick closes it first, then passes the
// entry's value on.
class AiModelMenu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMaxHeight = 400;
    static constexpr int kMinWidth = 320;
    static constexpr int kLineWidth = 360;  // an item's text line at most
    static constexpr int kItemHeight = 36;
    static constexpr int kHeaderHeight = 34;
    static constexpr int kDividerHeight = 9;
    static constexpr int kPad = 5;

    AiModelMenu(const QList<AiModelMenuEntry> &entries, std::function<void(const QString &)> pick,
                QWidget *parent = nullptr);

    // Shows it under `anchor`, kept on the anchor's screen.
    void popupUnder(QWidget *anchor);
    QListView *view() const { return m_view; }
    const QList<AiModelMenuEntry> &entries() const { return m_rows->entries(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(const QModelIndex &index);

    AiModelMenuRows *m_rows;
    QListView *m_view;
    std::function<void(const QString &)> m_pick;
    bool m_chosen = false;
};

} // namespace widgets
