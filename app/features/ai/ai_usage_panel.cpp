/*
 * Shows the AI usage row and keeps it in step with the Worker. The constructor builds a vertical
 * column with two skeleton cards, a row widget for side-by-side cards, and an error line, and
 * hides every card. `reload()` reads usage asynchronously and stores either the new usage or an
 * error message; `arrange()` then rebuilds the layout from that state. `cardOrder()` decides which
 * cards appear and in what order; `arrange()` and `resizeEvent()` use it to place them side by
 * side or stacked. `applyAlert()` sets the usage card's title and alert threshold from the latest
 * usage and the settings store, and runs again whenever the settings change.
 */
#include "features/ai/ai_usage_panel.h"

#include "features/ai/data/ai_enabled.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "features/ai/data/ai_usage_read.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_elements.h"
#include "features/ai/ai_usage_cards.h"
#include "widgets/common/app_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::AiProvider;

namespace widgets {

namespace {

// Matches the default `alertPercent` in `AiSettings`; used when there is no settings store or it
// holds no settings yet.
constexpr qint64 kDefaultAlert = 80;

// The external part names OpenAI or Gemini.
bool namesProvider(const models::AiUsage &usage)
{
    // True only when there is an external part, it has a provider, and that provider is "openai"
    // or "gemini".
    return usage.external && usage.external->provider && AiProvider::isExternal(*usage.external->provider);
}

} // namespace

AiUsagePanel::AiUsagePanel(core::WorkerApi *api, core::AiSettingsStore *settings, QWidget *parent)
    : QWidget(parent), m_api(api), m_settings(settings)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::lg);

    m_skeletons = new QWidget(this);
    auto *skeletons = new QVBoxLayout(m_skeletons);
    skeletons->setContentsMargins(0, 0, 0, 0);
    skeletons->setSpacing(theme::space::lg);
    skeletons->addWidget(new kit::SkeletonCard(kSkeletonLines));
    skeletons->addWidget(new kit::SkeletonCard(kSkeletonLines));
    m_column->addWidget(m_skeletons);

    m_pair = new QWidget(this);
    m_pairRow = new QHBoxLayout(m_pair);
    m_pairRow->setContentsMargins(0, 0, 0, 0);
    m_pairRow->setSpacing(theme::space::lg);
    m_column->addWidget(m_pair);

    m_usageCard = new AiUsageCard(u"今日 AI 用量"_s, [this] { reload(); }, this);
    m_external = new AiExternalUsageCard(this);
    m_history = new AiUsageHistoryCard(this);
    m_errorLine = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_errorLine->setWordWrap(true);
    // Every card stays hidden until `arrange()` shows the ones `cardOrder()` returns; before the
    // first answer that list is empty.
    for (QWidget *w : {static_cast<QWidget *>(m_usageCard), static_cast<QWidget *>(m_external),
                       static_cast<QWidget *>(m_history), static_cast<QWidget *>(m_errorLine)})
        w->hide();
    // The column starts as skeletons, row widget, error line; cards and the error card are later
    // inserted between these, so the error line stays last.
    m_column->addWidget(m_errorLine);

    // A settings change only recomputes the title and threshold; it does not read usage again.
    if (m_settings)
        connect(m_settings, &core::AiSettingsStore::changed, this, &AiUsagePanel::applyAlert);
    arrange();
    reload();
}

QString AiUsagePanel::errorText() const
{
    if (!m_error)
        return {};
    // With usage known, the failure is shown in the line with its prefix, so that text is
    // returned; otherwise the bare message shown in the error card is returned.
    return m_usage ? m_errorLine->text() : *m_error;
}

void AiUsagePanel::reload()
{
    // Ignores a new request while a read is still running; with no API nothing is read and the
    // skeletons stay.
    if (m_loading || !m_api)
        return;
    m_loading = true;
    // Clearing the error before `arrange()` removes the error card, so a retry after a failure
    // shows skeletons again while loading.
    m_error.reset();
    m_usageCard->setRefreshing(true);
    arrange();
    core::readAiUsage(m_api, this, [this](const core::ApiResult<models::AiUsage> &result) {
        m_loading = false;
        m_usageCard->setRefreshing(false);
        const auto usage = result.ok() ? std::optional(result.value()) : std::nullopt;
        if (usage) {
            m_usage = usage;
            m_history->setUsage(*usage);
            // When a later reply has no external part, the external card keeps its old figures,
            // but `cardOrder()` leaves it out.
            if (usage->external)
                m_external->setUsage(*usage->external);
            applyAlert();
        } else {
            // The earlier usage stays; the failure is said under it.
            m_error = core::aiErrText(result.error());
        }
        // Runs after both success and failure, so the layout always reflects the new state; the
        // signal fires only when new usage arrived.
        arrange();
        if (usage)
            Q_EMIT usageChanged();
    });
}

