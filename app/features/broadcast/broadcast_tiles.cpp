/*
 * Paints the broadcast list as tiles and turns clicks on them into requests. BroadcastTileList is
 * a QListView over a BroadcastListModel, with scroll bars off and a height equal to the sum of its
 * rows. BroadcastTileDelegate paints each row from its Broadcast: a status chip, title with status
 * pill, preview, meta line, delivery figures, a progress meter for sending ones, and right-hand
 * controls. controlsOf is the single place the control rectangles are laid out, so painting, hover
 * and clicks agree on where cancel and delete sit. Mouse moves store the hovered row and part in
 * the delegate, and a left release emits cancel, remove or open with the broadcast's id.
 */
#include "features/broadcast/public/broadcast_list.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/broadcast/broadcast_editor.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_pill.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace mb = models::broadcast;

namespace broadcast {

namespace {

// ---- tile geometry
constexpr int kPadLeft = 20;
// Tile geometry in pixels. kPadLeft indents the chip; kPadRight keeps the chevron off the edge.
constexpr int kPadRight = 10;
constexpr int kPadY = 14;
constexpr int kChip = 40;
constexpr int kChipGap = 14;
constexpr int kFiguresWidth = 96;
constexpr int kGap = 12;
constexpr int kButtonHeight = 32;
// Square hit box for the delete icon, larger than the icon painted inside it.
constexpr int kIconBox = 36;
constexpr int kChevron = 20;
constexpr int kTitleLine = 24;
constexpr int kPreviewLine = 20;
constexpr int kMetaLine = 20;
constexpr int kProgressRow = 28;
constexpr int kMeterHeight = 6;
// The progress meter is at most this wide, and never more than half the text column.
constexpr int kMeterWidth = 180;

kit::Icon statusIcon(const QString &status)
{
    if (status == "scheduled"_L1)
        return kit::Icon::schedule;
    if (status == "sending"_L1)
        return kit::Icon::send;
    if (status == "sent"_L1)
        return kit::Icon::mailRead;
    if (status == "draft"_L1)
        return kit::Icon::editNote;
    if (status == "failed"_L1)
        return kit::Icon::error;
    // Any status not listed above shares one fallback icon.
    return kit::Icon::bolt;
}

QString localTime(const QDateTime &at)
{
    // Always formatted in the Taiwan Chinese locale, whatever the system locale is, after
    // conversion to local time.
    return QLocale(QLocale::Chinese, QLocale::Taiwan).toString(at.toLocalTime(), u"M/d（ddd）HH:mm"_s);
}

QFont tileFont(theme::TextStyle style, double size = 0, int weight = 0)
{
    return theme::font(style, size, weight);
}

QFont cancelFont()
{
    // One function serves both controlsOf's measurement and Faces::cancel, so the cancel hit box
    // matches the painted label.
    return tileFont(theme::TextStyle::labelLarge);
}

// A face and its metrics, made once per delegate rather than per text drawn.
struct Face {
    QFont font;
    QFontMetrics metrics;
    explicit Face(const QFont &f) : font(f), metrics(f) {}
};

void drawText(QPainter &p, const QRect &box, const QString &text, const Face &face, const QColor &color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(face.font);
    p.setPen(color);
    // Text is elided to the box width, so one line never spills past its box.
    const QString shown = face.metrics.elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, int(align) | Qt::TextSingleLine, shown);
}

// Right-hand controls of a tile, right to left: chevron, delete, cancel.
struct TileControls {
    // A control the status doesn't offer stays a default, empty QRect, which contains no point.
    QRect chevron, remove, cancel;
    int left = 0;  // where the controls begin
};

TileControls controlsOf(const QRect &tile, const mb::Broadcast &b)
{
    TileControls c;
    // Every control is centred vertically on the title line.
    const int midY = tile.top() + kPadY + kTitleLine / 2;
    int x = tile.right() - kPadRight;
    // x is the inclusive right edge, hence the + 1 on the left. The next control starts half a gap
    // further left.
    c.chevron = QRect(x - kChevron + 1, midY - kChevron / 2, kChevron, kChevron);
    x = c.chevron.left() - kGap / 2;
    // The delete box exists only for statuses that allow deleting.
    if (mb::BroadcastStatus::deletable(b.status)) {
        c.remove = QRect(x - kIconBox + 1, midY - kIconBox / 2, kIconBox, kIconBox);
        x = c.remove.left() - kGap / 2;
    }
    if (mb::BroadcastStatus::cancellable(b.status)) {
        // The width is the label's advance plus 24 px. A 56-px label gives an 80-px button.
        const int w = QFontMetrics(cancelFont()).horizontalAdvance(BroadcastTileDelegate::cancelLabel(b.status)) + 24;
        c.cancel = QRect(x - w + 1, midY - kButtonHeight / 2, w, kButtonHeight);
        x = c.cancel.left() - kGap / 2;
    }
    // The figures, or the text column when there are none, must end left of this x.
    c.left = x;
    return c;
}

} // namespace


