/*
 * Holds the editable extras of one service (its variants, chosen add-ons and per-resource price
 * and time adjustments) as the raw texts of their fields, and turns them into model values only
 * when asked. The constructor fills the rows from a saved service. The setters change one field
 * and emit changed() only when the text really differs. variants(), staffAdjust() and
 * orderedAddonIds() convert that state into values to save. problems() and combinationRange()
 * build on those same conversions, so what is checked and estimated is exactly what would be
 * saved.
 */
#include "features/booking/data/service_extras_controller.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace core {

qint64 extrasFieldNumber(const QString &text)
{
    bool ok = false;
    // Base 10 with the ok flag, so " 12 " gives 12, while "12.5", "abc" or an empty field give 0
    // rather than a partial number.
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

models::ServiceVariant VariantRow::value() const
{
    models::ServiceVariant v;
    v.id = id;
    v.name = name.trimmed();
    v.duration = extrasFieldNumber(minutes);
    v.price = extrasFieldNumber(price);
    return v;
}

StaffAdjustRow StaffAdjustRow::from(const models::StaffAdjust &adjust)
{
    StaffAdjustRow r;
    // A zero adjustment shows as an empty field rather than "0". value() reads the empty text back
    // as 0, so the round trip keeps the value.
    r.price = adjust.price == 0 ? QString() : QString::number(adjust.price);
    r.minutes = adjust.minutes == 0 ? QString() : QString::number(adjust.minutes);
    return r;
}

models::StaffAdjust StaffAdjustRow::value() const
{
    return {extrasFieldNumber(price), extrasFieldNumber(minutes)};
}

ServiceExtrasController::ServiceExtrasController(const std::optional<models::Service> &service, QObject *parent)
    : QObject(parent)
{
    if (!service)
        return;
    for (const models::ServiceVariant &v : service->variants) {
        VariantRow r;
        // Keys start at 1 and only grow, so 0 is free to mean "no row" in addRow's answer.
        r.key = ++m_counter;
        r.id = v.id;
        r.name = v.name;
        r.minutes = QString::number(v.duration);
        r.price = QString::number(v.price);
        m_rows << r;
    }
    // Duplicate add-on ids in the saved service collapse to their first occurrence, keeping the
    // saved order.
    for (qint64 id : service->addonIds)
        if (!m_addons.contains(id))
            m_addons << id;
    // Adjustments of resources the service no longer uses are dropped.
    for (const auto &entry : service->staffAdjust)
        if (service->resourceIds.contains(entry.first))
            ensureStaffRow(entry.first, entry.second);
}

const VariantRow *ServiceExtrasController::row(int key) const
{
    // The pointer points into m_rows and stays usable only until the list is next changed.
    for (const VariantRow &r : m_rows)
        if (r.key == key)
            return &r;
    return nullptr;
}

VariantRow *ServiceExtrasController::findRow(int key)
{
    for (VariantRow &r : m_rows)
        if (r.key == key)
            return &r;
    return nullptr;
}

QList<models::ServiceVariant> ServiceExtrasController::variants() const
{
    QList<models::ServiceVariant> out;
    out.reserve(m_rows.size());
    for (const VariantRow &r : m_rows)
        out << r.value();
    return out;
}

int ServiceExtrasController::addRow(qint64 minutes, qint64 price)
{
    // The limit applies only here; rows loaded by the constructor are not capped, which is why
    // problems() checks the count again.
    if (m_rows.size() >= kMaxVariants)
        return 0;
    VariantRow r;
    r.key = ++m_counter;
    r.minutes = QString::number(minutes);
    r.price = QString::number(price);
    m_rows << r;
    Q_EMIT changed();
    return r.key;
}

void ServiceExtrasController::removeRow(int key)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key) {
            m_rows.removeAt(i);
            Q_EMIT changed();
            return;
        }
    }
}

void ServiceExtrasController::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= m_rows.size())
        return;
    const VariantRow moved = m_rows.takeAt(oldIndex);
    // The drop index counts the dragged row, so moving forward needs one less once it has been
    // taken out. With rows A B C D, old 0 and new 3: A is taken, to becomes 2, and the result is B
    // C A D.
    int to = oldIndex < newIndex ? newIndex - 1 : newIndex;
    // Keeps an index past the end, or a negative one, within the insertable range 0..size.
    to = std::clamp(to, 0, int(m_rows.size()));
    m_rows.insert(to, moved);
    Q_EMIT changed();
}

void ServiceExtrasController::setRowName(int key, const QString &text)
{
    if (VariantRow *r = findRow(key); r && r->name != text) {
        r->name = text;
        Q_EMIT changed();
    }
}

void ServiceExtrasController::setRowMinutes(int key, const QString &text)
{
    if (VariantRow *r = findRow(key); r && r->minutes != text) {
        r->minutes = text;
        Q_EMIT changed();
    }
}

void ServiceExtrasController::setRowPrice(int key, const QString &text)
{
    if (VariantRow *r = findRow(key); r && r->price != text) {
        r->price = text;
        Q_EMIT changed();
    }
}

void ServiceExtrasController::setAddon(qint64 addonId, bool chosen)
{
    if (chosen) {
        if (!m_addons.contains(addonId))
            m_addons << addonId;
    } else {
        m_addons.removeAll(addonId);
    }
    // Emits even when nothing changed, for example when an add-on that is already chosen is chosen
    // again.
    Q_EMIT changed();
}

