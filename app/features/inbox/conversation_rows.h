#pragma once

#include "features/inbox/data/inbox.h"
#include "widgets/common/record_list_model.h"
#include "widgets/common/status_tone.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

namespace core {
class ServerClock;
}

namespace widgets {

// The conversation list's rows, updated in place: a change that keeps the
// order repaints only the rows that changed.
class ConversationListModel : public kit::RecordListModel<models::inbox::Conversation>
{
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;

    void setConversations(const QList<models::inbox::Conversation> &items) { setRecords(items); }
    const QList<models::inbox::Conversation> &conversations() const { return m_items; }

protected:
    QString label(const models::inbox::Conversation &c) const override { return c.name(); }
    bool paintsAlike(const models::inbox::Conversation &a, const models::inbox::Conversation &b) const override;
};

// Paints one conversation row, 74 high: accent bar, avatar letter, name with
// its small tags, the reply window's countdown, the time, the last message and
// the unread badge.
class ConversationDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 74;
    ConversationDelegate(core::ServerClock *clock, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Decoded pictures kept for painting; the program's picture loader holds
    // the rest, so this is dropped when it grows past a few screens.
    static constexpr int kPicturesKept = 300;

    // The name as a row this wide shows it, beside its time and countdown.
    QString shownName(const models::inbox::Conversation &c, int rowWidth) const;

Q_SIGNALS:
    // A row's picture arrived: repaint.
    void pictureArrived();

private:
    struct RightEnd {
        QString when;       // the time, at timeX
        int timeX = 0;
        QString countdown;  // the reply window's, empty when none runs
        kit::StatusTone tone = kit::StatusTone::success;
        int left = 0;       // where the group starts
    };
    struct NameLine {
        QString name;
        int nameRoom = 0;
        QList<std::pair<QString, kit::StatusTone>> tags;  // those that fit
    };
    RightEnd rightEnd(const models::inbox::Conversation &c, int right) const;
    NameLine nameLine(const models::inbox::Conversation &c, int room) const;
    QImage pictureFor(const QString &url) const;
    void paintBackground(QPainter &p, const QRect &r, const models::inbox::Conversation &c, bool selected,
                         bool hover) const;
    void paintAvatar(QPainter &p, const QRectF &avatar, const models::inbox::Conversation &c, bool selected) const;
    void paintFirstLine(QPainter &p, const models::inbox::Conversation &c, int textLeft, int right, int line1,
                        bool selected) const;
    void paintLastMessage(QPainter &p, const models::inbox::Conversation &c, int textLeft, int right, int line2) const;

    QPointer<core::ServerClock> m_clock;
    mutable QHash<QString, QImage> m_pictures;
    mutable QSet<QString> m_asked;
};

} // namespace widgets

class QListView;
class QTimer;

namespace widgets {

// Repaints the rows whose reply-window countdown shows another whole second:
// it looks five times a second at the rows in view only and updates just
// their rectangles. It runs while the list is shown.
class RowCountdownTicker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 200;

    RowCountdownTicker(QListView *view, core::ServerClock *clock, QObject *parent);
    void tick();

Q_SIGNALS:
    // The rows just repainted (for tests).
    void repainted(const QList<int> &rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListView *m_view;
    QPointer<core::ServerClock> m_clock;
    QTimer *m_timer;
    QHash<qint64, qint64> m_shown;  // conversation id → whole seconds painted
};

} // namespace widgets
