/*
 * Draws recent daily neuron use as a bar chart with a dashed daily-limit line, and wraps it in a
 * card with the period's totals. The history card's setUsage turns the usage into days, sums
 * total, calls and days with use, and hands the same days and limit to the chart through setDays.
 * setDays stores the data, clears any hover and repaints. paintEvent scales every bar and the
 * limit line against scaleTop. Mouse moves map x to a day slot through slotAt, which sets the
 * hover highlight and shows that day's tooltip; leaving the widget clears both.
 */
#include "features/ai/ai_usage_history.h"

#include "features/ai/ai_usage_parts.h"

#include "core/clock.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_format.h"
#include "features/shared/shared_quota_note.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/section_card.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using models::AiUsage;
using models::UsageDay;

namespace widgets {

using namespace usageparts;

namespace {

constexpr int kFigureGap = theme::space::xxxl;
constexpr int kChartHintWidth = 560;
// Factor that lifts the scale top above the largest of the limit and the day values, so the
// tallest bar or the limit line stays clear of the top edge.
constexpr double kHeadroom = 1.08;
constexpr double kDashLength = 4;
constexpr double kDashPeriod = 7;
constexpr double kLimitLabelRise = 16;
// Share of a slot's inner width that the bar fills; the rest is split evenly on both sides.
constexpr double kBarShare = 0.7;
constexpr double kBarRadius = 5;
constexpr double kBarMin = 2;
// Alpha for bars other than the last day; a hovered bar uses kHoveredBar, and the last day is
// always drawn opaque.
constexpr double kFadedBar = 0.32;
constexpr double kHoveredBar = 0.7;
// Point size at which the label shrinking loop stops.
constexpr double kMinLabelPoints = 6;

} // namespace

AiUsageBarChart::AiUsageBarChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read from the theme at paint time, so a theme change only needs a repaint.
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void AiUsageBarChart::setDays(const QList<UsageDay> &days, double limit)
{
    m_days = days;
    m_limit = limit;
    // The old hover index may not exist in the new list, so it is dropped.
    m_hover.reset();
    update();
}

QSize AiUsageBarChart::sizeHint() const
{
    return {kChartHintWidth, kHeight};
}

int AiUsageBarChart::labelStep(int width)
{
    return width < 360 ? 3 : (width < 520 ? 2 : 1);
}

bool AiUsageBarChart::hasLabel(int index, int count, int width)
{
    const int k = labelStep(width);
    // Labels are phased so the last day always gets one: with 14 days and step 3, (13) % 3 == 1,
    // giving days 1, 4, 7, 10 and 13.
    return index % k == (count - 1) % k;
}

QString AiUsageBarChart::md(const QString &date)
{
    const QStringList parts = date.split(u'-');
    // Anything that does not split into exactly three dash-separated parts is shown unchanged.
    if (parts.size() != 3)
        return date;
    const auto part = [](const QString &p) {
        bool ok = false;
        const int n = p.toInt(&ok);
        // A part that is not a number is kept as written; "07" becomes "7".
        return ok ? QString::number(n) : p;
    };
    return part(parts.at(1)) + u'/' + part(parts.at(2));
}

double AiUsageBarChart::barHeight(double neurons, double top, double plotHeight)
{
    // No use gives no bar; any positive use gets at least kBarMin pixels. For example, 50 of a top
    // of 1000 in a 160 px plot gives 8 px.
    if (neurons <= 0 || top <= 0)
        return 0;
    return std::max(kBarMin, neurons / top * plotHeight);
}

double AiUsageBarChart::scaleTop() const
{
    // The floor of 1 keeps top positive, so the divisions in paintEvent are safe even with no
    // limit and all-zero days. For example, a limit of 10000 and a peak of 12000 give 12000 × 1.08
    // = 12960.
    double top = std::max(m_limit, 1.0);
    for (const UsageDay &d : m_days)
        top = std::max(top, d.neurons);
    return top * kHeadroom;
}

QString AiUsageBarChart::tooltipOf(int index) const
{
    const UsageDay &d = m_days.at(index);
    return d.date + u"（UTC）\n"_s + fmtNeurons(d.neurons) + u" Neurons · "_s + kit::fmtInt(double(d.calls))
           + u" 次"_s;
}

int AiUsageBarChart::slotAt(int x) const
{
    if (m_days.isEmpty() || width() <= 0)
        return -1;
    // Each day owns width / n pixels. At 560 px with 14 days a slot is 40 px, so x = 85 maps to
    // day 2.
    const int i = int(double(x) / (double(width()) / m_days.size()));
    return i >= 0 && i < m_days.size() ? i : -1;
}

void AiUsageBarChart::mouseMoveEvent(QMouseEvent *event)
{
    const int i = slotAt(int(event->position().x()));
    if (i < 0) {
        // A position outside every slot is handled as leaving the chart: the hover clears and the
        // tooltip hides.
        leaveEvent(event);
        return;
    }
    if (m_hover != i) {
        m_hover = i;
        update();
    }
    // At once, without the usual delay.
    QToolTip::showText(event->globalPosition().toPoint(), kit::plainToolTip(tooltipOf(i)), this);
}

void AiUsageBarChart::leaveEvent(QEvent *)
{
    if (m_hover) {
        m_hover.reset();
        update();
    }
    QToolTip::hideText();
}

void AiUsageBarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &tokens = theme::AppTheme::tokens();
    const auto &scheme = theme::AppTheme::scheme();
    const double w = width();
    // The plot takes the widget's height minus the bottom band reserved for date labels.
    const double plotH = height() - kLabelBand;
    if (m_days.isEmpty()) {
        p.setFont(theme::font(theme::TextStyle::bodySmall));
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(rect(), Qt::AlignCenter, u"尚無資料"_s);
        return;
    }
    const double top = scaleTop();
    // Baseline.
    p.fillRect(QRectF(0, plotH - 1, w, 1), tokens.border);

