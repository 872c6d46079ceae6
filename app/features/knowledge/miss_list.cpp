/*
 * Supplies the list model of missed questions for one status and the delegate that paints and
 * handles each row. The model copies the store's list for its status; sync keeps rows in place
 * when the ids are unchanged and resets otherwise, and the selected and busy ids are extra state
 * that the delegate reads when painting. The delegate draws a count tile, the question in up to
 * two lines, a reason-and-age line with a spinner while busy, and, when m_actions is set, buttons
 * on the right. buttons() serves both paint and editorEvent, so hit areas match the drawn boxes.
 */
#include "features/knowledge/miss_list.h"

#include "features/knowledge/miss_parts.h"

#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::AiMiss;

namespace widgets {

using namespace missparts;

namespace {

// Row geometry in pixels: tile size, horizontal padding, gap between parts, button height and gap
// between buttons.
constexpr int kTile = 40;
constexpr int kPadX = 16;
constexpr int kGap = 12;
constexpr int kButtonH = 32;
constexpr int kButtonGap = 8;

// The question in at most two lines, the second cut with an ellipsis.
QStringList twoLines(QString text, const QFont &font, int width)
{
    // Newlines become spaces, so only the layout decides where lines break.
    text.replace(u'\n', u' ');
    QStringList out;
    // A zero or negative width gives no lines, so nothing is drawn.
    if (width <= 0)
        return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line is the rest of the text from its start, elided to one line: text needing
        // three lines gives line one as laid out and everything after it cut with an ellipsis.
        if (out.size() == 1) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return out;
}

} // namespace

MissListModel::MissListModel(core::AiMissesStore *store, QObject *parent) : QAbstractListModel(parent), m_store(store)
{
}

void MissListModel::setStatus(const QString &status)
{
    // Resets only on a real change; with no store or no list for the status the model is empty.
    if (status == m_status)
        return;
    m_status = status;
    beginResetModel();
    m_items = m_store ? m_store->list(m_status).value_or(QList<AiMiss>()) : QList<AiMiss>();
    endResetModel();
}

void MissListModel::sync()
{
    const QList<AiMiss> next = m_store ? m_store->list(m_status).value_or(QList<AiMiss>()) : QList<AiMiss>();
    // Same ids in the same order means only fields changed, as when a row's count rises, so data
    // is swapped and all rows repainted, keeping selection and scroll; a row added or removed
    // falls through to a full reset.
    const bool sameRows = next.size() == m_items.size()
                          && std::equal(next.cbegin(), next.cend(), m_items.cbegin(),
                                        [](const AiMiss &a, const AiMiss &b) { return a.id == b.id; });
    if (sameRows) {
        m_items = next;
        if (!m_items.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }
    beginResetModel();
    m_items = next;
    endResetModel();
}

void MissListModel::setSelectedId(std::optional<qint64> id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    // All rows are repainted because the delegate reads the selection while painting.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

void MissListModel::setBusy(const QSet<qint64> &busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // As with the selection, busy state is read only while painting, so every row is repainted.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

int MissListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MissListModel::data(const QModelIndex &index, int role) const
{
    const AiMiss *m = missAt(index.row());
    if (!m)
        return {};
    // Only the display and accessible roles carry the question; everything else is painted from
    // missAt.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m->question;
    return {};
}

const AiMiss *MissListModel::missAt(int row) const
{
    // Null for any row outside the list, which paint, helpEvent and editorEvent treat as nothing
    // to do.
    return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

int MissListModel::rowOf(qint64 id) const
{
    // A linear search by id; -1 when the id is not in the list.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id)
            return i;
    }
    return -1;
}

// ---- delegate

MissDelegate::MissDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize MissDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the fixed kRowHeight, whatever its text.
    return {option.rect.width(), kRowHeight};
}

QString MissDelegate::buttonLabel(Action action)
{
    switch (action) {
    case Action::ignore:
        return u"忽略"_s;
    case Action::answer:
        return u"填寫答案"_s;
    case Action::reopen:
        return u"重新開啟"_s;
    }
    return {};
}

QList<std::pair<MissDelegate::Action, QRect>> MissDelegate::buttons(const QRect &row, const QString &status)
{
    const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge));
    // Open rows get ignore and answer; any other status gets reopen.
    const QList<Action> actions =
        status == "open"_L1 ? QList<Action>{Action::ignore, Action::answer} : QList<Action>{Action::reopen};
    QList<std::pair<Action, QRect>> out;
    int right = row.right() - kPadX;
    // Laid out right to left from the row's right padding, each label's width plus two md spaces,
    // kButtonGap apart and vertically centred; prepend keeps left-to-right order, so an open row
    // shows ignore left of answer.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        const int w = fm.horizontalAdvance(buttonLabel(*it)) + 2 * theme::space::md;
        const QRect r(right - w + 1, row.center().y() - kButtonH / 2, w, kButtonH);
        out.prepend({*it, r});
        right = r.left() - kButtonGap;
    }
    return out;
}

void MissDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MissListModel *>(index.model());
    const AiMiss *miss = model ? model->missAt(index.row()) : nullptr;
    if (!miss)
        return;
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    const QRect r = option.rect;
    // The selection highlight appears only when the row has no action buttons.
    const bool selected = !m_actions && model->selectedId() == miss->id;
    const bool busy = model->busy(miss->id);
    const bool last = index.row() == model->rowCount() - 1;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected)
        p->fillRect(r, t.selected);
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, t.hover);
    if (selected)
        p->fillRect(QRect(r.left(), r.top(), 3, r.height()), s.primary);
    if (!last)
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), t.border);

    // The count tile.
    const bool warn = miss->count >= kWarnFrom && miss->status == "open"_L1;
    // The tile turns to warning colours when an open question was asked at least kWarnFrom times.
    const auto ai = t.groupColor(u"ai"_s);
    const QRectF tileBox = tile(r);
    p->setPen(Qt::NoPen);
    p->setBrush(warn ? t.warningSoft : ai.soft);
    p->drawRoundedRect(tileBox, theme::radius::control, theme::radius::control);
    p->setPen(warn ? t.warningInk : ai.color);
    p->setFont(theme::font(theme::TextStyle::labelLarge, 0, 700));
    p->drawText(tileBox, Qt::AlignCenter, u"×"_s + QString::number(miss->count));

    // The text column runs from the tile plus a gap to either the right padding or the first
    // button minus a gap.
    int right = r.right() - kPadX;
    const auto actions = m_actions ? buttons(r, miss->status) : QList<std::pair<Action, QRect>>();
    if (!actions.isEmpty())
        right = actions.first().second.left() - kGap;
    const int left = int(tileBox.right()) + kGap;
    const int width = right - left;

    const QFont qFont = theme::font(theme::TextStyle::bodyMedium, 0, selected ? 600 : 400);
    const QFontMetrics qfm(qFont);
    const QStringList lines = twoLines(miss->question, qFont, width);
    const QFont metaFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics mfm(metaFont);
    // The block is the question lines plus a 4 px gap plus the meta line, centred in the row; two
    // lines give 2 × line height + 4 + meta height.
    const int blockH = int(lines.size()) * qfm.height() + 4 + mfm.height();
    int y = r.center().y() - blockH / 2;
    p->setFont(qFont);
    p->setPen(s.onSurface);
    for (const QString &l : lines) {
        p->drawText(QRect(left, y, width, qfm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += qfm.height();
    }
    y += 4;
    // Error and timeout reasons get an error-coloured dot; other reasons get a faint one.
    const bool bad = miss->reason == "error"_L1 || miss->reason == "timeout"_L1;
    p->setPen(Qt::NoPen);
    p->setBrush(bad ? s.error : t.textFaint);
    p->drawEllipse(QRectF(left, y + mfm.height() / 2.0 - 3, 6, 6));
    p->setFont(metaFont);
    p->setPen(s.onSurfaceVariant);
    const QString meta = reasonLabel(miss->reason) + u"・"_s + fmtAgo(miss->lastAt);
    // The meta text starts 12 px right of the column to leave room for the 6 px dot.
    const QRect metaRect(left + 12, y, width - 12, mfm.height());
    p->drawText(metaRect, Qt::AlignLeft | Qt::AlignVCenter, mfm.elidedText(meta, Qt::ElideRight, metaRect.width()));
    if (busy) {
        // The spinner follows the end of the meta text, capped at the elided width so it stays
        // inside the column.
        const int x = left + 12 + std::min(mfm.horizontalAdvance(meta), metaRect.width()) + theme::space::sm;
        kit::paintSpinner(p, QRectF(x, y + (mfm.height() - 14) / 2.0, 14, 14), s.primary, 2,
                          m_ticker ? m_ticker->seconds() : 0);
    }

    // The narrow layout's buttons.
    for (const auto &[action, box] : actions) {
        // Buttons of a busy row are drawn at 0.38 opacity; editorEvent also ignores their clicks.
        p->setOpacity(busy ? 0.38 : 1.0);
        const QString label = buttonLabel(action);
        QColor ink = s.primary;
        // Answer is filled, reopen is outlined, and ignore is text alone.
        if (action == Action::answer) {
            p->setPen(Qt::NoPen);
            p->setBrush(s.primary);
            p->drawRoundedRect(QRectF(box), theme::radius::control, theme::radius::control);
            ink = s.onPrimary;
        } else if (action == Action::reopen) {
            p->setPen(QPen(t.borderStrong, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                               theme::radius::control);
        }
        p->setPen(ink);
        p->setFont(theme::font(theme::TextStyle::labelLarge));
        p->drawText(box, Qt::AlignCenter, label);
        p->setOpacity(1.0);
    }
    p->restore();
}

QRectF MissDelegate::tile(const QRect &row)
{
    // A kTile square at the left padding, vertically centred; paint and helpEvent both use it, so
    // the tooltip area matches the drawn tile.
    return {double(row.left() + kPadX), row.center().y() - kTile / 2.0, double(kTile), double(kTile)};
}

bool MissDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    const auto *model = qobject_cast<const MissListModel *>(index.model());
    const AiMiss *miss = model ? model->missAt(index.row()) : nullptr;
    // The tooltip shows how many times the question was asked, only while the pointer is over the
    // tile.
    if (miss && event->type() == QEvent::ToolTip && tile(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"同一個問題被問了 "_s + QString::number(miss->count) + u" 次"_s, view);
        return true;
    }
    QToolTip::hideText();
    // Other tooltip events are consumed after hiding any tooltip, so nothing shows over the rest
    // of the row.
    return event->type() == QEvent::ToolTip ? true : QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool MissDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    // Only left-button releases are handled here; presses and other events go to the base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto *misses = qobject_cast<const MissListModel *>(model);
    const AiMiss *miss = misses ? misses->missAt(index.row()) : nullptr;
    if (!miss)
        return false;
    if (m_actions) {
        for (const auto &[act, box] : buttons(option.rect, miss->status)) {
            // A click on a button is consumed even while the row is busy, so it never falls
            // through to tapped; action is emitted only when the row is idle.
            if (box.contains(mouse->position().toPoint())) {
                if (!misses->busy(miss->id))
                    Q_EMIT action(index.row(), act);
                return true;
            }
        }
    }
    // A click anywhere else on the row, including the wide layout with no buttons, reports the
    // row.
    Q_EMIT tapped(index.row());
    return true;
}

} // namespace widgets
