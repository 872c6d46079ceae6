/*
 * Edits one store settings document across the shop, reply rules, auto reply, notify and LINE
 * cards. The text inputs are made once and bound to an EditorForm. The form's callbacks drive
 * saving, the dirty check, validation and revert. Loading runs in a chain: maybeLoad calls load,
 * load calls apply, and apply is followed by loadHours and loadStaff. render rebuilds nothing; it
 * only shows or hides widgets made lazily, chosen by workspace and load state. An unsaved-changes
 * bar lives on a host widget, and its visibility is queued for after focus, show or hide changes.
 */
#include "features/settings/store_settings_section.h"

#include "core/worker_api.h"
#include "features/settings/data/store_settings_api.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/unsaved_changes.h"
#include "widgets/common/message_field.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/settings/store_inputs.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace settings {

namespace {

// This is the bar's normal text. kFixFields or a save error replaces it until the next edit.
const QString kBarText = u"店家設定有尚未儲存的變更"_s;
const QString kFixFields = u"請先修正標示為紅色的欄位"_s;

// Adapts a profile input to the form through three parts: a getter, a setter, and a hook that
// calls the form's change callback on each edited signal.
kit::FieldWidget<QString> fieldOf(StoreProfileInput *input)
{
    return {input, [input] { return input->text(); }, [input](const QString &v) { input->setText(v); },
            [input](QObject *ctx, std::function<void()> changed) {
                QObject::connect(input, &StoreProfileInput::edited, ctx, std::move(changed));
            }};
}

// An id list shown twice (the older form's input and its twin in the newer
// form's advanced row): both show what either was given.
kit::FieldWidget<QString> fieldOf(booking::LineUserIdsField *a, booking::LineUserIdsField *b)
{
    // Reads come only from a, because the change hook below keeps b equal to a.
    return {a, [a] { return a->text(); },
            [a, b](const QString &v) {
                a->setText(v);
                b->setText(v);
            },
            [a, b](QObject *ctx, std::function<void()> changed) {
                // The flag stops the echo. Copying text into the twin fires the twin's
                // textChanged, and that nested call returns at once. So a single keystroke reports
                // changed() once, not twice.
                auto syncing = std::make_shared<bool>(false);
                const auto follow = [syncing, changed](booking::LineUserIdsField *from, booking::LineUserIdsField *to) {
                    if (*syncing)
                        return;
                    // The twin is written only when the texts differ, which avoids an extra
                    // textChanged when both already match.
                    if (to->text() != from->text()) {
                        *syncing = true;
                        to->setText(from->text());
                        *syncing = false;
                    }
                    changed();
                };
                QObject::connect(a, &booking::LineUserIdsField::textChanged, ctx, [follow, a, b] { follow(a, b); });
                QObject::connect(b, &booking::LineUserIdsField::textChanged, ctx, [follow, a, b] { follow(b, a); });
            }};
}

} // namespace