    // The daily limit as a dashed line with its label.
    if (m_limit > 0) {
        // The limit is at most top / 1.08, so the line always falls inside the plot.
        const double y = plotH - m_limit / top * plotH;
        const QColor dash = theme::withAlpha(scheme.error, 0.55);
        // Dashes are 4 px long, starting every 7 px; the last dash is cut at the right edge.
        for (double x = 0; x < w; x += kDashPeriod)
            p.fillRect(QRectF(x, y - 0.5, std::min(kDashLength, w - x), 1), dash);
        p.setFont(theme::font(theme::TextStyle::labelSmall));
        p.setPen(theme::withAlpha(scheme.error, 0.8));
        const QString label = u"上限 "_s + kit::fmtInt(m_limit);
        const QFontMetricsF fm(p.font());
        // The label is right-aligned and sits kLimitLabelRise pixels above the line.
        p.drawText(QPointF(w - fm.horizontalAdvance(label), y - kLimitLabelRise + fm.ascent()), label);
    }

    const int n = int(m_days.size());
    const double slot = w / n;
    const QColor ai = aiColor();
    for (int i = 0; i < n; ++i) {
        const UsageDay &d = m_days.at(i);
        // One pixel is left free at each side of the slot, and the bar is centred in what remains.
        const double inner = slot - 2;
        const double barW = inner * kBarShare;
        const double x = i * slot + 1 + (inner - barW) / 2;
        // The bar is measured against plotH - 1 so it stands on top of the one-pixel baseline
        // instead of covering it.
        const double h = barHeight(d.neurons, top, plotH - 1);
        if (h > 0) {
            QColor c = ai;
            // The last day is today and stays at full colour, while the others fade unless
            // hovered.
            if (i != n - 1)
                c = theme::withAlpha(ai, m_hover == i ? kHoveredBar : kFadedBar);
            const QRectF bar(x, plotH - 1 - h, barW, h);
            // The radius is capped at half the bar's width and at its height, so the corner curves
            // cannot cross on thin or short bars.
            const double r = std::min({kBarRadius, barW / 2, h});
            QPainterPath path;
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + r);
            path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
            path.lineTo(bar.right() - r, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            p.fillPath(path, c);
        }
        if (!hasLabel(i, n, width()))
            continue;
        const bool today = i == n - 1;
        QFont f = theme::font(theme::TextStyle::labelSmall, 0, today ? 700 : 0);
        const QString text = today ? u"今天"_s : md(d.date);
        QFontMetricsF fm(f);
        // Smaller when the label does not fit its slot.
        const double room = slot * labelStep(width()) - 2;
        // The font shrinks in half-point steps until the text fits the room or the size reaches
        // kMinLabelPoints.
        while (fm.horizontalAdvance(text) > room && f.pointSizeF() > kMinLabelPoints) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            fm = QFontMetricsF(f);
        }
        p.setFont(f);
        p.setPen(today ? scheme.onSurface : scheme.onSurfaceVariant);
        // Kept inside the chart at both ends.
        const double textW = std::min(room, fm.horizontalAdvance(text) + 2);
        // The label is centred under its slot but clamped to the range 0 to w - textW, so the
        // first and last labels stay inside the widget.
        const double left = std::clamp(i * slot + slot / 2 - textW / 2, 0.0, std::max(0.0, w - textW));
        p.drawText(QRectF(left, plotH, textW, kLabelBand), Qt::AlignCenter, text);
    }
}

