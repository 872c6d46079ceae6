/*
 * Edits two settings objects together, booking settings (reminder hours, reminder message,
 * auto-complete hours) and review settings, each held as a base copy from the store and a working
 * draft. Widget handlers write into the drafts and call refresh, which pushes the drafts back into
 * every toggle, chip, pill, caption, preview and save control. reset copies the store into both
 * base and draft and refills the text fields, and onData calls it only while nothing is unsaved.
 * dirty compares booking settings by a three-field signature and review settings by equality. save
 * validates the field texts, marks the tab as saving, sends both drafts through the store, and on
 * success reads everything back with reset.
 */
#include "features/booking/rules/booking_reminders_tab.h"

#include "features/booking/data/booking_follow.h"
#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/rules/booking_reminder_previews.h"
#include "features/booking/rules/reminder_form_parts.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QUrl>

#include <algorithm>

#include "widgets/common/unsaved_changes.h"

using namespace Qt::StringLiterals;

namespace booking {

using reminder_form::messageField;
using reminder_form::numberInput;
using reminder_form::PreviewSplit;
using reminder_form::showError;
using reminder_form::switchRow;

namespace {

// The form column is capped at this width and top-aligned, with a stretch under it, so wide
// windows leave space to the side and below instead of stretching the fields.
constexpr int kMaxColumn = 1080;

// Examples the shop reads, not addresses of this shop.
const QString kAddressHint = u"https://g.page/r/你的商家代碼/review"_s;
const QString kShortLinkPrefix = u"https://g.page/r/"_s;
const QString kBusinessProfile = u"https://business.google.com/"_s;

// Each entry becomes one insert chip, in this order, under both message fields.
const QStringList &variables()
{
    static const QStringList v{u"{顧客名}"_s, u"{服務}"_s, u"{時間}"_s, u"{店名}"_s};
    return v;
}

} // namespace

// ---- section

BookingRemindersTab::BookingRemindersTab(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"bookingRemindersTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The header save button exists only for users with the settings permission; otherwise
    // m_headerSave stays null and refresh skips it.
    QList<QWidget *> actions;
    if (m_store && m_store->can(u"settings"_s)) {
        m_headerSave = new kit::Button(u"儲存設定"_s, kit::Button::Variant::filled, kit::Icon::save);
        m_headerSave->setObjectName(u"remindersHeaderSave"_s);
        connect(m_headerSave, &QAbstractButton::clicked, this, &BookingRemindersTab::save);
        actions.append(m_headerSave);
    }
    m_header = new BookingPageHeader(u"提醒與評價"_s, u"預約前以 LINE 提醒顧客確認會到；完成後自動邀請留下評價。"_s,
                                     actions, this);
    col->addWidget(m_header);

    // The form is added as a further page of the stack; onData picks the page through
    // showSettingsState.
    m_stack = makeSettingsStack(this, &m_loading, &m_errorHost);
    m_form = buildForm();
    m_stack->addWidget(m_form);
    col->addWidget(m_stack, 1);

    m_bar = new kit::UnsavedBar(u"有尚未儲存的變更"_s, u"儲存變更"_s, this);
    m_bar->setObjectName(u"remindersUnsavedBar"_s);
    connect(m_bar, &kit::UnsavedBar::revertRequested, this, &BookingRemindersTab::revert);
    // The bar is created for every user, so its save path checks the permission again before
    // saving.
    connect(m_bar, &kit::UnsavedBar::saveRequested, this, [this] {
        if (m_store && m_store->can(u"settings"_s))
            save();
    });

    // UnsavedChanges gets three callbacks: whether there are unsaved edits, a save attempt that
    // reports whether a save is now running, and revert.
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   shortcut();
                                                   return m_saving;
                                               },
                                               [this] { revert(); }});

    // reset writes into the fields buildForm created, so it has to run after buildForm; the direct
    // onData call then applies the store's current state without waiting for a change.
    reset();
    core::followBookingData(m_store, this, {core::CatalogueKind::settings, core::CatalogueKind::loading}, [this] { onData(); });
    onData();
}

