#pragma once

// The pictures of services, for the cards and the editor: fetched only from
// https addresses, decoded off the UI thread, kept in a small cache, and a
// failure remembered so the box shows its icon instead of asking again.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace booking {

class ServicePictureLoader : public QObject
{
    Q_OBJECT
public:
    enum class State { none, loading, ready, failed };

    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kMaxSide = 640;
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kCacheImages = 48;

    static ServicePictureLoader *instance();
    // Only "https://" with a host is fetched; anything else is none.
    static bool fetchable(const QString &address);
    // Bytes to a picture no larger than kMaxSide; null when unreadable.
    static QImage decode(const QByteArray &bytes);

    State state(const QString &address) const;
    QImage image(const QString &address) const;
    // Starts a fetch unless one runs, the picture is cached or it failed.
    void request(const QString &address);
    // Forget failures (a retry after the network came back).
    void clearFailures() { m_failed.clear(); }

Q_SIGNALS:
    void updated(const QString &address);

private:
    explicit ServicePictureLoader(QObject *parent);
    void finish(const QString &address, const QImage &image);

    QNetworkAccessManager *m_net;
    QCache<QString, QImage> m_cache;
    QHash<QString, bool> m_loading;
    QHash<QString, bool> m_failed;
};

} // namespace booking
