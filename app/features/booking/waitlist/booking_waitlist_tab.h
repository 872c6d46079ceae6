#pragma once

// The waitlist section of the bookings page: customers waiting for a place
// on a full day, grouped by day, filtered by status, with "notify now" and
// "cancel" per entry. The list is one model of painted fixed-height rows
// (day titles among them), so thousands of entries stay smooth. Needs a
// Worker of 0.9.0 or newer; older ones get the update notice and no request.

#include "core/api_errors.h"
#include "features/booking/data/booking_combination_models.h"
#include "widgets/common/status_tone.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class Button;
class ChoiceChip;
class FrameTicker;
}

namespace booking {

class BookingEmptyView;
class BookingPageHeader;
class BookingStaleBanner;
class BookingSyncIndicator;
class BookingVisibleReload;

namespace waitlist_status {
// "等待中" … ; an unknown status as it is.
QString label(const QString &status);
kit::StatusTone tone(const QString &status);
// Still waiting for a place: "waiting" and "notified".
bool open(const QString &status);
// The statuses in the order of the chips.
const QStringList &all();
} // namespace waitlist_status

// A day's title: "5/20（三）" (with " 今天" on Taipei today) for a
// year-month-day text, anything else unchanged.
QString waitlistDateLabel(const QString &date, const QDateTime &today);

// Whether an entry passes the filter ("open", "all" or one status).
bool waitlistShows(const QString &filter, const QString &status);

// The rows of the list: a title row before each day's entries.
class WaitlistModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row {
        int entry = -1;  // -1: the day's title
        QString date;
        int position = 0;  // in the day's queue, from 1
        int groupSize = 0;
        bool last = false;  // the day's last entry
    };
    // What a row shows, worked out once per load.
    struct Texts {
        QString who;
        QString detail;
        QString combo;
        QString status;
    };

    explicit WaitlistModel(QObject *parent = nullptr);

    // One model reset.
    void setEntries(const QList<models::WaitlistEntry> &entries, const QString &filter, const QDateTime &today);
    const QList<models::WaitlistEntry> &entries() const { return m_entries; }
    int shownCount() const { return m_shown; }
    const Row &rowAt(int row) const { return m_rows.at(std::size_t(row)); }
    const models::WaitlistEntry *entryAt(int row) const;
    const Texts &textsAt(int row) const;
    QString titleAt(int row) const;
    // The day titles in order (tests).
    QStringList titles() const;

    // Busy marks update their rows in place.
    void setBusy(qint64 id, bool busy);
    bool busy(qint64 id) const { return m_busy.contains(id); }
    bool anyBusy() const { return !m_busy.isEmpty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<models::WaitlistEntry> m_entries;
    mutable std::vector<std::optional<Texts>> m_texts;
    std::vector<Row> m_rows;
    QHash<QString, QString> m_titles;
    QSet<qint64> m_busy;
    int m_shown = 0;
};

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

class BookingWaitlistTab : public QWidget
{
    Q_OBJECT
public:
    explicit BookingWaitlistTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingWaitlistTab() override;

    // A quiet reload on a 0.9.0 or newer Worker; nothing on older ones.
    void reloadSilently();
    void reload();
    void setFilter(const QString &filter);

    // For tests.
    QString filter() const { return m_filter; }
    bool loading() const { return m_loading; }
    bool hasList() const { return m_entries.has_value(); }
    const QList<models::WaitlistEntry> &entries() const;
    const std::optional<core::ApiError> &lastError() const { return m_error; }
    kit::ChoiceChip *chip(const QString &key) const;
    WaitlistView *view() const { return m_view; }
    WaitlistModel *model() const { return m_model; }
    kit::Button *refreshButton() const { return m_refresh; }
    BookingSyncIndicator *syncIndicator() const { return m_sync; }
    BookingStaleBanner *staleBanner() const { return m_stale; }
    QWidget *currentBody() const;
    QWidget *upgradeView() const { return m_upgrade; }
    QWidget *emptyCard() const { return m_emptyCard; }
    QString emptyTitle() const;
    void notify(const models::WaitlistEntry &entry);
    void cancel(const models::WaitlistEntry &entry);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load(bool silent);
    void onData();
    void refresh();
    void showList();
    void setBusy(qint64 id, bool busy);

    QPointer<core::BookingData> m_store;
    QString m_filter = QStringLiteral("open");
    std::optional<QList<models::WaitlistEntry>> m_entries;
    std::optional<core::ApiError> m_error;
    bool m_loading = false;
    int m_request = 0;
    QSet<qint64> m_busy;
    BookingVisibleReload *m_reload = nullptr;

    BookingPageHeader *m_header = nullptr;
    BookingSyncIndicator *m_sync = nullptr;
    kit::Button *m_refresh = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_upgrade = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    BookingStaleBanner *m_stale = nullptr;
    QList<kit::ChoiceChip *> m_chips;
    QWidget *m_emptyCard = nullptr;
    BookingEmptyView *m_empty = nullptr;
    WaitlistModel *m_model = nullptr;
    WaitlistView *m_view = nullptr;
};

} // namespace booking