BookingRemindersTab::~BookingRemindersTab()
{
    // Stops the store callbacks registered in the constructor, so none reach this tab once it is
    // gone.
    core::unfollowBookingData(m_store, this);
}

QWidget *BookingRemindersTab::buildForm()
{
    auto *scroll = new kit::ScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_formColumn = new QVBoxLayout(content);
    m_column = new QWidget(content);
    m_column->setMaximumWidth(kMaxColumn);
    m_formColumn->addWidget(m_column, 0, Qt::AlignTop);
    m_formColumn->addStretch(1);
    auto *form = new QVBoxLayout(m_column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(theme::space::lg);

    // Users without the settings permission get a lock callout at the top; refresh also disables
    // their controls through canEdit.
    if (!(m_store && m_store->can(u"settings"_s))) {
        auto *lock = new kit::Callout(u"你的帳號只能查看這些設定，修改請聯絡店長。"_s, kit::StatusTone::neutral,
                                      kit::Icon::lock);
        lock->setObjectName(u"remindersLock"_s);
        m_lock = lock;
        form->addWidget(lock);
    }
    form->addWidget(reminderCard());
    form->addWidget(completionCard());
    form->addWidget(reviewCard());
    scroll->setContent(content);
    return scroll;
}

// Each split is kept in m_splits so it can be reached later; kSideBySide is passed as the width
// setting for the fields-and-preview layout.
QWidget *BookingRemindersTab::split(QWidget *fields, QWidget *preview)
{
    auto *s = new PreviewSplit(fields, preview, kSideBySide);
    m_splits.append(s);
    return s;
}

QWidget *BookingRemindersTab::variableRow(BookingMessageField *field, bool review)
{
    auto *row = new QWidget;
    auto *flow = new kit::FlowLayout(row, theme::space::sm, theme::space::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new kit::Text(u"插入變數"_s, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant));
    for (const QString &v : variables()) {
        auto *chip = new kit::Button(v, kit::Button::Variant::outlined);
        chip->setObjectName(u"variableChip"_s);
        chip->setFixedHeight(28);
        // The chip inserts the variable into the field, then copies the field's whole text into
        // the matching draft: the review draft's message or the reminder message. Nothing changes
        // when editing is off or insert reports false.
        connect(chip, &QAbstractButton::clicked, this, [this, field, v, review] {
            if (!canEdit() || !field->insert(v))
                return;
            if (review)
                m_draftR.message = field->text();
            else
                m_draftB.reminderMessage = field->text();
            refresh();
        });
        flow->addWidget(chip);
        (review ? m_reviewVars : m_reminderVars).append(chip);
    }
    return row;
}

QWidget *BookingRemindersTab::reminderCard()
{
    auto *fields = new QWidget;
    auto *col = new QVBoxLayout(fields);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    col->addWidget(new kit::Text(u"提醒時間"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    m_hoursHelp = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_hoursHelp->setWordWrap(true);
    col->addWidget(m_hoursHelp);
    m_chipHost = new QWidget;
    m_chipFlow = new kit::FlowLayout(m_chipHost, theme::space::sm, theme::space::sm);
    m_chipFlow->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_chipHost);

    m_reminderMessage = messageField(u"提醒訊息"_s, u"顯示在提醒卡片上方；卡片會自動附上服務、時間、人員與地址"_s,
                                     kMaxMessage);
    m_reminderMessage->setObjectName(u"reminderMessage"_s);
    // Every edit goes straight into the draft; length and blank checks wait for validate at save
    // time.
    connect(m_reminderMessage, &BookingMessageField::edited, this, [this](const QString &text) {
        m_draftB.reminderMessage = text;
        refresh();
    });
    col->addWidget(m_reminderMessage);
    col->addWidget(variableRow(m_reminderMessage, false));
    m_confirmNote = new kit::Callout({}, kit::StatusTone::info, kit::Icon::checkCircle);
    m_confirmNote->setObjectName(u"confirmNote"_s);
    col->addWidget(m_confirmNote);
    m_reminderCard = new ReminderCardPreview;
    auto *frame = new ReminderPreviewFrame(u"提醒卡片預覽"_s, m_reminderCard);

    m_reminderPill = new kit::StatusPill({}, kit::StatusTone::neutral);
    return new BookingSectionCard(u"預約提醒"_s, u"只會發給從 LINE 預約（已綁定 LINE）的顧客"_s, kit::Icon::bell,
                                  m_reminderPill, split(fields, frame));
}

QWidget *BookingRemindersTab::completionCard()
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    m_completion = new kit::ToggleSwitch(false);
    col->addWidget(new kit::SettingsGroup(
        {switchRow(u"自動把預約改為「已完成」"_s, kit::Icon::checkCircle, m_completion, &m_completionSub)}));
    // Turning the switch on takes the hours from the input, falling back to 24 when it is not a
    // number or is below 1, and then rewrites the input to 24. For example "abc" or "0" gives 24,
    // while "48" gives 48. Turning it off stores 0, which is how off is represented, and leaves
    // the input text alone.
    connect(m_completion, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_resetting || !canEdit())
            return;
        bool ok = false;
        qint64 n = m_completionInput->text().trimmed().toLongLong(&ok);
        if (!ok)
            n = 24;
        if (on) {
            m_draftB.autoCompleteHours = n < 1 ? 24 : n;
            if (!ok || n < 1)
                m_completionInput->setText(u"24"_s);
        } else {
            m_draftB.autoCompleteHours = 0;
        }
        refresh();
    });
    m_completionInput =
        numberInput(u"結束後幾小時"_s, u"1–720 小時"_s, u"小時"_s, &m_completionBox, &m_completionError);
    m_completionInput->setObjectName(u"completionHours"_s);
    m_completionBox->setFixedWidth(260);
    // Only a positive integer reaches the draft; other text leaves the last good value in place,
    // and validate checks the text itself at save time, including the 720 upper bound that is not
    // applied here.
    connect(m_completionInput->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (ok && n > 0)
            m_draftB.autoCompleteHours = n;
        refresh();
    });
    col->addWidget(m_completionBox);
    return new BookingSectionCard(u"自動完成"_s, u"忘了按「完成」也沒關係：結束一段時間後自動改為已完成"_s,
                                  kit::Icon::checkCircle, nullptr, body);
}

