#include "features/shared/broadcast_preview.h"

#include "core/net/picture_loader.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"
#include "widgets/common/line_chat.h"
#include "widgets/common/shadow.h"
#include "widgets/common/wrapped_lines.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using models::broadcast::BroadcastMessage;
using Pictures = core::net::PictureLoader;

namespace broadcast {

namespace {

constexpr int kChatPad = 10;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr int kCardPad = 12;
constexpr int kButtonRow = 40;
constexpr int kTimeHeight = 32;
constexpr int kTimeGap = 6;
constexpr int kAvatarRadius = 16;
constexpr int kNameGap = 4;
constexpr int kPillHeight = 22;
constexpr int kPillPadX = 10;

// The broadcast preview draws a phone: its case, and the chat inside it.
struct Palette {
    QColor frame;
    QColor header;
    QColor chat;
    QColor bubble;
    QColor ink;
};

Palette chatPalette()
{
    const auto &c = theme::lineChat();
    return {c.phoneCase, c.phoneHeader, c.phoneChat, c.phoneBubble, c.phoneInk};
}

QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QFont fontOf(double size, int weight = 400)
{
    return theme::font(theme::TextStyle::bodyMedium, size, weight);
}

double lineOf(double size, double factor)
{
    return kit::linechat::lineHeight(size, factor);
}

void drawLines(QPainter *p, const QStringList &lines, const QFont &font, double lh, double x, double top,
               const QColor &color, double width = 0, bool centred = false)
{
    kit::linechat::paintLines(p, lines, font, lh, x, top, color, width, centred);
}

QString firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return text.left(next > 0 ? next : 1);
}

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QMarginsF shadowRoom()
{
    const QMarginsF m = kit::shadowExtent(theme::AppTheme::tokens().shadowMd());
    return {std::ceil(m.left()), std::ceil(m.top()), std::ceil(m.right()), std::ceil(m.bottom())};
}

} // namespace

int BroadcastLinePreview::widthFor(int bubble)
{
    const QMarginsF room = shadowRoom();
    return int(std::ceil(room.left() + room.right())) + 2 * (kFrame + kChatPad) + kAvatarColumn + kAvatarGap + bubble
         + kRightFree;
}

QList<QRectF> BroadcastLinePreview::bubbleBoxes() const
{
    QList<QRectF> boxes;
    layout(width(), nullptr, &boxes);
    return boxes;
}

BroadcastLinePreview::BroadcastLinePreview(const QList<BroadcastMessage> &messages, const QString &accountName,
                                           const QString &sampleName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"broadcastLinePreview"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(u"LINE 預覽"_s);
    // A card's picture arrives later: draw again when one of ours does.
    connect(&Pictures::instance(), &Pictures::updated, this,
            [this](const QString &address) {
                for (const auto &m : std::as_const(m_messages)) {
                    if (m.isCard() && m.imageUrl.trimmed() == address) {
                        m_heightWidth = -1;
                        update();
                        return;
                    }
                }
            });
    setInputs(messages, accountName, sampleName);
}

void BroadcastLinePreview::setInputs(const QList<BroadcastMessage> &messages, const QString &accountName,
                                     const QString &sampleName)
{
    m_messages = messages;
    m_account = accountName;
    m_sample = sampleName;
    m_heightWidth = -1;
    updateGeometry();
    update();
}

QString BroadcastLinePreview::headerTitle() const
{
    return m_account.isEmpty() ? u"官方帳號"_s : m_account;
}

QString BroadcastLinePreview::avatarText() const
{
    return m_account.isEmpty() ? u"店"_s : firstGrapheme(m_account);
}

QString BroadcastLinePreview::hintText() const
{
    return bubbles().isEmpty() ? u"輸入訊息後會在這裡預覽"_s : QString();
}

bool BroadcastLinePreview::shows(const BroadcastMessage &m)
{
    if (m.isOpenSlots())
        return true;
    if (m.isCard())
        return !m.title.trimmed().isEmpty() || !m.text.trimmed().isEmpty();
    return !m.text.trimmed().isEmpty();
}