// Builds the inputs and the form first, then the bar, then the first render. Everything after that
// reacts to the workspace and to focus signals.
StoreSettingsSection::StoreSettingsSection(core::WorkspaceController *ws, const QSet<StoreCard> &cards,
                                           bool blockAbove, QWidget *barHost, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_cards(cards), m_blockAbove(blockAbove), m_barHost(barHost)
{
    setObjectName(u"storeSettingsSection"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_content->setObjectName(u"storeContent"_s);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    outer->addWidget(m_content);

    // The text inputs exist from the start, so that what is typed lives as
    // long as the editor, whichever cards show.
    makeInputs();
    bindForm();

    // With no host, no bar is made, and syncBar returns at once.
    if (m_barHost)
        makeBar();
    // The four store entries show this one editor with its working copy.
    m_form->unsaved()->setKeptFor({u"settings.shop"_s, u"settings.replyRules"_s, u"line.autoReply"_s, u"settings.notify"_s});

    // A dialog or a page opening over the section, or closing, moves the bar.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { scheduleBarSync(); });
    // Both signals only queue a sync, so a burst of focus changes gives one bar update.
    connect(qApp, &QApplication::focusChanged, this, [this] { scheduleBarSync(); });

    // Each workspace change may start the first load, for example when the workspace becomes
    // deployed, and redraws for the new loaded or deployed state.
    if (m_ws)
        connect(m_ws, &core::WorkspaceController::changed, this, [this] {
            maybeLoad();
            render();
        });
    render();
    // Queued to the event loop, so the first load starts only after construction and the caller's
    // setup have run.
    QMetaObject::invokeMethod(this, [this] { maybeLoad(); }, Qt::QueuedConnection);
}

void StoreSettingsSection::makeInputs()
{
    m_name = new StoreProfileInput(u"店家名稱"_s, Icon::store, this);
    m_name->setObjectName(u"storeName"_s);
    m_name->field()->setMaxLetters(kMaxName);
    m_phone = new StoreProfileInput(u"聯絡電話"_s, Icon::contactCard, this);
    m_phone->setObjectName(u"storePhone"_s);
    m_phone->field()->setPlaceholder(u"例如02-2345-6789"_s);
    // Allows only digits, plus, minus, parentheses, space and hash. Any other character is refused
    // as it is typed.
    m_phone->field()->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9+\\-() #]*"_s), m_phone));
    m_phone->field()->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = new StoreProfileInput(u"地址"_s, Icon::route, this);
    m_address->setObjectName(u"storeAddress"_s);
    m_map = new StoreProfileInput(u"地圖連結"_s, Icon::share, this);
    m_map->setObjectName(u"storeMapUrl"_s);
    m_map->field()->setPlaceholder(u"https://maps.app.goo.gl/…"_s);
    m_map->field()->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // All three message fields share one limit and one placeholder, and differ only in object
    // name.
    const auto message = [this](const QString &name) {
        auto *input = new kit::MessageField(kMaxMessage, letterCounting(), this);
        input->setPlaceholder(u"輸入要自動傳送的文字"_s);
        input->setObjectName(name);
        return input;
    };
    m_greeting = message(u"storeGreeting"_s);
    m_handoffMsg = message(u"storeHandoffMessage"_s);
    m_fallbackMsg = message(u"storeFallbackMessage"_s);
    // Each id list uses the limit kMaxIds, which valid() also checks.
    const auto idField = [this](const QString &label, const QString &help, Icon icon, const QString &name) {
        booking::LineUserIdsField::Options o;
        o.label = label;
        o.maximum = kMaxIds;
        o.help = help;
        o.icon = icon;
        auto *field = new booking::LineUserIdsField(o, this);
        field->setObjectName(name);
        return field;
    };
    m_handoffIds = idField(u"轉真人通知名單"_s,
                           u"顧客要求真人客服、或 AI 無法回答而轉為「待人工」時，傳 LINE 通知給這些人（同一則對話 10 分鐘內只通知一次）。"_s,
                           Icon::supportAgent, u"storeHandoffIds"_s);
    m_bookingIds = idField(u"預約通知名單"_s,
                           u"顧客在 LINE 新增預約、取消或改期時通知這些人。在 App 後台自己建立的預約不會通知這份名單。"_s,
                           Icon::event, u"storeBookingIds"_s);
    m_advHandoffIds = idField(u"轉真人通知：其他收件者"_s, {}, Icon::supportAgent, u"storeAdvHandoffIds"_s);
    m_advBookingIds = idField(u"預約通知：其他收件者"_s, {}, Icon::event, u"storeAdvBookingIds"_s);
    // Every input starts hidden. The build functions for the cards place and show the inputs each
    // card needs.
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_phone, m_address, m_map, m_greeting, m_handoffMsg,
                                                       m_fallbackMsg, m_handoffIds, m_bookingIds, m_advHandoffIds,
                                                       m_advBookingIds})
        w->hide();
}

