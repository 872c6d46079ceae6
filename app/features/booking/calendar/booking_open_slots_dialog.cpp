/*
 * The open-slots announcement dialog offers the shop's open times for one day, never before
 * Taipei's today. The user picks up to kMaxServices services with up to kMaxTimes times each,
 * chooses an audience segment, a title, a note and an optional send time, and sends the result as
 * a broadcast. Loading and audience counting each carry a sequence number, so only the latest
 * answer lands, and every change re-renders through renderAll. Sending validates first, then
 * creates a draft (or updates the one created earlier), then sends it. A network failure marks the
 * send as possibly lost, so the next press reads the broadcast back before sending again.
 */
#include "features/booking/calendar/booking_open_slots_dialog.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "features/customers/data/customer_api.h"
#include "core/workspace_controller.h"
#include "models/workspace.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/shared/broadcast_preview.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"
#include "features/shared/customer_views.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace mb = models::broadcast;
namespace mc = models::customers;

namespace booking {

namespace {

// validate rejects a scheduled time less than this many seconds after the clock's now, so the send
// time must lie at least one minute ahead.
constexpr int kMinLeadSeconds = 60;

// The hook lives in a function-local static, so it exists on first use. When it is set through
// setOpenSlotsTimePickerHookForTests, pickTime answers from it at once instead of opening a
// dialog.
TimePickerHook &timeHook()
{
    static TimePickerHook hook;
    return hook;
}

// The time of day for a scheduled send: a small dialog with hour and minute.
void pickTime(QWidget *context, const QTime &initial, std::function<void(std::optional<QTime>)> done)
{
    // With a hook set, done runs synchronously with the hook's answer and no dialog is built.
    if (timeHook()) {
        done(timeHook()(initial));
        return;
    }
    auto *edit = new kit::TimeField(initial);
    edit->setObjectName(u"openSlotsTimeEdit"_s);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options options;
    options.actions = {cancel, ok};
    options.width = 360;
    options.group = u"bookings"_s;
    auto *dialog = new kit::AppDialog(u"選擇傳送時間"_s, kit::Icon::schedule, edit, options, context->window());
    dialog->setObjectName(u"openSlotsTimeDialog"_s);
    // The dialog frees itself once closed, so each pick leaves nothing behind.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // done runs only while context still exists. Cancel, or any close that is not an accept,
    // yields nullopt.
    QPointer<QWidget> guard(context);
    QObject::connect(dialog, &QDialog::finished, context, [guard, edit, done](int result) {
        if (!guard)
            return;
        done(result == QDialog::Accepted ? std::optional(edit->time()) : std::nullopt);
    });
    dialog->open();
}

} // namespace

void setOpenSlotsTimePickerHookForTests(TimePickerHook hook)
{
    timeHook() = std::move(hook);
}

// Midnight at the start of the date. The fetch and the broadcast name both use this value.
QDateTime OpenSlotsPushDialog::dayOf(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

// variantName wins over duration, and the price is appended when positive. Variant "A" with price
// 500 gives "A・" plus fmtPrice(500). No variant, 60 minutes and price 0 gives fmtMinutes(60)
// alone.
QString OpenSlotsPushDialog::metaOf(const models::OpenSlotService &s)
{
    QStringList parts;
    if (!s.variantName.isEmpty())
        parts << s.variantName;
    else if (s.duration > 0)
        parts << fmtMinutes(s.duration);
    if (s.price > 0)
        parts << fmtPrice(s.price);
    return parts.join(u"・"_s);
}

// A null clock falls back to the system clock. A null data leaves load doing nothing. A past date
// is raised to today before the default title is made. Widgets are built before load, refreshCount
// and renderAll render into them, and refreshCount(true) counts at once without the delay.
OpenSlotsPushDialog::OpenSlotsPushDialog(core::BookingData *data, const QDateTime &date, core::Clock *clock,
                                         QWidget *parent)
    : QWidget(parent), m_data(data), m_clock(clock ? clock : core::Clock::system()),
      m_api(data ? data->api() : nullptr)
{
    setObjectName(u"openSlotsDialog"_s);
    const QDate today = core::taipeiToday(m_clock).date();
    m_date = date.date() < today ? today : date.date();
    m_titleText = mb::openSlotsDefaultTitle(m_date, today);
    build();
    if (m_data && m_data->api())
        core::CustomerTagStore::instance().load(core::CustomerApi(m_data->api()));
    load();
    refreshCount(true);
    renderAll(true);
}

// A pending delayed count is stopped here.
OpenSlotsPushDialog::~OpenSlotsPushDialog()
{
    if (m_countTimer)
        m_countTimer->stop();
}

void OpenSlotsPushDialog::setFrame(BookingDialogFrame *frame)
{
    m_frame = frame;
}

// ---- derived values

int OpenSlotsPushDialog::pickedCount() const
{
    // The total of picked times across services. For example, {7:{"10:00","11:00"}, 9:{"14:00"}}
    // gives 3.
    int n = 0;
    for (const QSet<QString> &times : m_picks)
        n += int(times.size());
    return n;
}

QList<mb::BroadcastMessage> OpenSlotsPushDialog::messages() const
{
    // Messages follow the order of the loaded services, not the picks map, and services with no
    // picked times are skipped. Each service's times list is built in its set's iteration order.
    if (!m_services || m_picks.isEmpty())
        return {};
    QList<mb::OpenSlotsPick> picks;
    for (const models::OpenSlotService &s : *m_services) {
        const auto it = m_picks.constFind(s.serviceId);
        if (it == m_picks.constEnd() || it->isEmpty())
            continue;
        picks << mb::OpenSlotsPick{s.serviceId, QStringList(it->begin(), it->end()), s.name, metaOf(s)};
    }
    return mb::buildOpenSlotsMessages(m_date, picks, m_note, m_titleText, core::taipeiToday(m_clock).date());
}

mc::CustomerSegment OpenSlotsPushDialog::segment() const
{
    // Excluded tags apply to every audience, while only the field of the chosen audience is
    // filled. Service ids are sorted, so the same set always yields the same list.
    mc::CustomerSegment s;
    s.excludeTags = m_excludeTags;
    switch (m_audience) {
    case OpenSlotsAudience::all:
        break;
    case OpenSlotsAudience::tags:
        s.tagsAny = m_tags;
        break;
    case OpenSlotsAudience::recent:
        s.lastVisitWithinDays = m_recentDays;
        break;
    case OpenSlotsAudience::services: {
        QList<qint64> ids(m_serviceIds.begin(), m_serviceIds.end());
        std::sort(ids.begin(), ids.end());
        s.serviceIds = ids;
        break;
    }
    }
    return s;
}

QString OpenSlotsPushDialog::title() const
{
    return m_titleText;
}

// Checks run in a fixed order and the first failure is returned. With nothing picked, the
// time-slot message comes before any audience or schedule check. The schedule checks run only
// while scheduling is on.
std::optional<QString> OpenSlotsPushDialog::validate() const
{
    const QList<mb::BroadcastMessage> list = messages();
    if (list.isEmpty())
        return u"請至少選一個時段"_s;
    for (const mb::BroadcastMessage &m : list)
        if (const auto problem = m.validate())
            return problem;
    if (m_audience == OpenSlotsAudience::tags && m_tags.isEmpty())
        return u"請選擇要推播的標籤"_s;
    if (m_audience == OpenSlotsAudience::services && m_serviceIds.isEmpty())
        return u"請選擇做過哪些服務的顧客"_s;
    if (m_schedule) {
        if (!m_scheduledAt)
            return u"請選擇排程時間"_s;
        if (*m_scheduledAt < m_clock->now().addSecs(kMinLeadSeconds))
            return u"排程時間需要晚於現在"_s;
    }
    return std::nullopt;
}

// ---- loading

void OpenSlotsPushDialog::load()
{
    if (!m_data)
        return;
    // Each load bumps the sequence, and a reply with an older seq is dropped. Switching dates
    // quickly therefore lands only the last day's slots.
    const quint64 seq = ++m_loadSeq;
    m_loading = true;
    m_loadError.reset();
    QPointer<OpenSlotsPushDialog> self(this);
    m_data->fetchOpenSlots(dayOf(m_date), m_serviceFilter, this,
                           [this, seq](const core::ApiResult<QList<models::OpenSlotService>> &r) {
                               if (seq != m_loadSeq)
                                   return;
                               m_loading = false;
                               if (r.ok()) {
                                   m_services = r.value();
                                   // Picks of times or services no longer offered go.
                                   QMap<qint64, QSet<QString>> kept;
                                   for (const models::OpenSlotService &s : *m_services) {
                                       const auto it = m_picks.constFind(s.serviceId);
                                       if (it == m_picks.constEnd())
                                           continue;
                                       QSet<QString> times;
                                       for (const QString &t : *it)
                                           if (s.times.contains(t))
                                               times.insert(t);
                                       if (!times.isEmpty())
                                           kept.insert(s.serviceId, times);
                                   }
                                   m_picks = kept;
                               } else {
                                   // On failure the previous service list and picks stay as they
                                   // were.
                                   m_loadError = r.error();
                               }
                               renderAll(true);
                           });
    // Rendering right after the request shows the loading state before the answer arrives.
    renderServices();
    renderDateRow();
}

void OpenSlotsPushDialog::setDate(const QDate &date)
{
    // Past dates are ignored silently. Picks are cleared because their times belong to the old
    // day, and the title is regenerated only if the user has not typed one.
    if (date < core::taipeiToday(m_clock).date())
        return;
    m_date = date;
    m_picks.clear();
    if (!m_titleEdited)
        m_titleText = mb::openSlotsDefaultTitle(m_date, core::taipeiToday(m_clock).date());
    load();
    renderAll(true);
}

void OpenSlotsPushDialog::setServiceFilter(std::optional<qint64> serviceId)
{
    // The filter goes into the fetch, and picks outside the new answer are pruned when it lands.
    m_serviceFilter = serviceId;
    load();
}

// ---- picking

void OpenSlotsPushDialog::toggle(qint64 serviceId, const QString &time)
{
    // Removing a picked time is always allowed, even at the limits. Adding a time to a service
    // that already holds kMaxTimes is refused, and so is adding a new service when kMaxServices
    // are already picked.
    auto it = m_picks.find(serviceId);
    if (it != m_picks.end() && it->contains(time)) {
        it->remove(time);
        if (it->isEmpty())
            m_picks.erase(it);
    } else if (it != m_picks.end() && it->size() >= mb::BroadcastMessage::kMaxTimes) {
        showBookingSnack(this, u"每項服務最多選 10 個時段"_s, {}, {}, true);
        return;
    } else if (it == m_picks.end() && m_picks.size() >= kMaxServices) {
        showBookingSnack(this, u"一次最多推播 3 項服務"_s, {}, {}, true);
        return;
    } else {
        m_picks[serviceId].insert(time);
    }
    renderAll(true);
}

// Toggles a whole service. A picked service loses all its times. Otherwise it takes its first
// kMaxTimes offered times, so with 14 offered and a limit of 10 it takes the first 10. Nothing
// happens at the service limit, before services have loaded, or for a service with no times.
void OpenSlotsPushDialog::pickFirst(qint64 serviceId)
{
    if (m_picks.contains(serviceId)) {
        m_picks.remove(serviceId);
    } else {
        if (m_picks.size() >= kMaxServices || !m_services)
            return;
        for (const models::OpenSlotService &s : *m_services) {
            if (s.serviceId != serviceId)
                continue;
            const QStringList first = s.times.mid(0, mb::BroadcastMessage::kMaxTimes);
            if (!first.isEmpty())
                m_picks.insert(serviceId, QSet<QString>(first.begin(), first.end()));
        }
    }
    renderAll(true);
}

// ---- audience

void OpenSlotsPushDialog::setAudience(OpenSlotsAudience audience)
{
    // The audience setters re-count after a delay rather than at once.
    m_audience = audience;
    renderAudience();
    refreshCount();
}

void OpenSlotsPushDialog::setTags(const QStringList &tags)
{
    m_tags = tags;
    refreshCount();
}

void OpenSlotsPushDialog::setExcludeTags(const QStringList &tags)
{
    m_excludeTags = tags;
    refreshCount();
}

void OpenSlotsPushDialog::setRecentDays(int days)
{
    m_recentDays = days;
    refreshCount();
}

void OpenSlotsPushDialog::setAudienceServices(const QSet<qint64> &ids)
{
    m_serviceIds = ids;
    refreshCount();
}

void OpenSlotsPushDialog::refreshCount(bool now)
{
    // Any pending timer is stopped and dropped first. With now, the count runs immediately.
    // Otherwise it waits kCountDelayMs and each change restarts the wait, so a burst of edits
    // sends one preview.
    if (m_countTimer)
        m_countTimer->stop();
    m_countTimer = nullptr;
    if (now) {
        runCount();
        return;
    }
    m_countTimer = m_clock->singleShot(kCountDelayMs, this, [this] { runCount(); });
    renderAll();
}

void OpenSlotsPushDialog::runCount()
{
    // This uses the same sequence guard as load, so an older preview answer is ignored. On failure
    // the last count is kept and only the error text is set.
    const quint64 seq = ++m_countSeq;
    m_counting = true;
    m_api.preview(segment(), this, [this, seq](const core::ApiResult<core::BroadcastApi::Preview> &r) {
        if (seq != m_countSeq)
            return;
        if (r.ok()) {
            m_count = r.value().count;
            m_countError.reset();
        } else {
            m_countError = core::customerErrorText(r.error());
        }
        m_counting = false;
        renderAll();
    });
    renderAll();
}

// ---- message

void OpenSlotsPushDialog::setTitleText(const QString &text)
{
    // Marking the title as edited keeps setDate from overwriting it, and resetTitle clears the
    // mark.
    m_titleText = text;
    m_titleEdited = true;
    renderAll();
}

void OpenSlotsPushDialog::resetTitle()
{
    m_titleEdited = false;
    m_titleText = mb::openSlotsDefaultTitle(m_date, core::taipeiToday(m_clock).date());
    renderAll();
}

void OpenSlotsPushDialog::setNote(const QString &text)
{
    m_note = text;
    renderAll();
}

// ---- schedule

void OpenSlotsPushDialog::setSchedule(bool on, std::optional<QDateTime> at)
{
    // Turning scheduling off keeps the chosen time, and a call without a time keeps the previous
    // one.
    m_schedule = on;
    if (at)
        m_scheduledAt = at;
    renderAll();
}

void OpenSlotsPushDialog::pickSchedule()
{
    // The proposal is the previous scheduled time, or else an hour from now. The date can range
    // from today to kScheduleDays ahead, and a proposal already in the past starts the picker on
    // today. The time step is seeded with the proposal's time and drops seconds. A cancel at
    // either step, or a destroyed dialog, ends the pick.
    const QDateTime now = m_clock->now();
    const QDateTime proposal = m_scheduledAt.value_or(now.addSecs(3600));
    kit::DatePickerOptions options;
    options.help = u"選擇傳送日期"_s;
    options.first = now.date();
    options.last = now.addDays(kScheduleDays).date();
    options.today = now.date();
    options.initial = proposal < now ? now.date() : proposal.date();
    QPointer<OpenSlotsPushDialog> self(this);
    kit::pickDate(this, options, [self, proposal](std::optional<QDate> day) {
        if (!self || !day)
            return;
        pickTime(self, proposal.time(), [self, day](std::optional<QTime> time) {
            if (!self || !time)
                return;
            self->setSchedule(true, QDateTime(*day, QTime(time->hour(), time->minute())));
        });
    });
}

// ---- sending

void OpenSlotsPushDialog::setSending(bool on)
{
    // The frame's busy state follows the sending flag.
    m_sending = on;
    if (m_frame)
        m_frame->setBusy(on);
    renderAll(true);
}

void OpenSlotsPushDialog::submit()
{
    // Repeat presses are ignored while a send runs. A validation problem is shown without any
    // request being made.
    if (m_sending)
        return;
    if (const auto problem = validate()) {
        m_error = *problem;
        renderAll();
        return;
    }
    m_error.reset();
    setSending(true);
    if (m_createdId && m_sendLost) {
        // The last send may have gone through with its answer lost: look
        // before sending again, so the announcement never goes out twice.
        const qint64 id = *m_createdId;
        // A failed read is reported as an unforced failure. Any status other than draft is taken
        // as already sent, with the estimate built from the broadcast's recipients. A status still
        // at draft clears the lost flag and goes on to update and send.
        m_api.get(id, this, [this](const core::ApiResult<mb::Broadcast> &r) {
            if (!r.ok()) {
                sendFailed(r.error(), false);
                return;
            }
            if (r.value().status != "draft"_L1) {
                sent({r.value(), mb::BroadcastEstimate{r.value().recipients, r.value().recipients, std::nullopt}});
                return;
            }
            m_sendLost = false;
            createOrUpdate();
        });
        return;
    }
    createOrUpdate();
}

void OpenSlotsPushDialog::createOrUpdate()
{
    const QString name = u"空檔推播 "_s + fmtMonthDayWithWeekday(dayOf(m_date));
    // After a create or update succeeds, its id is kept, so a later press updates this same draft
    // instead of creating another.
    const auto done = [this](const core::ApiResult<mb::Broadcast> &r) {
        if (!r.ok()) {
            setSending(false);
            m_error = u"建立群發失敗："_s + core::customerErrorText(r.error());
            renderAll();
            return;
        }
        m_createdId = r.value().id;
        send(r.value().id, false);
    };
    // A press after a failed or declined send resends the same announcement
    // with the current choices.
    if (m_createdId)
        m_api.update(*m_createdId, name, segment(), messages(), this, done);
    else
        m_api.create(name, segment(), messages(), this, done);
}

void OpenSlotsPushDialog::send(qint64 id, bool force)
{
    // The scheduled time is passed only while scheduling is on. Otherwise the broadcast goes out
    // now.
    const std::optional<QDateTime> at = m_schedule ? m_scheduledAt : std::nullopt;
    m_api.send(id, force, at, this, [this, force](const core::ApiResult<core::BroadcastApi::SendResult> &r) {
        if (r.ok())
            sent(r.value());
        else
            sendFailed(r.error(), force);
    });
}

void OpenSlotsPushDialog::sent(const core::BroadcastApi::SendResult &result)
{
    // A scheduled broadcast with a time gets a snack showing that time in M/d HH:mm under the
    // Taiwan Chinese locale; any other result gets the start snack. Sending is cleared directly,
    // without re-rendering, before the close request.
    const QString people = QString::number(result.estimate.recipients);
    if (result.broadcast.status == "scheduled"_L1 && result.broadcast.scheduledAt)
        showBookingSnack(this, u"已排程 "_s + QLocale(QLocale::Chinese, QLocale::Taiwan).toString(*result.broadcast.scheduledAt, u"M/d HH:mm"_s)
                                   + u" 推播空檔給 "_s + people + u" 位顧客"_s);
    else
        showBookingSnack(this, u"開始推播空檔給 "_s + people + u" 位顧客"_s);
    m_sending = false;
    Q_EMIT closeRequested(true);
}

void OpenSlotsPushDialog::sendFailed(const core::ApiError &error, bool forced)
{
    // The lost flag is set only by a network failure, and any other failure clears it, so the next
    // press goes straight to update. An unforced quota refusal asks for confirmation, and a yes
    // resends the same id with force. Every other failure, including a forced quota refusal, shows
    // an error, with fixed text for a 403.
    setSending(false);
    const auto *api = std::get_if<core::ApiException>(&error);
    m_sendLost = std::holds_alternative<core::NetworkException>(error);
    if (api && api->error == "quota_exceeded"_L1 && !forced) {
        const qint64 id = m_createdId.value_or(0);
        QPointer<OpenSlotsPushDialog> self(this);
        confirmBookingAction(this,
                             api->message
                                 + u"\n\n額度用完後，剩下的顧客會收不到訊息。草稿已保留在「群發訊息」，也可以縮小對象後再送。"_s,
                             u"仍要傳送"_s, u"LINE 訊息額度可能不足"_s, true, [self, id](bool yes) {
                                 if (!self || !yes)
                                     return;
                                 self->setSending(true);
                                 self->send(id, true);
                             });
        return;
    }
    QString reason;
    if (api)
        reason = api->status == 403 ? u"你的帳號沒有這個權限"_s : api->message;
    else
        reason = core::customerErrorText(error);
    m_error = u"傳送失敗："_s + reason + u"（草稿已保留在「群發訊息」）"_s;
    renderAll();
}

// ---- entry

OpenSlotsPushDialog *showOpenSlotsPushDialog(QWidget *context, core::BookingData *data, const QDateTime &date,
                                             std::function<void(bool)> done, core::Clock *clock)
{
    // A null context gives null. The dialog is parented to the window and the frame to the
    // context. The frame is 1040 wide when the window reaches kWideFrom, else 720. result is
    // shared between two signals: closeRequested stores it and finished reports it once, so any
    // other close reports false.
    if (!context)
        return nullptr;
    QWidget *win = context->window();
    const bool wide = win->width() >= OpenSlotsPushDialog::kWideFrom;
    auto *dialog = new OpenSlotsPushDialog(data, date, clock, win);
    BookingDialogFrame::Options options;
    options.subtitle = u"把還有空位的時段推給顧客，顧客按時間就能直接預約"_s;
    options.actions = {dialog->actions()};
    options.maxWidth = wide ? 1040 : 720;
    options.icon = kit::Icon::send;
    options.closeOnOutsideTap = false;
    auto *frame = new BookingDialogFrame(u"推播空檔"_s, {dialog}, options, context);
    frame->setObjectName(u"openSlotsFrame"_s);
    dialog->setFrame(frame);
    auto result = std::make_shared<bool>(false);
    QObject::connect(dialog, &OpenSlotsPushDialog::closeRequested, frame, [frame, result](bool sentOk) {
        *result = sentOk;
        frame->done(sentOk ? 1 : 0);
    });
    QObject::connect(frame, &BookingDialogFrame::finished, frame, [done, result](int) {
        if (done)
            done(*result);
    });
    frame->open();
    return dialog;
}

} // namespace booking
