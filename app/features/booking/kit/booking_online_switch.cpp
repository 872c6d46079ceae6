/*
 * Provides the operation that turns a store's online booking on or off, and the pill-shaped header
 * widget that triggers it. setOnlineBooking saves at once when turning on, but asks for
 * confirmation before turning off; each branch ends by calling `finished`, either directly or from
 * the save's reply. The widget never flips its own toggle. A click puts the toggle back to the
 * store's state and calls use, which sets the busy flag (showing a spinner in place of the toggle)
 * until `finished` clears it. The position changes only when the store emits changed and refresh
 * reads the new settings.
 */
#include "features/booking/kit/booking_online_switch.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// Used both as the visible text and as the toggle's accessible name.
const QString kLabel = u"開放線上預約"_s;

// Both pointers are guarded because the reply can arrive after the screen or the store is gone;
// the snack shows only while context lives, but finished runs regardless.
void save(QPointer<QWidget> context, QPointer<core::BookingData> store, bool on, std::function<void()> finished)
{
    store->saveOnlineBooking(on, store.data(),
                             [context, on, finished](const core::ApiResult<core::ApiNothing> &r) {
                                 if (context) {
                                     if (r.ok())
                                         showBookingSnack(context, on ? u"已開放線上預約"_s : u"已關閉線上預約"_s);
                                     else
                                         showBookingSnack(context, u"無法變更："_s + bookingErrorText(r.error()), {},
                                                          {}, true);
                                 }
                                 if (finished)
                                     finished();
                             });
}

} // namespace

// The QPointer copies are taken before any branch so the confirmation callback, which runs after
// the dialog closes, can test whether the screen and the store still exist.
void setOnlineBooking(QWidget *context, core::BookingData *store, bool on, std::function<void()> finished)
{
    QPointer<QWidget> screen(context);
    QPointer<core::BookingData> data(store);
    // With no store nothing is saved, but finished still runs so a caller waiting on its busy
    // state is released.
    if (!store) {
        if (finished)
            finished();
        return;
    }
    // Turning on needs no confirmation.
    if (on) {
        save(screen, data, true, std::move(finished));
        return;
    }
    const QString message = u"關閉後顧客無法在 LINE 或網頁新增預約，點「預約」會看到「目前無法使用線上預約」。\n\n"
                            "已成立的預約不受影響，提醒照常發送；店家仍可在 App 裡手動建立預約。\n"
                            "如果不想讓顧客看到圖文選單上的「預約」按鈕，記得到圖文選單把它換掉。"_s;
    // Besides the user's answer, the callback checks disposed(), so a store torn down while the
    // dialog was open is not written to; every early exit still calls finished.
    confirmBookingAction(context, message, u"關閉線上預約"_s, u"關閉線上預約？"_s, true,
                         [screen, data, finished](bool confirmed) {
                             if (!confirmed || !screen || !data || data->disposed()) {
                                 if (finished)
                                     finished();
                                 return;
                             }
                             save(screen, data, false, finished);
                         });
}

BookingOnlineSwitch::BookingOnlineSwitch(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"bookingOnlineSwitch"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(8);
    // The icon and text take colour functions that read isOn(), so each repaint colours them from
    // the store's current state.
    m_icon = new kit::IconView(kit::Icon::calendarCheck, 18, [this] {
        return isOn() ? theme::AppTheme::scheme().primary : theme::AppTheme::scheme().onSurfaceVariant;
    }, this);
    row->addWidget(m_icon);
    m_text = new kit::Text(kLabel, theme::TextStyle::labelLarge, [this] {
        return isOn() ? theme::AppTheme::scheme().primary : theme::AppTheme::scheme().onSurfaceVariant;
    }, this);
    row->addWidget(m_text);
    // Starts unchecked; the refresh at the end of the constructor sets the real position.
    m_toggle = new kit::ToggleSwitch(false, this);
    m_toggle->setAccessibleName(kLabel);
    row->addWidget(m_toggle);
    m_spinner = new kit::Spinner(18, theme::colorOf(theme::Role::primary), this);
    m_spinner->hide();
    row->addWidget(m_spinner);
    // Without the reset the toggle would keep showing the requested state even when the save is
    // refused or cancelled.
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        // The position follows the store; the change is asked for.
        m_toggle->setChecked(isOn());
        use();
    });
    // With a null store nothing is connected, and refresh keeps the widget hidden.
    if (store)
        connect(store, &core::BookingData::changed, this, [this] { refresh(); });
    theme::whenThemeChanges(this, [this] { update(); });
    refresh();
}

bool BookingOnlineSwitch::isOn() const
{
    return m_store && m_store->settings().enabled;
}

QSize BookingOnlineSwitch::sizeHint() const
{
    return QWidget::sizeHint();
}

// Until the store has loaded, hides itself and a parent named bookingSwitchSlot. After that, the
// busy flag decides whether the toggle or the spinner shows, and the settings permission decides
// whether the toggle is enabled and which tooltip appears.
void BookingOnlineSwitch::refresh()
{
    const bool loaded = m_store && m_store->loaded();
    setVisible(loaded);
    // The header's place for it takes no room until it shows.
    if (QWidget *slot = parentWidget(); slot && slot->objectName() == "bookingSwitchSlot"_L1)
        slot->setVisible(loaded);
    if (!loaded)
        return;
    const bool allowed = m_store->can(u"settings"_s);
    const bool on = isOn();
    m_toggle->setChecked(on);
    m_toggle->setEnabled(allowed && !m_busy);
    m_toggle->setVisible(!m_busy);
    m_spinner->setVisible(m_busy);
    m_icon->setIcon(on ? kit::Icon::calendarCheck : kit::Icon::eventBusy);
    m_text->setColor([this] {
        return isOn() ? theme::AppTheme::scheme().primary : theme::AppTheme::scheme().onSurfaceVariant;
    });
    setToolTip(!allowed ? u"只有可以修改設定的人能開關線上預約"_s
               : on     ? u"顧客可以在 LINE 與網頁預約；關閉後只能由店家建立"_s
                        : u"目前顧客無法在 LINE 與網頁預約"_s);
    update();
}

// Refuses a second request while one runs, or from a user without the settings permission. The
// requested state is the opposite of the store's current one, read before the save can change it.
void BookingOnlineSwitch::use()
{
    if (m_busy || !m_store || !m_store->can(u"settings"_s))
        return;
    m_busy = true;
    refresh();
    QPointer<BookingOnlineSwitch> self(this);
    // self guards against the widget being destroyed before finished runs.
    setOnlineBooking(this, m_store, !isOn(), [self] {
        if (!self)
            return;
        self->m_busy = false;
        self->refresh();
    });
}

// Reacts only while the toggle is enabled and visible, which means loaded, permitted and not busy.
// The press is accepted either way, so it does not reach the parent.
void BookingOnlineSwitch::mousePressEvent(QMouseEvent *event)
{
    // The whole pill works as the switch.
    if (event->button() == Qt::LeftButton && m_toggle->isEnabled() && m_toggle->isVisible())
        use();
    event->accept();
}

// Primary border with a faint primary fill when on; token border and no fill when off. The
// half-pixel inset keeps the 1px stroke inside the widget, and a radius of half the height rounds
// the ends.
void BookingOnlineSwitch::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = isOn() ? s.primary : theme::AppTheme::tokens().border;
    p.setPen(QPen(border, 1));
    p.setBrush(isOn() ? theme::withAlpha(s.primary, 0.06) : QColor(Qt::transparent));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace booking