// ---- model

bool BroadcastListModel::paintsAlike(const mb::Broadcast &a, const mb::Broadcast &b) const
{
    // Compares the fields the tile paints or sizes by, plus messages and progress counts; id is
    // not among them.
    return a.title == b.title && a.status == b.status && a.messages == b.messages && a.scheduledAt == b.scheduledAt
        && a.sentAt == b.sentAt && a.updatedAt == b.updatedAt && a.recipients == b.recipients && a.sent == b.sent
        && a.failed == b.failed && a.mode == b.mode && a.progressCounts == b.progressCounts;
}

// ---- tile

struct BroadcastTileDelegate::Faces {
    // Built once with the delegate's Faces, so metrics aren't remade for every text drawn.
    Face title{tileFont(theme::TextStyle::titleSmall, 0, 600)};
    Face figure{tileFont(theme::TextStyle::titleSmall, 0, 700)};
    Face small{tileFont(theme::TextStyle::bodySmall)};
    Face preview{tileFont(theme::TextStyle::bodyMedium, 13.5)};
    Face cancel{cancelFont()};
};

BroadcastTileDelegate::BroadcastTileDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

BroadcastTileDelegate::~BroadcastTileDelegate() = default;

const BroadcastTileDelegate::Faces &BroadcastTileDelegate::faces() const
{
    // Created on first use and kept for the delegate's life.
    if (!m_faces)
        m_faces = std::make_unique<Faces>();
    return *m_faces;
}

QString BroadcastTileDelegate::cancelLabel(const QString &status)
{
    // "sending" gets the stop label; every other status gets the cancel-schedule label.
    return status == "sending"_L1 ? u"停止"_s : u"取消排程"_s;
}

