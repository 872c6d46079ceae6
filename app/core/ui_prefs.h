#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace ravosk {
class Messenger;
}

namespace core {

class SecureStore;

// How the home shell switches between LINE Official Accounts.
enum class OaSwitchMode { dropdown, tabs };

// Only the exact text "tabs" gives tabs.
OaSwitchMode parseOaSwitchMode(const QJsonValue &value);
QString oaSwitchModeName(OaSwitchMode mode);

// Interface preferences kept in secure storage under "ravosk.ui_prefs".
// One program-wide instance; never fails (a read failure keeps the defaults,
// a write failure is only logged).
class UiPrefs : public QObject
{
    Q_OBJECT
public:
    // The program-wide instance, created on first use on the program's
    // messenger (see core/program.h).
    static UiPrefs &instance();

    explicit UiPrefs(ravosk::Messenger *messenger, QObject *parent = nullptr);
    ~UiPrefs() override;

    // Reads the stored preferences once; later calls wait for the same
    // reading, or finish at once when it is done.
    void load(QObject *context = nullptr, std::function<void()> done = {});
    bool loaded() const { return m_loaded; }
    const QJsonObject &values() const { return m_values; }

    OaSwitchMode oaSwitchMode() const;
    void setOaSwitchMode(OaSwitchMode mode);

Q_SIGNALS:
    void changed();

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> done;
    };
    void finishLoad();

    std::unique_ptr<SecureStore> m_store;
    QJsonObject m_values;
    bool m_loaded = false;
    bool m_loading = false;
    QList<Waiter> m_waiters;
};

} // namespace core