QList<qint64> ServiceExtrasController::orderedAddonIds(const QList<models::Addon> &shopAddons) const
{
    // An empty shop list passes every chosen id through unfiltered. Once the list is known, shop
    // add-ons without an id match nothing.
    if (shopAddons.isEmpty())
        return m_addons;
    QSet<qint64> known;
    for (const models::Addon &a : shopAddons)
        if (a.id)
            known.insert(*a.id);
    QList<qint64> out;
    for (qint64 id : m_addons)
        if (known.contains(id))
            out << id;
    return out;
}

StaffAdjustRow &ServiceExtrasController::ensureStaffRow(qint64 resourceId, const models::StaffAdjust &initial)
{
    for (auto &entry : m_staff)
        if (entry.first == resourceId)
            return entry.second;
    // A missing row is made from `initial` without emitting changed(). The reference stays usable
    // only until m_staff next grows.
    m_staff.append({resourceId, StaffAdjustRow::from(initial)});
    return m_staff.last().second;
}

const StaffAdjustRow &ServiceExtrasController::staffRow(qint64 resourceId, const models::StaffAdjust &initial)
{
    return ensureStaffRow(resourceId, initial);
}

void ServiceExtrasController::setStaffPrice(qint64 resourceId, const QString &text)
{
    // Typing for a resource not asked about yet makes an empty row first; the typed text then
    // replaces its field.
    StaffAdjustRow &r = ensureStaffRow(resourceId, {});
    if (r.price != text) {
        r.price = text;
        Q_EMIT changed();
    }
}

void ServiceExtrasController::setStaffMinutes(qint64 resourceId, const QString &text)
{
    StaffAdjustRow &r = ensureStaffRow(resourceId, {});
    if (r.minutes != text) {
        r.minutes = text;
        Q_EMIT changed();
    }
}

models::StaffAdjustMap ServiceExtrasController::staffAdjust(const QList<qint64> &resourceIds) const
{
    models::StaffAdjustMap out;
    // The output follows the order of resourceIds. Rows of resources outside that list are
    // ignored, and zero adjustments are left out.
    for (qint64 id : resourceIds) {
        for (const auto &entry : m_staff) {
            if (entry.first != id)
                continue;
            const models::StaffAdjust v = entry.second.value();
            if (!v.isZero())
                out.append({id, v});
            break;
        }
    }
    return out;
}

QStringList ServiceExtrasController::problems(qint64 minutes, qint64 price, const QList<qint64> &resourceIds,
                                              const std::function<QString(qint64)> &resourceName) const
{
    QStringList out;
    const QList<models::ServiceVariant> vs = variants();
    if (vs.size() > kMaxVariants)
        out << u"方案最多 %1 個"_s.arg(kMaxVariants);
    QSet<QString> names;
    for (qsizetype i = 0; i < vs.size(); ++i) {
        const QString name = vs[i].name.trimmed();
        if (const auto problem = vs[i].validate()) {
            // An unnamed variant gets its 1-based position as a prefix, so its problem can still
            // be located.
            out << (name.isEmpty() ? u"第 %1 個方案："_s.arg(i + 1) + *problem : *problem);
            // Variants with their own problem are skipped by the duplicate-name check, so one
            // variant never reports twice.
            continue;
        }
        if (names.contains(name))
            out << u"方案名稱「"_s + name + u"」重複"_s;
        else
            names.insert(name);
    }
    if (m_addons.size() > kMaxAddons)
        out << u"加選項目最多 %1 個"_s.arg(kMaxAddons);

    QList<std::pair<qint64, qint64>> combos;
    for (const models::ServiceVariant &v : vs)
        combos.append({v.duration, v.price});
    // With no variants, the adjustments are tested against the service's own minutes and price.
    if (combos.isEmpty())
        combos.append({minutes, price});

    for (const auto &entry : staffAdjust(resourceIds)) {
        // A null resourceName leaves the label empty between its brackets.
        const QString label = u"「"_s + (resourceName ? resourceName(entry.first) : QString()) + u"」"_s;
        if (const auto problem = entry.second.validate(label)) {
            out << *problem;
            continue;
        }
        bool tooShort = false;
        bool belowZero = false;
        for (const auto &c : combos) {
            // A problem is raised when any combination falls short. For example, a 30-minute
            // variant with a −26 adjustment gives 4, which is below 5. Likewise, a price of 100
            // with −150 gives −50, which is below 0.
            tooShort = tooShort || c.first + entry.second.minutes < 5;
            belowZero = belowZero || c.second + entry.second.price < 0;
        }
        if (tooShort)
            out << label + u"套用加減時間後，時長會少於 5 分鐘"_s;
        if (belowZero)
            out << label + u"套用加價後，價格會小於 0"_s;
    }
    return out;
}

std::pair<models::ComboEstimate, models::ComboEstimate>
ServiceExtrasController::combinationRange(qint64 minutes, qint64 price, const QList<qint64> &resourceIds,
                                          const std::function<QString(qint64)> &resourceName,
                                          const QList<models::Addon> &shopAddons) const
{
    QList<models::Addon> chosen;
    // The add-ons are picked in chosen order, taking the first shop entry whose id matches.
    for (qint64 id : orderedAddonIds(shopAddons)) {
        for (const models::Addon &a : shopAddons) {
            if (a.id == id) {
                chosen << a;
                break;
            }
        }
    }
    QList<models::ServiceVariant> valid;
    // Variants that fail validate() do not count toward the range.
    for (const models::ServiceVariant &v : variants())
        if (!v.validate())
            valid << v;
    return models::estimateComboRange(chosen, minutes, price, resourceIds, resourceName, staffAdjust(resourceIds),
                                      valid);
}

} // namespace core
