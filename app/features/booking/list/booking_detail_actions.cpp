// The booking sheet's changes: status moves, reschedule, note, amount and
// answers, each sent with the sheet showing the change at once; and the
// amount and note dialogs.

#include "features/booking/list/booking_detail_sheet.h"

#include "core/phone_layout.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/list/booking_form_fields.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/list/booking_reschedule_dialog.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
namespace booking {

namespace {

// Upper bound on a note's length in QString characters; showNoteDialog clips the starting text to
// it, trims anything typed or pasted past it, and shows it as the right side of the "n/500"
// counter.
constexpr int kNoteMax = 500;

// Preset reasons handed to askBookingReason, one list for rejecting (kRejectPresets) and one for
// cancelling (kCancelPresets).
const QStringList kRejectPresets{u"該時段已客滿"_s, u"人員或場地臨時無法服務"_s, u"店家臨時休息"_s};
const QStringList kCancelPresets{u"顧客來電取消"_s, u"店家臨時休息"_s, u"重複預約"_s};

} // namespace

// ---- changes

void BookingDetailSheet::run(Change change, const Booking &optimistic, const QString &notice)
{
    // run sends one change through the given callable and settles the sheet from the reply.
    // Returning before setBusy means a sheet without a store is never left busy.
    if (!m_data)
        return;
    clearError();
    setBusy(true);
    // The id, day and store are captured by value, so the reply handler does not depend on m_b,
    // which may have been replaced by the time the reply arrives.
    QPointer<BookingDetailSheet> self(this);
    const qint64 id = m_b.id;
    const QDateTime day = dateOnly(m_b.start());
    QPointer<core::BookingData> data = m_data;
    change(this, [self, data, id, day, optimistic, notice](const core::ApiResult<std::optional<Booking>> &r) {
        // A reply that arrives after the sheet was closed or destroyed is dropped without touching
        // the sheet.
        if (!self || !self->m_open)
            return;
        // finish rechecks the sheet because it can also run later, from a follow-up fetch.
        const auto finish = [self] {
            if (self && self->m_open) {
                self->setBusy(false);
                self->rebuild();
            }
        };
        if (r.ok()) {
            // settle prefers the booking the server returned and falls back to the optimistic
            // copy. For example, if the reply is ok with no booking and the follow-up fetch fails,
            // the sheet shows the optimistic copy rather than the stale one.
            const auto settle = [self, optimistic, notice, finish](const std::optional<Booking> &b) {
                if (!self || !self->m_open)
                    return;
                self->m_b = b.value_or(optimistic);
                finish();
                self->snack(notice);
            };
            // With no booking in the reply and no store to fetch from, settle(nullopt) still lands
            // on the optimistic copy.
            if (r.value() || !data)
                return settle(r.value());
            // The fetch uses the day of the booking's start at the time the change was sent; a
            // failed fetch is treated like an empty one.
            data->fetchBooking(id, day, self, [settle](const core::ApiResult<std::optional<Booking>> &f) {
                settle(f.ok() ? f.value() : std::nullopt);
            });
            return;
        }
        // The error text is set before finish, so rebuild shows it in the inline error at the top
        // of the body. No snack is shown on failure.
        self->m_error = bookingErrorText(r.error());
        const auto *api = r.apiException();
        // On 409 the booking list is marked stale. m_b is replaced only when the fetch returns a
        // booking; otherwise the old booking stays on screen with the error.
        if (api && api->status == 409 && data) {
            // Changed elsewhere: everyone reloads and the sheet shows it as it is now.
            data->catalogue().touch(core::CatalogueKind::bookings);
            data->fetchBooking(id, day, self, [self, finish](const core::ApiResult<std::optional<Booking>> &f) {
                if (self && self->m_open && f.ok() && f.value())
                    self->m_b = *f.value();
                finish();
            });
            return;
        }
        // Any other failure keeps the booking as it was and only shows the error.
        finish();
    });
}

void BookingDetailSheet::setStatus(const QString &status, const QString &notice, const std::optional<QString> &reason,
                                   const std::optional<qint64> &amount, bool clearAmount)
{
    // The optimistic copy is the current booking with the new status, reason and amount applied;
    // clearAmount tells copyWith to drop the amount rather than keep it.
    const Booking current = m_b;
    const Booking optimistic = current.copyWith(status, std::nullopt, reason, amount, clearAmount);
    run(
        [current, status, reason, amount, clearAmount, data = m_data](QObject *ctx, auto done) {
            if (!data)
                return;
            data->setStatus(current, status, reason, amount, ctx,
                            [current, clearAmount, data, context = QPointer<QObject>(ctx), done](
                                const core::ApiResult<std::optional<Booking>> &r) {
                // The amount is cleared only after a successful status change that asked for it;
                // in every other case the status reply goes straight to run.
                if (!r.ok() || !clearAmount || !data || !context)
                    return done(r);
                // The status change keeps a stored amount; the emptied field
                // promised none, so clear it too.
                data->setAmount(r.value().value_or(current), std::nullopt, context, done);
            });
        },
        optimistic, notice);
}

QString BookingDetailSheet::slotText() const
{
    // Start date with weekday and start time, used in the reject, cancel and no-show prompts.
    return fmtMonthDayWithWeekday(m_b.start()) + u' ' + fmtHm(m_b.start());
}

QString BookingDetailSheet::lineClause() const
{
    // Appended to the reject and cancel prompts only for bookings that come from LINE; otherwise
    // it adds nothing.
    return m_b.fromLine() ? u"，並以 LINE 通知顧客"_s : QString();
}

QString BookingDetailSheet::subtitle() const
{
    // Falls back to a generic customer word when the name is empty; used as the amount dialog's
    // subtitle.
    return (m_b.customerName.isEmpty() ? u"顧客"_s : m_b.customerName) + u"・"_s + m_b.serviceName;
}

void BookingDetailSheet::confirmBooking()
{
    // Only a customer bound to LINE hears of it.
    setStatus(u"confirmed"_s, m_b.fromLine() ? u"已確認預約，將通知顧客"_s : u"已確認預約"_s);
}

void BookingDetailSheet::rejectBooking()
{
    const QString message = m_b.customerName + u"・"_s + slotText() + u"\n拒絕後時段會釋出"_s + lineClause() + u"。"_s;
    // A nullopt reason means the dialog was dismissed, and nothing is sent. Otherwise the chosen
    // or typed reason is stored with the new status.
    askBookingReason(m_panel, message, u"拒絕預約"_s, kRejectPresets, u"拒絕這筆預約？"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<QString> reason) {
        // The dialog can outlive the sheet, so the sheet is checked again before sending.
        if (self && self->m_open && reason)
            self->setStatus(u"rejected"_s, u"已拒絕預約"_s, *reason);
    });
}

