/*
 * Fetches today's AI usage from the Worker's /v1/usage endpoint and spreads it over three cards
 * and an error line. The constructor builds the cards hidden, asks the settings store to load and
 * starts the first reload. reload guards with m_loading, so a second request is dropped while one
 * is out. A parsed usage is kept in m_usage. applySettings runs after each load and whenever the
 * settings store reports a change: it retitles the usage card and passes the alert percentage, and
 * does nothing until a usage has arrived.
 */
#include "widgets/ai/ai_usage_panel.h"

#include "core/ai_enabled.h"
#include "core/ai_stores.h"
#include "core/worker_api.h"
#include "theme/metrics.h"
#include "widgets/ai/ai_usage_cards.h"
#include "widgets/common/text.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

AiUsagePanel::AiUsagePanel(core::WorkspaceController *controller, QWidget *parent)
    : QWidget(parent), m_api(new core::WorkerApi(controller, this)), m_settings(new core::AiSettingsStore(m_api, this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);
    // The card's refresh action calls reload, whose loading guard ignores presses while a request
    // is pending.
    m_usageCard = new AiUsageCard(u"今日 AI 用量"_s, [this] { reload(); }, this);
    m_external = new AiExternalUsageCard(this);
    m_history = new AiUsageHistoryCard(this);
    m_error = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::error, this);
    m_error->setWordWrap(true);
    // All four start hidden and appear only once a load succeeds or fails, so the panel is empty
    // until the first answer.
    for (QWidget *w : {static_cast<QWidget *>(m_usageCard), static_cast<QWidget *>(m_external),
                       static_cast<QWidget *>(m_history), static_cast<QWidget *>(m_error)}) {
        w->hide();
        col->addWidget(w);
    }
    // Connected before load(), so a settings answer that arrives later is still applied; before
    // any usage arrives, applySettings returns at once.
    connect(m_settings, &core::AiSettingsStore::changed, this, &AiUsagePanel::applySettings);
    m_settings->load();
    reload();
}

QString AiUsagePanel::errorText() const
{
    // A hidden error reads as empty, so callers see no stale message after a later success.
    return m_error->isHidden() ? QString() : m_error->text();
}

void AiUsagePanel::reload()
{
    if (m_loading)
        return;
    m_loading = true;
    m_usageCard->setRefreshing(true);
    m_api->get(u"/v1/usage"_s, this, [this](const core::ApiResult<QJsonObject> &result) {
        m_loading = false;
        m_usageCard->setRefreshing(false);
        QString formatError;
        // A reply that arrives but does not parse is reported like a failed request, with the
        // parse message as its reason.
        const auto usage = result.ok() ? models::AiUsage::fromJson(result.value(), &formatError) : std::nullopt;
        if (!usage) {
            const QString why = result.ok() ? core::aiErrText(core::OtherError{formatError})
                                            : core::aiErrText(result.error());
            m_error->setText(u"無法載入用量："_s + why);
            m_error->show();
            return;
        }
        // On failure the cards are left as they were, so a previous good usage stays on screen
        // beside the error.
        m_error->hide();
        show(*usage);
    });
}

void AiUsagePanel::show(const models::AiUsage &usage)
{
    m_usage = usage;
    applySettings();
    m_history->setUsage(usage);
    m_history->show();
    // When the report has no external figures the card is hidden, and its earlier figures are kept
    // but not shown.
    if (usage.external)
        m_external->setUsage(*usage.external);
    m_external->setVisible(usage.external.has_value());
}

void AiUsagePanel::applySettings()
{
    if (!m_usage)
        return;
    const auto &settings = m_settings->settings();
    // Until the settings have loaded, the card keeps its plain title and the alert threshold falls
    // back to 80 per cent.
    const bool external = settings && models::AiProvider::isExternal(models::AiProvider::of(settings->model));
    m_usageCard->setTitle(external ? u"Cloudflare 免費額度（今日）"_s : u"今日 AI 用量"_s);
    m_usageCard->setUsage(*m_usage, settings ? settings->alertPercent : 80);
    m_usageCard->show();
}

} // namespace widgets
