#pragma once

#include "features/ai/data/ai.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

namespace core {
class KbStore;
}

namespace widgets {

// The knowledge documents that pass the filter and the search, newest
// update first (those without a time last). Follows the store: a change
// that keeps the same rows repaints them, any other resets the list.
class KbListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Filter { all, active, disabled };
    enum Role { DocIdRole = Qt::UserRole + 1, SwitchingRole };

    explicit KbListModel(core::KbStore *store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The document of a row; null outside the list.
    const models::KbDoc *docAt(int row) const;
    int rowOf(qint64 id) const;

    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    // Trimmed and compared without regard to case; blanks are no search.
    QString search() const { return m_search; }
    void setSearch(const QString &search);

    // Documents whose on/off request is in flight, and the section's busy
    // flag: their switches are drawn disabled.
    void setSwitching(const QSet<qint64> &ids);
    bool switching(qint64 id) const { return m_switching.contains(id); }
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    // The pill counts (not narrowed by the search).
    int countAll() const { return int(m_docs.size()); }
    int countActive() const { return m_activeCount; }
    int countDisabled() const { return countAll() - m_activeCount; }

    // Rebuilds the rows from the store now.
    void refresh();

Q_SIGNALS:
    // The counts or the rows changed.
    void rowsRefreshed();

private:
    void reindex();
    void refilter();

    QPointer<core::KbStore> m_store;
    QList<models::KbDoc> m_docs;          // the store's list as last taken
    std::vector<QString> m_haystacks;     // lower-case title, file name and excerpt per document
    std::vector<int> m_sorted;            // m_docs indexes, newest update first
    std::vector<int> m_rows;              // the shown rows
    int m_activeCount = 0;
    Filter m_filter = Filter::all;
    QString m_search;
    QSet<qint64> m_switching;
    bool m_busy = false;
};

// Draws a document row at a fixed height: badge, title (with "已停用"),
// subtitle, the chars and the update time (full rows), the AI switch and
// the menu. Reports clicks on the switch, on the menu and on the rest.
class KbDocDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    struct Columns {
        QRect icon;
        QRect text;
        QRect chars;    // empty in compact rows
        QRect updated;  // empty in compact rows
        QRect toggle;
        QRect menu;
    };
    // Where each part of a row stands; the column heads use the same.
    static Columns columns(const QRect &row, bool compact);

    explicit KbDocDelegate(QObject *parent = nullptr);

    void setCompact(bool compact) { m_compact = compact; }
    bool compact() const { return m_compact; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The subtitle of a row as drawn.
    static QString subtitle(const models::KbDoc &doc, bool compact);

Q_SIGNALS:
    void openRequested(int row);
    void toggleRequested(int row);
    void menuRequested(int row, const QPoint &globalPos);

private:
    bool m_compact = false;
};

} // namespace widgets
