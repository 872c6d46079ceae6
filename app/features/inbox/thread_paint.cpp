/*
 * Lays out and paints the parts of a thread that are not bubbles: day pills, system lines and
 * internal-note cards. It also holds the shared helpers for text layout, selection highlighting
 * and the small text buttons under failed entries. Text goes through laidOut once, and that same
 * QTextLayout is used for measuring (sizeOf), drawing and hit tests. NotePainter builds its layout
 * in the constructor for a given view width, so height() and paint() agree. paint() then fills an
 * EntryMarks with the text's rect and, for a failed note, its retry and remove buttons, which the
 * view reads back for pointer handling. Colors are read from the current theme at paint time.
 */
#include "features/inbox/thread_paint.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/text_styles.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QPainter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using models::inbox::LocalSendState;
using models::inbox::Message;

namespace widgets::thread {

namespace {
// A note card is this much wider than the widest bubble, but never wider than the view less both
// side margins (see the NotePainter constructor).
constexpr int kNoteExtra = 80;
constexpr int kNotePad = theme::space::smMd;
constexpr int kNoteHeaderH = 20;

// Picks the icon shown before a media placeholder; any type not listed here, an empty one
// included, gets the chat icon.
kit::Icon typeIcon(const QString &type)
{
    if (type == u"image"_s)
        return kit::Icon::layers;
    if (type == u"video"_s)
        return kit::Icon::play;
    if (type == u"audio"_s)
        return kit::Icon::bell;
    if (type == u"file"_s)
        return kit::Icon::kbAttach;
    if (type == u"location"_s)
        return kit::Icon::route;
    if (type == u"sticker"_s)
        return kit::Icon::sparkle;
    return kit::Icon::chat;
}
} // namespace

QFont bodyFont()
{
    return theme::font(theme::TextStyle::bodyMedium);
}

QFont smallFont()
{
    QFont f = theme::font(theme::TextStyle::labelSmall);
    return f;
}

bool isOut(const Message &m)
{
    return m.direction == u"out"_s;
}

// A deleted message shows a fixed notice with the undo icon and deleted set. A non-text message
// whose text is empty or only a bracketed placeholder such as "[image]" shows the type's label
// instead: outgoing as "[label]", incoming as a fixed sentence around the label, both with the
// type's icon. Every other message shows its own text with no icon.
Body bodyOf(const Message &m)
{
    if (m.deleted)
        return {u"顧客已收回訊息"_s, kit::Icon::undo, true};
    // Static, so the pattern is compiled once. It matches a text that is one bracketed run with no
    // inner ']': "[sticker]" matches, "[a] b" and "[a]]" do not.
    static const QRegularExpression placeholder(u"^\\[[^\\]]*\\]$"_s);
    if (!m.isText() && (m.text.isEmpty() || placeholder.match(m.text).hasMatch())) {
        if (isOut(m))
            return {u"["_s + m.typeLabel() + u"]"_s, typeIcon(m.msgType), false};
        return {u"顧客傳送了"_s + m.typeLabel() + u"（請在 LINE 官方帳號後台查看）"_s, typeIcon(m.msgType), false};
    }
    return {m.text, std::nullopt, false};
}

std::unique_ptr<QTextLayout> laidOut(const QString &text, const QFont &font, int width)
{
    // A message of megabytes shows its start: laying it all out would hold
    // the window for seconds. Offsets within the shown part stay the text's.
    QString shown = kit::shownText(text);
    shown.replace(u'\n', QChar::LineSeparator);  // same length: offsets stay the text's
    auto layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    // Each line gets the full width and is stacked right under the one before, so the last line's
    // bottom is the text's height.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // A zero or negative width is raised to 1, so the text still lays out, one narrow line
        // after another.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// Width is the widest line's natural width and height is the last line's bottom, both rounded up.
// A layout with no lines gives 0×0.
QSize sizeOf(const QTextLayout &layout)
{
    qreal w = 0, h = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        w = std::max(w, layout.lineAt(i).naturalTextWidth());
        h = layout.lineAt(i).rect().bottom();
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

// The anchor and cursor may come in either order: from 7 to 3 gives start 3, length 4. An empty
// selection gives no ranges, so nothing is highlighted.
QList<QTextLayout::FormatRange> selectionRange(int from, int to, const QColor &background)
{
    if (from == to)
        return {};
    QTextLayout::FormatRange range;
    range.start = std::min(from, to);
    range.length = std::abs(to - from);
    range.format.setBackground(background);
    return {range};
}

// The button is the label plus an optional small icon, with sm padding each side and kFailH - 2
// height, centred on centerY with its right edge at right. box is written even when p is null, so
// a caller can measure without painting. The returned left edge lets callers chain buttons from
// right to left.
int textButton(QPainter *p, int right, int centerY, const QString &label, const QColor &color,
               std::optional<kit::Icon> icon, QRect *box)
{
    const QFont f = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const QFontMetrics fm(f);
    const int iconW = icon ? theme::size::iconSmall + 3 : 0;
    const int w = fm.horizontalAdvance(label) + iconW + theme::space::sm * 2;
    const QRect r(right - w, centerY - kFailH / 2 + 1, w, kFailH - 2);
    *box = r;
    if (p) {
        if (icon)
            kit::paintIcon(p, QRectF(r.left() + theme::space::sm, r.center().y() - theme::size::iconSmall / 2.0,
                                     theme::size::iconSmall, theme::size::iconSmall),
                           *icon, color);
        p->setFont(f);
        p->setPen(color);
        p->drawText(r.adjusted(theme::space::sm + iconW, 0, -theme::space::sm, 0), Qt::AlignCenter, label);
    }
    return r.left();
}

// The pill is the label plus md on each side, one line plus xsSm tall, centred both ways in a
// kDayH row starting at top. A corner radius of half the height rounds the ends fully.
void paintDay(QPainter *p, const QString &label, int viewWidth, int top)
{
    const QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(label) + theme::space::md * 2;
    const int h = fm.height() + theme::space::xsSm;
    const QRectF pill((viewWidth - w) / 2.0, top + (kDayH - h) / 2.0, w, h);
    p->setPen(Qt::NoPen);
    p->setBrush(theme::AppTheme::tokens().fillMuted);
    p->drawRoundedRect(pill, h / 2.0, h / 2.0);
    p->setFont(f);
    p->setPen(theme::AppTheme::scheme().onSurfaceVariant);
    p->drawText(pill, Qt::AlignCenter, label);
}

// Wraps at the same width as paintSystem: the view less both side margins and four small icons of
// room. The height is kRunGap above the wrapped text plus xs below it.
int systemHeight(const Message &m, int viewWidth)
{
    const QFontMetrics body(bodyFont());
    const int textH =
        body.boundingRect(QRect(0, 0, viewWidth - 2 * kSide - theme::size::iconSmall * 4, INT_MAX / 4), Qt::TextWordWrap, m.text)
            .height();
    return kRunGap + textH + theme::space::xs;
}

// Draws the text with its clock time appended when createdAt is set, in the muted color, kRunGap
// below top, with the info icon centred on the first line just left of the text block.
void paintSystem(QPainter *p, const Message &m, int viewWidth, int top)
{
    const QFont f = bodyFont();
    const QFontMetrics fm(f);
    const int w = viewWidth;
    QString text = m.text;
    if (m.createdAt)
        text += u"  "_s + models::inbox::clockTime(m.createdAt);
    const int textW = w - 2 * kSide - theme::size::iconSmall * 4;
    const QRect bounds = fm.boundingRect(QRect(0, 0, textW, INT_MAX / 4), Qt::TextWordWrap | Qt::AlignHCenter, text);
    // The block is centred: a 600-wide view with a 200-wide text gives left 200.
    const int left = (w - bounds.width()) / 2;
    const QColor muted = theme::AppTheme::scheme().onSurfaceVariant;
    const int y = top + kRunGap;
    kit::paintIcon(p, QRectF(left - theme::size::iconSmall - theme::space::xs, y + (fm.height() - theme::size::iconSmall) / 2.0,
                             theme::size::iconSmall, theme::size::iconSmall),
                   kit::Icon::info, muted);
    p->setFont(f);
    p->setPen(muted);
    p->drawText(QRect(left, y, bounds.width(), bounds.height()), Qt::TextWordWrap | Qt::AlignHCenter, text);
}

// ---- NotePainter

NotePainter::NotePainter(const Message &m, int viewWidth)
    : m_message(m),
      m_viewWidth(viewWidth),
      m_noteW(std::min(ThreadView::maxBubbleWidth(viewWidth) + kNoteExtra, viewWidth - 2 * kSide)),
      m_layout(laidOut(m.text, bodyFont(), m_noteW - 2 * kNotePad)),
      m_textH(sizeOf(*m_layout).height()),
      m_failed(m.localState == LocalSendState::failed),
      m_sending(m.localState == LocalSendState::sending)
{
}

// kRunGap above, then the card (padding, header row, xs, text, padding), plus a kFailH row for the
// buttons when saving failed. This must stay in step with cardH in paint.
int NotePainter::height() const
{
    return kRunGap + kNotePad + kNoteHeaderH + theme::space::xs + m_textH + kNotePad + (m_failed ? kFailH : 0);
}

// The card is centred across the view, kRunGap below top. save and restore keep the sending
// opacity and pens to the card, so the failure row below is painted at full strength. The text
// rect, card area and layout width go into marks, so the view can map presses onto this layout.
void NotePainter::paint(QPainter *p, int top, const EntryLook &look, EntryMarks *marks) const
{
    const int cardH = kNotePad + kNoteHeaderH + theme::space::xs + m_textH + kNotePad;
    const QRect card((m_viewWidth - m_noteW) / 2, top + kRunGap, m_noteW, cardH);
    const kit::ToneColors warn = kit::toneColors(kit::StatusTone::warning);
    const QColor solid = kit::toneSolid(kit::StatusTone::warning);
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    p->save();
    if (m_sending)
        p->setOpacity(kSendingOpacity);
    p->setBrush(warn.fill);
    p->setPen(QPen(theme::withAlpha(solid, 0.35), 1));
    // Inset by half a pixel, so the 1-pixel border falls on whole pixels.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
    paintHeader(p, card);
    const int hy = card.top() + kNotePad;
    const QPoint origin(card.left() + kNotePad, hy + kNoteHeaderH + theme::space::xs);
    marks->text = EntryMarks::Text{QRect(origin, QSize(m_noteW - 2 * kNotePad, m_textH)), card, m_noteW - 2 * kNotePad};
    p->setPen(warn.text);
    // A highlight is drawn only when the view says this entry holds the selection; its offsets are
    // offsets into the note's text.
    m_layout->draw(p, origin,
                   look.selection ? selectionRange(look.selection->first, look.selection->second,
                                                   theme::withAlpha(scheme.primary, 0.28))
                                  : QList<QTextLayout::FormatRange>{});
    p->restore();
    if (m_failed)
        paintFailure(p, card, look, marks);
}

// The lock, "內部備註", the writer, and the time or the saving state.
void NotePainter::paintHeader(QPainter *p, const QRect &card) const
{
    const Message &m = m_message;
    const kit::ToneColors warn = kit::toneColors(kit::StatusTone::warning);
    const QColor solid = kit::toneSolid(kit::StatusTone::warning);
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const int hy = card.top() + kNotePad;
    const int icon = theme::size::iconSmall;
    kit::paintIcon(p, QRectF(card.left() + kNotePad, hy + (kNoteHeaderH - icon) / 2.0, icon, icon), kit::Icon::lock,
                   solid);
    const QFont bold = theme::font(theme::TextStyle::labelMedium, 0, 700);
    const QFont small = smallFont();
    int x = card.left() + kNotePad + icon + theme::space::xs;
    p->setFont(bold);
    p->setPen(warn.text);
    const QString title = u"內部備註"_s;
    p->drawText(QRect(x, hy, QFontMetrics(bold).horizontalAdvance(title) + 1, kNoteHeaderH), Qt::AlignVCenter, title);
    x += QFontMetrics(bold).horizontalAdvance(title);
    // The saving state comes before failure; otherwise the creation time is shown.
    QString right = m_sending ? u"儲存中…"_s : m_failed ? u"儲存失敗"_s : models::inbox::clockTime(m.createdAt);
    const QFontMetrics sfm(small);
    const int rightW = sfm.horizontalAdvance(right);
    p->setFont(small);
    p->setPen(m_failed ? scheme.error : warn.text);
    p->drawText(QRect(card.right() - kNotePad - rightW, hy, rightW + 1, kNoteHeaderH), Qt::AlignVCenter | Qt::AlignRight,
                right);
    // The writer sits between the title and the right-hand text and is elided to the room left.
    // room is clamped at 0, so a narrow card draws nothing instead of a negative rect.
    if (!m.sender.isEmpty()) {
        const int room = card.right() - kNotePad - rightW - theme::space::sm - x;
        p->setPen(warn.text);
        p->drawText(QRect(x, hy, std::max(0, room), kNoteHeaderH), Qt::AlignVCenter,
                    sfm.elidedText(u"  ·  "_s + m.senderEmail(), Qt::ElideRight, std::max(0, room)));
    }
}

// Under a failed note: retry where it can, and remove.
void NotePainter::paintFailure(QPainter *p, const QRect &card, const EntryLook &look, EntryMarks *marks) const
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    // Centre of the kFailH row just under the card.
    const int cy = card.bottom() + kFailH / 2 + 1;
    QRect box;
    int right = card.right();
    // Retry appears only when the view's callback allows it. Buttons are laid out leftwards from
    // the card's right edge, so remove sits left of retry. Each box is recorded with its hit kind
    // for the pointer.
    if (look.offersRetry(m_message)) {
        right = textButton(p, right, cy, u"重試"_s, scheme.error, kit::Icon::refresh, &box) - theme::space::xs;
        marks->actions.append({box, ThreadView::Hit::retry, {}});
    }
    textButton(p, right, cy, u"移除"_s, scheme.onSurfaceVariant, std::nullopt, &box);
    marks->actions.append({box, ThreadView::Hit::discard, {}});
}

} // namespace widgets::thread
