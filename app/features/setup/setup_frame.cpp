/*
 * Holds the setup wizard's lasting frame inside a width-capped centering host in a scroll area:
 * the title bar, the stepper, two notices, a card and a footer. The step widgets come and go
 * inside the card. Callers swap a step with dropContent and then setContent. For a smooth resize,
 * the caller passes the old height, read with cardHeight before the swap, to animateCard. While
 * running, the animation pins the card host's height, and a natural finish releases it. The
 * setters change the title, the steps and the notice visibility in place.
 */
#include "features/setup/setup_frame.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/centering_host.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "features/setup/public/setup_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cstdlib>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::Role;
using theme::TextStyle;

namespace widgets::setup {

namespace {
// Left, top, right and bottom insets, in pixels.
constexpr QMargins kCardInsets(28, 26, 28, 26);
constexpr QMargins kHostInsets(24, 28, 24, 36);
} // namespace

SetupFrame::SetupFrame(QWidget *parent) : QWidget(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new kit::ScrollArea(this);
    root->addWidget(scroll);

    auto *column = new QWidget;
    column->setObjectName(u"setupColumn"_s);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::lgXl);
    v->addWidget(titleBar(column));

    m_stepper = new Stepper(column);
    v->addWidget(m_stepper);

    // Both notices are plain child widgets, so they show until setNotices hides them.
    m_notReady = new kit::Callout(u"系統尚未設定 Cloudflare 連線，請聯絡客服。"_s, StatusTone::danger, Icon::info,
                                  QString(), nullptr, column);
    m_notReady->setObjectName(u"cfNotReady"_s);
    v->addWidget(m_notReady);
    m_ownerOnly = new kit::Callout(u"部署與更新雲端客服只有店主可以操作；這裡顯示目前的進度，需要時請通知店主。"_s,
                                   StatusTone::neutral, Icon::lock, QString(), nullptr, column);
    m_ownerOnly->setObjectName(u"ownerOnlyNote"_s);
    v->addWidget(m_ownerOnly);

    // Created without a parent; AppCard takes it as its content.
    m_cardHost = new QWidget;
    m_cardHost->setObjectName(u"setupCardHost"_s);
    m_cardLayout = new QVBoxLayout(m_cardHost);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    auto *card = new kit::AppCard(m_cardHost, kCardInsets, {}, {}, {}, column);
    card->setObjectName(u"setupCard"_s);
    v->addWidget(card);

    v->addWidget(footer(column));
    v->addStretch(1);

    // Its height follows the width, so wrapped texts get the room they need.
    auto *host = new kit::CenteringHost(column, kMaxWidth, kHostInsets);
    host->setTopAligned(true);
    scroll->setContent(host);

    m_cardAnimation = new QVariantAnimation(this);
    m_cardAnimation->setDuration(kCardAnimationMs);
    m_cardAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame fixes the height, so the card follows the animation and not its content.
    connect(m_cardAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_cardHost->setFixedHeight(value.toInt()); });
    // On a natural finish, the fixed height is lifted and the card follows its content again.
    connect(m_cardAnimation, &QVariantAnimation::finished, this, [this] {
        m_cardHost->setMinimumHeight(0);
        m_cardHost->setMaximumHeight(QWIDGETSIZE_MAX);
    });
}

QWidget *SetupFrame::titleBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    auto *tb = new QHBoxLayout(bar);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(theme::space::md);
    tb->addWidget(new kit::BrandMark(34, bar));
    m_title = new kit::Text(QString(), TextStyle::titleLarge, Role::onSurface, bar);
    m_title->setObjectName(u"setupTitle"_s);
    tb->addWidget(m_title);
    m_titleDot = new kit::Text(u"  ·  "_s, TextStyle::titleMedium, Role::onSurfaceVariant, bar);
    tb->addWidget(m_titleDot);
    m_titleShop = new kit::ElidedText(QString(), TextStyle::titleMedium, Role::onSurfaceVariant, bar);
    m_titleShop->setObjectName(u"setupTitleShop"_s);
    // An Ignored horizontal policy lets a long shop name elide instead of widening the bar.
    m_titleShop->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tb->addWidget(m_titleShop, 1);
    auto *close = new kit::IconButton(Icon::close, u"關閉"_s, bar);
    close->setObjectName(u"setupClose"_s);
    connect(close, &QAbstractButton::clicked, this, &SetupFrame::closeRequested);
    tb->addWidget(close);
    return bar;
}

QWidget *SetupFrame::footer(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *fh = new QHBoxLayout(box);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->setSpacing(theme::space::xsSm);
    fh->addStretch(1);
    fh->addWidget(new kit::IconView(Icon::lock, theme::size::iconTiny, theme::colorOf(Role::textFaint), box));
    fh->addWidget(new kit::Text(u"服務與資料都建立在你自己的 Cloudflare 帳號"_s, TextStyle::bodySmall,
                                Role::onSurfaceVariant, box));
    fh->addStretch(1);
    return box;
}

void SetupFrame::setTitle(const QString &title, const QString &shop)
{
    m_title->setText(title);
    // With an empty shop name, both the separator dot and the name are hidden.
    m_titleDot->setVisible(!shop.isEmpty());
    m_titleShop->setVisible(!shop.isEmpty());
    m_titleShop->setText(shop);
}

void SetupFrame::setSteps(const QStringList &labels, int current)
{
    m_stepper->setSteps(labels, current);
}

void SetupFrame::setNotices(bool cfNotReady, bool ownerOnly)
{
    m_notReady->setVisible(cfNotReady);
    m_ownerOnly->setVisible(ownerOnly);
}

int SetupFrame::cardHeight() const
{
    return m_cardHost->height();
}

// Does nothing when no content was ever set.
void SetupFrame::dropContent()
{
    if (!m_content)
        return;
    m_cardLayout->removeWidget(m_content);
    // Hidden at once so it stops painting. deleteLater rather than delete keeps a drop started
    // from one of the content's own signals from destroying the sender while it is still emitting.
    m_content->hide();
    m_content->deleteLater();
}

void SetupFrame::setContent(QWidget *content)
{
    m_content = content;
    // Adding to m_cardLayout makes m_cardHost the content's parent.
    m_cardLayout->addWidget(content);
    // At once, not on the layout's next turn, so the page never shows a gap.
    if (m_cardHost->isVisible())
        content->show();
}

void SetupFrame::animateCard(int fromHeight)
{
    // Any earlier animation is stopped and its pinned height lifted, so the target below is
    // measured freely and not clamped.
    m_cardAnimation->stop();
    m_cardHost->setMinimumHeight(0);
    m_cardHost->setMaximumHeight(QWIDGETSIZE_MAX);
    const int width = m_cardHost->width();
    // The target comes from height-for-width at the current width, where the layout supports it,
    // so wrapped text is counted; otherwise from the size hint.
    const int to = m_cardLayout->hasHeightForWidth() ? m_cardLayout->totalHeightForWidth(width)
                                                     : m_cardLayout->totalSizeHint().height();
    // Skipped when there is no usable start height, such as 0 before the first show, or when the
    // change is under 2 pixels. Example: 300 to 301 does not animate.
    if (fromHeight <= 0 || std::abs(to - fromHeight) < 2)
        return;
    m_cardAnimation->setStartValue(fromHeight);
    m_cardAnimation->setEndValue(to);
    // The old height is pinned before starting, so the first frame does not jump to the new
    // content's height.
    m_cardHost->setFixedHeight(fromHeight);
    m_cardAnimation->start();
}

void SetupFrame::stopAnimation()
{
    m_cardAnimation->stop();
}

} // namespace widgets::setup
