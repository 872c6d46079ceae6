#include "features/booking/waitlist/booking_waitlist_tab.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/combination_upgrade_view.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/kit/booking_visible_reload.h"
#include "features/booking/kit/laid_texts.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace booking {

// ---- statuses

namespace waitlist_status {

QString label(const QString &status)
{
    if (status == "waiting"_L1)
        return u"等待中"_s;
    if (status == "notified"_L1)
        return u"已通知"_s;
    if (status == "booked"_L1)
        return u"已預約"_s;
    if (status == "expired"_L1)
        return u"已過期"_s;
    if (status == "cancelled"_L1)
        return u"已取消"_s;
    return status;
}

kit::StatusTone tone(const QString &status)
{
    if (status == "waiting"_L1)
        return kit::StatusTone::warning;
    if (status == "notified"_L1)
        return kit::StatusTone::info;
    if (status == "booked"_L1)
        return kit::StatusTone::success;
    return kit::StatusTone::neutral;
}

bool open(const QString &status)
{
    return status == "waiting"_L1 || status == "notified"_L1;
}

const QStringList &all()
{
    static const QStringList s{u"waiting"_s, u"notified"_s, u"booked"_s, u"expired"_s, u"cancelled"_s};
    return s;
}

} // namespace waitlist_status

QString waitlistDateLabel(const QString &date, const QDateTime &today)
{
    const std::optional<QDateTime> day = models::parseYmd(date);
    if (!day)
        return date;
    return fmtMonthDayWithWeekday(*day) + (models::sameDay(*day, today) ? u" 今天"_s : QString());
}

bool waitlistShows(const QString &filter, const QString &status)
{
    if (filter == "open"_L1)
        return waitlist_status::open(status);
    if (filter == "all"_L1)
        return true;
    return status == filter;
}

// ---- model

WaitlistModel::WaitlistModel(QObject *parent) : QAbstractListModel(parent) {}

void WaitlistModel::setEntries(const QList<models::WaitlistEntry> &entries, const QString &filter,
                               const QDateTime &today)
{
    beginResetModel();
    m_entries = entries;
    m_rows.clear();
    m_titles.clear();
    QMap<QString, QList<int>> days;  // dates in ascending text order
    // A row's texts are worked out when it is first painted.
    m_texts.assign(std::size_t(entries.size()), std::nullopt);
    for (int i = 0; i < m_entries.size(); ++i) {
        const models::WaitlistEntry &e = m_entries.at(i);
        if (waitlistShows(filter, e.status))
            days[e.date].append(i);
    }
    m_shown = 0;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        const QList<int> &group = it.value();
        m_titles.insert(it.key(), waitlistDateLabel(it.key(), today));
        m_rows.push_back({-1, it.key(), 0, int(group.size()), false});
        for (int n = 0; n < group.size(); ++n)
            m_rows.push_back({group.at(n), it.key(), n + 1, int(group.size()), n + 1 == group.size()});
        m_shown += int(group.size());
    }
    // Marks of entries no longer listed go with them.
    QSet<qint64> ids;
    for (const models::WaitlistEntry &e : std::as_const(m_entries))
        ids.insert(e.id);
    m_busy.intersect(ids);
    endResetModel();
}

const models::WaitlistEntry *WaitlistModel::entryAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || m_rows.at(std::size_t(row)).entry < 0)
        return nullptr;
    return &m_entries.at(m_rows.at(std::size_t(row)).entry);
}

const WaitlistModel::Texts &WaitlistModel::textsAt(int row) const
{
    const int i = m_rows.at(std::size_t(row)).entry;
    std::optional<Texts> &t = m_texts.at(std::size_t(i));
    if (!t) {
        const models::WaitlistEntry &e = m_entries.at(i);
        QStringList detail{e.resourceName.isEmpty() ? u"不指定人員"_s : u"指定 "_s + e.resourceName};
        if (e.createdAt)
            detail << u"登記 "_s + fmtInstant(e.createdAt);
        if (e.notifiedAt)
            detail << u"通知 "_s + fmtInstant(e.notifiedAt);
        t = Texts{e.who(), detail.join(u"・"_s), e.combo(), waitlist_status::label(e.status)};
    }
    return *t;
}