// The editor's fields, each bound to its input.
void StoreSettingsSection::bindForm()
{
    // There are four callbacks: start a save, report dirty, report valid, and revert. Revert
    // re-applies the last applied document and does nothing before the first load.
    m_form = new kit::EditorForm(this, {[this] { return startSave(); }, [this] { return dirty(); },
                                        [this] { return valid(); },
                                        [this] {
                                            if (m_applied)
                                                apply(*m_applied);
                                        }});
    // The bound handles are kept so that apply can load the document's values into each field.
    m_boundName = &m_form->add(fieldOf(m_name));
    m_boundPhone = &m_form->add(fieldOf(m_phone));
    m_boundAddress = &m_form->add(fieldOf(m_address));
    m_boundMap = &m_form->add(fieldOf(m_map));
    m_boundGreeting = &m_form->add(kit::fieldOf(m_greeting));
    m_boundHandoffMsg = &m_form->add(kit::fieldOf(m_handoffMsg));
    m_boundFallbackMsg = &m_form->add(kit::fieldOf(m_fallbackMsg));
    // Each id list binds two inputs as one field, so the older input and its advanced twin share
    // one value in the form.
    m_boundHandoffIds = &m_form->add(fieldOf(m_handoffIds, m_advHandoffIds));
    m_boundBookingIds = &m_form->add(fieldOf(m_bookingIds, m_advBookingIds));
    connect(m_form, &kit::EditorForm::edited, this, &StoreSettingsSection::edited);
    // After a refused save, fields show their errors and the bar asks the user to fix them. The
    // next edit clears the message.
    connect(m_form, &kit::EditorForm::refused, this, [this] {
        m_showFieldErrors = true;
        m_barMessage = kFixFields;
        render();
    });
}

// The unsaved-changes bar over the host.
void StoreSettingsSection::makeBar()
{
    // The bar is parented to the host, not to this section, so it can draw over the whole page.
    m_bar = new kit::UnsavedBar(kBarText, u"儲存變更"_s, m_barHost);
    m_bar->setObjectName(u"storeUnsavedBar"_s);
    m_bar->setMessageLines(2);
    if (auto *discardButton = qobject_cast<kit::Button *>(m_bar->revertButton()))
        discardButton->setText(u"捨棄"_s);
    connect(m_bar, &kit::UnsavedBar::revertRequested, this, [this] { discard(); });
    connect(m_bar, &kit::UnsavedBar::saveRequested, this, [this] { save(); });
}

StoreSettingsSection::~StoreSettingsSection()
{
    // The focus leaving the children destroyed after this body would call
    // into a section that is gone.
    disconnect(qApp, nullptr, this, nullptr);
    // The bar lives on the host, which may outlive the section.
    delete m_bar;
}

kit::UnsavedBar *StoreSettingsSection::bar() const
{
    return m_bar.data();
}

core::WorkerApi *StoreSettingsSection::api()
{
    // Made on first use and owned by this section, so all loads and saves share one client.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return m_api;
}

void StoreSettingsSection::setCards(const QSet<StoreCard> &cards)
{
    // The old set is kept to spot cards that were just added.
    const QSet<StoreCard> before = m_cards;
    m_cards = cards;
    // Before the first load these fetches are skipped, because load's callback runs them itself.
    // After loading, adding the shop card fetches hours and adding the notify card fetches staff.
    if (m_applied) {
        if (cards.contains(StoreCard::shop) && !before.contains(StoreCard::shop))
            loadHours();
        if (cards.contains(StoreCard::notify) && !before.contains(StoreCard::notify))
            loadStaff();
    }
    render();
}

kit::TextField *StoreSettingsSection::nameField() const
{
    return m_name->field();
}

kit::TextField *StoreSettingsSection::phoneField() const
{
    return m_phone->field();
}

kit::TextField *StoreSettingsSection::addressField() const
{
    return m_address->field();
}

kit::TextField *StoreSettingsSection::mapField() const
{
    return m_map->field();
}

kit::ToggleSwitch *StoreSettingsSection::visibilitySwitch(const QString &key) const
{
    if (key == "name"_L1)
        return m_name->switchButton();
    if (key == "phone"_L1)
        return m_phone->switchButton();
    if (key == "address"_L1)
        return m_address->switchButton();
    if (key == "map_url"_L1)
        return m_map->switchButton();
    // This stays null until the shop card has built its hours switch.
    if (key == "hours"_L1)
        return m_hoursSwitch;
    return nullptr;
}

