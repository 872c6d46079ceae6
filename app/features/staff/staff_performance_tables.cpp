/*
 * Paints the staff booking list and the per-service summary as custom tables, drawing every cell
 * with QPainter rather than child widgets. StaffBookingModel holds the booking rows.
 * StaffBookingTable follows the model's reset and change signals, sets its fixed height to the
 * head plus one fixed-height row per booking, and works out column positions from its own width
 * each time it paints, hit-tests or shows a tip. A left click on a row passes that booking's id to
 * the open callback given at construction. StaffServiceTable takes its stats at construction,
 * fixes its height from them and paints them with a totals footer.
 */
#include "features/staff/staff_performance.h"

#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/format.h"
#include "widgets/common/link_text.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "features/shared/booking_links.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::StaffPeriod;

namespace widgets {

namespace {

// Inset of the first column from the frame edge and the space between columns, shared by both
// tables' layouts.
constexpr int kPad = 12;
constexpr int kGap = 12;
// Draws one line vertically centred in box and elides it on the right, so text never runs into the
// next column; a negative box width is clamped to zero.
void drawLine(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment align = Qt::AlignLeft)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, box.width())));
}

// The frame every table shares: thin border, the head on a tinted band.
void paintFrame(QPainter &p, const QRect &r, int headHeight)
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    QPainterPath path;
    // The half-pixel inset puts the 1px border on pixel centres, so it stays sharp under
    // antialiasing.
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
    p.save();
    // Clipping to the rounded path lets the head band be filled as a plain rectangle while its top
    // corners still follow the border's radius.
    p.setClipPath(path);
    p.fillRect(QRect(r.left(), r.top(), r.width(), headHeight), scheme.surfaceContainerLow);
    p.restore();
    p.setPen(QPen(tokens.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void divider(QPainter &p, int y, int width)
{
    // Inset by one pixel on each side so the line stops inside the frame's border.
    p.fillRect(QRect(1, y, width - 2, 1), theme::AppTheme::tokens().border);
}

} // namespace

// ---- booking rows

int StaffBookingModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StaffBookingModel::data(const QModelIndex &index, int role) const
{
    // An index past the end returns an empty value instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Display and accessible text both carry the same first line the table paints: the service
    // name with its quantity.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return StaffBookingTable::serviceText(m_rows.at(index.row()));
    return {};
}

void StaffBookingModel::setRows(const QList<core::StaffBookingRow> &rows)
{
    // A full reset, because the table connects modelReset to relayout and that is how its fixed
    // height follows the new row count.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

StaffBookingTable::StaffBookingTable(StaffBookingModel *model, std::function<void(qint64)> open, QWidget *parent)
    : QWidget(parent), m_model(model), m_open(std::move(open))
{
    setObjectName(u"staffBookingTable"_s);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(model, &QAbstractItemModel::modelReset, this, &StaffBookingTable::relayout);
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { update(); });
    relayout();
}

void StaffBookingTable::relayout()
{
    // Keeps at least one row of height even when empty, so the no-bookings line has room; for
    // example, 3 rows give 36 + 3 × 54 = 198.
    setFixedHeight(kHeadHeight + std::max(1, m_model->rowCount()) * kRowHeight);
    update();
}

QSize StaffBookingTable::sizeHint() const
{
    // Matches the height relayout sets; the width of 600 is only a preference, since the
    // horizontal policy is Preferred.
    return {600, kHeadHeight + std::max(1, m_model->rowCount()) * kRowHeight};
}

QString StaffBookingTable::serviceText(const core::StaffBookingRow &row)
{
    // The quantity is shown only from two on, for example a name followed by " ×2"; a quantity of
    // 1 or less shows the bare name.
    return row.quantity >= 2 ? row.serviceName + u" ×"_s + QString::number(row.quantity) : row.serviceName;
}

QString StaffBookingTable::serviceSubText(const core::StaffBookingRow &row, bool wide)
{
    // Extras, joined with ＋, come first. In the narrow layout, which has no customer column, the
    // customer's name follows, joined with ・. The result is empty when neither applies, and
    // paintEvent then centres the service on a single line.
    QStringList parts;
    const QStringList extras = row.extras();
    if (!extras.isEmpty())
        parts << extras.join(u"＋"_s);
    if (!wide && !row.customerName.isEmpty())
        parts << row.customerName;
    return parts.join(u"・"_s);
}

QString StaffBookingTable::amountTip(const core::StaffBookingRow &row)
{
    // The counted flag picks this tip and also decides whether the amount is painted bold or
    // faint.
    return row.counted ? u"計入業績或預計"_s : u"不計入（已取消或未到）"_s;
}

StaffBookingTable::Cols StaffBookingTable::cols() const
{
    Cols c{};
    const int inner = width() - 2 * kPad;
    if (wide()) {
        c.wWhen = 118;
        c.wStatus = 84;
        c.wMinutes = 64;
        c.wAmount = 96;
        // Wide layout: four fixed columns and five gaps come off the inner width, and the rest is
        // split 3:2 between service and customer. At width 800: inner 776, rest 776 − 362 − 60 =
        // 354, service 212, customer 142.
        const int rest = std::max(0, inner - c.wWhen - c.wStatus - c.wMinutes - c.wAmount - 5 * kGap);
        c.wService = rest * 3 / 5;
        c.wCustomer = rest - c.wService;
        c.when = kPad;
        c.service = c.when + c.wWhen + kGap;
        c.customer = c.service + c.wService + kGap;
        c.status = c.customer + c.wCustomer + kGap;
        c.minutes = c.status + c.wStatus + kGap;
        c.amount = c.minutes + c.wMinutes + kGap;
    } else {
        c.wWhen = 92;
        c.wStatus = 76;
        c.wAmount = 84;
        // Narrow layout: there is no customer or minutes column, and the service column takes what
        // three fixed columns and three gaps leave. At width 400: 376 − 252 − 36 = 88.
        c.wService = std::max(0, inner - c.wWhen - c.wStatus - c.wAmount - 3 * kGap);
        c.when = kPad;
        c.service = c.when + c.wWhen + kGap;
        c.status = c.service + c.wService + kGap;
        c.amount = c.status + c.wStatus + kGap;
        // A position of -1 makes the header and row painting skip that column.
        c.customer = c.minutes = -1;
    }
    return c;
}

QRect StaffBookingTable::rowRect(int row) const
{
    return {0, kHeadHeight + row * kRowHeight, width(), kRowHeight};
}

int StaffBookingTable::rowAt(const QPoint &pos) const
{
    // The head area and anything below the last row give -1, so neither gets a hand cursor, a
    // click or a tip.
    if (pos.y() < kHeadHeight)
        return -1;
    const int row = (pos.y() - kHeadHeight) / kRowHeight;
    return row < m_model->rowCount() ? row : -1;
}

void StaffBookingTable::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    paintFrame(p, rect(), kHeadHeight);
    const Cols c = cols();
    const QFont head = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const QFont body = theme::font(theme::TextStyle::bodyMedium);
    const QFont bold = theme::font(theme::TextStyle::bodyMedium, 0, 600);
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFont &figures = small;
    const QColor headColor = scheme.onSurfaceVariant;
    const QRect headBox(0, 0, width(), kHeadHeight);
    drawLine(p, QRect(c.when, 0, c.wWhen, kHeadHeight), u"日期時間"_s, head, headColor);
    drawLine(p, QRect(c.service, 0, c.wService, kHeadHeight), u"服務"_s, head, headColor);
    if (c.customer >= 0)
        drawLine(p, QRect(c.customer, 0, c.wCustomer, kHeadHeight), u"顧客"_s, head, headColor);
    drawLine(p, QRect(c.status, 0, c.wStatus, kHeadHeight), u"狀態"_s, head, headColor);
    if (c.minutes >= 0)
        drawLine(p, QRect(c.minutes, 0, c.wMinutes, kHeadHeight), u"時長"_s, head, headColor, Qt::AlignRight);
    drawLine(p, QRect(c.amount, 0, c.wAmount, kHeadHeight), u"金額"_s, head, headColor, Qt::AlignRight);
    // headBox.bottom() is kHeadHeight − 1, so the divider is the last pixel row of the head band.
    divider(p, headBox.bottom(), width());
    // With no rows, only the empty message is drawn, in the single row that relayout reserves.
    if (m_model->rowCount() == 0) {
        drawLine(p, QRect(kPad, kHeadHeight, width() - 2 * kPad, kRowHeight), u"這段期間沒有預約"_s, body,
                 scheme.onSurfaceVariant, Qt::AlignCenter);
        return;
    }
    // Paints only the rows the exposed rect touches; for example, an update of y 120–200 paints
    // rows (120 − 36) / 54 = 1 through (200 − 36) / 54 = 3.
    const int first = std::max(0, (event->rect().top() - kHeadHeight) / kRowHeight);
    const int last = std::min(m_model->rowCount() - 1, (event->rect().bottom() - kHeadHeight) / kRowHeight);
    const bool isWide = wide();
    for (int i = first; i <= last; ++i) {
        const core::StaffBookingRow &row = m_model->row(i);
        const QRect box = rowRect(i);
        if (i > 0)
            divider(p, box.top(), width());
        // Two-line cells start 9px down: 20px for the first line and 16px for the second take 45
        // of the 54px row, leaving 9px below as well.
        const int top = box.top() + 9;
        // Falls back to the raw date string when day() gives no parsed date.
        const QString day = row.day() ? staffDayLabel(*row.day()) : row.date;
        drawLine(p, QRect(c.when, top, c.wWhen, 20), day, bold, scheme.onSurface);
        drawLine(p, QRect(c.when, top + 20, c.wWhen, 16), row.time, figures, scheme.onSurfaceVariant);
        const QString sub = serviceSubText(row, isWide);
        if (sub.isEmpty()) {
            drawLine(p, QRect(c.service, box.top(), c.wService, kRowHeight), serviceText(row), body, scheme.onSurface);
        } else {
            drawLine(p, QRect(c.service, top, c.wService, 20), serviceText(row), body, scheme.onSurface);
            drawLine(p, QRect(c.service, top + 20, c.wService, 16), sub, small, scheme.onSurfaceVariant);
        }
        if (c.customer >= 0)
            drawLine(p, QRect(c.customer, box.top(), c.wCustomer, kRowHeight),
                     row.customerName.isEmpty() ? u"—"_s : row.customerName, body, scheme.onSurface);
        // The compact status chip, drawn as the chip widget draws it.
        const booking::BookingTone tone = booking::BookingTone::of(row.status);
        const QFont chipFont = theme::font(theme::TextStyle::labelSmall, 0, 600);
        const QString statusText = booking::BookingStatus::label(row.status);
        // Chip width is the text plus an 8px left pad, the 7px dot, a 6px gap and 8px more, capped
        // at the status column's width.
        const int chipW = std::min(c.wStatus, QFontMetrics(chipFont).horizontalAdvance(statusText) + 8 + 7 + 6 + 8);
        // The chip is 22px tall and centred on the row; a radius of 11 makes both ends fully
        // round.
        const QRectF chip(c.status, box.center().y() - 11, chipW, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.background);
        p.drawRoundedRect(chip, 11, 11);
        p.setBrush(tone.accent);
        p.drawEllipse(QRectF(chip.left() + 8, chip.center().y() - 3.5, 7, 7));
        drawLine(p, chip.toRect().adjusted(8 + 7 + 6, 0, -4, 0), statusText, chipFont, tone.foreground);
        if (c.minutes >= 0)
            drawLine(p, QRect(c.minutes, box.top(), c.wMinutes, kRowHeight),
                     row.durationMin >= 1 ? QString::number(row.durationMin) + u" 分"_s : u"—"_s, body,
                     scheme.onSurface, Qt::AlignRight);
        // Counted amounts are bold in the normal colour; the others use the regular weight in the
        // faint text colour.
        drawLine(p, QRect(c.amount, box.top(), c.wAmount, kRowHeight), kit::fmtMoney(double(row.amount)),
                 row.counted ? bold : body, row.counted ? scheme.onSurface : tokens.textFaint, Qt::AlignRight);
    }
}

