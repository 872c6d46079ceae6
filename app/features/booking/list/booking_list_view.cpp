/*
 * Paints the booking list through a list view whose single delegate draws every row by hand. A
 * model row is either a day header, marked by a negative booking index, or a booking. For a
 * booking, the delegate builds a RowTexts of formatted strings once and caches it by booking
 * index. It also keeps shaped text in a TextLayouts cache, so repeated strings are not laid out
 * again on each paint. Wide rows place cells by listColumnsFor at the row's width; narrow rows use
 * a fixed time column, a middle block and a right-hand status pill. The view itself only reports
 * viewport resizes as rowWidthChanged and left-button releases on booking rows as bookingClicked.
 */
#include "features/booking/list/booking_list_view.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/laid_texts.h"
#include "features/booking/list/booking_list_controls.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;
using models::Booking;
using theme::AppTheme;

namespace booking {

namespace {

// A booking with no customer name shows a placeholder meaning the name was not filled in.
QString customerLabel(const Booking &b)
{
    return b.customerName.isEmpty() ? u"（未填姓名）"_s : b.customerName;
}

// Without a code the label is "#" plus the numeric id; id 42 gives "#42".
QString codeLabel(const Booking &b)
{
    return b.code.isEmpty() ? u"#"_s + QString::number(b.id) : b.code;
}

// Prefers the booking's own service minutes and otherwise derives them from its items through
// models::itemsMinutes.
qint64 serviceMinutesOf(const Booking &b)
{
    return b.serviceMinutes ? *b.serviceMinutes : models::itemsMinutes(b.items);
}

// ---- the rows

// The fonts of the rows, made once.
enum class Face { semi, body, small, code, bold, qtyBold, initial, pill, today, header, relative, count, count_ };

// bold and qtyBold return the same weight-700 font but are separate keys in the text cache. The
// count_ sentinel breaks out of the switch to the plain body font below.
QFont faceFont(Face face)
{
    using theme::TextStyle;
    switch (face) {
    case Face::semi: return theme::font(TextStyle::bodyMedium, 0, 600);
    case Face::body: return theme::font(TextStyle::bodyMedium);
    case Face::small: return theme::font(TextStyle::bodySmall);
    case Face::code: {
        QFont f = theme::font(TextStyle::bodySmall);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        return f;
    }
    case Face::bold: return theme::font(TextStyle::bodyMedium, 0, 700);
    case Face::qtyBold: return theme::font(TextStyle::bodyMedium, 0, 700);
    case Face::initial: return theme::font(TextStyle::labelSmall, 0, 600);
    case Face::pill: return theme::font(TextStyle::labelMedium);
    case Face::today: return theme::font(TextStyle::labelSmall);
    case Face::header: return theme::font(TextStyle::titleSmall, 0, 700);
    case Face::relative: return theme::font(TextStyle::labelSmall);
    case Face::count: return theme::font(TextStyle::labelMedium);
    case Face::count_: break;
    }
    // Reached for count_ and for any value the switch does not cover.
    return theme::font(TextStyle::bodyMedium);
}

// Laid-out texts of the rows, kept across paints: most cells repeat (times,
// statuses, names, services), so shaping and eliding run once per text,
// face and width, not on every paint and scroll step.
using TextLayouts = FaceTexts<Face, faceFont>;

// A booking's cell texts, worked out once per load and kept while it is on
// screen (times through the Taipei conversion, labels, the resource).
struct RowTexts {
    QString range;    // "10:00–11:00"
    QString minutes;  // "1 小時"
    QString day;      // fmtMonthDayWithWeekday of the start
    QString hm;
    bool today = false;
    QString customer;
    QString code;
    QString phone;
    QString service;
    QString extras;   // below the service when it has extras
    bool hasResource = false;
    QString resource;
    QString initial;
    QColor resourceColor;
    QString quantity;
    QString status;
    QString source;
    QString narrowLine;  // service・resource・n 位
};

// Builds every display string of a row up front, so paint only looks them up. The resource label
// has three sources, tried in order: the booking's own resource name, then the catalogue entry
// from the store, then "#" plus the id. When the catalogue has no entry, the colour comes from a
// bare Resource carrying only the id.
RowTexts rowTextsOf(const Booking &b, core::BookingData *store, const QDate &today)
{
    RowTexts t;
    const QDateTime start = b.start();
    const QDateTime end = b.end();
    t.range = fmtRange(start, end);
    t.minutes = fmtMinutes(b.durationMin());
    t.day = fmtMonthDayWithWeekday(start);
    t.hm = fmtHm(start);
    // today is the date the caller passes in, which rowTexts takes from the view. The flag is
    // refreshed only when the cache resets on a change of that date.
    t.today = start.date() == today;
    t.customer = customerLabel(b);
    t.code = codeLabel(b);
    t.phone = b.phone.isEmpty() ? u"—"_s : b.phone;
    t.service = b.serviceName.isEmpty() ? u"—"_s : b.serviceName;
    if (b.hasExtras())
        t.extras = models::itemsSummary(b.items) + u"・"_s + fmtMinutes(serviceMinutesOf(b));
    if (b.resourceId) {
        t.hasResource = true;
        std::optional<models::Resource> res;
        if (store)
            res = store->resourceById(b.resourceId);
        t.resource = b.resourceName;
        if (t.resource.isEmpty())
            t.resource = res ? res->name : u"#"_s + QString::number(*b.resourceId);
        if (res) {
            t.resourceColor = resourceColor(res);
        } else {
            models::Resource plain;
            plain.id = *b.resourceId;
            t.resourceColor = resourceColor(plain);
        }
        // The circle's letter is the first character of whichever label was chosen, so a fallback
        // label shows "#".
        t.initial = t.resource.left(1);
    }
    t.quantity = QString::number(b.quantity);
    t.status = BookingStatus::label(b.status);
    t.source = models::bookingSourceLabel(b.source);
    // The narrow second line joins three parts: the service, the booking's own resource name only
    // when non-empty (never the catalogue fallback), and the party size when above one. For
    // example, service Cut, resource A and quantity 3 give "Cut・A・3 位".
    QStringList parts{t.service};
    if (!b.resourceName.isEmpty())
        parts << b.resourceName;
    if (b.quantity > 1)
        parts << QString::number(b.quantity) + u" 位"_s;
    t.narrowLine = parts.join(u"・"_s);
    return t;
}

// Pill width is left padding 8, dot 8, gap 6, the label's width and right padding 10, so a
// 40-pixel label makes a 72-pixel pill. The pill is 24 high, centred on the area's middle and
// starting at its left edge. The dot is centred 12 in, and the label starts 22 in, past the dot.
void paintStatusPill(QPainter *p, TextLayouts &texts, const QRectF &area, const QString &status, const QString &label)
{
    const BookingTone tone = BookingTone::of(status);
    const QStaticText &laid = texts.text(label, Face::pill, 0);
    const double w = 8 + 8 + 6 + laid.size().width() + 10;
    const QRectF pill(area.left(), area.center().y() - 12, w, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(tone.background);
    p->drawRoundedRect(pill, 12, 12);
    p->setBrush(tone.accent);
    p->drawEllipse(QPointF(pill.left() + 12, pill.center().y()), 3.5, 3.5);
    p->setPen(tone.foreground);
    texts.draw(p, pill.adjusted(22, 0, 0, 0).toAlignedRect(), Qt::AlignVCenter | Qt::AlignLeft, label, Face::pill,
               false, false);
}

// The pill is centred vertically on at.y(), is 18 high and is 12 wider than the laid-out label,
// which is centred inside it.
void paintTodayPill(QPainter *p, TextLayouts &texts, const QPointF &at)
{
    const auto &s = AppTheme::scheme();
    const QStaticText &laid = texts.text(u"今天"_s, Face::today, 0);
    const QRectF pill(at.x(), at.y() - 9, laid.size().width() + 12, 18);
    p->setPen(Qt::NoPen);
    p->setBrush(theme::withAlpha(s.primary, 0.14));
    p->drawRoundedRect(pill, 9, 9);
    p->setPen(s.primary);
    texts.draw(p, pill.toAlignedRect(), Qt::AlignCenter, u"今天"_s, Face::today, false, false);
}

void paintConfirmedMark(QPainter *p, const QPointF &center)
{
    const auto &t = AppTheme::tokens();
    p->setPen(Qt::NoPen);
    p->setBrush(t.successSoft);
    p->drawEllipse(center, 8, 8);
    kit::paintIcon(p, QRectF(center.x() - 6, center.y() - 6, 12, 12), kit::Icon::check, t.success);
}

// Draws all rows itself. Because paint and sizeHint are const, every cache lives in mutable
// members.
class ListDelegate : public QStyledItemDelegate
{
public:
    explicit ListDelegate(BookingListView *view) : QStyledItemDelegate(view), m_view(view)
    {
        // Theme changes can change the fonts faceFont returns, so the laid-out texts are renewed
        // whenever the theme changes.
        theme::whenThemeChanges(this, [this] { m_texts.renew(); });
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Every row has the same fixed height, which fits the view's setUniformItemSizes.
        return {100, BookingListView::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BookingListModel *model = m_view->listModel();
        const BookingListModel::Row &row = model->rowAt(index.row());
        const auto &t = AppTheme::tokens();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // A negative booking index marks a day header. Only the first row skips the header's top
        // rule, since nothing sits above it.
        if (row.booking < 0) {
            paintHeader(p, r, row, index.row() == 0);
        } else {
            const Booking &b = model->bookings().at(row.booking);
            const RowTexts &texts = rowTexts(row.booking, b);
            if (option.state & QStyle::State_MouseOver)
                p->fillRect(r, t.hover);
            if (m_view->narrow())
                paintNarrow(p, r, b, texts, model->groupedByDay());
            else
                paintWide(p, r, b, texts, model->groupedByDay());
        }
        // Each row ends with a 1-pixel rule half a pixel below its bottom, so with antialiasing on
        // it lands on one pixel row.
        p->setPen(QPen(t.border, 1));
        p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right() + 1, r.bottom() + 0.5));
        p->restore();
    }

private:
    // Keys are indices into model->bookings(), meaningful only within one data generation; that is
    // why a generation change clears them. Passing 4000 entries clears the whole hash, and rows
    // are rebuilt as they repaint. The returned reference points into m_rows and is used only
    // before the next call, which may insert into the hash.
    const RowTexts &rowTexts(int booking, const Booking &b) const
    {
        const BookingListModel *model = m_view->listModel();
        // Good for one load and one day; a long session keeps only the recent.
        if (m_generation != model->dataGeneration() || m_today != m_view->today() || m_rows.size() > 4000) {
            m_rows.clear();
            m_generation = model->dataGeneration();
            m_today = m_view->today();
        }
        auto it = m_rows.find(booking);
        if (it == m_rows.end())
            it = m_rows.insert(booking, rowTextsOf(b, m_view->store(), m_today));
        return it.value();
    }

    void paintHeader(QPainter *p, const QRect &r, const BookingListModel::Row &row, bool first) const
    {
        const auto &s = AppTheme::scheme();
        const auto &t = AppTheme::tokens();
        p->fillRect(r, t.fillMuted);
        if (!first) {
            p->setPen(QPen(t.border, 1));
            p->drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right() + 1, r.top() + 0.5));
        }
        p->setPen(s.onSurface);
        const QString date = listDayLabel(row.day);
        int x = r.left() + 16;
        // x advances past the date label's drawn width plus 10, so the today pill or the
        // relative-day text starts just after it.
        x += int(m_texts.draw(p, QRect(x, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, date,
                              Face::header, false, false)) +
             10;
        const QDate today = m_view->today();
        if (row.day == today) {
            paintTodayPill(p, m_texts, QPointF(x, r.center().y() + 0.5));
        } else {
            // The relative label is drawn only when it differs from the date label, so one text
            // never shows twice.
            const QString rel = fmtRelativeDay(listDayStart(row.day), listDayStart(today));
            if (rel != date) {
                p->setPen(s.onSurfaceVariant);
                m_texts.draw(p, QRect(x, r.top(), 200, r.height()), Qt::AlignVCenter | Qt::AlignLeft, rel,
                             Face::relative);
            }
        }
        p->setPen(s.onSurfaceVariant);
        // The row's count text is right-aligned 16 pixels in from the right edge.
        m_texts.draw(p, r.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, row.count, Face::count, false,
                     false);
    }

