/*
 * The rules section of the bookings page. It keeps a base copy and an editable draft of the
 * booking settings: switches, number fields and a segmented control each copy the draft, change
 * one key and pass it to setDraft, which stores it and calls refresh to redraw every dependent
 * label, help line and enabled state. dirty compares normalized copies, so keys this section does
 * not edit never count as changes. onData follows the store and adopts its values only while
 * nothing is unsaved. save validates the fields, sends the whole draft in one store call, and on
 * success resets base and draft to the store's settings. BookingNumberField is the labelled
 * numeric input with a unit, an error line and a range check used by the form.
 */
#include "features/booking/rules/booking_rules_tab.h"

#include "features/booking/data/booking_follow.h"
#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/paths.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_online_switch.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/rules/booking_web_block.h"
#include "features/booking/rules/reminder_form_parts.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "widgets/common/unsaved_changes.h"

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// Caps the form column's width; buildForm aligns the column left and top, so extra width becomes
// empty space to the right.
constexpr int kRulesMaxColumn = 860;


} // namespace

// ---- number field

BookingNumberField::BookingNumberField(const QString &label, const QString &unit, int minimum, int maximum,
                                       const QString &help, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum)
{
    // The field stacks, top to bottom: label, input with unit, error line (hidden until validate
    // finds a problem) and help text.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xs);
    m_label = new kit::Text(label, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    column->addWidget(m_label);
    m_field = new kit::TextField(this);
    // The validator accepts zero to five digits, so an empty field is allowed while typing; the
    // minimum and maximum are only checked in validate().
    m_field->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,5}"_s), m_field));
    m_field->editor()->setMaxLength(5);
    m_field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_field->editor()->setAccessibleName(label);
    m_field->addTrailingWidget(new kit::Text(unit, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant));
    column->addWidget(m_field);
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"fieldError"_s);
    m_error->hide();
    column->addWidget(m_error);
    m_help = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_help->setWordWrap(true);
    // Limits the help to two lines of text, plus two pixels.
    m_help->setMaximumHeight(m_help->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(m_help);
    // QLineEdit::textEdited fires for user typing, not for programmatic setText.
    connect(m_field->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        // Text that does not parse emits nothing, so the draft keeps the last number. For example,
        // deleting "60" one key at a time emits 6 and then nothing for "", leaving the draft at 6
        // while the field is empty.
        if (ok)
            Q_EMIT edited(value);
    });
}

QString BookingNumberField::text() const
{
    return m_field->text();
}

void BookingNumberField::setText(const QString &text)
{
    m_field->setText(text);
}

void BookingNumberField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_field->editor()->setAccessibleName(label);
}

QString BookingNumberField::label() const
{
    return m_label->text();
}

void BookingNumberField::setHelp(const QString &help)
{
    m_help->setText(help);
}

QString BookingNumberField::help() const
{
    return m_help->text();
}

// Returns an empty string when valid and also shows or hides the error line. For example, with
// range 1–60, "0" gives "請輸入 1–60" and "abc" or "" gives "請輸入數字".
QString BookingNumberField::validate()
{
    bool ok = false;
    const qint64 value = m_field->text().trimmed().toLongLong(&ok);
    QString message;
    if (!ok)
        message = u"請輸入數字"_s;
    else if (value < m_minimum || value > m_maximum)
        message = u"請輸入 "_s + QString::number(m_minimum) + u"–"_s + QString::number(m_maximum);
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    m_field->setError(!message.isEmpty());
    return message;
}

QString BookingNumberField::error() const
{
    // A hidden error counts as no error, even if the text is still set.
    return m_error->isHidden() ? QString() : m_error->text();
}

void BookingNumberField::clearError()
{
    m_error->clear();
    m_error->hide();
    m_field->setError(false);
}

// ---- section

