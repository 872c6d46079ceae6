/*
 * Builds and updates the API key panel for the chosen external provider: title and status line,
 * retry, replace and remove actions, a hidden-text entry row, and a link to the provider's key
 * page. What is shown depends on the provider store's load state, the key record in m_draft.keys,
 * the owner role, and the m_replacingKey and m_keyBusy flags. refreshKeyPanel recomputes all of it
 * on every refresh. saveKey and removeKey call the provider store asynchronously, keep m_keyBusy
 * set until the answer arrives, then refresh. The key list itself reaches the draft through the
 * store's changed signal that the constructor connects.
 */
#include "features/ai/public/ai_settings_tab.h"

#include "features/ai/ai_settings_parts.h"

#include "features/ai/data/ai_enabled.h"
#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/ai_model_list.h"
#include "features/ai/ai_model_menu.h"
#include "widgets/common/meters.h"
#include "features/ai/public/ai_notice.h"
#include "features/ai/ai_usage_panel.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/slider.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/spinner.h"
#include "widgets/common/toolbar.h"

#include <QClipboard>
#include <QResizeEvent>
#include <QFontDatabase>
#include <QUrl>
#include <QGuiApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::AiProvider;
using models::AiSettings;
using theme::Role;
using theme::TextStyle;

namespace widgets {

using namespace aiform;

QWidget *AiSettingsForm::buildKeyPanel()
{
    m_keyTitle = text({}, TextStyle::titleSmall, Role::onSurface, false);
    m_keyStatus = text({}, TextStyle::bodySmall);
    // The placeholder matches one small-text line and is shown only while the store has never
    // loaded.
    m_keySkeleton = new kit::Skeleton(kKeySkeletonWidth, QFontMetrics(theme::font(TextStyle::bodySmall)).height(),
                                      theme::radius::control / 2.0);
    m_keyRetry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
    m_keyRetry->setObjectName(u"aiKeyRetry"_s);
    connect(m_keyRetry, &QAbstractButton::clicked, this, [this] {
        // Retry reloads the provider store and is visible only after a failed first load.
        if (m_providers)
            m_providers->load();
    });
    m_keyReplace = new kit::Button(u"更換"_s, kit::Button::Variant::outlined);
    m_keyReplace->setObjectName(u"aiKeyReplace"_s);
    connect(m_keyReplace, &QAbstractButton::clicked, this, [this] {
        // Replacing shows the entry row even though a key exists. refresh comes first so the row
        // is visible before the field takes focus.
        m_replacingKey = true;
        refresh();
        m_keyField->editor()->setFocus();
    });
    m_keyRemove = new kit::Button(u"移除"_s, kit::Button::Variant::text);
    m_keyRemove->setObjectName(u"aiKeyRemove"_s);
    m_keyRemove->setAccent(theme::colorOf(Role::error));
    connect(m_keyRemove, &QAbstractButton::clicked, this, [this] { removeKey(); });
    m_keyManager = new kit::StatusPill(u"只有店主可以更換"_s, StatusTone::neutral, Icon::lock);
    m_keyActions = row({m_keyRetry, m_keyReplace, m_keyRemove, m_keyManager}, theme::space::sm);

    m_keyField = new kit::TextField;
    m_keyField->setObjectName(u"aiKeyField"_s);
    m_keyField->setLeadingIcon(Icon::key);
    m_keyField->setLatinFirst(true);
    // Hidden echo plus these hints keep input methods from showing, predicting or capitalising the
    // key.
    m_keyField->editor()->setEchoMode(QLineEdit::Password);
    m_keyField->editor()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                              | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    connect(m_keyField->editor(), &QLineEdit::textEdited, this, [this] {
        // Any edit clears the last error, so a stale message does not stay under new text.
        m_keyError.clear();
        refresh();
    });
    // Pressing Enter in the field saves, the same as the save button.
    connect(m_keyField->editor(), &QLineEdit::returnPressed, this, [this] { saveKey(); });
    m_keyCancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_keyCancel->setObjectName(u"aiKeyCancel"_s);
    connect(m_keyCancel, &QAbstractButton::clicked, this, [this] {
        resetKeyInput();
        refresh();
    });
    m_keySave = new kit::Button(u"儲存並驗證"_s, kit::Button::Variant::filled, Icon::lock);
    m_keySave->setObjectName(u"aiKeySave"_s);
    connect(m_keySave, &QAbstractButton::clicked, this, [this] { saveKey(); });
    m_keyErrorText = errorText();
    // The error is capped at kErrorLines lines so a long server message cannot make the row grow
    // without end.
    m_keyErrorText->setMaximumHeight(QFontMetrics(theme::font(TextStyle::bodySmall)).lineSpacing() * kErrorLines);
    // The buttons stand beside the field, or under it on the right when narrow.
    auto *buttons = row({m_keyCancel, m_keySave}, theme::space::sm);
    m_keyRow = new QWidget;
    auto *keyLine = new QBoxLayout(QBoxLayout::LeftToRight, m_keyRow);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(theme::space::sm);
    keyLine->addWidget(column({m_keyField, m_keyErrorText}, theme::space::xs), 1);
    keyLine->addWidget(buttons, 0, Qt::AlignTop);
    // When narrow, the field and error stack above the buttons, and the buttons move to the right
    // edge.
    new WidthWatch(m_keyRow, [keyLine, buttons](int w) {
        const bool across = w >= kKeyAcross;
        setDirection(keyLine, across);
        keyLine->setAlignment(buttons, across ? Qt::AlignTop : Qt::AlignRight);
    });

    auto *link = new kit::Button({}, kit::Button::Variant::text);
    link->setObjectName(u"aiKeyLink"_s);
    auto *linkNote = text({}, TextStyle::bodySmall);
    auto *copy = new kit::IconButton(Icon::copy, u"複製網址"_s);
    // The address is read at click time from m_draft.provider, so the link follows provider
    // changes without reconnecting. Gemini gets its address and every other provider gets the
    // OpenAI one.
    const auto address = [this] { return m_draft.provider == AiProvider::gemini ? kGeminiKeys : kOpenAiKeys; };
    connect(link, &QAbstractButton::clicked, this, [this, address] { kit::openUrl(this, QUrl(address())); });
    connect(copy, &QAbstractButton::clicked, this, [this, address] {
        QGuiApplication::clipboard()->setText(address());
        showAiSnack(this, u"已複製網址"_s);
    });
    connect(this, &AiSettingsForm::refreshed, link, [this, link, linkNote] {
        const bool gemini = m_draft.provider == AiProvider::gemini;
        // The link shows the address without its scheme prefix.
        link->setText(QString(gemini ? kGeminiKeys : kOpenAiKeys).remove(u"https://"_s));
        // The address stays whole; the note beside it wraps instead.
        link->setMinimumWidth(link->sizeHint().width());
        linkNote->setText(gemini ? u"建立 API key（需要 Google 帳號）"_s
                                 : u"建立 API key（需要 OpenAI 帳號並綁定付款方式）"_s);
    });
    auto *linkRow = row({text(u"到"_s, TextStyle::bodySmall, Role::onSurfaceVariant, false), link, linkNote, copy,
                         new QWidget},
                        theme::space::xs, 4);
    auto *head = row({new kit::IconChip(Icon::key, theme::size::chip, u"ai"_s),
                      column({m_keyTitle, m_keyStatus, m_keySkeleton}, theme::space::xxs), m_keyActions},
                     theme::space::md, 1);
    auto *panel = column({head, m_keyRow, linkRow}, theme::space::md);
    panel->setObjectName(u"aiKeyPanel"_s);
    return new kit::AppCard(panel, theme::insets(theme::space::lg, theme::space::lg));
}

bool AiSettingsForm::keyButtonsBeside() const
{
    auto *line = static_cast<QBoxLayout *>(m_keyRow->layout());
    return line->direction() == QBoxLayout::LeftToRight;
}

void AiSettingsForm::resetKeyInput()
{
    // The model search belongs to the provider too, so it is cleared together with the typed key,
    // the replace mode and the error.
    m_modelQuery.clear();
    m_listSearch->editor()->setText({});
    m_keyField->setText({});
    m_replacingKey = false;
    m_keyError.clear();
}

void AiSettingsForm::refreshKeyPanel()
{
    const AiSettingsDraft &d = m_draft;
    const QString vendor = vendorOf(d.provider);
    const models::AiProviderKey key = d.keys.value(d.provider);
    // failed holds only when nothing has ever loaded, an error is stored and no load is running. A
    // retry in flight therefore shows the placeholder again instead of the error.
    const bool neverLoaded = !m_providers || !m_providers->loaded();
    const bool failed = neverLoaded && m_providers && m_providers->error() && !m_providers->loading();
    m_keyTitle->setText(vendor + u" API key"_s);
    m_keySkeleton->setVisible(neverLoaded && !failed);
    m_keyStatus->setVisible(!neverLoaded || failed);
    if (neverLoaded && !failed)
        m_keyStatus->setText({});
    else if (failed)
        m_keyStatus->setText(u"無法取得 API key 狀態："_s + *m_providers->error());
    else if (key.configured)
        m_keyStatus->setText(u"已設定 •••• "_s + key.last4
                             + (key.updatedAt ? u"　更新於 "_s + fmtAgo(key.updatedAt) : QString()));
    else
        m_keyStatus->setText(isOwner() ? u"尚未設定：貼上 API key 後按「儲存並驗證」。"_s
                                       : u"尚未設定，請店主設定 API key。"_s);
    m_keyStatus->setColor(theme::colorOf(failed ? Role::error : Role::onSurfaceVariant));
    // Replace and remove are for owners only, and only while a key is configured and the entry row
    // is not already open. Non-owners see the lock pill instead.
    const bool showOwnerActions = !failed && key.configured && !m_replacingKey && isOwner();
    m_keyRetry->setVisible(failed);
    m_keyReplace->setVisible(showOwnerActions);
    m_keyRemove->setVisible(showOwnerActions);
    m_keyReplace->setEnabled(!m_keyBusy && !saving());
    m_keyRemove->setEnabled(!m_keyBusy && !saving());
    // The remove button shows busy only during a removal. While a new key is being saved, the save
    // button is busy instead.
    m_keyRemove->setBusy(m_keyBusy && key.configured && !m_replacingKey);
    m_keyManager->setVisible(!failed && key.configured && !m_replacingKey && !isOwner());
    // The entry row needs an owner, external model support and a loaded store, and it opens when
    // no key exists or when replacing.
    m_keyRow->setVisible(isOwner() && d.extSupported() && !neverLoaded && (!key.configured || m_replacingKey));
    m_keyField->setPlaceholder(d.provider == AiProvider::gemini ? u"AIza…"_s : u"sk-…"_s);
    m_keyField->setEnabled(!m_keyBusy);
    m_keyCancel->setVisible(m_replacingKey);
    m_keyCancel->setEnabled(!m_keyBusy);
    m_keySave->setText(m_keyBusy ? u"驗證中…"_s : u"儲存並驗證"_s);
    m_keySave->setBusy(m_keyBusy);
    // An empty error string clears the error display.
    setError(m_keyErrorText, m_keyField, m_keyError.isEmpty() ? std::nullopt : std::optional<QString>(m_keyError));
}

QAbstractButton *AiSettingsForm::keySaveButton() const
{
    return m_keySave;
}

QWidget *AiSettingsForm::keyManagerPill() const
{
    return m_keyManager;
}

QString AiSettingsForm::keyStatusText() const
{
    return m_keyStatus->text();
}

QString AiSettingsForm::keyError() const
{
    return m_keyError;
}

void AiSettingsForm::saveKey()
{
    if (m_keyBusy || !m_providers)
        return;
    // Surrounding spaces are trimmed. An empty result sets an error without sending anything.
    const QString key = m_keyField->text().trimmed();
    if (key.isEmpty()) {
        m_keyError = u"請貼上 API key"_s;
        refresh();
        return;
    }
    // The provider is taken now, so the answer is matched to the provider the key was sent for
    // even if another card is chosen meanwhile.
    const QString provider = m_draft.provider;
    m_keyBusy = true;
    m_keyError.clear();
    refresh();
    QPointer<AiSettingsForm> self = this;
    m_providers->setKey(provider, key, this, [self, provider](const core::ApiResult<models::AiProviderKey> &r) {
        if (!self)
            return;
        self->m_keyBusy = false;
        if (r.ok()) {
            self->m_keyField->setText({});
            self->m_replacingKey = false;
            showAiSnack(self, vendorOf(provider) + u" API key 已驗證並儲存"_s);
        } else if (const core::ApiException *e = r.apiException()) {
            // A forbidden answer gets the owner-only text, other API errors show their own
            // message, and any other failure goes through aiErrText.
            self->m_keyError = e->isForbidden() ? u"只有店主可以設定 API key"_s : e->message;
        } else {
            self->m_keyError = core::aiErrText(r.error());
        }
        self->refresh();
    });
}

void AiSettingsForm::removeKey()
{
    if (m_keyBusy || !m_providers)
        return;
    const QString provider = m_draft.provider;
    const QString vendor = vendorOf(provider);
    QString message = u"移除後就不能使用 "_s + vendor + u" 的模型，需要時可以再重新設定。"_s;
    // If the saved main model belongs to this provider, the warning says what replaces it. With a
    // model order it is the next model in the order, otherwise the fallback setting.
    if (AiProvider::of(m_draft.base.model) == provider) {
        message = m_draft.chainSupported()
                      ? u"目前的 AI 模型是 "_s + vendor + u"。移除後 AI 無法再使用 "_s + vendor
                            + u"，會依「AI 使用順序」改用下一個模型，都無法使用時轉真人客服。建議同時改選其他模型。"_s
                      : u"目前的 AI 模型是 "_s + vendor + u"。移除後 AI 無法再使用 "_s + vendor
                            + u"，會依「外部 AI 失敗時」的設定改用 Cloudflare 免費模型或轉真人客服。建議同時改選其他模型。"_s;
    }
    QPointer<AiSettingsForm> self = this;
    showAiConfirm(
        this, message, u"移除"_s, Icon::key, u"移除 "_s + vendor + u" API key？"_s,
        [self, provider, vendor](bool yes) {
            // Declining, a closed form or a missing store ends here without a request.
            if (!yes || !self || !self->m_providers)
                return;
            self->m_keyBusy = true;
            self->refresh();
            // The vendor name is captured so the result message names the provider whose key was
            // removed.
            self->m_providers->removeKey(provider, self, [self, vendor](const core::ApiResult<core::ApiNothing> &r) {
                if (!self)
                    return;
                self->m_keyBusy = false;
                if (r.ok()) {
                    showAiSnack(self, u"已移除 "_s + vendor + u" API key"_s);
                } else {
                    const core::ApiException *e = r.apiException();
                    showAiSnack(self,
                                u"移除失敗："_s
                                    + (e && e->isForbidden() ? u"只有店主可以移除 API key"_s
                                                                     : core::aiErrText(r.error())),
                                {}, true);
                }
                self->refresh();
            });
        },
        true);
}

} // namespace widgets
