/*
 * Measures and paints one message of a conversation thread as a chat bubble. MessagePainter lays
 * out the body text once in its constructor, deriving the bubble's size and the entry's full
 * height. paint() then draws, top to bottom: the sender line on an outgoing run's first message,
 * the avatar on an incoming run's first, the bubble with its icon and text, a status column beside
 * it, and for a failed outgoing message a failure row beneath. While painting it fills the
 * EntryMarks it is given with the selectable text area and with rectangles for tips and retry or
 * discard actions. Outgoing bubbles hug the right edge; incoming ones follow the avatar column on
 * the left.
 */
#include "features/inbox/message_painter.h"

#include "features/inbox/avatar_paint.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/text_styles.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_tone.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using models::inbox::LocalSendState;
using models::inbox::Message;

namespace widgets::thread {

namespace {
// Pixel sizes: bubble padding, minimum bubble height, the gap inside a run, the sender line's
// height, the gap to the status column, and the radius of the squared corner.
constexpr int kPadX = theme::space::md;
constexpr int kPadY = theme::space::sm;
constexpr int kMinBubble = 34;
constexpr int kInRunGap = 3;
constexpr int kSenderH = 24;
constexpr int kStatusGap = theme::space::xsSm;
constexpr int kSquareCorner = 4;
constexpr double kDeletedOpacity = 0.7;

// These three senders count as automated. They get their own bubble colours and a chip instead of
// a staff name above the run.
bool isAutomated(const Message &m)
{
    return m.sender == u"ai"_s || m.sender == u"auto"_s || m.sender == u"broadcast"_s;
}

struct BubbleColors {
    QColor background, foreground, border;
};

// Three palettes, each with light and dark forms: automated outgoing, staff outgoing and incoming.
// An invalid border means paintBubble draws no outline unless the message failed.
BubbleColors bubbleColors(bool automated, bool outgoing)
{
    const bool dark = theme::AppTheme::tokens().dark;
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    if (outgoing && automated)
        return dark ? BubbleColors{theme::argb(0xFF15291F), theme::argb(0xFFCDEBDC), theme::argb(0xFF1F3F2F)}
                    : BubbleColors{theme::argb(0xFFE2F1E8), theme::argb(0xFF0A4A2E), theme::argb(0xFFCBE5D6)};
    if (outgoing)
        return dark ? BubbleColors{theme::argb(0xFF1C6A47), theme::argb(0xFFF1FAF5), {}}
                    : BubbleColors{theme::argb(0xFF0E7A4D), Qt::white, {}};
    return dark ? BubbleColors{theme::argb(0xFF1F2623), scheme.onSurface, theme::argb(0xFF2A322E)}
                : BubbleColors{Qt::white, scheme.onSurface, theme::AppTheme::tokens().border};
}

// One line of the small column beside a bubble.
struct StatusLine {
    QString text;
    QColor color;
    std::optional<kit::Icon> icon;
    bool spinner = false;
    QString tip;
};

// At most one state line comes first, checked in order: sending, failed, unconfirmed, then the
// delivery method. The clock time is always last. The sending check ignores direction; the others
// apply only to outgoing messages.
QList<StatusLine> statusLines(const Message &m)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QList<StatusLine> lines;
    const bool out = isOut(m);
    if (m.localState == LocalSendState::sending) {
        lines.append({u"傳送中"_s, scheme.onSurfaceVariant, std::nullopt, true, {}});
    } else if (out && m.isFailed()) {
        lines.append({u"傳送失敗"_s, scheme.error, kit::Icon::error, false, {}});
    } else if (out && m.sendStatus == u"unknown"_s) {
        lines.append({u"未確認送達"_s, kit::toneSolid(kit::StatusTone::warning), std::nullopt, false,
                      u"已送出，但 LINE 沒有及時回應，無法確認是否送達（不會自動改用 Push 重送，以免顧客收到兩次）"_s});
    } else if (out && m.localState == LocalSendState::none && !m.delivery.isEmpty()) {
        if (m.delivery == u"reply"_s)
            lines.append({u"免費回覆"_s, kit::toneSolid(kit::StatusTone::success), kit::Icon::bolt, false,
                          u"以 Reply API 傳送：免費，不計入每月訊息額度"_s});
        else if (m.delivery == u"push"_s)
            lines.append({u"Push"_s, scheme.onSurfaceVariant, kit::Icon::send, false,
                          u"以 Push API 傳送：計入每月訊息額度"_s});
    }
    lines.append({models::inbox::clockTime(m.createdAt), scheme.onSurfaceVariant, std::nullopt, false, {}});
    return lines;
}

// The widest line decides. Lines with an icon or spinner count the tiny icon size plus 3 pixels.
int statusWidth(const QList<StatusLine> &lines)
{
    const QFontMetrics fm(smallFont());
    int w = 0;
    for (const StatusLine &l : lines)
        w = std::max(w, fm.horizontalAdvance(l.text) + ((l.icon || l.spinner) ? theme::size::iconTiny + 3 : 0));
    return w;
}

QPainterPath bubblePath(const QRectF &r, bool out, bool first)
{
    // The corner toward the sender is nearly square on a run's first bubble.
    const double big = std::min<double>(kBubbleRadius, r.height() / 2);
    // Incoming messages square the top-left corner and outgoing ones the top-right. All other
    // corners use the full radius.
    const double tl = (!out && first) ? kSquareCorner : big;
    const double tr = (out && first) ? kSquareCorner : big;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - big);
    path.quadTo(r.right(), r.bottom(), r.right() - big, r.bottom());
    path.lineTo(r.left() + big, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - big);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    return path;
}

} // namespace