booking::LineUserIdsField *StoreSettingsSection::handoffIds() const
{
    // In the roster form the advanced twin is the one shown, so callers get the visible input.
    // Both twins hold the same text either way.
    return rosterForm() ? m_advHandoffIds : m_handoffIds;
}

booking::LineUserIdsField *StoreSettingsSection::bookingIds() const
{
    return rosterForm() ? m_advBookingIds : m_bookingIds;
}

kit::ToggleSwitch *StoreSettingsSection::notifyResourceSwitch() const
{
    return rosterForm() ? m_newResourceSwitch : m_oldResourceSwitch;
}

kit::ToggleSwitch *StoreSettingsSection::aiAlertSwitch() const
{
    return rosterForm() ? m_newAiSwitch : m_oldAiSwitch;
}

// --- derived ---

StoreSettings StoreSettingsSection::workingFrom(const StoreSettings &d)
{
    // Shapes a document the same way current() reads the inputs: trimmed text and ids passed
    // through lineIdsForEditing. The saved copy and the working copy can then be compared field by
    // field.
    StoreSettings w;
    w.shop.name = d.shop.name.trimmed();
    w.shop.phone = d.shop.phone.trimmed();
    w.shop.address = d.shop.address.trimmed();
    w.shop.mapUrl = d.shop.mapUrl.trimmed();
    w.shop.visible = d.shop.visible;
    w.autoReply.enabled = d.autoReply.enabled;
    w.autoReply.greeting = d.autoReply.greeting.trimmed();
    w.autoReply.handoffMessage = d.autoReply.handoffMessage.trimmed();
    w.autoReply.fallbackMessage = d.autoReply.fallbackMessage.trimmed();
    w.autoReply.skipKeywords = d.autoReply.skipKeywords;
    w.notify.handoffUserIds = booking::lineIdsForEditing(d.notify.handoffUserIds);
    w.notify.bookingUserIds = booking::lineIdsForEditing(d.notify.bookingUserIds);
    w.notify.notifyResource = d.notify.notifyResource;
    w.notify.aiAlert = d.notify.aiAlert;
    w.raw = d.raw;
    return w;
}

StoreSettings StoreSettingsSection::current() const
{
    StoreSettings w;
    w.shop.name = m_name->text().trimmed();
    w.shop.phone = m_phone->text().trimmed();
    w.shop.address = m_address->text().trimmed();
    w.shop.mapUrl = m_map->text().trimmed();
    w.shop.visible = m_visibility;
    w.autoReply.enabled = m_autoReplyOn;
    w.autoReply.greeting = m_greeting->text().trimmed();
    w.autoReply.handoffMessage = m_handoffMsg->text().trimmed();
    w.autoReply.fallbackMessage = m_fallbackMsg->text().trimmed();
    // Keywords are written only when the loaded document had a keyword list. Otherwise the field
    // stays unset, as in the document.
    if (m_applied && m_applied->autoReply.skipKeywords)
        w.autoReply.skipKeywords = m_keywords;
    w.notify.handoffUserIds = m_handoffIds->text();
    w.notify.bookingUserIds = m_bookingIds->text();
    w.notify.notifyResource = m_notifyResource;
    w.notify.aiAlert = m_aiAlert;
    // The document's raw part is carried over untouched, so fields this editor does not show go
    // back with the save.
    if (m_applied)
        w.raw = m_applied->raw;
    return w;
}

StoreSettingsChanges StoreSettingsSection::changes() const
{
    // Before a load, or before the baseline is taken, there is nothing to compare, so the result
    // is empty.
    if (!m_applied || !m_savedCopy)
        return {};
    return StoreSettingsChanges::between(current(), *m_savedCopy, m_closeHours, m_savedCloseHours);
}