QWidget *BookingRemindersTab::reviewCard()
{
    auto *fields = new QWidget;
    auto *col = new QVBoxLayout(fields);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);

    m_review = new kit::ToggleSwitch(false);
    // switchRow may leave the pointer null, so the subtitle is set only when a label was handed
    // back.
    kit::Text *reviewSub = nullptr;
    col->addWidget(new kit::SettingsGroup(
        {switchRow(u"完成後邀請顧客留下評價"_s, kit::Icon::sparkle, m_review, &reviewSub)}));
    if (reviewSub)
        reviewSub->setText(
            u"預約變成「已完成」後，以 LINE 傳送評價邀請（每筆預約最多一次；封鎖的顧客不會收到）"_s);
    connect(m_review, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_resetting || !canEdit())
            return;
        m_draftR.enabled = on;
        refresh();
    });

    auto *addressBox = new QWidget;
    auto *addressCol = new QVBoxLayout(addressBox);
    addressCol->setContentsMargins(0, 0, 0, 0);
    addressCol->setSpacing(theme::space::xs);
    m_addressLabel = new kit::Text(u"評價連結"_s, theme::TextStyle::titleSmall, theme::Role::onSurface);
    addressCol->addWidget(m_addressLabel);
    m_address = new kit::TextField;
    m_address->setObjectName(u"reviewAddress"_s);
    m_address->setLeadingIcon(kit::Icon::link);
    m_address->setPlaceholder(kAddressHint);
    m_address->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_address->editor()->setAccessibleName(u"評價連結"_s);
    addressCol->addWidget(m_address);
    m_addressError = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error);
    m_addressError->setObjectName(u"fieldError"_s);
    m_addressError->hide();
    addressCol->addWidget(m_addressError);
    addressCol->addWidget(
        new kit::Text(u"按鈕「留下評價」會開啟這個網址"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant));
    // The address is stored trimmed; validate trims the field text the same way before checking
    // it.
    connect(m_address->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draftR.url = text.trimmed();
        refresh();
    });
    col->addWidget(addressBox);

    m_helpButton = new kit::Button(u"如何取得 Google 評論連結"_s, kit::Button::Variant::text, kit::Icon::help);
    connect(m_helpButton, &QAbstractButton::clicked, this, &BookingRemindersTab::showHelp);
    col->addWidget(m_helpButton, 0, Qt::AlignLeft);

    QWidget *delayBox = nullptr;
    m_delay = numberInput(u"完成後多久傳送"_s, u"0＝立即；建議 1–3 小時"_s, u"小時"_s, &delayBox, &m_delayError);
    m_delay->setObjectName(u"reviewDelay"_s);
    // Any integer, negatives included, is copied into the draft; the 0–168 range is enforced only
    // by validate.
    connect(m_delay->editor(), &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (ok)
            m_draftR.delayHours = n;
        refresh();
    });
    // An empty widget fills the second slot of the pair next to the delay box.
    col->addWidget(new BookingPair(delayBox, new QWidget));

    m_reviewMessage = messageField(u"邀請訊息"_s, {}, kMaxMessage);
    m_reviewMessage->setObjectName(u"reviewMessage"_s);
    connect(m_reviewMessage, &BookingMessageField::edited, this, [this](const QString &text) {
        m_draftR.message = text;
        refresh();
    });
    col->addWidget(m_reviewMessage);
    col->addWidget(variableRow(m_reviewMessage, true));

    m_firstVisit = new kit::ToggleSwitch(false);
    col->addWidget(new kit::SettingsGroup(
        {switchRow(u"只邀請第一次來的顧客"_s, kit::Icon::person, m_firstVisit, &m_firstVisitSub)}));
    connect(m_firstVisit, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_resetting || !canEdit())
            return;
        m_draftR.onlyFirstVisit = on;
        refresh();
    });

    m_reviewCard = new ReviewCardPreview;
    m_reviewFrame = new ReminderPreviewFrame(u"評價邀請預覽"_s, m_reviewCard);
    m_reviewPill = new kit::StatusPill({}, kit::StatusTone::neutral);
    return new BookingSectionCard(u"評價邀請"_s, u"好評是新顧客找到你的關鍵"_s, kit::Icon::sparkle, m_reviewPill,
                                  split(fields, m_reviewFrame));
}

