/*
 * Shows and edits the web booking setting: an on/off switch and an optional notice, with the page
 * address, a copy field and an open button. The widget keeps a base copy read from the store's
 * catalogue and a local edit (m_enabled and the notice text), and dirty() compares the two. Store
 * updates arrive through onData, user edits go through the toggle handler and onNoticeEdited, and
 * each path ends in refresh(), which redraws every control from that state. save() sends the edit
 * and, on success, re-reads the base through reset().
 */
#include "features/booking/rules/booking_web_block.h"

#include "features/booking/data/booking_follow.h"
#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/button.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/message_field.h"
#include "widgets/common/open_url.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/common/unsaved_changes.h"

using namespace Qt::StringLiterals;

namespace booking {

// Returns the prefix that holds the first `letters` grapheme clusters, so a letter built from
// several code units is never split. If the text has fewer clusters it comes back whole. For "ab"
// with letters 3, the boundaries are 1 and 2, then -1, so "ab" is returned. With letters 0 the
// result is empty.
QString graphemeLeft(const QString &text, int letters)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < letters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = int(next);
    }
    return text.left(end);
}

namespace {

// Counts Unicode code points, so a surrogate pair counts once. In save() this count is taken on
// the trimmed notice.
int codePoints(const QString &text)
{
    return int(text.toUcs4().size());
}

} // namespace

// A one-pixel divider line filled with the theme's border colour.
BookingRule::BookingRule(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
}

void BookingRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::AppTheme::tokens().border);
}

BookingWebBlock::BookingWebBlock(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"bookingWebBlock"_s);
    // The three callbacks report dirty state, start a save and return whether a save is still
    // running, and discard edits.
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   save();
                                                   return m_saving;
                                               },
                                               [this] { reset(); }});
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);

    m_hint = new BookingHint({}, kit::Icon::systemUpdate, u"warn"_s, body);
    column->addWidget(m_hint);

    m_controls = new QWidget(body);
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(theme::space::md);

    m_switch = new kit::ToggleSwitch(false);
    m_switch->setAccessibleName(u"開放網頁預約"_s);
    auto *row = new kit::SettingsRow(u"開放網頁預約"_s, kit::Icon::link, u" "_s, {}, m_switch);
    const QList<kit::Text *> rowTexts = row->findChildren<kit::Text *>(Qt::FindDirectChildrenOnly);
    // Takes the second direct Text child of the row as its subtitle. It stays null if the row has
    // fewer than two, and refresh() checks for that.
    m_subtitle = rowTexts.size() > 1 ? rowTexts.at(1) : nullptr;
    controls->addWidget(new kit::SettingsGroup({row}, m_controls));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        // Ignores the toggle when editing is not allowed or the value is unchanged. refresh() sets
        // the switch under a signal blocker, so redraws do not come back here.
        if (!editable() || on == m_enabled)
            return;
        m_enabled = on;
        refresh();
    });

    controls->addWidget(new BookingRule(m_controls));

    controls->addWidget(new BookingFieldLabel(u"網頁上方的說明文字（選填）"_s, {}, m_controls));
    m_notice = new QPlainTextEdit(m_controls);
    m_notice->setObjectName(u"webNotice"_s);
    m_notice->setPlaceholderText(u"例如：週一公休。預約後如需取消，請透過 LINE 或來電告知。"_s);
    m_notice->setTabChangesFocus(true);
    const int line = m_notice->fontMetrics().lineSpacing();
    // The notice box grows from two to five lines, plus 16 pixels of frame.
    m_notice->setMinimumHeight(line * 2 + 16);
    m_notice->setMaximumHeight(line * 5 + 16);
    controls->addWidget(m_notice);
    m_counter = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_controls);
    m_counter->setAlignment(Qt::AlignRight);
    controls->addWidget(m_counter);
    connect(m_notice, &QPlainTextEdit::textChanged, this, &BookingWebBlock::onNoticeEdited);

    controls->addWidget(new kit::Text(u"預約網址"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, m_controls));
    m_addressRow = new QWidget(m_controls);
    auto *address = new QHBoxLayout(m_addressRow);
    address->setContentsMargins(0, 0, 0, 0);
    address->setSpacing(theme::space::md);
    m_open = new kit::Button(u"開啟"_s, kit::Button::Variant::outlined, kit::Icon::openInNew, m_addressRow);
    address->addStretch(0);
    address->addWidget(m_open);
    // The kit's opener refuses anything but a web address from the Worker.
    connect(m_open, &QAbstractButton::clicked, this, [this] { kit::openUrl(this, QUrl(pageAddress())); });
    controls->addWidget(m_addressRow);

    m_note = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_controls);
    m_note->setWordWrap(true);
    controls->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_revert = new kit::Button(u"還原"_s, kit::Button::Variant::text, std::nullopt, m_controls);
    m_save = new kit::Button(u"儲存網頁預約"_s, kit::Button::Variant::filled, kit::Icon::save, m_controls);
    buttons->addWidget(m_revert);
    buttons->addWidget(m_save);
    controls->addLayout(buttons);
    connect(m_revert, &QAbstractButton::clicked, this, &BookingWebBlock::reset);
    connect(m_save, &QAbstractButton::clicked, this, &BookingWebBlock::save);
    column->addWidget(m_controls);

    m_pill = new kit::StatusPill({}, kit::StatusTone::neutral);
    auto *card = new BookingSectionCard(u"網頁預約"_s,
                                        u"沒有 LINE 的顧客也能用網頁預約；可以放在 Google 商家、IG 個人檔案或官網。"_s,
                                        kit::Icon::link, m_pill, body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    // Loads the base values before following the store, so the first onData already has a base to
    // compare against.
    reset();
    core::followBookingData(m_store, this, {core::CatalogueKind::settings}, [this] { onData(); });
}

