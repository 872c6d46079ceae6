#pragma once

#include "features/ai/data/ai.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

namespace core {
class AiMissesStore;
} // namespace core
namespace kit {
class FrameTicker;
} // namespace kit

namespace widgets {

// The questions of one status as the store holds them, for the list.
class MissListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    MissListModel(core::AiMissesStore *store, QObject *parent = nullptr);

    void setStatus(const QString &status);
    const QString &status() const { return m_status; }
    // Takes the store's list again; rows stay where they are when only
    // their content changed.
    void sync();
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selected; }
    void setBusy(const QSet<qint64> &busy);
    bool busy(qint64 id) const { return m_busy.contains(id); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const models::AiMiss *missAt(int row) const;
    int rowOf(qint64 id) const;
    const QList<models::AiMiss> &items() const { return m_items; }

private:
    QPointer<core::AiMissesStore> m_store;
    QString m_status = QStringLiteral("open");
    QList<models::AiMiss> m_items;
    std::optional<qint64> m_selected;
    QSet<qint64> m_busy;
};

// Paints a missed question in a fixed-height row; in the narrow layout the
// row carries its own buttons.
class MissDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 78;
    enum class Action { ignore, answer, reopen };

    explicit MissDelegate(QObject *parent = nullptr);
    void setActions(bool actions) { m_actions = actions; }
    bool actions() const { return m_actions; }
    void setTicker(const kit::FrameTicker *ticker) { m_ticker = ticker; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The count tile of a row.
    static QRectF tile(const QRect &row);
    // Where a row's buttons stand (narrow layout).
    static QList<std::pair<Action, QRect>> buttons(const QRect &row, const QString &status);
    static QString buttonLabel(Action action);

Q_SIGNALS:
    void tapped(int row);
    void action(int row, MissDelegate::Action action);

private:
    bool m_actions = false;
    const kit::FrameTicker *m_ticker = nullptr;
};

} // namespace widgets
