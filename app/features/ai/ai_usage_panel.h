#pragma once

#include "features/ai/data/ai.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace core {
class AiSettingsStore;
class WorkerApi;
} // namespace core
namespace kit {
class Text;
}

namespace widgets {

class AiExternalUsageCard;
class AiUsageCard;
class AiUsageHistoryCard;

// The usage row at the top of "模型與用量": today's use, the external
// providers' figures when the Worker reports them and the 14 days, read
// through the page's Worker client; placeholders until the first answer.
class AiUsagePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWide = 980;
    static constexpr int kFirstShare = 5;
    static constexpr int kSecondShare = 7;
    static constexpr int kSkeletonLines = 4;

    AiUsagePanel(core::WorkerApi *api, core::AiSettingsStore *settings, QWidget *parent = nullptr);

    void reload();
    const std::optional<models::AiUsage> &usage() const { return m_usage; }
    AiUsageCard *usageCard() const { return m_usageCard; }
    AiExternalUsageCard *externalCard() const { return m_external; }
    AiUsageHistoryCard *historyCard() const { return m_history; }
    // The card shown while no usage is known and the last read failed.
    QWidget *errorCard() const { return m_errorCard; }
    // The line under the cards after a failed read, or the error card's text.
    QString errorText() const;
    bool loading() const { return m_loading; }
    // The cards in the order they stand; when wide, today's use and the 14
    // days share a row.
    QList<QWidget *> cardOrder() const;
    bool sideBySide() const { return m_sideBySide; }

Q_SIGNALS:
    void usageChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void applyAlert();

    QPointer<core::WorkerApi> m_api;
    QPointer<core::AiSettingsStore> m_settings;
    std::optional<models::AiUsage> m_usage;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_sideBySide = false;
    QVBoxLayout *m_column;
    QWidget *m_pair;
    QHBoxLayout *m_pairRow;
    QWidget *m_skeletons;
    QWidget *m_errorCard = nullptr;
    AiUsageCard *m_usageCard;
    AiExternalUsageCard *m_external;
    AiUsageHistoryCard *m_history;
    kit::Text *m_errorLine;
};

} // namespace widgets