void BookingDetailSheet::cancelBooking()
{
    const QString message =
        m_b.customerName + u"・"_s + slotText() + u"\n取消後時段會釋出"_s + lineClause() + u"。此動作無法復原。"_s;
    askBookingReason(m_panel, message, u"取消預約"_s, kCancelPresets, u"取消這筆預約？"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<QString> reason) {
        if (self && self->m_open && reason)
            self->setStatus(u"cancelled"_s, u"已取消預約"_s, *reason);
    });
}

void BookingDetailSheet::markNoShow()
{
    const QString message = m_b.customerName + u" 預約的 "_s + slotText() + u" 將記錄為未到，時段會釋出。"_s;
    confirmBookingAction(m_panel, message, u"標記未到"_s, u"標記為未到？"_s, true,
                         [self = QPointer<BookingDetailSheet>(this)](bool ok) {
        // Nothing is sent unless the confirmation returns true.
        if (self && self->m_open && ok)
            self->setStatus(u"no_show"_s, u"已標記為未到"_s);
    });
}

void BookingDetailSheet::checkIn()
{
    // Check-in is sent at once, with no confirmation step.
    setStatus(u"checked_in"_s, u"已報到"_s);
}

void BookingDetailSheet::complete()
{
    // The field starts with the stored amount, else suggestedAmount's value; if both are empty,
    // the field starts empty.
    const auto initial = m_b.amount ? m_b.amount : suggestedAmount(m_b, m_data);
    showAmountDialog(m_panel, subtitle(), u"標記完成"_s, initial, u"完成服務"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<std::optional<qint64>> result) {
        // An outer nullopt means the dialog was cancelled. An inner nullopt means the field was
        // left empty.
        if (!self || !self->m_open || !result)
            return;
        // The amount is cleared only when the field was emptied and the booking had one. For
        // example, amount 800 with an emptied field sends complete and then a clear; no stored
        // amount with an emptied field sends only the status.
        self->setStatus(u"completed"_s, u"已完成服務"_s, std::nullopt, *result,
                        !*result && self->m_b.amount.has_value());
    });
}

