// The LINE notification and LINE connection cards of the store editor.
#include "features/settings/store_settings_section.h"

#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"
#include "features/settings/store_cards_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace settings {

namespace {

// Avatar size in pixels inside a member chip.
constexpr int kAvatar = 22;
// Corner radius of the empty-list box.
constexpr int kEmptyRadius = 10;

// A lightly filled box with rounded corners around a muted text.
class EmptyBox : public QWidget
{
public:
    EmptyBox(const QString &text, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"storeRecipientsEmpty"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::sm);
        auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        t->setWordWrap(true);
        row->addWidget(t);
    }

protected:
    // Paints only the rounded fill with no outline; the muted text comes from the layout.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::scheme().surfaceContainerLow);
        p.drawRoundedRect(QRectF(rect()), kEmptyRadius, kEmptyRadius);
    }
};

// One member in a recipient list.
class MemberChip : public QWidget
{
public:
    // The resource name shows only when asked for, non-empty and different from the label; a
    // member labelled "Amy" whose resource is also "Amy" gets no second text.
    MemberChip(const core::StaffMember &m, bool showResource, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"storeRecipient"_s);
        auto *row = new QHBoxLayout(this);
        // The 3-pixel margins keep the avatar tight against the chip's rounded left end.
        row->setContentsMargins(3, 3, theme::space::md, 3);
        row->setSpacing(theme::space::sm);
        row->addWidget(new kit::ContactAvatar(m.label(), m.pictureUrl, kAvatar, this));
        auto *name = new kit::Text(m.label(), theme::TextStyle::labelLarge, theme::Role::onSurface, this);
        name->setObjectName(u"storeRecipientName"_s);
        row->addWidget(name);
        if (showResource && !m.resourceName.isEmpty() && m.resourceName != m.label()) {
            auto *res = new kit::Text(u"人員："_s + m.resourceName, theme::TextStyle::bodySmall,
                                      theme::Role::onSurfaceVariant, this);
            res->setObjectName(u"storeRecipientResource"_s);
            row->addWidget(res);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(theme::AppTheme::scheme().surfaceContainerLow);
        // The half-pixel inset puts the 1-pixel pen on pixel centres; a radius of half the height
        // gives fully round ends.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// Any positive count reads as "n 位員工" in the success tone; zero switches to a neutral "沒有人".
void countPill(kit::StatusPill *pill, qsizetype n)
{
    if (n > 0) {
        pill->setLabel(QString::number(n) + u" 位員工"_s);
        pill->setTone(StatusTone::success);
    } else {
        pill->setLabel(u"沒有人"_s);
        pill->setTone(StatusTone::neutral);
    }
}

kit::Text *subHeading(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, parent);
    // Same style as the constructor's, with the weight raised to 600.
    t->setTextStyle(theme::TextStyle::labelMedium, 0, 600);
    return t;
}

QWidget *ruled(QWidget *child)
{
    // Every ruled row in this file is built this way: the child goes second in a
    // kit::SettingsGroup after an empty widget.
    return new kit::SettingsGroup({new QWidget, child});
}

} // namespace

QWidget *StoreSettingsSection::buildNotifyCard()
{
    // Builds both the userId form and the staff form; renderNotifyCard shows only one of them.
    auto *box = new QWidget(m_cardsBox);
    box->setObjectName(u"storeNotifyCard"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildOldNotifyBlock(box));
    column->addWidget(buildNewNotifyBlock(box));

    // Both pairs of switches share one value. Either switch calls the setter only when it differs
    // from the stored value, and renderNotifyCard sets both with signals blocked, so the pair
    // stays in step without loops. The blocks must be built first, since these loops read the
    // switch pointers they create.
    for (kit::ToggleSwitch *s : {m_oldResourceSwitch, m_newResourceSwitch})
        connect(s, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != m_notifyResource)
                setNotifyResource(on);
        });
    for (kit::ToggleSwitch *s : {m_oldAiSwitch, m_newAiSwitch})
        connect(s, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != m_aiAlert)
                setAiAlert(on);
        });
    return box;
}

