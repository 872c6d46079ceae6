#pragma once

#include "core/api_errors.h"
#include "features/line/data/line_status.h"
#include "features/settings/data/store_settings.h"

#include <QPointer>

#include <functional>
#include <optional>

class QObject;

namespace core {
class WorkerApi;
}

namespace settings {

// What an edit of the store settings changed: the groups that differ from
// the saved record, each as the working copy writes it, and new auto-close
// hours.
struct StoreSettingsChanges {
    std::optional<ShopInfo> shop;
    std::optional<AutoReplySettings> autoReply;
    std::optional<NotifySettings> notify;
    std::optional<int> autoCloseHours;

    // `hours`/`savedHours` count only where the working copy's document
    // knows auto-close.
    static StoreSettingsChanges between(const StoreSettings &working, const StoreSettings &saved, int hours,
                                        int savedHours);
    bool isEmpty() const;
};

// The store settings on the shop's Worker. Callbacks are dropped when
// `context` is gone.
class StoreSettingsApi
{
public:
    explicit StoreSettingsApi(core::WorkerApi *api);

    template <typename T>
    using Callback = std::function<void(const core::ApiResult<T> &)>;

    // A reply without settings gives an empty record; settings of another
    // kind are an error.
    void load(QObject *context, Callback<StoreSettings> done) const;
    // Sends the changed groups of `sent`, the working copy (its document's
    // "inbox" group with the new hours). The stored record, or, when the
    // reply holds none, `sent` with the hours that were sent.
    void save(const StoreSettingsChanges &changes, const StoreSettings &sent, QObject *context,
              Callback<StoreSettings> done) const;
    // A 404 "not_found" means the Worker has no preview.
    void hoursPreview(QObject *context, Callback<HoursPreview> done) const;
    void lineStatus(QObject *context, Callback<models::LineStatus> done) const;

private:
    QPointer<core::WorkerApi> m_api;
};

} // namespace settings