std::optional<QString> StoreSettingsSection::mapUrlError() const
{
    const QString url = m_map->text().trimmed();
    if (url.isEmpty() || url.startsWith("https://"_L1) || url.startsWith("http://"_L1))
        return std::nullopt;
    return u"請輸入完整網址（以 https:// 開頭）"_s;
}

bool StoreSettingsSection::valid() const
{
    // Only the older id inputs are checked. The twin sync keeps the advanced inputs equal to them.
    return !mapUrlError() && !booking::LineUserIds::validate(m_handoffIds->text(), kMaxIds)
           && !booking::LineUserIds::validate(m_bookingIds->text(), kMaxIds);
}

bool StoreSettingsSection::rosterForm() const
{
    // This needs a loaded document that supports notify, and a workspace with staff support.
    // Before load it is always false.
    return m_applied && m_applied->supportsNotify() && core::staffSupported(m_ws);
}

bool StoreSettingsSection::hasLegacyIds() const
{
    const bool inDocument = m_applied
                            && (!m_applied->notify.handoffUserIds.trimmed().isEmpty()
                                || !m_applied->notify.bookingUserIds.trimmed().isEmpty());
    // Ids count whether they are in the loaded document or only typed into the inputs so far.
    return inDocument || !m_handoffIds->text().trimmed().isEmpty() || !m_bookingIds->text().trimmed().isEmpty();
}

// --- loading ---

void StoreSettingsSection::maybeLoad()
{
    // Loads only for a deployed workspace.
    if (!m_ws || !m_ws->workspace() || !m_ws->workspace()->deployed())
        return;
    // A failed load is not retried here on workspace changes. Only the retry button calls load
    // again.
    if (m_applied || m_loading || m_loadError)
        return;
    load();
    loadLine();
}

void StoreSettingsSection::load()
{
    if (!m_ws)
        return;
    // Clearing the error while m_applied is still empty turns the error callout back into the
    // placeholder during the retry.
    m_loading = true;
    m_loadError.reset();
    render();
    StoreSettingsApi(api()).load(this, [this](const core::ApiResult<StoreSettings> &r) {
        m_loading = false;
        if (r.ok())
            apply(r.value());
        else
            m_loadError = r.errorText();
        render();
        // Hours and staff are fetched only after a successful load, because both checks read the
        // applied document or the card set.
        if (m_applied && !m_loadError) {
            loadHours();
            loadStaff();
        }
    });
}

void StoreSettingsSection::loadHours()
{
    // A 404 not_found earlier sets m_previewMissing, and after that no more hours requests are
    // sent for this section.
    if (!m_applied || !m_applied->supportsShopHours() || m_previewMissing || m_hoursLoading)
        return;
    m_hoursLoading = true;
    m_hoursError.reset();
    render();
    StoreSettingsApi(api()).hoursPreview(this, [this](const core::ApiResult<HoursPreview> &r) {
        m_hoursLoading = false;
        if (r.ok()) {
            m_hours = r.value();
        } else if (const core::ApiException *e = r.apiException();
                   e && e->status == 404 && e->error == "not_found"_L1) {
            m_previewMissing = true;
        } else {
            m_hoursError = r.errorText();
        }
        render();
    });
}

void StoreSettingsSection::loadStaff()
{
    // Staff is fetched only while the notify card is in the set and the workspace supports staff.
    if (!m_cards.contains(StoreCard::notify) || !core::staffSupported(m_ws) || m_staffLoading)
        return;
    m_staffLoading = true;
    m_staffError.reset();
    render();
    core::StaffApi(api()).list(this, [this](const core::ApiResult<QList<core::StaffMember>> &r) {
        m_staffLoading = false;
        if (r.ok())
            m_staff = r.value();
        else
            m_staffError = core::staffErrorText(r.error());
        render();
    });
}

void StoreSettingsSection::loadLine()
{
    if (!m_ws)
        return;
    // This request is separate from the settings load, and its error never blocks the cards.
    m_lineLoading = true;
    m_lineError.reset();
    render();
    StoreSettingsApi(api()).lineStatus(this, [this](const core::ApiResult<models::LineStatus> &r) {
        m_lineLoading = false;
        if (r.ok())
            m_line = r.value();
        else
            m_lineError = r.errorText();
        render();
    });
}

