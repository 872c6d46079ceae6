/*
 * Fills in the setup facts the status left undecided by asking the Worker API, one GET per missing
 * key, all sent at once, then calls `done` a single time with the merged facts. A shared Join
 * holds the growing facts map and a count of outstanding answers. Each reply callback records what
 * its reader returns and calls finish, and the last finish hands the facts to `done`.
 */
#include "features/dashboard/data/setup_probes.h"

#include "core/worker_api.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace core {

void probeSetupFacts(WorkerApi *api, QObject *context, const models::setup::Facts &known,
                     std::function<void(const models::setup::Facts &)> done)
{
    struct Join {
        models::setup::Facts facts;
        int pending = 0;
    };
    // Shared ownership keeps the join alive until the last reply callback has run, even after this
    // function returns.
    auto join = std::make_shared<Join>();
    join->facts = known;
    // `done` is moved into finish, and finish is copied into each request callback. All copies
    // share one join, so exactly one call brings pending to zero and calls done.
    const auto finish = [join, done = std::move(done)] {
        if (--join->pending > 0)
            return;
        done(join->facts);
    };
    using Reader = std::optional<bool> (*)(const QJsonObject &);
    struct Probe {
        QString key;
        QString path;
        QueryPairs query;
        Reader read;
    };
    // Each probe pairs a checklist key with its endpoint, query and reader. "hours" asks for the
    // shop-level schedule with owner_type shop and owner_id 0.
    const QList<Probe> probes{
        {u"kb"_s, u"/v1/kb"_s, {}, &models::setup::kbDone},
        {u"services"_s, u"/v1/services"_s, {}, &models::setup::listNotEmpty},
        {u"hours"_s, u"/v1/schedules"_s, {{u"owner_type"_s, u"shop"_s}, {u"owner_id"_s, u"0"_s}},
         &models::setup::listNotEmpty},
        {u"richmenu"_s, u"/v1/rich-menu-groups"_s, {}, &models::setup::richMenuDone},
        {u"notify"_s, u"/v1/settings"_s, {}, &models::setup::notifyDone},
    };
    QList<Probe> due;
    // Keys the status already answered are not probed again.
    for (const Probe &probe : probes) {
        if (!join->facts.contains(probe.key))
            due.append(probe);
    }
    // One extra count holds pending above zero while requests go out, so a reply that arrives at
    // once cannot fire done early. Example: two probes due set pending to 3. Two replies bring it
    // to 1, and the final finish() below brings it to 0 and calls done. With nothing due, pending
    // is 1 and done runs right away.
    join->pending = int(due.size()) + 1;
    // All go out at once; each failure simply leaves its key out.
    for (const Probe &probe : due) {
        WorkerApi::GetOptions options;
        options.query = probe.query;
        api->get(probe.path, options, context,
                 [join, finish, key = probe.key, read = probe.read](const ApiResult<QJsonObject> &reply) {
                     // A failed request and a reader's nullopt both leave the key out of the
                     // facts.
                     if (reply.ok()) {
                         if (const std::optional<bool> fact = read(reply.value()))
                             join->facts.insert(key, *fact);
                     }
                     finish();
                 });
    }
    finish();
}

} // namespace core