// The older form: typed LINE userIds.
QWidget *StoreSettingsSection::buildOldNotifyBlock(QWidget *box)
{
    QVBoxLayout *inner = nullptr;
    // paddedColumn fills inner through the reference.
    QWidget *body = paddedColumn(nullptr, inner, theme::space::lg);
    m_oldUpdateCallout = new kit::Callout(
        u"目前的雲端客服版本還不支援 LINE 通知，請到「設定 › 雲端客服」更新後再設定。"_s, StatusTone::warning,
        Icon::systemUpdate, {}, nullptr, body);
    m_oldUpdateCallout->setObjectName(u"storeNotifyUpdate"_s);
    inner->addWidget(m_oldUpdateCallout);
    // Reparenting hides a widget in Qt, so both lists are shown again below.
    m_handoffIds->setParent(body);
    m_bookingIds->setParent(body);
    inner->addWidget(m_handoffIds);
    inner->addWidget(m_bookingIds);
    m_handoffIds->show();
    m_bookingIds->show();
    m_oldResourceSwitch = new kit::ToggleSwitch(true);
    m_oldResourceSwitch->setObjectName(u"storeOldNotifyResource"_s);
    auto *resourceRow = new StoreStateRow(u"也通知被預約的資源"_s, Icon::badge, m_oldResourceSwitch);
    resourceRow->setState(
        u"預約成立、取消或改期時，也通知該資源（例如設計師本人）。資源的 LINE 帳號在「預約 › 人員與資源」編輯。"_s);
    m_oldAiSwitch = new kit::ToggleSwitch(true);
    m_oldAiSwitch->setObjectName(u"storeOldAiAlert"_s);
    m_oldAiRow = new StoreStateRow(u"AI 異常時用 LINE 通知"_s, Icon::warning, m_oldAiSwitch);
    // m_oldAiRow is held as a QWidget, so the cast is needed to reach setState before the row is
    // wrapped.
    static_cast<StoreStateRow *>(m_oldAiRow)
        ->setState(
            u"API key 失效、額度用完、達到每日上限、Cloudflare 免費額度用完時，推播給上方「轉真人通知名單」。同一種問題每天最多通知一次；App 裡一律會跳通知。"_s);
    auto *group = new QWidget;
    auto *groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);
    groupColumn->addWidget(body);
    groupColumn->addWidget(ruled(resourceRow));
    auto *aiRuled = ruled(m_oldAiRow);
    aiRuled->setObjectName(u"storeOldAiRow"_s);
    groupColumn->addWidget(aiRuled);
    // The field now points at the ruled wrapper, so later visibility changes hide the row and its
    // rule together.
    m_oldAiRow = aiRuled;
    m_notifyOld = new kit::SettingsBlock(
        u"LINE 通知"_s, u"有顧客要找真人、或有新預約時，用 LINE 傳訊息通知你或同事。"_s, cardOf(group),
        tipsBox({{Icon::info, u"收到通知的人必須先加入你的官方帳號為好友，LINE 才會送達。"_s},
                 {Icon::info,
                  u"取得 LINE userId：請對方先傳一則訊息給官方帳號，再到「收件匣」打開他的對話，在顧客資料按「複製」。"_s},
                 {Icon::info, u"通知以 Push 傳送，會計入每月訊息額度。"_s}},
                {}),
        nullptr, !m_blockAbove, box);
    m_notifyOld->setObjectName(u"storeNotifyOld"_s);
    return m_notifyOld;
}