BroadcastLinePreview::Bubble BroadcastLinePreview::bubbleOf(const BroadcastMessage &m, const QString &sampleName)
{
    const auto personal = [&sampleName](const QString &text) {
        return QString(text.trimmed()).replace(u"{顧客名}"_s, sampleName);
    };
    Bubble b;
    if (m.isOpenSlots()) {
        b.type = u"open_slots"_s;
        b.title = m.title.trimmed().isEmpty() ? u"還有空位"_s : personal(m.title);
        b.text = personal(m.text);
        if (!m.serviceName.isEmpty())
            b.serviceLine = m.serviceMeta.isEmpty() ? m.serviceName : m.serviceName + u"・"_s + m.serviceMeta;
        b.times = m.times;
        return b;
    }
    if (m.isCard()) {
        b.type = u"card"_s;
        b.title = personal(m.title);
        b.text = personal(m.text);
        if (!m.buttonUrl.trimmed().isEmpty())
            b.button = m.buttonLabel.trimmed().isEmpty() ? u"查看詳情"_s : personal(m.buttonLabel);
        const QString picture = m.imageUrl.trimmed();
        if (picture.startsWith(u"https://"_s))
            b.pictureUrl = picture;
        return b;
    }
    b.type = u"text"_s;
    b.text = personal(m.text);
    return b;
}

QList<BroadcastLinePreview::Bubble> BroadcastLinePreview::bubbles() const
{
    QList<Bubble> out;
    for (const auto &m : m_messages) {
        if (shows(m))
            out.append(bubbleOf(m, m_sample));
    }
    return out;
}

QColor BroadcastLinePreview::accentOn(const QColor &bubble)
{
    const double l = 0.2126 * channel(bubble.redF()) + 0.7152 * channel(bubble.greenF())
                     + 0.0722 * channel(bubble.blueF());
    const auto &c = theme::lineChat();
    return l >= 0.3 ? c.slotBand : c.slotAccentOnDark;
}

int BroadcastLinePreview::heightForWidth(int width) const
{
    if (width != m_heightWidth) {
        m_height = layout(width, nullptr);
        m_heightWidth = width;
    }
    return m_height;
}

QSize BroadcastLinePreview::sizeHint() const
{
    return {340, heightForWidth(340)};
}

QSize BroadcastLinePreview::minimumSizeHint() const
{
    return {220, heightForWidth(220)};
}

void BroadcastLinePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    layout(width(), &p);
}

void BroadcastLinePreview::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange) {
        m_heightWidth = -1;
        update();
    }
    QWidget::changeEvent(event);
}