// --- editing ---

void StoreSettingsSection::apply(const StoreSettings &d)
{
    // Stores the document, loads every bound input, and resets the toggles, keywords and hours to
    // it.
    m_applied = d;
    m_boundName->load(d.shop.name);
    m_boundPhone->load(d.shop.phone);
    m_boundAddress->load(d.shop.address);
    m_boundMap->load(d.shop.mapUrl);
    m_visibility = d.shop.visible;
    m_boundGreeting->load(d.autoReply.greeting);
    m_boundHandoffMsg->load(d.autoReply.handoffMessage);
    m_boundFallbackMsg->load(d.autoReply.fallbackMessage);
    m_autoReplyOn = d.autoReply.enabled;
    m_keywords = d.autoReply.skipKeywords.value_or(QStringList());
    m_keywordError.reset();
    m_boundHandoffIds->load(booking::lineIdsForEditing(d.notify.handoffUserIds));
    m_boundBookingIds->load(booking::lineIdsForEditing(d.notify.bookingUserIds));
    m_notifyResource = d.notify.notifyResource;
    m_aiAlert = d.notify.aiAlert;
    m_closeHours = d.autoCloseHours();
    m_savedCloseHours = m_closeHours;
    // The baseline is read back from the inputs after loading, so it holds the same trimming and
    // id form as later reads of current().
    m_savedCopy = current();
    m_showFieldErrors = false;
    m_barMessage.reset();
}

void StoreSettingsSection::edited()
{
    // Any edit drops a fix-fields or save-failure message, so the bar goes back to kBarText.
    m_barMessage.reset();
    render();
}

void StoreSettingsSection::setVisibility(const ShopVisibility &visibility)
{
    m_visibility = visibility;
    edited();
}

void StoreSettingsSection::setAutoReplyOn(bool on)
{
    m_autoReplyOn = on;
    edited();
}

void StoreSettingsSection::setNotifyResource(bool on)
{
    m_notifyResource = on;
    edited();
}

void StoreSettingsSection::setAiAlert(bool on)
{
    m_aiAlert = on;
    edited();
}

void StoreSettingsSection::setAutoCloseHours(int hours)
{
    m_closeHours = hours;
    edited();
}

bool StoreSettingsSection::saving() const
{
    return m_form->saving();
}

void StoreSettingsSection::discard()
{
    // Does nothing before the first load. Afterwards the form's revert calls apply again with the
    // last applied document.
    if (m_applied)
        m_form->revert();
}

void StoreSettingsSection::save()
{
    m_form->save();
}

bool StoreSettingsSection::startSave()
{
    // The changes are measured before the request goes out. The sent snapshot and hours are
    // compared again when the reply arrives.
    const StoreSettingsChanges unsaved = changes();
    // What was sent, to tell edits made while the save runs.
    const StoreSettings sent = current();
    const int sentHours = m_closeHours;
    m_barMessage.reset();
    render();
    StoreSettingsApi(api()).save(unsaved, sent, this, [this, sent, sentHours](const core::ApiResult<StoreSettings> &r) {
        // The form is told the result first, so the form's own saving state ends before the bar
        // redraws.
        m_form->finished(r.ok());
        if (!r.ok()) {
            m_barMessage = u"儲存失敗："_s + r.errorText();
            render();
            return;
        }
        const StoreSettings &document = r.value();
        // Example: the user saves "A", then types "B" while the request runs. current() no longer
        // writes the same as sent, so the inputs keep "B" and stay dirty against the new baseline.
        const bool editedMeanwhile = !current().writesSameAs(sent) || m_closeHours != sentHours;
        if (editedMeanwhile) {
            // What was typed during the save stays in the working copy and
            // stays unsaved; only the saved side moves on.
            m_applied = document;
            m_savedCopy = workingFrom(document);
            m_savedCloseHours = document.autoCloseHours();
        } else {
            // With no edits meanwhile, the returned document replaces the inputs, so values the
            // server normalised appear on screen.
            apply(document);
        }
        render();
        // An earlier notice is hidden first, so quick saves do not stack notices.
        kit::hideFloatingNotice(this);
        kit::NoticeOptions options;
        options.durationMs = kNoticeMs;
        options.icon = Icon::checkCircle;
        kit::showFloatingNotice(this, u"已儲存店家設定"_s, options);
    });
    // Always true: the form counts the save as started, and the callback above reports how it
    // ended.
    return true;
}