void StaffBookingTable::mouseMoveEvent(QMouseEvent *event)
{
    // The hand cursor appears only over a real booking row, using the same test as clicks.
    setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void StaffBookingTable::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Opens a booking only for a left release over a real row, and only when a callback was given.
    if (event->button() == Qt::LeftButton && row >= 0 && m_open)
        m_open(m_model->row(row).id);
}

bool StaffBookingTable::event(QEvent *event)
{
    // A tip is shown only over the amount cell of a booking row; anywhere else an open tip is
    // hidden. The event is consumed in both cases, so the default widget tooltip never appears.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        const Cols c = cols();
        if (row >= 0 && help->pos().x() >= c.amount && help->pos().x() < c.amount + c.wAmount)
            QToolTip::showText(help->globalPos(), kit::plainToolTip(amountTip(m_model->row(row))), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- service table

StaffServiceTable::StaffServiceTable(const QList<core::StaffServiceStat> &stats, QWidget *parent)
    : QWidget(parent), m_stats(stats)
{
    setObjectName(u"staffServiceTable"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is set once here from the stats this table is built with.
    setFixedHeight(sizeHint().height());
}

QList<QStringList> StaffServiceTable::shownRows() const
{
    QList<QStringList> out;
    // Totals are summed as qint64, so many rows of revenue do not overflow an int.
    qint64 count = 0;
    qint64 revenue = 0;
    for (const auto &s : m_stats) {
        // A service with an empty name gets a fixed placeholder label instead of a blank cell.
        out << QStringList{s.name.isEmpty() ? u"（未命名服務）"_s : s.name, kit::fmtInt(double(s.count)),
                           kit::fmtMoney(double(s.revenue))};
        count += s.count;
        revenue += s.revenue;
    }
    // The footer row of totals is added only when hasFooter() holds, that is, from two services
    // on.
    if (hasFooter())
        out << QStringList{u"合計"_s, kit::fmtInt(double(count)), kit::fmtMoney(double(revenue))};
    return out;
}

QSize StaffServiceTable::sizeHint() const
{
    // An empty list still takes one row, for its message; for example, 3 stats give 3 rows + 1
    // footer = 4, so 36 + 160 = 196.
    const int rows = m_stats.isEmpty() ? 1 : int(m_stats.size()) + (hasFooter() ? 1 : 0);
    return {400, kHeadHeight + rows * kRowHeight};
}

void StaffServiceTable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    paintFrame(p, rect(), kHeadHeight);
    // Columns are placed from the right: amount (130) and then count (80) sit flush right, and the
    // name takes what is left. At width 400: amountX 258, countX 166, nameW 142.
    const int amountW = 130;
    const int countW = 80;
    const int amountX = width() - kPad - amountW;
    const int countX = amountX - kGap - countW;
    const int nameW = std::max(0, countX - kGap - kPad);
    const QFont head = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const QFont body = theme::font(theme::TextStyle::bodyMedium);
    const QFont bold = theme::font(theme::TextStyle::bodyMedium, 0, 700);
    drawLine(p, QRect(kPad, 0, nameW, kHeadHeight), u"服務"_s, head, scheme.onSurfaceVariant);
    drawLine(p, QRect(countX, 0, countW, kHeadHeight), u"筆數"_s, head, scheme.onSurfaceVariant, Qt::AlignRight);
    drawLine(p, QRect(amountX, 0, amountW, kHeadHeight), u"業績"_s, head, scheme.onSurfaceVariant, Qt::AlignRight);
    divider(p, kHeadHeight - 1, width());
    if (m_stats.isEmpty()) {
        drawLine(p, QRect(kPad, kHeadHeight, width() - 2 * kPad, kRowHeight), u"這段期間沒有已服務的預約"_s, body,
                 scheme.onSurfaceVariant, Qt::AlignCenter);
        return;
    }
    const QList<QStringList> rows = shownRows();
    for (int i = 0; i < rows.size(); ++i) {
        const int y = kHeadHeight + i * kRowHeight;
        if (i > 0)
            divider(p, y, width());
        // The last shown row is the footer only when hasFooter() holds; it is drawn in the 700
        // weight.
        const bool footer = hasFooter() && i == rows.size() - 1;
        const QFont &f = footer ? bold : body;
        drawLine(p, QRect(kPad, y, nameW, kRowHeight), rows[i][0], f, scheme.onSurface);
        drawLine(p, QRect(countX, y, countW, kRowHeight), rows[i][1], f, scheme.onSurface, Qt::AlignRight);
        drawLine(p, QRect(amountX, y, amountW, kRowHeight), rows[i][2], f, scheme.onSurface, Qt::AlignRight);
    }
}

} // namespace widgets