QString WaitlistModel::titleAt(int row) const
{
    return m_titles.value(m_rows.at(std::size_t(row)).date);
}

QStringList WaitlistModel::titles() const
{
    QStringList out;
    for (const Row &r : m_rows)
        if (r.entry < 0)
            out << m_titles.value(r.date);
    return out;
}

void WaitlistModel::setBusy(qint64 id, bool busy)
{
    if (busy == m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const models::WaitlistEntry *e = entryAt(r);
        if (e && e->id == id)
            Q_EMIT dataChanged(index(r), index(r));
    }
}

int WaitlistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WaitlistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (m_rows.at(std::size_t(index.row())).entry < 0)
            return titleAt(index.row());
        const Texts &t = textsAt(index.row());
        return QString(t.who + u"・"_s + t.status + u"・"_s + t.combo);
    }
    return {};
}

// ---- painted rows

namespace {

constexpr int kCardRadius = 12;
constexpr int kCircle = 26;
constexpr int kPadX = 16;
constexpr int kButtonsWidth = 196;

enum class Face { title, count, circle, who, small, pill, button, count_ };

QFont faceFont(Face face)
{
    using theme::TextStyle;
    switch (face) {
    case Face::title: return theme::font(TextStyle::titleSmall, 0, 700);
    case Face::count: return theme::font(TextStyle::bodySmall);
    case Face::circle: return theme::font(TextStyle::labelMedium, 0, 700);
    case Face::who: return theme::font(TextStyle::bodyMedium, 0, 600);
    case Face::small: return theme::font(TextStyle::bodySmall);
    case Face::pill: return theme::font(TextStyle::labelSmall, 0, 600);
    case Face::button: return theme::font(TextStyle::labelLarge, 0, 600);
    case Face::count_: break;
    }
    return theme::font(TextStyle::bodyMedium);
}

using LaidRowTexts = FaceTexts<Face, faceFont>;

class WaitlistDelegate : public QStyledItemDelegate
{
public:
    explicit WaitlistDelegate(WaitlistView *view) : QStyledItemDelegate(view), m_view(view)
    {
        theme::whenThemeChanges(this, [this] { m_texts.renew(); });
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {100, m_view->rowHeight()};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WaitlistModel *model = m_view->waitlist();
        const WaitlistModel::Row &row = model->rowAt(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (row.entry < 0)
            paintTitle(p, option.rect, index.row(), row);
        else
            paintEntry(p, option, index.row(), row);
        p->restore();
    }

private:
    void paintTitle(QPainter *p, const QRect &r, int rowIndex, const WaitlistModel::Row &row) const
    {
        const auto &s = theme::AppTheme::scheme();
        const QRect line(r.left() + 2, r.bottom() - 36, r.width() - 4, 28);
        p->setPen(s.onSurface);
        const qreal w =
            m_texts.draw(p, line, Qt::AlignLeft, m_view->waitlist()->titleAt(rowIndex), Face::title, false, false);
        p->setPen(s.onSurfaceVariant);
        m_texts.draw(p, line.adjusted(int(w) + 8, 0, 0, 0), Qt::AlignLeft, QString::number(row.groupSize) + u" 筆"_s,
                     Face::count, false, false);
    }

    void paintPill(QPainter *p, const QPointF &at, const QString &label, kit::StatusTone tone) const
    {
        const qreal w = m_texts.width(label, Face::pill) + 16;
        const QRectF pill(at.x(), at.y() - 10, w, 20);
        const kit::ToneColors c = kit::toneColors(tone);
        p->setPen(Qt::NoPen);
        p->setBrush(c.fill);
        p->drawRoundedRect(pill, 10, 10);
        p->setPen(c.text);
        m_texts.draw(p, pill.toAlignedRect(), Qt::AlignHCenter, label, Face::pill, false, false);
    }

    void paintButton(QPainter *p, const QRect &r, const QString &label, std::optional<kit::Icon> icon,
                     const QColor &ink, bool hover, bool focused) const
    {
        if (hover || focused) {
            p->setPen(Qt::NoPen);
            p->setBrush(theme::withAlpha(ink, 0.10));
            p->drawRoundedRect(QRectF(r), 8, 8);
        }
        if (focused) {
            p->setPen(QPen(theme::AppTheme::tokens().focusRing, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 7, 7);
        }
        const int iconW = icon ? 18 + 6 : 0;
        const int w = iconW + int(m_texts.width(label, Face::button));
        int x = r.left() + (r.width() - w) / 2;
        if (icon) {
            kit::paintIcon(p, QRectF(x, r.center().y() - 9 + 0.5, 18, 18), *icon, ink);
            x += iconW;
        }
        p->setPen(ink);
        m_texts.draw(p, QRect(x, r.top(), w + 2, r.height()), Qt::AlignLeft, label, Face::button, false, false);
    }

    void paintEntry(QPainter *p, const QStyleOptionViewItem &option, int rowIndex,
                    const WaitlistModel::Row &row) const
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QRect r = option.rect;
        // The day's card, as if drawn whole over its rows (all rows are of one
        // height) and cut to this one.
        const bool hover = option.state & QStyle::State_MouseOver;
        if (row.position == 1 || row.last) {
            // At most one row above and below matter for the corners.
            const int h = r.height();
            const QRectF card = QRectF(r.left(), r.top() - (row.position == 1 ? 0 : h), r.width(),
                                       h * ((row.position == 1 ? 1 : 2) + (row.last ? 0 : 1)))
                                    .adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath shape;
            shape.addRoundedRect(card, kCardRadius, kCardRadius);
            p->setClipRect(r);
            p->setPen(QPen(t.border, 1));
            p->setBrush(s.surface);
            p->drawPath(shape);
            if (hover) {
                p->setClipPath(shape, Qt::IntersectClip);
                p->fillRect(r, t.hover);
            }
            p->setClipping(false);
        } else {
            p->fillRect(r, s.surface);
            if (hover)
                p->fillRect(r, t.hover);
            p->setPen(QPen(t.border, 1));
            p->drawLine(QPointF(r.left() + 0.5, r.top()), QPointF(r.left() + 0.5, r.bottom() + 1));
            p->drawLine(QPointF(r.right() + 0.5, r.top()), QPointF(r.right() + 0.5, r.bottom() + 1));
        }
        if (!row.last) {
            p->setPen(QPen(t.border, 1));
            p->drawLine(QPointF(r.left() + kPadX, r.bottom() + 0.5), QPointF(r.right() - kPadX, r.bottom() + 0.5));
        }
        // The keyboard's row.
        const bool focused = m_view->focusRow() == rowIndex;
        if (focused) {
            p->setPen(QPen(theme::withAlpha(t.focusRing, 0.55), 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(4, 3, -4, -3), 9, 9);
        }

        const WaitlistModel *model = m_view->waitlist();
        const models::WaitlistEntry &e = *model->entryAt(rowIndex);
        const WaitlistModel::Texts &x = model->textsAt(rowIndex);
        const bool narrow = m_view->narrow();
        const int top = narrow ? r.top() + 12 : r.top();
        const int lineH = narrow ? 36 : r.height();

        // The place in the day's queue.
        const QRectF circle(r.left() + kPadX, top + (lineH - kCircle) / 2.0, kCircle, kCircle);
        p->setPen(Qt::NoPen);
        p->setBrush(t.groupColor(u"bookings"_s).soft);
        p->drawEllipse(circle);
        p->setPen(t.groupColor(u"bookings"_s).color);
        m_texts.draw(p, circle.toAlignedRect(), Qt::AlignHCenter, QString::number(row.position), Face::circle, false,
                     false);

        const int left = int(circle.right()) + 12;
        const int right = r.right() - kPadX - (narrow ? 0 : kButtonsWidth);
        const int blockW = narrow ? right - left : (right - left - 16) / 2;
        // Who, with the status pill.
        const int pillW = int(m_texts.width(x.status, Face::pill)) + 16;
        const QRect whoLine(left, top + lineH / 2 - 20, std::max(0, blockW - pillW - 8), 20);
        p->setPen(s.onSurface);
        const qreal whoW = m_texts.draw(p, whoLine, Qt::AlignLeft, x.who, Face::who);
        paintPill(p, QPointF(left + whoW + 8, whoLine.center().y() + 0.5), x.status, waitlist_status::tone(e.status));
        p->setPen(s.onSurfaceVariant);
        m_texts.draw(p, QRect(left, top + lineH / 2 + 1, blockW, 18), Qt::AlignLeft, x.detail, Face::small);
        // The service, variant and add-ons.
        if (narrow) {
            // Beside the buttons, when the row has them.
            const bool buttons = model->busy(e.id) || e.status == "booked"_L1
                                 || (waitlist_status::open(e.status) && m_view->actions());
            const int comboRight = buttons ? m_view->notifyRect(r).left() - 8 : r.right() - kPadX;
            m_texts.draw(p, QRect(left, r.top() + 60, comboRight - left, 18), Qt::AlignLeft, x.combo, Face::small);
        } else {
            const QRect comboRect(left + blockW + 16, r.top() + 8, blockW, r.height() - 16);
            const QStringList &lines = m_texts.twoLines(x.combo, Face::small, comboRect.width());
            const int lineStep = QFontMetrics(m_texts.font(Face::small)).lineSpacing();
            int y = comboRect.center().y() - lineStep * int(lines.size()) / 2;
            for (const QString &line : lines) {
                m_texts.draw(p, QRect(comboRect.left(), y, comboRect.width(), lineStep), Qt::AlignLeft, line,
                             Face::small, false, false);
                y += lineStep;
            }
        }
        // The row's end.
        if (model->busy(e.id)) {
            const QRect n = m_view->notifyRect(r);
            kit::paintSpinner(p, QRectF(n.right() - 18, n.center().y() - 9, 18, 18), s.primary, 2, m_view->phase());
        } else if (waitlist_status::open(e.status) && m_view->actions()) {
            const QPoint mouse = m_view->viewport()->mapFromGlobal(QCursor::pos());
            const QRect n = m_view->notifyRect(r);
            const QRect c = m_view->cancelRect(r);
            const bool keys = focused && m_view->hasButtons(rowIndex);
            paintButton(p, n, u"手動通知"_s, kit::Icon::bell, s.primary, n.contains(mouse),
                        keys && m_view->keyButton() == WaitlistView::Hit::notify);
            paintButton(p, c, u"取消"_s, std::nullopt, s.error, c.contains(mouse),
                        keys && m_view->keyButton() == WaitlistView::Hit::cancel);
        } else if (e.status == "booked"_L1) {
            p->setPen(s.onSurfaceVariant);
            const QRect n = m_view->notifyRect(r);
            m_texts.draw(p, QRect(n.left(), n.top(), m_view->cancelRect(r).right() - n.left(), n.height()),
                         Qt::AlignRight, u"已成立預約"_s, Face::small, false, false);
        }
    }

    WaitlistView *m_view;
    mutable LaidRowTexts m_texts{4000};
};

} // namespace

// ---- view

WaitlistView::WaitlistView(WaitlistModel *model, QWidget *parent) : QListView(parent), m_model(model)
{
    setObjectName(u"waitlistView"_s);
    setModel(model);
    setItemDelegate(new WaitlistDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ticker = new kit::FrameTicker(viewport());
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { m_ticker->setRunning(m_model->anyBusy()); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_ticker->setRunning(m_model->anyBusy());
        // The keyboard stays on its entry through a reload.
        const qint64 id = m_currentId;
        for (int r = 0; id >= 0 && r < m_model->rowCount(); ++r)
            if (const models::WaitlistEntry *e = m_model->entryAt(r); e && e->id == id) {
                setCurrentIndex(m_model->index(r));
                return;
            }
        if (hasFocus()) {
            const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
            if (first.isValid())
                setCurrentIndex(first);
        }
    });
    theme::whenThemeChanges(this, [this] { viewport()->update(); });
}

double WaitlistView::phase() const
{
    return m_ticker->seconds();
}

void WaitlistView::setActions(bool actions)
{
    if (actions == m_actions)
        return;
    m_actions = actions;
    viewport()->update();
}

QRect WaitlistView::notifyRect(const QRect &row) const
{
    if (m_narrow)
        return QRect(row.right() - kPadX - 188, row.top() + 53, 104, 32);
    return QRect(row.right() - kPadX - 188, row.center().y() - 16, 104, 32);
}

QRect WaitlistView::cancelRect(const QRect &row) const
{
    const QRect n = notifyRect(row);
    return QRect(n.right() + 8, n.top(), 76, n.height());
}

bool WaitlistView::hasButtons(int row) const
{
    const models::WaitlistEntry *e = m_model->entryAt(row);
    return m_actions && e && waitlist_status::open(e->status) && !m_model->busy(e->id);
}

int WaitlistView::focusRow() const
{
    const QModelIndex current = currentIndex();
    return m_keyFocus && hasFocus() && current.isValid() ? current.row() : -1;
}

std::pair<WaitlistView::Hit, int> WaitlistView::hitAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !hasButtons(index.row()))
        return {Hit::none, -1};
    const QRect r = visualRect(index);
    if (notifyRect(r).contains(point))
        return {Hit::notify, index.row()};
    if (cancelRect(r).contains(point))
        return {Hit::cancel, index.row()};
    return {Hit::none, -1};
}

