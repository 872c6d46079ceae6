/*
 * Keeps the slot picker's choices and loads two lists through BookingData: per-day free counts for
 * the shown month and the free times of the chosen day. Each setter changes fields, emits changed
 * (and selectionChanged when the pick may differ) and starts only the loads it invalidates. Every
 * load bumps its own sequence number, so only the newest answer is applied, while each caller's
 * completion callback still runs. When no usable start date is given, the first free day of a
 * loaded month is picked automatically once.
 */
#include "features/booking/list/booking_slot_state.h"

#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

QList<std::pair<QString, QList<AvailabilitySlot>>> slotGroups(const QList<AvailabilitySlot> &slots)
{
    QList<std::pair<QString, QList<AvailabilitySlot>>> groups{{u"上午"_s, {}}, {u"下午"_s, {}}, {u"晚上"_s, {}}};
    for (const auto &s : slots) {
        const int m = s.minutes();
        // Minutes from midnight split the day: below 720 (12:00) morning, below 1080 (18:00)
        // afternoon, the rest evening; 13:30 is 810 and lands in the second group.
        groups[m < 720 ? 0 : m < 1080 ? 1 : 2].second << s;
    }
    // Empty groups are dropped, so the result holds zero to three rows in day order.
    groups.removeIf([](const auto &g) { return g.second.isEmpty(); });
    return groups;
}

SlotPickerState::SlotPickerState(core::BookingData *data, SlotPickerInputs inputs, QObject *parent)
    : QObject(parent), m_data(data), m_in(std::move(inputs))
{
    const QDateTime today = core::taipeiToday();
    m_quantity = m_in.quantity.value_or(1);
    // A past initial date is ignored; m_autoPick then lets the first free day be picked once
    // counts arrive.
    if (m_in.initialDate && dateOnly(*m_in.initialDate) >= today)
        m_date = dateOnly(*m_in.initialDate);
    m_autoPick = !m_date;
    m_month = monthStartOf(m_date.value_or(today));
    // The resource is settled before loading because the query and needsResource both read it.
    initResource();
    reloadAll();
}

ResourceMode SlotPickerState::resourceMode() const
{
    return m_in.service ? m_in.service->resourceMode : ResourceMode::none;
}

QList<Resource> SlotPickerState::resourceCandidates() const
{
    if (!m_in.service || !m_data)
        return {};
    QList<Resource> out = m_data->catalogue().resourcesOf(*m_in.service);
    if (m_in.allowedResourceIds)
        out.removeIf([&](const Resource &r) { return !r.id || !m_in.allowedResourceIds->contains(*r.id); });
    return out;
}

bool SlotPickerState::needsResource() const
{
    // A locked hint counts as needing a resource, so both loads are skipped while it is set.
    return m_in.lockedHint || (resourceMode() == ResourceMode::choose && !m_resource);
}

std::optional<AvailabilitySlot> SlotPickerState::selectedSlot() const
{
    if (!m_time || !m_slots)
        return std::nullopt;
    for (const auto &s : *m_slots)
        if (s.time == *m_time)
            return s;
    return std::nullopt;
}

QString SlotPickerState::resourceLabel(qint64 id) const
{
    const auto r = m_data ? m_data->resourceById(id) : std::nullopt;
    QString label = r ? r->name : u"資源 #%1"_s.arg(id);
    if (const QString note = m_in.resourceNotes.value(id); !note.isEmpty())
        label += u"・"_s + note;
    return label;
}

bool SlotPickerState::showRemaining() const
{
    // Only where a time can hold more than one booking: "剩1" on every time
    // of a one-per-slot service would read as the last place everywhere.
    if (!m_in.service)
        return false;
    const qint64 capacity = std::max<qint64>(1, m_in.service->capacity);
    if (resourceMode() == ResourceMode::none || m_resource)
        return capacity > 1;
    // Without a fixed resource, places add up over candidates: capacity 1 with 3 candidates gives
    // 3, so counts show; capacity 1 with one candidate gives 1, so they do not.
    return capacity * resourceCandidates().size() > 1;
}

bool SlotPickerState::canGoBack() const
{
    // No month before the current one; forward, at most 12 months past it.
    return m_month > monthStartOf(core::taipeiToday());
}

bool SlotPickerState::canGoForward() const
{
    return m_month < addMonths(monthStartOf(core::taipeiToday()), 12);
}

std::optional<SlotSelection> SlotPickerState::selection() const
{
    if (!m_time || !m_date)
        return std::nullopt;
    // A resource fixed for the whole booking wins over the per-time pick.
    return SlotSelection{*m_date, *m_time, m_resource ? m_resource : m_slotResource, m_quantity};
}

