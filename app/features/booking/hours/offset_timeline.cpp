/*
 * Shows the booking-buffer example as a card. OffsetTimeline stacks a headline, an OffsetBar, and
 * an icon beside a status line, and setExample passes one OffsetExample to all of them. OffsetBar
 * maps minutes of the opening range onto its width and hatches the stretches the open and close
 * buffers take off each end. It draws a success-toned pill over the bookable stretch unless the
 * example is too long, and both widgets repaint only from the example last set.
 */
#include "features/booking/hours/offset_timeline.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/hours/hours_paint.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

constexpr int kBoxRadius = 10;
constexpr int kBarRadius = 6;
constexpr int kPillInset = 5;
constexpr double kMinPill = 3;

} // namespace

OffsetTimeline::OffsetTimeline(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"offsetTimeline"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(theme::space::sm);
    m_headline = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    m_headline->setObjectName(u"offsetExampleHeadline"_s);
    column->addWidget(m_headline);
    m_bar = new OffsetBar(this);
    column->addWidget(m_bar);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(theme::space::xsSm);
    m_icon = new kit::IconView(kit::Icon::checkCircle, 16, [] { return kit::toneSolid(kit::StatusTone::success); }, this);
    statusRow->addWidget(m_icon, 0, Qt::AlignTop);
    m_status = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurface, this);
    m_status->setObjectName(u"offsetExampleStatus"_s);
    m_status->setWordWrap(true);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);
    // Starts on 週二 11:00–20:00 with no buffers, so the card has text before the first setExample
    // call.
    setExample(OffsetExample::of(u"週二"_s, {660, 1200}, 0, 0));
}

void OffsetTimeline::setExample(const OffsetExample &example)
{
    m_example = example;
    m_headline->setText(headline());
    m_bar->setExample(example);
    m_status->setText(statusText());
    // A too-long example switches the icon and the status text to the danger tone; otherwise the
    // success check and the normal text colour are restored, since the same widgets are reused
    // between examples.
    if (example.tooLong) {
        m_icon->setIcon(kit::Icon::error);
        m_icon->setColor([] { return kit::toneSolid(kit::StatusTone::danger); });
        m_status->setColor([] { return kit::toneSolid(kit::StatusTone::danger); });
    } else {
        m_icon->setIcon(kit::Icon::checkCircle);
        m_icon->setColor([] { return kit::toneSolid(kit::StatusTone::success); });
        m_status->setColor(theme::colorOf(theme::Role::onSurface));
    }
}

QString OffsetTimeline::headline() const
{
    return u"即時範例　"_s + m_example.dayLabel + u" 營業 "_s + m_example.range.label();
}

QString OffsetTimeline::statusText() const
{
    return m_example.statusText();
}

void OffsetTimeline::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surfaceRaised);
    // The rect is inset by half a pixel so the 1 px border lands on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}

OffsetBar::OffsetBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"offsetExampleBar"_s);
    // Leaves room for the bar, a 4 px gap and the row of time labels beneath it.
    setFixedHeight(kBarHeight + 4 + kLabelsHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OffsetBar::setExample(const OffsetExample &example)
{
    m_example = example;
    update();
}

double OffsetBar::fraction(int minute) const
{
    // The span is at least one minute, so an empty or reversed range never divides by zero;
    // minutes outside the range clamp to its ends.
    const int span = std::max(1, m_example.range.end - m_example.range.start);
    // Example with range 660–1200: minute 690 maps to 30/540, about 0.056 of the width.
    return std::clamp(double(minute - m_example.range.start) / span, 0.0, 1.0);
}

QRectF OffsetBar::pillRect(double width) const
{
    if (m_example.tooLong)
        return {};
    const double left = fraction(m_example.firstStart) * width;
    // The right end is never left of the first start, and the pill is at least 3 px wide, so a
    // zero-length stretch still shows as a sliver.
    const double right = fraction(std::max(m_example.firstStart, m_example.pillEnd())) * width;
    const double w = std::max(kMinPill, right - left);
    // The pill is inset 5 px from the bar's top and bottom.
    return {left, double(kPillInset), w, double(kBarHeight - 2 * kPillInset)};
}

void OffsetBar::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF bar(0.5, 0.5, w - 1, kBarHeight - 1);
    p.setPen(QPen(t.border, 1));
    p.setBrush(s.surface);
    p.drawRoundedRect(bar, kBarRadius, kBarRadius);
    const QColor warnLine = theme::withAlpha(t.warning, 0.45);
    const QColor warnGround = theme::withAlpha(t.warning, 0.08);
    const int start = m_example.range.start, end = m_example.range.end;
    // The open-buffer hatch runs from the bar's left end to the first start, capped at closing
    // time; only its left corners stay rounded, matching the bar.
    if (m_example.openOffset > 0) {
        const double right = fraction(std::min(m_example.firstStart, end)) * w;
        paintHatch(p, QRectF(0, 0, right, kBarHeight), kBarRadius, warnLine, 8, warnGround, HatchCorners::left);
    }
    // The close-buffer hatch runs from closing time minus the buffer, but no earlier than opening,
    // to the bar's right end.
    if (m_example.closeOffset > 0) {
        const double left = fraction(std::max(start, end - m_example.closeOffset)) * w;
        paintHatch(p, QRectF(left, 0, w - left, kBarHeight), kBarRadius, warnLine, 8, warnGround, HatchCorners::right);
    }
    // When the example is too long, pillRect would be empty, so no pill is drawn and only the
    // hatching remains.
    if (!m_example.tooLong) {
        const QRectF pill = pillRect(w);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::toneSolid(kit::StatusTone::success));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
    QFont small = theme::font(theme::TextStyle::bodySmall);
    p.setFont(small);
    p.setPen(s.onSurfaceVariant);
    const QRectF labels(0, kBarHeight + 4, w, kLabelsHeight);
    // The opening and closing times label the bar's two ends.
    p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, models::hm(start));
    p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, models::hm(end));
}

} // namespace booking
