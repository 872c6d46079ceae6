#pragma once

#include "core/page_sections.h"
#include "pages/page_registry.h"
#include "features/ai/public/ai_elements.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QStackedLayout;

namespace core {
class AiMissesStore;
class AiSettingsStore;
class KbStore;
class WorkerApi;
class WorkspaceController;
} // namespace core

namespace pages {

// The sections of the AI page, in their order.
using AiSection = core::AiSection;

// "AI 客服": the knowledge base, the missed questions, the system prompt,
// the tester and the models and usage. Each section is made the first time
// it is shown and then stays alive while hidden; the page owns the Worker
// client and the stores its sections share.
class KnowledgePage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    static constexpr int kSectionCount = int(AiSection::settings) + 1;

    KnowledgePage(core::WorkspaceController *ws, const QString &section, QWidget *parent = nullptr);
    ~KnowledgePage() override;

    core::NavPage navPage() const override { return core::NavPage::knowledge; }
    QString section() const override { return sectionName(m_section); }
    void setSection(const QString &section) override;

    static QString sectionName(AiSection section);
    // The section of an entry's section name; kb when none matches.
    static AiSection sectionOf(const QString &name);

    AiSection current() const { return m_section; }
    bool visited(AiSection section) const;
    // The view in a section's place; null before the section was shown.
    QWidget *view(AiSection section) const;
    // Where the system-prompt draft is kept: the Worker address, or empty.
    QString draftKey() const;

    core::WorkerApi *api();
    core::AiSettingsStore *settingsStore();
    core::KbStore *kbStore();
    core::AiMissesStore *missesStore();

    // Makes the view of a section's place; the next issue's views plug in
    // here (one line per section).
    using ViewFactory = std::function<QWidget *(KnowledgePage *page, const widgets::AiHeaderBuilder &header)>;
    static void setViewFactory(AiSection section, ViewFactory factory);

Q_SIGNALS:
    // The kb header's missed-question button changed (tests).
    void headersChanged();

private:
    void showSection(AiSection section);
    void go(AiSection section);
    widgets::AiHeaderBuilder headerFor(AiSection section);
    QWidget *makeView(AiSection section);
    void updateMissButton();

    QPointer<core::WorkspaceController> m_ws;
    AiSection m_section;
    QStackedLayout *m_stack;
    std::array<QWidget *, kSectionCount> m_slots{};
    std::array<QWidget *, kSectionCount> m_views{};
    core::WorkerApi *m_api = nullptr;
    core::AiSettingsStore *m_settings = nullptr;
    core::KbStore *m_kb = nullptr;
    core::AiMissesStore *m_misses = nullptr;
    QList<QPointer<QWidget>> m_missButtons;
};

} // namespace pages
