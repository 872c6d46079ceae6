/*
 * Paints broadcast messages the way a customer would see them in a chat: a phone frame with a
 * shadow, a header, a date pill, then one bubble per message that shows. layout() is the single
 * path for measuring, painting and collecting bubble boxes. ChatLayout walks down from the top,
 * advancing y and recording a paint closure per part, so the frame can be drawn first at its final
 * height. heightForWidth() caches its result per width, and m_heightWidth = -1 forces a fresh
 * measure after input, theme or picture changes.
 */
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

// The phone colours come from the theme's chat tokens on each call, so a theme change is picked up
// at the next layout.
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

// toNextBoundary() gives the end of the first grapheme, so a letter with combining marks or an
// emoji stays whole; the fallback of 1 covers a finder that returns no boundary.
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
    // This is the sRGB linearisation used for WCAG relative luminance: small values scale
    // linearly, larger ones follow the 2.4 power curve.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QMarginsF shadowRoom()
{
    // Each side is rounded up so the shadow fits whole pixels around the frame.
    const QMarginsF m = kit::shadowExtent(theme::AppTheme::tokens().shadowMd());
    return {std::ceil(m.left()), std::ceil(m.top()), std::ceil(m.right()), std::ceil(m.bottom())};
}

using Bubble = BroadcastLinePreview::Bubble;
using Preview = BroadcastLinePreview;

// A card bubble: picture, title, body and button, laid out.
struct CardShape {
    QRectF box;
    double pictureHeight = 0;
    QString pictureUrl;
    kit::WrappedLines title, body;
    double titleTop = 0, bodyTop = 0, buttonTop = 0;
    QString button;
    Palette pal;

    static QFont titleFont() { return fontOf(15, 700); }
    static QFont bodyFont() { return fontOf(13); }
    static double titleLine() { return lineOf(15, 1.3); }
    static double bodyLine() { return lineOf(13, 1.45); }

    void paintPicture(QPainter *q) const
    {
        // Picture area across the top of the card; pictureHeight is 0 for cards with no picture,
        // and paint() then skips this method.
        const QRectF area(box.left(), box.top(), box.width(), pictureHeight);
        auto &loader = Pictures::instance();
        const auto state = loader.state(pictureUrl, Pictures::kServicePicture);
        if (state == Pictures::State::ready) {
            const QImage image = loader.image(pictureUrl, Pictures::kServicePicture);
            // Cover the area, cropping the longer side.
            const QSizeF scaled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            // The source rect maps the centred crop back into image pixels; for example, a 200×100
            // image into a 240×156 area scales to 312×156, so the source is x ≈ 23.1, y = 0, width
            // ≈ 153.8 and height 100.
            const QRectF source((scaled.width() - area.width()) / 2 * image.width() / scaled.width(),
                                (scaled.height() - area.height()) / 2 * image.height() / scaled.height(),
                                area.width() * image.width() / scaled.width(),
                                area.height() * image.height() / scaled.height());
            q->drawImage(area, image, source);
        } else {
            // A picture that is still loading, or missing, leaves a placeholder fill; a failed
            // load adds a 28-pixel error icon at the centre.
            q->fillRect(area, theme::lineChat().pictureWait);
            if (state == Pictures::State::failed)
                kit::paintIcon(q, QRectF(area.center() - QPointF(14, 14), QSizeF(28, 28)), kit::Icon::error,
                               theme::lineChat().pictureFailed);
        }
    }

    void paint(QPainter *q) const
    {
        q->save();
        QPainterPath clip;
        // Clipping to the rounded bubble makes the picture's corners and the button divider follow
        // the bubble's 14-pixel rounding.
        clip.addRoundedRect(box, 14, 14);
        q->setClipPath(clip);
        q->fillRect(box, pal.bubble);
        if (pictureHeight > 0)
            paintPicture(q);
        drawLines(q, title.lines, titleFont(), titleLine(), box.left() + kCardPad, titleTop, pal.ink);
        drawLines(q, body.lines, bodyFont(), bodyLine(), box.left() + kCardPad, bodyTop, faded(pal.ink, 0.75));
        if (!button.isEmpty()) {
            const double tw = box.width() - 2 * kCardPad;
            // A one-pixel divider sits at buttonTop; the label starts one pixel below it and is
            // elided to the inner width.
            q->fillRect(QRectF(box.left(), buttonTop, box.width(), 1), faded(pal.ink, 0.12));
            const QFont buttonFont = fontOf(14, 600);
            q->setFont(buttonFont);
            q->setPen(theme::lineChat().linkBlue);
            q->drawText(QRectF(box.left() + kCardPad, buttonTop + 1, tw, kButtonRow), Qt::AlignCenter,
                        QFontMetricsF(buttonFont).elidedText(button, Qt::ElideRight, tw));
        }
        q->restore();
    }
};