void SlotPickerState::emitSelection()
{
    // changed drives the picker's redraw and selectionChanged the caller; both fire before this
    // returns.
    Q_EMIT changed();
    Q_EMIT selectionChanged(selection());
}

void SlotPickerState::emitLater()
{
    // Queued on the event loop, so listeners hear of the selection only after the current call has
    // returned.
    QTimer::singleShot(0, this, [this] { Q_EMIT selectionChanged(selection()); });
}

void SlotPickerState::initResource()
{
    m_resource.reset();
    m_slotResource.reset();
    if (!m_in.service || m_in.service->resourceMode != ResourceMode::choose)
        return;
    const QList<Resource> candidates = resourceCandidates();
    // The initial resource is kept only if it is still a candidate; failing that a single
    // candidate is chosen by itself, and with several none is, so needsResource stays true.
    if (m_in.initialResourceId)
        for (const auto &r : candidates)
            if (r.id == m_in.initialResourceId)
                m_resource = r.id;
    if (!m_resource && candidates.size() == 1)
        m_resource = candidates.first().id;
}

core::BookingData::SlotQuery SlotPickerState::query() const
{
    core::BookingData::SlotQuery q;
    // A service lacking an id queries with 0.
    q.serviceId = m_in.service && m_in.service->id ? *m_in.service->id : 0;
    q.variantId = m_in.variantId;
    q.addonIds = m_in.addonIds;
    q.resourceId = m_resource;
    q.quantity = m_quantity;
    return q;
}

void SlotPickerState::reloadAll(std::function<void()> done)
{
    // Both requests end (answered, failed or not sent) before `done` runs.
    auto left = std::make_shared<int>(2);
    auto one = [left, done = std::move(done)] {
        // Whichever request ends first takes the counter from 2 to 1; the second takes it to 0 and
        // runs done.
        if (--*left == 0 && done)
            done();
    };
    loadDaysThen(one);
    loadSlotsThen(one);
}

void SlotPickerState::reload(std::function<void()> done)
{
    // The time is cleared before loading, so listeners see no selection until a new pick.
    m_time.reset();
    emitSelection();
    reloadAll(std::move(done));
}

void SlotPickerState::loadDays()
{
    loadDaysThen({});
}

void SlotPickerState::loadSlots()
{
    loadSlotsThen({});
}

void SlotPickerState::loadDaysThen(std::function<void()> done)
{
    // A skipped load still clears counts and error and calls done, which reloadAll's counter
    // relies on.
    if (!hasService() || needsResource() || !m_data) {
        m_dayCounts.reset();
        m_daysError.reset();
        m_daysLoading = false;
        Q_EMIT changed();
        if (done)
            done();
        return;
    }
    const int seq = ++m_daysSeq;
    const QDateTime today = core::taipeiToday();
    // The range never starts before today: on the 20th of the current month it runs from the 20th
    // to month end.
    const QDateTime from = std::max(m_month, today);
    const QDateTime to = monthEndOf(m_month);
    m_daysLoading = true;
    m_daysError.reset();
    // A month wholly before today gets an empty map without a request.
    if (to < from) {
        m_dayCounts = QMap<QString, qint64>();
        m_daysLoading = false;
        Q_EMIT changed();
        if (done)
            done();
        return;
    }
    Q_EMIT changed();
    m_data->availabilityDays(query(), from, to, this,
                             [this, seq, done = std::move(done)](const core::ApiResult<QMap<QString, qint64>> &r) {
        // Answers to older requests are dropped but still call their done, so reloadAll's counter
        // completes.
        if (seq == m_daysSeq) {
            m_daysLoading = false;
            if (r.ok()) {
                m_dayCounts = r.value();
                // The smallest key with a count above zero is picked and auto-pick turned off; a
                // month without free days leaves it on for the next month loaded.
                if (m_autoPick) {
                    QStringList free;
                    for (auto it = r.value().cbegin(); it != r.value().cend(); ++it)
                        if (it.value() > 0)
                            free << it.key();
                    std::sort(free.begin(), free.end());
                    if (!free.isEmpty())
                        if (const auto day = parseYmd(free.first())) {
                            m_autoPick = false;
                            pickDate(*day);
                        }
                }
            } else {
                m_daysError = r.error();
            }
            Q_EMIT changed();
        }
        if (done)
            done();
    });
}

