#include "core/net/picture_loader.h"

#include "core/net/http_client.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace core::net {

namespace {

// Runs on a worker thread: bytes to a small image, or a null one.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may claim a huge canvas; never allocate for one.
    reader.setAllocationLimit(64);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > PictureLoader::kMaxSide || size.height() > PictureLoader::kMaxSide))
        reader.setScaledSize(size.scaled(PictureLoader::kMaxSide, PictureLoader::kMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

PictureLoader &PictureLoader::instance()
{
    static QPointer<PictureLoader> loader;
    if (!loader)
        loader = new PictureLoader(QCoreApplication::instance());
    return *loader;
}

PictureLoader::PictureLoader(QObject *parent) : QObject(parent), m_http(new Client(nullptr, this)) {}

PictureLoader::~PictureLoader() = default;

QImage PictureLoader::get(const QString &url, qint64 maxBytes, QObject *context, Done done)
{
    if (const auto it = m_done.constFind(url); it != m_done.cend())
        return *it;
    if (m_failed.contains(url))
        return {};
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != "https"_L1 && scheme != "http"_L1)) {
        m_failed.insert(url);
        return {};
    }
    auto &waiting = m_waiting[url];
    waiting.append({QPointer<QObject>(context), std::move(done)});
    if (waiting.size() > 1)
        return {};

    Request request;
    request.url = address;
    request.deadline = QDeadlineTimer(m_timeoutMs);
    request.maxBytes = maxBytes;
    m_http->send(request, this, [this, url](const Outcome &outcome) {
        if (!outcome.answered() || outcome.status < 200 || outcome.status > 299 || outcome.body.isEmpty())
            return finish(url, {});
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
            watcher->deleteLater();
            ++m_decoded;
            finish(url, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(decode, outcome.body));
    });
    return {};
}

void PictureLoader::finish(const QString &url, const QImage &image)
{
    const auto waiters = m_waiting.take(url);
    if (image.isNull()) {
        m_failed.insert(url);
        return;
    }
    m_done.insert(url, image);
    m_order.append(url);
    m_held += image.sizeInBytes();
    while (m_held > kMemoryBudget && m_order.size() > 1) {
        const QString oldest = m_order.takeFirst();
        m_held -= m_done.take(oldest).sizeInBytes();
    }
    for (const auto &[context, done] : waiters) {
        if (context && done)
            done(image);
    }
}

} // namespace core::net
