/*
 * Lists closure groups as painted rows. ClosureListModel turns a flat closure list into
 * ClosureGroup rows through ClosureGroup::build, and ClosureDelegate paints each row straight from
 * the model's groups rather than from data() roles. The view owns the model and the delegate, and
 * supplies what the delegate draws: today's date, the scope label, the relative-day pill and the
 * delete box geometry. It uses that same box for tooltips and clicks, and a click emits
 * deleteRequested unless the group's key is in the model's deleting set, where the delegate shows
 * a spinner instead of the trash icon. The view's height follows the row count, capped at ten
 * rows.
 */
#include "features/booking/hours/closure_list.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/hours/hours_paint.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

using namespace Qt::StringLiterals;
using models::Closure;

namespace booking {

namespace {

constexpr int kBadgeW = 44;
constexpr int kBadgeH = 46;
constexpr int kBadgeRadius = 10;
constexpr int kLeft = 16;
constexpr int kTextLeft = 72;
constexpr int kDeleteBox = 32;

class ClosureDelegate : public QStyledItemDelegate
{
public:
    // The delegate keeps the view so it can read the groups, the store and the label helpers while
    // painting; the view is also its parent.
    explicit ClosureDelegate(ClosureListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Every row has the same height, which the view's uniform item sizes and its row-count
        // sizeHint both depend on.
        return {200, ClosureListView::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = m_view->closures();
        // A paint can arrive for a row the groups list no longer has; such a row is left blank.
        if (index.row() >= model->groups().size())
            return;
        const ClosureGroup &g = model->groups()[index.row()];
        const Closure &c = g.first();
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Hover state only arrives because the view turns on mouse tracking in its constructor.
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, t.hover);
        // The divider is drawn above every row but the first and starts at the text column, so it
        // never crosses the date badges.
        if (index.row() > 0)
            p->fillRect(QRectF(r.left() + kTextLeft, r.top(), r.width() - kTextLeft - 16, 1), t.border);

        const bool timed = c.start && c.end;
        // The error colour marks a whole-shop, whole-day closure; a closure limited to one
        // resource or to certain hours gets the warning tone.
        const QColor tone = !c.resourceId && !timed ? s.error : t.warning;
        const QRectF badge(r.left() + kLeft, r.center().y() - kBadgeH / 2.0, kBadgeW, kBadgeH);
        p->setPen(QPen(theme::withAlpha(tone, 0.22), 1));
        p->setBrush(theme::withAlpha(tone, 0.08));
        p->drawRoundedRect(badge, kBadgeRadius, kBadgeRadius);
        const auto from = g.from();
        p->setPen(tone);
        p->setFont(theme::font(theme::TextStyle::labelSmall, 0, 600));
        // The badge shows the month above the day; a date that cannot be parsed leaves the month
        // blank and shows "?" as the day.
        p->drawText(QRectF(badge.left(), badge.top() + 4, badge.width(), 16), Qt::AlignCenter,
                    from ? QString::number(from->date().month()) + u"月"_s : QString());
        p->setFont(theme::font(theme::TextStyle::titleMedium, 0, 700));
        p->drawText(QRectF(badge.left(), badge.top() + 18, badge.width(), 24), Qt::AlignCenter,
                    from ? QString::number(from->date().day()) : u"?"_s);

        const QRect del = m_view->deleteButtonRect(r);
        const double textRight = del.left() - 8;
        const double x = r.left() + kTextLeft;
        QFont title = theme::font(theme::TextStyle::bodyMedium, 0, 600);
        p->setFont(title);
        p->setPen(s.onSurface);
        const QString pill = m_view->pillFor(g);
        // When there is a pill, the title is elided 52 px short so the pill still fits before the
        // delete box; the pill then starts 8 px after the elided label's width.
        const double pillRoom = pill.isEmpty() ? 0 : 52;
        const QString label = QFontMetricsF(title).elidedText(g.dateLabel(), Qt::ElideRight, textRight - x - pillRoom);
        const QRectF line1(x, r.top() + 14, textRight - x, 22);
        p->drawText(line1, Qt::AlignLeft | Qt::AlignVCenter, label);
        if (!pill.isEmpty()) {
            const double w = QFontMetricsF(title).horizontalAdvance(label);
            paintPill(*p, QPointF(x + w + 8, line1.center().y()), pill, t.warningInk, t.warningSoft);
        }

        // Scope, time, note.
        double cx = x;
        const double y2 = r.top() + 40;
        // A coloured dot is drawn only when the store still knows the resource; a whole-shop
        // closure or an unknown resource gets the store icon, with its wider 20 px advance.
        const auto resource = m_view->store() ? m_view->store()->resourceById(c.resourceId) : std::nullopt;
        if (c.resourceId && resource) {
            p->setPen(Qt::NoPen);
            p->setBrush(resourceColor(resource));
            p->drawEllipse(QRectF(cx, y2 + 7, 8, 8));
            cx += 14;
        } else {
            kit::paintIcon(p, QRectF(cx, y2 + 3, 16, 16), kit::Icon::store, s.onSurfaceVariant);
            cx += 20;
        }
        QFont small = theme::font(theme::TextStyle::bodySmall);
        p->setFont(small);
        const QFontMetricsF fm(small);
        // Places each piece left to right on the second line, elides it to the room left before
        // the delete box and moves 8 px past it; once that room runs out, the remaining pieces are
        // skipped.
        const auto put = [&](const QString &text, const QColor &color) {
            if (cx >= textRight)
                return;
            const QString shown = fm.elidedText(text, Qt::ElideRight, textRight - cx);
            p->setPen(color);
            p->drawText(QRectF(cx, y2, textRight - cx, 22), Qt::AlignLeft | Qt::AlignVCenter, shown);
            cx += fm.horizontalAdvance(shown) + 8;
        };
        put(m_view->scopeLabel(c), s.onSurfaceVariant);
        put(timed ? c.timeLabel() + u" 不開放"_s : u"整天"_s, s.onSurface);
        if (!c.note.isEmpty())
            put(c.note, s.onSurfaceVariant);

        // While a delete is in progress, the trash icon becomes a 270-degree arc starting at 12
        // o'clock, given in Qt's sixteenths of a degree.
        if (model->deleting(g.key())) {
            p->setPen(QPen(s.primary, 2));
            p->setBrush(Qt::NoBrush);
            p->drawArc(QRectF(del).adjusted(8, 8, -8, -8), 90 * 16, -270 * 16);
        } else {
            kit::paintIcon(p, QRectF(del).adjusted(7, 7, -7, -7), kit::Icon::trash, s.onSurfaceVariant);
        }
        p->restore();
    }

private:
    ClosureListView *m_view;
};

} // namespace

int ClosureListModel::rowCount(const QModelIndex &parent) const
{
    // This is a flat list, so only the invalid root has children.
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant ClosureListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const ClosureGroup &g = m_groups[index.row()];
    // Display and accessible text both return the date label; the delegate paints from groups()
    // directly and does not read these roles.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return g.dateLabel();
    if (role == GroupKeyRole)
        return g.key();
    return {};
}

void ClosureListModel::setClosures(const QList<Closure> &closures)
{
    QList<ClosureGroup> next = ClosureGroup::build(closures);
    // The shape counts as the same when the new groups have the same keys in the same order. Then
    // only row contents changed, and dataChanged repaints the rows in place. Any other change
    // resets the model, which also refits the height through the modelReset connection.
    bool sameShape = next.size() == m_groups.size();
    for (qsizetype i = 0; sameShape && i < next.size(); ++i)
        sameShape = next[i].key() == m_groups[i].key();
    if (!sameShape) {
        beginResetModel();
        m_groups = std::move(next);
        endResetModel();
        return;
    }
    m_groups = std::move(next);
    if (!m_groups.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_groups.size()) - 1));
}

