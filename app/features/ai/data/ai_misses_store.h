#pragma once

#include "core/api_errors.h"
#include "features/ai/data/ai.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class WorkerApi;

// The number of open missed questions, for whoever shows it.
class AiMissesOpenCount : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<qint64> &value() const { return m_value; }
    // Tells the listeners only when the value changes.
    void set(qint64 value);

Q_SIGNALS:
    void changed();

private:
    std::optional<qint64> m_value;
};

// The questions the AI could not answer, per status ("open", "resolved",
// "ignored"), and their moves between statuses. A load's answer is dropped
// when a newer load of that status or a move came after it was asked for,
// so a question never returns to a list it has left.
class AiMissesStore : public QObject
{
    Q_OBJECT
public:
    explicit AiMissesStore(WorkerApi *api, QObject *parent = nullptr);
    ~AiMissesStore() override;

    static const QStringList &statuses();

    // None until loaded, and again after a move made it out of date.
    std::optional<QList<models::AiMiss>> list(const QString &status) const;
    std::optional<qint64> total(const QString &status) const;
    std::optional<QString> error(const QString &status) const;
    bool loading(const QString &status) const;
    AiMissesOpenCount *openCount() const { return m_openCount; }

    // GET "/v1/ai/misses?status="; a silent load keeps the error shown.
    void load(const QString &status, bool silent = false);
    using MissCallback = std::function<void(const ApiResult<models::AiMiss> &)>;
    // PUT "/v1/ai/misses/{id}" with the new status.
    void setStatus(const models::AiMiss &miss, const QString &status, QObject *context, MissCallback done);
    // POST ".../resolve": the Worker adds the answer to the knowledge base.
    void resolve(const models::AiMiss &miss, const QString &answer, QObject *context, MissCallback done);
    void dispose();

    // The order a status's list is shown in.
    static void sortFor(const QString &status, QList<models::AiMiss> &items);

Q_SIGNALS:
    void changed();

private:
    struct State {
        std::optional<QList<models::AiMiss>> list;
        std::optional<qint64> total;
        std::optional<QString> error;
        int inFlight = 0;
        quint64 generation = 0;
    };
    void moved(const models::AiMiss &miss, const QString &from);
    void notify();

    QPointer<WorkerApi> m_api;
    QHash<QString, State> m_states;
    AiMissesOpenCount *m_openCount;
    bool m_disposed = false;
};

} // namespace core
