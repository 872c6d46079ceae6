/*
 * Implements BroadcastEditorView's server-facing actions: saving a draft, sending now or on a
 * schedule, test sends to one LINE user, picking a schedule time, closing, and polling while a
 * broadcast is sending. Each asynchronous path captures a QPointer to the view and checks m_closed
 * in its callbacks, so replies arriving after the view is destroyed or closed are dropped. Sending
 * chains validation, a confirmation dialog, a quiet save that yields the record id, and doSend. A
 * quota_exceeded reply then leads to a second dialog and a forced retry.
 */
#include "features/broadcast/broadcast_editor.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_editor_parts.h"
#include "features/broadcast/broadcast_editor_view.h"
#include "features/broadcast/broadcast_message_editor.h"
#include "features/shared/broadcast_preview.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/check_box.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/unsaved_changes.h"
#include "features/shared/customer_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::broadcast::Broadcast;
using models::broadcast::BroadcastMessage;
using models::broadcast::BroadcastStatus;
using models::customers::Customer;
using models::customers::CustomerSegment;

namespace broadcast {

using namespace editor;

// ---- server work

void BroadcastEditorView::setRecord(const Broadcast &record)
{
    // Stores the record first so every refresh that follows reads the new state, then refreshes
    // each card and calls arrange() last.
    m_record = record;
    refreshHeader();
    refreshStatusCard();
    refreshAudience();
    refreshMessages();
    refreshSend();
    arrange();
}

void BroadcastEditorView::snack(const QString &text, bool error)
{
    widgets::showCustomerSnack(this, text, error);
}

// A validation problem is shown and reported as nullopt without contacting the server. Otherwise
// the view goes busy and either creates a broadcast (no record yet) or updates the held one. done
// receives the record id on success, and nullopt on failure or when the view closed meanwhile, so
// send and test can chain on the id.
void BroadcastEditorView::save(bool quiet, std::function<void(std::optional<qint64>)> done)
{
    // Wraps done so that an empty std::function is never called.
    const auto finish = [done](std::optional<qint64> id) {
        if (done)
            done(id);
    };
    if (const auto problem = validate()) {
        snack(*problem, true);
        return finish(std::nullopt);
    }
    setBusy(true);
    QPointer<BroadcastEditorView> self(this);
    const auto answer = [self, quiet, finish](const core::ApiResult<Broadcast> &r) {
        // When the view is gone or closed, busy is left as is, but the caller still gets nullopt
        // so its chain stops.
        if (!self || self->m_closed)
            return finish(std::nullopt);
        self->setBusy(false);
        if (!r.ok()) {
            self->snack(u"儲存失敗："_s + core::customerErrorText(r.error()), true);
            return finish(std::nullopt);
        }
        // A reply with id 0 keeps the record already held. Any other reply, or a reply to the
        // first save, becomes the record.
        if (!(r.value().id == 0 && self->m_record))
            self->setRecord(r.value());
        self->m_changed = true;
        // The baseline is taken after setRecord, so later edits are compared against what was just
        // saved.
        self->m_baseline = self->snapshot();
        if (!quiet)
            self->snack(u"已儲存草稿"_s);
        finish(self->m_record ? std::optional<qint64>(self->m_record->id) : std::nullopt);
    };
    const QString name = m_nameField->text();
    if (!m_record)
        m_api.create(name, segment(), messages(), this, answer);
    else
        m_api.update(m_record->id, name, segment(), messages(), this, answer);
}

// Does nothing while read-only or busy. In schedule mode a time is required, and it must be at
// least kMinScheduleLeadSeconds after now.
void BroadcastEditorView::send()
{
    if (readOnly() || m_busy)
        return;
    if (const auto problem = validate())
        return snack(*problem, true);
    if (m_scheduleMode) {
        if (!m_scheduledAt)
            return snack(u"請選擇排程時間"_s, true);
        if (*m_scheduledAt < now().addSecs(kMinScheduleLeadSeconds))
            return snack(u"排程時間需要晚於現在"_s, true);
    }
    QPointer<BroadcastEditorView> self(this);
    // After confirmation the draft is saved quietly, so the server sends the current edits. doSend
    // runs only if that save produced an id.
    confirmSend([self] {
        if (!self || self->m_closed)
            return;
        self->save(true, [self](std::optional<qint64> id) {
            if (self && !self->m_closed && id)
                self->doSend(*id, false);
        });
    });
}

void BroadcastEditorView::confirmSend(std::function<void()> onYes)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::lg);
    col->setSpacing(theme::space::sm);
    // Shows "?" while the audience count is not yet known.
    col->addWidget(new kit::KeyValueRow(
        u"對象"_s, u"約 %1 位顧客（已加好友且綁定 LINE）"_s.arg(m_count ? QString::number(*m_count) : u"?"_s)));
    col->addWidget(new kit::KeyValueRow(u"訊息"_s, u"%1 則"_s.arg(m_drafts.size())));
    if (m_scheduleMode && m_scheduledAt)
        col->addWidget(new kit::KeyValueRow(u"傳送時間"_s, zhTW().toString(*m_scheduledAt, u"M/d（ddd）HH:mm"_s)));
    // The remaining-quota row appears only for a known, limited quota.
    if (m_quota && !m_quota->unlimited())
        col->addWidget(new kit::KeyValueRow(u"本月剩餘額度"_s, u"%1 則"_s.arg(m_quota->remaining)));
    col->addSpacing(theme::space::xs);
    col->addWidget(new kit::Callout(
        personal() ? u"訊息含顧客變數（例如 {顧客名}），會逐一傳送，約每小時 480 人，人數多時需要一段時間才會全部送達。送出後無法收回。"_s
                   : u"會一次群發，通常幾分鐘內送達。送出後無法收回，每位顧客計入 1 則 LINE 訊息額度。"_s,
        kit::StatusTone::warning, kit::Icon::warning));
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"broadcastConfirmCancel"_s);
    auto *yes = new kit::Button(m_scheduleMode ? u"排程"_s : u"立即傳送"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"broadcastConfirmYes"_s);
    kit::AppDialog::Options o;
    o.group = u"customers"_s;
    o.width = 480;
    o.actions = {cancel, yes};
    auto *dialog = new kit::AppDialog(m_scheduleMode ? u"排程群發？"_s : u"立即群發？"_s,
                                      m_scheduleMode ? kit::Icon::schedule : kit::Icon::send, body, o, this);
    dialog->setObjectName(u"broadcastConfirmDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Using this as the connection context drops onYes if the view is destroyed before the dialog
    // finishes.
    connect(dialog, &QDialog::finished, this, [onYes](int result) {
        if (result == QDialog::Accepted)
            onYes();
    });
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

// A destructive-styled dialog that shows the server's message followed by a fixed explanation.
// onYes runs only on accept.
void BroadcastEditorView::askQuota(const QString &message, std::function<void()> onYes)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::lg);
    auto *text = new kit::Text(message + u"\n\n"_s
                                   + u"額度用完後，剩下的顧客會收不到訊息（LINE 會拒絕傳送），也會影響本月的一般回覆。可以先到 LINE 官方帳號後台升級方案，或縮小對象範圍。"_s,
                               theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    text->setWordWrap(true);
    col->addWidget(text);
    auto *no = new kit::Button(u"先不要"_s, kit::Button::Variant::text);
    no->setObjectName(u"broadcastQuotaNo"_s);
    auto *yes = new kit::Button(u"仍要傳送"_s, kit::Button::Variant::filled);
    yes->setObjectName(u"broadcastQuotaYes"_s);
    kit::AppDialog::Options o;
    o.destructive = true;
    o.width = 480;
    o.actions = {no, yes};
    auto *dialog = new kit::AppDialog(u"LINE 訊息額度可能不足"_s, kit::Icon::warning, body, o, this);
    dialog->setObjectName(u"broadcastQuotaDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(no, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, this, [onYes](int result) {
        if (result == QDialog::Accepted)
            onYes();
    });
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