// --- the bar ---

bool StoreSettingsSection::topmost() const
{
    QWidget *window = this->window();
    // Any modal other than this section's own window covers the section.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window)
        return false;
    // A page pushed over the window's content covers the branch that holds us.
    const QWidget *branch = this;
    // This climbs to the widget directly under the window that holds this section.
    while (branch->parentWidget() && branch->parentWidget() != window)
        branch = branch->parentWidget();
    // The loop stops here only when the section has no parent, which makes it its own window.
    // Nothing can lie above it then.
    if (branch == window)
        return true;
    const QObjectList &siblings = window->children();
    const qsizetype at = siblings.indexOf(const_cast<QWidget *>(branch));
    // Children listed later are drawn above earlier ones. A visible later sibling that covers the
    // whole branch, and does not pass mouse events through, hides the section.
    for (qsizetype i = at + 1; i < siblings.size(); ++i) {
        auto *w = qobject_cast<QWidget *>(siblings[i]);
        if (w && !w->isWindow() && w->isVisible() && w->geometry().contains(branch->geometry())
            && !w->testAttribute(Qt::WA_TransparentForMouseEvents))
            return false;
    }
    return true;
}

bool StoreSettingsSection::barWanted() const
{
    // A hidden section is one the shell paused.
    return dirty() && isVisible() && topmost();
}

void StoreSettingsSection::syncBar()
{
    // Cleared first, so a sync requested while this runs queues a new one.
    m_barSyncQueued = false;
    if (!m_bar)
        return;
    m_bar->setMessage(m_barMessage.value_or(kBarText));
    m_bar->setErrorShown(m_barMessage.has_value());
    m_bar->setSaving(saving());
    const bool wanted = barWanted();
    // Raised only when it first appears, which puts it above widgets added to the host since then.
    if (wanted && !m_bar->shown())
        m_bar->raise();
    m_bar->setShown(wanted);
}

void StoreSettingsSection::scheduleBarSync()
{
    // Many requests in one pass of the event loop give a single zero-delay sync.
    if (m_barSyncQueued)
        return;
    m_barSyncQueued = true;
    // After the frame: a dialog that is closing is gone by then.
    QTimer::singleShot(0, this, [this] { syncBar(); });
}

bool StoreSettingsSection::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // Showing, hiding or reparenting changes isVisible or topmost, so the bar is checked
        // again.
        scheduleBarSync();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// --- drawing ---

