#pragma once

#include "features/inbox/thread_entries.h"
#include "features/inbox/data/inbox.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QHash>
#include <QImage>

#include <functional>

class QTextLayout;
class QVariantAnimation;

namespace kit {
class Button;
}

namespace widgets::thread {
struct EntryLook;
struct EntryMarks;
} // namespace widgets::thread

namespace widgets {

// The painted thread: the newest entry lowest, scrolled by the distance from
// the newest end. It measures and paints only the entries in view (heights
// are kept per entry until its content or the width changes), so a long
// thread opens at once and an older page added on top leaves the view still.
class ThreadView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Hit { retry, discard };
    static constexpr int kNearTop = 400;
    static constexpr int kJumpShowAbove = 160;
    static constexpr int kJumpHideBelow = 80;
    static constexpr int kJumpMs = 250;
    static constexpr int kJumpBottom = 14;

    explicit ThreadView(QWidget *parent = nullptr);
    ~ThreadView() override;

    void setMessages(const QList<models::inbox::Message> &stored, const QList<models::inbox::Message> &local);
    const QList<ThreadEntry> &entries() const { return m_entries; }
    const models::inbox::Message &messageOf(const ThreadEntry &entry) const;
    // "m-" and the id, "l-" and the request key, or "d-" and the date.
    QString keyOf(const ThreadEntry &entry) const;
    // Which messages offer a resend (a failed local one, a failed stored one
    // not resent yet while LINE is connected).
    void setCanRetry(std::function<bool(const models::inbox::Message &)> canRetry);
    // The incoming runs' avatar: the customer's name and picture address.
    void setContact(const QString &name, const QString &pictureUrl);
    // True while older messages load or may exist: a spinner on top instead of
    // "對話從這裡開始".
    void setMoreAbove(bool more);
    bool moreAbove() const { return m_moreAbove; }

    int offset() const { return m_offset; }
    void setOffset(int offset);
    int maxOffset();
    bool nearTop();
    bool jumpShown() const;
    void jumpToBottom();
    kit::Button *jumpButton() const { return m_jump; }
    // Entries measured so far (the rest are estimated).
    int measuredCount() const { return m_measured; }

    // Where an entry's action sits in the viewport (empty when not in view).
    QRect hitRect(const QString &key, Hit hit);
    // The entry keys in view, top to bottom.
    QStringList visibleKeys();
    // The top of an entry in viewport coordinates (for tests of stillness).
    std::optional<int> entryTop(const QString &key);

    static int maxBubbleWidth(int paneWidth);

    // Text selection within one bubble or note: by dragging, a double-click
    // on a word, or Ctrl+A in the bubble last clicked.
    QString selectedText() const;
    // The key of the entry holding the selection (empty when none).
    QString selectionKey() const { return m_sel ? m_sel->key : QString(); }
    void selectAllIn(const QString &key);
    void clearSelection();
    void copySelection() const;
    // Where an entry's selectable text sits in the viewport (empty when none
    // or out of view).
    QRect textRect(const QString &key);

Q_SIGNALS:
    void retryRequested(const models::inbox::Message &message);
    void discardRequested(const models::inbox::Message &message);
    void scrolled();
    // The top is within reach: time to ask for an older page.
    void reachedTop();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct HitBox {
        QRect rect;
        int entry;
        std::optional<Hit> hit;
        QString tip;
    };
    // A selectable text in view: its entry, where it is painted and how wide
    // it was laid out.
    struct TextBox {
        int entry;
        QRect rect;  // the letters, from the layout's origin
        QRect area;  // the bubble or card: a press anywhere in it starts a selection
        int width;
    };
    struct Selection {
        QString key;
        int anchor = 0;
        int cursor = 0;
    };
    struct Cached {
        size_t sig;
        int height;
    };
    int heightOf(int index);
    size_t signature(int index) const;
    // Lays out (and with a painter, draws) one entry at top; records its hits.
    int drawEntry(QPainter *p, int index, int top);
    thread::EntryLook lookOf(const ThreadEntry &entry) const;
    void keepMarks(int index, const thread::EntryMarks &marks);
    void drawTopMarker(QPainter *p, int bottom);
    void layoutVisible(QPainter *p);
    const TextBox *textBoxAt(const QPoint &at) const;
    const TextBox *textBoxOf(const QString &key) const;
    int cursorAt(const TextBox &box, const QPoint &at, bool onCharacter) const;
    QString selectableTextOf(int entry) const;
    int entryOfKey(const QString &key) const;
    void syncScrollBar();
    void placeJump();
    void afterScroll();
    int estimatedContentHeight() const;

    QList<ThreadEntry> m_entries;
    QList<int> m_heights;  // -1 until measured
    QList<models::inbox::Message> m_stored, m_local;
    int m_measured = 0;
    qint64 m_measuredSum = 0;
    int m_width = -1;
    int m_offset = 0;
    bool m_moreAbove = false;
    std::optional<qint64> m_newestId;
    QList<HitBox> m_hits;
    QList<TextBox> m_texts;
    std::optional<Selection> m_sel;
    bool m_dragging = false;
    std::function<bool(const models::inbox::Message &)> m_canRetry;
    QString m_contactName;
    QImage m_picture;
    kit::Button *m_jump = nullptr;
    QVariantAnimation *m_jumpAnim = nullptr;
    bool m_syncing = false;
    QDateTime m_now;
};

// The thread's placeholder while the first page loads: six bubbles.
class ThreadSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit ThreadSkeleton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace widgets