// The newer form: the staff who are told, by kind of notice.
QWidget *StoreSettingsSection::buildNewNotifyBlock(QWidget *box)
{
    auto *group = new QWidget;
    auto *groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);

    // The pill starts empty; renderRecipients fills it through countPill once the staff list
    // loads.
    m_handoffPill = new kit::StatusPill(QString(), StatusTone::neutral, std::nullopt, true);
    m_handoffPill->setObjectName(u"storeHandoffPill"_s);
    m_handoffList = new QWidget;
    m_handoffList->setObjectName(u"storeHandoffList"_s);
    // The layout takes m_handoffList as its parent, so renderRecipients reaches it through
    // layout().
    new QVBoxLayout(m_handoffList);
    m_handoffList->layout()->setContentsMargins(0, 0, 0, 0);
    groupColumn->addWidget(new kit::FieldBlock(
        u"轉真人通知"_s, m_handoffList,
        u"顧客要求真人客服、或 AI 無法回答而轉為「待人工」時通知（同一則對話 10 分鐘內只通知一次）。"_s,
        Icon::supportAgent, m_handoffPill, false));

    groupColumn->addWidget(buildBookingField());

    m_newResourceSwitch = new kit::ToggleSwitch(true);
    m_newResourceSwitch->setObjectName(u"storeNewNotifyResource"_s);
    auto *resourceRow = new StoreStateRow(u"也通知被預約的人員"_s, Icon::badge, m_newResourceSwitch);
    resourceRow->setState(
        u"預約成立、取消或改期時，通知被預約人員連結的員工（依他的「預約通知」開關）；沒有連結員工的人員，照舊通知它設定的 LINE userId。"_s);
    groupColumn->addWidget(ruled(resourceRow));
    m_newAiSwitch = new kit::ToggleSwitch(true);
    m_newAiSwitch->setObjectName(u"storeNewAiAlert"_s);
    auto *aiRow = new StoreStateRow(u"AI 異常時用 LINE 通知"_s, Icon::warning, m_newAiSwitch);
    aiRow->setState(
        u"API key 失效、額度用完、達到每日上限、Cloudflare 免費額度用完時，推播給「轉真人通知」的員工。同一種問題每天最多通知一次；App 裡一律會跳通知。"_s);
    m_newAiRow = ruled(aiRow);
    m_newAiRow->setObjectName(u"storeNewAiRow"_s);
    groupColumn->addWidget(m_newAiRow);

    m_advancedHost = ruled(buildAdvancedRow());
    groupColumn->addWidget(m_advancedHost);

    QList<QWidget *> aside;
    // The jump to the staff list appears only when the workspace allows viewing staff.
    if (core::canViewStaff(m_ws)) {
        auto *toStaff = new kit::Button(u"到員工名單設定"_s, kit::Button::Variant::outlined, Icon::badge);
        toStaff->setObjectName(u"storeToStaff"_s);
        connect(toStaff, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"staff.list"_s); });
        aside.append(toStaff);
    }
    m_notifyNew = new kit::SettingsBlock(
        u"LINE 通知"_s,
        u"有顧客要找真人、或有新預約時，用 LINE 通知員工。誰會收到通知，在「員工名單」為每位員工開關。"_s,
        cardOf(group),
        tipsBox({{Icon::info, u"員工要先在收件匣打開他的對話，按「設為員工」加入員工名單。"_s},
                 {Icon::info, u"收到通知的人必須是官方帳號的好友，LINE 才會送達。"_s},
                 {Icon::info, u"通知以 Push 傳送，會計入每月訊息額度。"_s}},
                aside),
        nullptr, !m_blockAbove, box);
    m_notifyNew->setObjectName(u"storeNotifyNew"_s);
    return m_notifyNew;
}

