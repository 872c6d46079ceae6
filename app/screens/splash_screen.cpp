/*
 * Builds the startup splash as one vertical column, with equal stretches above and below so that
 * the mark, the product name and an indeterminate progress bar sit centred. paintEvent fills a
 * fixed dark background and lays a soft green radial glow over it.
 */
#include "screens/splash_screen.h"

#include "app_info.h"
#include "theme/app_tokens.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/glow.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace screens {

namespace {

constexpr int kNameGap = 22;  // under the product name
// These come from fixed colours rather than the theme, so the splash looks the same in light and
// dark.
const QColor kBackground = theme::argb(theme::fixed::brandInk);
const QColor kSplashGreen = theme::argb(theme::fixed::brandGreenBright);
constexpr double kGlowCentreY = 0.42;  // a little above the middle
constexpr double kGlowRadius = 0.55;   // of the shorter side
constexpr double kGlowAlpha = 0.16;
} // namespace

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"splashScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme::insets(theme::space::xxl));
    layout->setSpacing(0);
    // This stretch and the one at the end have equal weight, so the group stays vertically centred
    // at any height.
    layout->addStretch(1);

    auto *mark = new kit::BrandMark(kMarkSize, this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addSpacing(theme::space::xl);

    auto *name =
        new kit::Text(QStringLiteral(RAVOSK_PRODUCT_NAME), theme::TextStyle::titleLarge, theme::Role::white, this);
    name->setTextStyle(theme::TextStyle::titleLarge, theme::fontSize::splashName, 700);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(kNameGap);

    // The bar's colours come from callbacks; its track is white at 10% alpha.
    auto *bar = new kit::LinearProgress([] { return kSplashGreen; },
                                        [] { return theme::withAlpha(Qt::white, 0.10); }, this);
    bar->setFixedWidth(kBarWidth);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    // The glow scales with the shorter side: an 800x600 page gives side 600, radius 330 and centre
    // (400, 252).
    const double side = std::min(width(), height());
    kit::paintRadialGlow(&p, QRectF(rect()), QPointF(width() / 2.0, height() * kGlowCentreY), side * kGlowRadius,
                         kSplashGreen, kGlowAlpha);
}

} // namespace screens
