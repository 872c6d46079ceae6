#include "features/booking/list/booking_list_tab.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/csv_export.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/kit/laid_texts.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/icons.h"
#include "widgets/common/open_url.h"
#include "widgets/common/spinner.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "widgets/common/toolbar.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::Booking;
using theme::AppTheme;

namespace booking {

namespace {

std::optional<QString> &downloadsOverride()
{
    static std::optional<QString> folder;
    return folder;
}

QDateTime asDay(const QDate &d)
{
    return models::calendarDate(d.year(), d.month(), d.day());
}

QString mdw(const QDate &d)
{
    return fmtMonthDayWithWeekday(asDay(d));
}

// Column layout of the wide table: the header row and the rows share it.
struct Column {
    ListSortCol col;
    QRect rect;
};

QList<Column> columnsFor(int width, bool byTime)
{
    struct Spec {
        ListSortCol col;
        int share;  // 0: fixed
        int fixed;
    };
    QList<Spec> specs{{ListSortCol::time, byTime ? 17 : 24, 0}, {ListSortCol::customer, 20, 0}};
    if (width >= BookingListView::kPhoneFrom)
        specs.append({ListSortCol::phone, 17, 0});
    specs.append({ListSortCol::service, 16, 0});
    specs.append({ListSortCol::resource, 17, 0});
    specs.append({ListSortCol::quantity, 0, 64});
    specs.append({ListSortCol::status, 0, 116});
    if (width >= BookingListView::kSourceFrom)
        specs.append({ListSortCol::source, 0, 84});
    constexpr int pad = 16;
    int fixed = 0;
    int shares = 0;
    for (const Spec &s : specs) {
        fixed += s.fixed;
        shares += s.share;
    }
    const int free = std::max(0, width - 2 * pad - fixed);
    QList<Column> out;
    int x = pad;
    for (const Spec &s : specs) {
        const int w = s.share ? free * s.share / shares : s.fixed;
        out.append({s.col, QRect(x, 0, w, 0)});
        x += w;
    }
    return out;
}

QString columnLabel(ListSortCol col, bool byTime)
{
    switch (col) {
    case ListSortCol::time: return byTime ? u"時間"_s : u"日期與時間"_s;
    case ListSortCol::customer: return u"顧客"_s;
    case ListSortCol::phone: return u"電話"_s;
    case ListSortCol::service: return u"服務"_s;
    case ListSortCol::resource: return u"人員／資源"_s;
    case ListSortCol::quantity: return u"人數"_s;
    case ListSortCol::status: return u"狀態"_s;
    case ListSortCol::source: return u"來源"_s;
    }
    return {};
}

QString customerLabel(const Booking &b)
{
    return b.customerName.isEmpty() ? u"（未填姓名）"_s : b.customerName;
}

QString codeLabel(const Booking &b)
{
    return b.code.isEmpty() ? u"#"_s + QString::number(b.id) : b.code;
}

qint64 serviceMinutesOf(const Booking &b)
{
    return b.serviceMinutes ? *b.serviceMinutes : models::itemsMinutes(b.items);
}

// ---- the rows

// The fonts of the rows, made once.
enum class Face { semi, body, small, code, bold, qtyBold, initial, pill, today, header, relative, count, count_ };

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

RowTexts rowTextsOf(const Booking &b, core::BookingData *store, const QDate &today)
{
    RowTexts t;
    const QDateTime start = b.start();
    const QDateTime end = b.end();
    t.range = fmtRange(start, end);
    t.minutes = fmtMinutes(b.durationMin());
    t.day = fmtMonthDayWithWeekday(start);
    t.hm = fmtHm(start);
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
        t.initial = t.resource.left(1);
    }
    t.quantity = QString::number(b.quantity);
    t.status = BookingStatus::label(b.status);
    t.source = models::bookingSourceLabel(b.source);
    QStringList parts{t.service};
    if (!b.resourceName.isEmpty())
        parts << b.resourceName;
    if (b.quantity > 1)
        parts << QString::number(b.quantity) + u" 位"_s;
    t.narrowLine = parts.join(u"・"_s);
    return t;
}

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

class ListDelegate : public QStyledItemDelegate
{
public:
    explicit ListDelegate(BookingListView *view) : QStyledItemDelegate(view), m_view(view)
    {
        theme::whenThemeChanges(this, [this] { m_texts.renew(); });
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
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
        p->setPen(QPen(t.border, 1));
        p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right() + 1, r.bottom() + 0.5));
        p->restore();
    }

