#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace core {

// A program-wide request to open one record on a page (a conversation in the
// inbox, a booking's detail). The requester sets it and navigates; the page
// takes it (clearing it) and acts on it. Record ids belong to one shop, so a
// request names its shop and only that shop's page takes it.
class OpenRequest : public QObject
{
    Q_OBJECT
public:
    static OpenRequest &conversation();
    static OpenRequest &booking();
    // A customer's detail in the customer register.
    static OpenRequest &customer();
    // A member of the shop's staff roster on the staff page.
    static OpenRequest &staff();
    // A customer for whom the bookings page starts a new booking.
    static OpenRequest &bookingCreate();

    const std::optional<qint64> &value() const { return m_value; }
    const QString &workspaceId() const { return m_workspaceId; }
    // Sets none first, then the id, so that a repeated request fires again.
    void request(const QString &workspaceId, qint64 id);
    void set(const std::optional<qint64> &value, const QString &workspaceId = {});
    // The id when the request is for that shop (clearing it); else none,
    // and a request for another shop stays for that shop.
    std::optional<qint64> take(const QString &workspaceId);
    // As take, except that a request for another shop is dropped: the page
    // that sees it is the one the member is in, and an id from another shop
    // must not open a record there later.
    std::optional<qint64> claim(const QString &workspaceId);

Q_SIGNALS:
    void changed();

private:
    std::optional<qint64> m_value;
    QString m_workspaceId;
};

// A program-wide flag that observers follow; setting the value it already
// has tells nobody.
class ObservableFlag : public QObject
{
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void set(bool value);

Q_SIGNALS:
    void changed();

private:
    bool m_value = false;
};

} // namespace core
