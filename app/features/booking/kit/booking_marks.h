#pragma once

// Small marks every booking screen draws alike: the status legend, resource
// dots and avatars, the customer's confirmation pill, the inline error and
// selection callouts, and the hatching of closed time.

#include "widgets/common/callout.h"

#include <QColor>
#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace booking {

// The 45° lines of the hatching of an area w × h: from (x, h) to (x + h, 0)
// for x = -h, -h + gap, … while x < w.
QList<QLineF> bookingHatchLines(const QSizeF &size, double gap);

// Paints the hatching into area (clipped to it), on the background when given.
void paintBookingHatch(QPainter *painter, const QRectF &area, const QColor &hatch,
                       const std::optional<QColor> &background, double gap);

// Closed time: hatching over the whole widget.
class BookingHatchPainter : public QWidget
{
    Q_OBJECT
public:
    BookingHatchPainter(const QColor &hatch, std::optional<QColor> background, double gap,
                        QWidget *parent = nullptr);

    // Repaints only when something differs.
    void setLook(const QColor &hatch, std::optional<QColor> background, double gap);
    QColor hatch() const { return m_hatch; }
    std::optional<QColor> background() const { return m_background; }
    double gap() const { return m_gap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_hatch;
    std::optional<QColor> m_background;
    double m_gap;
};

// One dot and label per status, wrapping; the description as each tooltip.
// The calendar adds, after the statuses, a sample of the closed-time
// hatching with "不開放／店休" and the muted "台北時間".
class BookingLegend : public QWidget
{
    Q_OBJECT
public:
    explicit BookingLegend(const QStringList &statuses, QWidget *parent = nullptr);
    const QStringList &statuses() const { return m_statuses; }
    void setStatuses(const QStringList &statuses);
    void setClosedSample(bool shown);
    bool showsClosedSample() const { return m_closedShown; }
    // The entry of a status (tests); null when not listed.
    QWidget *entry(const QString &status) const;

private:
    void rebuild();

    QStringList m_statuses;
    bool m_closedShown = false;
    QList<QWidget *> m_entries;
    QList<QWidget *> m_closed;
};

class ResourceDot : public QWidget
{
    Q_OBJECT
public:
    ResourceDot(const QColor &color, int diameter, QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_diameter;
};

// A tinted circle with the first letter of a resource's name.
class ResourceAvatar : public QWidget
{
    Q_OBJECT
public:
    ResourceAvatar(const QString &name, const QColor &color, int size, std::optional<QColor> ring = std::nullopt,
                   QWidget *parent = nullptr);

    // The first character a reader sees (a whole emoji), upper-cased; "?"
    // for a blank name.
    static QString letterOf(const QString &name);
    QString letter() const { return m_letter; }
    QSize sizeHint() const override { return {m_size, m_size}; }
    // The same drawing into a box (painted lists).
    static void paint(QPainter *painter, const QRectF &box, const QString &letter, const QColor &color,
                      const std::optional<QColor> &ring = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
    QColor m_color;
    int m_size;
    std::optional<QColor> m_ring;
};

// Marks a booking whose customer said they will come.
class CustomerConfirmedPill : public QWidget
{
    Q_OBJECT
public:
    CustomerConfirmedPill(const std::optional<QDateTime> &confirmedAt, bool iconOnly, QWidget *parent = nullptr);
    static QString tooltipFor(const std::optional<QDateTime> &confirmedAt);
    bool iconOnly() const { return m_iconOnly; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_iconOnly;
};

// A dialog's last error under its fields.
class BookingInlineError : public kit::Callout
{
    Q_OBJECT
public:
    explicit BookingInlineError(const QString &message, QWidget *parent = nullptr);
};

// Repeats what has been chosen under the choices.
class BookingSelectionSummary : public kit::Callout
{
    Q_OBJECT
public:
    explicit BookingSelectionSummary(const QString &text, QWidget *parent = nullptr);
};

} // namespace booking
