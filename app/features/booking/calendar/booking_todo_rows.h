#pragma once

// The to-do's painted rows: the agenda panel's list and the bar's chips
// share one delegate, with the quick confirm and reject buttons on them.

#include "features/booking/data/booking_models.h"
#include "theme/text_styles.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

class QListView;
class QTimer;

namespace booking {

class BookingTodo;

QColor todoGroupColor();
QString todoCustomerName(const models::Booking &b);
// The UI font's figures are of equal width already.
QFont todoFont(theme::TextStyle style, bool bold = false);

// Paints the agenda's rows and the bar's chips and turns clicks on their
// buttons into quick actions.
class TodoDelegate : public QStyledItemDelegate
{
public:
    TodoDelegate(BookingTodo *todo, QWidget *host, bool chips, int chipWidth, int *phase);

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    void paintTitle(QPainter *p, const QRectF &r, const QModelIndex &index, const QString &text) const;
    void paintEmpty(QPainter *p, const QRectF &r, const QString &text) const;
    void paintItem(QPainter *p, const QRectF &r, const models::Booking &b, bool busy) const;
    void paintAgendaRow(QPainter *p, const QRectF &r, const QModelIndex &index, const models::Booking &b) const;

    BookingTodo *m_todo;
    QWidget *m_host;
    bool m_chips;
    int m_chipWidth;
    int *m_phase;
};

// A frameless list of the to-do's rows, sideways for the bar's chips.
QListView *makeTodoList(QWidget *parent, bool horizontal);

// Keeps the views' spinners turning while a quick action runs.
QTimer *todoSpinTimer(QWidget *owner, BookingTodo *todo, QListView *list, int *phase);

} // namespace booking
