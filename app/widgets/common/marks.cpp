/*
 * Paints three small marks: the CountBadge pill, the KbdHint row of key caps and the numbered
 * StepDot circle. Badge and key caps expose static size and paint functions so that list delegates
 * can draw them without a widget. The widgets' sizeHint and paintEvent call those same statics, so
 * measured and painted sizes agree. None of the three reacts to the mouse.
 */
#include "widgets/common/marks.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/format.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// The corner radius of each key cap.
constexpr int kCapRadius = 5;
QFont badgeFont()
{
    // Badge text is bold (700); key-cap labels use 600.
    QFont f = theme::font(theme::TextStyle::labelSmall, 0, 700);
    return f;
}
QFont capFont()
{
    return theme::font(theme::TextStyle::labelSmall, 0, 600);
}
} // namespace

CountBadge::CountBadge(qint64 count, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_count(count), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CountBadge::setCount(qint64 count)
{
    m_count = count;
    // A new count can change the text's width and so the pill's, which is why the layout is told
    // to ask for the size hint again.
    updateGeometry();
    update();
}

QString CountBadge::text() const
{
    return badgeText(m_count);
}

QSize CountBadge::badgeSize(qint64 count)
{
    // The text gets 6 pixels on each side and is rounded up. The width never drops below kHeight,
    // so short text gives a 20 × 20 circle.
    const double w = QFontMetricsF(badgeFont()).horizontalAdvance(badgeText(count)) + 12;
    return {std::max(kHeight, int(std::ceil(w))), kHeight};
}

QSize CountBadge::sizeHint() const
{
    return badgeSize(m_count);
}

void CountBadge::paintBadge(QPainter *painter, const QRectF &box, qint64 count, const QColor &color)
{
    // Saving and restoring keeps a delegate's painter state unchanged after the badge is drawn.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->setPen(Qt::white);
    painter->setFont(badgeFont());
    painter->drawText(box, Qt::AlignCenter, badgeText(count));
    painter->restore();
}

void CountBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize s = badgeSize(m_count);
    // The pill spans the widget's full width and keeps the badge height, centred vertically if the
    // widget is taller.
    paintBadge(&p, QRectF(0, (height() - s.height()) / 2.0, width(), s.height()), m_count,
               m_color.value_or(theme::AppTheme::tokens().badge));
}

KbdHint::KbdHint(const QStringList &keys, bool onDark, QWidget *parent)
    : QWidget(parent), m_keys(keys), m_onDark(onDark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<double> KbdHint::capWidths(const QStringList &keys)
{
    QList<double> out;
    const QFontMetricsF fm(capFont());
    for (const QString &key : keys)
        out.append(std::max(20.0, std::ceil(fm.horizontalAdvance(key)) + 10));
    return out;
}

double KbdHint::keysWidth(const QStringList &keys)
{
    double w = 0;
    for (double c : capWidths(keys))
        w += c;
    // Caps sit 3 pixels apart: caps of 20 and 33 give 56. With no keys the result is 0, because
    // the max keeps the gap count from going to −1.
    return w + 3 * std::max<qsizetype>(0, keys.size() - 1);
}

QSize KbdHint::sizeHint() const
{
    return {int(std::ceil(keysWidth(m_keys))), 20};
}

void KbdHint::paintKeys(QPainter *painter, const QRectF &box, const QStringList &keys, bool onDark)
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(capFont());
    const auto &t = theme::AppTheme::tokens();
    // On dark backgrounds the fill and border are faint white tints; otherwise they come from the
    // theme's keycap and border tokens.
    const QColor fill = onDark ? theme::withAlpha(Qt::white, 0.06) : t.keycap;
    const QColor border = onDark ? theme::withAlpha(Qt::white, 0.10) : t.border;
    const QColor label = onDark ? t.sidebarMuted : theme::AppTheme::scheme().onSurfaceVariant;
    const QList<double> widths = capWidths(keys);
    double x = box.left();
    // Caps are 20 pixels tall and centred in the box. Each is inset by half a pixel and drawn 1
    // pixel smaller, so its 1-pixel border stays sharp. x moves on by the width plus 3, matching
    // keysWidth.
    const double y = box.top() + (box.height() - 20) / 2.0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QRectF cap(x + 0.5, y + 0.5, widths[i] - 1, 19);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(cap, kCapRadius, kCapRadius);
        p.setPen(label);
        p.drawText(cap, Qt::AlignCenter, keys[i]);
        x += widths[i] + 3;
    }
    p.restore();
}

void KbdHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintKeys(&p, QRectF(rect()), m_keys, m_onDark);
}

StepDot::StepDot(int number, theme::ColorFn color, int size, QWidget *parent)
    : QWidget(parent), m_number(number), m_color(std::move(color)), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StepDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour function is called on every paint, so the dot follows theme changes. Without one,
    // the dot uses primary.
    const QColor c = m_color ? m_color() : theme::AppTheme::scheme().primary;
    const bool dark = theme::AppTheme::dark();
    p.setPen(QPen(theme::withAlpha(c, 0.35), 1));
    // The tinted fill is stronger in the dark theme (22% against 12%).
    p.setBrush(theme::withAlpha(c, dark ? 0.22 : 0.12));
    p.drawEllipse(QRectF(0.5, 0.5, m_size - 1, m_size - 1));
    // The number's font is half the dot's size but never smaller than the caption size. A 24-pixel
    // dot gives 12.
    QFont f = theme::font(theme::TextStyle::labelMedium, std::max(theme::fontSize::caption, m_size / 2.0), 700);
    p.setFont(f);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

} // namespace kit
