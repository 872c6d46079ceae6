/*
 * Shows the desktop-notification permission in a settings card. A Service of three callbacks sits
 * between the block and the native notifications: status, request and openSettings. The status
 * string it reads is mapped by desktopNotifyView to a label, tone, hint and at most one action
 * button, and apply puts that on the widgets. The status is read at construction, after each
 * request, and whenever the application becomes active again.
 */
#include "features/settings/desktop_notify_block.h"

#include "core/native_notifications.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace settings {

// No status yet gives "checking". "authorized" or "provisional" gives allowed. "denied" offers the
// system settings, and "notDetermined" offers the request. Any other string reads as unsupported
// with no action.
DesktopNotifyView desktopNotifyView(const std::optional<QString> &status)
{
    using A = DesktopNotifyView::Action;
    if (!status)
        return {u"檢查中"_s, StatusTone::neutral, {}, A::none};
    if (*status == "authorized"_L1 || *status == "provisional"_L1)
        return {u"已允許"_s, StatusTone::success,
                u"新預約、取消改期與轉真人會以 Windows 通知提醒，點通知直接打開該筆預約或對話。"_s, A::none};
    if (*status == "denied"_L1)
        return {u"已關閉"_s, StatusTone::danger,
                u"你先前在 Windows 關閉了本 App 的通知。請到「設定 › 系統 › 通知」開啟，才不會錯過新預約與轉真人。"_s,
                A::openSettings};
    if (*status == "notDetermined"_L1)
        return {u"尚未允許"_s, StatusTone::warning, u"允許後，新預約與轉真人會以 Windows 通知提醒你。"_s, A::request};
    return {u"不支援"_s, StatusTone::neutral,
            u"這個版本還沒有桌面通知；新預約與轉真人仍會在 App 內即時提示。"_s, A::none};
}

// Each callback holds a guard, so once the native object is gone the calls do nothing and `done`
// is never called.
DesktopNotifyBlock::Service DesktopNotifyBlock::serviceOf(core::NativeNotifications *notifications)
{
    QPointer<core::NativeNotifications> n(notifications);
    Service s;
    s.status = [n](QObject *context, std::function<void(const QString &)> done) {
        if (n)
            n->authorizationStatus(context, std::move(done));
    };
    s.request = [n](QObject *context, std::function<void(bool)> done) {
        if (n)
            n->requestAuthorization(context, std::move(done));
    };
    s.openSettings = [n] {
        if (n)
            n->openSystemSettings();
    };
    return s;
}

// A service without a status callback is replaced whole by the native singleton's, so a test
// service must set `status`.
DesktopNotifyBlock::DesktopNotifyBlock(QWidget *parent, Service service)
    : QWidget(parent), m_service(service.status ? std::move(service) : serviceOf(&core::NativeNotifications::instance()))
{
    setObjectName(u"desktopNotifyBlock"_s);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    m_icon = new kit::IconView(Icon::desktop, theme::size::icon, theme::colorOf(theme::Role::onSurfaceVariant), body);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(theme::space::sm);
    titleRow->addWidget(new kit::Text(u"桌面通知"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, body));
    m_pill = new kit::StatusPill(QString(), StatusTone::neutral, std::nullopt, true, {}, body);
    m_pill->setObjectName(u"desktopNotifyPill"_s);
    titleRow->addWidget(m_pill);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_hint = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, body);
    m_hint->setObjectName(u"desktopNotifyHint"_s);
    m_hint->setWordWrap(true);
    texts->addWidget(m_hint);
    texts->addStretch(1);
    // A wrapped label inside a row does not ask for its height: keep the
    // room its lines need at the width it got.
    m_hint->installEventFilter(this);
    row->addLayout(texts, 1);
    auto *open = new kit::Button(u"開啟系統設定"_s, kit::Button::Variant::outlined, std::nullopt, body);
    open->setObjectName(u"desktopNotifyOpenSettings"_s);
    m_openSettings = open;
    auto *request = new kit::Button(u"允許通知"_s, kit::Button::Variant::filled, std::nullopt, body);
    request->setObjectName(u"desktopNotifyRequest"_s);
    m_request = request;
    row->addWidget(open, 0, Qt::AlignVCenter);
    row->addWidget(request, 0, Qt::AlignVCenter);
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (m_service.openSettings)
            m_service.openSettings();
    });
    connect(request, &QAbstractButton::clicked, this, [this] {
        if (!m_service.request)
            return;
        // The button stays disabled while the request is open so it cannot be sent twice. Whatever
        // the answer, it is enabled again and the status is read again.
        m_request->setEnabled(false);
        m_service.request(this, [this](bool) {
            m_request->setEnabled(true);
            readStatus();
        });
    });

    auto *card = new kit::AppCard(body, theme::insets(theme::space::lg, theme::space::lgXl));
    auto *block = new kit::SettingsBlock(u"桌面通知"_s, u"App 開著時（包含在背景）每 10 秒檢查一次新事件。"_s, card,
                                         nullptr, nullptr, true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(block);

    // Coming back from another window, such as the system settings, reads the permission again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            readStatus();
    });
    // apply runs first so the block shows "checking" until the first answer arrives.
    apply();
    readStatus();
}

bool DesktopNotifyBlock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hint && event->type() == QEvent::Resize) {
        // The height the hint needs at its current width. It is set only when it changes, so a
        // resize needing the same height does not change the layout again.
        const int needed = m_hint->heightForWidth(m_hint->width());
        if (needed > 0 && needed != m_hint->minimumHeight())
            m_hint->setMinimumHeight(needed);
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopNotifyBlock::readStatus()
{
    if (!m_service.status)
        return;
    // The context drops an answer that ends after the block is gone.
    m_service.status(this, [this](const QString &status) {
        m_status = status;
        apply();
        Q_EMIT statusRead();
    });
}

QString DesktopNotifyBlock::hint() const
{
    // A hidden hint reads as empty text.
    return m_hint->isHidden() ? QString() : m_hint->text();
}

QAbstractButton *DesktopNotifyBlock::action() const
{
    // apply leaves at most one of the two buttons visible, so this returns that one, or null when
    // neither is shown.
    if (!m_openSettings->isHidden())
        return m_openSettings;
    if (!m_request->isHidden())
        return m_request;
    return nullptr;
}

void DesktopNotifyBlock::apply()
{
    const DesktopNotifyView v = desktopNotifyView(m_status);
    m_pill->setLabel(v.label);
    m_pill->setTone(v.tone);
    m_hint->setText(v.hint);
    m_hint->setHidden(v.hint.isEmpty());
    m_openSettings->setHidden(v.action != DesktopNotifyView::Action::openSettings);
    m_request->setHidden(v.action != DesktopNotifyView::Action::request);
    const StatusTone tone = v.tone;
    // Success shows a bell, danger a crossed-out bell, and warning or neutral the desktop icon.
    // Neutral takes the theme's muted colour; every other tone takes that tone's solid colour.
    m_icon->setIcon(tone == StatusTone::success ? Icon::bell : tone == StatusTone::danger ? Icon::bellOff
                                                                                           : Icon::desktop);
    if (tone == StatusTone::neutral)
        m_icon->setColor(theme::colorOf(theme::Role::onSurfaceVariant));
    else
        m_icon->setColor([tone] { return kit::toneSolid(tone); });
}

} // namespace settings
