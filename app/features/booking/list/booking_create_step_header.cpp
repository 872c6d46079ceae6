// A numbered step's header in the create-booking dialog: its number turns
// into a tick once the step is done.

#include "features/booking/list/booking_create_dialog.h"

#include "theme/app_theme.h"
#include "theme/colors.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// Diameter of the step circle in pixels; it also sets the title's left margin and the header's
// minimum height.
constexpr int kStepCircle = 24;

} // namespace

CreateStepHeader::CreateStepHeader(int number, const QString &title, QWidget *parent)
    : QWidget(parent), m_number(number)
{
    setObjectName(u"createStep%1"_s.arg(number));
    auto *row = new QHBoxLayout(this);
    // The left margin keeps the circle's width plus 10 px free, because paintEvent draws the
    // circle at x 0 beneath the layout's title.
    row->setContentsMargins(kStepCircle + 10, 0, 0, 0);
    m_title = new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    row->addWidget(m_title, 1);
    // Circle colours are read from the scheme at paint time, so a theme change only needs a
    // repaint.
    theme::whenThemeChanges(this, [this] { update(); });
}

void CreateStepHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString CreateStepHeader::title() const
{
    return m_title->text();
}

void CreateStepHeader::setDone(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(200);
    // Starting from m_shown rather than from 0 or 1 means a toggle during a fade continues from
    // the current mix instead of jumping.
    anim->setStartValue(m_shown);
    anim->setEndValue(done ? 1.0 : 0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toDouble();
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize CreateStepHeader::sizeHint() const
{
    // Height is the larger of circle and title, so the circle is never clipped; a 20 px title
    // gives 24.
    return {240, std::max(kStepCircle, m_title->sizeHint().height())};
}

void CreateStepHeader::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, (height() - kStepCircle) / 2.0, kStepCircle, kStepCircle);
    // Linear blend per channel, alpha included: t 0 gives a, t 1 gives b, t 0.5 the halfway
    // colour.
    const auto mix = [](const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    p.setPen(Qt::NoPen);
    p.setBrush(mix(s.surfaceContainerHighest, s.primary, m_shown));
    p.drawEllipse(circle);
    // Crossfade: the number fades out over m_shown 0 to 0.5 (alpha 1 − 2t, so 0.25 gives 0.5) and
    // the tick fades in over 0.5 to 1 (alpha (t − 0.5)·2, so 0.75 gives 0.5).
    if (m_shown >= 0.5) {
        QColor ink = s.onPrimary;
        ink.setAlphaF(float((m_shown - 0.5) * 2));
        kit::paintIcon(&p, circle.adjusted(4, 4, -4, -4), kit::Icon::check, ink);
    } else {
        QFont f = theme::font(theme::TextStyle::labelSmall);
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        QColor ink = s.onSurfaceVariant;
        ink.setAlphaF(float(1 - m_shown * 2));
        p.setPen(ink);
        p.drawText(circle, Qt::AlignCenter, QString::number(m_number));
    }
}

} // namespace booking