void BroadcastEditorView::doSend(qint64 id, bool force)
{
    setBusy(true);
    // The schedule time is sent only in schedule mode, so a leftover m_scheduledAt never turns an
    // immediate send into a scheduled one. scheduled is captured now, so the reply's wording
    // matches the mode used when sending.
    const std::optional<QDateTime> when = m_scheduleMode ? m_scheduledAt : std::nullopt;
    const bool scheduled = m_scheduleMode;
    QPointer<BroadcastEditorView> self(this);
    m_api.send(id, force, when, this, [self, id, force, scheduled](const core::ApiResult<core::BroadcastApi::SendResult> &r) {
        if (!self || self->m_closed)
            return;
        self->setBusy(false);
        if (r.ok()) {
            const auto &estimate = r.value().estimate;
            // Example: 120 recipients, 240 messages and 500 remaining gives "開始傳送給 120 人（約 240
            // 則，剩餘額度 500 則）".
            QString text = (scheduled ? u"已排程，預計傳給 "_s : u"開始傳送給 "_s) + QString::number(estimate.recipients)
                           + u" 人（約 "_s + QString::number(estimate.messagesNeeded) + u" 則"_s;
            if (estimate.quotaRemaining)
                text += u"，剩餘額度 "_s + QString::number(*estimate.quotaRemaining) + u" 則"_s;
            text += u"）"_s;
            self->snack(text);
            // An id of 0 means no broadcast came back, so the current record is kept.
            if (r.value().broadcast.id != 0)
                self->setRecord(r.value().broadcast);
            self->m_changed = true;
            // A successful send closes the editor. m_closed is set before onClose(true), so any
            // later callbacks and ticks stop.
            self->m_closed = true;
            if (self->m_inputs.onClose)
                self->m_inputs.onClose(true);
            return;
        }
        const core::ApiException *api = r.apiException();
        // Only the first quota error offers the override. The retry passes force = true, so a
        // second quota error falls through to the failure message instead of asking again.
        if (api && api->error == u"quota_exceeded"_s && !force) {
            self->askQuota(api->message, [self, id] {
                if (self && !self->m_closed)
                    self->doSend(id, true);
            });
            return;
        }
        if (api)
            self->snack(u"傳送失敗："_s + (api->status == 403 ? u"你的帳號沒有這個權限"_s : api->message), true);
        else
            self->snack(u"傳送失敗："_s + core::customerErrorText(r.error()), true);
    });
}