bool BookingWebBlock::editable() const
{
    // Editing needs a live store, the "settings" permission, and no save in progress.
    return m_store && m_store->can(u"settings"_s) && !m_saving;
}

bool BookingWebBlock::dirty() const
{
    // Both sides are trimmed, so an edit that only adds leading or trailing whitespace does not
    // count as a change.
    return m_enabled != m_baseEnabled || m_notice->toPlainText().trimmed() != m_baseNotice.trimmed();
}

QString BookingWebBlock::pageAddress() const
{
    return m_store ? m_store->bookingPageUrl() : QString();
}

QString BookingWebBlock::shownAddress() const
{
    return m_copy ? m_copy->value() : QString();
}

void BookingWebBlock::reset()
{
    m_enabled = m_baseEnabled = m_store && m_store->catalogue().webEnabled();
    m_baseNotice = m_store ? m_store->catalogue().webNotice() : QString();
    // m_settingText stops onNoticeEdited from treating this text change, made by the code itself,
    // as typing.
    m_settingText = true;
    m_notice->setPlainText(m_baseNotice);
    m_settingText = false;
    refresh();
}

void BookingWebBlock::onData()
{
    if (!m_store)
        return;
    // Store values are adopted only when there are no local edits. If the user has an edit in
    // progress, it is kept and only the display is refreshed.
    if (!dirty() && (m_store->catalogue().webEnabled() != m_baseEnabled || m_store->catalogue().webNotice() != m_baseNotice))
        reset();
    else
        refresh();
}

void BookingWebBlock::onNoticeEdited()
{
    if (m_settingText)
        return;
    // Typing stops at the limit as a reader counts letters.
    const QString text = m_notice->toPlainText();
    if (kit::letterCount(text) > kNoticeMax) {
        // The cursor position is saved because setPlainText moves it. After truncation it is
        // clamped to the new length; for example, a paste that leaves the cursor at 520 puts it
        // back at the end of the shortened text.
        const int cursor = m_notice->textCursor().position();
        m_settingText = true;
        m_notice->setPlainText(graphemeLeft(text, kNoticeMax));
        m_settingText = false;
        QTextCursor c = m_notice->textCursor();
        c.setPosition(std::min(cursor, int(m_notice->toPlainText().size())));
        m_notice->setTextCursor(c);
    }
    refresh();
}

