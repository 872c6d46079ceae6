#pragma once

#include <QObject>

#include <optional>

namespace core {

// A program-wide request to open one record on a page (a conversation in the
// inbox, a booking's detail). The requester sets it and navigates; the page
// takes it (clearing it) and acts on it.
class OpenRequest : public QObject
{
    Q_OBJECT
public:
    static OpenRequest &conversation();
    static OpenRequest &booking();

    const std::optional<qint64> &value() const { return m_value; }
    // Sets none first, then the id, so that a repeated request fires again.
    void request(qint64 id);
    void set(const std::optional<qint64> &value);
    std::optional<qint64> take();

Q_SIGNALS:
    void changed();

private:
    std::optional<qint64> m_value;
};

} // namespace core