// Who hears of bookings: everyone's, or one's own.
QWidget *StoreSettingsSection::buildBookingField()
{
    m_bookingPill = new kit::StatusPill(QString(), StatusTone::neutral, std::nullopt, true);
    m_bookingPill->setObjectName(u"storeBookingPill"_s);
    auto *bookingBody = new QWidget;
    auto *bookingColumn = new QVBoxLayout(bookingBody);
    bookingColumn->setContentsMargins(0, 0, 0, 0);
    bookingColumn->setSpacing(theme::space::sm);
    bookingColumn->addWidget(subHeading(u"全店所有預約"_s, bookingBody));
    m_allList = new QWidget(bookingBody);
    m_allList->setObjectName(u"storeAllList"_s);
    new QVBoxLayout(m_allList);
    m_allList->layout()->setContentsMargins(0, 0, 0, 0);
    bookingColumn->addWidget(m_allList);
    // Widens only the gap before the second heading, sized against the column's sm spacing.
    bookingColumn->addSpacing(14 - theme::space::sm);
    auto *ownHead = new QHBoxLayout;
    ownHead->setSpacing(theme::space::xs);
    ownHead->addWidget(subHeading(u"自己被預約時"_s, bookingBody));
    // Shown by renderNotifyCard only while notifying the booked staff is off.
    m_ownOffNote = new kit::Text(u"（下方「也通知被預約的人員」已關閉）"_s, theme::TextStyle::labelMedium,
                                 [] { return theme::AppTheme::tokens().warningInk; }, bookingBody);
    m_ownOffNote->setObjectName(u"storeOwnOffNote"_s);
    ownHead->addWidget(m_ownOffNote);
    ownHead->addStretch(1);
    bookingColumn->addLayout(ownHead);
    m_ownList = new QWidget(bookingBody);
    m_ownList->setObjectName(u"storeOwnList"_s);
    new QVBoxLayout(m_ownList);
    m_ownList->layout()->setContentsMargins(0, 0, 0, 0);
    bookingColumn->addWidget(m_ownList);
    return new kit::FieldBlock(
        u"預約通知"_s, bookingBody, u"顧客在 LINE 或網頁新增預約、取消或改期時通知。在 App 後台自己建立的預約不會通知。"_s,
        Icon::event, m_bookingPill, true);
}

// The advanced row: typed ids an older setup left.
QWidget *StoreSettingsSection::buildAdvancedRow()
{
    m_advanced = new QWidget;
    m_advanced->setObjectName(u"storeAdvanced"_s);
    auto *advColumn = new QVBoxLayout(m_advanced);
    advColumn->setContentsMargins(0, 0, 0, 0);
    advColumn->setSpacing(0);
    // renderNotifyCard swaps this icon between expandMore and expandLess.
    auto *toggle = new kit::IconButton(Icon::expandMore, u"展開"_s);
    toggle->setObjectName(u"storeAdvancedToggle"_s);
    m_advancedToggle = toggle;
    auto *advRow = new StoreStateRow(u"進階：其他收件者（手動 userId）"_s, Icon::tune, toggle);
    advRow->setState(u"舊版設定的收件者，會和員工名單一起收到通知。建議改用員工名單管理；清空後這裡就不再顯示。"_s);
    advColumn->addWidget(advRow);
    QVBoxLayout *advInner = nullptr;
    m_advancedBody = paddedColumn(m_advanced, advInner, 14);
    m_advancedBody->setObjectName(u"storeAdvancedBody"_s);
    // Reparenting hides these lists, so they are shown again just after.
    m_advHandoffIds->setParent(m_advancedBody);
    m_advBookingIds->setParent(m_advancedBody);
    advInner->addWidget(m_advHandoffIds);
    advInner->addWidget(m_advBookingIds);
    m_advHandoffIds->show();
    m_advBookingIds->show();
    advColumn->addWidget(m_advancedBody);
    // Starts collapsed; renderNotifyCard may open it when legacy ids first appear.
    m_advancedBody->hide();
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        // Flips the body, then re-renders so the toggle icon follows.
        m_advancedBody->setVisible(m_advancedBody->isHidden());
        render();
    });
    return m_advanced;
}

