/*
 * Draws a round avatar: a picture cropped to a circle once one arrives, otherwise the name's first
 * letter on colours picked by hashing the name. Pictures come only through one process-wide
 * PictureSource held in a function-local static. The constructor and painted views call
 * requestPicture, which forwards only valid http or https addresses to that source, and the source
 * hands a decoded image back through the given callback, here setPicture. Without an installed
 * source nothing is requested and the letter stays.
 */
#include "widgets/common/contact_avatar.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// The navigation groups whose colours the names are spread over.
constexpr const char16_t *kTintKeys[] = {u"service", u"customers", u"bookings", u"ai",
                                         u"reports", u"overview", u"settings"};

// Made on first use and shared by every avatar and every requestPicture call.
ContactAvatar::PictureSource &pictureSource()
{
    static ContactAvatar::PictureSource source;
    return source;
}

} // namespace

ContactAvatar::ContactAvatar(const QString &name, const QString &pictureUrl, int size, QWidget *parent)
    : QWidget(parent), m_name(name.trimmed()), m_size(size)
{
    // A fixed square; paintEvent draws from m_size rather than the widget's current size.
    setFixedSize(size, size);
    setAccessibleName(m_name);
    theme::whenThemeChanges(this, [this] { update(); });
    requestPicture(pictureUrl, this, [this](const QImage &picture) { setPicture(picture); });
}

bool ContactAvatar::requestPicture(const QString &pictureUrl, QObject *receiver, std::function<void(const QImage &)> show)
{
    const QUrl url(pictureUrl.trimmed());
    if (!url.isValid() || (url.scheme() != "https"_L1 && url.scheme() != "http"_L1) || url.host().isEmpty()
        || !pictureSource())
        return false;
    // The cap kMaxPictureBytes is 4 × 1024 × 1024 = 4194304 bytes.
    pictureSource()(url, kMaxPictureBytes, receiver, std::move(show));
    return true;
}

ContactAvatar::~ContactAvatar() = default;

void ContactAvatar::setPictureSource(PictureSource source)
{
    // An empty function turns picture requests off, since requestPicture checks the source before
    // calling it.
    pictureSource() = std::move(source);
}

void ContactAvatar::setPicture(const QImage &picture)
{
    m_picture = picture;
    // A null image brings back the letter at the next paint.
    update();
}

QString ContactAvatar::initial() const
{
    if (m_name.isEmpty())
        return {};
    // One whole letter, also when it is made of several code units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_name);
    // toNextBoundary gives the end of the first grapheme, or -1 if there is none, hence the
    // fallback to one code unit.
    const qsizetype end = finder.toNextBoundary();
    return m_name.left(end > 0 ? end : 1).toUpper();
}

QString ContactAvatar::tintKey(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Every blank name gets the same key.
    if (trimmed.isEmpty())
        return u"settings"_s;
    // The same name gets the same colour on every computer, so the hash is
    // over code points and kept to 31 bits.
    quint32 h = 0;
    for (const char32_t c : trimmed.toUcs4())
        h = (h * 31u + c) & 0x7FFFFFFFu;
    return QString::fromUtf16(kTintKeys[h % std::size(kTintKeys)]);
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
        // Scaling by the larger ratio makes the shorter side fill the circle: a 200×100 picture in
        // a 40 box scales by 0.4 to 80×40 and loses 20 pixels on each side.
        const double scale = std::max(box.width() / src.width(), box.height() / src.height());
        const QSizeF drawn = src * scale;
        p.drawImage(QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                           drawn.width(), drawn.height()),
                    m_picture);
        // With a picture there is no tint or letter.
        return;
    }
    const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(tintKey(m_name));
    p.fillPath(circle, tint.soft);
    p.setPen(tint.color);
    // The letter is 42% of the avatar at weight 600; a 40-pixel avatar gets 16.8.
    QFont f = theme::font(theme::TextStyle::titleMedium, m_size * 0.42, 600);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, initial());
}

// The same grapheme rule as initial(), except a blank name gives "?" here but an empty string
// there.
QString firstLetter(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return u"?"_s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = finder.toNextBoundary();
    return t.left(end > 0 ? end : 1).toUpper();
}

} // namespace kit
