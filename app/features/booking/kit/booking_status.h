#pragma once

// The words, colours and formats every booking screen shares: status labels
// and tones, the texts of the Worker's booking errors, money, length and
// Taipei date formats, resource colours and the page gutter.

#include "core/api_errors.h"
#include "features/booking/data/booking_models.h"
#include "widgets/common/icons.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

class QPainter;

#include <optional>

namespace booking {

struct BookingStatus {
    static QString label(const QString &status);
    static QString describe(const QString &status);
};

struct BookingTone {
    QColor background;
    QColor foreground;
    QColor accent;
    bool muted = false;

    // From the theme in force, light or dark.
    static BookingTone of(const QString &status);
};

// A pill with the status's dot and label; the description as its tooltip.
class BookingStatusChip : public QWidget
{
    Q_OBJECT
public:
    explicit BookingStatusChip(const QString &status, bool compact = false, QWidget *parent = nullptr);
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    QSize sizeHint() const override;
    // The same pill painted into a row of a list.
    static QSize chipSize(const QString &status, bool compact);
    static void paintChip(QPainter *p, const QRectF &box, const QString &status, bool compact);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
    bool m_compact;
};

QString bookingErrorText(const core::ApiError &error);
bool isSlotTaken(const core::ApiError &error);
// The Worker refused a change because the record changed elsewhere; its text
// says the screen was refreshed, so the screen refreshes.
bool isChangedElsewhere(const core::ApiError &error);
bool isInUse(const core::ApiError &error);

// "NT$1,200" (no blank, unlike the kit's money format).
QString fmtPrice(qint64 amount);
QString fmtMinutes(qint64 minutes);
QString fmtDateWithWeekday(const QDateTime &date);
QString fmtMonthDayWithWeekday(const QDateTime &date);
// Days from today's Taipei date: 今天, 明天, 後天, 昨天, else fmtMonthDayWithWeekday.
QString fmtRelativeDay(const QDateTime &date, const QDateTime &today);
QString fmtRelativeDay(const QDateTime &date);
QString fmtInstant(const std::optional<QDateTime> &instant);
QString fmtHm(const QDateTime &value);
QString fmtRange(const QDateTime &start, const QDateTime &end);

QColor resourceColor(const std::optional<models::Resource> &resource);
kit::Icon resourceTypeIcon(models::ResourceType type);
int bookingGutter(double windowWidth);

} // namespace booking