void SlotPickerState::loadSlotsThen(std::function<void()> done)
{
    if (!hasService() || !m_date || needsResource() || !m_data) {
        m_slots.reset();
        m_slotsError.reset();
        m_slotsLoading = false;
        Q_EMIT changed();
        if (done)
            done();
        return;
    }
    const int seq = ++m_slotsSeq;
    m_slotsLoading = true;
    m_slotsError.reset();
    Q_EMIT changed();
    m_data->availability(query(), *m_date, this,
                         [this, seq, done = std::move(done)](const core::ApiResult<QList<AvailabilitySlot>> &r) {
        if (seq == m_slotsSeq) {
            m_slotsLoading = false;
            if (r.ok()) {
                m_slots = r.value();
                // A chosen time missing from the fresh list is cleared and the selection
                // re-emitted.
                if (m_time && !std::any_of(m_slots->cbegin(), m_slots->cend(),
                                           [&](const AvailabilitySlot &s) { return s.time == *m_time; })) {
                    m_time.reset();
                    emitSelection();
                }
            } else {
                m_slotsError = r.error();
                // On error the held times are dropped so only the error shows.
                m_slots.reset();
            }
            Q_EMIT changed();
        }
        if (done)
            done();
    });
}

void SlotPickerState::pickDate(const QDateTime &day)
{
    // The same day again changes nothing and keeps the chosen time; another day clears the time
    // and reloads only its times.
    if (m_date && sameDay(*m_date, day))
        return;
    m_date = dateOnly(day);
    m_time.reset();
    emitSelection();
    loadSlots();
}

void SlotPickerState::goMonth(int n)
{
    // Only the day counts reload; the chosen date and its times stay, even when they lie in
    // another month.
    m_month = addMonths(m_month, n);
    Q_EMIT changed();
    loadDays();
}

void SlotPickerState::pickTime(const AvailabilitySlot &slot)
{
    // Clicking the chosen time deselects it; otherwise the per-time resource becomes none if a
    // resource is fixed, else the only free one, else the initial resource if free here, else the
    // earlier pick if still free here, else none.
    if (m_time && slot.time == *m_time) {
        m_time.reset();
        m_slotResource.reset();
    } else {
        m_time = slot.time;
        if (m_resource)
            m_slotResource.reset();
        else if (slot.resourceIds.size() == 1)
            m_slotResource = slot.resourceIds.first();
        else if (m_in.initialResourceId && slot.resourceIds.contains(*m_in.initialResourceId))
            m_slotResource = m_in.initialResourceId;
        else if (!(m_slotResource && slot.resourceIds.contains(*m_slotResource)))
            m_slotResource.reset();
    }
    emitSelection();
}

void SlotPickerState::setResource(std::optional<qint64> id)
{
    // An equal id changes nothing; a new one clears the time and per-time pick and reruns both
    // loads for it.
    if (id == m_resource)
        return;
    m_resource = id;
    m_slotResource.reset();
    m_time.reset();
    emitSelection();
    reloadAll();
}

void SlotPickerState::setSlotResource(std::optional<qint64> id)
{
    m_slotResource = id;
    emitSelection();
}

void SlotPickerState::setQuantity(qint64 quantity)
{
    // No equality check here: an unchanged quantity still clears the time and reloads.
    m_quantity = quantity;
    m_time.reset();
    emitSelection();
    reloadAll();
}

void SlotPickerState::setInputs(const SlotPickerInputs &next)
{
    const SlotPickerInputs old = std::exchange(m_in, next);
    const auto idOf = [](const SlotPickerInputs &in) { return in.service ? in.service->id : std::nullopt; };
    // A different service, or one appearing or vanishing, resets time, quantity and resource, and
    // re-arms auto-pick only when no date is held.
    if (idOf(old) != idOf(next) || bool(old.service) != bool(next.service)) {
        m_time.reset();
        m_quantity = next.quantity.value_or(1);
        initResource();
        m_autoPick = !m_date;
        emitLater();
        Q_EMIT changed();
        reloadAll();
        return;
    }
    // Add-on lists differ when sizes differ or any old id is missing from the new list; order does
    // not matter.
    const bool addonsDiffer = old.addonIds.size() != next.addonIds.size()
                              || std::any_of(old.addonIds.cbegin(), old.addonIds.cend(),
                                             [&](qint64 id) { return !next.addonIds.contains(id); });
    // A fixed resource the new allowed list excludes makes initResource choose again.
    const bool resourceBarred = m_resource && next.allowedResourceIds && !next.allowedResourceIds->contains(*m_resource);
    if (old.variantId != next.variantId || addonsDiffer || old.lockedHint != next.lockedHint || resourceBarred) {
        m_time.reset();
        m_slotResource.reset();
        if (resourceBarred)
            initResource();
        emitLater();
        Q_EMIT changed();
        reloadAll();
    } else if (old.resourceNotes != next.resourceNotes) {
        // The chips show each resource's quoted length and price.
        Q_EMIT changed();
    }
}

} // namespace booking
