#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;

namespace kit {
class Text;
}

namespace dashboard {

// Children in rows placed by hand: the number of columns follows the width;
// each row shares its width equally among its items (a shorter last row
// stretches, unless keepLastWidth) and is as tall as its tallest item.
// Hidden children take no place.
class RowGrid : public QWidget
{
    Q_OBJECT
public:
    using Columns = std::function<int(int width, int items)>;

    RowGrid(Columns columns, bool keepLastWidth, QWidget *parent = nullptr);

    // The children in the order they stand (all of them, hidden ones too).
    void setOrder(const QList<QWidget *> &items);
    int columns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> shownItems() const;
    // Places the items for a width; the height it takes.
    int place(int width, bool apply) const;

    Columns m_columns;
    bool m_keepLastWidth;
    QList<QPointer<QWidget>> m_items;
};

// Two cards side by side (11 to 9, equal heights) from a width on, else one
// above the other; a hidden card leaves the row to the other.
class CardPair : public QWidget
{
    Q_OBJECT
public:
    CardPair(QWidget *first, QWidget *second, int wideFrom, QWidget *parent = nullptr);

    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_box;
    int m_wideFrom;
};

// A section's small caption in the secondary text colour.
kit::Text *eyebrow(const QString &text, QWidget *parent = nullptr);

} // namespace dashboard