QString BroadcastTileDelegate::previewText(const mb::Broadcast &b)
{
    // An empty preview is skipped by paintTexts, but its line space is still kept.
    if (b.messages.isEmpty())
        return {};
    const mb::BroadcastMessage &m = b.messages.first();
    QString text;
    // Open-slot messages show a tag plus their title or a default phrase. Cards show a tag plus
    // the title, and text messages show their body.
    if (m.isOpenSlots())
        text = u"［空檔推播］"_s + (m.title.isEmpty() ? u"還有空位"_s : m.title);
    else if (m.isCard())
        text = u"［卡片］"_s + m.title;
    else
        text = m.text;
    // CRLF is replaced first so it becomes one space, not two.
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

QString BroadcastTileDelegate::metaText(const mb::Broadcast &b)
{
    QString time;
    // Scheduled ones show scheduledAt, sent or sending ones show sentAt, and anything else,
    // including a scheduled one with no time, falls back to updatedAt. With none of them there is
    // no time part.
    if (b.status == "scheduled"_L1 && b.scheduledAt)
        time = u"預定 "_s + localTime(*b.scheduledAt) + u" 傳送"_s;
    else if ((b.status == "sent"_L1 || b.status == "sending"_L1) && b.sentAt)
        time = localTime(*b.sentAt) + u" 送出"_s;
    else if (b.updatedAt)
        time = u"更新於 "_s + localTime(*b.updatedAt);
    QStringList parts;
    if (!time.isEmpty())
        parts << time;
    // The audience part appears only for a positive count; the parts are joined with a middle dot.
    if (b.recipients > 0)
        parts << u"對象 "_s + kit::fmtInt(double(b.recipients)) + u" 人"_s;
    return parts.join(u" · "_s);
}

std::optional<BroadcastTileDelegate::Figures> BroadcastTileDelegate::figures(const mb::Broadcast &b)
{
    // No figures at all, so the text column reaches the controls.
    if (b.recipients < 1)
        return std::nullopt;
    Figures out;
    // Nothing went out yet (a draft, a scheduled or a cancelled one): the
    // audience, not a delivery count of zero.
    const bool delivering = b.status == "sending"_L1 || b.status == "sent"_L1 || b.status == "failed"_L1;
    // A draft with 250 recipients and nothing sent shows "250 人" over the audience label. A
    // scheduled one that has already sent 3 takes the delivery form below.
    if (!delivering && b.sent < 1 && b.failed < 1) {
        out.value = kit::fmtInt(double(b.recipients));
        out.after = u" 人"_s;
        out.below = u"預計對象"_s;
        return out;
    }
    // Sent 240 of 250 with 10 failed shows "240", " / 250", and a failure line of 10 in the error
    // colour.
    out.value = kit::fmtInt(double(b.sent));
    out.after = u" / "_s + kit::fmtInt(double(b.recipients));
    out.failed = b.failed >= 1;
    out.below = out.failed ? u"失敗 "_s + kit::fmtInt(double(b.failed)) + u" 位"_s : u"已成功送達"_s;
    return out;
}

QString BroadcastTileDelegate::progressText(const mb::Broadcast &b)
{
    QStringList parts;
    if (const auto n = b.progressNumbers())
        parts << u"已處理 "_s + QString::number(n->first) + u" / "_s + QString::number(n->second);
    // Personal-mode broadcasts add a fixed note on pacing after any processed count.
    if (b.personal())
        parts << u"逐一傳送，約每小時 480 人"_s;
    return parts.join(u" · "_s);
}

QRect BroadcastTileDelegate::cancelRect(const QRect &tile, const mb::Broadcast &b)
{
    return controlsOf(tile, b).cancel;
}

QRect BroadcastTileDelegate::removeRect(const QRect &tile, const mb::Broadcast &b)
{
    return controlsOf(tile, b).remove;
}

// A point outside the tile is none. Cancel is checked before remove, and the rest of the tile,
// chevron included, counts as body.
BroadcastTileDelegate::Part BroadcastTileDelegate::partAt(const QRect &tile, const mb::Broadcast &b,
                                                          const QPoint &pos)
{
    if (!tile.contains(pos))
        return Part::none;
    const TileControls c = controlsOf(tile, b);
    if (c.cancel.contains(pos))
        return Part::cancel;
    if (c.remove.contains(pos))
        return Part::remove;
    return Part::body;
}

void BroadcastTileDelegate::setHover(int row, Part part)
{
    // Only stored; the list repaints the viewport after each call.
    m_hoverRow = row;
    m_hoverPart = part;
}

QSize BroadcastTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const BroadcastListModel *>(index.model());
    // Sending rows are taller to fit the progress row. A row the model's list doesn't cover, or
    // another model, gets the normal height.
    const bool sending = model && index.row() < model->broadcasts().size()
                      && model->broadcasts().at(index.row()).status == "sending"_L1;
    return {option.rect.width(), sending ? kSendingHeight : kHeight};
}

void BroadcastTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const BroadcastListModel *>(index.model());
    // Rows the model's list doesn't cover paint nothing.
    if (!model || index.row() >= model->broadcasts().size())
        return;
    const mb::Broadcast &b = model->broadcasts().at(index.row());
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const QRect r = option.rect;
    // Hover is matched by row here; paintControls also checks the hovered part.
    const bool hover = index.row() == m_hoverRow;
    const bool last = index.row() == model->rowCount() - 1;
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hover)
        p.fillRect(r, tokens.hover);
    // A 1-px divider on the bottom pixel row, left off under the last row.
    if (!last)
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), scheme.outlineVariant);

    const kit::StatusTone tone = broadcastTone(b.status);
    const QColor solid = kit::toneSolid(tone);
    QColor soft = solid;
    // The chip's background is the status colour at 14% opacity.
    soft.setAlphaF(0.14);
    const QRect chip(r.left() + kPadLeft, r.top() + kPadY, kChip, kChip);
    kit::IconChip::paint(&p, chip, statusIcon(b.status), kit::Tint{solid, soft}, false);

    const TileControls controls = controlsOf(r, b);
    // Figures are painted first to learn where the text column must end. paintFigures returns
    // their left edge minus a gap, or controls.left when there are no figures.
    const int right = paintFigures(p, r, b, controls.left);
    const int x = chip.right() + 1 + kChipGap;
    // Clamped at 0, so a narrow tile gives an empty column rather than a negative width.
    paintTexts(p, QRect(x, r.top() + kPadY, std::max(0, right - x), r.height()), b, tone);
    paintControls(p, r, b, hover);
    p.restore();
}

