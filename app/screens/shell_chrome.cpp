/*
 * Implements three pieces of the shell's chrome: a widget that fills itself with a colour read
 * from a callback, a round menu button that draws a count badge, and a column of offline and
 * update banners built from the session controller. The banners keep a key made from every value
 * they show and rebuild only when that key differs, deleting the old banners before adding new
 * ones. Their buttons hold a guarded pointer to the controller, so a click that lands after the
 * controller is gone does nothing.
 */
#include "screens/shell_chrome.h"

#include "core/app_update.h"
#include "core/auth_controller.h"
#include "theme/app_theme.h"
#include "widgets/common/banner.h"
#include "widgets/common/button.h"
#include "widgets/common/format.h"
#include "widgets/common/marks.h"
#include "widgets/common/open_url.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace screens {

namespace {
constexpr int kMenuButton = 44;  // the narrow top bar's menu button, a finger's width
} // namespace

// The callback runs on every paint, so a theme change shows on the next repaint without setting
// anything on the widget.
void Fill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color());
}

MenuButton::MenuButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(u"shellMenuButton"_s);
    setToolTip(u"選單"_s);
    setAccessibleName(u"選單"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kMenuButton, kMenuButton);
}

void MenuButton::setCount(qint64 count)
{
    // An unchanged count skips the repaint.
    if (count == m_count)
        return;
    m_count = count;
    update();
}

QString MenuButton::badge() const
{
    // A zero or negative count gives an empty string, matching paintEvent, which draws no badge in
    // that case.
    return m_count > 0 ? kit::badgeText(m_count) : QString();
}

void MenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().hover);
        // Hover or focus draws a circle inset 2 px on each side, which is 40 px across in the 44
        // px button.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // A 22 px icon at 11,11 sits centred in the 44 px button: 11 + 22 + 11 = 44.
    kit::paintIcon(&p, QRectF(11, 11, 22, 22), Icon::menu, theme::AppTheme::scheme().onSurface);
    if (m_count > 0) {
        const QSize b = kit::CountBadge::badgeSize(m_count);
        // The badge's right edge sits 1 px in from the button's right edge and 2 px down from the
        // top, so a wider count grows leftward.
        kit::CountBadge::paintBadge(&p, QRectF(width() - b.width() - 1, 2, b.width(), b.height()), m_count,
                                    theme::AppTheme::tokens().badge);
    }
}

ShellBanners::ShellBanners(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void ShellBanners::refresh(core::AuthController *auth)
{
    if (!auth)
        return;
    const bool offline = auth->offline();
    const bool update = auth->updateAvailable();
    // The key covers offline, update, checking and the message, so a change in any one of them
    // rebuilds, while the same state repeated is a no-op.
    const QString key = u"%1|%2|%3|%4"_s.arg(offline).arg(update).arg(auth->checking()).arg(
        auth->message().value_or(QString()));
    if (key == m_key)
        return;
    m_key = key;
    // Taking item 0 until none is left empties the column; deleting each widget also removes the
    // old buttons and their connections.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QPointer<core::AuthController> guarded(auth);
    if (offline) {
        const auto &acc = auth->account();
        // With no account the date part is formatted from nullopt.
        const QString text = u"離線模式："_s + auth->message().value_or(QString()) + u"。沿用 "_s
                             + kit::fmtDateTime(acc ? std::optional<QDateTime>(acc->fetchedAt) : std::nullopt)
                             + u" 的檢查結果。"_s;
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        retry->setObjectName(u"offlineRetry"_s);
        // Checking is part of the key, so the button is rebuilt enabled once the check ends.
        retry->setEnabled(!auth->checking());
        connect(retry, &QAbstractButton::clicked, this, [guarded] {
            if (guarded)
                guarded->check(true);
        });
        auto *banner = new kit::Banner2(Icon::cloudOff, text, [] { return theme::AppTheme::tokens().warning; }, retry);
        banner->setObjectName(u"offlineBanner"_s);
        m_column->addWidget(banner);
    }
    if (update) {
        const auto &acc = auth->account();
        // With no account the version part is empty.
        const QString text = u"有新版本 "_s + (acc ? acc->latestVersionWindows : QString()) + u" 可以更新（目前 "_s
                             + auth->appVersion() + u"）。"_s;
        auto *now = new kit::Button(u"立即更新"_s, kit::Button::Variant::text);
        connect(now, &QAbstractButton::clicked, this, [this, guarded] {
            if (guarded)
                core::startAppUpdate(this, *guarded, [](QWidget *s, const QUrl &u) { kit::openUrl(s, u); });
        });
        auto *banner = new kit::Banner2(Icon::systemUpdate, text, [] { return theme::AppTheme::scheme().primary; }, now);
        banner->setObjectName(u"updateBanner"_s);
        m_column->addWidget(banner);
    }
    // With neither banner shown the empty column is hidden and takes no room.
    setVisible(offline || update);
}

} // namespace screens
