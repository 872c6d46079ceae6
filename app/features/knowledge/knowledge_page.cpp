/*
 * Builds the AI page as a stacked layout with one empty slot per section, and fills a slot with
 * its view the first time that section is shown, keeping it afterwards. A view comes from the
 * registered factory when one is set for its section, otherwise from the built-in tab classes. The
 * Worker client and the settings, kb and misses stores are made on first request and shared by
 * every view that asks for them. Headers built here give the kb section a button that shows the
 * open missed-question count and follows the misses store's count signal.
 */
#include "features/knowledge/knowledge_page.h"

#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/page_sections.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_prompt_tab.h"
#include "features/ai/public/ai_settings_tab.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "features/knowledge/ai_kb_tab.h"
#include "features/knowledge/ai_misses_tab.h"
#include "features/knowledge/ai_tester_tab.h"

#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pages {

namespace {

// Title and subtitle shown in a section's page header.
struct SectionText {
    QString title;
    QString subtitle;
};

SectionText textOf(AiSection s)
{
    // The empty text after the switch is reached only for a value outside the listed sections.
    switch (s) {
    case AiSection::kb:
        return {u"知識庫"_s, u"AI 只根據這裡的資料回答顧客；知識庫沒寫到的會轉真人客服。"_s};
    case AiSection::misses:
        return {u"待補充問題"_s, u"AI 答不出來的顧客問題。補上答案後會加入知識庫，AI 下次就會回答。"_s};
    case AiSection::prompt:
        return {u"系統風格指令"_s, u"決定 AI 的角色、語氣與回答規則；店家資料請寫在知識庫。"_s};
    case AiSection::tester:
        return {u"測試 AI"_s, u"模擬顧客傳訊息，檢查 AI 的回覆、參考資料與預約解析。"_s};
    case AiSection::settings:
        return {u"模型與用量"_s, u"選擇 AI 模型（Cloudflare、OpenAI 或 Gemini）、設定每日上限與用量告警。"_s};
    }
    return {};
}

std::array<KnowledgePage::ViewFactory, KnowledgePage::kSectionCount> &factories()
{
    // A function-local static, so the table exists on first use and is shared by every page; an
    // empty entry means the built-in view is used.
    static std::array<KnowledgePage::ViewFactory, KnowledgePage::kSectionCount> all{};
    return all;
}

// A section whose view comes with a later release: its header and a note.
QWidget *placeholderView(const widgets::AiHeaderBuilder &header)
{
    // The note sits in a card padded like the other sections' bodies, and the stretch below keeps
    // it at the top.
    auto *note = new kit::Text(u"這個區塊正在準備中，之後的版本就能使用。"_s, theme::TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant);
    note->setWordWrap(true);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xxl, theme::space::lg, theme::space::xxl, theme::space::lg);
    col->addWidget(new kit::AppCard(note, theme::insets(theme::space::xl, theme::space::lgXl)));
    col->addStretch(1);
    return widgets::aiWithHeader(header, body);
}

} // namespace