BookingRulesTab::BookingRulesTab(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"bookingRulesTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // This pill describes the store's current settings, not the draft; refresh shows it only once
    // the store is loaded.
    m_statePill = new kit::StatusPill({}, kit::StatusTone::success);
    m_statePill->hide();
    QList<QWidget *> actions{m_statePill};
    // The header save button exists only with the settings permission; refresh skips it when it is
    // null.
    if (m_store && m_store->can(u"settings"_s)) {
        m_headerSave = new kit::Button(u"儲存設定"_s, kit::Button::Variant::filled, kit::Icon::save);
        m_headerSave->setObjectName(u"rulesHeaderSave"_s);
        connect(m_headerSave, &QAbstractButton::clicked, this, &BookingRulesTab::save);
        actions.append(m_headerSave);
    }
    m_header = new BookingPageHeader(u"預約規則"_s, u"顧客在 LINE 內預約時套用：確認方式、可預約範圍、取消期限與未到處理。"_s,
                                     actions, this);
    col->addWidget(m_header);

    // The stack's loading and error pages come back through the pointers; the form is added as a
    // further page.
    m_stack = makeSettingsStack(this, &m_loading, &m_errorHost);
    m_form = buildForm();
    m_stack->addWidget(m_form);
    col->addWidget(m_stack, 1);

    // The three callbacks are the dirty check, a save attempt that reports whether a save is now
    // running, and revert.
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   shortcut();
                                                   return m_saving;
                                               },
                                               [this] { revert(); }});

    // Fill base, draft and fields before following the store, so the first onData compares against
    // real values.
    reset(m_store ? m_store->settings() : models::BookingSettings());
    core::followBookingData(m_store, this, {core::CatalogueKind::settings, core::CatalogueKind::loading}, [this] { onData(); });
    // Called once directly so the stack page and pill match the store's current state before any
    // change arrives.
    onData();
}

BookingRulesTab::~BookingRulesTab()
{
    // Stops the store callbacks before this widget's members are destroyed.
    core::unfollowBookingData(m_store, this);
}

QWidget *BookingRulesTab::buildForm()
{
    auto *scroll = new kit::ScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_formColumn = new QVBoxLayout(content);
    m_column = new QWidget(content);
    m_column->setMaximumWidth(kRulesMaxColumn);
    m_formColumn->addWidget(m_column, 0, Qt::AlignLeft | Qt::AlignTop);
    m_formColumn->addStretch(1);
    auto *form = new QVBoxLayout(m_column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(theme::space::lg);

    form->addWidget(buildOnlineCard());
    form->addWidget(buildRangesCard());
    form->addWidget(buildBlockedCard());
    // Web booking, saved on its own.
    m_web = new BookingWebBlock(m_store);
    form->addWidget(m_web);

    // Where the reminders live.
    auto *go = new kit::Button(u"前往"_s, kit::Button::Variant::text);
    connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"bookings.reminders"_s); });
    form->addWidget(new kit::Callout(u"預約提醒、提醒訊息與評價邀請在「提醒與評價」設定。"_s, kit::StatusTone::info,
                                     kit::Icon::bell, {}, go));

    form->addLayout(buildFooter());

    scroll->setContent(content);
    return scroll;
}

// Online booking and confirmation.
QWidget *BookingRulesTab::buildOnlineCard()
{
    // Shown by refresh whenever the draft differs from the base.
    m_unsavedPill = new kit::StatusPill(u"尚未儲存"_s, kit::StatusTone::warning);
    m_online = new kit::ToggleSwitch(false);
    kit::Text *onlineSub = nullptr;
    QWidget *onlineRow = reminder_form::switchRow(u"開放線上預約"_s, kit::Icon::calendarCheck, m_online, &onlineSub);
    if (onlineSub)
        onlineSub->setText(u"控制 LINE 與網頁預約；關閉後顧客無法新增預約，已成立的預約不受影響。變更會立即生效（預約頁右上角也能開關）"_s);
    // The online switch bypasses the draft and takes effect at once. Its checked state is put back
    // to the store's value and it is disabled until the callback's refresh shows the outcome; the
    // QPointer guards against this tab being gone when the callback runs.
    connect(m_online, &QAbstractButton::clicked, this, [this](bool on) {
        if (!m_store)
            return;
        // The switch follows the store, not the click.
        m_online->setChecked(m_store->settings().enabled);
        m_online->setEnabled(false);
        QPointer<BookingRulesTab> self(this);
        setOnlineBooking(this, m_store, on, [self] {
            if (self)
                self->refresh();
        });
    });
    m_autoConfirm = new kit::ToggleSwitch(false);
    QWidget *autoRow = reminder_form::switchRow(u"自動確認"_s, kit::Icon::checkCircle, m_autoConfirm, &m_autoConfirmSub);
    // refresh sets these switches under a QSignalBlocker, so only user changes reach setDraft.
    connect(m_autoConfirm, &QAbstractButton::toggled, this, [this](bool on) {
        auto d = m_draft;
        d.autoConfirm = on;
        setDraft(d);
    });
    m_askPhone = new kit::ToggleSwitch(false);
    QWidget *phoneRow = reminder_form::switchRow(u"預約時詢問電話"_s, kit::Icon::contactCard, m_askPhone, &m_askPhoneSub);
    connect(m_askPhone, &QAbstractButton::toggled, this, [this](bool on) {
        auto d = m_draft;
        d.askPhone = on;
        setDraft(d);
    });
    m_reschedule = new kit::ToggleSwitch(false);
    QWidget *rescheduleRow =
        reminder_form::switchRow(u"允許顧客在 LINE 自行改期"_s, kit::Icon::eventRepeat, m_reschedule, &m_rescheduleSub);
    connect(m_reschedule, &QAbstractButton::toggled, this, [this](bool on) {
        auto d = m_draft;
        d.allowCustomerReschedule = on;
        setDraft(d);
    });
    return new BookingSectionCard(u"線上預約"_s, u"顧客在 LINE 與網頁預約的開關與確認方式"_s,
                                  kit::Icon::event, m_unsavedPill,
                                  new kit::SettingsGroup({onlineRow, autoRow, phoneRow, rescheduleRow}),
                                  QMargins(0, 16, 0, 8));

}