// An open-slot bubble: the band with its title and service line, the note,
// the times in rows of boxes and the caption, laid out.
struct SlotsShape {
    QRectF box;
    double bandHeight = 0;
    kit::WrappedLines bandTitle, meta, note;
    double noteTop = 0, timesTop = 0, captionTop = 0;
    int perRow = 1;
    QStringList times;
    QColor accent;
    Palette pal;

    static QFont bandFont() { return fontOf(16, 700); }
    static QFont metaFont() { return fontOf(12.5); }
    static QFont noteFont() { return fontOf(13); }
    static QFont captionFont() { return fontOf(11.5); }
    static double bandLine() { return lineOf(16, 1.3); }
    static double metaLine() { return lineOf(12.5, 1.35); }
    static double noteLine() { return lineOf(13, 1.45); }
    static double captionLine() { return lineOf(11.5, 1.4); }

    void paintTimes(QPainter *q) const
    {
        q->setFont(fontOf(14, 700));
        for (qsizetype t = 0; t < times.size(); ++t) {
            // Times fill rows left to right; for example, with perRow = 3 the fifth time (t = 4)
            // lands in row 1, column 1.
            const int r = int(t / perRow);
            const int c = int(t % perRow);
            const QRectF cell(box.left() + kCardPad + c * (Preview::kTimeWidth + kTimeGap),
                              timesTop + r * (kTimeHeight + kTimeGap), Preview::kTimeWidth, kTimeHeight);
            q->setPen(QPen(faded(accent, 0.55), 1));
            q->setBrush(Qt::NoBrush);
            // The half-pixel inset keeps the one-pixel outline on whole pixels so it draws
            // crisply.
            q->drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            q->setPen(accent);
            q->drawText(cell, Qt::AlignCenter, times.at(t));
        }
    }

    void paint(QPainter *q) const
    {
        q->save();
        QPainterPath clip;
        clip.addRoundedRect(box, 14, 14);
        q->setClipPath(clip);
        q->fillRect(box, pal.bubble);
        q->fillRect(QRectF(box.left(), box.top(), box.width(), bandHeight), theme::lineChat().slotBand);
        drawLines(q, bandTitle.lines, bandFont(), bandLine(), box.left() + kCardPad, box.top() + kCardPad, Qt::white);
        // The service line starts 2 pixels below the band title's last line, matching the 2 that
        // addSlots() adds to bandHeight.
        drawLines(q, meta.lines, metaFont(), metaLine(), box.left() + kCardPad,
                  box.top() + kCardPad + bandTitle.lines.size() * bandLine() + 2, faded(Qt::white, 0.9));
        drawLines(q, note.lines, noteFont(), noteLine(), box.left() + kCardPad, noteTop, faded(pal.ink, 0.78));
        paintTimes(q);
        // The caption is centred across the whole bubble width, not the padded inner width.
        drawLines(q, {u"點時間直接預約"_s}, captionFont(), captionLine(), box.left(), captionTop,
                  faded(pal.ink, 0.5), box.width(), true);
        q->restore();
    }
};

// The chat laid out from the top, each part leaving how it is drawn, so the
// frame can be drawn under it at its final height.
struct ChatLayout {
    // room is what remains to the right of the avatar column after the chat padding and
    // kRightFree, never below 80; bubble widths are the smaller of their own maximum and room.
    ChatLayout(const Palette &palette, double left, double width, double top, bool painting, QList<QRectF> *boxes)
        : pal(palette), innerLeft(left), innerWidth(width), rowLeft(left + kChatPad),
          bubbleLeft(rowLeft + Preview::kAvatarColumn + Preview::kAvatarGap),
          room(std::max(80.0, left + width - kChatPad - Preview::kRightFree - bubbleLeft)), y(top),
          painting(painting), boxes(boxes)
    {
    }

