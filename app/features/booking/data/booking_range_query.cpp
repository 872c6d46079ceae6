/*
 * Loads a date range's bookings and any joined lists as parallel store fetches. The fetches share
 * one countdown and publish together when the last one answers. Each reload bumps m_generation,
 * and the shared finish step drops answers from any older generation, so only the newest load
 * lands. The constructor follows catalogue kinds and, once a first range exists, reloads silently
 * when any of them changes.
 */
#include "features/booking/data/booking_range_query.h"

#include "features/booking/data/booking_store.h"

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace models;

namespace core {

BookingRangeQuery::BookingRangeQuery(BookingData *store, Joined joined, Clock *clock, QObject *parent)
    : QObject(parent), m_store(store), m_joined(joined), m_clock(clock)
{
    if (!store)
        return;
    // The horizon of the pending ones is a booking rule.
    const CatalogueKind alsoFollowed = joined.pending ? CatalogueKind::settings : CatalogueKind::bookings;
    // When closures or pending are not joined, that slot falls back to bookings, which is already
    // followed, so the list always has three entries.
    onKinds(&store->catalogue(), this,
            {CatalogueKind::bookings, joined.closures ? CatalogueKind::closures : CatalogueKind::bookings, alsoFollowed},
            [this] {
                // Nothing to reload before the first range.
                if (m_generation > 0)
                    reload(true);
            });
}

void BookingRangeQuery::load(const QDateTime &from, const QDateTime &to, bool silent)
{
    m_from = from;
    m_to = to;
    reload(silent);
}

void BookingRangeQuery::reload(bool silent)
{
    // The generation is taken before any fetch so that finish can compare against it. If load A
    // gets generation 3 and load B then gets 4, A's late answers see 4 != 3 and are dropped.
    const int generation = ++m_generation;
    m_loading = true;
    if (!silent)
        m_error.reset();
    // m_store is a QPointer, so this also covers a store destroyed after construction; the load
    // lands at once with an error and no fetch.
    if (!m_store) {
        m_loading = false;
        m_error = ApiError(OtherError{u"雲端客服連線已關閉"_s});
        Q_EMIT changed();
        Q_EMIT landed(generation);
        return;
    }
    Q_EMIT changed();

    struct Pending {
        std::optional<QList<Booking>> range;
        QList<Closure> closures;
        QList<Booking> pending;
        QList<Booking> today;
        std::optional<ApiError> failure;
        int left = 1;
    };
    auto state = std::make_shared<Pending>();
    // The count is one for the range fetch plus one per joined list. For example, closures and
    // today joined give 3, and finish publishes only on the third answer.
    state->left += int(m_joined.closures) + int(m_joined.pending) + int(m_joined.today);
    const QPointer<BookingRangeQuery> self(this);
    const auto finish = [self, generation, state] {
        // Only the latest load lands.
        if (--state->left > 0 || !self || self->m_generation != generation)
            return;
        // The first failed booking fetch wins. On failure no list is replaced, so the last landed
        // answer stays visible beside the error.
        if (state->failure) {
            self->m_error = state->failure;
        } else {
            self->m_bookings = state->range;
            self->m_closures = state->closures;
            self->m_pending.clear();
            for (const Booking &b : std::as_const(state->pending)) {
                // Keeps only rows whose status is pending, even though that fetch already asks for
                // them.
                if (b.status == u"pending"_s)
                    self->m_pending.append(b);
            }
            self->m_today = state->today;
            self->m_error.reset();
        }
        self->m_loading = false;
        Q_EMIT self->changed();
        Q_EMIT self->landed(generation);
    };
    const auto into = [state, finish](QList<Booking> *slot) {
        return [state, finish, slot](const ApiResult<QList<Booking>> &r) {
            if (r.ok())
                *slot = r.value();
            else if (!state->failure)
                state->failure = r.error();
            finish();
        };
    };
    m_store->fetchBookings(m_from, m_to, QString(), this, [state, finish](const ApiResult<QList<Booking>> &r) {
        if (r.ok())
            state->range = r.value();
        else if (!state->failure)
            state->failure = r.error();
        finish();
    });
    if (m_joined.closures) {
        m_store->fetchClosures(m_from, m_to, this, [state, finish](const ApiResult<QList<Closure>> &r) {
            // Closures that fail to load count as none.
            state->closures = r.ok() ? r.value() : QList<Closure>();
            finish();
        });
    }
    const QDateTime today = taipeiToday(m_clock);
    if (m_joined.pending) {
        // The horizon is the larger of 30 days and maxDaysAhead: 14 gives 30, and 60 gives 60.
        const int ahead = int(std::max<qint64>(30, m_store->settings().maxDaysAhead));
        m_store->fetchBookings(today, addDays(today, ahead), u"pending"_s, this, into(&state->pending));
    }
    if (m_joined.today)
        m_store->fetchBookings(today, today, QString(), this, into(&state->today));
}

} // namespace core
