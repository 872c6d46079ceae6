/*
 * Keeps the interface preferences as one JSON object that is read once from secure storage and
 * written back whole on each change. `load` queues each callback as a waiter and starts at most
 * one read. `finishLoad` marks the object loaded, emits `changed` and runs the waiters whose
 * context still exists. `setOaSwitchMode` may run before the read ends; the read then merges the
 * stored object under the values already set, so the newer choice stays.
 */
#include "core/ui_prefs.h"

#include "core/program.h"
#include "core/secure_store.h"
#include "platform/platform_client.h"

#include <QDebug>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace core {

namespace {
const QString kModeKey = u"oa_switch_mode"_s;
}

OaSwitchMode parseOaSwitchMode(const QJsonValue &value)
{
    // A missing key, a non-string or any other text gives dropdown.
    return value.isString() && value.toString() == "tabs"_L1 ? OaSwitchMode::tabs : OaSwitchMode::dropdown;
}

QString oaSwitchModeName(OaSwitchMode mode)
{
    return mode == OaSwitchMode::tabs ? u"tabs"_s : u"dropdown"_s;
}

UiPrefs &UiPrefs::instance()
{
    static UiPrefs prefs(programMessenger());
    return prefs;
}

UiPrefs::UiPrefs(ravosk::Messenger *messenger, QObject *parent)
    : QObject(parent), m_store(std::make_unique<SecureStore>(messenger))
{
}

UiPrefs::~UiPrefs() = default;

void UiPrefs::load(QObject *context, std::function<void()> done)
{
    // When loading is already done, the callback is handed to platform::postLater on the context
    // instead of being called inside this call.
    if (m_loaded) {
        if (done)
            platform::postLater(context, std::move(done));
        return;
    }
    if (done)
        m_waiters.append({context, context != nullptr, std::move(done)});
    // A load started while the reading is under way only queues its callback, and the single read
    // answers all of them.
    if (m_loading)
        return;
    m_loading = true;
    m_store->storage().read(QString::fromUtf16(storage_keys::uiPrefs), this,
                            [this](const platform::Result<std::optional<QString>> &read) {
                                // A failed read, an empty value or text that is not a JSON object
                                // leaves m_values as it is. finishLoad runs on each of these
                                // paths, so queued waiters are still called.
                                if (read.ok && read.value) {
                                    const QJsonDocument doc = QJsonDocument::fromJson(read.value->toUtf8());
                                    if (doc.isObject()) {
                                        // A choice made before the reading finished wins.
                                        QJsonObject merged = doc.object();
                                        for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
                                            merged.insert(it.key(), it.value());
                                        m_values = merged;
                                    }
                                }
                                finishLoad();
                            });
}

void UiPrefs::finishLoad()
{
    m_loaded = true;
    m_loading = false;
    Q_EMIT changed();
    // The list is taken out first and m_waiters is left empty, so the loop walks a copy that no
    // callback can change.
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    for (const Waiter &w : waiters) {
        if (!w.hasContext || w.context)
            w.done();
    }
}

OaSwitchMode UiPrefs::oaSwitchMode() const
{
    return parseOaSwitchMode(m_values.value(kModeKey));
}

void UiPrefs::setOaSwitchMode(OaSwitchMode mode)
{
    // Before loading ends, even an unchanged mode is inserted and written, so the later merge
    // keeps it over the stored value.
    if (mode == oaSwitchMode() && m_loaded)
        return;
    m_values.insert(kModeKey, oaSwitchModeName(mode));
    Q_EMIT changed();
    // The whole object is written, including keys this code never reads, such as ones that came
    // from the stored JSON.
    const QString json = QString::fromUtf8(QJsonDocument(m_values).toJson(QJsonDocument::Compact));
    m_store->storage().write(QString::fromUtf16(storage_keys::uiPrefs), json, this,
                             [](const platform::Result<bool> &written) {
                                 if (!written.ok)
                                     qDebug().noquote() << u"UiPrefs: 無法儲存偏好設定："_s + written.message;
                             });
}

} // namespace core
