#pragma once

#include "features/customers/data/customers.h"

#include <QMap>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace widgets {

// The custom fields of a customer: one input per field of the booking form
// that is kept with the customer, and one plain input per answer the form
// no longer asks for. Holds the draft answers; edited() after each change
// the member makes.
class CustomerFieldsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerFieldsEditor(QWidget *parent = nullptr);

    // The customer the inputs are named after.
    void setOwner(qint64 customerId) { m_owner = customerId; }
    void setDefinitions(const QList<models::customers::BookingFormField> &definitions);
    const models::customers::CustomerFieldValues &values() const { return m_values; }
    // New answers; inputs made anew only when the set of fields changes.
    void setValues(const models::customers::CustomerFieldValues &values);

    QWidget *input(const QString &key) const { return m_inputs.value(key); }
    bool hasInputs() const { return !m_inputs.isEmpty(); }

Q_SIGNALS:
    void edited();
    // Inputs were made anew.
    void rebuilt();

private:
    QList<models::customers::BookingFormField> shownFields() const;
    void rebuild();
    QWidget *makeInput(const models::customers::BookingFormField &field);
    void handValues();
    void handChoices(QWidget *chips, const QString &key);
    void edit(const std::function<void(models::customers::CustomerFieldValues &)> &change);

    qint64 m_owner = 0;
    QList<models::customers::BookingFormField> m_definitions;
    models::customers::CustomerFieldValues m_values;
    QVBoxLayout *m_col;
    QMap<QString, QWidget *> m_inputs;
    QStringList m_shape;
};

} // namespace widgets
