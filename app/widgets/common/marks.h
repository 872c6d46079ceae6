#pragma once

#include "theme/colors.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kit {

// A count bubble: "99+" from 100; white on the badge colour by default.
class CountBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 20;

    explicit CountBadge(qint64 count, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;

    static QSize badgeSize(qint64 count);
    static void paintBadge(QPainter *painter, const QRectF &box, qint64 count, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count;
    std::optional<QColor> m_color;
};

// A row of key caps ("Ctrl", "K").
class KbdHint : public QWidget
{
    Q_OBJECT
public:
    explicit KbdHint(const QStringList &keys, bool onDark = false, QWidget *parent = nullptr);
    const QStringList &keys() const { return m_keys; }
    QSize sizeHint() const override;
    // The caps' width, and painting at a box's left edge (for delegates).
    static double keysWidth(const QStringList &keys);
    static void paintKeys(QPainter *painter, const QRectF &box, const QStringList &keys, bool onDark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QList<double> capWidths(const QStringList &keys);
    QStringList m_keys;
    bool m_onDark;
};

// A numbered step circle.
class StepDot : public QWidget
{
    Q_OBJECT
public:
    StepDot(int number, theme::ColorFn color, int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    theme::ColorFn m_color;
    int m_size;
};

} // namespace kit