void AiUsagePanel::applyAlert()
{
    // Does nothing until the first successful read.
    if (!m_usage)
        return;
    const auto &settings = m_settings ? m_settings->settings() : std::nullopt;
    m_usageCard->setTitle(namesProvider(*m_usage) ? u"Cloudflare 免費額度（今日）"_s : u"今日 AI 用量"_s);
    m_usageCard->setUsage(*m_usage, settings ? settings->alertPercent : kDefaultAlert);
}

QList<QWidget *> AiUsagePanel::cardOrder() const
{
    if (!m_usage)
        return {};
    const bool named = namesProvider(*m_usage);
    // The external card joins when a provider is named or at least one call was made. With no
    // provider, 3 calls gives usage, history, external; with provider "openai" it gives external,
    // usage, history; with 0 calls and no provider only usage and history appear.
    const bool joins = m_usage->external && (named || m_usage->external->calls >= 1);
    QList<QWidget *> cards;
    if (joins && named)
        cards << m_external;
    cards << m_usageCard << m_history;
    if (joins && !named)
        cards << m_external;
    return cards;
}

void AiUsagePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the wide state would flip, because `arrange()` takes every card out of
    // the layout and puts it back.
    if (m_sideBySide != (width() >= kWide && cardOrder().size() >= 2))
        arrange();
}

void AiUsagePanel::arrange()
{
    const bool known = m_usage.has_value();
    // Skeletons show only while nothing is known and no read has failed.
    m_skeletons->setVisible(!known && !m_error);
    // The error card is rebuilt on every arrange; `deleteLater` keeps the old one alive until
    // control returns to the event loop.
    if (m_errorCard) {
        m_errorCard->deleteLater();
        m_errorCard = nullptr;
    }
    if (!known && m_error) {
        m_errorCard = new kit::AppCard(aiErrorView(u"無法取得用量"_s, *m_error, [this] { reload(); }), QMargins());
        m_errorCard->setObjectName(u"aiUsageError"_s);
        // Index 1 places it right after the skeletons and above the row widget.
        m_column->insertWidget(1, m_errorCard);
    }
    m_errorLine->setText(m_error ? u"更新失敗："_s + *m_error : QString());
    m_errorLine->setVisible(known && m_error);

    // Every card is taken out of both layouts first, so each arrange starts from a clean column.
    for (QWidget *w : {static_cast<QWidget *>(m_usageCard), static_cast<QWidget *>(m_external),
                       static_cast<QWidget *>(m_history)}) {
        m_pairRow->removeWidget(w);
        m_column->removeWidget(w);
        w->hide();
    }
    // Wide: today's use and the 14 days side by side in 5 to 7, as tall as
    // each other; the external card, whose tiles spread four across, takes
    // the whole width above them (it names the provider in use) or below.
    const QList<QWidget *> cards = cardOrder();
    m_sideBySide = width() >= kWide && cards.size() >= 2;
    // When wide, a named external card is inserted at the row's own index, which pushes the row
    // down. Then `at` moves to just after the row, so an unnamed external card lands below it.
    int at = m_column->indexOf(m_pair);
    for (QWidget *card : cards) {
        if (m_sideBySide && (card == m_usageCard || card == m_history)) {
            m_pairRow->addWidget(card, card == m_usageCard ? kFirstShare : kSecondShare);
            at = m_column->indexOf(m_pair) + 1;
        } else {
            // When narrow, each card goes to the row's index + 1 + its place in the list. With the
            // row at index 1, usage, history and external land at 2, 3 and 4.
            m_column->insertWidget(m_sideBySide ? at++ : m_column->indexOf(m_pair) + 1 + int(cards.indexOf(card)), card);
        }
        card->show();
    }
    m_pair->setVisible(m_sideBySide);
}

} // namespace widgets