void ClosureListModel::setDeleting(const QSet<QString> &keys)
{
    // Every row is marked changed, so any group whose key entered or left the set repaints its
    // spinner or trash icon.
    m_deleting = keys;
    if (!m_groups.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_groups.size()) - 1), {GroupKeyRole});
}

ClosureListView::ClosureListView(core::BookingData *store, QWidget *parent)
    : QListView(parent), m_store(store), m_model(new ClosureListModel(this))
{
    setObjectName(u"closureList"_s);
    setModel(m_model);
    setItemDelegate(new ClosureDelegate(this));
    // Uniform sizes are correct only because the delegate returns a fixed row height.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // A year of closures can run to thousands of rows: the card shows ten at
    // a time and scrolls, so only the rows in sight are laid out and painted.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // The fixed vertical policy together with setFixedHeight makes the card's height follow the
    // row count rather than the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only a reset can change the row count, since setClosures emits dataChanged whenever the keys
    // stay the same.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setFixedHeight(sizeHint().height());
    });
    // The view starts collapsed; the first setClosures resets the model and grows it.
    setFixedHeight(0);
}

void ClosureListView::setToday(const QDateTime &today)
{
    // Only the date part is kept, so pillFor counts whole days.
    m_today = models::dateOnly(today);
    viewport()->update();
}

