#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

struct BookingFormField;

// The number a number field's text spells (blanks around it allowed), none
// when it spells none or an endless one.
std::optional<double> formNumber(const QString &typed);

// A booking's answers to the shop's own form fields, by field key. An answer
// is a text, a number, a list of choices or cleared; an answer of another
// kind from the server is kept as it came so it goes back unchanged.
class BookingFieldValues
{
public:
    BookingFieldValues() = default;
    // The server's answers: an object, or a JSON text of one; anything else
    // is no answers.
    static BookingFieldValues fromJson(const QJsonValue &answers);
    // As the request bodies carry them.
    const QJsonObject &toJson() const { return m_answers; }

    QStringList keys() const { return m_answers.keys(); }
    bool contains(const QString &key) const { return m_answers.contains(key); }
    bool isEmpty() const { return m_answers.isEmpty(); }

    // The answer in a text control: a text as it stands, a number as its
    // decimal text, a flag as "true"/"false"; "" else.
    QString text(const QString &key) const;
    // The answer when it is a text (a select's option, a date's day).
    std::optional<QString> textAnswer(const QString &key) const;
    // The choices of a list answer, each element as text() reads it; a lone
    // non-empty text counts as one.
    QStringList chosen(const QString &key) const;
    // The answer as a booking lists it: trimmed text, choices joined by "、",
    // a flag as "是"/"否"; "" when none.
    QString shownText(const QString &key) const;

    // Kept as typed, an empty text too.
    void setText(const QString &key, const QString &text);
    // A number field's text: a number when it reads as one, else the trimmed
    // text; cleared when blank.
    void setTypedNumber(const QString &key, const QString &typed);
    void setChosen(const QString &key, const QStringList &choices);
    // The key stays, with no answer.
    void clear(const QString &key);
    // Each answer of `other` replaces this one's.
    void take(const BookingFieldValues &other);

    // Without cleared answers, blank texts and empty lists; texts trimmed.
    BookingFieldValues cleaned() const;
    // Only the answers to these fields.
    BookingFieldValues onlyFor(const QList<BookingFormField> &form) const;

private:
    QJsonObject m_answers;
};

} // namespace models
