#pragma once

#include "features/ai/data/ai.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

namespace widgets {

// One external model as the list shows it.
struct AiModelRow {
    QString id;
    QString label;
    bool light = false;    // the "省錢快速" pill
    bool current = false;  // the draft's main model
    bool inUse = false;    // current and also the saved main model
    bool operator==(const AiModelRow &) const = default;
};

class AiModelRows : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, LabelRole, LightRole, CurrentRole, InUseRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Same ids in the same order change in place; anything else resets.
    void setRows(const QList<AiModelRow> &rows);
    const QList<AiModelRow> &rows() const { return m_rows; }

private:
    QList<AiModelRow> m_rows;
};

// The provider's models: a bordered box of painted radio rows, 44 high,
// that scrolls past 272. A click picks the row's id.
class AiModelList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kMaxHeight = 272;

    explicit AiModelList(QWidget *parent = nullptr);
    void setRows(const QList<AiModelRow> &rows);
    const QList<AiModelRow> &rows() const { return m_model->rows(); }
    QListView *view() const { return m_view; }
    // Where row i stands in this widget (tests click there).
    QRect rowRect(int row) const;

Q_SIGNALS:
    void picked(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AiModelRows *m_model;
    QListView *m_view;
};

} // namespace widgets