QSize ClosureListView::sizeHint() const
{
    // The height is min(rows, 10) × 76: 3 groups give 228 px, and 40 groups give 760 px and
    // scroll.
    return {320, int(std::min<qsizetype>(m_model->groups().size(), kVisibleRows)) * kRowHeight};
}

QString ClosureListView::scopeLabel(const Closure &c) const
{
    // A closure without a resource covers the whole shop; a resource id the catalogue cannot name
    // falls back to "資源 #" followed by the id.
    if (!c.resourceId)
        return u"全店"_s;
    const QString fallback = u"資源 #"_s + QString::number(*c.resourceId);
    return m_store ? m_store->catalogue().resourceName(c.resourceId, fallback) : fallback;
}

QString ClosureListView::deleteTip(const ClosureGroup &g)
{
    // A single closure just says delete; a run names its day count, so 5 closures give "刪除這 5 天".
    return g.closures.size() == 1 ? u"刪除"_s : u"刪除這 "_s + QString::number(g.closures.size()) + u" 天"_s;
}

QString ClosureListView::pillFor(const ClosureGroup &g) const
{
    const auto from = g.from();
    // A pill is shown only for a single-day group with a parseable date, only once today is set,
    // and only from yesterday (−1) to two days ahead.
    if (g.closures.size() != 1 || !from || !m_today.isValid())
        return {};
    const qint64 days = m_today.date().daysTo(from->date());
    if (days > 2 || days < -1)
        return {};
    const QString rel = fmtRelativeDay(*from, m_today);
    // When the relative format returns the same text as the plain month-day-weekday form, there is
    // no pill, so the pill never repeats the title.
    return rel == fmtMonthDayWithWeekday(*from) ? QString() : rel;
}

QRect ClosureListView::deleteButtonRect(const QRect &row) const
{
    // Returns a 32 px square whose right edge sits 16 px in from the row's right edge, centred
    // vertically; for a row spanning x 0–399 it covers x 351–382.
    return {row.right() - 16 - kDeleteBox, row.center().y() - kDeleteBox / 2, kDeleteBox, kDeleteBox};
}

bool ClosureListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(event);
        const QModelIndex i = indexAt(h->pos());
        // A tooltip appears only over a delete box; everywhere else any tooltip is hidden and the
        // event is consumed, so the rows themselves never show one.
        if (i.isValid() && deleteButtonRect(visualRect(i)).contains(h->pos())) {
            QToolTip::showText(h->globalPos(), kit::plainToolTip(deleteTip(m_model->groups()[i.row()])), this);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void ClosureListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex i = indexAt(event->pos());
    if (event->button() == Qt::LeftButton && i.isValid() && deleteButtonRect(visualRect(i)).contains(event->pos())) {
        // The group is copied by value, so the signal's argument does not point into the model's
        // list, which a receiver may replace.
        const ClosureGroup g = m_model->groups()[i.row()];
        // Clicks on a group already being deleted are ignored, so the same group cannot be
        // requested twice.
        if (!m_model->deleting(g.key()))
            Q_EMIT deleteRequested(g);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

} // namespace booking
