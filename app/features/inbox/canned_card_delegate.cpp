/*
 * Paints each canned reply in a CannedReplyModel as a card and turns mouse releases on a card into
 * onEdit or onDelete. The geometry helpers are static, so paint and editorEvent derive the card,
 * edit and delete rectangles from a cell in the same way and hits always match what is drawn.
 * sizeHint returns cardSize, which the owning view can overwrite to set the grid cell size.
 */
#include "features/inbox/canned_card_delegate.h"

#include "features/inbox/canned_manager.h"
#include "features/inbox/canned_views.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace widgets {

// The starting cell is 300 wide and one card tall. The owner may replace it once it knows the
// width.
CannedCardDelegate::CannedCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent), cardSize(300, CannedRepliesManager::kCardHeight)
{
}

// A cell includes the gap to its right and below. Trimming kCardGap from both sides leaves the
// card itself, so neighbouring cards never touch.
QRectF CannedCardDelegate::cardRect(const QRect &cell)
{
    return QRectF(cell).adjusted(0, 0, -CannedRepliesManager::kCardGap, -CannedRepliesManager::kCardGap);
}

// A 28x28 hit area md in from the right edge and sm down from the top.
QRectF CannedCardDelegate::deleteRect(const QRectF &card)
{
    return {card.right() - theme::space::md - 28, card.top() + theme::space::sm, 28, 28};
}

// Shifted 32 left of the delete area, leaving a 4 px gap between the two 28 px targets.
QRectF CannedCardDelegate::editRect(const QRectF &card)
{
    return deleteRect(card).translated(-32, 0);
}

// Rows past the model's items are skipped, so a stale index paints nothing.
void CannedCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CannedReplyModel *>(index.model());
    if (!model || index.row() >= model->items().size())
        return;
    const auto &r = model->items().at(index.row());
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect(option.rect);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->setPen(QPen(hover ? t.borderStrong : t.border, 1));
    p->setBrush(t.surfaceRaised);
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
    const QRectF inner = card.adjusted(theme::space::lg, theme::space::md, -theme::space::lg, -theme::space::md);
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall, 0, 600);
    const QFontMetricsF titleFm(titleFont);
    p->setFont(titleFont);
    p->setPen(s.onSurface);
    // The title is elided so it ends sm before the edit icon and never runs under it.
    const double titleRight = editRect(card).left() - theme::space::sm;
    p->drawText(QPointF(inner.left(), inner.top() + titleFm.ascent() + 4),
                titleFm.elidedText(r.title, Qt::ElideRight, titleRight - inner.left()));
    kit::paintIcon(p, editRect(card).adjusted(5, 5, -5, -5), kit::Icon::editNote, s.onSurfaceVariant);
    kit::paintIcon(p, deleteRect(card).adjusted(5, 5, -5, -5), kit::Icon::trash, s.onSurfaceVariant);
    // The text, at most three lines.
    const QFont body = theme::font(theme::TextStyle::bodySmall);
    const QFontMetricsF bodyFm(body);
    p->setFont(body);
    p->setPen(s.onSurfaceVariant);
    // Line breaks become spaces, so the preview wraps as one paragraph and the three-line limit
    // counts visual lines.
    QString flat = r.text;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, body);
    layout.beginLayout();
    double y = inner.top() + titleFm.height() + theme::space::sm + 4;
    // At most three lines. The third takes all remaining text and elides it to one line, so longer
    // text ends in an ellipsis. Short text stops early when createLine returns an invalid line.
    for (int i = 0; i < 3; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(inner.width());
        const QString part = i == 2 ? flat.mid(line.textStart()) : flat.mid(line.textStart(), line.textLength());
        p->drawText(QPointF(inner.left(), y + bodyFm.ascent()),
                    i == 2 ? bodyFm.elidedText(part, Qt::ElideRight, inner.width()) : part);
        y += bodyFm.lineSpacing();
    }
    layout.endLayout();
    // Shortcut and category.
    double x = inner.left();
    const double bottom = inner.bottom();
    // Along the bottom edge: the shortcut tag, then the category pill after it. When both are
    // empty, a faint note takes their place.
    if (!r.shortcut.isEmpty()) {
        const QSizeF tag = shortcutTagSize(r.shortcut);
        paintShortcutTag(p, QPointF(x, bottom - tag.height()), r.shortcut);
        x += tag.width() + theme::space::sm;
    }
    const QString category = r.category.trimmed();
    if (!category.isEmpty()) {
        const QFont pillFont = theme::font(theme::TextStyle::labelSmall);
        const QFontMetricsF pfm(pillFont);
        // The pill pads the category with 8 px each side and 2 px above and below. Its corner
        // radius is half its height, giving round ends.
        const QRectF pill(x, bottom - pfm.height() - 4, pfm.horizontalAdvance(category) + 16, pfm.height() + 4);
        const auto tone = kit::toneColors(kit::StatusTone::neutral);
        p->setPen(Qt::NoPen);
        p->setBrush(tone.fill);
        p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p->setFont(pillFont);
        p->setPen(tone.text);
        p->drawText(pill, Qt::AlignCenter, category);
    }
    if (r.shortcut.isEmpty() && category.isEmpty()) {
        p->setFont(body);
        p->setPen(t.textFaint);
        p->drawText(QPointF(inner.left(), bottom - bodyFm.descent()), u"沒有快捷指令"_s);
    }
    p->restore();
}

// Acts only on a button release inside the card, so presses and clicks in the gap fall through.
// The delete area calls onDelete, and anywhere else on the card, the edit icon included, calls
// onEdit. Returning true consumes the click.
bool CannedCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *m = qobject_cast<const CannedReplyModel *>(model);
    if (!m || index.row() >= m->items().size())
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QRectF card = cardRect(option.rect);
    if (!card.contains(mouse->position()))
        return false;
    // Copied out of the model so the callback still has the reply if it changes the model.
    const Reply reply = m->items().at(index.row());
    if (deleteRect(card).contains(mouse->position())) {
        if (onDelete)
            onDelete(reply);
    } else if (onEdit) {
        onEdit(reply);
    }
    return true;
}

} // namespace widgets
