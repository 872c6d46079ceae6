/*
 * Fetches pictures over https, decodes them on a worker thread and tracks each trimmed address as
 * loading, ready (in a count-limited cache) or failed. request() starts a GET, aborts it past the
 * size cap, and passes the bytes to decode() through a future watcher. finish() then moves the
 * address from the loading set into the cache or the failure set and emits updated. Callers call
 * request(), wait for updated, then read state() and image().
 */
#include "widgets/booking/service_picture_loader.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace booking {

ServicePictureLoader *ServicePictureLoader::instance()
{
    // A QPointer, so a loader destroyed with the application object is created again on the next
    // call.
    static QPointer<ServicePictureLoader> loader;
    if (!loader)
        loader = new ServicePictureLoader(QCoreApplication::instance());
    return loader;
}

ServicePictureLoader::ServicePictureLoader(QObject *parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_cache(kCacheImages)
{
    // Redirects from https to http are not followed, and the finished handler also checks the
    // final scheme.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool ServicePictureLoader::fetchable(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == "https"_L1 && !url.host().isEmpty();
}

QImage ServicePictureLoader::decode(const QByteArray &bytes)
{
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return {};
    // Larger pictures are fitted into a kMaxSide square with their proportions kept: 1280×960
    // becomes 640×480.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

ServicePictureLoader::State ServicePictureLoader::state(const QString &address) const
{
    const QString key = address.trimmed();
    if (m_cache.contains(key))
        return State::ready;
    if (m_loading.contains(key))
        return State::loading;
    if (m_failed.contains(key))
        return State::failed;
    return State::none;
}

QImage ServicePictureLoader::image(const QString &address) const
{
    const QImage *found = m_cache.object(address.trimmed());
    return found ? *found : QImage();
}

void ServicePictureLoader::request(const QString &address)
{
    const QString key = address.trimmed();
    if (state(key) != State::none)
        return;
    if (!fetchable(key)) {
        // An unfetchable address fails at once, and updated is emitted before request returns.
        m_failed.insert(key, true);
        Q_EMIT updated(key);
        return;
    }
    m_loading.insert(key, true);
    QNetworkRequest req{QUrl(key)};
    req.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = m_net->get(req);
    // A picture larger than the cap is not worth the wait.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting ends the reply with an error, so the finished handler records a failure.
        if (received > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError && reply->url().scheme() == "https"_L1;
        const QByteArray bytes = ok ? reply->readAll() : QByteArray();
        // Errors, a final address that is not https, and oversized bodies all end as a failure
        // without decoding.
        if (!ok || bytes.size() > kMaxBytes)
            return finish(key, {});
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
            watcher->deleteLater();
            finish(key, watcher->result());
        });
        // The lambda captures bytes by value, and the watcher, parented to this loader, delivers
        // the result on its thread.
        watcher->setFuture(QtConcurrent::run([bytes] { return decode(bytes); }));
    });
}

void ServicePictureLoader::finish(const QString &address, const QImage &image)
{
    m_loading.remove(address);
    if (image.isNull())
        m_failed.insert(address, true);
    else
        m_cache.insert(address, new QImage(image), 1);
    Q_EMIT updated(address);
}

} // namespace booking