// A number input of the draft: its edits go into the draft through `apply`.
BookingNumberField *BookingRulesTab::bindNumber(Field f, BookingNumberField *w,
                                                 std::function<void(models::BookingSettings &, qint64)> apply)
{
    // Each Field slot is filled here, and reset, refresh and save read every slot, so every field
    // must be bound while building the form.
    m_fields[std::size_t(f)] = w;
    w->setObjectName(u"rulesField"_s + QString::number(int(f)));
    connect(w, &BookingNumberField::edited, this, [this, apply](qint64 v) {
        auto d = m_draft;
        apply(d, v);
        setDraft(d);
    });
    return w;
}

// The booking range and time limits.
QWidget *BookingRulesTab::buildRangesCard()
{
    auto *ranges = new QWidget;
    auto *rangeCol = new QVBoxLayout(ranges);
    rangeCol->setContentsMargins(0, 0, 0, 0);
    rangeCol->setSpacing(theme::space::lg);
    // 43200 minutes is 30 days; the help gives 60 minutes as one hour.
    rangeCol->addWidget(new BookingPair(
        bindNumber(minNotice,
              new BookingNumberField(u"最短提前時間"_s, u"分鐘"_s, 0, 43200,
                                     u"距離現在不足此時間的時段不開放（60＝1 小時）"_s),
              [](models::BookingSettings &d, qint64 v) { d.minNoticeMinutes = v; }),
        bindNumber(daysAhead, new BookingNumberField(u"最遠可預約"_s, u"天"_s, 1, 365, u"只開放今天起幾天內的時段"_s),
              [](models::BookingSettings &d, qint64 v) { d.maxDaysAhead = v; })));
    rangeCol->addWidget(new BookingPair(
        bindNumber(hold,
              new BookingNumberField(u"暫保時間"_s, u"分鐘"_s, 1, 60, u"顧客選好時段後，保留讓他按「確認」的時間"_s),
              [](models::BookingSettings &d, qint64 v) { d.holdMinutes = v; }),
        bindNumber(pendingExpire, new BookingNumberField(u"待確認逾期"_s, u"小時"_s, 1, 720, {}),
              [](models::BookingSettings &d, qint64 v) { d.pendingExpireHours = v; })));
    // The label is left empty here; refresh sets it according to whether rescheduling is allowed.
    // The blank QWidget fills the pair's second slot.
    rangeCol->addWidget(new BookingPair(
        bindNumber(cancelDeadline, new BookingNumberField({}, u"小時"_s, 0, 720, {}),
              [](models::BookingSettings &d, qint64 v) { d.cancelDeadlineHours = v; }),
        new QWidget));
    return new BookingSectionCard(u"可預約範圍與時限"_s, u"哪些時段開放給顧客，以及保留、逾期與取消的時間"_s,
                                  kit::Icon::schedule, nullptr, ranges);

}

