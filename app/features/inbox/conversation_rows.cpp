/*
 * Paints the rows of the conversation list and keeps their reply-window countdowns current. The
 * delegate draws each row from the model's Conversation: a background and accent bar, the avatar
 * with lazily fetched and cached pictures, a first line with name, tags, time and countdown pill,
 * and a second line with the last message and unread badge. rightEnd and nameLine work out the
 * layout for both paint and shownName, so the name that is measured is the name that is drawn.
 * RowCountdownTicker runs a timer while the view is shown and repaints only the visible rows whose
 * countdown changed by a whole second.
 */
#include "features/inbox/conversation_rows.h"

#include "features/inbox/avatar_paint.h"
#include "features/inbox/data/server_clock.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <QPainterPath>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;
using models::inbox::Conversation;

namespace widgets {

namespace {
// Row geometry in pixels: the avatar sits kPad in from the row's left edge, text starts kGap after
// it, and kAccent is the width of the accent bar on the left.
constexpr int kAvatar = 40;
constexpr int kAccent = 3;
constexpr int kPad = theme::space::md;
constexpr int kGap = theme::space::smMd;
constexpr double kDimmed = 0.55;      // a closed conversation's avatar
constexpr double kLetterScale = 0.42;  // the letter against the circle
constexpr int kNameLeastLetters = 2;   // a name is never cut shorter

// A small rounded label; returns its width.
int drawPill(QPainter &p, int x, int centerY, const QString &text, kit::StatusTone tone, const QFont &font)
{
    const kit::ToneColors colors = kit::toneColors(tone);
    const QFontMetrics fm(font);
    // Width is the text's advance plus sm padding on each side, less 2. rightEnd and nameLine's
    // pillWidth use the same formula, so they reserve exactly the space drawn here. A height of
    // one line plus 2 with radius h/2 makes the ends fully round.
    const int w = fm.horizontalAdvance(text) + theme::space::sm * 2 - 2;
    const int h = fm.height() + 2;
    const QRectF box(x, centerY - h / 2.0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.fill);
    p.drawRoundedRect(box, h / 2.0, h / 2.0);
    p.setPen(colors.text);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
    return w;
}
} // namespace

// Two snapshots paint alike when their version and each field listed here are equal.
bool ConversationListModel::paintsAlike(const Conversation &a, const Conversation &b) const
{
    return a.version == b.version && a.unread == b.unread && a.lastMessage == b.lastMessage &&
           a.lastMessageAt == b.lastMessageAt && a.status == b.status && a.mode == b.mode &&
           a.displayName == b.displayName && a.replyExpiresAt == b.replyExpiresAt && a.tags == b.tags &&
           a.staffMemberId == b.staffMemberId;
}

ConversationDelegate::ConversationDelegate(core::ServerClock *clock, QObject *parent)
    : QStyledItemDelegate(parent), m_clock(clock)
{
}

// Answers the cached picture, or a null image for an empty url or one whose request is still
// pending. A url in m_asked is not requested again, and a failed (null) answer leaves it there. So
// it is retried only after the cache reaches kPicturesKept, when cache and asked set are both
// cleared at once.
QImage ConversationDelegate::pictureFor(const QString &url) const
{
    if (url.isEmpty())
        return {};
    if (const auto it = m_pictures.constFind(url); it != m_pictures.cend())
        return *it;
    if (m_asked.contains(url))
        return {};
    if (m_pictures.size() >= kPicturesKept) {
        m_pictures.clear();
        m_asked.clear();
    }
    m_asked.insert(url);
    QPointer<const ConversationDelegate> self(this);
    // The callback holds only a QPointer, so an answer that arrives after the delegate is gone is
    // dropped. pictureArrived tells the owner to repaint so the new picture replaces the letter.
    kit::ContactAvatar::requestPicture(url, const_cast<ConversationDelegate *>(this), [self, url](const QImage &picture) {
        if (!self || picture.isNull())
            return;
        auto *me = const_cast<ConversationDelegate *>(self.data());
        me->m_pictures.insert(url, picture);
        Q_EMIT me->pictureArrived();
    });
    // Non-null only if the callback has already stored the picture; otherwise the row paints the
    // letter for now.
    return m_pictures.value(url);
}

// The time is measured with the same font that paints it (bold when unread) and right-aligned at
// right, so timeX is its left edge. With a positive countdown, left moves further left by the
// pill's width plus an xsSm gap. For example, with right = 300 and a 30 px time, timeX is 270, and
// left is 270 less the pill and gap. The pill is success-toned only when replyTone says success,
// and warning-toned otherwise.
ConversationDelegate::RightEnd ConversationDelegate::rightEnd(const Conversation &c, int right) const
{
    RightEnd end;
    const QFontMetrics tfm(theme::font(theme::TextStyle::labelSmall, 0, c.unread > 0 ? 700 : 400));
    end.when = models::inbox::relativeTime(c.lastMessageAt, QDateTime::currentDateTime());
    end.timeX = right - tfm.horizontalAdvance(end.when);
    end.left = end.timeX;
    if (c.replyExpiresAt && m_clock) {
        const double left = m_clock->secondsLeft(c.replyExpiresAt);
        if (left > 0) {
            end.countdown = core::fmtCountdown(left);
            end.tone = core::replyTone(left) == core::ReplyTone::success ? kit::StatusTone::success
                                                                        : kit::StatusTone::warning;
            const QFontMetrics bfm(theme::font(theme::TextStyle::labelSmall, 0, 700));
            end.left -= bfm.horizontalAdvance(end.countdown) + theme::space::sm * 2 - 2 + theme::space::xsSm;
        }
    }
    return end;
}

// A pending tag takes precedence over the manual one, and a closed conversation shows neither. The
// staff tag needs both staffKnown and a staff member id.
ConversationDelegate::NameLine ConversationDelegate::nameLine(const Conversation &c, int room) const
{
    NameLine line;
    const bool closed = c.isClosed();
    if (c.staffKnown && c.staffMemberId)
        line.tags.append({u"員工"_s, kit::StatusTone::brand});
    if (c.isPending())
        line.tags.append({u"待人工"_s, kit::StatusTone::danger});
    else if (c.isManual() && !closed)
        line.tags.append({u"人工"_s, kit::StatusTone::warning});
    const QFontMetrics tagFm(theme::font(theme::TextStyle::labelSmall, 0, 600));
    const auto pillWidth = [&](const QString &t) { return tagFm.horizontalAdvance(t) + theme::space::sm * 2 - 2; };
    int tagsWidth = 0;
    for (const auto &t : line.tags)
        tagsWidth += pillWidth(t.first) + theme::space::xs;
    // The name keeps room for its first letters; the small tags after it
    // show as far as there is room left.
    const QFontMetrics nfm(theme::font(theme::TextStyle::titleSmall, 0, c.unread > 0 ? 700 : 500));
    room = std::max(0, room);
    // nameLeast is the smaller of the whole (elided) name and its first two letters plus an
    // ellipsis, so a short name never claims more than it needs.
    const int nameLeast = std::min(nfm.horizontalAdvance(kit::elidedLine(nfm, c.name(), room)),
                                   nfm.horizontalAdvance(c.name().left(kNameLeastLetters) + u"…"_s));
    // The name gets what the tags leave, but never less than nameLeast and never more than room.
    // With room 200 and 60 px of tags, nameRoom is 140. With room 50, 60 px of tags and nameLeast
    // 30, nameRoom is 30, and the tags are cut below.
    line.nameRoom = std::min(room, std::max(nameLeast, room - tagsWidth));
    line.name = kit::elidedLine(nfm, c.name(), line.nameRoom);
    int tx = nfm.horizontalAdvance(line.name) + theme::space::xsSm;
    // Tags follow the name as drawn, not nameRoom. The first tag that would pass room is dropped
    // along with every tag after it.
    for (qsizetype i = 0; i < line.tags.size(); ++i) {
        tx += pillWidth(line.tags.at(i).first);
        if (tx > room) {
            line.tags.resize(i);
            break;
        }
        tx += theme::space::xs;
    }
    return line;
}

// Repeats paint's geometry for a row starting at x 0 (QRect::right() is width - 1), so the answer
// matches the painted name.
QString ConversationDelegate::shownName(const Conversation &c, int rowWidth) const
{
    const int textLeft = kPad + kAvatar + kGap;
    const int right = rowWidth - 1 - kPad;
    return nameLine(c, rightEnd(c, right).left - theme::space::sm - textLeft).name;
}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: the view gives every row the pane's width, which
    // changes with the window (a width taken from the first row asked would
    // be kept for all rows by the uniform sizes).
    return {0, kRowHeight};
}

void ConversationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ConversationListModel *>(index.model());
    // Rows past the model's list paint nothing. save/restore keeps this row's pen, font and
    // opacity from reaching the next row.
    if (!model || index.row() >= model->conversations().size())
        return;
    const Conversation &c = model->conversations().at(index.row());
    const bool selected = index.data(ConversationListModel::SelectedRole).toBool();
    const bool hover = option.state & QStyle::State_MouseOver;
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    paintBackground(p, r, c, selected, hover);

    // Avatar: the letter on the name's tint.
    const QRectF avatar(r.left() + kPad, r.top() + (r.height() - kAvatar) / 2.0, kAvatar, kAvatar);
    paintAvatar(p, avatar, c, selected);

    const int textLeft = int(avatar.right()) + kGap;
    const int right = r.right() - kPad;
    // The two text lines are centred 11 px above and below the row's middle.
    const int line1 = r.top() + r.height() / 2 - 11;
    const int line2 = r.top() + r.height() / 2 + 11;
    paintFirstLine(p, c, textLeft, right, line1, selected);
    paintLastMessage(p, c, textLeft, right, line2);
    p.restore();
}

// The selection or hover fill, and the accent of the selected or waiting row.
void ConversationDelegate::paintBackground(QPainter &p, const QRect &r, const Conversation &c, bool selected,
                                           bool hover) const
{
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const bool closed = c.isClosed();
    if (selected)
        p.fillRect(r, tokens.selected);
    else if (hover)
        p.fillRect(r, tokens.hover);
    // Accent priority: the selection colour, then pending (danger), then an open manual
    // conversation (warning). Otherwise the colour stays invalid and no bar is drawn.
    QColor accent;
    if (selected)
        accent = scheme.primary;
    else if (c.isPending())
        accent = kit::toneSolid(kit::StatusTone::danger);
    else if (c.isManual() && !closed)
        accent = kit::toneSolid(kit::StatusTone::warning);
    if (accent.isValid())
        p.fillRect(QRect(r.left(), r.top(), kAccent, r.height()), accent);
}

