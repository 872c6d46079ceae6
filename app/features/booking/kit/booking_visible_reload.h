#pragma once

// Reload on visibility for sections that show store-backed data: a change of
// one of the kinds the section follows reloads it at once when shown and a
// hidden one when it is shown again.

#include <QObject>
#include <QPointer>

#include <functional>
#include <initializer_list>

class QWidget;

namespace core {
class BookingData;
enum class CatalogueKind;
} // namespace core

namespace booking {

class BookingVisibleReload : public QObject
{
    Q_OBJECT
public:
    // Lives as the section's child; reloadSilently reloads without a loading look.
    BookingVisibleReload(QWidget *section, core::BookingData *store, std::initializer_list<core::CatalogueKind> kinds,
                         std::function<void()> reloadSilently);

    // Only the current section of the bookings page is shown.
    bool isShown() const;
    bool pendingReload() const { return m_pendingReload; }
    void onKindChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_section;
    std::function<void()> m_reload;
    bool m_pendingReload = false;
};

} // namespace booking
