#pragma once

#include "features/inbox/data/inbox.h"

#include <QStyledItemDelegate>

#include <functional>

namespace widgets {

// A card per reply in the manager: title with edit and delete, the text,
// then the shortcut and category. It reports which of them was clicked.
class CannedCardDelegate : public QStyledItemDelegate
{
public:
    using Reply = models::inbox::CannedReply;

    std::function<void(const Reply &)> onEdit;
    std::function<void(const Reply &)> onDelete;
    QSize cardSize;

    explicit CannedCardDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return cardSize; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    static QRectF cardRect(const QRect &cell);
    static QRectF deleteRect(const QRectF &card);
    static QRectF editRect(const QRectF &card);
};

} // namespace widgets
