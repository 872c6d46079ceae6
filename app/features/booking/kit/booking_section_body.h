#pragma once

// The body of a booking list section (resources, services): a loading card
// until the store's first load, the full error view when that load failed,
// and otherwise a scrolling column led by the stale banner of a later failed
// load. The section adds its own content to the column.

#include <QPointer>
#include <QStackedWidget>

class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class ScrollArea;
}

namespace booking {

class BookingStaleBanner;

class BookingSectionBody : public QStackedWidget
{
    Q_OBJECT
public:
    explicit BookingSectionBody(core::BookingData *store, QWidget *parent = nullptr);

    QWidget *column() const { return m_column; }
    // Below the banner.
    QVBoxLayout *columnLayout() const { return m_columnLayout; }
    kit::ScrollArea *scroll() const { return m_scroll; }
    // The side margins of the column and of the loading card.
    void setSideMargin(int margin);
    // Shows the loading card or the error view and returns false until the
    // store has loaded; then sets the banner and returns true.
    bool sync();
    bool bannerShown() const;
    void showColumn();

private:
    QPointer<core::BookingData> m_store;
    QWidget *m_loading;
    QWidget *m_errorHost;
    QWidget *m_errorView = nullptr;
    kit::ScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    BookingStaleBanner *m_banner;
};

} // namespace booking