void BookingWebBlock::refresh()
{
    // Without combination pricing only the hint is shown, and every control, the status pill and
    // the rest of this method are skipped.
    const bool combinations = m_store && m_store->hasCombinationPricing();
    m_hint->setVisible(!combinations);
    m_controls->setVisible(combinations);
    m_pill->setVisible(combinations);
    if (!combinations) {
        const QString version = m_store ? m_store->workerVersion() : QString();
        m_hint->setMessage(u"需要先把雲端客服更新到 0.9.0"_s + u"（目前 "_s
                        + (version.isEmpty() ? u"舊版"_s : version) + u"），才能開放網頁預約。"_s);
        return;
    }
    const bool isDirty = dirty();
    // The pill shows unsaved edits first; otherwise it shows the saved state, on or off.
    if (isDirty) {
        m_pill->setLabel(u"尚未儲存"_s);
        m_pill->setTone(kit::StatusTone::warning);
    } else if (m_baseEnabled) {
        m_pill->setLabel(u"開放中"_s);
        m_pill->setTone(kit::StatusTone::success);
    } else {
        m_pill->setLabel(u"未開放"_s);
        m_pill->setTone(kit::StatusTone::neutral);
    }
    const bool canEdit = editable();
    {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_enabled);
    }
    m_switch->setEnabled(canEdit);
    if (m_subtitle)
        m_subtitle->setText(m_enabled ? u"任何人打開網址都能預約（需填姓名與手機）"_s
                                      : u"關閉時網頁只顯示「線上預約尚未開放」"_s);
    m_notice->setReadOnly(!canEdit);
    m_notice->setEnabled(canEdit);
    m_counter->setText(QString::number(kit::letterCount(m_notice->toPlainText())) + u" / "_s
                       + QString::number(kNoticeMax));

    const QString url = pageAddress();
    // The copy field is rebuilt only when the address changes. It goes in at index 0, ahead of the
    // stretch and the open button, with stretch 1 so it takes the free width.
    if (!m_copy || m_copy->value() != url) {
        delete m_copy;
        m_copy = new kit::CopyField(url, u"預約網址"_s, m_addressRow);
        static_cast<QHBoxLayout *>(m_addressRow->layout())->insertWidget(0, m_copy, 1);
    }
    // The open button stays disabled while the store gives no address.
    m_open->setEnabled(!url.isEmpty());
    m_note->setText(m_baseEnabled ? u"顧客預約後的通知、確認規則與 LINE 預約相同。"_s
                                  : u"開放並儲存後，網址才會顯示預約頁面。"_s);
    // Revert needs edits and no running save; save also needs editing rights, which already
    // exclude a running save.
    m_revert->setEnabled(isDirty && !m_saving);
    m_save->setBusy(m_saving);
    m_save->setEnabled(isDirty && canEdit);
}

void BookingWebBlock::save()
{
    if (!m_store || !dirty() || !editable())
        return;
    const QString notice = m_notice->toPlainText().trimmed();
    // The text is cut while typing, but this check on the trimmed text still stops an over-long
    // notice from being sent.
    if (codePoints(notice) > kNoticeMax) {
        showBookingSnack(this, u"說明文字最多 500 字"_s, {}, {}, true);
        return;
    }
    // Setting m_saving before refresh() disables the switch, notice and save button for as long as
    // the request runs.
    m_saving = true;
    refresh();
    // The switch state is captured now because reset() on success overwrites m_enabled before the
    // message is chosen.
    const bool on = m_enabled;
    QPointer<BookingWebBlock> self(this);
    m_store->saveWebBooking(on, notice, this, [self, on](const core::ApiResult<core::ApiNothing> &r) {
        // The widget may be destroyed before the reply arrives. QPointer then reads null, and the
        // reply is dropped.
        if (!self)
            return;
        self->m_saving = false;
        // The unsaved-changes helper is told the outcome, so it can finish what it was waiting on.
        self->m_unsaved->finished(r.ok());
        if (r.ok()) {
            // On success, reset() re-reads the store as the new base, which clears the dirty
            // state. On failure the user's edit is kept.
            self->reset();
            showBookingSnack(self, on ? u"已開放網頁預約"_s : u"已儲存網頁預約設定"_s);
        } else {
            showBookingSnack(self, u"儲存失敗："_s + bookingErrorText(r.error()), {}, {}, true);
        }
        // m_saving is already cleared, so this refresh turns the controls back on.
        self->refresh();
    });
}

} // namespace booking
