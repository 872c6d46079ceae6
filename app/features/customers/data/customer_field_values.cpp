/*
 * Keeps a customer's custom-field answers as one JSON object keyed by field key. Every write goes
 * through put, which drops an empty answer's key, so a missing key and an empty answer never both
 * occur. Reads and comparisons go through customerFieldText, so a number and its text compare as
 * the same answer. follow merges a reloaded set of answers under local edits by comparing each
 * key's text against the set the edit started from.
 */
#include "features/customers/data/customer_field_values.h"

#include "features/customers/data/customers.h"

#include <QJsonArray>

#include <cmath>

namespace models::customers {

CustomerFieldValues CustomerFieldValues::fromJson(const QJsonObject &answers)
{
    CustomerFieldValues values;
    values.m_answers = answers;
    return values;
}

QString CustomerFieldValues::text(const QString &key) const
{
    // A missing key gives an undefined value, which customerFieldText shows as "".
    return customerFieldText(m_answers.value(key));
}

QStringList CustomerFieldValues::chosen(const QString &key) const
{
    const QJsonValue value = m_answers.value(key);
    QStringList out;
    // A stored list gives its non-blank items; a lone text answer counts as a one-item list.
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            if (!_s(v).isEmpty())
                out << _s(v);
    } else if (!text(key).isEmpty()) {
        out << text(key);
    }
    return out;
}

void CustomerFieldValues::setText(const QString &key, const QString &text)
{
    put(key, text);
}

void CustomerFieldValues::setTyped(const QString &key, const QString &typed, bool number)
{
    const QString t = typed.trimmed();
    bool ok = false;
    const double n = number ? t.toDouble(&ok) : 0;
    // A whole number below 9e15 is stored as an integer and anything else as a double: "12.0"
    // gives 12 and "1.5" gives 1.5. Text that does not read as a number, or any text in a
    // non-number field, is stored trimmed.
    put(key, ok ? QJsonValue(n == std::floor(n) && std::abs(n) < 9e15 ? QJsonValue(qint64(n)) : QJsonValue(n))
                : QJsonValue(t));
}

void CustomerFieldValues::setChosen(const QString &key, const QString &choice, bool on)
{
    const QJsonValue value = m_answers.value(key);
    QStringList items;
    if (value.isArray()) {
        for (const QJsonValue &e : value.toArray())
            items << _s(e);
    } else if (!text(key).isEmpty()) {
        items << text(key);
    }
    if (on && !items.contains(choice))
        items << choice;
    if (!on)
        items.removeAll(choice);
    // The answer is always rewritten as a list, even from a lone text; turning off the last choice
    // leaves an empty list, which put removes.
    put(key, QJsonArray::fromStringList(items));
}

void CustomerFieldValues::follow(const CustomerFieldValues &was, const CustomerFieldValues &now)
{
    QStringList keys = m_answers.keys() + was.keys() + now.keys();
    keys.removeDuplicates();
    for (const QString &k : std::as_const(keys)) {
        // A key whose text here differs from `was` was edited locally and is kept: with was "A",
        // here "C" and now "B", "C" stays; with here "A" it becomes "B".
        if (text(k) != was.text(k))
            continue;  // edited here
        if (now.contains(k))
            m_answers.insert(k, now.value(k));
        else
            m_answers.remove(k);
    }
}

void CustomerFieldValues::put(const QString &key, const QJsonValue &value)
{
    // Null, undefined, "" and [] all count as no answer; 0 and false are kept.
    const bool empty = value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()) ||
                       (value.isArray() && value.toArray().isEmpty());
    if (empty)
        m_answers.remove(key);
    else
        m_answers.insert(key, value);
}

bool CustomerFieldValues::operator==(const CustomerFieldValues &other) const
{
    // Keys from both sides are compared, so a key present on only one side matches only if the
    // other shows it as "".
    QStringList keys = m_answers.keys() + other.m_answers.keys();
    keys.removeDuplicates();
    for (const QString &k : std::as_const(keys))
        if (text(k) != other.text(k))
            return false;
    return true;
}

} // namespace models::customers
