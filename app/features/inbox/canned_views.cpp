/*
 * Models and painting for canned-reply lists. CannedReplyModel holds the replies and gives views
 * the title as display and accessible text and the reply text as tooltip; CannedReplyDelegate
 * sizes and paints each row as a title line with an optional shortcut tag and category, over two
 * or four lines of reply text. One painter function draws shortcut tags for both the delegate and
 * the ShortcutTag widget, so they share font and padding. TemplateVariableChips shows one chip per
 * template variable and inserts that variable at the cursor of a text field when clicked.
 */
#include "features/inbox/canned_views.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

constexpr int kTagPadX = 5;
constexpr int kTagPadY = 1;
constexpr int kRowPadX = theme::space::md;
constexpr int kRowPadY = theme::space::sm;
constexpr int kRowInsetX = 4;  // the hover box inside the row, both sides together
constexpr int kRowInsetY = 2;
// The most lines of reply text a full-height row is sized and painted for.
constexpr int kMaxLines = 4;

QFont tagFont()
{
    QFont f = theme::font(theme::TextStyle::labelSmall);
    // Monospace families come first, with the theme's fonts as fallback.
    f.setFamilies(QStringList{u"DejaVu Sans Mono"_s, u"monospace"_s} + theme::fontFamilies());
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Text cut to `lines` lines of `width`, the last one with an ellipsis.
void paintLines(QPainter *p, const QRectF &box, const QString &text, const QFont &font, int lines)
{
    const QFontMetricsF fm(font);
    QString flat = text;
    // Newlines become spaces, so the text flows as one paragraph across the lines.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    double y = box.top();
    // Rows are fixed in height: never draw below the box (the last line's
    // leading may reach into the row's padding).
    lines = std::clamp(int((box.height() + kRowPadY / 2.0) / fm.lineSpacing()), 1, lines);
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        const bool last = i == lines - 1;
        // The last line takes all remaining text, not just what fits, so elidedText can cut it and
        // add the ellipsis when more text follows.
        const QString part = flat.mid(line.textStart(), last ? -1 : line.textLength());
        const QString shown = last ? fm.elidedText(part, Qt::ElideRight, box.width()) : part;
        p->drawText(QPointF(box.left(), y + fm.ascent()), shown);
        y += fm.lineSpacing();
        if (last)
            break;
    }
    layout.endLayout();
}

