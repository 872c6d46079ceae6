#pragma once

// The answers to a shop's own booking-form fields: the editor used in the
// create-booking dialog and the answers dialog, and the cleaning of the
// answers before they are sent.

#include "features/booking/data/booking_models.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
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

// Without none, blank texts and empty lists; texts trimmed.
QJsonObject compactFieldValues(const QJsonObject &answers);

class BookingFieldsEditor : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QJsonObject &)>;

    BookingFieldsEditor(const QList<models::BookingFormField> &fields, const QJsonObject &values, OnChanged onChanged,
                        bool enabled = true, QWidget *parent = nullptr);

    // The value a number field writes for its text: a number, else the
    // trimmed text, none (null) when blank.
    static QJsonValue numberValue(const QString &text);
    // The check run on saving; none when it passes.
    static std::optional<QString> check(models::FormFieldType type, const QString &text);
    // The option a select shows, none for "（未填）".
    static std::optional<QString> selectShown(const models::BookingFormField &field, const QJsonValue &answer);
    static QStringList multiChosen(const QJsonValue &answer);
    static QString textOf(const QJsonValue &answer);

    // New answers from outside: the texts that differ follow.
    void setValues(const QJsonObject &values);
    const QJsonObject &values() const { return m_values; }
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
    void write(const QString &key, const QJsonValue &value);
    void refreshDate(const models::BookingFormField &field);
    QString textFor(const models::BookingFormField &field) const;

    QList<models::BookingFormField> m_fields;
    QJsonObject m_values;
    OnChanged m_onChanged;
    bool m_enabled;
    QWidget *m_note = nullptr;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, kit::Text *> m_messages;
    QHash<QString, kit::Text *> m_dates;
    QHash<QString, QWidget *> m_dateClear;
    bool m_applying = false;
};

// The answers dialog of a booking; done(true) once saved.
void showBookingFieldsDialog(QWidget *context, core::BookingData *store, const models::Booking &booking,
                             std::function<void(std::optional<models::Booking>, const QJsonObject &)> onSaved,
                             std::function<void(bool)> done = {});

// The fields the dialog shows for a booking.
QList<models::BookingFormField> bookingDialogFields(const core::BookingData &store, const models::Booking &booking);

} // namespace booking