    // The top line sits at y+10 and the lower at y+30, each 20 high, so in a 60-pixel row they
    // span 10 to 50. strike applies only to the top line.
    void twoLines(QPainter *p, const QRect &cell, const QString &top, Face topFace, const QColor &topInk,
                  const QString &below, const QColor &belowInk, bool strike = false, Face belowFace = Face::small) const
    {
        p->setPen(topInk);
        m_texts.draw(p, QRect(cell.left(), cell.top() + 10, cell.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, top,
                     topFace, strike);
        p->setPen(belowInk);
        m_texts.draw(p, QRect(cell.left(), cell.top() + 30, cell.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                     below, belowFace);
    }

    void paintWide(QPainter *p, const QRect &r, const Booking &b, const RowTexts &x, bool byTime) const
    {
        const auto &s = AppTheme::scheme();
        const bool inactive = b.isInactive();
        const QColor ink = inactive ? s.onSurfaceVariant : s.onSurface;
        const QColor muted = s.onSurfaceVariant;
        // Columns are recomputed only when the row width or the day grouping changes, not on every
        // row.
        if (m_columnsWidth != r.width() || m_columnsByTime != byTime) {
            m_columns = listColumnsFor(r.width(), byTime);
            m_columnsWidth = r.width();
            m_columnsByTime = byTime;
        }
        for (const ListColumn &c : m_columns) {
            // Each cell is 8 pixels narrower than its column, which leaves a gap before the next
            // one.
            const QRect cell(r.left() + c.rect.left(), r.top(), c.rect.width() - 8, r.height());
            switch (c.col) {
            case ListSortCol::time:
                // When grouped by day the header already names the date, so the cell shows the
                // time range and length. Otherwise it shows the day with the range below, and a
                // today pill just after the day text.
                if (byTime) {
                    twoLines(p, cell, x.range, Face::semi, ink, x.minutes, muted);
                } else {
                    twoLines(p, cell, x.day, Face::semi, ink, x.range, muted);
                    if (x.today)
                        paintTodayPill(p, m_texts,
                                       QPointF(cell.left() + m_texts.text(x.day, Face::semi, 0).size().width() + 6,
                                               cell.top() + 20));
                }
                break;
            case ListSortCol::customer: {
                // 22 pixels are kept free for the confirmed mark, which is centred 12 past the
                // name's width, capped at the cell width minus that room. For a 150-pixel name in
                // a 120 cell, w = min(150, 98) = 98, so the mark's centre is at 110 and its 8
                // radius stays inside.
                const int markRoom = b.customerConfirmedAt ? 22 : 0;
                twoLines(p, cell.adjusted(0, 0, -markRoom, 0), x.customer, Face::semi, ink, x.code, muted, inactive,
                         Face::code);
                if (b.customerConfirmedAt) {
                    const int w = std::min(int(m_texts.text(x.customer, Face::semi, 0).size().width()),
                                           cell.width() - markRoom);
                    paintConfirmedMark(p, QPointF(cell.left() + w + 12, cell.top() + 20));
                }
                break;
            }
            case ListSortCol::phone:
                p->setPen(ink);
                m_texts.draw(p, cell, Qt::AlignVCenter | Qt::AlignLeft, x.phone, Face::body);
                break;
            case ListSortCol::service:
                if (!x.extras.isEmpty()) {
                    twoLines(p, cell, x.service, Face::body, ink, x.extras, muted);
                } else {
                    p->setPen(ink);
                    m_texts.draw(p, cell, Qt::AlignVCenter | Qt::AlignLeft, x.service, Face::body);
                }
                break;
            case ListSortCol::resource: paintResource(p, cell, x, ink); break;
            case ListSortCol::quantity:
                p->setPen(ink);
                // The cell is widened by 8 to undo the column gap before centring. Party sizes
                // above 1 use the qtyBold key.
                m_texts.draw(p, cell.adjusted(0, 0, 8, 0), Qt::AlignCenter, x.quantity,
                             b.quantity > 1 ? Face::qtyBold : Face::body, false, false);
                break;
            case ListSortCol::status: paintStatusPill(p, m_texts, cell, b.status, x.status); break;
            case ListSortCol::source: {
                const auto &t = AppTheme::tokens();
                // A "line" source shows a chat icon tinted with the line group colour, and a "web"
                // source a link icon. Any other source shows a store icon; web and store are drawn
                // muted.
                const kit::Icon icon = b.source == "line"_L1  ? kit::Icon::chat
                                       : b.source == "web"_L1 ? kit::Icon::link
                                                              : kit::Icon::store;
                const QColor tint = b.source == "line"_L1 ? t.groupColor(u"line"_s).color : muted;
                kit::paintIcon(p, QRectF(cell.left(), cell.center().y() - 8, 16, 16), icon, tint);
                p->setPen(muted);
                m_texts.draw(p, cell.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, x.source, Face::small);
                break;
            }
            }
        }
    }

    // A bookings without a resource shows a dash. Otherwise the cell shows a 24-pixel circle in
    // the resource colour with a white initial, and the name starting 32 pixels in.
    void paintResource(QPainter *p, const QRect &cell, const RowTexts &x, const QColor &ink) const
    {
        const auto &s = AppTheme::scheme();
        if (!x.hasResource) {
            p->setPen(s.onSurfaceVariant);
            m_texts.draw(p, cell, Qt::AlignVCenter | Qt::AlignLeft, u"—"_s, Face::body);
            return;
        }
        const QRectF dot(cell.left(), cell.center().y() - 12, 24, 24);
        p->setPen(Qt::NoPen);
        p->setBrush(x.resourceColor);
        p->drawEllipse(dot);
        p->setPen(Qt::white);
        m_texts.draw(p, dot.toAlignedRect(), Qt::AlignCenter, x.initial, Face::initial, false, false);
        p->setPen(ink);
        m_texts.draw(p, cell.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, x.resource, Face::body);
    }

    // The left column starts 16 pixels in and is 84 wide, and the status pill is 84 wide and ends
    // 16 from the right. The middle block takes the rest. For a row from 0 to 399: left.right() is
    // 99, the middle starts at 107 and is 399-16-84-99-16 = 184 wide, and the pill starts at 299.
    void paintNarrow(QPainter *p, const QRect &r, const Booking &b, const RowTexts &x, bool byTime) const
    {
        const auto &s = AppTheme::scheme();
        const bool inactive = b.isInactive();
        const QColor ink = inactive ? s.onSurfaceVariant : s.onSurface;
        const QColor muted = s.onSurfaceVariant;
        const QRect left(r.left() + 16, r.top(), 92 - 8, r.height());
        if (byTime)
            twoLines(p, left, x.hm, Face::bold, ink, x.minutes, muted);
        else
            twoLines(p, left, x.day, Face::semi, ink, x.hm + u" "_s + x.minutes, muted);
        const int chipW = 84;
        const QRect middle(left.right() + 8, r.top(), r.right() - 16 - chipW - left.right() - 16, r.height());
        const int markRoom = b.customerConfirmedAt ? 22 : 0;
        twoLines(p, middle.adjusted(0, 0, -markRoom, 0), x.customer, Face::semi, ink, x.narrowLine, muted, inactive);
        if (b.customerConfirmedAt) {
            const int w = std::min(int(m_texts.text(x.customer, Face::semi, 0).size().width()),
                                   middle.width() - markRoom);
            paintConfirmedMark(p, QPointF(middle.left() + w + 12, middle.top() + 20));
        }
        paintStatusPill(p, m_texts, QRectF(r.right() - 16 - chipW, r.top(), chipW, r.height()), b.status, x.status);
    }

    BookingListView *m_view;
    mutable TextLayouts m_texts{6000};
    mutable QHash<int, RowTexts> m_rows;
    mutable quint64 m_generation = 0;
    mutable QDate m_today;
    mutable QList<ListColumn> m_columns;
    // -1 matches no width, so the first wide paint always computes the columns.
    mutable int m_columnsWidth = -1;
    mutable bool m_columnsByTime = false;
};

} // namespace

// ---- the view

BookingListView::BookingListView(BookingListModel *model, core::BookingData *store, QWidget *parent)
    : QListView(parent), m_model(model), m_store(store)
{
    setObjectName(u"bookingListView"_s);
    setModel(model);
    setItemDelegate(new ListDelegate(this));
    // With uniform sizes the view can skip asking each row for its size hint. There is no
    // selection, since a click opens the booking instead.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The viewport needs WA_Hover for the delegate to receive State_MouseOver and draw the hover
    // fill.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void BookingListView::setNarrow(bool narrow)
{
    // Repaints only when the mode actually changes.
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    viewport()->update();
}

bool BookingListView::viewportEvent(QEvent *event)
{
    // Emitted on each viewport resize with the viewport's width, which excludes the vertical
    // scroll bar, before the base class handles the event.
    if (event->type() == QEvent::Resize)
        Q_EMIT rowWidthChanged(viewport()->width());
    return QListView::viewportEvent(event);
}

void BookingListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handling runs first. Only a left release emits, and nothing is emitted when the
    // point is outside every row or bookingAt gives null.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (const Booking *b = index.isValid() ? m_model->bookingAt(index.row()) : nullptr)
        Q_EMIT bookingClicked(*b);
}

} // namespace booking
