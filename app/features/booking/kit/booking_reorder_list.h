#pragma once

// Pieces the booking-form editors share: a list view of painted rows of one
// height that the user reorders by dragging a row's handle, and an input
// limit counted in code points (QLineEdit::maxLength counts UTF-16 units).

#include <QListView>
#include <QValidator>

#include <optional>

namespace booking {

// Typing and pasting stop at a number of code points; with keyChars only
// a–z, 0–9 and "_" are entered.
class CodePointLimit : public QValidator
{
    Q_OBJECT
public:
    CodePointLimit(int maximum, bool keyChars, QObject *parent);
    State validate(QString &input, int &pos) const override;
    int maximum() const { return m_maximum; }

private:
    int m_maximum;
    bool m_keyChars;
};

int codePointCount(const QString &text);

class ReorderListView : public QListView
{
    Q_OBJECT
public:
    explicit ReorderListView(int rowHeight, QWidget *parent = nullptr);

    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }
    // Off: handles do nothing (no permission, a save running).
    void setReorderEnabled(bool enabled);
    bool reorderEnabled() const { return m_enabled; }
    // The row being dragged and the gap it would drop into (0..rows).
    std::optional<int> dragRow() const { return m_dragRow; }
    int dropGap() const { return m_gap; }
    // Where a row's handle is, in viewport coordinates; empty without one.
    virtual QRect handleRect(const QRect &row) const = 0;
    // The row rectangle of a row number, for tests.
    QRect rowRect(int row) const;

    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A row dropped into a gap: `to` counts gaps before the row is taken out.
    void moved(int from, int to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // A click on a row outside its handle.
    virtual void rowClicked(int row, const QPoint &pos) = 0;

private:
    void fitHeight();
    int gapAt(int y) const;

    int m_rowHeight;
    bool m_enabled = true;
    std::optional<int> m_dragRow;
    std::optional<int> m_pressRow;
    int m_gap = 0;
};

} // namespace booking