void StoreSettingsSection::renderNotifyCard()
{
    // Notify support and AI alert support both count as false until a cloud state has been
    // applied.
    const bool supported = m_applied && m_applied->supportsNotify();
    const bool roster = rosterForm();
    const bool aiAlert = m_applied && m_applied->supportsAiAlert();
    m_notifyOld->setVisible(!roster);
    m_notifyNew->setVisible(roster);
    // Blocked so syncing the pairs does not fire their toggled handlers and call the setters
    // again.
    for (kit::ToggleSwitch *s : {m_oldResourceSwitch, m_newResourceSwitch}) {
        const QSignalBlocker block(s);
        s->setChecked(m_notifyResource);
    }
    for (kit::ToggleSwitch *s : {m_oldAiSwitch, m_newAiSwitch}) {
        const QSignalBlocker block(s);
        s->setChecked(m_aiAlert);
    }
    // The userId form: without notify support the update callout shows and its inputs are
    // disabled; the staff form's steps below are skipped.
    if (!roster) {
        m_oldUpdateCallout->setVisible(!supported);
        m_handoffIds->setEnabled(supported);
        m_bookingIds->setEnabled(supported);
        m_oldResourceSwitch->setEnabled(supported);
        m_handoffIds->setShowAllErrors(m_showFieldErrors);
        m_bookingIds->setShowAllErrors(m_showFieldErrors);
        m_oldAiRow->setVisible(aiAlert);
        return;
    }
    m_newAiRow->setVisible(aiAlert);
    m_ownOffNote->setVisible(!m_notifyResource);
    const bool legacy = hasLegacyIds();
    // Decided only when legacy ids first appear. After that, m_advancedShown keeps the user's open
    // or closed choice across renders.
    if (legacy && !m_advancedShown) {
        // Open at first sight when a refused save left a bad list here.
        const bool bad = m_showFieldErrors
                         && (booking::LineUserIds::validate(m_handoffIds->text(), kMaxIds)
                             || booking::LineUserIds::validate(m_bookingIds->text(), kMaxIds));
        m_advancedBody->setVisible(bad);
    }
    // Recorded so the next render does not reset the body.
    m_advancedShown = legacy;
    m_advancedHost->setVisible(legacy);
    // The icon follows the body: collapsed shows expandMore, open shows expandLess.
    static_cast<kit::IconButton *>(m_advancedToggle)
        ->setIcon(m_advancedBody->isHidden() ? Icon::expandMore : Icon::expandLess);
    m_advHandoffIds->setShowAllErrors(m_showFieldErrors);
    m_advBookingIds->setShowAllErrors(m_showFieldErrors);
    // Recipients come last, after the switches and the advanced row are settled.
    renderRecipients();
}

void StoreSettingsSection::renderRecipients()
{
    // Made again only when what they show changes.
    const QString key = m_staff ? u"list"_s : m_staffError ? u"error:"_s + *m_staffError : u"loading"_s;
    // Pills show only once a staff list exists; loading and error states hide them.
    m_handoffPill->setVisible(m_staff.has_value());
    m_bookingPill->setVisible(m_staff.has_value());
    // Rebuilds only when the state key or the list changes, so plain re-renders keep the existing
    // chips.
    if (key == m_recipientsFor && m_staff == m_recipientsStaff)
        return;
    m_recipientsFor = key;
    m_recipientsStaff = m_staff;
    // An unloaded list counts as empty here; the loading and error branches in fill decide what
    // shows.
    const core::StaffRecipients r = core::StaffRecipients::of(m_staff.value_or(QList<core::StaffMember>()));
    if (m_staff) {
        countPill(m_handoffPill, r.handoff.size());
        // A union by id, so someone in both lists counts once: all {1,2} and own {2,3} give 3.
        QSet<qint64> booked;
        for (const auto &m : r.allBookings)
            booked.insert(m.id);
        for (const auto &m : r.ownBookings)
            booked.insert(m.id);
        countPill(m_bookingPill, booked.size());
    }
    const auto fill = [this](QWidget *host, const QList<core::StaffMember> &members, const QString &emptyText,
                             bool resources) {
        // Deleting the direct children also removes them from the layout before new views are
        // added.
        qDeleteAll(host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        QLayout *layout = host->layout();
        // Neither list nor error means loading; range 0,0 makes the bar an indeterminate busy bar.
        if (!m_staff && !m_staffError) {
            auto *bar = new QProgressBar(host);
            bar->setObjectName(u"storeRecipientsLoading"_s);
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setMaximumHeight(3);
            layout->addWidget(bar);
            return;
        }
        // Error state: the message plus a retry that calls loadStaff again.
        if (!m_staff) {
            auto *row = new QWidget(host);
            row->setObjectName(u"storeRecipientsError"_s);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto *t = new kit::Text(u"無法載入員工名單："_s + *m_staffError, theme::TextStyle::bodySmall,
                                    theme::Role::error, row);
            t->setWordWrap(true);
            h->addWidget(t, 1);
            auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text, std::nullopt, row);
            retry->setObjectName(u"storeRecipientsRetry"_s);
            connect(retry, &QAbstractButton::clicked, this, [this] { loadStaff(); });
            h->addWidget(retry);
            layout->addWidget(row);
            return;
        }
        // A loaded but empty list gets the muted box with this list's own text.
        if (members.isEmpty()) {
            layout->addWidget(new EmptyBox(emptyText, host));
            return;
        }
        auto *chips = new QWidget(host);
        chips->setObjectName(u"storeRecipientChips"_s);
        // The flow layout wraps chips onto new lines as the width shrinks.
        auto *flow = new kit::FlowLayout(chips, theme::space::sm, theme::space::sm);
        for (const core::StaffMember &m : members)
            flow->addWidget(new MemberChip(m, resources, chips));
        layout->addWidget(chips);
    };
    fill(m_handoffList, r.handoff, u"目前沒有員工會收到轉真人通知"_s, false);
    fill(m_allList, r.allBookings, u"沒有員工開啟「全店預約通知」"_s, false);
    // Resource names show only in the own-bookings list.
    fill(m_ownList, r.ownBookings, u"沒有員工會收到自己的預約通知（需要連結預約人員並開啟「預約通知」）"_s, true);
}

