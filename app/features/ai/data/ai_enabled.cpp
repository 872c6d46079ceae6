/*
 * Keeps the AI on/off flag of a workspace in step across pages. Each AiEnabledController reads or
 * writes the flag through the Worker's /v1/settings endpoint and publishes every flag it learns to
 * the process-wide AiEnabledSync. The sync stores only the newest workspace id and flag pair, and
 * it emits changed only when that pair differs from the one before. Each controller handles the
 * signal in onSync and takes the value only when the pair's workspace is its own. Controllers
 * report their state through their own changed signal, which dispose silences after cutting the
 * link to the sync.
 */
#include "features/ai/data/ai_enabled.h"

#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/ai/data/ai.h"

using namespace Qt::StringLiterals;

namespace core {

QString aiErrText(const ApiError &error)
{
    if (const auto *other = std::get_if<OtherError>(&error))
        return u"發生錯誤："_s + other->text;
    return errorText(error);
}

AiEnabledSync &AiEnabledSync::instance()
{
    // Lives as long as the program.
    static AiEnabledSync *sync = new AiEnabledSync;
    return *sync;
}

void AiEnabledSync::publish(const QString &workspaceId, bool enabled)
{
    const std::pair<QString, bool> pair{workspaceId, enabled};
    // Republishing an identical pair emits nothing. For example, when two controllers of one
    // workspace load the same flag, their listeners are refreshed only once.
    if (m_latest == pair)
        return;
    m_latest = pair;
    Q_EMIT changed();
}

std::optional<bool> AiEnabledSync::valueFor(const QString &workspaceId) const
{
    // A flag published for another workspace reads as none, so a controller for workspace B keeps
    // its value when workspace A changes.
    if (m_latest && m_latest->first == workspaceId)
        return m_latest->second;
    return std::nullopt;
}

std::optional<bool> aiEnabledFromSettings(const QJsonObject &reply)
{
    const QJsonValue settings = reply.value("settings"_L1);
    if (!settings.isObject())
        return std::nullopt;
    return models::AiSettings::fromJson(settings.toObject().value("ai"_L1)).enabled;
}

bool canToggleAi(const WorkspaceController *controller)
{
    return controller && controller->can(u"ai"_s);
}

QString workspaceIdOf(const WorkerApi *api)
{
    const WorkspaceController *ws = api ? api->controller() : nullptr;
    // Empty when there is no client, no controller or no workspace record.
    return ws && ws->workspace() ? ws->workspace()->id : QString();
}

AiEnabledController::AiEnabledController(WorkerApi *api, QObject *parent) : QObject(parent), m_api(api)
{
    connect(&AiEnabledSync::instance(), &AiEnabledSync::changed, this, &AiEnabledController::onSync);
}

AiEnabledController::~AiEnabledController() = default;

WorkerApi *AiEnabledController::api() const
{
    return m_api;
}

bool AiEnabledController::canEdit() const
{
    return canToggleAi(m_api ? m_api->controller() : nullptr);
}

void AiEnabledController::load()
{
    // A load asked for while one is in flight is dropped, not queued, so the first reply decides.
    if (m_loading || !m_api)
        return;
    m_loading = true;
    m_api->get(u"/v1/settings"_s, this, [this](const ApiResult<QJsonObject> &result) {
        if (result.ok()) {
            // A reply without a settings object keeps the old flag but still clears the error
            // below.
            if (const auto flag = aiEnabledFromSettings(result.value())) {
                m_enabled = *flag;
                AiEnabledSync::instance().publish(workspaceIdOf(m_api), *flag);
            }
            m_error.reset();
        } else {
            m_error = aiErrText(result.error());
        }
        // m_loading is cleared before notify so listeners see the finished state.
        m_loading = false;
        notify();
    });
}

void AiEnabledController::save(bool enabled, QObject *context, std::function<void(const ApiResult<bool> &)> done)
{
    const Delivery<bool> deliver(context, std::move(done));
    if (!m_api) {
        deliver(OtherError{u"已關閉"_s});
        return;
    }
    const QJsonObject body{{u"ai"_s, QJsonObject{{u"enabled"_s, enabled}}}};
    m_api->put(u"/v1/settings"_s, body, this, [this, enabled, deliver](const ApiResult<QJsonObject> &result) {
        if (!result.ok()) {
            deliver(result.error());
            return;
        }
        // When the reply has no settings object, the requested flag is taken as the saved one.
        const bool saved = aiEnabledFromSettings(result.value()).value_or(enabled);
        m_enabled = saved;
        AiEnabledSync::instance().publish(workspaceIdOf(m_api), saved);
        notify();
        deliver(saved);
    });
}

void AiEnabledController::dispose()
{
    m_disposed = true;
    // Only the sync link is cut. Replies to requests already sent still run, but notify stays
    // silent.
    disconnect(&AiEnabledSync::instance(), nullptr, this, nullptr);
}

void AiEnabledController::onSync()
{
    const auto flag = AiEnabledSync::instance().valueFor(workspaceIdOf(m_api));
    // An unset m_enabled always differs from a published flag, so the first sync fills it.
    if (flag && flag != m_enabled) {
        m_enabled = *flag;
        notify();
    }
}

void AiEnabledController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

} // namespace core
