#pragma once

// The Worker's report of a date range ("/v1/reports"), read once into
// figures. Every figure is lenient: a missing or malformed value reads as 0
// (numbers written as text count), so a partial report still shows.

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace models::reports {

// Bookings by weekday, rows 0 (Sunday) to 6 (Saturday), of 24 hours.
using Heatmap = std::array<std::array<qint64, 24>, 7>;

// One entry of a daily series; the date as the reply wrote it (only text
// dates are kept).
struct DailyCount {
    QString date;
    qint64 count = 0;
};
struct DailyAmount {
    QString date;
    double amount = 0;
};

// A service or resource with its bookings; the name empty when the reply
// has none as text.
struct NamedCount {
    QString name;
    qint64 count = 0;
    double amount = 0;
};

struct TopCustomer {
    QString name;    // empty: none as text
    QString idText;  // the id as text: a text as it stands, a number in full
    qint64 visits = 0;
    double spent = 0;
};

struct BookingFigures {
    qint64 total = 0;
    QMap<QString, qint64> byStatus;
    QMap<QString, qint64> bySource;
    Heatmap heatmap{};
    QList<DailyCount> daily;
    QList<NamedCount> byService;
    QList<NamedCount> byResource;
    // Percentages.
    double noShowRate = 0;
    double cancelRate = 0;
    double confirmRate = 0;
};

struct RevenueFigures {
    double total = 0;
    QList<DailyAmount> daily;
};

struct CustomerFigures {
    qint64 fresh = 0;
    qint64 returning = 0;
    QList<TopCustomer> top;
};

struct AiFigures {
    qint64 questions = 0;
    qint64 answered = 0;
    qint64 booking = 0;
    qint64 handoff = 0;
    qint64 fallback = 0;
    double answerRate = 0;  // a percentage
};

struct InboxFigures {
    qint64 conversations = 0;
    qint64 messagesIn = 0;
    qint64 closed = 0;
    qint64 messagesOutAi = 0;
    qint64 messagesOutStaff = 0;
    // Only a number counts; none when the Worker could not measure it.
    std::optional<double> firstResponseSeconds;
};

struct BroadcastFigures {
    qint64 count = 0;
    qint64 recipients = 0;
};

struct Report {
    // The range as the Worker answered it ("yyyy-MM-dd"; empty when not text).
    QString from;
    QString to;
    BookingFigures bookings;
    RevenueFigures revenue;
    CustomerFigures customers;
    AiFigures ai;
    InboxFigures inbox;
    BroadcastFigures broadcasts;

    static Report fromJson(const QJsonObject &reply);
};

// A rate as a percentage: at most 1 is a fraction, above 1 already a
// percentage; read as a number (numeric text too) or 0.
double percentOf(const QJsonValue &value);

} // namespace models::reports
