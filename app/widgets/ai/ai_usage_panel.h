#pragma once

#include "models/ai.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace core {
class AiSettingsStore;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Text;
}

namespace widgets {

class AiExternalUsageCard;
class AiUsageCard;
class AiUsageHistoryCard;

// The usage cards fed from the Worker: today's use, the external
// providers' figures (when the Worker reports them) and the 14 days.
class AiUsagePanel : public QWidget
{
    Q_OBJECT
public:
    explicit AiUsagePanel(core::WorkspaceController *controller, QWidget *parent = nullptr);

    void reload();
    AiUsageCard *usageCard() const { return m_usageCard; }
    AiExternalUsageCard *externalCard() const { return m_external; }
    AiUsageHistoryCard *historyCard() const { return m_history; }
    QString errorText() const;
    bool loading() const { return m_loading; }

private:
    void show(const models::AiUsage &usage);
    void applySettings();

    core::WorkerApi *m_api;
    core::AiSettingsStore *m_settings;
    std::optional<models::AiUsage> m_usage;
    bool m_loading = false;
    AiUsageCard *m_usageCard;
    AiExternalUsageCard *m_external;
    AiUsageHistoryCard *m_history;
    kit::Text *m_error;
};

} // namespace widgets
