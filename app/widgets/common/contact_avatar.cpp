#include "widgets/common/contact_avatar.h"

#include "theme/app_theme.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// Hues that read well with white letters in both themes.
constexpr quint32 kTints[] = {0xFF06C755, 0xFF2F80ED, 0xFFEB5757, 0xFFF2994A,
                              0xFF9B51E0, 0xFF219653, 0xFF56A3C9, 0xFFD6589F};

} // namespace

ContactAvatar::ContactAvatar(const QString &name, const QString &pictureUrl, int size, QWidget *parent)
    : QWidget(parent), m_name(name.trimmed()), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(m_name);
    theme::whenThemeChanges(this, [this] { update(); });
    const QUrl url(pictureUrl.trimmed());
    if (url.isValid() && (url.scheme() == "https"_L1 || url.scheme() == "http"_L1) && !url.host().isEmpty())
        fetch(url.toString());
}

ContactAvatar::~ContactAvatar()
{
    if (m_reply)
        m_reply->abort();
}

QString ContactAvatar::initial() const
{
    if (m_name.isEmpty())
        return {};
    // One whole letter, also when it is made of several code units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_name);
    const qsizetype end = finder.toNextBoundary();
    return m_name.left(end > 0 ? end : 1).toUpper();
}

int ContactAvatar::tintIndex(const QString &name)
{
    quint32 h = 2166136261u;
    for (const QChar c : name) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return int(h % (sizeof(kTints) / sizeof(kTints[0])));
}

void ContactAvatar::fetch(const QString &address)
{
    auto *http = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(20000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = http->get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxPictureBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        QImage image;
        if (image.loadFromData(reply->readAll())) {
            m_picture = image;
            update();
        }
    });
}

void ContactAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!m_picture.isNull()) {
        p.setClipPath(circle);
        // Cover the circle, cropping the longer side.
        const QSizeF src = m_picture.size();
        const double scale = std::max(box.width() / src.width(), box.height() / src.height());
        const QSizeF drawn = src * scale;
        p.drawImage(QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                           drawn.width(), drawn.height()),
                    m_picture);
        return;
    }
    p.fillPath(circle, theme::argb(kTints[tintIndex(m_name)]));
    p.setPen(Qt::white);
    QFont f = theme::font(theme::TextStyle::titleMedium, m_size * 0.42, 600);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, initial());
}

} // namespace kit