    Palette pal;
    double innerLeft, innerWidth, rowLeft, bubbleLeft;
    double room;  // a bubble's width beside the avatar
    double y;
    bool painting;
    // Optional output for bubbleBoxes(); when it is null, keep() records nothing.
    QList<QRectF> *boxes;
    // Paint closures capture their geometry by value, so paint() can replay them after layout
    // without the builder state.
    QList<std::function<void(QPainter *)>> ops;

    void keep(const QRectF &box)
    {
        if (boxes)
            boxes->append(box);
    }

    void paint(QPainter *p) const
    {
        for (const auto &op : ops)
            op(p);
    }

    void addDate()
    {
        const QFont font = fontOf(12);
        // The pill is as wide as the label plus kPillPadX on each side, centred in the chat, with
        // 12 pixels below it before the next row.
        const double pw = std::ceil(QFontMetricsF(font).horizontalAdvance(u"今天"_s)) + 2 * kPillPadX;
        const QRectF pill(innerLeft + (innerWidth - pw) / 2, y, pw, kPillHeight);
        ops.append([pill, font](QPainter *q) {
            q->setPen(Qt::NoPen);
            q->setBrush(theme::lineChat().datePill);
            q->drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
            q->setFont(font);
            q->setPen(Qt::white);
            q->drawText(pill, Qt::AlignCenter, u"今天"_s);
        });
        y += kPillHeight + 12;
    }

    void addHint(const QString &text)
    {
        const QFont font = fontOf(13);
        const double tw = innerWidth - 2 * kChatPad;
        // The hint is wrapped and centred across the chat minus its side padding, with 8 pixels
        // above and below.
        const kit::WrappedLines hint = kit::wrapLines(text, font, tw);
        const double lh = lineOf(13, 1.4);
        const double top = y + 8;
        const double left = rowLeft;
        ops.append([hint, font, lh, left, top, tw](QPainter *q) {
            drawLines(q, hint.lines, font, lh, left, top, faded(Qt::white, 0.85), tw, true);
        });
        y = top + hint.lines.size() * lh + 8;
    }

    void addAccount(const QString &title, const QString &letter)
    {
        const QFont nameFont = fontOf(12);
        const QFontMetricsF nm(nameFont);
        const double nh = std::ceil(nm.height());
        const QString name = nm.elidedText(title, Qt::ElideRight, room);
        // The avatar is centred horizontally in the avatar column. The name is elided to the
        // bubble width beside it, and y advances past the name so the first bubble starts just
        // under it.
        const QRectF avatar(rowLeft + (Preview::kAvatarColumn - 2 * kAvatarRadius) / 2.0, y, 2 * kAvatarRadius,
                            2 * kAvatarRadius);
        const QRectF nameBox(bubbleLeft, y, room, nh);
        ops.append([avatar, letter, name, nameFont, nameBox](QPainter *q) {
            q->setPen(Qt::NoPen);
            q->setBrush(Qt::white);
            q->drawEllipse(avatar);
            q->setFont(fontOf(13, 700));
            q->setPen(theme::lineChat().slotBand);
            q->drawText(avatar, Qt::AlignCenter, letter);
            q->setFont(nameFont);
            q->setPen(faded(Qt::white, 0.95));
            q->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
        });
        y += nh + kNameGap;
    }

    void addText(const Bubble &b)
    {
        const QFont font = fontOf(14);
        const double lh = lineOf(14, 1.4);
        // The bubble shrinks to its text; for example, with room = 200 the cap is 200 and text
        // wraps at 176, and the box is the widest line plus 24.
        const double maxW = std::min<double>(Preview::kTextMax, room);
        const kit::WrappedLines text = kit::wrapLines(b.text, font, maxW - 2 * kBubblePadX);
        const double bw = std::ceil(text.width) + 2 * kBubblePadX;
        const double bh = text.lines.size() * lh + 2 * kBubblePadY;
        const QRectF box(bubbleLeft, y, bw, bh);
        keep(box);
        const Palette colours = pal;
        ops.append([box, text, font, lh, colours](QPainter *q) {
            kit::linechat::paintBubble(q, box, 16, colours.bubble);
            drawLines(q, text.lines, font, lh, box.left() + kBubblePadX, box.top() + kBubblePadY, colours.ink);
        });
        y += bh;
    }