MessagePainter::MessagePainter(const Message &m, bool groupStart, int viewWidth)
    : m_message(m),
      m_groupStart(groupStart),
      m_viewWidth(viewWidth),
      m_out(isOut(m)),
      m_automated(isAutomated(m)),
      m_failed(m_out && m.isFailed()),
      m_sending(m.localState == LocalSendState::sending),
      m_maxW(ThreadView::maxBubbleWidth(viewWidth)),
      m_body(bodyOf(m)),
      m_iconW(m_body.icon ? theme::size::iconSmall + theme::space::xs : 0),
      m_textW(m_maxW - 2 * kPadX - m_iconW)
{
    // The layout is the costly part: done once, for measuring and painting.
    QFont tf = bodyFont();
    tf.setItalic(m_body.deleted);
    m_layout = laidOut(m_body.text, tf, m_textW);
    m_textSize = sizeOf(*m_layout);
    // Width adds the icon, padding on both sides and one pixel, capped at the maximum. Height is
    // at least kMinBubble, so a single short line still gets a bubble 34 high.
    m_bubbleW = std::min(m_maxW, m_textSize.width() + m_iconW + 2 * kPadX + 1);
    m_bubbleH = std::max(kMinBubble, m_textSize.height() + 2 * kPadY);
    // Entry height is the run gap or in-run gap, the sender line only on an outgoing run's first
    // message, the bubble, and kFailH when failed. paint() walks the same steps, so both must
    // change together.
    m_height = (groupStart ? kRunGap : kInRunGap) + (m_out && groupStart ? kSenderH : 0) + m_bubbleH +
               (m_failed ? kFailH : 0);
}

void MessagePainter::paint(QPainter *p, int top, const EntryLook &look, EntryMarks *marks) const
{
    int y = top + (m_groupStart ? kRunGap : kInRunGap);
    if (m_out && m_groupStart) {
        paintSender(p, y);
        y += kSenderH;
    }
    // Outgoing bubbles end kSide from the right edge. Incoming ones start after the avatar and its
    // gap, even for later messages of a run, which draw no avatar.
    const int bubbleLeft = m_out ? m_viewWidth - kSide - m_bubbleW : kSide + kAvatar + kAvatarGap;
    const QRect bubble(bubbleLeft, y, m_bubbleW, m_bubbleH);
    if (!m_out && m_groupStart)
        paintAvatar(p, y, look);

    // save/restore keeps the sending opacity to the bubble, icon and text. The status column and
    // failure row paint at full opacity.
    p->save();
    if (m_sending)
        p->setOpacity(kSendingOpacity);
    QColor fg = paintBubble(p, bubble);
    if (m_body.deleted)
        fg = theme::withAlpha(fg, kDeletedOpacity);
    const int textLeft = paintAttachment(p, bubble, fg);
    paintText(p, bubble, textLeft, fg, look, marks);
    p->restore();

    paintMarks(p, bubble, marks);
    if (m_failed)
        paintFailure(p, bubble, look, marks);
}

