#pragma once

#include "core/api_errors.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace core {

class WorkerApi;
class WorkspaceController;

// How the AI screens word a failure: the server's or the transport's text,
// anything else led by "發生錯誤：".
QString aiErrText(const ApiError &error);

// The last published AI on/off pair (one workspace id with its flag), for the
// whole program, so every holder of that workspace shows the same flag
// without asking the Worker again. A publication for another workspace
// replaces it.
class AiEnabledSync : public QObject
{
    Q_OBJECT
public:
    static AiEnabledSync &instance();

    const std::optional<std::pair<QString, bool>> &latest() const { return m_latest; }
    // Tells the observers when the pair differs from the one before.
    void publish(const QString &workspaceId, bool enabled);
    // The flag of `latest` for that workspace; none otherwise.
    std::optional<bool> valueFor(const QString &workspaceId) const;

Q_SIGNALS:
    void changed();

private:
    AiEnabledSync() = default;
    std::optional<std::pair<QString, bool>> m_latest;
};

// "enabled" of the "ai" object of a settings reply: none without a
// "settings" object; a document without an "ai" object reads as on.
std::optional<bool> aiEnabledFromSettings(const QJsonObject &reply);
// Whether the member may switch the AI: the "ai" permission.
bool canToggleAi(const WorkspaceController *controller);
// The id of the workspace record behind a client; empty while there is none.
QString workspaceIdOf(const WorkerApi *api);

// The AI on/off flag of one workspace for a page that shows the switch.
class AiEnabledController : public QObject
{
    Q_OBJECT
public:
    explicit AiEnabledController(WorkerApi *api, QObject *parent = nullptr);
    ~AiEnabledController() override;

    WorkerApi *api() const;
    const std::optional<bool> &enabled() const { return m_enabled; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool canEdit() const;

    // GET "/v1/settings"; one at a time.
    void load();
    // PUT {"ai": {"enabled": flag}}; the saved flag on success, the failure
    // otherwise (nothing changes then).
    void save(bool enabled, QObject *context, std::function<void(const ApiResult<bool> &)> done);
    // After this the controller tells nobody anything.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void onSync();
    void notify();

    QPointer<WorkerApi> m_api;
    std::optional<bool> m_enabled;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
};

} // namespace core