void BroadcastEditorView::test()
{
    if (readOnly() || m_busy)
        return;
    // The user id must be "U" followed by 32 lowercase hex digits, 33 characters in all. The draft
    // is saved quietly first so the test uses the saved id and content.
    const QString userId = m_testField->text().trimmed();
    static const QRegularExpression pattern(u"^U[0-9a-f]{32}$"_s);
    if (!pattern.match(userId).hasMatch())
        return snack(u"請貼上正確的 LINE userId（U 開頭，共 33 碼）"_s, true);
    QPointer<BroadcastEditorView> self(this);
    save(true, [self, userId](std::optional<qint64> id) {
        if (!self || self->m_closed || !id)
            return;
        // Busy is set again because save's reply already cleared it.
        self->setBusy(true);
        self->m_api.test(*id, userId, self, [self](const auto &r) {  // nothing read from the answer
            if (!self || self->m_closed)
                return;
            self->setBusy(false);
            if (r.ok())
                self->snack(u"已傳送測試訊息，請到 LINE 查看"_s);
            else
                self->snack(u"測試傳送失敗："_s + core::customerErrorText(r.error()), true);
        });
    });
}

void BroadcastEditorView::pickSchedule()
{
    if (readOnly())
        return;
    // The calendar runs from today to kScheduleDays ahead. It starts from the current schedule, or
    // one hour from now, and opens on today when that start is already past.
    const QDateTime current = now();
    const QDateTime start = m_scheduledAt.value_or(current.addSecs(3600));
    kit::DatePickerOptions o;
    o.help = u"選擇傳送日期"_s;
    o.first = current.date();
    o.last = current.addDays(kScheduleDays).date();
    o.initial = start < current ? current.date() : start.date();
    o.today = current.date();
    QPointer<BroadcastEditorView> self(this);
    kit::AppDialog *dialog = kit::pickDate(this, o, [self, start](std::optional<QDate> day) {
        if (!self || self->m_closed || !day)
            return;
        const QDate picked = *day;
        pickTime(self, start.time(), self, [self, picked](std::optional<QTime> time) {
            if (!self || self->m_closed || !time)
                return;
            self->m_scheduleMode = true;
            // Picking a time also switches schedule mode on. Seconds are dropped: 3/14 with
            // 09:30:45 becomes 3/14 09:30:00.
            self->m_scheduledAt = QDateTime(picked, QTime(time->hour(), time->minute(), 0));
            self->refreshSend();
        });
    });
    // pickDate may return null, so dialogOpened is emitted only for a real dialog.
    if (dialog)
        Q_EMIT dialogOpened(dialog);
}

void BroadcastEditorView::setScheduleMode(bool on)
{
    m_scheduleMode = on;
    refreshSend();
}

void BroadcastEditorView::setScheduledAt(const QDateTime &at)
{
    m_scheduledAt = at;
    refreshSend();
}

void BroadcastEditorView::setTestRecipient(const QString &lineUserId)
{
    m_testField->setText(lineUserId);
}

void BroadcastEditorView::setName(const QString &name)
{
    m_nameField->setText(name);
}

// Guarded by m_closed so it runs once. It stops both timers so no count or poll work continues,
// then reports whether a save, send or poll update happened.
void BroadcastEditorView::back()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_countTimer)
        m_countTimer->stop();
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_inputs.onClose)
        m_inputs.onClose(m_changed);
}

// Any pending timer is stopped first so only one poll chain exists. Each kPollMs tick fetches the
// record, applies it when its id is nonzero, and re-enters here. The chain ends once the status
// leaves "sending" or the view closes.
void BroadcastEditorView::pollProgress()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_closed || !m_record || m_record->status != u"sending"_s)
        return;
    QPointer<BroadcastEditorView> self(this);
    m_pollTimer = m_clock->singleShot(kPollMs, this, [self] {
        if (!self || !self->m_record)
            return;
        self->m_api.get(self->m_record->id, self, [self](const core::ApiResult<Broadcast> &r) {
            if (!self || self->m_closed)
                return;
            if (r.ok() && r.value().id != 0) {
                self->setRecord(r.value());
                self->m_changed = true;
            }
            self->pollProgress();
        });
    });
}

} // namespace broadcast