private:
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
        const QString date = mdw(row.day);
        int x = r.left() + 16;
        x += int(m_texts.draw(p, QRect(x, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, date,
                              Face::header, false, false)) +
             10;
        const QDate today = m_view->today();
        if (row.day == today) {
            paintTodayPill(p, m_texts, QPointF(x, r.center().y() + 0.5));
        } else {
            const QString rel = fmtRelativeDay(asDay(row.day), asDay(today));
            if (rel != date) {
                p->setPen(s.onSurfaceVariant);
                m_texts.draw(p, QRect(x, r.top(), 200, r.height()), Qt::AlignVCenter | Qt::AlignLeft, rel,
                             Face::relative);
            }
        }
        p->setPen(s.onSurfaceVariant);
        m_texts.draw(p, r.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, row.count, Face::count, false,
                     false);
    }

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
        if (m_columnsWidth != r.width() || m_columnsByTime != byTime) {
            m_columns = columnsFor(r.width(), byTime);
            m_columnsWidth = r.width();
            m_columnsByTime = byTime;
        }
        for (const Column &c : m_columns) {
            const QRect cell(r.left() + c.rect.left(), r.top(), c.rect.width() - 8, r.height());
            switch (c.col) {
            case ListSortCol::time:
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
                m_texts.draw(p, cell.adjusted(0, 0, 8, 0), Qt::AlignCenter, x.quantity,
                             b.quantity > 1 ? Face::qtyBold : Face::body, false, false);
                break;
            case ListSortCol::status: paintStatusPill(p, m_texts, cell, b.status, x.status); break;
            case ListSortCol::source: {
                const auto &t = AppTheme::tokens();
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
    mutable QList<Column> m_columns;
    mutable int m_columnsWidth = -1;
    mutable bool m_columnsByTime = false;
};

} // namespace

// ---- the column header row

class ListColumnHeader : public QWidget
{
public:
    ListColumnHeader(BookingListModel *model, std::function<void(ListSortCol)> onClick, QWidget *parent)
        : QWidget(parent), m_model(model), m_onClick(std::move(onClick))
    {
        setObjectName(u"bookingListColumns"_s);
        setFixedHeight(40);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

    // The rows' width: the view's scroll bar takes its share off the columns.
    void setRowWidth(int width)
    {
        if (width == m_rowWidth)
            return;
        m_rowWidth = width;
        update();
    }
    int rowWidth() const { return m_rowWidth > 0 ? m_rowWidth : width(); }

    QRect cellRect(ListSortCol col) const
    {
        for (const Column &c : columnsFor(rowWidth(), m_model->groupedByDay()))
            if (c.col == col)
                return QRect(c.rect.left(), 0, c.rect.width(), height());
        return {};
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(e);
            for (const Column &c : columnsFor(rowWidth(), m_model->groupedByDay())) {
                if (help->pos().x() >= c.rect.left() && help->pos().x() < c.rect.right()) {
                    setToolTip(u"依"_s + columnLabel(c.col, m_model->groupedByDay()) + u"排序"_s);
                    return QWidget::event(e);
                }
            }
        }
        return QWidget::event(e);
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        for (const Column &c : columnsFor(rowWidth(), m_model->groupedByDay()))
            if (e->position().x() >= c.rect.left() && e->position().x() < c.rect.right())
                return m_onClick(c.col);
    }

    void paintEvent(QPaintEvent *) override
    {
        const auto &s = AppTheme::scheme();
        const auto &t = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool byTime = m_model->groupedByDay();
        const QFont f = theme::font(theme::TextStyle::labelMedium, 0, 600);
        p.setFont(f);
        for (const Column &c : columnsFor(rowWidth(), byTime)) {
            const bool sorted = c.col == m_model->sortCol();
            const QString label = columnLabel(c.col, byTime);
            const QColor ink = sorted ? s.onSurface : s.onSurfaceVariant;
            const int w = QFontMetrics(f).horizontalAdvance(label);
            int x = c.rect.left();
            if (c.col == ListSortCol::quantity)
                x = c.rect.left() + (c.rect.width() - w - 14) / 2;
            p.setPen(ink);
            p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
            // Arrow: up or down on the sort column, a faint up-down mark elsewhere.
            const double ax = x + w + 8;
            const double cy = height() / 2.0;
            QPen pen(sorted ? ink : theme::withAlpha(s.onSurfaceVariant, 0.5), 1.4);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            if (sorted && m_model->ascending()) {
                p.drawPolyline(QPolygonF{{ax - 3.5, cy + 1.5}, {ax, cy - 2}, {ax + 3.5, cy + 1.5}});
            } else if (sorted) {
                p.drawPolyline(QPolygonF{{ax - 3.5, cy - 1.5}, {ax, cy + 2}, {ax + 3.5, cy - 1.5}});
            } else {
                p.drawPolyline(QPolygonF{{ax - 3, cy - 1.5}, {ax, cy - 4.5}, {ax + 3, cy - 1.5}});
                p.drawPolyline(QPolygonF{{ax - 3, cy + 1.5}, {ax, cy + 4.5}, {ax + 3, cy + 1.5}});
            }
        }
        p.setPen(QPen(t.border, 1));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    BookingListModel *m_model;
    std::function<void(ListSortCol)> m_onClick;
    int m_rowWidth = 0;
};

// ---- the range control

class ListRangeButton : public QAbstractButton
{
public:
    explicit ListRangeButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(u"bookingListRange"_s);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"選擇日期區間"_s);
        setFixedHeight(theme::size::control);
    }
    void setRange(const QString &text, int days, bool showDays)
    {
        m_text = text;
        m_days = showDays ? QString::number(days) + u" 天"_s : QString();
        updateGeometry();
        update();
    }
    QString dayCount() const { return m_days; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge, 0, 600));
        int w = 12 + 18 + 8 + fm.horizontalAdvance(m_text) + 12;
        if (!m_days.isEmpty())
            w += QFontMetrics(theme::font(theme::TextStyle::labelSmall)).horizontalAdvance(m_days) + 10;
        return {w, theme::size::control};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = AppTheme::scheme();
        const auto &t = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), t.hover);
        kit::paintIcon(&p, QRectF(12, (height() - 18) / 2.0, 18, 18), kit::Icon::event,
                       t.groupColor(u"bookings"_s).color);
        QFont f = theme::font(theme::TextStyle::labelLarge, 0, 600);
        p.setFont(f);
        p.setPen(s.onSurface);
        const int tw = QFontMetrics(f).horizontalAdvance(m_text);
        p.drawText(QRect(38, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        if (!m_days.isEmpty()) {
            p.setFont(theme::font(theme::TextStyle::labelSmall));
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRect(38 + tw + 10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_days);
        }
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_text;
    QString m_days;
};

// ---- status chips

namespace {

class ListStatusChip : public QAbstractButton
{
public:
    ListStatusChip(const QString &status, const QString &label, int count, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_status(status), m_label(label), m_count(count), m_selected(selected)
    {
        setObjectName(u"bookingListChip_"_s + (status.isEmpty() ? u"all"_s : status));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
        if (!status.isEmpty())
            setToolTip(BookingStatus::describe(status));
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge, 0, 600));
        const QFontMetrics fc(theme::font(theme::TextStyle::labelSmall));
        return {14 + (m_status.isEmpty() ? 0 : 14) + fm.horizontalAdvance(m_label) + 8 +
                    fc.horizontalAdvance(QString::number(m_count)) + 14,
                34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = AppTheme::scheme();
        const auto &t = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool dim = m_count == 0 && !m_selected;
        if (m_selected) {
            p.setPen(QPen(t.borderStrong, 1));
            p.setBrush(s.surface);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(underMouse() ? theme::withAlpha(s.onSurface, t.dark ? 0.07 : 0.05) : QColor(Qt::transparent));
        }
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        double x = 14;
        if (!m_status.isEmpty()) {
            QColor dot = BookingTone::of(m_status).accent;
            if (dim)
                dot.setAlphaF(dot.alphaF() * 0.4);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QPointF(x + 4, height() / 2.0), 4, 4);
            x += 14;
        }
        const QFont f = theme::font(theme::TextStyle::labelLarge, 0, m_selected ? 600 : 500);
        p.setFont(f);
        p.setPen(m_selected ? s.onSurface : s.onSurfaceVariant);
        const int lw = QFontMetrics(f).horizontalAdvance(m_label);
        p.drawText(QRectF(x, 0, lw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        QFont c = theme::font(theme::TextStyle::labelSmall);
        p.setFont(c);
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(x + lw + 8, 0, 60, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(m_count));
    }

private:
    QString m_status;
    QString m_label;
    int m_count;
    bool m_selected;
};

} // namespace

// ---- the view

BookingListView::BookingListView(BookingListModel *model, core::BookingData *store, QWidget *parent)
    : QListView(parent), m_model(model), m_store(store)
{
    setObjectName(u"bookingListView"_s);
    setModel(model);
    setItemDelegate(new ListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void BookingListView::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    viewport()->update();
}

bool BookingListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        Q_EMIT rowWidthChanged(viewport()->width());
    return QListView::viewportEvent(event);
}

void BookingListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (const Booking *b = index.isValid() ? m_model->bookingAt(index.row()) : nullptr)
        Q_EMIT bookingClicked(*b);
}

// ---- the section

void BookingListTab::setDownloadsForTests(std::optional<QString> folder)
{
    downloadsOverride() = std::move(folder);
}

BookingListTab::BookingListTab(core::BookingData *store, core::Clock *clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock ? clock : core::Clock::system()),
      m_model(new BookingListModel(this))
{
    setObjectName(u"bookingListTab"_s);
    m_from = today();
    m_to = m_from.addDays(14);
    build();
    if (m_store) {
        // Reloads itself when the store's bookings change.
        m_query = new core::BookingRangeQuery(m_store, {}, nullptr, this);
        connect(m_query, &core::BookingRangeQuery::changed, this, [this] { refresh(); });
        connect(m_query, &core::BookingRangeQuery::landed, this, &BookingListTab::onQueryLanded);
    }
    theme::whenThemeChanges(this, [this] { update(); });
    load();
}

BookingListTab::~BookingListTab() = default;

QDate BookingListTab::today() const
{
    return core::taipeiToday(m_clock).date();
}

QString BookingListTab::rangeText() const
{
    return mdw(m_from) + u" – "_s + mdw(m_to);
}

void BookingListTab::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header keeps its own gutter; the body's margins follow the width.
    m_body = new QWidget(this);
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(24, 0, 24, 24);
    col->setSpacing(12);

    m_export = new kit::Button(u"匯出 CSV"_s, kit::Button::Variant::outlined, kit::Icon::downloadDone);
    m_export->setObjectName(u"bookingListExport"_s);
    connect(m_export, &QAbstractButton::clicked, this, &BookingListTab::exportCsv);
    m_create = new kit::Button(u"新增預約"_s, kit::Button::Variant::filled, kit::Icon::add);
    m_create->setObjectName(u"bookingListCreate"_s);
    connect(m_create, &QAbstractButton::clicked, this, &BookingListTab::createRequested);
    const bool owner = m_store && m_store->can(u"bookings.export"_s);
    const bool all = m_store && m_store->can(u"bookings.all"_s);
    m_export->setVisible(owner);
    m_create->setVisible(all);
    QList<QWidget *> actions;
    if (owner)
        actions << m_export;
    if (all)
        actions << m_create;
    m_header = new BookingPageHeader(u"預約清單"_s, u"依日期區間、狀態與關鍵字查詢預約，點一下看詳情。"_s, actions, this);
    if (!owner)
        m_export->setParent(this);
    if (!all)
        m_create->setParent(this);
    outer->addWidget(m_header);
    // Wide, the card fills the height and its rows scroll; narrow, the whole
    // section (header to the last row) scrolls as one list.
    m_scroll = new kit::ScrollArea(this);
    m_scroll->setObjectName(u"bookingListScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_page = new QWidget;
    m_pageColumn = new QVBoxLayout(m_page);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    m_body->setParent(m_page);
    m_pageColumn->addWidget(m_body, 1);
    m_scroll->setContent(m_page);
    outer->addWidget(m_scroll, 1);
    m_scroll->viewport()->installEventFilter(this);

    // Toolbar: the range control, the search, then refresh or a spinner.
    auto *bar = new QWidget(m_body);
    auto *barCol = new QVBoxLayout(bar);
    barCol->setContentsMargins(0, 0, 0, 0);
    barCol->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    barCol->addLayout(row);
    m_searchRow = new QHBoxLayout;
    barCol->addLayout(m_searchRow);
    m_barRow = row;
    auto *rangeBox = new QWidget(bar);
    rangeBox->setObjectName(u"bookingListRangeBox"_s);
    auto *rangeRow = new QHBoxLayout(rangeBox);
    rangeRow->setContentsMargins(1, 1, 1, 1);
    rangeRow->setSpacing(0);
    m_range = new ListRangeButton(rangeBox);
    connect(m_range, &QAbstractButton::clicked, this, &BookingListTab::openRangePicker);
    m_quick = new kit::IconButton(kit::Icon::expandMore, u"快速區間"_s, rangeBox);
    m_quick->setObjectName(u"bookingListQuick"_s);
    auto *menu = new QMenu(m_quick);
    const std::array<std::pair<QuickRange, QString>, 5> entries{{{QuickRange::today, u"今天"_s},
                                                                 {QuickRange::thisWeek, u"本週"_s},
                                                                 {QuickRange::next14, u"今天起 14 天"_s},
                                                                 {QuickRange::thisMonth, u"本月"_s},
                                                                 {QuickRange::past30, u"過去 30 天"_s}}};
    for (const auto &entry : entries) {
        const QuickRange which = entry.first;
        menu->addAction(entry.second, this, [this, which] { applyQuickRange(which); });
    }
    connect(m_quick, &QAbstractButton::clicked, menu,
            [this, menu] { menu->popup(m_quick->mapToGlobal(QPoint(0, m_quick->height()))); });
    auto *divider = new QWidget(rangeBox);
    divider->setFixedWidth(1);
    divider->setObjectName(u"bookingListRangeDivider"_s);
    rangeRow->addWidget(m_range);
    rangeRow->addWidget(divider);
    rangeRow->addWidget(m_quick);
    const auto styleBox = [rangeBox, divider] {
        const auto &t = AppTheme::tokens();
        rangeBox->setStyleSheet(u"QWidget#bookingListRangeBox{border:1px solid "_s + t.border.name(QColor::HexArgb) +
                                u";border-radius:8px;}"_s);
        divider->setStyleSheet(u"background:"_s + t.border.name(QColor::HexArgb));
    };
    styleBox();
    theme::whenThemeChanges(rangeBox, styleBox);
    row->addWidget(rangeBox);
    m_search = new kit::ToolbarSearch(u"搜尋姓名、電話、代碼、服務或資源"_s,
                                      [this](const QString &text) { m_model->setSearch(text); refresh(); }, 320, bar);
    m_search->setObjectName(u"bookingListSearch"_s);
    row->addWidget(m_search);
    row->addStretch(1);
    m_spinner = new kit::Spinner(18, theme::colorOf(theme::Role::primary), bar);
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, bar);
    m_refresh->setObjectName(u"bookingListRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });
    row->addWidget(m_spinner);
    row->addWidget(m_refresh);
    col->addWidget(bar);

    auto *chipScroll = new QScrollArea(m_body);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(50);
    chipScroll->viewport()->setAutoFillBackground(false);
    m_chipRow = new QWidget;
    m_chipRow->setObjectName(u"bookingListChips"_s);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 2, 0, 14);
    m_chipLayout->setAlignment(Qt::AlignTop);
    m_chipLayout->setSpacing(6);
    chipScroll->setWidget(m_chipRow);
    col->addWidget(chipScroll);

    m_banner = new BookingStaleBanner(QString(), [this] { load(); }, m_body);
    m_banner->setObjectName(u"bookingListStale"_s);
    m_banner->hide();
    col->addWidget(m_banner);

    m_stack = new QStackedWidget;
    m_loadingPage = new BookingLoadingView(u"載入預約中…"_s, m_stack);
    m_stack->addWidget(m_loadingPage);
    m_errorPage = new QWidget(m_stack);
    new QVBoxLayout(m_errorPage);
    m_stack->addWidget(m_errorPage);
    m_emptyPage = new QWidget(m_stack);
    new QVBoxLayout(m_emptyPage);
    m_stack->addWidget(m_emptyPage);
    m_listPage = new QWidget(m_stack);
    auto *listCol = new QVBoxLayout(m_listPage);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(0);
    m_columns = new ListColumnHeader(m_model, [this](ListSortCol c) { sortBy(c); }, m_listPage);
    listCol->addWidget(m_columns);
    m_view = new BookingListView(m_model, m_store, m_listPage);
    m_view->setToday(today());
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitHeights(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { fitHeights(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { fitHeights(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { fitHeights(); });
    connect(m_view, &BookingListView::bookingClicked, this, &BookingListTab::bookingOpened);
    connect(m_view, &BookingListView::rowWidthChanged, m_columns, [this](int w) { m_columns->setRowWidth(w); });
    listCol->addWidget(m_view, 1);
    m_stack->addWidget(m_listPage);

    auto *cardBody = new QWidget;
    auto *cardCol = new QVBoxLayout(cardBody);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(0);
    cardCol->addWidget(m_stack, 1);
    auto *footer = new QWidget(cardBody);
    footer->setObjectName(u"bookingListFooter"_s);
    auto *footRow = new QHBoxLayout(footer);
    footRow->setContentsMargins(16, 10, 16, 10);
    m_footer = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, footer);
    m_footer->setObjectName(u"bookingListCount"_s);
    m_zone = new kit::Text(u"時間皆為台北時間"_s, theme::TextStyle::bodySmall, theme::Role::textFaint, footer);
    footRow->addWidget(m_footer);
    footRow->addStretch(1);
    footRow->addWidget(m_zone);
    cardCol->addWidget(footer);
    auto *card = new kit::AppCard(cardBody, QMargins(0, 0, 0, 0), {}, {}, {}, m_body);
    card->setObjectName(u"bookingListCard"_s);
    col->addWidget(card, 1);
    refresh();
}

void BookingListTab::setRange(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return;
    m_from = std::min(from, to);
    m_to = std::max(from, to);
    refresh();
    load();
}

void BookingListTab::applyQuickRange(QuickRange which)
{
    const auto range = quickRange(which, today());
    setRange(range.first, range.second);
}

void BookingListTab::openRangePicker()
{
    kit::DateRangeOptions o;
    o.help = u"選擇日期區間"_s;
    o.initial = {m_from, m_to};
    o.first = QDate(2020, 1, 1);
    o.last = QDate(2100, 1, 1);
    o.today = today();
    o.confirmLabel = u"套用"_s;
    kit::pickDateRange(window(), o, [self = QPointer<BookingListTab>(this)](std::optional<kit::DateRange> r) {
        if (self && r)
            self->setRange(r->from, r->to);
    });
}

void BookingListTab::load(bool silent)
{
    if (m_query)
        return m_query->load(asDay(m_from), asDay(m_to), silent);
    refresh();
}

void BookingListTab::onQueryLanded(int generation)
{
    if (m_query->error() || !m_query->bookings())
        return refresh();
    // The search texts and column orders are worked out off the UI thread;
    // the model takes them in one step.
    m_preparing = true;
    prepareBookingListAsync(*m_query->bookings(), this, [this, generation](std::shared_ptr<const BookingListData> data) {
        if (generation != m_query->generation())
            return releaseBookingListData(std::move(data));
        m_preparing = false;
        m_loaded = true;
        m_view->setToday(today());
        m_model->setPrepared(std::move(data));
        refresh();
    });
}

void BookingListTab::toggleStatus(const QString &status)
{
    QSet<QString> set = m_model->statuses();
    if (!set.remove(status))
        set.insert(status);
    m_model->setStatuses(set);
    refresh();
}

void BookingListTab::clearStatuses()
{
    m_model->setStatuses({});
    refresh();
}

void BookingListTab::clearFilters()
{
    m_model->setStatuses({});
    m_search->editor()->clear();
    m_model->setSearch({});
    refresh();
}

void BookingListTab::setSearchText(const QString &text)
{
    m_search->editor()->setText(text);
}

void BookingListTab::sortBy(ListSortCol col)
{
    m_model->setSort(col, col == m_model->sortCol() ? !m_model->ascending() : true);
    m_columns->update();
    refresh();
}

QString BookingListTab::footerText() const
{
    const int n = m_model->shownCount();
    const int total = int(m_model->bookings().size());
    if (n == total)
        return u"共 "_s + QString::number(n) + u" 筆"_s;
    return u"顯示 "_s + QString::number(n) + u" 筆（共 "_s + QString::number(total) + u" 筆）"_s;
}

bool BookingListTab::staleBannerShown() const
{
    return !m_banner->isHidden();
}

QString BookingListTab::cardState() const
{
    QWidget *w = m_stack->currentWidget();
    return w == m_loadingPage ? u"loading"_s
           : w == m_errorPage ? u"error"_s
           : w == m_emptyPage ? u"empty"_s
                              : u"list"_s;
}

QString BookingListTab::emptyTitle() const
{
    return m_emptyTitle;
}

void BookingListTab::refresh()
{
    const int width = this->width();
    m_range->setRange(rangeText(), int(m_from.daysTo(m_to)) + 1, width >= kWideToolbarFrom || width == 0);
    m_spinner->setVisible(loading());
    m_refresh->setVisible(!loading());
    if (m_exporting != !m_export->isEnabled()) {
        m_export->setEnabled(!m_exporting);
        m_export->setBusy(m_exporting);
    }
    m_export->setToolTip(u"匯出 "_s + rangeText() + u" 的預約（CSV，可用 Excel 開啟）"_s);
    const bool stale = m_loaded && error().has_value();
    if (stale)
        m_banner->setMessage(bookingErrorText(*error()));
    m_banner->setVisible(stale);
    refreshChips();
    refreshCard();
    fitHeights();
}

void BookingListTab::refreshChips()
{
    // A chip may be the sender of the click that got here: it goes later.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QHash<QString, int> &counts = m_model->statusCounts();
    const QSet<QString> &selected = m_model->statuses();
    auto *all = new ListStatusChip({}, u"全部"_s, int(m_model->bookings().size()), selected.isEmpty(), m_chipRow);
    connect(all, &QAbstractButton::clicked, this, &BookingListTab::clearStatuses);
    m_chipLayout->addWidget(all);
    for (const QString &status : listStatusOrder()) {
        const int count = counts.value(status);
        if (status == "held"_L1 && count < 1)
            continue;
        auto *chip = new ListStatusChip(status, BookingStatus::label(status), count, selected.contains(status),
                                        m_chipRow);
        connect(chip, &QAbstractButton::clicked, this, [this, status] { toggleStatus(status); });
        m_chipLayout->addWidget(chip);
    }
    m_chipLayout->addStretch(1);
}

void BookingListTab::refreshCard()
{
    const auto replace = [](QWidget *page, QWidget *content) {
        QLayout *l = page->layout();
        while (QLayoutItem *item = l->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
    };
    m_footer->setText(m_narrow ? footerText() + u"・時間皆為台北時間"_s : footerText());
    m_zone->setVisible(!m_narrow);
    if (!m_loaded) {
        if (error() && !loading()) {
            replace(m_errorPage, new BookingErrorView(bookingErrorText(*error()), [this] { load(); }));
            m_stack->setCurrentWidget(m_errorPage);
        } else {
            m_stack->setCurrentWidget(m_loadingPage);
        }
        m_emptyTitle.clear();
        return;
    }
    if (m_model->shownCount() > 0) {
        m_emptyTitle.clear();
        m_stack->setCurrentWidget(m_listPage);
        m_columns->setVisible(!m_narrow);
        return;
    }
    const bool none = m_model->bookings().isEmpty();
    const QString title = none ? u"這段期間沒有預約"_s : u"沒有符合條件的預約"_s;
    if (title == m_emptyTitle && m_stack->currentWidget() == m_emptyPage)
        return;
    m_emptyTitle = title;
    BookingEmptyView *view = nullptr;
    if (none) {
        kit::Button *create = nullptr;
        if (!m_narrow && m_store && m_store->can(u"bookings.all"_s)) {
            create = new kit::Button(u"新增預約"_s, kit::Button::Variant::filled, kit::Icon::add);
            connect(create, &QAbstractButton::clicked, this, &BookingListTab::createRequested);
        }
        kit::Button *around = nullptr;
        if (!m_narrow) {
            around = new kit::Button(u"看前後 30 天"_s, kit::Button::Variant::outlined);
            around->setObjectName(u"bookingListAround"_s);
            connect(around, &QAbstractButton::clicked, this,
                    [this] { setRange(today().addDays(-30), today().addDays(30)); });
        }
        view = new BookingEmptyView(kit::Icon::calendarCheck, title, u"可以調整日期區間，或建立一筆新的預約。"_s,
                                    create ? static_cast<QWidget *>(create) : around, create ? around : nullptr);
    } else {
        kit::Button *clear = nullptr;
        if (!m_narrow) {
            clear = new kit::Button(u"清除篩選"_s, kit::Button::Variant::outlined);
            clear->setObjectName(u"bookingListClearFilters"_s);
            connect(clear, &QAbstractButton::clicked, this, &BookingListTab::clearFilters);
        }
        view = new BookingEmptyView(kit::Icon::kbFilterOff, title, u"試試清除搜尋文字或狀態篩選。"_s, clear);
    }
    replace(m_emptyPage, view);
    m_stack->setCurrentWidget(m_emptyPage);
}

void BookingListTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const bool narrow = w < kNarrowBelow;
    const int side = narrow ? 16 : (w >= 900 ? 32 : 24);
    m_body->layout()->setContentsMargins(side, 0, side, narrow ? 16 : 24);
    const int bar = w - 2 * side;
    m_search->editor()->setPlaceholderText(bar < kWideToolbarFrom ? u"搜尋"_s : u"搜尋姓名、電話、代碼、服務或資源"_s);
    m_search->setFixedWidth(bar < 568 ? std::max(160, bar - 56) : bar < kWideToolbarFrom ? 200 : 320);
    // Below 568 the search takes a row of its own under the range.
    if (bar < 568 && m_search->parentWidget() && m_barRow->indexOf(m_search) >= 0) {
        m_barRow->removeWidget(m_search);
        m_searchRow->addWidget(m_search);
        m_searchRow->addStretch(1);
    } else if (bar >= 568 && m_searchRow->indexOf(m_search) >= 0) {
        // Deleting an item leaves its widget alone.
        while (QLayoutItem *item = m_searchRow->takeAt(0))
            delete item;
        m_barRow->insertWidget(1, m_search);
    }
    const bool changed = narrow != m_narrow;
    m_narrow = narrow;
    m_view->setNarrow(narrow);
    if (changed)
        m_emptyTitle.clear();
    auto *outer = static_cast<QVBoxLayout *>(layout());
    if (narrow && outer->indexOf(m_header) >= 0) {
        outer->removeWidget(m_header);
        m_pageColumn->insertWidget(0, m_header);
    } else if (!narrow && m_pageColumn->indexOf(m_header) >= 0) {
        m_pageColumn->removeWidget(m_header);
        outer->insertWidget(0, m_header);
    }
    m_view->setVerticalScrollBarPolicy(narrow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    refresh();
    fitHeights();
}

bool BookingListTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitHeights();
    return QWidget::eventFilter(watched, event);
}

void BookingListTab::fitHeights()
{
    if (!m_scroll)
        return;
    if (m_narrow) {
        // Every row laid out at full height: the section's scroll moves them.
        const int rows = m_model->rowCount();
        const bool list = m_stack->currentWidget() == m_listPage;
        m_view->setFixedHeight(list ? rows * BookingListView::kRowHeight : 0);
        m_stack->setFixedHeight(list ? rows * BookingListView::kRowHeight : kNarrowStateHeight);
        m_page->setMaximumHeight(QWIDGETSIZE_MAX);
        // The new height up through the card to the page, now.
        for (QWidget *w = m_stack->parentWidget(); w && w != m_scroll; w = w->parentWidget()) {
            if (w->layout())
                w->layout()->activate();
            w->updateGeometry();
        }
        // The scroll area sizes its page again on this.
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    } else {
        m_view->setMinimumHeight(0);
        m_view->setMaximumHeight(QWIDGETSIZE_MAX);
        m_stack->setMinimumHeight(0);
        m_stack->setMaximumHeight(QWIDGETSIZE_MAX);
        // The page is the viewport's height: the card's rows scroll inside.
        m_page->setMaximumHeight(m_scroll->viewport()->height());
    }
}

void BookingListTab::exportCsv()
{
    if (m_exporting || !m_store)
        return;
    m_exporting = true;
    refresh();
    const QDate from = m_from;
    const QDate to = m_to;
    const QString name = u"bookings-"_s + today().toString(u"yyyyMMdd"_s) + u".csv"_s;
    const QString folder = downloadsOverride().value_or(core::downloadsDir());
    m_store->exportCsv(asDay(from), asDay(to), this, [this, name, folder](const core::ApiResult<QString> &r) {
        if (!r.ok()) {
            showBookingSnack(this, u"匯出失敗："_s + bookingErrorText(r.error()), {}, {}, true);
            m_exporting = false;
            refresh();
            return;
        }
        const QString text = r.value();
        // The Worker's CSV as it came: only the byte-order mark is added.
        core::writeCsvFileAsync(folder, name, text, this, [this, text](const core::CsvWriteOutcome &out) {
            if (out.path) {
                const QString path = *out.path;
                showBookingSnack(this, u"已匯出到「下載」資料夾："_s + core::fileNameOf(path), u"開啟"_s,
                                 [this, path] { kit::openLocalFile(this, path); });
            } else {
                showExportFallback(text);
            }
            m_exporting = false;
            refresh();
        });
    });
}

void BookingListTab::showExportFallback(const QString &text)
{
    QGuiApplication::clipboard()->setText(core::withoutByteOrderMark(text));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 4, 0, 4);
    auto *message = new kit::Text(core::kbd(u"無法寫入「下載」資料夾，所以改為把 CSV 內容複製到剪貼簿。\n\n"
                                            u"請開啟 Excel 或 Numbers 新文件後直接貼上（⌘V），或貼到文字編輯器另存成 .csv 檔。"_s),
                                  theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    message->setWrapping(true);
    message->setFixedWidth(400);
    col->addWidget(message);
    auto *ok = new kit::Button(u"知道了"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"bookings"_s;
    o.width = 480;
    o.actions = {ok};
    auto *dialog = new kit::AppDialog(u"已複製到剪貼簿"_s, kit::Icon::copy, body, o, window());
    dialog->setObjectName(u"bookingExportClipboardDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

} // namespace booking
