/*
 * Builds loading placeholders from animated boxes: a single box, a list of placeholder rows and a
 * placeholder card. Each box owns a looping animation that runs while the box is shown. The
 * animation feeds a 0..1 phase into paintEvent, which slides a bright band across the rounded box.
 * The composite widgets only lay boxes out in layouts, so each box starts and stops its own loop
 * as it shows and hides.
 */
#include "widgets/common/skeleton.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kit {

Skeleton::Skeleton(std::optional<int> width, int height, double radius, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    // With a width, the box is fixed in both directions. Without one, it keeps its height and
    // stretches to whatever width its layout gives it.
    if (width)
        setFixedSize(*width, height);
    else {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kPeriodMs);
    // A loop count of -1 repeats until the animation is stopped.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Each animation step stores the phase and schedules a repaint.
        m_value = v.toDouble();
        update();
    });
}

bool Skeleton::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Skeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The animation runs only while shown, so a hidden placeholder drives no repaints.
    m_animation->start();
}

void Skeleton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void Skeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &t = theme::AppTheme::tokens();
    // Alignment -1..1 across the box; the band runs from 3v-2.5 to 3v-0.5.
    const double w = width();
    // Maps an alignment to x: -1 gives 0 and 1 gives w. The shine at 3v - 1.5 travels from -0.25w
    // to 1.25w. For example, with w = 200 and v = 0.5 the band runs from x = 0 to x = 200, with
    // the shine at 100.
    const auto at = [w](double align) { return (align + 1) / 2 * w; };
    QLinearGradient g(at(3 * m_value - 2.5), 0, at(3 * m_value - 0.5), 0);
    g.setColorAt(0, t.skeleton);
    g.setColorAt(0.5, t.skeletonShine);
    g.setColorAt(1, t.skeleton);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Outside the band the gradient pads with the base colour, so only the band brightens.
    p.drawRoundedRect(rect(), m_radius, m_radius);
}

SkeletonList::SkeletonList(int count, bool avatar, int rowHeight, std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // The default padding applies only when none is given.
    column->setContentsMargins(padding.value_or(theme::insets(theme::space::lg, theme::space::xs)));
    column->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto *row = new QWidget(this);
        row->setFixedHeight(rowHeight);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(theme::space::md);
        // The avatar is a 36-pixel circle, because radius 18 is half its side.
        if (avatar)
            h->addWidget(new Skeleton(36, 36, 18, row));
        auto *bars = new QVBoxLayout;
        bars->setSpacing(theme::space::sm);
        auto *top = new QHBoxLayout;
        // The first bar's share steps through about 45, 57 and 69 percent by row (i % 3). A
        // stretch takes the rest, so the rows end raggedly.
        const int first = int(100 * (0.45 + 0.12 * (i % 3)));
        top->addWidget(new Skeleton(std::nullopt, 13, 6, row), first);
        top->addStretch(100 - first);
        auto *bottom = new QHBoxLayout;
        // The second bar alternates between 70 and 55 percent.
        const int second = i % 2 == 0 ? 70 : 55;
        bottom->addWidget(new Skeleton(std::nullopt, 11, 6, row), second);
        bottom->addStretch(100 - second);
        // Stretches above and below centre the two bars vertically in the fixed-height row.
        bars->addStretch(1);
        bars->addLayout(top);
        bars->addLayout(bottom);
        bars->addStretch(1);
        h->addLayout(bars, 1);
        column->addWidget(row);
    }
}

SkeletonCard::SkeletonCard(int lines, std::optional<int> height, QWidget *parent) : QWidget(parent)
{
    // Created without a parent; it is handed to the card below.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::smMd);
    auto *header = new QHBoxLayout;
    header->setSpacing(theme::space::smMd);
    header->addWidget(new Skeleton(30, 30, 9, body));
    header->addWidget(new Skeleton(120, 14, 6, body));
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(theme::space::sm);
    for (int i = 0; i < lines; ++i) {
        auto *row = new QHBoxLayout;
        // Every line spans 90 percent except the last, which spans 55, so the block ends short
        // like a paragraph. With one line, that line is the short one.
        const int share = i == lines - 1 ? 55 : 90;
        row->addWidget(new Skeleton(std::nullopt, 12, 6, body), share);
        row->addStretch(100 - share);
        column->addLayout(row);
    }
    column->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(body, theme::insets(theme::space::xl), {}, {}, {}, this);
    // Without a height, the card keeps its layout's natural height.
    if (height)
        card->setFixedHeight(*height);
    outer->addWidget(card);
    // Fixed vertically, so the placeholder keeps its height in a column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace kit
