/*
 * Talks to the Worker's settings, hours-preview and LINE endpoints. StoreSettingsChanges::between
 * turns a working copy and the saved record into a partial update holding only the changed groups.
 * save sends that as the PUT body and turns the reply into a new record. Every call does nothing,
 * and never calls back, once the WorkerApi is gone.
 */
#include "features/settings/data/store_settings_api.h"

#include "core/worker_api.h"
#include "models/json_read.h"

using namespace Qt::StringLiterals;

namespace settings {

namespace {

// The "inbox" group of `document` with `hours` put in.
QJsonObject inboxWith(const StoreSettings &document, int hours)
{
    // Starts from the document's own inbox group, so its other keys are sent back unchanged and
    // only "auto_close_hours" is replaced.
    QJsonObject inbox = document.raw.value("inbox"_L1).toObject();
    inbox.insert(u"auto_close_hours"_s, hours);
    return inbox;
}

// Only the groups that are set go in; empty changes give {}.
QJsonObject bodyOf(const StoreSettingsChanges &changes, const StoreSettings &sent)
{
    QJsonObject out;
    if (changes.shop)
        out.insert(u"shop"_s, changes.shop->toJson());
    if (changes.autoReply)
        out.insert(u"auto_reply"_s, changes.autoReply->toJson());
    if (changes.notify)
        out.insert(u"notify"_s, changes.notify->toJson());
    if (changes.autoCloseHours)
        out.insert(u"inbox"_s, inboxWith(sent, *changes.autoCloseHours));
    return out;
}

} // namespace

StoreSettingsChanges StoreSettingsChanges::between(const StoreSettings &working, const StoreSettings &saved,
                                                   int hours, int savedHours)
{
    StoreSettingsChanges c;
    // Groups are compared whole, so a single changed field sends its whole group.
    const QJsonObject groups = working.diff(saved);
    if (groups.contains("shop"_L1))
        c.shop = working.shop;
    if (groups.contains("auto_reply"_L1))
        c.autoReply = working.autoReply;
    if (groups.contains("notify"_L1))
        c.notify = working.notify;
    // Hours count only when the document has "inbox". With saved 12 and working 24 it is 24;
    // without "inbox", differing hours are ignored.
    if (working.supportsAutoClose() && hours != savedHours)
        c.autoCloseHours = hours;
    return c;
}

bool StoreSettingsChanges::isEmpty() const
{
    return !shop && !autoReply && !notify && !autoCloseHours;
}

StoreSettingsApi::StoreSettingsApi(core::WorkerApi *api) : m_api(api) {}

void StoreSettingsApi::load(QObject *context, Callback<StoreSettings> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/settings"_s, context, [done = std::move(done)](const core::ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        // Missing or null settings read as an empty document.
        QJsonObject document;
        if (!models::read::objectField(r.value(), "settings"_L1, document, nullptr))
            return done(core::OtherError{u"雲端客服回傳的設定格式不正確"_s});
        done(StoreSettings::fromJson(document));
    });
}

void StoreSettingsApi::save(const StoreSettingsChanges &changes, const StoreSettings &sent, QObject *context,
                            Callback<StoreSettings> done) const
{
    if (!m_api)
        return;
    const QJsonObject body = bodyOf(changes, sent);
    m_api->put(u"/v1/settings"_s, body, context,
               [body, sent, done = std::move(done)](const core::ApiResult<QJsonObject> &r) {
                   if (!r.ok())
                       return done(r.error());
                   // The Worker's stored record is preferred when the reply holds one.
                   const QJsonValue stored = r.value().value("settings"_L1);
                   if (stored.isObject())
                       return done(StoreSettings::fromJson(stored.toObject()));
                   // Falls back to what was sent. `sent.raw` still holds the old hours, so the
                   // "inbox" sent is laid over it: with 12 stored and 24 sent, the result reads
                   // 24.
                   QJsonObject own = sent.toJson();
                   if (body.contains("inbox"_L1))
                       own.insert(u"inbox"_s, body.value("inbox"_L1));
                   done(StoreSettings::fromJson(own));
               });
}

void StoreSettingsApi::hoursPreview(QObject *context, Callback<HoursPreview> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/ai/hours-preview"_s, context, [done = std::move(done)](const core::ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(HoursPreview::fromJson(r.value()));
    });
}

void StoreSettingsApi::lineStatus(QObject *context, Callback<models::LineStatus> done) const
{
    if (!m_api)
        return;
    m_api->get(u"/v1/line"_s, context, [done = std::move(done)](const core::ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        done(models::LineStatus::fromJson(r.value()));
    });
}

} // namespace settings