void ConversationDelegate::paintAvatar(QPainter &p, const QRectF &avatar, const Conversation &c, bool selected) const
{
    // A closed row's avatar is dimmed unless selected. Opacity is reset afterwards so the text is
    // not dimmed too. The letter's size is 0.42 of the 40 px circle, about 16.8.
    p.setOpacity(c.isClosed() && !selected ? kDimmed : 1.0);
    paintContactAvatar(&p, avatar, pictureFor(c.pictureUrl), c.name(), c.displayName,
                       theme::font(theme::TextStyle::titleMedium, kAvatar * kLetterScale, 600));
    p.setOpacity(1.0);
}

// The name with its small tags; at the right end the time, then the reply
// window's countdown.
void ConversationDelegate::paintFirstLine(QPainter &p, const Conversation &c, int textLeft, int right, int line1,
                                          bool selected) const
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const bool unread = c.unread > 0;
    const bool closed = c.isClosed();
    const QFont timeFont = theme::font(theme::TextStyle::labelSmall, 0, unread ? 700 : 400);
    const QFontMetrics tfm(timeFont);
    const RightEnd end = rightEnd(c, right);
    p.setFont(timeFont);
    p.setPen(unread ? scheme.primary : scheme.onSurfaceVariant);
    p.drawText(QRect(end.timeX, line1 - tfm.height() / 2, tfm.horizontalAdvance(end.when) + 1, tfm.height()),
               Qt::AlignRight, end.when);
    if (!end.countdown.isEmpty())
        drawPill(p, end.left, line1, end.countdown, end.tone, theme::font(theme::TextStyle::labelSmall, 0, 700));

    // Name and small tags.
    const NameLine n = nameLine(c, end.left - theme::space::sm - textLeft);
    const QFont nameFont = theme::font(theme::TextStyle::titleSmall, 0, unread ? 700 : 500);
    const QFont tagFont = theme::font(theme::TextStyle::labelSmall, 0, 600);
    const QFontMetrics nfm(nameFont);
    p.setFont(nameFont);
    p.setPen(closed && !selected ? scheme.onSurfaceVariant : scheme.onSurface);
    // The name is clipped to nameRoom, and the pills start after its drawn width plus xsSm.
    p.drawText(QRect(textLeft, line1 - nfm.height() / 2, n.nameRoom, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               n.name);
    int tx = textLeft + nfm.horizontalAdvance(n.name) + theme::space::xsSm;
    for (const auto &t : n.tags)
        tx += drawPill(p, tx, line1, t.first, t.second, tagFont) + theme::space::xs;
}