void BookingDetailSheet::reschedule()
{
    if (!m_data)
        return;
    showRescheduleDialog(m_panel, m_data, m_b, [self = QPointer<BookingDetailSheet>(this)](
                                                   const std::optional<RescheduleResult> &result) {
        if (!self || !self->m_open || !result || !self->m_data)
            return;
        // This callback sends nothing itself and never goes through run, so there is no optimistic
        // copy or error path here; it only refreshes the sheet from the dialog's result.
        self->clearError();
        self->setBusy(true);
        const QString notice = u"已改期到 "_s + fmtMonthDayWithWeekday(result->date) + u' ' + result->time;
        const auto settle = [self, notice](const std::optional<Booking> &b) {
            if (!self || !self->m_open)
                return;
            // Without a booking in the result or from the fetch, the sheet keeps the old booking
            // but still shows the reschedule notice.
            if (b)
                self->m_b = *b;
            self->setBusy(false);
            self->rebuild();
            self->snack(notice);
        };
        if (result->booking)
            return settle(result->booking);
        // The fetch uses the new date from the dialog, because the booking has moved there.
        self->m_data->fetchBooking(self->m_b.id, result->date, self,
                                   [settle](const core::ApiResult<std::optional<Booking>> &f) {
            settle(f.ok() ? f.value() : std::nullopt);
        });
    });
}

void BookingDetailSheet::editNote()
{
    showNoteDialog(m_panel, m_b.note, [self = QPointer<BookingDetailSheet>(this)](std::optional<QString> note) {
        // Nothing is sent when the dialog was dismissed or the trimmed text equals the current
        // note, e.g. when only trailing spaces were added.
        if (!self || !self->m_open || !note || *note == self->m_b.note)
            return;
        const Booking current = self->m_b;
        const QString text = *note;
        self->run(
            [current, text, data = self->m_data](QObject *ctx, auto done) {
                if (data)
                    data->setNote(current, text, ctx, done);
            },
            current.copyWith(std::nullopt, text), u"已更新備註"_s);
    });
}

void BookingDetailSheet::editAmount()
{
    const auto initial = m_b.amount ? m_b.amount : suggestedAmount(m_b, m_data);
    showAmountDialog(m_panel, subtitle(), u"儲存"_s, initial, u"實收金額"_s,
                     [self = QPointer<BookingDetailSheet>(this)](std::optional<std::optional<qint64>> result) {
        // An unchanged amount sends nothing; two empty optionals compare equal, so emptying an
        // already empty field is a no-op.
        if (!self || !self->m_open || !result || *result == self->m_b.amount)
            return;
        const Booking current = self->m_b;
        const std::optional<qint64> amount = *result;
        self->run(
            [current, amount, data = self->m_data](QObject *ctx, auto done) {
                if (data)
                    data->setAmount(current, amount, ctx, done);
            },
            current.copyWith(std::nullopt, std::nullopt, std::nullopt, amount, !amount),
            amount ? u"已更新實收金額"_s : u"已清除實收金額"_s);
    });
}

void BookingDetailSheet::editAnswers()
{
    if (!m_data)
        return;
    showBookingFieldsDialog(m_panel, m_data, m_b,
                            [self = QPointer<BookingDetailSheet>(this)](std::optional<Booking> saved,
                                                                        const models::BookingFieldValues &) {
        if (!self || !self->m_open)
            return;
        // Unlike run, this settle never touches the busy state; it only swaps in the booking when
        // there is one.
        const auto settle = [self](const std::optional<Booking> &b) {
            if (!self || !self->m_open)
                return;
            if (b)
                self->m_b = *b;
            self->rebuild();
            self->snack(u"已更新預約資料"_s);
        };
        // Without a saved booking from the dialog, the sheet fetches the booking by its current
        // start day; a failed fetch leaves the booking as it was.
        if (saved || !self->m_data)
            return settle(saved);
        self->m_data->fetchBooking(self->m_b.id, dateOnly(self->m_b.start()), self,
                                   [settle](const core::ApiResult<std::optional<Booking>> &f) {
            settle(f.ok() ? f.value() : std::nullopt);
        });
    });
}

void BookingDetailSheet::copyText(const QString &text, const QString &label)
{
    // clipboard() can return null, and then nothing is copied, but the snack still appears.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    snack(u"已複製"_s + label);
}

void BookingDetailSheet::openCustomer()
{
    // Needs a customer id and a store; the button for this exists only under the same conditions
    // plus permission.
    if (!m_b.customerId || !m_data)
        return;
    const qint64 id = *m_b.customerId;
    QString shop;
    // The shop id stays empty when there is no workspace.
    if (m_data->ws() && m_data->ws()->workspace())
        shop = m_data->ws()->workspace()->id;
    // The sheet closes first, then the customer is requested and the customers page is shown.
    close();
    core::OpenRequest::customer().request(shop, id);
    core::AppNav::go(u"customers.list"_s);
}

// ---- the two small dialogs