    void addCard(const Bubble &b)
    {
        CardShape card;
        card.pal = pal;
        const double cw = std::min<double>(Preview::kCardWidth, room);
        const double tw = cw - 2 * kCardPad;
        const double top = y;
        card.pictureUrl = b.pictureUrl;
        // The picture follows the 20:13 aspect; a 240-pixel card gets a 156-pixel picture.
        card.pictureHeight = b.pictureUrl.isEmpty() ? 0 : std::round(cw / Preview::kPictureAspect);
        double h = card.pictureHeight;
        card.title = b.title.isEmpty() ? kit::WrappedLines{} : kit::wrapLines(b.title, CardShape::titleFont(), tw);
        card.body = b.text.isEmpty() ? kit::WrappedLines{} : kit::wrapLines(b.text, CardShape::bodyFont(), tw);
        h += kCardPad;
        card.titleTop = top + h;
        h += card.title.lines.size() * CardShape::titleLine();
        // The 6-pixel gap appears only when both title and body have lines.
        if (!card.title.lines.isEmpty() && !card.body.lines.isEmpty())
            h += 6;
        card.bodyTop = top + h;
        h += card.body.lines.size() * CardShape::bodyLine() + kCardPad;
        card.buttonTop = top + h;
        card.button = b.button;
        // The button row (divider plus kButtonRow) exists only when bubbleOf() gave a label, which
        // it does only for cards with a button address.
        if (!b.button.isEmpty())
            h += 1 + kButtonRow;
        card.box = QRectF(bubbleLeft, top, cw, h);
        keep(card.box);
        // The picture is only requested while painting, and only when the loader has never seen
        // the address, so measuring passes and repaints do not refetch it.
        if (!b.pictureUrl.isEmpty() && painting) {
            auto &loader = Pictures::instance();
            if (loader.state(b.pictureUrl, Pictures::kServicePicture) == Pictures::State::none)
                loader.request(b.pictureUrl, Pictures::kServicePicture);
        }
        ops.append([card](QPainter *q) { card.paint(q); });
        y += h;
    }

    void addSlots(const Bubble &b, const QColor &accent)
    {
        SlotsShape slots;
        slots.pal = pal;
        slots.accent = accent;
        slots.times = b.times;
        const double ow = std::min<double>(Preview::kSlotsWidth, room);
        const double tw = ow - 2 * kCardPad;
        const double top = y;
        slots.bandTitle = kit::wrapLines(b.title, SlotsShape::bandFont(), tw);
        slots.meta = b.serviceLine.isEmpty() ? kit::WrappedLines{} : kit::wrapLines(b.serviceLine, SlotsShape::metaFont(), tw);
        slots.bandHeight = kCardPad + slots.bandTitle.lines.size() * SlotsShape::bandLine()
                           + (slots.meta.lines.isEmpty() ? 0 : 2 + slots.meta.lines.size() * SlotsShape::metaLine())
                           + kCardPad;
        slots.note = b.text.isEmpty() ? kit::WrappedLines{} : kit::wrapLines(b.text, SlotsShape::noteFont(), tw);
        double h = slots.bandHeight + kCardPad;
        slots.noteTop = top + h;
        if (!slots.note.lines.isEmpty())
            h += slots.note.lines.size() * SlotsShape::noteLine() + 10;
        // The times wrap in rows of boxes.
        slots.perRow = std::max(1, int((tw + kTimeGap) / (Preview::kTimeWidth + kTimeGap)));
        const int rows = b.times.isEmpty() ? 0 : int((b.times.size() + slots.perRow - 1) / slots.perRow);
        slots.timesTop = top + h;
        if (rows > 0)
            h += rows * kTimeHeight + (rows - 1) * kTimeGap + 10;
        slots.captionTop = top + h;
        // The caption line is always reserved, even when there are no times.
        h += SlotsShape::captionLine() + kCardPad;
        slots.box = QRectF(bubbleLeft, top, ow, h);
        keep(slots.box);
        ops.append([slots](QPainter *q) { slots.paint(q); });
        y += h;
    }
};

} // namespace

