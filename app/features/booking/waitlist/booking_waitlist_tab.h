#pragma once

// The waitlist section of the bookings page: customers waiting for a place
// on a full day, grouped by day, filtered by status, with "notify now" and
// "cancel" per entry. The list is one model of painted fixed-height rows
// (day titles among them), so thousands of entries stay smooth. Needs a
// Worker of 0.9.0 or newer; older ones get the update notice and no request.

#include "core/api_errors.h"
#include "features/booking/waitlist/waitlist_model.h"
#include "features/booking/waitlist/waitlist_view.h"

#include <QDateTime>
#include <QList>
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
}

namespace booking {

class BookingEmptyView;
class BookingPageHeader;
class BookingStaleBanner;
class BookingSyncIndicator;
class BookingVisibleReload;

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