kit::AppDialog *showAmountDialog(QWidget *context, const QString &subtitle, const QString &confirmLabel,
                                 std::optional<qint64> initial, const QString &title,
                                 std::function<void(std::optional<std::optional<qint64>>)> done)
{
    // Without a context no dialog is made, and done is never called.
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new kit::Text(u"實收金額（選填）"_s, theme::TextStyle::labelLarge, theme::Role::onSurface));
    auto *field = new kit::TextField;
    field->setObjectName(u"bookingAmountField"_s);
    field->editor()->setAccessibleName(u"實收金額（選填）"_s);
    auto *prefix = mutedLine(u"NT$ "_s, theme::TextStyle::bodyMedium);
    field->addLeadingWidget(prefix);
    // The validator and length cap allow 0 to 8 ASCII digits, with no sign or separators, so the
    // largest amount is 99,999,999, well inside qint64.
    field->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,8}"_s), field));
    field->editor()->setMaxLength(8);
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    if (initial)
        field->setText(QString::number(*initial));
    column->addWidget(field);
    column->addWidget(mutedLine(u"用於營運報表的營收統計；留空＝不記錄"_s));
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingAmountCancel"_s);
    auto *confirm = new kit::Button(confirmLabel, kit::Button::Variant::filled);
    confirm->setObjectName(u"bookingAmountOk"_s);
    kit::AppDialog::Options options;
    options.subtitle = subtitle;
    options.group = u"bookings"_s;
    options.width = 380;
    options.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(title, kit::Icon::barChart, body, options, context->window());
    dialog->setObjectName(u"bookingAmountDialog"_s);
    // The dialog deletes itself on close, so the returned pointer is only good until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result is shared between the accept handler and the finished handler. It stays nullopt
    // when the dialog closes any other way, which done reads as cancel.
    auto result = std::make_shared<std::optional<std::optional<qint64>>>();
    const auto accept = [dialog, field, result] {
        const QString text = field->text().trimmed();
        *result = text.isEmpty() ? std::optional<qint64>() : std::optional<qint64>(text.toLongLong());
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, accept);
    // Enter in the field accepts, just like the confirm button.
    QObject::connect(field->editor(), &QLineEdit::returnPressed, dialog, accept);
    // finished fires on accept and on reject, so done runs whichever way the dialog closes.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result] {
        if (done)
            done(*result);
    });
    // open() returns at once; the answer only arrives through done.
    dialog->open();
    field->editor()->setFocus();
    // The prefilled amount is selected, so typing replaces it.
    field->editor()->selectAll();
    return dialog;
}

kit::AppDialog *showNoteDialog(QWidget *context, const QString &initial,
                               std::function<void(std::optional<QString>)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"bookingNoteField"_s);
    field->setPlaceholderText(u"例如：指定靠窗座位、過敏注意事項…（僅店家可見）"_s);
    field->setAccessibleName(u"備註"_s);
    field->setTabChangesFocus(true);
    field->setFont(theme::font(theme::TextStyle::bodyMedium));
    const int line = QFontMetrics(field->font()).lineSpacing();
    // The box grows from three to six lines of the chosen font, plus 20 pixels of padding.
    field->setMinimumHeight(line * 3 + 20);
    field->setMaximumHeight(line * 6 + 20);
    // The starting note is clipped, so the counter never opens above the limit.
    field->setPlainText(initial.left(kNoteMax));
    column->addWidget(field);
    auto *counter = mutedLine(QString());
    counter->setObjectName(u"bookingNoteCounter"_s);
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // count trims overlong text, e.g. a paste that would reach 520 characters is cut to 500. The
    // signal blocker stops setPlainText from re-entering count through textChanged, and the cursor
    // is moved to the end because setPlainText resets it.
    const auto count = [field, counter] {
        QString text = field->toPlainText();
        if (text.size() > kNoteMax) {
            const QSignalBlocker block(field);
            text = text.left(kNoteMax);
            field->setPlainText(text);
            field->moveCursor(QTextCursor::End);
        }
        counter->setText(QString::number(text.size()) + u'/' + QString::number(kNoteMax));
    };
    // Called once up front so the counter is filled in before any typing.
    count();
    QObject::connect(field, &QPlainTextEdit::textChanged, counter, count);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingNoteCancel"_s);
    auto *save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled);
    save->setObjectName(u"bookingNoteOk"_s);
    kit::AppDialog::Options options;
    options.group = u"bookings"_s;
    options.width = 420;
    options.actions = {cancel, save};
    auto *dialog = new kit::AppDialog(u"編輯備註"_s, kit::Icon::editNote, body, options, context->window());
    dialog->setObjectName(u"bookingNoteDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QAbstractButton::clicked, dialog, [dialog, field, result] {
        *result = field->toPlainText().trimmed();
        dialog->accept();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result] {
        if (done)
            done(*result);
    });
    dialog->open();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    return dialog;
}

} // namespace booking
