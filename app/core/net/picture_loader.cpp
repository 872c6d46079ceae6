/*
 * PictureLoader caches decoded images under a key made from the trimmed URL, prefixed by the side
 * whenever it differs from kMaxSide. get and request start a fetch through a Client made on first
 * use. The fetch callback decodes the body on a worker thread via QFutureWatcher, and finish
 * stores the result in m_done or m_failed, calls the waiters and emits updated. m_waiting marks
 * keys in flight so repeated asks share one fetch, and m_failed is never cleared. trim evicts the
 * least recently drawn images, judged by m_clock stamps, whenever held pixels exceed the budget
 * built from setShown counts.
 */
#include "core/net/picture_loader.h"

#include "core/net/http_client.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core::net {

PictureLoader &PictureLoader::instance()
{
    // A QPointer turns null once the application deletes the loader, so a later call builds a new
    // one (or gets the idle one) instead of a dangling reference.
    static QPointer<PictureLoader> loader;
    if (!loader) {
        // A loader made while the application is gone (or going) would
        // have no owner and outlive it, with its network manager.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown()) {
            static PictureLoader idle;
            // m_idle makes fetch refuse, so every ask on this loader fails at once.
            idle.m_idle = true;
            return idle;
        }
        loader = new PictureLoader(app);
    }
    return *loader;
}

PictureLoader::PictureLoader(QObject *parent) : QObject(parent) {}

PictureLoader::~PictureLoader() = default;

QString PictureLoader::keyOf(const QString &url, int side)
{
    return side == kMaxSide ? url : QString::number(side) + u' ' + url;
}

bool PictureLoader::fetchable(const QString &url, const PictureRule &rule)
{
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty()
        && (scheme == "https"_L1 || (!rule.httpsOnly && scheme == "http"_L1));
}

// Runs on a worker thread: bytes to an image no larger than the rule's side,
// or a null one.
QImage PictureLoader::decode(const QByteArray &bytes, const PictureRule &rule)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may claim a huge canvas; never allocate for one.
    reader.setAllocationLimit(rule.allocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > rule.maxSide || size.height() > rule.maxSide))
        reader.setScaledSize(size.scaled(rule.maxSide, rule.maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage PictureLoader::get(const QString &url, qint64 maxBytes, QObject *context, Done done)
{
    const QString address = url.trimmed();
    const QString key = keyOf(address, kMaxSide);
    // use() also stamps the picture as drawn now, protecting it from trim.
    if (const QImage kept = use(key); !kept.isNull())
        return kept;
    if (m_failed.contains(key))
        return {};
    const bool first = !m_waiting.contains(key);
    m_waiting[key].append({QPointer<QObject>(context), std::move(done)});
    // get always fetches with smallPicture. A refused address drops the queued callback, which is
    // why such a picture never calls back.
    if (first && !fetch(address, key, smallPicture(maxBytes))) {
        m_waiting.remove(key);
        m_failed.insert(key);
    }
    return {};
}

PictureLoader::State PictureLoader::state(const QString &url, const PictureRule &rule) const
{
    const QString key = keyOf(url.trimmed(), rule.maxSide);
    if (m_done.contains(key))
        return State::ready;
    if (m_waiting.contains(key))
        return State::loading;
    if (m_failed.contains(key))
        return State::failed;
    return State::none;
}

QImage PictureLoader::image(const QString &url, const PictureRule &rule) const
{
    return use(keyOf(url.trimmed(), rule.maxSide));
}

QImage PictureLoader::use(const QString &key) const
{
    const auto it = m_done.find(key);
    if (it == m_done.end())
        return {};
    // m_clock and m_done are mutable so that const readers can stamp use.
    it->used = ++m_clock;
    return it->image;
}

void PictureLoader::setShown(const QObject *view, int pictures)
{
    if (!view)
        return;
    if (pictures <= 0) {
        m_shown.remove(view);
    } else {
        // The destroyed connection is made only once per view, when the view is first recorded.
        if (!m_shown.contains(view))
            connect(view, &QObject::destroyed, this, [this, view] {
                m_shown.remove(view);
                trim();
            });
        m_shown.insert(view, pictures);
    }
    trim();
}

qint64 PictureLoader::pixelBudget() const
{
    qint64 shown = 0;
    for (const int pictures : m_shown)
        shown += pictures;
    // Example: views showing 20 and 30 give 2 × 50 × 65536 = 6553600 pixels. A budget below 32 ×
    // 65536 = 2097152 is raised to that floor.
    return std::max(kFloorPixels, kScreensKept * shown * kPixelsPerShown);
}

void PictureLoader::trim(const QString &keep)
{
    const qint64 budget = pixelBudget();
    // Stops at one picture, so a single image larger than the budget stays.
    while (m_held > budget && m_done.size() > 1) {
        auto oldest = m_done.end();
        for (auto it = m_done.begin(); it != m_done.end(); ++it) {
            // `keep` is never chosen, so a just-finished picture survives until its waiters get
            // it; with only `keep` left, the loop returns.
            if (it.key() != keep && (oldest == m_done.end() || it->used < oldest->used))
                oldest = it;
        }
        if (oldest == m_done.end())
            return;
        m_held -= qint64(oldest->image.width()) * oldest->image.height();
        m_done.erase(oldest);
    }
}

void PictureLoader::request(const QString &url, const PictureRule &rule)
{
    const QString address = url.trimmed();
    const QString key = keyOf(address, rule.maxSide);
    // Any key that is loading, ready or failed is left alone, so repeated requests start no second
    // fetch.
    if (state(address, rule) != State::none)
        return;
    // An empty waiter list still marks the key as loading for state().
    m_waiting.insert(key, {});
    if (!fetch(address, key, rule)) {
        m_waiting.remove(key);
        m_failed.insert(key);
        // Emitted here because repaint-driven screens have no callback to learn of the failure.
        Q_EMIT updated(address);
    }
}

bool PictureLoader::fetch(const QString &url, const QString &key, const PictureRule &rule)
{
    if (m_idle || !fetchable(url, rule))
        return false;
    if (!m_http)
        m_http = new Client(nullptr, this);
    Request request;
    request.url = QUrl(url);
    request.deadline = QDeadlineTimer(m_timeoutMs);
    request.maxBytes = rule.maxBytes;
    // The loader is the callback context, so nothing runs once it is destroyed.
    m_http->send(request, this, [this, url, key, rule](const Outcome &outcome) {
        // A failed exchange, a non-2xx status or an empty body all end as a failure for this key.
        if (!outcome.answered() || outcome.status < 200 || outcome.status > 299 || outcome.body.isEmpty())
            return finish(url, key, {});
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture so a quickly finished decoding is not missed.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url, key] {
            watcher->deleteLater();
            ++m_decoded;
            finish(url, key, watcher->result());
        });
        // decode is static and gets its own copies of the body and rule, so the worker thread
        // shares nothing with the loader.
        watcher->setFuture(QtConcurrent::run(decode, outcome.body, rule));
    });
    return true;
}

void PictureLoader::finish(const QString &url, const QString &key, const QImage &image)
{
    // The key leaves m_waiting before the callbacks run, so state() already reports ready or
    // failed inside them.
    const auto waiters = m_waiting.take(key);
    if (image.isNull()) {
        m_failed.insert(key);
        Q_EMIT updated(url);
        return;
    }
    m_done.insert(key, {image, ++m_clock});
    m_held += qint64(image.width()) * image.height();
    trim(key);
    for (const auto &[context, done] : waiters) {
        // Waiters whose context has been destroyed are skipped.
        if (context && done)
            done(image);
    }
    Q_EMIT updated(url);
}

} // namespace core::net
