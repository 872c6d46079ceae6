#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace models::customers {

// A customer's custom-field answers by field key, as a member edits them.
// An answer is a text, a number or a list of choices; an empty one is no
// answer at all.
class CustomerFieldValues
{
public:
    CustomerFieldValues() = default;
    static CustomerFieldValues fromJson(const QJsonObject &answers);
    const QJsonObject &toJson() const { return m_answers; }

    QStringList keys() const { return m_answers.keys(); }
    bool contains(const QString &key) const { return m_answers.contains(key); }
    QJsonValue value(const QString &key) const { return m_answers.value(key); }
    bool isEmpty() const { return m_answers.isEmpty(); }

    // The answer as the screens show it ("" when none).
    QString text(const QString &key) const;
    // The choices of a list answer (a lone text counts as one), blanks left out.
    QStringList chosen(const QString &key) const;

    void setText(const QString &key, const QString &text);
    // Typed text; in a number field a text that reads as a number is kept
    // as that number.
    void setTyped(const QString &key, const QString &typed, bool number);
    // One choice of a list answer on or off; the others stay as they are.
    void setChosen(const QString &key, const QString &choice, bool on);
    // The answers not changed from `was` take `now`'s (a reload under an
    // edit keeps what the member changed).
    void follow(const CustomerFieldValues &was, const CustomerFieldValues &now);

    // Equal as the screens show them: a number and its text are equal, a
    // missing key equals an empty text.
    bool operator==(const CustomerFieldValues &other) const;

private:
    void put(const QString &key, const QJsonValue &value);

    QJsonObject m_answers;
};

} // namespace models::customers