int BroadcastLinePreview::widthFor(int bubble)
{
    const QMarginsF room = shadowRoom();
    // This adds the shadow room, the frame and chat padding on both sides, the avatar column and
    // gap, the bubble and the free right margin; ignoring the shadow, 250 gives 12 + 32 + 40 + 250
    // + 24 = 346 pixels.
    return int(std::ceil(room.left() + room.right())) + 2 * (kFrame + kChatPad) + kAvatarColumn + kAvatarGap + bubble
         + kRightFree;
}

QList<QRectF> BroadcastLinePreview::bubbleBoxes() const
{
    QList<QRectF> boxes;
    // This measures without painting at the current width, so the boxes match what paintEvent()
    // draws.
    layout(width(), nullptr, &boxes);
    return boxes;
}

BroadcastLinePreview::BroadcastLinePreview(const QList<BroadcastMessage> &messages, const QString &accountName,
                                           const QString &sampleName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"broadcastLinePreview"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, layouts ask heightForWidth(), letting the phone grow with its
    // messages.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(u"LINE 預覽"_s);
    // A card's picture arrives later: draw again when one of ours does.
    connect(&Pictures::instance(), &Pictures::updated, this,
            [this](const QString &address) {
                for (const auto &m : std::as_const(m_messages)) {
                    // Only the address of a message's own card picture triggers a repaint. The
                    // trimmed imageUrl matches the address bubbleOf() passes to the loader.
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
    // Invalidates the cached height; updateGeometry() makes the parent layout ask heightForWidth()
    // again.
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
    // Open-slot messages always show, falling back to a default band title; cards need a title or
    // body, and text needs text.
    if (m.isOpenSlots())
        return true;
    if (m.isCard())
        return !m.title.trimmed().isEmpty() || !m.text.trimmed().isEmpty();
    return !m.text.trimmed().isEmpty();
}

BroadcastLinePreview::Bubble BroadcastLinePreview::bubbleOf(const BroadcastMessage &m, const QString &sampleName)
{
    const auto personal = [&sampleName](const QString &text) {
        // The text is trimmed first, then each "{顧客名}" is replaced by the sample name.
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
        // Only https addresses become the picture; anything else leaves pictureUrl empty and the
        // card with no picture area.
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
    // Relative luminance of at least 0.3 takes the band colour; darker bubbles take the
    // dark-bubble accent. For example, white has l = 1 and black has l = 0.
    return l >= 0.3 ? c.slotBand : c.slotAccentOnDark;
}

int BroadcastLinePreview::heightForWidth(int width) const
{
    // The last height is reused while the width matches; -1 never matches a real width, so it
    // forces a new measure.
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

    // The chat starts 12 pixels below the header, leaving room under the header before the date
    // pill.
    ChatLayout chat(pal, innerLeft, innerWidth, innerTop + kHeader + 12, p != nullptr, boxes);
    chat.addDate();
    const QList<Bubble> shown = bubbles();
    if (shown.isEmpty())
        chat.addHint(hintText());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Bubble &b = shown[i];
        // kRowGap separates bubbles; the avatar and name appear only above the first.
        if (i > 0)
            chat.y += kRowGap;
        if (i == 0)
            chat.addAccount(headerTitle(), avatarText());  // beside the first bubble only
        if (b.type == u"text"_s)
            chat.addText(b);
        else if (b.type == u"card"_s)
            chat.addCard(b);
        else
            chat.addSlots(b, accentOn(pal.bubble));
    }

    const double chatTop = innerTop + kHeader;
    // Chat content gets 14 pixels below it, and the chat area is never shorter than kMinChat below
    // the header.
    const double innerBottom = std::max(chat.y + 14, chatTop + kMinChat);
    const double frameBottom = innerBottom + kFrame;
    const int total = int(std::ceil(frameBottom + room.bottom()));
    // Measuring passes (heightForWidth, bubbleBoxes) stop here with the total height, so layout
    // and painting share one computation.
    if (!p)
        return total;

    const QRectF frame(frameBox.left(), frameBox.top(), frameBox.width(), frameBottom - frameBox.top());
    // Shadow, then frame, then the clipped inner screen, so the header and bubbles are cut to the
    // inner rounded corners.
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
    chat.paint(p);
    p->restore();
    return total;
}

} // namespace broadcast
