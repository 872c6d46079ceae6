/*
 * Shows one of four store settings entries as a page: a header with the entry's title and
 * subtitle, an optional block above, and one StoreSettingsSection editor, all inside a CloudGuard.
 * sectionFor maps an entry key to its title, subtitle, card and whether a block shows above the
 * editor. setSection changes the header text, the block above and the editor's cards in place, so
 * the editor and its unsaved edits survive moving between entries. The page is passed to the
 * editor as the host of its unsaved bar.
 */
#include "features/settings/store_section_page.h"

#include "core/workspace_controller.h"
#include "features/line/public/line_connect_page.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/page_frame.h"
#include "features/settings/desktop_notify_block.h"

#include <QDialog>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pages {

namespace {

constexpr int kStoreMaxWidth = 1080;

} // namespace

// Only the four keys below give a section, and only notify sets blockAbove; any other key,
// including an empty one, gives nullopt.
std::optional<StoreSectionPage::Section> StoreSectionPage::sectionFor(const QString &section)
{
    using settings::StoreCard;
    if (section == "shop"_L1)
        return Section{u"店家資料"_s, u"AI 回答顧客時會引用這些資料，例如地址、電話與地圖連結。"_s, StoreCard::shop};
    if (section == "autoReply"_L1)
        return Section{u"自動回覆訊息"_s,
                       u"顧客加入好友、要求真人或 AI 無法回答時自動傳送的訊息，以及待人工對話的自動結案。"_s,
                       StoreCard::autoReply};
    if (section == "replyRules"_L1)
        return Section{u"回覆規則"_s,
                       u"設定哪些顧客訊息不讓 AI 回覆，例如交給 LINE 官方帳號關鍵字回應或其他系統處理的指令。"_s,
                       StoreCard::replyRules};
    if (section == "notify"_L1)
        // The desktop-notification block stands above the editor.
        return Section{u"通知"_s, u"有新預約、取消改期、顧客要找真人或 AI 異常時，用桌面通知與 LINE 提醒你。"_s,
                       StoreCard::notify, true};
    return std::nullopt;
}

StoreSectionPage::StoreSectionPage(core::WorkspaceController *ws, const QString &section, OpenWizard openWizard,
                                   QWidget *parent)
    : QWidget(parent), m_ws(ws), m_openWizard(std::move(openWizard)), m_section(section)
{
    setObjectName(u"storeSectionPage"_s);
    // An unknown key falls back to the shop entry, so the page always builds. setSection does not
    // fall back: it ignores unknown keys.
    const Section s = sectionFor(section).value_or(*sectionFor(u"shop"_s));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(m_inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    // The page is passed as the bar host, so the editor places its unsaved-changes bar over this
    // page.
    m_editor = new settings::StoreSettingsSection(ws, {s.card}, s.blockAbove, this);
    m_header = new kit::PageHeader(s.title, s.subtitle, {}, nullptr, std::nullopt, true);
    m_above = new QWidget;
    m_above->setObjectName(u"storeBlocksAbove"_s);
    auto *above = new QVBoxLayout(m_above);
    above->setContentsMargins(0, 0, 0, 0);
    innerLayout->addWidget(new kit::PageBody(m_header, {m_above, m_editor}, kStoreMaxWidth, m_inner));
    showBlocksAbove(s.blockAbove);
    connect(m_editor, &settings::StoreSettingsSection::lineConnectRequested, this, [this] {
        // When a dialog comes back, its finished signal tells the editor that the connect flow
        // ended. A null page connects nothing.
        QDialog *page = openLineConnectPage(this, m_ws);
        if (page)
            connect(page, &QDialog::finished, m_editor, [this] { m_editor->lineConnectClosed(); });
    });
    makeGuard(s.title);
}

void StoreSectionPage::makeGuard(const QString &title)
{
    // The guard shows the page's title in its panel; the editor inside moves over.
    widgets::CloudGuard *old = m_guard;
    // The inner widget is taken out of the old guard first, so deleting the old guard below does
    // not also delete the header, the block above and the editor.
    if (old)
        m_inner->setParent(nullptr);
    widgets::CloudGuard::OpenWizard open = m_openWizard;
    m_guard = new widgets::CloudGuard(m_ws, kit::Icon::store, title, {}, m_inner, this, open);
    layout()->addWidget(m_guard);
    if (old) {
        layout()->removeWidget(old);
        delete old;
    }
}

void StoreSectionPage::showBlocksAbove(bool shown)
{
    // Made the first time the notification entry shows: it reads the
    // permission when made.
    if (shown && !m_notifyBlock) {
        m_notifyBlock = new settings::DesktopNotifyBlock(m_above, m_notifyService);
        m_above->layout()->addWidget(m_notifyBlock);
    }
    // Later calls only toggle the container. The block is made once and then kept, so hiding it
    // does not destroy it. For example, going from notify to shop and back reuses the same block.
    m_above->setVisible(shown);
}

void StoreSectionPage::setSection(const QString &section)
{
    const std::optional<Section> s = sectionFor(section);
    // Unknown keys and the entry already shown are ignored. For example, setSection("shop") on a
    // shop page returns before touching the header or the editor.
    if (!s || section == m_section)
        return;
    m_section = section;
    m_header->setTitle(s->title);
    m_header->setSubtitle(s->subtitle);
    showBlocksAbove(s->blockAbove);
    m_editor->setBlockAbove(s->blockAbove);
    m_editor->setCards({s->card});
    // The guard is rebuilt only while it shows a view other than the page, so that its panel
    // carries the new title. While the page view shows, the guard is kept as it is.
    if (m_guard->view() != widgets::CloudGuard::View::page)
        makeGuard(s->title);
}

} // namespace pages