// Above an outgoing run: the automation's chip, or the staff member.
void MessagePainter::paintSender(QPainter *p, int y) const
{
    const Message &m = m_message;
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
    const QFontMetrics fm(f);
    const int icon = theme::size::iconTiny;
    const int right = m_viewWidth - kSide;
    if (m_automated) {
        // Broadcast takes the customers group tint; ai and auto take the ai tint.
        const theme::GroupTint tint = tokens.groupColor(m.sender == u"broadcast"_s ? u"customers"_s : u"ai"_s);
        const QString label = m.sender == u"ai"_s ? u"AI 回覆"_s : m.sender == u"auto"_s ? u"自動回覆"_s : u"群發"_s;
        const kit::Icon ic = m.sender == u"ai"_s ? kit::Icon::sparkle : m.sender == u"auto"_s ? kit::Icon::bolt : kit::Icon::bell;
        // The chip is right-aligned at the view's edge. Its width is sm padding on each side, the
        // icon, an xs gap and the label.
        const int chipW = theme::space::sm * 2 + icon + theme::space::xs + fm.horizontalAdvance(label);
        const int chipH = fm.height() + 4;
        const QRectF chip(right - chipW, y + (kSenderH - chipH) / 2.0 - 2, chipW, chipH);
        p->setPen(Qt::NoPen);
        p->setBrush(tint.soft);
        p->drawRoundedRect(chip, chipH / 2.0, chipH / 2.0);
        kit::paintIcon(p, QRectF(chip.left() + theme::space::sm, chip.center().y() - icon / 2.0, icon, icon), ic,
                       tint.color);
        p->setFont(f);
        p->setPen(tint.color);
        p->drawText(chip.adjusted(theme::space::sm + icon + theme::space::xs, 0, 0, 0), Qt::AlignVCenter, label);
        return;
    }
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const QString label = m.senderLabel();
    // The staff name is elided to the maximum bubble width and right-aligned, with the support
    // icon just before it.
    const int room = m_maxW;
    const QString shown = fm.elidedText(label, Qt::ElideRight, room);
    const int tw = fm.horizontalAdvance(shown);
    kit::paintIcon(p, QRectF(right - tw - icon - theme::space::xs, y + (kSenderH - icon) / 2.0 - 2, icon, icon),
                   kit::Icon::supportAgent, scheme.onSurfaceVariant);
    p->setFont(f);
    p->setPen(scheme.onSurfaceVariant);
    p->drawText(QRect(right - tw, y, tw + 1, kSenderH - 4), Qt::AlignVCenter | Qt::AlignRight, shown);
}

// At the top of an incoming run: the customer's picture, else their initial.
void MessagePainter::paintAvatar(QPainter *p, int y, const EntryLook &look) const
{
    // The avatar is a kAvatar square at kSide, with a fallback letter sized at 42% of the avatar.
    paintContactAvatar(p, QRectF(kSide, y, kAvatar, kAvatar), look.picture, look.contactName, look.contactName,
                       theme::font(theme::TextStyle::titleSmall, kAvatar * 0.42, 600));
}

QColor MessagePainter::paintBubble(QPainter *p, const QRect &bubble) const
{
    const BubbleColors colors = bubbleColors(m_automated, m_out);
    // The half-pixel inset keeps the outline's stroke inside the bubble rect.
    const QPainterPath path = bubblePath(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), m_out, m_groupStart);
    p->setBrush(colors.background);
    // A failed message's error outline overrides the palette's border.
    if (m_failed)
        p->setPen(QPen(theme::AppTheme::scheme().error, 1.2));
    else if (colors.border.isValid())
        p->setPen(QPen(colors.border, 1));
    else
        p->setPen(Qt::NoPen);
    p->drawPath(path);
    return colors.foreground;
}

int MessagePainter::paintAttachment(QPainter *p, const QRect &bubble, const QColor &fg) const
{
    int left = bubble.left() + kPadX;
    // An attachment icon sits at the left, centred on the first text line, and pushes the text
    // right by m_iconW.
    if (m_body.icon) {
        const int icon = theme::size::iconSmall;
        const QFontMetrics body(bodyFont());
        kit::paintIcon(p, QRectF(left, bubble.top() + kPadY + (body.height() - icon) / 2.0, icon, icon), *m_body.icon, fg);
        left += m_iconW;
    }
    return left;
}

void MessagePainter::paintText(QPainter *p, const QRect &bubble, int left, const QColor &fg, const EntryLook &look,
                               EntryMarks *marks) const
{
    p->setPen(fg);
    // The text block is centred vertically, which matters when kMinBubble made the bubble taller
    // than the text.
    const QPoint origin(left, bubble.top() + (m_bubbleH - m_textSize.height()) / 2);
    QList<QTextLayout::FormatRange> selection;
    if (!m_body.deleted && !m_body.icon) {  // only what was written can be selected
        // The recorded area runs from the text's left to the bubble's right padding. The bubble
        // and the wrap width are stored with it.
        marks->text = EntryMarks::Text{QRect(origin, QSize(bubble.right() - kPadX - left + 1, m_textSize.height())),
                                       bubble, m_textW};
        if (look.selection) {
            // Staff bubbles are dark green with white letters.
            const QColor mark = (m_out && !m_automated) ? theme::withAlpha(Qt::white, 0.35)
                                                        : theme::withAlpha(theme::AppTheme::scheme().primary, 0.28);
            // The selection's two positions become a format range painted in the chosen tint.
            selection = selectionRange(look.selection->first, look.selection->second, mark);
        }
    }
    m_layout->draw(p, origin, selection);
}