KnowledgePage::KnowledgePage(core::WorkspaceController *ws, const QString &section, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_section(sectionOf(section))
{
    // m_section is parsed in the initialiser list, before any slot exists, and only that section's
    // view is built at the end.
    setObjectName(u"page.knowledge"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Slots are added in enum order, so stack index i is section i; each zero-margin column later
    // holds that section's view.
    for (int i = 0; i < kSectionCount; ++i) {
        auto *slot = new QWidget;
        auto *col = new QVBoxLayout(slot);
        col->setContentsMargins(0, 0, 0, 0);
        m_slots[i] = slot;
        m_stack->addWidget(slot);
    }
    // Lets the kb header show the open-question count before that section
    // is ever opened.
    if (m_ws && m_ws->workspace() && m_ws->workspace()->status == "deployed"_L1)
        missesStore()->load(u"open"_s, true);
    showSection(m_section);
}

// Views are deleted before the stores are disposed, and only the stores that were ever requested
// are non-null here; null view entries are no-ops for delete.
KnowledgePage::~KnowledgePage()
{
    // The sections go first: they still hold the stores.
    for (QWidget *v : m_views)
        delete v;
    if (m_misses)
        m_misses->dispose();
    if (m_settings)
        m_settings->dispose();
    if (m_kb)
        m_kb->dispose();
}

QString KnowledgePage::sectionName(AiSection s)
{
    return core::sectionName(s);
}

AiSection KnowledgePage::sectionOf(const QString &name)
{
    // Everything up to the first dot is dropped, so "ai.tester" and "tester" both give tester; a
    // name that matches nothing gives kb.
    QString n = name;
    if (const qsizetype dot = n.indexOf(u'.'); dot >= 0)
        n = n.mid(dot + 1);
    return core::sectionFromName<AiSection>(n).value_or(AiSection::kb);
}

void KnowledgePage::setSection(const QString &section)
{
    showSection(sectionOf(section));
}

bool KnowledgePage::visited(AiSection s) const
{
    // Views are never dropped once made, so this stays true after the first showSection for that
    // section.
    return m_views[int(s)] != nullptr;
}

QWidget *KnowledgePage::view(AiSection s) const
{
    return m_views[int(s)];
}

QString KnowledgePage::draftKey() const
{
    // Empty when there is no controller, no workspace, or the workspace has no worker URL.
    if (!m_ws || !m_ws->workspace() || !m_ws->workspace()->workerUrl)
        return {};
    return *m_ws->workspace()->workerUrl;
}

core::WorkerApi *KnowledgePage::api()
{
    // Parented to the page and made once; every store getter goes through here, so all stores
    // share this client.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return m_api;
}

core::AiSettingsStore *KnowledgePage::settingsStore()
{
    // The store getters share this pattern: each store is made at most once and handed to every
    // view that needs it, so all sections see the same data.
    if (!m_settings)
        m_settings = new core::AiSettingsStore(api(), this);
    return m_settings;
}

core::KbStore *KnowledgePage::kbStore()
{
    if (!m_kb)
        m_kb = new core::KbStore(api(), this);
    return m_kb;
}

core::AiMissesStore *KnowledgePage::missesStore()
{
    if (!m_misses) {
        m_misses = new core::AiMissesStore(api(), this);
        // Connected once, when the store is first made, so each count change refreshes the miss
        // buttons exactly once.
        connect(m_misses->openCount(), &core::AiMissesOpenCount::changed, this, [this] {
            updateMissButton();
            // The shell's badges count from the cloud status: when the list
            // knows another count, the status is read again.
            const std::optional<qint64> open = m_misses->openCount()->value();
            // A request is made only when the cloud status loaded ok and its count differs: the
            // list knowing 3 open while the status says 2 triggers refreshCloud, while equal
            // counts send nothing.
            if (open && m_ws && m_ws->cloud() && m_ws->cloud()->ok && m_ws->cloud()->aiMissesOpen != open)
                m_ws->refreshCloud();
        });
    }
    return m_misses;
}

void KnowledgePage::setViewFactory(AiSection s, ViewFactory factory)
{
    // The table is static, so this affects every page, and only views made after the call use it.
    factories()[int(s)] = std::move(factory);
}

void KnowledgePage::go(AiSection s)
{
    // Inside the shell, navigation goes through the scope with the full id "ai.<name>", the same
    // form sectionOf strips back to a section.
    if (kit::ShellScope *scope = kit::ShellScope::maybeOf(this))
        scope->go(u"ai."_s + sectionName(s));
    else
        showSection(s);  // outside the shell (tests, previews)
}

void KnowledgePage::showSection(AiSection s)
{
    m_section = s;
    const int i = int(s);
    // Each view is built at most once; returning to a section reuses the existing view with its
    // state.
    if (!m_views[i]) {
        m_views[i] = makeView(s);
        m_slots[i]->layout()->addWidget(m_views[i]);
    }
    m_stack->setCurrentIndex(i);
}

widgets::AiHeaderBuilder KnowledgePage::headerFor(AiSection s)
{
    // The view calls this builder; for kb a new misses button is made on each call and placed
    // before the view's own actions.
    return [this, s](const QList<QWidget *> &actions, QWidget *bottom) -> QWidget * {
        QList<QWidget *> all;
        if (s == AiSection::kb) {
            auto *misses = new kit::Button({}, kit::Button::Variant::outlined, kit::Icon::chatQuestion);
            misses->setObjectName(u"aiMissesButton"_s);
            connect(misses, &QAbstractButton::clicked, this, [this] { go(AiSection::misses); });
            // Kept as QPointer so buttons that were deleted read as null and are skipped by
            // updateMissButton.
            m_missButtons << misses;
            all << misses;
        }
        all += actions;
        const SectionText t = textOf(s);
        auto *header = new kit::PageHeader(t.title, t.subtitle, all, bottom, std::nullopt, true);
        // Run at once so a new button starts with the current count text and visibility.
        updateMissButton();
        return header;
    };
}

void KnowledgePage::updateMissButton()
{
    // The count is 0 until the misses store exists or knows a value, which hides every button;
    // with 5 open, each button shows 5 and is visible.
    const qint64 open = m_misses ? m_misses->openCount()->value().value_or(0) : 0;
    for (const QPointer<QWidget> &w : std::as_const(m_missButtons)) {
        if (auto *b = qobject_cast<kit::Button *>(w.data())) {
            b->setText(u"待補充問題 "_s + QString::number(open));
            b->setVisible(open > 0);
        }
    }
    Q_EMIT headersChanged();
}

QWidget *KnowledgePage::makeView(AiSection s)
{
    // The header is built before choosing the source, so a factory and a built-in view receive the
    // same builder.
    const widgets::AiHeaderBuilder header = headerFor(s);
    // A registered factory wins over the built-in view for its section.
    if (const ViewFactory &f = factories()[int(s)])
        return f(this, header);
    switch (s) {
    case AiSection::settings:
        return new widgets::AiSettingsTab(api(), settingsStore(), kbStore(), header);
    case AiSection::prompt:
        return new widgets::AiPromptTab(
            settingsStore(), draftKey(), header, [this] { go(AiSection::tester); }, [this] { go(AiSection::kb); });
    case AiSection::kb:
        return new widgets::AiKbTab(
            kbStore(), settingsStore(), header, m_ws, [this] { go(AiSection::settings); },
            [this] { go(AiSection::tester); });
    case AiSection::tester:
        return new widgets::AiTesterTab(api(), header, [this] { go(AiSection::kb); });
    case AiSection::misses:
        return new widgets::AiMissesTab(
            missesStore(), kbStore(), header, [this] { go(AiSection::kb); }, [this] { go(AiSection::tester); });
    }
    // Reached only for a section value that no case above lists.
    return placeholderView(header);
}

// The AI page's registration.
PageDefinition knowledgePageDefinition()
{
    using S = core::AiSection;
    // Each section's value is its AiSection number and its id is "ai." plus its name, matching the
    // prefix sectionOf strips; place orders them from 170 to 210 in steps of 10.
    PageDefinition definition;
    definition.id = core::NavPage::knowledge;
    definition.element.title = u"AI 客服"_s;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::autoAwesome;
    definition.element.guardLines = {u"知識庫：輸入文字或上傳 PDF、Word 等文件，AI 依內容回答"_s,
                               u"待補充問題：AI 答不出來的問題，補上答案就加入知識庫"_s,
                               u"系統風格指令：決定 AI 的角色、語氣與回答規則"_s,
                               u"測試 AI：模擬顧客對話，檢查回覆、參考資料與預約解析"_s,
                               u"模型與用量：選擇模型（Cloudflare、OpenAI、Gemini）、每日額度與告警"_s};
    // The page is made without a parent, opened at the section the context names.
    definition.element.make = [](const PageContext &c) -> QWidget * { return new KnowledgePage(c.ws, c.section); };
    const QStringList ai{u"ai"_s};
    definition.sections = {
        {.value = int(S::kb), .id = u"ai.kb"_s, .group = u"ai"_s, .label = u"知識庫"_s, .icon = u"menu_book"_s,
         .description = u"AI 回答顧客時參考的店家資料"_s,
         .keywords = {u"知識"_s, u"文件"_s, u"pdf"_s, u"faq"_s, u"資料"_s}, .permissions = ai, .place = 170},
        {.value = int(S::misses), .id = u"ai.misses"_s, .group = u"ai"_s, .label = u"待補充問題"_s,
         .icon = u"help_center"_s, .description = u"AI 答不出來的問題，補上答案後自動加入知識庫"_s,
         .keywords = {u"答不出"_s, u"未回答"_s, u"補充"_s, u"問題"_s, u"miss"_s}, .permissions = ai, .place = 180},
        {.value = int(S::prompt), .id = u"ai.prompt"_s, .group = u"ai"_s, .label = u"系統風格指令"_s,
         .icon = u"psychology"_s, .description = u"AI 的語氣、角色與回覆規則"_s,
         .keywords = {u"提示詞"_s, u"prompt"_s, u"語氣"_s, u"風格"_s}, .permissions = ai, .place = 190},
        {.value = int(S::tester), .id = u"ai.tester"_s, .group = u"ai"_s, .label = u"測試 AI"_s,
         .icon = u"science"_s, .description = u"模擬顧客提問，確認 AI 的回答"_s,
         .keywords = {u"測試"_s, u"試問"_s, u"test"_s}, .permissions = ai, .place = 200},
        {.value = int(S::settings), .id = u"ai.settings"_s, .group = u"ai"_s, .label = u"模型與用量"_s,
         .icon = u"tune"_s, .description = u"AI 開關、模型、每日額度與用量"_s,
         .keywords = {u"模型"_s, u"額度"_s, u"用量"_s, u"usage"_s}, .permissions = ai, .place = 210},
    };
    return definition;
}

} // namespace pages
