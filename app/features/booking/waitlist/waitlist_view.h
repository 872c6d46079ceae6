#pragma once

// The waitlist's painted rows over its model, with painted buttons.

#include "features/booking/waitlist/waitlist_model.h"

#include <QListView>

namespace kit {
class FrameTicker;
}

namespace booking {

// The painted list; the row buttons are painted too and report here.
class WaitlistView : public QListView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kNarrowRowHeight = 92;
    static constexpr int kNarrowBelow = 600;

    explicit WaitlistView(WaitlistModel *model, QWidget *parent = nullptr);
    WaitlistModel *waitlist() const { return m_model; }
    // Whether the user may notify and cancel.
    void setActions(bool actions);
    bool actions() const { return m_actions; }
    bool narrow() const { return m_narrow; }
    int rowHeight() const { return m_narrow ? kNarrowRowHeight : kRowHeight; }
    double phase() const;

    enum class Hit { none, notify, cancel };
    // The button under a point of the viewport, with its row.
    std::pair<Hit, int> hitAt(const QPoint &point) const;
    // Whether a row shows the buttons (an open entry, allowed, not busy).
    bool hasButtons(int row) const;
    // The keyboard's place: the current row (day titles are passed over) and
    // its button, which Left and Right choose and Enter or Space presses.
    Hit keyButton() const { return m_keyButton; }
    // The row the focus is drawn on (after keyboard use), or -1.
    int focusRow() const;
    // The buttons' places within a row's rectangle.
    QRect notifyRect(const QRect &row) const;
    QRect cancelRect(const QRect &row) const;

Q_SIGNALS:
    void notifyClicked(const models::WaitlistEntry &entry);
    void cancelClicked(const models::WaitlistEntry &entry);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void press(Hit hit, int row);
    void updateRow(int row);

    WaitlistModel *m_model;
    kit::FrameTicker *m_ticker;
    bool m_actions = false;
    bool m_narrow = false;
    Hit m_keyButton = Hit::notify;
    // The focus is drawn once keys are used, not after a click.
    bool m_keyFocus = false;
    // The current entry, found again after a reload.
    qint64 m_currentId = -1;
};

} // namespace booking
