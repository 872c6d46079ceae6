#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace core::net {

class Client;

// Pictures from the web for every screen that shows one (shop tabs, contact
// avatars): fetched over http(s) without any credential, dropped past a size
// cap, decoded away from the interface thread and kept in memory, so a list
// of hundreds of avatars fetches and decodes each address once.
class PictureLoader : public QObject
{
    Q_OBJECT
public:
    // The program's loader, owned by the application object.
    static PictureLoader &instance();

    explicit PictureLoader(QObject *parent = nullptr);
    ~PictureLoader() override;

    using Done = std::function<void(const QImage &)>;
    // The picture when it is in memory; otherwise a null image, and `done`
    // gets it (while `context` lives) once it is decoded. A picture that
    // cannot be had (bad address, too large, not an image) never calls back.
    QImage get(const QString &url, qint64 maxBytes, QObject *context, Done done);

    // The address could not give a picture this run.
    bool failed(const QString &url) const { return m_failed.contains(url); }

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int decodedCount() const { return m_decoded; }

    static constexpr int kTimeoutMs = 15000;
    // Pictures are shown small; larger ones are scaled down as they are read.
    static constexpr int kMaxSide = 256;
    static constexpr qint64 kMemoryBudget = qint64(64) << 20;

private:
    void finish(const QString &url, const QImage &image);

    Client *m_http;
    int m_timeoutMs = kTimeoutMs;
    int m_decoded = 0;
    qint64 m_held = 0;
    QHash<QString, QImage> m_done;
    QList<QString> m_order;  // oldest first, for the memory budget
    QSet<QString> m_failed;
    QHash<QString, QList<std::pair<QPointer<QObject>, Done>>> m_waiting;
};

} // namespace core::net
