#pragma once

// The extras of one service while its editor is open: variants, the add-ons
// it offers (in its own order) and per-staff adjustments. The rows hold the
// fields' texts as typed; the editor reads the values to save and the
// problems to show from here, free of widgets.

#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_combination_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {

// A field's text as a whole number: trimmed, decimal; anything else is 0.
qint64 extrasFieldNumber(const QString &text);

struct VariantRow {
    int key = 0; // on-screen identity, never reused within a controller
    std::optional<qint64> id;
    QString name;
    QString minutes;
    QString price;

    models::ServiceVariant value() const;
};

struct StaffAdjustRow {
    QString price;
    QString minutes;

    static StaffAdjustRow from(const models::StaffAdjust &adjust);
    models::StaffAdjust value() const;
};

class ServiceExtrasController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxVariants = 12;
    static constexpr int kMaxAddons = 30;

    // From the service as saved, or empty for a new one. Tells no one.
    explicit ServiceExtrasController(const std::optional<models::Service> &service, QObject *parent = nullptr);

    const QList<VariantRow> &rows() const { return m_rows; }
    const VariantRow *row(int key) const;
    QList<models::ServiceVariant> variants() const;
    // Appends an unnamed row unless twelve exist; the new row's key, or 0.
    int addRow(qint64 minutes, qint64 price);
    void removeRow(int key);
    // Indices as a drag-and-drop list reports them: the new index counts the
    // rows before the dragged one is taken out.
    void reorder(int oldIndex, int newIndex);
    void setRowName(int key, const QString &text);
    void setRowMinutes(int key, const QString &text);
    void setRowPrice(int key, const QString &text);

    void setAddon(qint64 addonId, bool chosen);
    bool hasAddon(qint64 addonId) const { return m_addons.contains(addonId); }
    const QList<qint64> &chosenAddonIds() const { return m_addons; }
    // The chosen ids still in the shop's list (all of them while the list is
    // empty, e.g. not loaded yet), in the chosen order.
    QList<qint64> orderedAddonIds(const QList<models::Addon> &shopAddons) const;

    // Made on first request from `initial`; asking tells no one, since the
    // staff-pricing section asks while it draws.
    const StaffAdjustRow &staffRow(qint64 resourceId, const models::StaffAdjust &initial = {});
    void setStaffPrice(qint64 resourceId, const QString &text);
    void setStaffMinutes(qint64 resourceId, const QString &text);
    // The non-zero adjustments of the given resources, in their order.
    models::StaffAdjustMap staffAdjust(const QList<qint64> &resourceIds) const;

    // Every problem of the extras, in fixed words.
    QStringList problems(qint64 minutes, qint64 price, const QList<qint64> &resourceIds,
                         const std::function<QString(qint64)> &resourceName) const;

    // The shortest and the longest combination a customer can book: valid
    // variants, the chosen active add-ons of the shop's list, and the
    // resources' adjustments (none counts as zero).
    std::pair<models::ComboEstimate, models::ComboEstimate>
    combinationRange(qint64 minutes, qint64 price, const QList<qint64> &resourceIds,
                     const std::function<QString(qint64)> &resourceName,
                     const QList<models::Addon> &shopAddons) const;

Q_SIGNALS:
    void changed();

private:
    VariantRow *findRow(int key);
    StaffAdjustRow &ensureStaffRow(qint64 resourceId, const models::StaffAdjust &initial);

    int m_counter = 0;
    QList<VariantRow> m_rows;
    QList<qint64> m_addons;
    QList<std::pair<qint64, StaffAdjustRow>> m_staff;
};

} // namespace core