void WaitlistView::mousePressEvent(QMouseEvent *event)
{
    m_keyFocus = false;
    QListView::mousePressEvent(event);
    viewport()->update();
}

void WaitlistView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const bool over = hitAt(event->position().toPoint()).first != Hit::none;
    viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void WaitlistView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const auto [hit, row] = hitAt(event->position().toPoint());
    press(hit, row);
}

void WaitlistView::press(Hit hit, int row)
{
    if (hit == Hit::none || !hasButtons(row))
        return;
    const models::WaitlistEntry entry = *m_model->entryAt(row);
    if (hit == Hit::notify)
        Q_EMIT notifyClicked(entry);
    else
        Q_EMIT cancelClicked(entry);
}

void WaitlistView::updateRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        viewport()->update(visualRect(m_model->index(row)));
}

void WaitlistView::keyPressEvent(QKeyEvent *event)
{
    m_keyFocus = true;
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const Hit next = event->key() == Qt::Key_Left ? Hit::notify : Hit::cancel;
        if (next != m_keyButton) {
            m_keyButton = next;
            updateRow(row);
        }
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        updateRow(row);
        if (hasButtons(row)) {
            press(m_keyButton, row);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    updateRow(row);
}

void WaitlistView::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason)
        m_keyFocus = true;
    QListView::focusInEvent(event);
    // A title may be current after a click on it; the keys start on an entry.
    if (!m_model->entryAt(currentIndex().row())) {
        const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
        if (first.isValid())
            setCurrentIndex(first);
    }
    viewport()->update();
}