int BroadcastTileDelegate::paintFigures(QPainter &p, const QRect &tile, const mb::Broadcast &b, int right) const
{
    // Delivery figures, right-aligned before the buttons.
    const auto figs = figures(b);
    if (!figs)
        return right;
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const Faces &f = faces();
    // A kFiguresWidth box on the title line, ending at right.
    const QRect fig(right - kFiguresWidth + 1, tile.top() + kPadY, kFiguresWidth, kTitleLine);
    // The " / total" part gets its advance plus a small gap on the right. The value is
    // right-aligned into the rest, so the digits sit against it.
    const int totalWidth = f.small.metrics.horizontalAdvance(figs->after) + theme::space::xs;
    drawText(p, QRect(fig.left(), fig.top(), fig.width() - totalWidth, fig.height()), figs->value, f.figure,
             scheme.onSurface, Qt::AlignRight | Qt::AlignVCenter);
    drawText(p, QRect(fig.right() - totalWidth + 1, fig.top(), totalWidth, fig.height()), figs->after, f.small,
             tokens.textFaint, Qt::AlignLeft | Qt::AlignVCenter);
    const QRect below(fig.left(), fig.bottom() + 1, fig.width(), kPreviewLine);
    drawText(p, below, figs->below, f.small, figs->failed ? scheme.error : tokens.textFaint,
             Qt::AlignRight | Qt::AlignVCenter);
    // The text column stops a gap before the figures.
    return fig.left() - kGap;
}

void BroadcastTileDelegate::paintTexts(QPainter &p, const QRect &column, const mb::Broadcast &b,
                                       kit::StatusTone tone) const
{
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const Faces &f = faces();
    const int x = column.left();
    const int width = column.width();
    int y = column.top();
    const QString pill = mb::BroadcastStatus::label(b.status);
    const QSize pillSize = kit::StatusPill::pillSize(pill, false, true);
    // The pill's width and a gap are kept free before the title is elided.
    const int titleRoom = std::max(0, width - pillSize.width() - theme::space::sm);
    const QString title = f.title.metrics.elidedText(b.displayTitle(), Qt::ElideRight, titleRoom);
    // The pill is placed after the elided title's real width, not at the end of titleRoom.
    const int titleWidth = f.title.metrics.horizontalAdvance(title);
    drawText(p, QRect(x, y, titleRoom, kTitleLine), title, f.title,
             b.title.trimmed().isEmpty() ? tokens.textFaint : scheme.onSurface);
    // The pill is skipped when the column is narrower than the pill itself.
    if (width > pillSize.width())
        kit::StatusPill::paintPill(&p,
                                   QRectF(x + titleWidth + theme::space::sm, y + (kTitleLine - pillSize.height()) / 2.0,
                                          pillSize.width(), pillSize.height()),
                                   pill, tone, std::nullopt, true);
    y += kTitleLine + 2;
    const QString preview = previewText(b);
    if (!preview.isEmpty())
        drawText(p, QRect(x, y, width, kPreviewLine), preview, f.preview,
                 tokens.textFaint);
    // The preview line's height is kept even when empty, so the meta line sits at the same height
    // on every tile.
    y += kPreviewLine;
    drawText(p, QRect(x, y, width, kMetaLine), metaText(b), f.small, tokens.textFaint);
    y += kMetaLine;
    // Only sending rows get the meter, matching the taller height from sizeHint.
    if (b.status == "sending"_L1)
        paintProgress(p, QRect(x, y, width, kProgressRow), b);
}

void BroadcastTileDelegate::paintProgress(QPainter &p, const QRect &row, const mb::Broadcast &b) const
{
    const int x = row.left();
    const int y = row.top();
    const int width = row.width();
    const int meterWidth = std::min(kMeterWidth, width / 2);
    const QRectF track(x, y + (kProgressRow - kMeterHeight) / 2.0, meterWidth, kMeterHeight);
    QPainterPath path;
    path.addRoundedRect(track, kMeterHeight / 2.0, kMeterHeight / 2.0);
    p.fillPath(path, theme::AppTheme::scheme().surfaceContainerHighest);
    // A missing progress counts as 0, which paints the track alone.
    const double share = b.progress().value_or(0.0);
    if (share > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()),
                            kMeterHeight / 2.0, kMeterHeight / 2.0);
        p.fillPath(fill, kit::toneSolid(kit::StatusTone::brand));
    }
    // The progress text starts a gap after the track and takes the rest of the row.
    drawText(p, QRect(int(track.right()) + kGap, y, std::max(0, width - meterWidth - kGap), kProgressRow),
             progressText(b), faces().small, theme::AppTheme::tokens().textFaint);
}

