#pragma once

// The painted grid of record cards that the resources and services sections
// share: cells of equal width in a given number of columns, the cards of a
// row sharing the height of the tallest, a menu button at the top right and
// the active switch (or a spinner while the record is busy) at the bottom
// right. Subclasses measure and paint the cards themselves.

#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <optional>

namespace booking {

class BookingCardGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPad = 16;
    static constexpr int kGap = 16;
    static constexpr int kFootHeight = 28;
    static constexpr int kMenuSize = 28;
    static constexpr QSize kSwitchSize{34, 20}; // the kit's switch at 0.85

    explicit BookingCardGrid(QWidget *parent = nullptr);

    void setBusy(const QSet<qint64> *busy) { m_busy = busy; }
    void setColumns(int columns);
    int columns() const { return m_columns; }
    QRect cardRect(int index) const;
    QRect menuRect(int index) const;
    QRect switchRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void cardTapped(int index);
    void menuRequested(int index, QPoint globalPos);
    void switchToggled(int index, bool on);

protected:
    virtual int cardCount() const = 0;
    virtual int cardHeight(int index, int cardWidth) const = 0;
    virtual void paintCard(QPainter &p, int index, const QRect &box) const = 0;
    virtual std::optional<qint64> cardId(int index) const = 0;
    virtual bool cardActive(int index) const = 0;
    // The hover text at a point of the card other than its menu button.
    virtual QString cardTip(int index, const QPoint &pos) const = 0;

    bool busyAt(int index) const;
    int indexAt(const QPoint &pos) const;
    // Forgets the laid out rows: the cards are measured again.
    void relayout();
    // The card's box, faded when the record is off; the caller restores the painter.
    void paintFrame(QPainter &p, const QRect &box, bool active) const;
    // The foot's state label and switch, or a spinner while busy; returns
    // where the foot's text on the left must end.
    int paintFootState(QPainter &p, int index, const QString &label) const;
    void paintMenu(QPainter &p, int index) const;

    // Items of the given widths left to right, wrapping at the width.
    static QList<QRect> flow(const QList<int> &widths, int width, int lineHeight, int gapX, int gapY);
    static int flowHeight(const QList<QRect> &rects);

    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        QList<QRect> cards;
        int height = 0;
    };
    const Layout &layoutFor(int width) const;

    const QSet<qint64> *m_busy = nullptr;
    int m_columns = 1;
    // By width: a layout pass asks for several.
    mutable QHash<int, Layout> m_layouts;
};

} // namespace booking