// ---- history card

AiUsageHistoryCard::AiUsageHistoryCard(QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);
    col->addWidget(new kit::SectionHeader(u"最近 14 天"_s, u"Neurons／日（UTC 日期）"_s, kit::Icon::barChart, nullptr,
                                          u"ai"_s, content));
    auto *figures = new QWidget(content);
    auto *flow = new kit::FlowLayout(figures, kFigureGap, theme::space::sm);
    const auto add = [figures, flow](kit::Text *&value, const QString &label) {
        auto *box = new QWidget(figures);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(theme::space::xxs);
        value = figure(box);
        v->addWidget(value);
        v->addWidget(mutedSmall(label, box));
        flow->addWidget(box);
    };
    add(m_total, u"14 天合計"_s);
    add(m_average, u"每日平均"_s);
    add(m_calls, u"AI 回覆次數"_s);
    col->addWidget(figures);
    m_chart = new AiUsageBarChart(content);
    col->addWidget(m_chart);
    wrapInCard(this, content);
}

void AiUsageHistoryCard::setUsage(const AiUsage &usage, const QDateTime &now)
{
    // The totals and the chart are built from the same day list, so the figures match the bars.
    const QList<UsageDay> days = usage.filledHistory(now);
    double total = 0;
    qint64 calls = 0;
    int used = 0;
    for (const UsageDay &d : days) {
        total += d.neurons;
        calls += d.calls;
        // Only days with positive neurons count toward the divisor of the average.
        if (d.neurons > 0)
            ++used;
    }
    // Days without use do not lower the average.
    m_total->setText(fmtNeurons(total));
    // For example, a total of 3000 spread over 3 days with use gives an average of 1000, not 3000
    // / 14.
    m_average->setText(fmtNeurons(used > 0 ? total / used : 0));
    m_calls->setText(kit::fmtInt(double(calls)));
    // The limit passed here positions the dashed line and sets the floor of the chart's scale.
    m_chart->setDays(days, usage.limit);
}

QString AiUsageHistoryCard::totalText() const
{
    return m_total->text();
}

QString AiUsageHistoryCard::averageText() const
{
    return m_average->text();
}

QString AiUsageHistoryCard::callsText() const
{
    return m_calls->text();
}

} // namespace widgets
