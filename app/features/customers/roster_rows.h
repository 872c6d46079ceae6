#pragma once

#include "features/customers/data/customers.h"
#include "widgets/common/record_list_model.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

namespace widgets {

// How many of a customer's tags fit as pills in `width`, the first `max` of
// them at most, leaving room for the "+N" counter when some stay hidden.
int fittingTags(const QStringList &tags, int max, int width, const QFontMetrics &metrics);
// The label style the tag pills are drawn and measured in.
QFont tagFont();

// One page of the register, updated in place: a page with the same
// customers in the same order repaints only the rows that changed.
class CustomerRosterModel : public kit::RecordListModel<models::customers::Customer>
{
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;

    void setCustomers(const QList<models::customers::Customer> &items) { setRecords(items); }
    const QList<models::customers::Customer> &customers() const { return m_items; }
    // Replaces the customer with the same id, when shown.
    bool replace(const models::customers::Customer &c);

protected:
    QString label(const models::customers::Customer &c) const override { return c.label(); }
    bool paintsAlike(const models::customers::Customer &a, const models::customers::Customer &b) const override;
};

// The table's columns, left to right, at a row width.
struct RosterColumns {
    enum Column { name, phone, tags, visits, lastVisit, spent, noShows, next, count };
    static constexpr int kVisits = 64, kLastVisit = 96, kSpent = 124, kNoShows = 64;
    static constexpr int kPad = 16;  // at both ends of the row
    static constexpr int kGap = 12;  // between columns
    int x[count] = {};
    int w[count] = {};
    static RosterColumns at(int width);
    static QString header(Column c);
    static bool rightAligned(Column c);
};

// The table's header row, 42 high with a line under it.
class RosterHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    explicit RosterHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The rows' width, so the titles stand over their columns beside a
    // scroll bar; the header's own width when not set.
    void setRowWidth(std::function<int()> rowWidth) { m_rowWidth = std::move(rowWidth); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<int()> m_rowWidth;
};

// Paints a register row: the table form (60 high, the columns above) or the
// compact form (66 high: avatar, name, a line of figures, tags).
class CustomerRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kTableRowHeight = 60;
    static constexpr int kCompactRowHeight = 66;
    static constexpr int kTableTags = 3;
    static constexpr int kCompactTags = 2;
    static constexpr int kCompactTagsWidth = 150;
    static constexpr int kEventIcon = 16;  // before the next booking

    explicit CustomerRowDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setTable(bool table) { m_table = table; }
    bool table() const { return m_table; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The second line of the name cell.
    static QString lineText(const models::customers::Customer &c);
    // The figures line of a compact row.
    static QString compactSubtitle(const models::customers::Customer &c, const QDateTime &now);
    // The next-booking cell's text in `width`: day and time whole where
    // they fit, the service name cut first.
    static QString nextBookingText(const models::customers::NextBooking &next, int width, const QFontMetrics &metrics);
    // What the cell of a table row this wide shows.
    QString nextBookingCell(const models::customers::NextBooking &next, int rowWidth) const;

private:
    // Built once: a QFont made per row is looked up in the font database
    // each time, and rows repeat the same few tags.
    struct RowFonts {
        QFont body, name, small, bold, counter, tag, avatarTable, avatarCompact;
    };
    struct TagSize {
        int advance;  // the text in the tag font
        QSize pill;
    };
    const RowFonts &fonts() const;
    const TagSize &tagSize(const QString &tag) const;
    void paintTags(QPainter &p, const QRect &box, const QStringList &tags, int max) const;
    void paintCompactRow(QPainter &p, const QRect &r, const models::customers::Customer &c) const;
    void paintTableRow(QPainter &p, const QRect &r, const models::customers::Customer &c) const;
    int fitting(const QStringList &tags, int max, int width) const;

    bool m_table = true;
    mutable std::optional<RowFonts> m_fonts;
    mutable QHash<QString, TagSize> m_tagSizes;
};

} // namespace widgets