void WaitlistView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

QModelIndex WaitlistView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex base = QListView::moveCursor(action, modifiers);
    if (!base.isValid())
        return base;
    // Day titles are passed over, on in the direction of the move, else back.
    const bool back = action == MoveUp || action == MovePageUp || action == MovePrevious || action == MoveLeft;
    const int rows = m_model->rowCount();
    for (int dir : {back ? -1 : 1, back ? 1 : -1})
        for (int row = base.row(); row >= 0 && row < rows; row += dir)
            if (m_model->entryAt(row))
                return m_model->index(row);
    return {};
}

void WaitlistView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    const models::WaitlistEntry *e = m_model->entryAt(current.row());
    m_currentId = e ? e->id : -1;
    updateRow(previous.row());
    updateRow(current.row());
}

void WaitlistView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    const bool narrow = width() < kNarrowBelow;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        // The rows take the other height.
        scheduleDelayedItemsLayout();
    }
}

// ---- section

BookingWaitlistTab::BookingWaitlistTab(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(u"bookingWaitlistTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_sync = new BookingSyncIndicator(false);
    m_refresh = new kit::Button(u"重新整理"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
    m_refresh->setObjectName(u"waitlistRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, &BookingWaitlistTab::reload);
    m_header = new BookingPageHeader(
        u"候補"_s, u"顧客在額滿的日子登記候補；有人取消時，雲端客服會依登記順序自動通知有空的時段。"_s,
        {m_sync, m_refresh}, this);
    col->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_upgrade = new CombinationUpgradeView(store, u"候補"_s, kit::Icon::hourglass);
    m_upgrade->setProperty("version", store ? store->workerVersion() : QString());
    m_stack->addWidget(m_upgrade);
    m_loadingView = new BookingLoadingView(u"載入中…"_s);
    m_stack->addWidget(m_loadingView);
    m_errorHost = new QWidget;
    new QVBoxLayout(m_errorHost);
    m_errorHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_errorHost);

    m_listPage = new QWidget;
    m_listColumn = new QVBoxLayout(m_listPage);
    m_listColumn->setSpacing(theme::space::md);
    m_stale = new BookingStaleBanner({}, [this] { load(false); });
    m_stale->hide();
    m_listColumn->addWidget(m_stale);
    auto *chips = new QWidget;
    auto *flow = new kit::FlowLayout(chips, theme::space::sm, theme::space::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    QStringList keys{u"open"_s};
    keys << waitlist_status::all() << u"all"_s;
    for (const QString &key : std::as_const(keys)) {
        auto *chip = new kit::ChoiceChip(key);
        chip->setObjectName(u"waitlistChip_"_s + key);
        chip->setCheckable(true);
        chip->setShowsTick(false);
        chip->setProperty("key", key);
        connect(chip, &QAbstractButton::clicked, this, [this, key] { setFilter(key); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    m_listColumn->addWidget(chips);
    {
        auto *holder = new QWidget;
        auto *inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 0);
        m_empty = new BookingEmptyView(
            kit::Icon::hourglass, u"目前沒有人在候補"_s,
            u"顧客在 LINE 或網頁選到額滿的日子時，可以按「登記候補」。每位顧客同時最多 3 筆。"_s);
        m_empty->setProperty("title", u"目前沒有人在候補"_s);
        inner->addWidget(m_empty);
        m_emptyCard = new kit::AppCard(holder, QMargins(16, 24, 16, 24));
    }
    m_listColumn->addWidget(m_emptyCard);
    m_model = new WaitlistModel(this);
    m_view = new WaitlistView(m_model, m_listPage);
    connect(m_view, &WaitlistView::notifyClicked, this, &BookingWaitlistTab::notify);
    connect(m_view, &WaitlistView::cancelClicked, this, &BookingWaitlistTab::cancel);
    m_listColumn->addWidget(m_view, 1);
    m_stack->addWidget(m_listPage);
    col->addWidget(m_stack, 1);

    if (m_store) {
        const auto kinds = {core::CatalogueKind::waitlist, core::CatalogueKind::bookings};
        m_reload = new BookingVisibleReload(this, m_store, kinds, [this] { reloadSilently(); });
        connect(m_store, &core::BookingData::changed, this, &BookingWaitlistTab::onData);
        reload();
    }
    refresh();
}

BookingWaitlistTab::~BookingWaitlistTab()
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
}

const QList<models::WaitlistEntry> &BookingWaitlistTab::entries() const
{
    static const QList<models::WaitlistEntry> none;
    return m_entries ? *m_entries : none;
}

kit::ChoiceChip *BookingWaitlistTab::chip(const QString &key) const
{
    for (kit::ChoiceChip *c : m_chips)
        if (c->property("key").toString() == key)
            return c;
    return nullptr;
}

QWidget *BookingWaitlistTab::currentBody() const
{
    return m_stack->currentWidget();
}

QString BookingWaitlistTab::emptyTitle() const
{
    return m_filter == "open"_L1 ? u"目前沒有人在候補"_s : u"沒有符合的候補"_s;
}

void BookingWaitlistTab::reloadSilently()
{
    if (m_store && m_store->hasCombinationPricing())
        load(true);
}

void BookingWaitlistTab::reload()
{
    if (m_store && m_store->hasCombinationPricing())
        load(false);
}

void BookingWaitlistTab::setFilter(const QString &filter)
{
    m_filter = filter;
    showList();
    refresh();
    reloadSilently();
}

void BookingWaitlistTab::load(bool silent)
{
    if (!m_store)
        return;
    const int request = ++m_request;
    m_loading = true;
    if (!silent)
        m_error.reset();
    refresh();
    // The whole list, whatever the filter: the chips count over all of it
    // and the filter is applied here.
    QPointer<BookingWaitlistTab> self(this);
    m_store->fetchWaitlist(QString(), this,
                           [self, request](const core::ApiResult<QList<models::WaitlistEntry>> &r) {
                               // Only the latest load's answer counts.
                               if (!self || request != self->m_request)
                                   return;
                               if (r.ok()) {
                                   self->m_entries = r.value();
                                   self->m_error.reset();
                                   self->showList();
                               } else {
                                   self->m_error = r.error();
                               }
                               self->m_loading = false;
                               self->refresh();
                           });
}

void BookingWaitlistTab::showList()
{
    if (!m_entries)
        return;
    m_model->setEntries(*m_entries, m_filter, core::taipeiToday());
    for (qint64 id : std::as_const(m_busy))
        m_model->setBusy(id, true);
}

void BookingWaitlistTab::onData()
{
    if (m_store && isVisible() && m_store->hasCombinationPricing() && !m_entries && !m_loading && !m_error)
        load(false);
    refresh();
}

void BookingWaitlistTab::refresh()
{
    const bool combinations = m_store && m_store->hasCombinationPricing();
    m_refresh->setVisible(combinations);
    m_sync->setVisible(combinations);
    m_refresh->setEnabled(!m_loading);
    m_sync->setBusy(m_loading && m_entries.has_value());
    if (!combinations) {
        // The version may have become known since it was written.
        const QString version = m_store ? m_store->workerVersion() : QString();
        if (m_upgrade->property("version").toString() != version) {
            auto *fresh = new CombinationUpgradeView(m_store, u"候補"_s, kit::Icon::hourglass);
            fresh->setProperty("version", version);
            m_stack->insertWidget(m_stack->indexOf(m_upgrade), fresh);
            delete m_upgrade;
            m_upgrade = fresh;
        }
        m_stack->setCurrentWidget(m_upgrade);
        return;
    }
    if (!m_entries) {
        if (m_error) {
            QLayout *host = m_errorHost->layout();
            while (QLayoutItem *item = host->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            host->addWidget(new BookingErrorView(bookingErrorText(*m_error), [this] { load(false); }));
            m_stack->setCurrentWidget(m_errorHost);
        } else {
            m_stack->setCurrentWidget(m_loadingView);
        }
        return;
    }
    m_stack->setCurrentWidget(m_listPage);
    m_stale->setVisible(m_error.has_value());
    if (m_error)
        m_stale->setMessage(u"無法更新："_s + bookingErrorText(*m_error));
    // Counts over the whole loaded list.
    QHash<QString, int> counts;
    for (const models::WaitlistEntry &e : std::as_const(*m_entries))
        ++counts[e.status];
    for (kit::ChoiceChip *c : std::as_const(m_chips)) {
        const QString key = c->property("key").toString();
        QString label;
        if (key == "open"_L1)
            label = u"進行中 "_s + QString::number(counts.value(u"waiting"_s) + counts.value(u"notified"_s));
        else if (key == "all"_L1)
            label = u"全部"_s;
        else
            label = waitlist_status::label(key) + u" "_s + QString::number(counts.value(key));
        c->setText(label);
        const QSignalBlocker block(c);
        c->setChecked(key == m_filter);
    }
    const bool none = m_model->shownCount() == 0;
    m_emptyCard->setVisible(none);
    m_view->setVisible(!none);
    if (none && m_empty->property("title").toString() != emptyTitle()) {
        auto *fresh = new BookingEmptyView(
            kit::Icon::hourglass, emptyTitle(),
            u"顧客在 LINE 或網頁選到額滿的日子時，可以按「登記候補」。每位顧客同時最多 3 筆。"_s);
        fresh->setProperty("title", emptyTitle());
        delete m_empty->parentWidget()->layout()->replaceWidget(m_empty, fresh);
        delete m_empty;
        m_empty = fresh;
    }
    m_view->setActions(m_store->can(u"bookings.all"_s));
}

void BookingWaitlistTab::setBusy(qint64 id, bool busy)
{
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    m_model->setBusy(id, busy);
}

void BookingWaitlistTab::cancel(const models::WaitlistEntry &entry)
{
    if (!m_store || m_busy.contains(entry.id))
        return;
    const QString text = entry.who() + u"・"_s + waitlistDateLabel(entry.date, core::taipeiToday()) + u"・"_s
                         + entry.combo() + u"\n取消後有空位時不會再通知這位顧客（不會另外通知顧客已取消）。"_s;
    QPointer<BookingWaitlistTab> self(this);
    kit::AppDialog *dialog = confirmBookingAction(this, text, u"取消候補"_s, u"取消這筆候補？"_s, true, [self, entry](bool yes) {
        if (!yes || !self || !self->m_store)
            return;
        self->setBusy(entry.id, true);
        self->m_store->cancelWaitlist(entry, self, [self, entry](const core::ApiResult<core::ApiNothing> &r) {
            if (!self)
                return;
            if (r.ok()) {
                showBookingSnack(self, u"已取消 "_s + entry.who() + u" 的候補"_s);
                self->load(true);
            } else {
                showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
            }
            self->setBusy(entry.id, false);
        });
    });
    // Two buttons that both read "取消…" leave the user guessing which keeps it.
    if (dialog) {
        if (auto *keep = dialog->findChild<QAbstractButton *>(u"bookingConfirmCancel"_s))
            keep->setText(u"返回"_s);
    }
}

void BookingWaitlistTab::notify(const models::WaitlistEntry &entry)
{
    if (!m_store || m_busy.contains(entry.id))
        return;
    setBusy(entry.id, true);
    QPointer<BookingWaitlistTab> self(this);
    m_store->notifyWaitlist(entry, this, [self, entry](const core::ApiResult<std::pair<bool, QStringList>> &r) {
        if (!self)
            return;
        if (r.ok()) {
            const auto &[sent, slots] = r.value();
            if (sent) {
                QString text = u"已通知 "_s + entry.who();
                if (!slots.isEmpty())
                    text += u"："_s + slots.mid(0, 6).join(u"、"_s) + u" 有空位"_s;
                showBookingSnack(self, text);
            } else {
                showBookingSnack(self, u"目前沒有空位，沒有送出通知"_s);
            }
            self->load(true);
        } else {
            showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
        }
        self->setBusy(entry.id, false);
    });
}

void BookingWaitlistTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = bookingGutter(width());
    m_listColumn->setContentsMargins(gutter, 0, gutter, 32);
}

} // namespace booking