int BroadcastLinePreview::layout(int width, QPainter *p, QList<QRectF> *boxes) const
{
    const Palette pal = chatPalette();
    const QMarginsF room = shadowRoom();
    // At most the phone's width, and never so narrow that an announcement's
    // bubble loses width beside the avatar when there is room for it.
    const int widest = std::max(kMaxWidth, widthFor(kSlotsWidth));
    const double w = std::max(200, std::min(width, widest));
    const double shift = std::max(0, width - widest) / 2.0;
    const QRectF frameBox(shift + room.left(), room.top(), w - room.left() - room.right(), 0);
    const double innerLeft = frameBox.left() + kFrame;
    const double innerWidth = frameBox.width() - 2 * kFrame;
    const double innerTop = frameBox.top() + kFrame;

    // Everything in the chat is laid out first, so the frame can be drawn
    // under it at its final height.
    struct Op {
        std::function<void(QPainter *)> draw;
    };
    QList<Op> ops;
    double y = innerTop + kHeader + 12;

    // The date marker.
    {
        const QFont font = fontOf(12);
        const double pw = std::ceil(QFontMetricsF(font).horizontalAdvance(u"今天"_s)) + 2 * kPillPadX;
        const QRectF pill(innerLeft + (innerWidth - pw) / 2, y, pw, kPillHeight);
        ops.append({[pill, font](QPainter *q) {
            q->setPen(Qt::NoPen);
            q->setBrush(theme::lineChat().datePill);
            q->drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
            q->setFont(font);
            q->setPen(Qt::white);
            q->drawText(pill, Qt::AlignCenter, u"今天"_s);
        }});
        y += kPillHeight + 12;
    }

    const QList<Bubble> shown = bubbles();
    const double rowLeft = innerLeft + kChatPad;
    const double bubbleLeft = rowLeft + kAvatarColumn + kAvatarGap;
    const double room4Bubble = std::max(80.0, innerLeft + innerWidth - kChatPad - kRightFree - bubbleLeft);
    if (shown.isEmpty()) {
        const QFont font = fontOf(13);
        const double tw = innerWidth - 2 * kChatPad;
        const kit::WrappedLines hint = kit::wrapLines(hintText(), font, tw);
        const double lh = lineOf(13, 1.4);
        const double top = y + 8;
        ops.append({[hint, font, lh, rowLeft, top, tw](QPainter *q) {
            drawLines(q, hint.lines, font, lh, rowLeft, top, faded(Qt::white, 0.85), tw, true);
        }});
        y = top + hint.lines.size() * lh + 8;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Bubble &b = shown[i];
        if (i > 0)
            y += kRowGap;
        if (i == 0) {
            // The account beside the first bubble only.
            const QFont nameFont = fontOf(12);
            const QFontMetricsF nm(nameFont);
            const double nh = std::ceil(nm.height());
            const QString name = nm.elidedText(headerTitle(), Qt::ElideRight, room4Bubble);
            const QRectF avatar(rowLeft + (kAvatarColumn - 2 * kAvatarRadius) / 2.0, y, 2 * kAvatarRadius,
                                2 * kAvatarRadius);
            const QString letter = avatarText();
            const double nameTop = y;
            ops.append({[avatar, letter, name, nameFont, nameTop, bubbleLeft, room4Bubble, nh](QPainter *q) {
                q->setPen(Qt::NoPen);
                q->setBrush(Qt::white);
                q->drawEllipse(avatar);
                q->setFont(fontOf(13, 700));
                q->setPen(theme::lineChat().slotBand);
                q->drawText(avatar, Qt::AlignCenter, letter);
                q->setFont(nameFont);
                q->setPen(faded(Qt::white, 0.95));
                q->drawText(QRectF(bubbleLeft, nameTop, room4Bubble, nh), Qt::AlignLeft | Qt::AlignVCenter, name);
            }});
            y += nh + kNameGap;
        }
        const double top = y;
        if (b.type == u"text"_s) {
            const QFont font = fontOf(14);
            const double lh = lineOf(14, 1.4);
            const double maxW = std::min<double>(kTextMax, room4Bubble);
            const kit::WrappedLines text = kit::wrapLines(b.text, font, maxW - 2 * kBubblePadX);
            const double bw = std::ceil(text.width) + 2 * kBubblePadX;
            const double bh = text.lines.size() * lh + 2 * kBubblePadY;
            const QRectF box(bubbleLeft, top, bw, bh);
            if (boxes)
                boxes->append(box);
            ops.append({[box, text, font, lh, pal](QPainter *q) {
                kit::linechat::paintBubble(q, box, 16, pal.bubble);
                drawLines(q, text.lines, font, lh, box.left() + kBubblePadX, box.top() + kBubblePadY, pal.ink);
            }});
            y += bh;
        } else if (b.type == u"card"_s) {
            const double cw = std::min<double>(kCardWidth, room4Bubble);
            const double tw = cw - 2 * kCardPad;
            double h = 0;
            const double pictureH = b.pictureUrl.isEmpty() ? 0 : std::round(cw / kPictureAspect);
            h += pictureH;
            const QFont titleFont = fontOf(15, 700);
            const double titleLh = lineOf(15, 1.3);
            const QFont bodyFont = fontOf(13);
            const double bodyLh = lineOf(13, 1.45);
            const kit::WrappedLines title = b.title.isEmpty() ? kit::WrappedLines{}
                : kit::wrapLines(b.title, titleFont, tw);
            const kit::WrappedLines body = b.text.isEmpty() ? kit::WrappedLines{}
                : kit::wrapLines(b.text, bodyFont, tw);
            h += kCardPad;
            const double titleTop = top + h;
            h += title.lines.size() * titleLh;
            if (!title.lines.isEmpty() && !body.lines.isEmpty())
                h += 6;
            const double bodyTop = top + h;
            h += body.lines.size() * bodyLh + kCardPad;
            const double buttonTop = top + h;
            if (!b.button.isEmpty())
                h += 1 + kButtonRow;
            const QRectF box(bubbleLeft, top, cw, h);
            if (boxes)
                boxes->append(box);
            if (!b.pictureUrl.isEmpty() && p) {
                auto &loader = Pictures::instance();
                if (loader.state(b.pictureUrl, Pictures::kServicePicture) == Pictures::State::none)
                    loader.request(b.pictureUrl, Pictures::kServicePicture);
            }
            ops.append({[=](QPainter *q) {
                q->save();
                QPainterPath clip;
                clip.addRoundedRect(box, 14, 14);
                q->setClipPath(clip);
                q->fillRect(box, pal.bubble);
                if (pictureH > 0) {
                    const QRectF area(box.left(), box.top(), cw, pictureH);
                    auto &loader = Pictures::instance();
                    const auto state = loader.state(b.pictureUrl, Pictures::kServicePicture);
                    if (state == Pictures::State::ready) {
                        const QImage image = loader.image(b.pictureUrl, Pictures::kServicePicture);
                        // Cover the area, cropping the longer side.
                        const QSizeF scaled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
                        const QRectF source((scaled.width() - area.width()) / 2 * image.width() / scaled.width(),
                                            (scaled.height() - area.height()) / 2 * image.height() / scaled.height(),
                                            area.width() * image.width() / scaled.width(),
                                            area.height() * image.height() / scaled.height());
                        q->drawImage(area, image, source);
                    } else {
                        q->fillRect(area, theme::lineChat().pictureWait);
                        if (state == Pictures::State::failed)
                            kit::paintIcon(q, QRectF(area.center() - QPointF(14, 14), QSizeF(28, 28)), kit::Icon::error,
                                           theme::lineChat().pictureFailed);
                    }
                }
                drawLines(q, title.lines, titleFont, titleLh, box.left() + kCardPad, titleTop, pal.ink);
                drawLines(q, body.lines, bodyFont, bodyLh, box.left() + kCardPad, bodyTop, faded(pal.ink, 0.75));
                if (!b.button.isEmpty()) {
                    q->fillRect(QRectF(box.left(), buttonTop, cw, 1), faded(pal.ink, 0.12));
                    const QFont buttonFont = fontOf(14, 600);
                    q->setFont(buttonFont);
                    q->setPen(theme::lineChat().linkBlue);
                    q->drawText(QRectF(box.left() + kCardPad, buttonTop + 1, tw, kButtonRow), Qt::AlignCenter,
                                QFontMetricsF(buttonFont).elidedText(b.button, Qt::ElideRight, tw));
                }
                q->restore();
            }});
            y += h;
        } else {
            const double ow = std::min<double>(kSlotsWidth, room4Bubble);
            const double tw = ow - 2 * kCardPad;
            const QFont bandFont = fontOf(16, 700);
            const double bandLh = lineOf(16, 1.3);
            const QFont metaFont = fontOf(12.5);
            const double metaLh = lineOf(12.5, 1.35);
            const kit::WrappedLines bandTitle = kit::wrapLines(b.title, bandFont, tw);
            const kit::WrappedLines meta = b.serviceLine.isEmpty() ? kit::WrappedLines{}
                : kit::wrapLines(b.serviceLine, metaFont, tw);
            const double bandH = kCardPad + bandTitle.lines.size() * bandLh
                                 + (meta.lines.isEmpty() ? 0 : 2 + meta.lines.size() * metaLh) + kCardPad;
            const QFont noteFont = fontOf(13);
            const double noteLh = lineOf(13, 1.45);
            const kit::WrappedLines note = b.text.isEmpty() ? kit::WrappedLines{}
                : kit::wrapLines(b.text, noteFont, tw);
            double h = bandH + kCardPad;
            const double noteTop = top + h;
            if (!note.lines.isEmpty())
                h += note.lines.size() * noteLh + 10;
            // The times wrap in rows of boxes.
            const int perRow = std::max(1, int((tw + kTimeGap) / (kTimeWidth + kTimeGap)));
            const int rows = b.times.isEmpty() ? 0 : int((b.times.size() + perRow - 1) / perRow);
            const double timesTop = top + h;
            if (rows > 0)
                h += rows * kTimeHeight + (rows - 1) * kTimeGap + 10;
            const QFont captionFont = fontOf(11.5);
            const double captionLh = lineOf(11.5, 1.4);
            const double captionTop = top + h;
            h += captionLh + kCardPad;
            const QRectF box(bubbleLeft, top, ow, h);
            if (boxes)
                boxes->append(box);
            const QColor accent = accentOn(pal.bubble);
            ops.append({[=](QPainter *q) {
                q->save();
                QPainterPath clip;
                clip.addRoundedRect(box, 14, 14);
                q->setClipPath(clip);
                q->fillRect(box, pal.bubble);
                q->fillRect(QRectF(box.left(), box.top(), ow, bandH), theme::lineChat().slotBand);
                drawLines(q, bandTitle.lines, bandFont, bandLh, box.left() + kCardPad, box.top() + kCardPad, Qt::white);
                drawLines(q, meta.lines, metaFont, metaLh, box.left() + kCardPad,
                          box.top() + kCardPad + bandTitle.lines.size() * bandLh + 2, faded(Qt::white, 0.9));
                drawLines(q, note.lines, noteFont, noteLh, box.left() + kCardPad, noteTop, faded(pal.ink, 0.78));
                q->setFont(fontOf(14, 700));
                for (qsizetype t = 0; t < b.times.size(); ++t) {
                    const int r = int(t / perRow);
                    const int c = int(t % perRow);
                    const QRectF cell(box.left() + kCardPad + c * (kTimeWidth + kTimeGap),
                                      timesTop + r * (kTimeHeight + kTimeGap), kTimeWidth, kTimeHeight);
                    q->setPen(QPen(faded(accent, 0.55), 1));
                    q->setBrush(Qt::NoBrush);
                    q->drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
                    q->setPen(accent);
                    q->drawText(cell, Qt::AlignCenter, b.times.at(t));
                }
                drawLines(q, {u"點時間直接預約"_s}, captionFont, captionLh, box.left(), captionTop,
                          faded(pal.ink, 0.5), ow, true);
                q->restore();
            }});
            y += h;
        }
    }

    const double chatTop = innerTop + kHeader;
    y = std::max(y + 14, chatTop + kMinChat);
    const double innerBottom = y;
    const double frameBottom = innerBottom + kFrame;
    const int total = int(std::ceil(frameBottom + room.bottom()));
    if (!p)
        return total;

    const QRectF frame(frameBox.left(), frameBox.top(), frameBox.width(), frameBottom - frameBox.top());
    kit::paintShadow(p, frame, kOuterRadius, theme::AppTheme::tokens().shadowMd(), true);
    p->setPen(Qt::NoPen);
    p->setBrush(pal.frame);
    p->drawRoundedRect(frame, kOuterRadius, kOuterRadius);
    const QRectF inner(innerLeft, innerTop, innerWidth, innerBottom - innerTop);
    p->save();
    QPainterPath clip;
    clip.addRoundedRect(inner, kInnerRadius, kInnerRadius);
    p->setClipPath(clip);
    p->fillRect(inner, pal.chat);
    kit::linechat::paintHeader(p, QRectF(innerLeft, innerTop, innerWidth, kHeader), pal.header, headerTitle(),
                               fontOf(14, 600), innerLeft + 40, innerWidth - 2 * 40, true);
    for (const Op &op : std::as_const(ops))
        op.draw(p);
    p->restore();
    return total;
}

} // namespace broadcast