// No-shows and blocked customers.
QWidget *BookingRulesTab::buildBlockedCard()
{
    auto *blockedBody = new QWidget;
    auto *blockedCol = new QVBoxLayout(blockedBody);
    blockedCol->setContentsMargins(0, 0, 0, 0);
    blockedCol->setSpacing(theme::space::md);
    m_noShow = new kit::ToggleSwitch(false);
    blockedCol->addWidget(new kit::SettingsGroup(
        {reminder_form::switchRow(u"未到次數過多時比照封鎖"_s, kit::Icon::eventBusy, m_noShow, &m_noShowSub)}));
    // Turning on takes the limit from the field, falling back to 3 when it does not parse or is
    // below 1; for example, "0" gives a limit of 3 and rewrites the field to "3". Turning off
    // stores 0 but leaves the field's text alone.
    connect(m_noShow, &QAbstractButton::toggled, this, [this](bool on) {
        BookingNumberField *input = numberField(noShow);
        bool ok = false;
        qint64 n = input->text().trimmed().toLongLong(&ok);
        if (!ok)
            n = 3;
        auto d = m_draft;
        if (on) {
            d.noShowLimit = n > 0 ? n : 3;
            if (n < 1)
                input->setText(u"3"_s);
        } else {
            d.noShowLimit = 0;
        }
        setDraft(d);
    });
    blockedCol->addWidget(new BookingRule);
    // Edits here write noShowLimit directly; refresh hides this pair whenever the limit is 0.
    m_noShowPair =
        new BookingPair(bindNumber(noShow, new BookingNumberField(u"未到次數上限"_s, u"次"_s, 1, 99, u"達到此次數即比照封鎖"_s),
                              [](models::BookingSettings &d, qint64 v) { d.noShowLimit = v; }),
                        new QWidget);
    blockedCol->addWidget(m_noShowPair);
    blockedCol->addWidget(new kit::Text(u"封鎖的顧客從 LINE 預約時"_s, theme::TextStyle::titleSmall,
                                        theme::Role::onSurface));
    m_blockedHelp = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    m_blockedHelp->setWordWrap(true);
    blockedCol->addWidget(m_blockedHelp);
    // refresh shows "deny" only for exactly "deny" and "manual" for any other stored value,
    // without changing the draft.
    m_blocked = new kit::SegmentedControl({{u"manual"_s, u"改為待確認"_s, kit::Icon::pause, {}},
                                           {u"deny"_s, u"不接受預約"_s, kit::Icon::block, {}}},
                                          u"manual"_s);
    blockedCol->addWidget(m_blocked, 0, Qt::AlignLeft);
    connect(m_blocked, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        auto d = m_draft;
        d.blockedMode = id;
        setDraft(d);
    });
    return new BookingSectionCard(u"未到與封鎖的顧客"_s, u"封鎖的顧客（在顧客名冊設定）從 LINE 預約時的處理方式"_s,
                                  kit::Icon::block, nullptr, blockedBody);

}

QLayout *BookingRulesTab::buildFooter()
{
    auto *footer = new QHBoxLayout;
    auto *hint = new kit::Text(core::kbd(u"修改後按「儲存設定」或 ⌘S"_s), theme::TextStyle::bodySmall,
                               theme::Role::onSurfaceVariant);
    footer->addWidget(hint, 1);
    // Revert goes back to m_base, which is the store's settings only as of the last reset.
    m_revert = new kit::Button(u"還原"_s, kit::Button::Variant::text);
    connect(m_revert, &QAbstractButton::clicked, this, &BookingRulesTab::revert);
    m_footerSave = new kit::Button(u"儲存設定"_s, kit::Button::Variant::filled, kit::Icon::save);
    m_footerSave->setObjectName(u"rulesFooterSave"_s);
    connect(m_footerSave, &QAbstractButton::clicked, this, &BookingRulesTab::save);
    footer->addWidget(m_revert);
    footer->addWidget(m_footerSave);
    return footer;

}

// Blanks the keys this form does not edit: the online switch, which is saved immediately, the open
// and close offsets, and the reminder hours, message and auto-completion that the reminders
// section edits. Changes to them in the store therefore never make this tab dirty.
models::BookingSettings BookingRulesTab::norm(const models::BookingSettings &s)
{
    models::BookingSettings n = s;
    n.enabled = false;
    n.openOffsetMin = 0;
    n.closeOffsetMin = 0;
    n.reminderHours = {};
    n.reminderMessage.clear();
    n.autoCompleteHours = 0;
    return n;
}