// Builds a new dialog on each call; WA_DeleteOnClose frees it when closed, and both buttons are
// connected with the dialog as context so their handlers go away with it.
void BookingRemindersTab::showHelp()
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    const QStringList steps{
        u"用管理商家的 Google 帳號登入，在 Google 搜尋你的店名，或開啟「Google 商家檔案」。"_s,
        u"在商家管理面板點「索取評論」（Ask for reviews）。"_s,
        u"複製出現的連結（通常是 "_s + kShortLinkPrefix + u" 開頭），貼到「評價連結」。"_s,
    };
    // Steps are numbered from 1 in round 22 px badges, with the text wrapping beside each badge.
    for (int i = 0; i < steps.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::md);
        auto *number = new kit::Text(QString::number(i + 1), theme::TextStyle::labelMedium, theme::Role::onPrimary);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(22, 22);
        number->setObjectName(u"helpStep"_s);
        number->setStyleSheet(u"QLabel#helpStep { background: palette(highlight); border-radius: 11px; }"_s);
        row->addWidget(number, 0, Qt::AlignTop);
        auto *text = new kit::Text(steps.at(i), theme::TextStyle::bodyMedium, theme::Role::onSurface);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        col->addLayout(row);
    }
    col->addWidget(new kit::Callout(
        u"也可以用其他平台的評價網址（例如 Facebook 粉絲專頁評論）。貼上後可按右側預覽的「留下評價」確認能正常開啟。"_s,
        kit::StatusTone::neutral, kit::Icon::kbBulb));
    auto *open = new kit::Button(u"開啟 Google 商家檔案"_s, kit::Button::Variant::text, kit::Icon::openInNew);
    auto *done = new kit::Button(u"知道了"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options options;
    options.group = u"bookings"_s;
    options.actions = {open, done};
    options.width = 460;
    auto *dialog = new kit::AppDialog(u"如何取得 Google 評論連結"_s, kit::Icon::help, body, options, this);
    dialog->setObjectName(u"reviewHelpDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(open, &QAbstractButton::clicked, dialog, [dialog] { kit::openUrl(dialog, QUrl(kBusinessProfile)); });
    connect(done, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

// Only these three fields count, joined as hours by commas, then the message and the hours again
// with "|"; for example hours {24, 2}, message "Hi" and auto-complete 0 give "24,2|Hi|0". Other
// booking settings never make the tab dirty.
QString BookingRemindersTab::sig(const models::BookingSettings &s)
{
    QStringList hours;
    for (qint64 h : s.reminderHours)
        hours << QString::number(h);
    return QStringList{hours.join(u","_s), s.reminderMessage, QString::number(s.autoCompleteHours)}.join(u"|"_s);
}

bool BookingRemindersTab::dirty() const
{
    return sig(m_draftB) != sig(m_baseB) || m_draftR != m_baseR;
}

// Editing is off while a save runs as well as without permission, so refresh disables every
// control for the length of a save.
bool BookingRemindersTab::canEdit() const
{
    return m_store && m_store->can(u"settings"_s) && !m_saving;
}

void BookingRemindersTab::reset()
{
    // Without a store, base and draft both fall back to default-constructed settings, so the tab
    // starts out clean.
    m_baseB = m_draftB = m_store ? m_store->settings() : models::BookingSettings();
    m_baseR = m_draftR = m_store ? m_store->catalogue().review() : models::ReviewSettings();
    // Handlers that check m_resetting ignore changes made while it is set. An auto-complete value
    // of 0 is shown as 24 so that turning the switch on later starts from 24.
    m_resetting = true;
    m_reminderMessage->setText(m_draftB.reminderMessage);
    m_completionInput->setText(m_draftB.autoCompleteHours == 0 ? u"24"_s
                                                              : QString::number(m_draftB.autoCompleteHours));
    m_address->setText(m_draftR.url);
    m_delay->setText(QString::number(m_draftR.delayHours));
    m_reviewMessage->setText(m_draftR.message);
    m_reminderMessage->setError({});
    m_reviewMessage->setError({});
    showError(m_completionError, m_completionInput, {});
    showError(m_addressError, m_address, {});
    showError(m_delayError, m_delay, {});
    m_resetting = false;
    // Toggles, chips, pills and previews are only brought in line with the new draft here, after
    // the flag is cleared.
    refresh();
}

void BookingRemindersTab::revert()
{
    // A revert during a save is ignored; the save's reply calls reset itself when it succeeds.
    if (m_saving)
        return;
    reset();
}

void BookingRemindersTab::onData()
{
    if (!m_store)
        return;
    // When the store's values match the base, or there are unsaved edits, only refresh runs, so
    // text the user has typed stays in the fields.
    showSettingsState(m_store, m_stack, m_form, m_errorHost, m_loading);
    // Unsaved edits are never replaced by what the store brings.
    if (!dirty() && (sig(m_store->settings()) != sig(m_baseB) || m_store->catalogue().review() != m_baseR))
        reset();
    else
        refresh();
}

void BookingRemindersTab::setHours(const QList<qint64> &hours)
{
    m_draftB.reminderHours = hours;
    refresh();
}

// Chips are rebuilt only when the offered hours change, so the usual refresh does not recreate
// them. Each chip keeps its hours in the "hours" property, and a click adds or removes those hours
// from the draft according to the chip's new checked state.
void BookingRemindersTab::rebuildChips()
{
    const QList<qint64> want = reminder_hours::offered(m_draftB.reminderHours);
    if (want == m_offered)
        return;
    m_offered = want;
    for (kit::ChoiceChip *c : std::as_const(m_chips))
        delete c;
    m_chips.clear();
    for (qint64 h : want) {
        auto *chip = new kit::ChoiceChip(u"前 "_s + reminder_hours::label(h));
        chip->setCheckable(true);
        chip->setShowsTick(true);
        chip->setProperty("hours", h);
        connect(chip, &QAbstractButton::clicked, this, [this, h](bool on) {
            if (!canEdit())
                return;
            setHours(on ? reminder_hours::select(m_draftB.reminderHours, h)
                        : reminder_hours::deselect(m_draftB.reminderHours, h));
        });
        m_chipFlow->addWidget(chip);
        m_chips.append(chip);
    }
}

// Linear search through the current chips; returns null when those hours are not offered.
kit::ChoiceChip *BookingRemindersTab::hourChip(qint64 hours) const
{
    for (kit::ChoiceChip *c : m_chips)
        if (c->property("hours").toLongLong() == hours)
            return c;
    return nullptr;
}

QString BookingRemindersTab::hoursHelp() const
{
    return m_hoursHelp->text();
}

// A hidden error label counts as no error, so these getters return an empty string rather than
// stale text.
QString BookingRemindersTab::completionError() const
{
    return m_completionError->isHidden() ? QString() : m_completionError->text();
}

QString BookingRemindersTab::addressError() const
{
    return m_addressError->isHidden() ? QString() : m_addressError->text();
}

QString BookingRemindersTab::delayError() const
{
    return m_delayError->isHidden() ? QString() : m_delayError->text();
}

QList<QAbstractButton *> BookingRemindersTab::variableChips(bool review) const
{
    return review ? m_reviewVars : m_reminderVars;
}

// Runs after every edit, data change and save step; it derives all visible state from the drafts,
// so the order of earlier edits does not matter.
void BookingRemindersTab::refresh()
{
    const bool isDirty = dirty();
    const bool can = m_store && m_store->can(u"settings"_s);
    const bool edit = canEdit();
    const models::BookingSettings &b = m_draftB;
    const models::ReviewSettings &r = m_draftR;
    const QString shop = m_store ? m_store->catalogue().shopName() : QString();

    if (m_headerSave) {
        m_headerSave->setBusy(m_saving);
        // The header button needs unsaved edits, while the bar's save only needs the permission,
        // since the bar is shown only while there are unsaved edits.
        m_headerSave->setEnabled(isDirty && !m_saving);
    }
    m_bar->setShown(isDirty);
    m_bar->setSaving(m_saving);
    m_bar->setSaveEnabled(can);

    // Reminders
    rebuildChips();
    for (kit::ChoiceChip *c : std::as_const(m_chips)) {
        // The blocker keeps setChecked from emitting signals for this chip.
        const QSignalBlocker block(c);
        const bool on = b.reminderHours.contains(c->property("hours").toLongLong());
        c->setChecked(on);
        // The "tick" property follows the checked state; geometry is updated only when it flips,
        // because the tick changes the chip's width.
        if (c->property("tick").toBool() != on) {
            // The tick changes the chip's width.
            c->setProperty("tick", on);
            c->updateGeometry();
        }
        c->setEnabled(edit);
    }
    m_hoursHelp->setText(reminder_hours::help(b.reminderHours));
    m_reminderPill->setLabel(b.reminderHours.isEmpty() ? u"未開啟"_s : u"已開啟"_s);
    m_reminderPill->setTone(b.reminderHours.isEmpty() ? kit::StatusTone::neutral : kit::StatusTone::success);
    m_reminderMessage->editor()->setReadOnly(!edit);
    m_reminderMessage->editor()->setEnabled(edit);
    for (QAbstractButton *v : std::as_const(m_reminderVars))
        v->setEnabled(edit);
    // The reschedule note reads the store's settings, not the draft, because this tab does not
    // edit that value; with no store it assumes rescheduling is allowed.
    const bool reschedule = m_store ? m_store->settings().allowCustomerReschedule : true;
    m_confirmNote->setMessage(u"顧客按「✅ 確認會到」後，預約日曆與清單會標示「✓ 顧客已確認」，並在 App 通知你。「我要改期」「取消預約」沿用預約規則的期限"_s
                         + (reschedule ? QString() : u"（目前未開放顧客自行改期）"_s) + u"。"_s);
    m_reminderCard->setMessage(models::renderSampleTemplate(b.reminderMessage, shop));

    // Completion
    {
        // Blocking the switch keeps the toggled handler from writing the draft back while refresh
        // only mirrors it.
        const QSignalBlocker block(m_completion);
        m_completion->setChecked(b.autoCompleteHours > 0);
    }
    m_completion->setEnabled(edit);
    if (m_completionSub)
        m_completionSub->setText(b.autoCompleteHours > 0
                                     ? u"已確認或已報到的預約，結束超過 "_s + QString::number(b.autoCompleteHours)
                                           + u" 小時仍未處理，會自動改為已完成（標記未到的不受影響）"_s
                                     : u"關閉＝需要手動按「完成」。評價邀請在預約變成已完成後才會送出。"_s);
    // The hours box is visible only while auto-complete is on, that is, while the hours are above
    // 0.
    m_completionBox->setVisible(b.autoCompleteHours > 0);
    m_completionInput->setEnabled(edit);

    // Review
    {
        const QSignalBlocker block(m_review);
        m_review->setChecked(r.enabled);
    }
    m_review->setEnabled(edit);
    {
        const QSignalBlocker block(m_firstVisit);
        m_firstVisit->setChecked(r.onlyFirstVisit);
    }
    m_firstVisit->setEnabled(edit);
    if (m_firstVisitSub)
        m_firstVisitSub->setText(r.onlyFirstVisit ? u"收過邀請的顧客不會再收到"_s
                                                  : u"每次完成預約都會邀請（同一筆預約只送一次）"_s);
    m_reviewPill->setLabel(r.enabled ? u"已開啟"_s : u"未開啟"_s);
    m_reviewPill->setTone(r.enabled ? kit::StatusTone::success : kit::StatusTone::neutral);
    m_addressLabel->setText(r.enabled ? u"評價連結 *"_s : u"評價連結"_s);
    m_address->setEnabled(edit);
    m_delay->setEnabled(edit);
    m_reviewMessage->editor()->setReadOnly(!edit);
    m_reviewMessage->editor()->setEnabled(edit);
    for (QAbstractButton *v : std::as_const(m_reviewVars))
        v->setEnabled(edit);
    m_reviewCard->setMessage(models::renderSampleTemplate(r.message, shop));
    m_reviewCard->setAddress(r.url);
    // A turned-off invitation stays visible but fades to 0.55, and the caption says it will not be
    // sent.
    m_reviewFrame->setCardOpacity(r.enabled ? 1.0 : 0.55);
    // With the invitation on and a delay of 2 the caption is "預約完成 2 小時後傳送"; with a delay of 0 it
    // is "預約完成 後立即傳送".
    m_reviewFrame->setCaption(r.enabled ? u"預約完成 "_s
                                              + (r.delayHours != 0 ? QString::number(r.delayHours) + u" 小時後"_s
                                                                   : u"後立即"_s)
                                              + u"傳送"_s
                                        : u"開啟後才會傳送"_s);
}

// Checks the texts in the widgets, not the drafts, so input the edit handlers refused is still
// caught; every check runs, so all errors show at once, and check marks failure while passing its
// message through.
bool BookingRemindersTab::validate()
{
    bool ok = true;
    const auto check = [&ok](const QString &message) {
        if (!message.isEmpty())
            ok = false;
        return message;
    };
    // Reminder message: asked for even with no reminder time chosen.
    const QString reminder = m_reminderMessage->text();
    // The length limit counts code points through codePointCount, compared with kMaxMessage; a
    // blank reminder message fails even when no reminder hours are chosen.
    m_reminderMessage->setError(check(reminder.trimmed().isEmpty() ? u"請輸入提醒訊息"_s
                                      : codePointCount(reminder) > kMaxMessage ? u"最多 300 字"_s
                                                                                : QString()));
    // Completion hours, only while it is on.
    QString completion;
    // The completion input is checked only while auto-complete is on, for an integer from 1 to
    // 720.
    if (m_draftB.autoCompleteHours > 0) {
        bool isNumber = false;
        const qint64 n = m_completionInput->text().trimmed().toLongLong(&isNumber);
        if (!isNumber || n < 1 || n > 720)
            completion = u"請輸入 1–720"_s;
    }
    showError(m_completionError, m_completionInput, check(completion));
    // Review address.
    const QString url = m_address->text().trimmed();
    QString address;
    // An empty address fails only while the invitation is on, but a non-empty address must pass
    // isOpenableReviewUrl even while it is off.
    if (url.isEmpty()) {
        if (m_draftR.enabled)
            address = u"開啟評價邀請時，請貼上評價連結"_s;
    } else if (!isOpenableReviewUrl(url)) {
        address = u"請輸入以 https:// 開頭的完整網址"_s;
    }
    showError(m_addressError, m_address, check(address));
    // Delay, whether the invitation is on or off.
    bool isNumber = false;
    // The delay is checked whether the invitation is on or off, for an integer from 0 to 168.
    const qint64 delay = m_delay->text().trimmed().toLongLong(&isNumber);
    showError(m_delayError, m_delay, check(!isNumber || delay < 0 || delay > 168 ? u"請輸入 0–168"_s : QString()));
    // Invitation message, while the invitation is on.
    const QString invite = m_reviewMessage->text();
    // A blank invitation message fails only while the invitation is on; the length limit applies
    // either way.
    m_reviewMessage->setError(check(m_draftR.enabled && invite.trimmed().isEmpty() ? u"請輸入邀請訊息"_s
                                    : codePointCount(invite) > kMaxMessage         ? u"最多 300 字"_s
                                                                                   : QString()));
    return ok;
}

void BookingRemindersTab::save()
{
    // Nothing is sent without a store, without unsaved edits, during a save already running, or
    // without the settings permission.
    if (!m_store || !dirty() || m_saving || !m_store->can(u"settings"_s))
        return;
    // A failed validation keeps the drafts and shows the field errors together with a snack.
    if (!validate()) {
        showBookingSnack(this, u"請檢查標示紅字的欄位"_s, {}, {}, true);
        return;
    }
    // The saving flag is set and shown before the request goes out, so every control is disabled
    // until the reply arrives.
    m_saving = true;
    refresh();
    // The QPointer lets the reply see whether the tab was destroyed while the request ran and, if
    // so, do nothing.
    QPointer<BookingRemindersTab> self(this);
    m_store->saveReminders(m_draftB, m_draftR, this, [self](const core::ApiResult<core::ApiNothing> &r) {
        if (!self)
            return;
        self->m_saving = false;
        // UnsavedChanges is told the outcome before the tab resets or reports it.
        self->m_unsaved->finished(r.ok());
        if (r.ok()) {
            // On success reset re-reads base and draft from the store; on failure the drafts are
            // kept, so the user can save again.
            self->reset();
            showBookingSnack(self, u"已儲存提醒與評價設定"_s);
        } else {
            showBookingSnack(self, u"儲存失敗："_s + bookingErrorText(r.error()), {}, {}, true);
        }
        // On failure this refresh re-enables the controls now that the saving flag is cleared.
        self->refresh();
    });
}

// The same conditions as in save are checked first, so the shortcut does nothing when there is
// nothing to save.
void BookingRemindersTab::shortcut()
{
    if (dirty() && !m_saving && m_store && m_store->can(u"settings"_s))
        save();
}

void BookingRemindersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Side margins follow the window width through bookingGutter, and the bottom margin stays 96
    // px.
    const int gutter = bookingGutter(width());
    // The bottom keeps the floating bar off the last field.
    m_formColumn->setContentsMargins(gutter, 0, gutter, 96);
}

} // namespace booking