// --- the LINE connection card ---

QWidget *StoreSettingsSection::buildLineCard()
{
    auto *box = new QWidget(m_cardsBox);
    box->setObjectName(u"storeLineCard"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(0);
    m_lineState = new QWidget(inner);
    m_lineState->setObjectName(u"storeLineState"_s);
    new QVBoxLayout(m_lineState);
    m_lineState->layout()->setContentsMargins(0, 0, 0, 0);
    innerColumn->addWidget(m_lineState);
    auto *footer = new QWidget(inner);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(theme::insets(theme::space::xl, theme::space::md));
    m_lineRefresh = new kit::IconButton(Icon::refresh, u"重新整理狀態"_s, footer);
    m_lineRefresh->setObjectName(u"storeLineRefresh"_s);
    // Refresh reloads the status; it is disabled while a load is running.
    connect(m_lineRefresh, &QAbstractButton::clicked, this, [this] { loadLine(); });
    footerRow->addWidget(m_lineRefresh);
    footerRow->addStretch(1);
    m_lineManage = new kit::Button(u"管理 LINE 連接"_s, kit::Button::Variant::outlined, Icon::settings, footer);
    m_lineManage->setObjectName(u"storeLineManage"_s);
    m_lineConnect = new kit::Button(u"連接 LINE 官方帳號"_s, kit::Button::Variant::filled, Icon::link, footer);
    m_lineConnect->setObjectName(u"storeLineConnect"_s);
    // Both buttons emit the same request; renderLineCard shows only one of them.
    for (kit::Button *b : {m_lineManage, m_lineConnect}) {
        connect(b, &QAbstractButton::clicked, this, [this] { Q_EMIT lineConnectRequested(); });
        footerRow->addWidget(b);
    }
    innerColumn->addWidget(ruled(footer));
    auto *block = new kit::SettingsBlock(u"LINE 官方帳號"_s, u"透過 Messaging API 連接你的 LINE 官方帳號。"_s,
                                         cardOf(inner), nullptr, nullptr, false, box);
    column->addWidget(block);
    return box;
}

void StoreSettingsSection::renderLineCard()
{
    // Connected needs loaded status with configured set.
    const bool connected = m_line && m_line->configured;
    m_lineRefresh->setEnabled(!m_lineLoading);
    m_lineManage->setVisible(connected);
    m_lineConnect->setVisible(!connected);
    QString key;
    // Loading and error take over only while no status exists yet. A failed refresh after a
    // success keeps the last known state.
    if (m_lineLoading && !m_line)
        key = u"loading"_s;
    else if (m_lineError && !m_line)
        key = u"error:"_s + *m_lineError;
    else if (!connected)
        key = u"off"_s;
    else
        key = m_line->webhook && m_line->webhook->active ? u"on|active"_s : u"on|off"_s;
    // The bot counts only when connected, so an unconnected status never triggers a rebuild
    // through it.
    const std::optional<models::LineBot> bot = connected ? m_line->bot : std::nullopt;
    // Rebuilds the row only when the state key or the bot differs from the last one drawn.
    if (key == m_lineStateFor && bot == m_lineStateBot)
        return;
    m_lineStateFor = key;
    m_lineStateBot = bot;
    qDeleteAll(m_lineState->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *row = new QWidget(m_lineState);
    row->setObjectName(u"storeLineRow"_s);
    row->setMinimumHeight(theme::size::rowHeight);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(theme::insets(theme::space::xl, theme::space::md));
    h->setSpacing(theme::space::mdLg);
    m_lineState->layout()->addWidget(row);
    // A one-row skeleton stands in for the status during the first load.
    if (key == u"loading"_s) {
        h->addWidget(new kit::SkeletonList(1, true, theme::size::rowHeight, QMargins(), row), 1);
        return;
    }
    // Adds a title and an optional wrapped second line as one stretching column.
    const auto texts = [row, h](const QString &title, const QString &line) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *t = new kit::Text(title, theme::TextStyle::bodyMedium, theme::Role::onSurface, row);
        t->setObjectName(u"storeLineTitle"_s);
        t->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
        column->addWidget(t);
        if (!line.isEmpty()) {
            auto *l = new kit::Text(line, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, row);
            l->setObjectName(u"storeLineLine"_s);
            l->setWordWrap(true);
            column->addWidget(l);
        }
        h->addLayout(column, 1);
    };
    // Error row: the icon, the message and a retry that calls loadLine.
    if (key.startsWith(u"error:"_s)) {
        h->addWidget(new kit::IconChip(Icon::error, 36, {}, theme::AppTheme::scheme().error, false, row));
        texts(u"無法取得 LINE 連接狀態"_s, *m_lineError);
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text, std::nullopt, row);
        retry->setObjectName(u"storeLineRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, [this] { loadLine(); });
        h->addWidget(retry);
        return;
    }
    // Not connected: an explanation only; the footer's connect button offers the action.
    if (!connected) {
        h->addWidget(new kit::IconChip(Icon::linkOff, 36, u"line"_s, std::nullopt, false, row));
        texts(u"尚未連接"_s, u"連接後，顧客傳給官方帳號的訊息會進入收件匣，並由 AI 自動回覆。"_s);
        return;
    }
    // Falls back to a generic name when the bot or its display name is missing.
    const QString name = m_line->bot && !m_line->bot->displayName.isEmpty() ? m_line->bot->displayName
                                                                             : u"LINE 官方帳號"_s;
    h->addWidget(new kit::ContactAvatar(name, m_line->bot ? m_line->bot->pictureUrl : QString(), 36, row));
    texts(name, m_line->bot ? m_line->bot->basicId : QString());
    const bool active = m_line->webhook && m_line->webhook->active;
    // An active webhook shows a success pill; otherwise a danger pill with a warning icon.
    auto *pill = active ? new kit::StatusPill(u"Webhook 已啟用"_s, StatusTone::success, std::nullopt, true, {}, row)
                        : new kit::StatusPill(u"Webhook 未啟用"_s, StatusTone::danger, Icon::warning, false, {}, row);
    pill->setObjectName(u"storeWebhookPill"_s);
    h->addWidget(pill);
}

void StoreSettingsSection::lineConnectClosed()
{
    // Reloads the status once the connect flow closes, then refreshes the workspace's cloud state
    // if there is one.
    loadLine();
    if (m_ws)
        m_ws->refreshCloud();
    scheduleBarSync();
}

} // namespace settings