class Chip : public QAbstractButton
{
public:
    Chip(const QString &variable, QWidget *parent) : QAbstractButton(parent)
    {
        setText(variable);
        setToolTip(models::inbox::CannedReply::variableHint(variable));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(theme::font(theme::TextStyle::labelMedium));
        // Width is the text plus smMd padding on each side; the height is fixed at 28.
        return {fm.horizontalAdvance(text()) + 2 * theme::space::smMd, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the one-pixel antialiased border inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(t.border);
        p.setBrush(underMouse() ? t.hover : t.fillMuted);
        // A radius of half the height gives round ends.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(theme::font(theme::TextStyle::labelMedium));
        p.setPen(s.primary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

QSizeF shortcutTagSize(const QString &text)
{
    const QFontMetricsF fm(tagFont());
    // The tag is the monospace text plus 5 on each side and 1 above and below; text 30 wide and 14
    // high gives a 40 by 16 tag.
    return {fm.horizontalAdvance(text) + 2 * kTagPadX, fm.height() + 2 * kTagPadY};
}

void paintShortcutTag(QPainter *p, const QPointF &topLeft, const QString &text)
{
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    const QRectF box(topLeft, shortcutTagSize(text));
    // Saving and restoring keeps the tag's pen, brush and font from leaking into what the delegate
    // paints after it.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(t.border);
    p->setBrush(t.keycap);
    p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p->setFont(tagFont());
    p->setPen(s.onSurface);
    p->drawText(box, Qt::AlignCenter, text);
    p->restore();
}

ShortcutTag::ShortcutTag(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ShortcutTag::sizeHint() const
{
    // The extra pixel each way leaves room for rounding the fractional tag size to whole pixels.
    return shortcutTagSize(m_text).toSize() + QSize(1, 1);
}

void ShortcutTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintShortcutTag(&p, {0, 0}, m_text);
}

void CannedReplyModel::setItems(const QList<models::inbox::CannedReply> &items)
{
    // Same rows: repaint them in place; otherwise reset (at most a few hundred).
    bool same = items.size() == m_items.size();
    // Compares ids in order only; the same replies with edited text keep their ids and get a
    // dataChanged instead of a reset, which keeps the view's current index.
    for (qsizetype i = 0; same && i < items.size(); ++i)
        same = items.at(i).id == m_items.at(i).id;
    m_items = items;
    if (same && !m_items.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }
    // Two empty lists count as the same, so nothing is emitted.
    if (!same) {
        beginResetModel();
        endResetModel();
    }
}

int CannedReplyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CannedReplyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const auto &r = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.title;
    if (role == Qt::ToolTipRole)
        return kit::plainToolTip(r.text);
    return {};
}

CannedReplyDelegate::CannedReplyDelegate(bool compact, QObject *parent)
    : QStyledItemDelegate(parent), m_compact(compact)
{
}

QSize CannedReplyDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CannedReplyModel *>(index.model());
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    // Compact rows, and any row the delegate cannot measure, take the fixed height.
    if (m_compact || !model || !view || index.row() >= model->items().size())
        return {0, m_compact ? kCompactHeight : kHeight};
    // As high as the text's lines at the list's width (up to four): a short
    // reply leaves no empty lines under it.
    const QFont smallFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetricsF titleFm(theme::font(theme::TextStyle::titleSmall, 0, 600));
    const QFontMetricsF smallFm(smallFont);
    // The width left for text, the same as paint's inner rectangle: viewport minus the row inset
    // and the padding on both sides.
    const double width = view->viewport()->width() - kRowInsetX - 2 * kRowPadX;
    QString flat = model->items().at(index.row()).text;
    flat.replace(u'\n', u' ');
    int lines = 0;
    QTextLayout layout(flat, smallFont);
    layout.beginLayout();
    // Lines are counted only up to kMaxLines; longer text is elided when painted.
    while (lines < kMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Keeps the line width at least one pixel when the viewport is narrower than the padding.
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    lines = std::max(1, lines);
    const double text = titleFm.height() + theme::space::xxs + lines * smallFm.lineSpacing();
    return {0, std::min(kHeight, int(std::ceil(text)) + 2 * kRowPadY + kRowInsetY)};
}

void CannedReplyDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CannedReplyModel *>(index.model());
    if (!model || index.row() >= model->items().size())
        return;
    const auto &r = model->items().at(index.row());
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Half the inset on each side, since kRowInsetX and kRowInsetY are both sides together.
    const QRectF row = QRectF(option.rect).adjusted(kRowInsetX / 2, kRowInsetY / 2, -kRowInsetX / 2, -kRowInsetY / 2);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    if (selected || hover) {
        p->setPen(Qt::NoPen);
        p->setBrush(selected ? t.selected : t.hover);
        p->drawRoundedRect(row, theme::radius::tag, theme::radius::tag);
    }
    const QRectF inner = row.adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall, 0, 600);
    const QFont smallFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetricsF titleFm(titleFont);
    const QFontMetricsF smallFm(smallFont);

    // First line: title, then the shortcut tag, then the category.
    double right = inner.right();
    double x = inner.left();
    const QSizeF tag = r.shortcut.isEmpty() ? QSizeF() : shortcutTagSize(r.shortcut);
    // The category takes at most a third of the row width.
    const double categoryWidth = r.category.trimmed().isEmpty()
                                     ? 0
                                     : std::min(smallFm.horizontalAdvance(r.category.trimmed()), inner.width() / 3);
    const double extras = (tag.isEmpty() ? 0 : tag.width() + theme::space::sm)
                          + (categoryWidth > 0 ? categoryWidth + theme::space::sm : 0);
    // The title takes what the tag and category leave but never less than 40, so on a narrow row
    // the checks below may drop the extras.
    const double titleWidth = std::max(40.0, std::min(titleFm.horizontalAdvance(r.title), inner.width() - extras));
    p->setFont(titleFont);
    p->setPen(s.onSurface);
    const double baseline = inner.top() + titleFm.ascent();
    p->drawText(QPointF(x, baseline), titleFm.elidedText(r.title, Qt::ElideRight, titleWidth));
    x += titleWidth + theme::space::sm;
    // The tag is drawn only if it fits whole; otherwise it is skipped.
    if (!tag.isEmpty() && x + tag.width() <= right) {
        paintShortcutTag(p, QPointF(x, inner.top() + (titleFm.height() - tag.height()) / 2), r.shortcut);
        x += tag.width() + theme::space::sm;
    }
    if (categoryWidth > 0 && x < right) {
        p->setFont(smallFont);
        p->setPen(t.textFaint);
        // The category is elided to whatever width remains after the title and tag.
        p->drawText(QPointF(x, baseline), smallFm.elidedText(r.category.trimmed(), Qt::ElideRight, right - x));
    }
    // The text under it.
    p->setFont(smallFont);
    p->setPen(s.onSurfaceVariant);
    // The text starts under the title line plus xxs; a box shorter than the asked lines limits
    // them in paintLines.
    paintLines(p, QRectF(inner.left(), inner.top() + titleFm.height() + theme::space::xxs, inner.width(),
                         inner.height() - titleFm.height()),
               r.text, smallFont, m_compact ? 2 : 4);
    p->restore();
}

TemplateVariableChips::TemplateVariableChips(QPlainTextEdit *field, QWidget *parent) : QWidget(parent)
{
    auto *flow = new kit::FlowLayout(this, theme::space::xsSm, theme::space::xsSm);
    flow->setContentsMargins({});
    for (const QString &variable : models::inbox::CannedReply::variables()) {
        auto *chip = new Chip(variable, this);
        flow->addWidget(chip);
        m_chips.append(chip);
        // Inserts the variable at the field's cursor, replacing any selection, and sets the cursor
        // back so the caret ends up after it; the connection ends when the field is destroyed.
        connect(chip, &QAbstractButton::clicked, field, [field, variable] {
            QTextCursor c = field->textCursor();
            c.insertText(variable);
            field->setTextCursor(c);
        });
    }
}

} // namespace widgets
