/*
 * Builds the placeholder page: a header titled from the shell's current label or the page title,
 * and a body holding a notice card. For the settings page, setSection may show a StoreSectionPage
 * instead, made once and then only handed new sections, or, for the account section when the
 * workspace has an auth object, the shop settings blocks in the body with the notice hidden. Both
 * are created on first need and kept, then shown or hidden as sections change. The title is
 * refreshed on every section change and whenever the widget is reparented or shown.
 */
#include "pages/placeholder_page.h"

#include "features/settings/store_section_page.h"

#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "features/shop/public/oa_settings_blocks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pages {

PlaceholderPage::PlaceholderPage(core::NavPage page, core::WorkspaceController *controller, const QString &section,
                                 QWidget *parent, const HeaderActions &actions, OpenWizard openWizard)
    : QWidget(parent), m_page(page), m_section(section), m_controller(controller),
      m_openWizard(std::move(openWizard))
{
    setObjectName(pageKey(page));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::mdLg);
    row->addWidget(new kit::IconChip(kit::Icon::hourglass, 36, {}, std::nullopt, false, body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xs);
    texts->addWidget(new kit::Text(u"這個頁面尚未開放"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, body));
    auto *note = new kit::Text(u"這裡的功能正在準備中，之後的版本就能使用。"_s, theme::TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant, body);
    note->setWordWrap(true);
    texts->addWidget(note);
    row->addLayout(texts, 1);
    // actions is called with this, after the object exists, so the actions can look up what the
    // page hands down; with no actions the header gets an empty list.
    m_header = new kit::PageHeader(pageTitle(page), {}, actions ? actions(this) : QList<QWidget *>(), nullptr,
                                   std::nullopt, true);
    m_notice = new kit::AppCard(body, theme::insets(theme::space::xl, theme::space::lgXl));
    m_body = new kit::PageBody(m_header, {m_notice}, 1080, this);
    layout->addWidget(m_body);
    // Runs the section logic once, so the store editor or shop blocks appear from the start when
    // the first section calls for them.
    setSection(section);
}

void PlaceholderPage::addContent(QWidget *content)
{
    m_body->addChild(content);
}

void PlaceholderPage::setSection(const QString &section)
{
    m_section = section;
    // The store entries show the one store editor, kept across them.
    const bool store = m_page == core::NavPage::settings && StoreSectionPage::sectionFor(section).has_value();
    if (store && !m_store) {
        m_store = new StoreSectionPage(m_controller, section, m_openWizard, this);
        layout()->addWidget(m_store);
    } else if (store) {
        m_store->setSection(section);
    }
    if (m_store)
        m_store->setVisible(store);
    // The store editor and the body are exclusive: the body hides whenever the store editor is
    // shown.
    m_body->setVisible(!store);
    updateTitle();
    const bool shopBlocks = m_page == core::NavPage::settings && section == u"account"_s && m_controller
                            && m_controller->auth();
    if (shopBlocks && !m_shopBlocks) {
        m_shopBlocks = new widgets::OaShopSettings(m_controller->auth(), m_controller);
        m_body->addChild(m_shopBlocks);
    }
    if (m_shopBlocks)
        m_shopBlocks->setVisible(shopBlocks);
    // The notice hides while the shop blocks are shown and returns when another section is opened.
    m_notice->setVisible(!shopBlocks);
}

void PlaceholderPage::updateTitle()
{
    // With no shell scope above the page, or an empty label, the title falls back to pageTitle.
    kit::ShellScope *scope = kit::ShellScope::maybeOf(this);
    const QString label = scope ? scope->currentLabel() : QString();
    m_header->setTitle(label.isEmpty() ? pageTitle(m_page) : label);
}

bool PlaceholderPage::event(QEvent *event)
{
    // The page is made before it joins the shell: the section's name is
    // known only once the shell's scope is above it.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        updateTitle();
    return QWidget::event(event);
}

} // namespace pages
