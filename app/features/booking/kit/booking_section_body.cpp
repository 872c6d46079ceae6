/*
 * Builds a stack of three pages (a loading skeleton, an error host and a scroll area holding the
 * section's column) and chooses among them from the store's state in sync. Before the first load,
 * sync shows the loading or error page and returns false. Once loaded it only updates the stale
 * banner, so the section must call showColumn itself to reveal the column.
 */
#include "features/booking/kit/booking_section_body.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"

#include <QVBoxLayout>

namespace booking {

BookingSectionBody::BookingSectionBody(core::BookingData *store, QWidget *parent)
    : QStackedWidget(parent), m_store(store)
{
    m_loading = new QWidget(this);
    auto *loadingCol = new QVBoxLayout(m_loading);
    loadingCol->setContentsMargins(0, 0, 0, 0);
    loadingCol->addWidget(new kit::SkeletonCard(4, std::nullopt, m_loading));
    loadingCol->addStretch(1);
    addWidget(m_loading);

    m_errorHost = new QWidget(this);
    new QVBoxLayout(m_errorHost);
    addWidget(m_errorHost);

    m_scroll = new kit::ScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(0);
    // Both the banner's retry and the error view's retry call loadMeta, guarded because the store
    // may already be gone.
    m_banner = new BookingStaleBanner(QString(), [this] {
        if (m_store)
            m_store->loadMeta();
    }, m_column);
    m_banner->hide();
    m_columnLayout->addWidget(m_banner);
    m_scroll->setWidget(m_column);
    addWidget(m_scroll);
}

void BookingSectionBody::setSideMargin(int margin)
{
    m_columnLayout->setContentsMargins(margin, 0, margin, 32);
    m_loading->layout()->setContentsMargins(margin, 0, margin, 0);
}

bool BookingSectionBody::sync()
{
    if (!m_store)
        return false;
    if (!m_store->loaded()) {
        if (m_store->error()) {
            // The previous error view is deleted before a new one is built, so repeated failed
            // syncs leave one view in the host.
            delete m_errorView;
            m_errorView = new BookingErrorView(bookingErrorText(*m_store->error()), [this] {
                if (m_store)
                    m_store->loadMeta();
            }, m_errorHost);
            m_errorHost->layout()->addWidget(m_errorView);
            setCurrentWidget(m_errorHost);
        } else {
            setCurrentWidget(m_loading);
        }
        return false;
    }
    // Once loaded, a later error only shows the banner above the existing content rather than
    // replacing it.
    const std::optional<core::ApiError> &error = m_store->error();
    if (error)
        m_banner->setMessage(bookingErrorText(*error));
    m_banner->setVisible(error.has_value());
    return true;
}

bool BookingSectionBody::bannerShown() const
{
    return !m_banner->isHidden();
}

void BookingSectionBody::showColumn()
{
    setCurrentWidget(m_scroll);
}

} // namespace booking
