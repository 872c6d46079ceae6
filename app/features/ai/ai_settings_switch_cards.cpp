/*
 * Builds and refreshes the two cards at the top of the AI settings form. The first is the on/off
 * card, whose switch calls toggleEnabled directly. The second is the group-reply card, whose two
 * switches are bound fields of m_form that write groupReply and groupMentionOnly into m_draft. The
 * build methods only create the widgets and store them in members. refreshEnabledCard and
 * refreshGroupCard must run afterwards to set labels, tones, visibility and enabled state from
 * enabled(), the draft and saving(). workerVersionText feeds groupGateMessage, so the gate callout
 * text is built in one place.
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

QWidget *AiSettingsForm::buildEnabledCard()
{
    // The pill starts in the success state. refreshEnabledCard sets its label and tone from
    // enabled(), so this value only shows until the first refresh.
    m_enabledPill = new kit::StatusPill(u"開啟"_s, StatusTone::success);
    auto *title = text(u"AI 自動回覆"_s, TextStyle::titleMedium, Role::onSurface, false);
    m_enabledText = text({});
    // The initial checked state comes from enabled(), which prefers the store's saved settings
    // over the draft's base record.
    m_enabledSwitch = new kit::ToggleSwitch(enabled());
    m_enabledSwitch->setObjectName(u"aiEnabledSwitch"_s);
    // This switch is not registered with m_form. Toggling it therefore never marks the form dirty;
    // toggleEnabled sends the change to the store at once.
    connect(m_enabledSwitch, &QAbstractButton::clicked, this, [this](bool on) { toggleEnabled(on); });
    auto *head = row({title, m_enabledPill, new QWidget}, theme::space::sm, 2);
    m_enabledIcon = new kit::IconChip(Icon::sparkle, theme::size::chip, u"ai"_s);
    m_enabledIcon->setObjectName(u"aiEnabledIcon"_s);
    return card(row({m_enabledIcon, column({head, m_enabledText}, theme::space::xxs), m_enabledSwitch},
                    theme::space::md, 1));
}

QWidget *AiSettingsForm::buildGroupCard()
{
    auto *title = text(u"在 LINE 群組回覆"_s, TextStyle::titleMedium, Role::onSurface, false);
    m_groupPill = new kit::StatusPill(u"關閉"_s, StatusTone::neutral);
    m_groupSwitch = new kit::ToggleSwitch(false);
    m_groupSwitch->setObjectName(u"aiGroupSwitch"_s);
    // Registering the switch makes it a tracked field. Edits are copied into m_draft.groupReply,
    // and the returned binding is kept so other methods can load the saved value into the switch
    // or show a value without touching the draft.
    m_boundGroup = &m_form->add(kit::fieldOf(static_cast<QAbstractButton *>(m_groupSwitch)))
                        .onEdited([this](bool on) { m_draft.groupReply = on; });
    auto *head = row({title, m_groupPill, new QWidget}, theme::space::sm, 2);
    auto *intro = text(u"官方帳號被加進 LINE 群組或多人聊天時，是否用 AI 回答。關閉時在群組裡完全不會自動回覆。"_s);
    auto *top = row({new kit::IconChip(Icon::group, theme::size::chip, u"ai"_s),
                     column({head, intro}, theme::space::xxs), m_groupSwitch},
                    theme::space::md, 1);
    // The gate callout tells the user that group replies need a newer cloud worker. Its message
    // depends on the worker version and on isOwner(), so refreshGroupCard rewrites it on every
    // refresh.
    m_groupGate = new kit::Callout(groupGateMessage(), StatusTone::warning, Icon::systemUpdate,
                                   u"需要先把雲端客服更新到 0.11.0"_s);
    m_mentionText = text({});
    // Starts checked. The bound value from the draft's groupMentionOnly replaces this once the
    // fields are filled.
    m_mentionSwitch = new kit::ToggleSwitch(true);
    m_boundMention = &m_form->add(kit::fieldOf(static_cast<QAbstractButton *>(m_mentionSwitch)))
                          .onEdited([this](bool on) { m_draft.groupMentionOnly = on; });
    m_groupOnNote = new kit::Callout(
        u"群組裡只依知識庫回答：不走預約流程、不轉真人，也不會出現在收件匣；AI 答不出來時不回覆。AI 用量照常計算。"_s,
        StatusTone::info, Icon::info);
    m_groupOffNote = new kit::Callout(u"目前「AI 自動回覆」已關閉，群組裡也不會回覆。"_s, StatusTone::warning,
                                      Icon::pause);
    auto *mentionRow = row({column({text(u"只在被 @ 提及時回答"_s, TextStyle::titleSmall, Role::onSurface),
                                    m_mentionText},
                                   theme::space::xxs),
                            m_mentionSwitch},
                           theme::space::md, 0);
    // The mention options, the group-on note and the group-off note share one box, so hiding
    // m_mentionBox hides all three together.
    m_mentionBox = column({mentionRow, m_groupOnNote, m_groupOffNote}, theme::space::md);
    // The left margin is the chip width plus the row spacing. This lines the box up under the
    // card's title text rather than under the icon chip.
    m_mentionBox->layout()->setContentsMargins(theme::size::chip + theme::space::md, 0, 0, 0);
    m_groupCard = card(column({top, m_groupGate, m_mentionBox}, theme::space::md));
    return m_groupCard;
}

QString AiSettingsForm::workerVersionText() const
{
    // An empty version means no version was found for the worker. It is shown as the fixed
    // old-version label rather than as a blank.
    return m_draft.workerVersion.isEmpty() ? u"舊版"_s : m_draft.workerVersion;
}

QString AiSettingsForm::groupGateMessage() const
{
    // Owners are told where to update it themselves; everyone else is told to ask the owner.
    return u"目前 "_s + workerVersionText()
           + (isOwner() ? u"。可以在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s
                        : u"。請通知店主在「設定 › 雲端客服」更新。"_s);
}

QAbstractButton *AiSettingsForm::groupSwitch() const
{
    return m_groupSwitch;
}

void AiSettingsForm::refreshEnabledCard()
{
    const bool on = enabled();
    m_enabledIcon->setIcon(on ? Icon::sparkle : Icon::pause);
    m_enabledPill->setLabel(on ? u"開啟"_s : u"關閉"_s);
    m_enabledPill->setTone(on ? StatusTone::success : StatusTone::neutral);
    m_enabledText->setText(
        on ? u"顧客的問題由 AI 依系統風格指令與知識庫回覆，不確定就轉真人。開關會立即生效，客服頁右上角也可以切換。"_s
           : u"AI 不會自動回答顧客，顧客的訊息會留在收件匣等你回覆；歡迎詞、轉真人訊息與預約流程照常運作。"_s);
    m_enabledSwitch->setChecked(on);
    // Whether the user may toggle is decided from the workspace. The switch is also disabled while
    // a toggle request is in flight, so a second click cannot start another request before the
    // first one answers.
    const bool mayToggle = core::canToggleAi(ws());
    m_enabledSwitch->setEnabled(mayToggle && !m_toggling);
    m_enabledSwitch->setToolTip(mayToggle ? u"立即生效"_s
                                          : u"只有可以修改 AI 設定的人（店主、店長）能開關 AI 客服"_s);
}

void AiSettingsForm::refreshGroupCard()
{
    const AiSettingsDraft &d = m_draft;
    const bool on = enabled();
    // When the worker lacks group support, the pill and mention box hide and the gate callout
    // shows in their place.
    const bool group = d.groupSupported();
    m_groupPill->setVisible(group);
    m_groupPill->setLabel(d.groupReply ? u"開啟"_s : u"關閉"_s);
    m_groupPill->setTone(d.groupReply ? StatusTone::success : StatusTone::neutral);
    // The switch shows "on" only when group replies are both supported and set. For example, a
    // draft with groupReply true on an older worker shows the switch off and disabled.
    m_boundGroup->show(group && d.groupReply);
    m_groupSwitch->setEnabled(group && !saving());
    m_groupGate->setVisible(!group);
    static_cast<kit::Callout *>(m_groupGate)->setMessage(groupGateMessage());
    // The mention settings matter only when group replies are supported and switched on.
    m_mentionBox->setVisible(group && d.groupReply);
    m_boundMention->show(d.groupMentionOnly);
    m_mentionSwitch->setEnabled(group && !saving());
    m_mentionText->setText(d.groupMentionOnly ? u"群組裡有人 @官方帳號 時才回答，其他聊天不打擾。"_s
                                              : u"群組裡每一則文字訊息都會由 AI 判斷並回答，聊天熱絡的群組會用掉較多額度。"_s);
    // Exactly one of the two notes shows. The choice follows the live on/off state, not anything
    // in the draft.
    m_groupOnNote->setVisible(on);
    m_groupOffNote->setVisible(!on);
}

} // namespace widgets
