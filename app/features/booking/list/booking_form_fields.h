#pragma once

// The answers to a shop's own booking-form fields: the editor used in the
// create-booking dialog and the answers dialog, and the cleaning of the
// answers before they are sent.

#include "features/booking/data/booking_models.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPlainTextEdit;

namespace kit {
class ChoiceChips;
class Text;
class TextField;
}

namespace core {
class BookingData;
}

namespace booking {

class BookingFieldsEditor : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const models::BookingFieldValues &)>;

    BookingFieldsEditor(const QList<models::BookingFormField> &fields, const models::BookingFieldValues &values,
                        OnChanged onChanged, bool enabled = true, QWidget *parent = nullptr);

    // The check run on saving; none when it passes.
    static std::optional<QString> check(models::FormFieldType type, const QString &text);

    // New answers from outside: the texts that differ follow.
    void setValues(const models::BookingFieldValues &values);
    const models::BookingFieldValues &values() const { return m_values; }
    void setEnabled(bool enabled);
    // Runs the checks; shows each message under its field.
    bool validate();
    bool hasNote() const { return m_note != nullptr; }
    QWidget *control(const QString &key) const;
    // The date shown for a date field ("未選擇" without a day).
    QString dateText(const QString &key) const;

private:
    QWidget *buildField(const models::BookingFormField &field);
    // The control of each kind of field, writing its answer as it changes.
    QWidget *lineInput(const models::BookingFormField &field, QWidget *box);
    QWidget *areaInput(const models::BookingFormField &field, QWidget *box);
    QWidget *selectInput(const models::BookingFormField &field, QWidget *box);
    QWidget *multiInput(const models::BookingFormField &field, QWidget *box);
    QWidget *dateInput(const models::BookingFormField &field, QWidget *box);
    // After an answer changed: its select or date follows, then the report.
    void written(const QString &key);
    void refreshDate(const models::BookingFormField &field);
    void refreshSelect(const models::BookingFormField &field);

    QList<models::BookingFormField> m_fields;
    models::BookingFieldValues m_values;
    OnChanged m_onChanged;
    bool m_enabled;
    QWidget *m_note = nullptr;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, kit::Text *> m_messages;
    QHash<QString, kit::Text *> m_dates;
    QHash<QString, QWidget *> m_dateClear;
    bool m_applying = false;
};

// Once the answers dialog saved: the booking as the Worker answered it (none
// when it did not say) and the answers sent.
using BookingFieldsSaved = std::function<void(std::optional<models::Booking>, const models::BookingFieldValues &)>;

// The answers dialog of a booking; done(true) once saved.
void showBookingFieldsDialog(QWidget *context, core::BookingData *store, const models::Booking &booking,
                             BookingFieldsSaved onSaved, std::function<void(bool)> done = {});

// The fields the dialog shows for a booking.
QList<models::BookingFormField> bookingDialogFields(const core::BookingData &store, const models::Booking &booking);

} // namespace booking