// The status column at the bubble's bottom edge; lines with a tip leave it
// for the pointer.
void MessagePainter::paintMarks(QPainter *p, const QRect &bubble, EntryMarks *marks) const
{
    const QList<StatusLine> lines = statusLines(m_message);
    const QFont sf = smallFont();
    const QFontMetrics sfm(sf);
    const int sw = statusWidth(lines);
    const int lineH = sfm.height();
    // Lines stack upward so the last one, the time, ends on the bubble's bottom edge. With two
    // 14-pixel lines and bottom 199, the first starts at 200 − 28 = 172.
    int sy = bubble.bottom() + 1 - lineH * int(lines.size());
    // Outgoing: the column sits left of the bubble, each line right-aligned within it. Incoming:
    // it sits to the right, left-aligned.
    const int sx = m_out ? bubble.left() - kStatusGap - sw : bubble.right() + 1 + kStatusGap;
    for (const StatusLine &l : lines) {
        int x = sx;
        const int lw = sfm.horizontalAdvance(l.text) + ((l.icon || l.spinner) ? theme::size::iconTiny + 3 : 0);
        if (m_out)
            x = sx + sw - lw;
        if (l.spinner) {
            kit::paintSpinner(p, QRectF(x, sy + (lineH - theme::size::iconTiny) / 2.0, theme::size::iconTiny, theme::size::iconTiny),
                              l.color, 1.6, 0);
            x += theme::size::iconTiny + 3;
        } else if (l.icon) {
            kit::paintIcon(p, QRectF(x, sy + (lineH - theme::size::iconTiny) / 2.0, theme::size::iconTiny, theme::size::iconTiny),
                           *l.icon, l.color);
            x += theme::size::iconTiny + 3;
        }
        p->setFont(sf);
        p->setPen(l.color);
        p->drawText(QRect(x, sy, sfm.horizontalAdvance(l.text) + 1, lineH), Qt::AlignVCenter, l.text);
        if (!l.tip.isEmpty())
            marks->actions.append({QRect(m_out ? sx + sw - lw : sx, sy, lw, lineH), std::nullopt, l.tip});
        sy += lineH;
    }
}

// Under a failed bubble: the reason and what can be done.
void MessagePainter::paintFailure(QPainter *p, const QRect &bubble, const EntryLook &look, EntryMarks *marks) const
{
    const Message &m = m_message;
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const QFont sf = smallFont();
    const QFontMetrics sfm(sf);
    const int lineH = sfm.height();
    // The failure row is centred in the kFailH band below the bubble. Buttons go right to left
    // from the bubble's right edge, and each textButton result less xs becomes the right limit for
    // what follows.
    const int cy = bubble.bottom() + kFailH / 2 + 1;
    int right = bubble.right();
    QRect box;
    // Retry appears when look offers it. Discard appears only for messages that failed locally.
    if (look.offersRetry(m)) {
        right = textButton(p, right, cy, u"重試"_s, scheme.error, kit::Icon::refresh, &box) - theme::space::xs;
        marks->actions.append({box, ThreadView::Hit::retry, {}});
    }
    if (m.localState == LocalSendState::failed) {
        right = textButton(p, right, cy, u"移除"_s, scheme.onSurfaceVariant, std::nullopt, &box) - theme::space::xs;
        marks->actions.append({box, ThreadView::Hit::discard, {}});
    }
    const QString reason = m.error.isEmpty() ? u"訊息沒有送達顧客"_s : m.error;
    // The reason is elided to the room between kSide plus sm and the buttons, then right-aligned
    // against them.
    const int room = std::max(0, right - kSide - theme::space::sm);
    const QString shown = sfm.elidedText(reason, Qt::ElideRight, room);
    const int rw = sfm.horizontalAdvance(shown);
    p->setFont(sf);
    p->setPen(scheme.error);
    p->drawText(QRect(right - theme::space::xs - rw, cy - lineH / 2, rw + 1, lineH), Qt::AlignVCenter, shown);
}

} // namespace widgets::thread