bool BookingRulesTab::dirty() const
{
    return norm(m_draft) != norm(m_base);
}

bool BookingRulesTab::canSave() const
{
    // Needs unsaved changes, no save in progress, a store and the settings permission.
    return dirty() && !m_saving && m_store && m_store->can(u"settings"_s);
}

void BookingRulesTab::reset(const models::BookingSettings &s)
{
    m_base = s;
    m_draft = s;
    // While set, setDraft ignores every call, so setting the fields cannot alter the draft that
    // was just copied from s.
    m_resetting = true;
    numberField(minNotice)->setText(QString::number(s.minNoticeMinutes));
    numberField(daysAhead)->setText(QString::number(s.maxDaysAhead));
    numberField(hold)->setText(QString::number(s.holdMinutes));
    numberField(pendingExpire)->setText(QString::number(s.pendingExpireHours));
    numberField(cancelDeadline)->setText(QString::number(s.cancelDeadlineHours));
    // A limit of 0 means the switch is off; the field then shows 3, ready for when it is turned
    // on.
    numberField(noShow)->setText(s.noShowLimit == 0 ? u"3"_s : QString::number(s.noShowLimit));
    for (BookingNumberField *f : m_fields)
        f->clearError();
    m_resetting = false;
    refresh();
}

void BookingRulesTab::revert()
{
    // Also clears the field errors and redraws through reset.
    reset(m_base);
}

void BookingRulesTab::setDraft(const models::BookingSettings &s)
{
    // Ignored during reset; otherwise the draft is replaced whole, never merged.
    if (m_resetting)
        return;
    m_draft = s;
    refresh();
}

void BookingRulesTab::onData()
{
    if (!m_store)
        return;
    // Chooses the loading, error or form page from the store's state.
    showSettingsState(m_store, m_stack, m_form, m_errorHost, m_loading);
    // The store's values are adopted only while there are no unsaved edits and they differ after
    // normalizing; unsaved edits are never overwritten, but refresh still updates the pill and the
    // online switch from the store.
    if (!dirty() && norm(m_store->settings()) != norm(m_base))
        reset(m_store->settings());
    else
        refresh();
}

