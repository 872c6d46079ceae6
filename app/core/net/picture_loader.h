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

// What one kind of picture may be: how many bytes are fetched, how large it
// is kept, whether plain http is accepted, and how large a canvas a file may
// claim before it is refused unread.
struct PictureRule {
    qint64 maxBytes = 0;
    int maxSide = 256;
    bool httpsOnly = false;
    int allocationLimitMb = 64;
};

// Pictures from the web for every screen that shows one (shop tabs, contact
// avatars, service cards, LINE card previews): fetched over http(s) without
// any credential, dropped past a size cap, decoded away from the interface
// thread and kept in memory, so a list of hundreds of avatars fetches and
// decodes each address once. A failure is remembered for the run.
// What is kept follows what is shown: the lists that show pictures say how
// many they show at once, and the least recently drawn pictures go past
// that (with room to scroll back, never below a floor).
class PictureLoader : public QObject
{
    Q_OBJECT
public:
    // The program's loader, owned by the application object. Once the
    // application is going (or before there is one) an idle loader answers
    // that never fetches, so nothing outlives the application.
    static PictureLoader &instance();

    explicit PictureLoader(QObject *parent = nullptr);
    ~PictureLoader() override;

    // Avatars and shop pictures: shown small, http allowed.
    static PictureRule smallPicture(qint64 maxBytes) { return {maxBytes, kMaxSide, false, 64}; }
    // Service pictures (cards, editor, LINE card previews): https only, kept
    // larger; the canvas limit is Qt's own default.
    static constexpr PictureRule kServicePicture{qint64(5) << 20, 640, true, 128};

    using Done = std::function<void(const QImage &)>;
    // The picture when it is in memory; otherwise a null image, and `done`
    // gets it (while `context` lives) once it is decoded. A picture that
    // cannot be had (bad address, too large, not an image) never calls back.
    QImage get(const QString &url, qint64 maxBytes, QObject *context, Done done);

    // The same for screens that repaint on updated() instead of a callback.
    enum class State { none, loading, ready, failed };
    State state(const QString &url, const PictureRule &rule) const;
    // The picture when ready, else a null image.
    QImage image(const QString &url, const PictureRule &rule) const;
    // Starts a fetch unless one runs, the picture is in memory or it failed;
    // an address the rule refuses fails at once.
    void request(const QString &url, const PictureRule &rule);

    // An address the rule lets be fetched: a web address with a host.
    static bool fetchable(const QString &url, const PictureRule &rule);
    // Bytes to a picture no larger than the rule's side; null when unreadable.
    static QImage decode(const QByteArray &bytes, const PictureRule &rule);

    // The address could not give a picture this run (at the small size).
    bool failed(const QString &url) const { return m_failed.contains(keyOf(url.trimmed(), kMaxSide)); }

    // `view` shows up to `pictures` at once (0 when it shows none); its share
    // of the memory goes with it.
    void setShown(const QObject *view, int pictures);
    // The pixels kept at most, and those kept now.
    qint64 pixelBudget() const;
    qint64 heldPixels() const { return m_held; }

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int decodedCount() const { return m_decoded; }
    // Fetches and decodings under way (for the checks at exit).
    int pending() const { return int(m_waiting.size()); }

    static constexpr int kTimeoutMs = 15000;
    // Pictures are shown small; larger ones are scaled down as they are read.
    static constexpr int kMaxSide = 256;
    // A shown picture counts as one at the largest small size; the lists'
    // screens are kept twice over (the one shown and one to scroll back to).
    static constexpr qint64 kPixelsPerShown = qint64(kMaxSide) * kMaxSide;
    static constexpr int kScreensKept = 2;
    // What is kept whatever the lists show: the avatars and pictures of
    // single widgets, and a service picture or two.
    static constexpr qint64 kFloorPixels = 32 * kPixelsPerShown;

Q_SIGNALS:
    // A picture came in or failed (its address as asked, trimmed).
    void updated(const QString &url);

private:
    static QString keyOf(const QString &url, int side);
    // Starts the fetch for `key` unless one runs; false when the address is refused.
    bool fetch(const QString &url, const QString &key, const PictureRule &rule);
    void finish(const QString &url, const QString &key, const QImage &image);
    // Drops the least recently drawn pictures past the budget, `keep` last.
    void trim(const QString &keep = {});
    // The picture under `key`, marked as drawn now; null when not kept.
    QImage use(const QString &key) const;

    struct Held {
        QImage image;
        quint64 used = 0;
    };

    Client *m_http = nullptr;  // made with the first fetch
    bool m_idle = false;
    int m_timeoutMs = kTimeoutMs;
    int m_decoded = 0;
    qint64 m_held = 0;  // pixels
    mutable quint64 m_clock = 0;
    mutable QHash<QString, Held> m_done;
    QHash<const QObject *, int> m_shown;
    QSet<QString> m_failed;
    QHash<QString, QList<std::pair<QPointer<QObject>, Done>>> m_waiting;
};

} // namespace core::net