// The last message and the unread badge.
void ConversationDelegate::paintLastMessage(QPainter &p, const Conversation &c, int textLeft, int right, int line2) const
{
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const bool unread = c.unread > 0;
    // An empty last message shows a placeholder instead of a blank line.
    const QString last = c.lastMessage.isEmpty() ? u"（尚無訊息）"_s : c.lastMessage;
    int msgRight = right;
    if (unread) {
        const QFont badgeFont = theme::font(theme::TextStyle::labelSmall, 0, 700);
        const QString count = models::inbox::countText(c.unread);
        const QFontMetrics bfm(badgeFont);
        const int h = bfm.height() + 2;
        // The badge is at least as wide as it is tall, so a one-digit count sits in a circle.
        const int w = std::max(h, bfm.horizontalAdvance(count) + theme::space::sm);
        const QRectF box(right - w, line2 - h / 2.0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens.badge);
        p.drawRoundedRect(box, h / 2.0, h / 2.0);
        p.setPen(scheme.onPrimary);
        p.setFont(badgeFont);
        p.drawText(box, Qt::AlignCenter, count);
        // The message is elided to end sm before the badge.
        msgRight = int(box.left()) - theme::space::sm;
    }
    const QFont msgFont = theme::font(theme::TextStyle::bodySmall, 0, unread ? 600 : 400);
    const QFontMetrics mfm(msgFont);
    p.setFont(msgFont);
    p.setPen(unread ? scheme.onSurface : scheme.onSurfaceVariant);
    p.drawText(QRect(textLeft, line2 - mfm.height() / 2, msgRight - textLeft, mfm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, kit::elidedLine(mfm, last, msgRight - textLeft));
}

} // namespace widgets

namespace widgets {

// The timer runs only while the view is visible. It starts here if the view is already shown, and
// the event filter starts and stops it on Show and Hide.
RowCountdownTicker::RowCountdownTicker(QListView *view, core::ServerClock *clock, QObject *parent)
    : QObject(parent), m_view(view), m_clock(clock), m_timer(new QTimer(this))
{
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &RowCountdownTicker::tick);
    view->installEventFilter(this);
    if (view->isVisible())
        m_timer->start();
}

bool RowCountdownTicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Show)
        m_timer->start();
    else if (watched == m_view && event->type() == QEvent::Hide)
        m_timer->stop();
    return QObject::eventFilter(watched, event);
}

// Checks only the rows in the viewport: from the row at its top to the row at its bottom, or to
// the last row when the list ends above the bottom.
void RowCountdownTicker::tick()
{
    const auto *model = qobject_cast<const ConversationListModel *>(m_view->model());
    if (!model || !m_clock || model->conversations().isEmpty())
        return;
    const QRect area = m_view->viewport()->rect();
    const QModelIndex first = m_view->indexAt(area.topLeft());
    if (!first.isValid())
        return;
    QModelIndex last = m_view->indexAt(QPoint(0, area.bottom()));
    const int end = last.isValid() ? last.row() : model->rowCount() - 1;
    QList<int> rows;
    for (int row = first.row(); row <= end; ++row) {
        const Conversation &c = model->conversations().at(row);
        if (!c.replyExpiresAt)
            continue;
        // Rounding up turns 59.2 s into 60, so a row repaints once per whole second change, not on
        // every tick. m_shown is keyed by conversation id, so it follows a conversation when rows
        // move.
        const qint64 whole = qint64(std::ceil(m_clock->secondsLeft(c.replyExpiresAt)));
        const auto it = m_shown.find(c.id);
        if (it != m_shown.end() && *it == whole)
            continue;
        m_shown.insert(c.id, whole);
        m_view->viewport()->update(m_view->visualRect(model->index(row)));
        rows.append(row);
    }
    // Emits the changed rows only when at least one was repainted.
    if (!rows.isEmpty())
        Q_EMIT repainted(rows);
}

} // namespace widgets