void BookingRulesTab::refresh()
{
    const models::BookingSettings &d = m_draft;
    const bool isDirty = dirty();
    const bool can = m_store && m_store->can(u"settings"_s);
    const bool idle = !m_saving;

    if (m_store && m_store->loaded()) {
        const models::BookingSettings &now = m_store->settings();
        m_statePill->setLabel(!now.enabled ? u"線上預約已關閉"_s
                                           : (now.autoConfirm ? u"預約自動確認"_s : u"預約需店家確認"_s));
        m_statePill->setTone(now.enabled ? kit::StatusTone::success : kit::StatusTone::neutral);
        m_statePill->show();
    } else {
        m_statePill->hide();
    }
    // Both save buttons share the same rule; the header one may not exist.
    for (kit::Button *b : {m_headerSave, m_footerSave}) {
        if (!b)
            continue;
        b->setBusy(m_saving);
        b->setEnabled(isDirty && idle && can);
    }
    m_revert->setEnabled(isDirty && idle);
    m_unsavedPill->setVisible(isDirty);

    // Signals are blocked so that setting a switch here cannot fire its toggled handler and call
    // setDraft again.
    const auto setSwitch = [idle](kit::ToggleSwitch *t, bool on) {
        const QSignalBlocker block(t);
        t->setChecked(on);
        t->setEnabled(idle);
    };
    setSwitch(m_online, m_store && m_store->settings().enabled);
    // Overrides the enabled state that setSwitch just gave, because this switch also needs the
    // settings permission.
    m_online->setEnabled(idle && can);
    setSwitch(m_autoConfirm, d.autoConfirm);
    setSwitch(m_askPhone, d.askPhone);
    setSwitch(m_reschedule, d.allowCustomerReschedule);
    setSwitch(m_noShow, d.noShowLimit > 0);
    if (m_autoConfirmSub)
        m_autoConfirmSub->setText(d.autoConfirm ? u"顧客送出後預約立即成立"_s
                                                : u"顧客送出後為「待確認」，需由店家確認或拒絕"_s);
    if (m_askPhoneSub)
        m_askPhoneSub->setText(d.askPhone ? u"顧客沒有留過電話時，會請他輸入手機號碼（服務可個別調整）"_s
                                          : u"不詢問電話（服務可個別改為要詢問）"_s);
    if (m_rescheduleSub)
        m_rescheduleSub->setText(d.allowCustomerReschedule
                                     ? u"顧客可在「我的預約」改到其他有空的時段（受下方取消期限限制）"_s
                                     : u"顧客只能取消，改期需聯絡店家"_s);
    if (m_noShowSub)
        m_noShowSub->setText(d.noShowLimit < 1 ? u"關閉＝不依未到次數限制"_s
                                               : u"累計未到 "_s + QString::number(d.noShowLimit)
                                                     + u" 次（含）以上的顧客，從 LINE 預約時依下方方式處理"_s);
    m_noShowPair->setVisible(d.noShowLimit > 0);

    // Every input is locked while saving; the pending-expiry input also stays locked while
    // auto-confirm is on, since it does not apply then.
    for (BookingNumberField *f : m_fields)
        f->field()->setEnabled(idle);
    BookingNumberField *expire = numberField(pendingExpire);
    expire->setHelp(d.autoConfirm ? u"自動確認開啟時不適用（服務設為人工確認者仍適用）"_s
                                  : u"店家未在時間內處理，預約自動失效並通知顧客"_s);
    expire->field()->setEnabled(idle && !d.autoConfirm);
    BookingNumberField *cancel = numberField(cancelDeadline);
    cancel->setLabel(d.allowCustomerReschedule ? u"顧客自行取消／改期期限"_s : u"顧客自行取消期限"_s);
    cancel->setHelp(u"開始前幾小時內不能在 LINE 自行取消"_s + (d.allowCustomerReschedule ? u"或改期"_s : QString())
                    + u"（0＝隨時）"_s);

    // Any value other than "deny" is treated as "manual" in both the help text and the control.
    m_blockedHelp->setText(d.blockedMode == "deny"_L1 ? u"不接受預約，並回覆「請直接與店家聯繫」"_s
                                                      : u"仍可送出，但一律改為「待確認」，由店家決定是否接受"_s);
    m_blocked->setCurrent(d.blockedMode == "deny"_L1 ? u"deny"_s : u"manual"_s);
    m_blocked->setEnabled(idle);
}

// Checks every field instead of stopping at the first failure, so each invalid field shows its own
// error; any failure stops the save before m_saving is set.
void BookingRulesTab::save()
{
    if (!canSave())
        return;
    bool valid = true;
    for (BookingNumberField *f : m_fields) {
        // The hidden no-show limit is not asked for while the switch is off.
        if (f == numberField(noShow) && m_draft.noShowLimit <= 0) {
            f->clearError();
            continue;
        }
        if (!f->validate().isEmpty())
            valid = false;
    }
    if (!valid)
        return;
    // Set before refresh so the buttons show busy and all inputs lock for the request.
    m_saving = true;
    refresh();
    QPointer<BookingRulesTab> self(this);
    // The QPointer lets the callback do nothing if the tab was destroyed while the request was
    // pending.
    m_store->saveBookingSettings(m_draft, this, [self](const core::ApiResult<core::ApiNothing> &r) {
        if (!self)
            return;
        self->m_saving = false;
        // Tells the unsaved-changes guard whether the save succeeded.
        self->m_unsaved->finished(r.ok());
        if (r.ok()) {
            // On success the store's settings become the new base and draft, which clears dirty;
            // on failure the draft stays for another attempt.
            self->reset(self->m_store->settings());
            showBookingSnack(self, u"已儲存預約規則"_s);
        } else {
            showBookingSnack(self, u"儲存失敗："_s + bookingErrorText(r.error()), {}, {}, true);
        }
        self->refresh();
    });
}

void BookingRulesTab::shortcut()
{
    // Used by the unsaved-changes guard; does nothing when there is nothing to save or a save is
    // already running.
    if (canSave())
        save();
}

void BookingRulesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Side margins follow the current width, so the gutter changes on every resize.
    const int gutter = bookingGutter(width());
    m_formColumn->setContentsMargins(gutter, 0, gutter, theme::space::xl);
}

} // namespace booking
