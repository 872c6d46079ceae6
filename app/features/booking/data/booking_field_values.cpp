/*
 * Holds a booking's answers to the shop's form fields as one JSON object keyed by field key, and
 * converts them for the server, for edit controls and for display. The readers (text, chosen,
 * shownText) turn whatever kind an answer has into text. The setters store texts, typed numbers
 * and choice lists. clear keeps the key with a null answer, so take and onlyFor still copy it.
 * cleaned and onlyFor each build a new set for sending: cleaned drops empty answers, and onlyFor
 * drops answers to fields outside the form.
 */
#include "features/booking/data/booking_field_values.h"

#include "features/booking/data/booking_models.h"
#include "models/booking_json.h"
#include "models/json_read.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// A whole number a double holds exactly (below 2^53-ish).
std::optional<qint64> exactWhole(double d)
{
    // 9e15 is below 2^53 (about 9.007e15), where every whole double is exact, so the cast keeps
    // the value: 3.0 gives 3, 3.5 gives none.
    if (std::floor(d) == d && std::abs(d) < 9e15)
        return qint64(d);
    return std::nullopt;
}

// Whole numbers as integers, others to 15 digits.
QString numberText(double d)
{
    if (const auto whole = exactWhole(d))
        return QString::number(*whole);
    // Fifteen significant digits hide binary tails: 0.1 + 0.2 shows as "0.3".
    return QString::number(d, 'g', 15);
}

QString textOf(const QJsonValue &answer)
{
    if (answer.isString())
        return answer.toString();
    if (answer.isDouble())
        return numberText(answer.toDouble());
    if (answer.isBool())
        return answer.toBool() ? u"true"_s : u"false"_s;
    // Null, arrays and objects give an empty text.
    return {};
}

} // namespace

std::optional<double> formNumber(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Text that parses to infinity or NaN counts as no number.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

BookingFieldValues BookingFieldValues::fromJson(const QJsonValue &answers)
{
    BookingFieldValues values;
    values.m_answers = _jsonObject(answers);
    return values;
}

QString BookingFieldValues::text(const QString &key) const
{
    return textOf(m_answers.value(key));
}

std::optional<QString> BookingFieldValues::textAnswer(const QString &key) const
{
    const QJsonValue answer = m_answers.value(key);
    if (!answer.isString())
        return std::nullopt;
    return answer.toString();
}

QStringList BookingFieldValues::chosen(const QString &key) const
{
    const QJsonValue answer = m_answers.value(key);
    QStringList out;
    if (answer.isArray()) {
        // Each element goes through textOf, so a null or object element becomes an empty string
        // and still takes a place in the list.
        for (const QJsonValue &v : answer.toArray())
            out.append(textOf(v));
    } else if (answer.isString() && !answer.toString().isEmpty()) {
        out.append(answer.toString());
    }
    return out;
}

QString BookingFieldValues::shownText(const QString &key) const
{
    const QJsonValue answer = m_answers.value(key);
    if (read::isAbsent(answer))
        return {};
    if (answer.isArray()) {
        QStringList parts;
        for (const QJsonValue &e : answer.toArray()) {
            // Elements whose text is empty are left out here, unlike in chosen().
            const QString t = read::anyAsText(e);
            if (!t.isEmpty())
                parts << t;
        }
        return parts.join(u"、"_s);
    }
    if (answer.isBool())
        return answer.toBool() ? u"是"_s : u"否"_s;
    // A number goes through read::anyAsText, not through numberText.
    return read::anyAsText(answer).trimmed();
}

void BookingFieldValues::setText(const QString &key, const QString &text)
{
    m_answers.insert(key, text);
}

void BookingFieldValues::setTypedNumber(const QString &key, const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return clear(key);
    const auto d = formNumber(t);
    // Text that is not a number is kept as its trimmed text.
    if (!d)
        return setText(key, t);
    // Whole values are stored as integers, so "12.0" goes out as 12 and "12.5" as 12.5.
    if (const auto whole = exactWhole(*d))
        m_answers.insert(key, *whole);
    else
        m_answers.insert(key, *d);
}

void BookingFieldValues::setChosen(const QString &key, const QStringList &choices)
{
    m_answers.insert(key, QJsonArray::fromStringList(choices));
}

void BookingFieldValues::clear(const QString &key)
{
    // A null answer, not a removed key: contains() stays true, and take() from this set overwrites
    // the other set's answer with null.
    m_answers.insert(key, QJsonValue(QJsonValue::Null));
}

void BookingFieldValues::take(const BookingFieldValues &other)
{
    // Keys found only in this set keep their answers.
    for (auto it = other.m_answers.begin(); it != other.m_answers.end(); ++it)
        m_answers.insert(it.key(), it.value());
}

BookingFieldValues BookingFieldValues::cleaned() const
{
    BookingFieldValues out;
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        const QJsonValue v = it.value();
        if (read::isAbsent(v))
            continue;
        if (v.isString()) {
            const QString t = v.toString().trimmed();
            if (!t.isEmpty())
                out.m_answers.insert(it.key(), t);
            continue;
        }
        if (v.isArray() && v.toArray().isEmpty())
            continue;
        // Numbers, flags, objects and non-empty lists are copied unchanged.
        out.m_answers.insert(it.key(), v);
    }
    return out;
}

BookingFieldValues BookingFieldValues::onlyFor(const QList<BookingFormField> &form) const
{
    BookingFieldValues out;
    for (const BookingFormField &f : form)
        if (m_answers.contains(f.key))
            out.m_answers.insert(f.key, m_answers.value(f.key));
    return out;
}

} // namespace models