void StoreSettingsSection::render()
{
    // The state picks one view. Not loaded, or deployed with no document and no error:
    // placeholder. Loaded and not deployed: notice. Deployed with an error and no document: error
    // box. Deployed with a document: cards.
    const bool loaded = m_ws && m_ws->loaded();
    const bool deployed = m_ws && m_ws->workspace() && m_ws->workspace()->deployed();
    const bool showPlaceholder = !loaded || (deployed && !m_applied && !m_loadError);
    const bool showNotDeployed = loaded && !deployed;
    const bool showError = loaded && deployed && !m_applied && m_loadError;
    const bool showCards = loaded && deployed && m_applied;

    // Each view is made the first time it is needed and only toggled after that.
    if (showPlaceholder && !m_placeholder) {
        m_placeholder = new QWidget(m_content);
        m_placeholder->setObjectName(u"storePlaceholder"_s);
        auto *col = new QVBoxLayout(m_placeholder);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::xl);
        col->addWidget(new kit::SkeletonCard(3, 160, m_placeholder));
        col->addWidget(new kit::SkeletonCard(2, 120, m_placeholder));
        m_column->addWidget(m_placeholder);
    }
    if (m_placeholder)
        m_placeholder->setVisible(showPlaceholder);

    if (showNotDeployed && !m_notDeployed) {
        m_notDeployed = new kit::Callout(
            u"完成工作台的「開始設定」部署雲端客服後，就能在這裡設定店家資訊、自動回覆與 LINE 官方帳號。"_s,
            StatusTone::info, Icon::cloudOff, {}, nullptr, m_content);
        m_notDeployed->setObjectName(u"storeNotDeployed"_s);
        m_column->addWidget(m_notDeployed);
    }
    if (m_notDeployed)
        m_notDeployed->setVisible(showNotDeployed);

    if (showError && !m_errorBox) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
        retry->setObjectName(u"storeRetry"_s);
        // Retry calls load directly, past maybeLoad's check of the stored error.
        connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
        auto *callout = new kit::Callout(QString(), StatusTone::danger, Icon::error, u"無法載入店家設定"_s, retry,
                                         m_content);
        callout->setObjectName(u"storeLoadError"_s);
        m_errorBox = callout;
        m_column->addWidget(m_errorBox);
    }
    if (m_errorBox) {
        // m_errorBox is always the callout made above, so the cast holds. Its text follows the
        // latest error.
        static_cast<kit::Callout *>(m_errorBox)->setMessage(m_loadError.value_or(QString()));
        m_errorBox->setVisible(showError);
    }

    if (showCards && !m_cardsBox) {
        m_cardsBox = new QWidget(m_content);
        m_cardsBox->setObjectName(u"storeCards"_s);
        m_cardsColumn = new QVBoxLayout(m_cardsBox);
        m_cardsColumn->setContentsMargins(0, 0, 0, kBottomRoom);
        m_cardsColumn->setSpacing(0);
        m_column->addWidget(m_cardsBox);
    }
    if (m_cardsBox) {
        m_cardsBox->setVisible(showCards);
        if (showCards) {
            // Builds a card the first time its StoreCard is in the set, shows or hides it by the
            // set, and redraws it only while it shows.
            const auto place = [this](StoreCard card, QWidget *&slot, QWidget *(StoreSettingsSection::*build)(),
                                      void (StoreSettingsSection::*draw)()) {
                const bool wanted = m_cards.contains(card);
                if (wanted && !slot) {
                    slot = (this->*build)();
                    // Cards keep the order of StoreCard whatever order they were made in.
                    int at = 0;
                    // Counts the built cards listed before this one that are already in the
                    // column. Example: with shop and notify built, a new reply rules card counts
                    // shop only and goes in at 1, before notify.
                    for (QWidget *w : {m_shopCard, m_replyCard, m_autoCard, m_notifyCard, m_lineCard}) {
                        if (w == slot)
                            break;
                        if (w && m_cardsColumn->indexOf(w) >= 0)
                            ++at;
                    }
                    m_cardsColumn->insertWidget(at, slot);
                }
                if (slot) {
                    slot->setVisible(wanted);
                    if (wanted)
                        (this->*draw)();
                }
            };
            place(StoreCard::shop, m_shopCard, &StoreSettingsSection::buildShopCard,
                  &StoreSettingsSection::renderShopCard);
            place(StoreCard::replyRules, m_replyCard, &StoreSettingsSection::buildReplyRulesCard,
                  &StoreSettingsSection::renderReplyRulesCard);
            place(StoreCard::autoReply, m_autoCard, &StoreSettingsSection::buildAutoReplyCard,
                  &StoreSettingsSection::renderAutoReplyCard);
            place(StoreCard::notify, m_notifyCard, &StoreSettingsSection::buildNotifyCard,
                  &StoreSettingsSection::renderNotifyCard);
            place(StoreCard::line, m_lineCard, &StoreSettingsSection::buildLineCard,
                  &StoreSettingsSection::renderLineCard);
        }
    }
    // Every render queues a bar sync, since dirty or saving may have changed, and then signals
    // that drawing is done.
    scheduleBarSync();
    Q_EMIT rendered();
}

} // namespace settings
