/*
 * Defers a section's silent reload until the section can be seen. A change of a followed catalogue
 * kind reloads a visible section at once and only marks a hidden one. The section's next Show
 * event runs that marked reload once, on the next event-loop turn. The object lives as the
 * section's child and watches it through an event filter.
 */
#include "features/booking/kit/booking_visible_reload.h"

#include "features/booking/data/booking_store.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace booking {

BookingVisibleReload::BookingVisibleReload(QWidget *section, core::BookingData *store,
                                           std::initializer_list<core::CatalogueKind> kinds,
                                           std::function<void()> reloadSilently)
    : QObject(section), m_section(section), m_reload(std::move(reloadSilently))
{
    if (store)
        core::onKinds(&store->catalogue(), this, kinds, [this] { onKindChanged(); });
    if (section)
        section->installEventFilter(this);
}

bool BookingVisibleReload::isShown() const
{
    // A section that is gone, with the QPointer nulled, counts as hidden.
    return m_section && m_section->isVisible();
}

void BookingVisibleReload::onKindChanged()
{
    if (!m_section)
        return;
    if (isShown()) {
        if (m_reload)
            m_reload();
    } else {
        // Repeated changes while hidden collapse into one pending reload.
        m_pendingReload = true;
    }
}

bool BookingVisibleReload::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_section && event->type() == QEvent::Show && m_pendingReload) {
        m_pendingReload = false;
        // Once, after the current frame, if the section is still there.
        QTimer::singleShot(0, m_section.data(), [this] {
            if (m_reload)
                m_reload();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace booking