void BroadcastTileDelegate::paintControls(QPainter &p, const QRect &tile, const mb::Broadcast &b, bool hover) const
{
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const TileControls controls = controlsOf(tile, b);
    // The red tint appears only when this row is hovered and the hovered part is cancel.
    if (!controls.cancel.isEmpty()) {
        if (hover && m_hoverPart == Part::cancel) {
            QColor tint = scheme.error;
            tint.setAlphaF(0.1);
            QPainterPath path;
            path.addRoundedRect(controls.cancel, theme::radius::control, theme::radius::control);
            p.fillPath(path, tint);
        }
        drawText(p, controls.cancel, cancelLabel(b.status), faces().cancel, scheme.error, Qt::AlignCenter);
    }
    if (!controls.remove.isEmpty()) {
        if (hover && m_hoverPart == Part::remove) {
            QPainterPath path;
            path.addEllipse(controls.remove);
            p.fillPath(path, tokens.fillMuted);
        }
        const int s = theme::size::icon;
        kit::paintIcon(&p, QRectF(controls.remove.center().x() - s / 2.0 + 0.5, controls.remove.center().y() - s / 2.0 + 0.5, s, s),
                       kit::Icon::trash, scheme.onSurfaceVariant);
    }
    // The chevron is always painted; clicks on it fall to body.
    kit::paintIcon(&p, controls.chevron, kit::Icon::chevronRight, tokens.textFaint);
}

// ---- list

BroadcastTileList::BroadcastTileList(QWidget *parent)
    : QListView(parent), m_model(new BroadcastListModel(this)), m_delegate(new BroadcastTileDelegate(this))
{
    setObjectName(u"broadcastList"_s);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as its rows: the page scrolls the section as one, not the
    // list in a box of its own under fixed figures.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Row counts and heights can change here. A status turning to or from sending changes a row's
    // height, so dataChanged also updates the geometry.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { updateGeometry(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { updateGeometry(); });
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
}

QSize BroadcastTileList::sizeHint() const
{
    int height = 0;
    // Asks the delegate for each row. Two normal rows and one sending row give 2 × kHeight +
    // kSendingHeight.
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += sizeHintForRow(row);
    return {QListView::sizeHint().width(), height + 2 * frameWidth()};
}

QSize BroadcastTileList::minimumSizeHint() const
{
    // The minimum height equals the full height, so a layout can't squeeze the list into
    // scrolling.
    return {QListView::minimumSizeHint().width(), sizeHint().height()};
}

void BroadcastTileList::hoverAt(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    int row = -1;
    auto part = BroadcastTileDelegate::Part::none;
    // A point off any row sets row -1 and part none, which clears the hover.
    if (index.isValid() && index.row() < m_model->broadcasts().size()) {
        row = index.row();
        part = BroadcastTileDelegate::partAt(visualRect(index), m_model->broadcasts().at(row), pos);
    }
    m_delegate->setHover(row, part);
    // The whole viewport is repainted, since the previously hovered row must lose its tint too.
    viewport()->update();
}

void BroadcastTileList::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void BroadcastTileList::leaveEvent(QEvent *event)
{
    // Leaving the list clears any hover.
    m_delegate->setHover(-1, BroadcastTileDelegate::Part::none);
    viewport()->update();
    QListView::leaveEvent(event);
}

void BroadcastTileList::mouseReleaseEvent(QMouseEvent *event)
{
    // The base view handles the release first; only the left button goes on to routing.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.row() >= m_model->broadcasts().size())
        return;
    const mb::Broadcast &b = m_model->broadcasts().at(index.row());
    const qint64 id = b.id;
    // Uses the same partAt as hovering, so a click acts on the part that was highlighted.
    switch (BroadcastTileDelegate::partAt(visualRect(index), b, pos)) {
    case BroadcastTileDelegate::Part::cancel:
        Q_EMIT cancelRequested(id);
        break;
    case BroadcastTileDelegate::Part::remove:
        Q_EMIT removeRequested(id);
        break;
    case BroadcastTileDelegate::Part::body:
        Q_EMIT openRequested(id);
        break;
    // Only a point outside the tile lands here.
    case BroadcastTileDelegate::Part::none:
        break;
    }
}

} // namespace broadcast
