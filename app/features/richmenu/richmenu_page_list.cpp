/*
 * Turns rich-menu groups into list tiles and shows them. rmGroupTiles builds one tile record per
 * listed group, plus a leading tile for an unsaved open group; RmGroupListModel keeps the records
 * and resets only when the sequence of ids changes, otherwise signalling just the tiles that would
 * paint differently. RmGroupTileDelegate paints each tile and asks RmThumbDecoder for the
 * thumbnail, which comes back from the cache or empty while a decode runs on the decoder's own
 * pool; when a decode finishes, the pane repaints only the tiles showing that picture.
 * RmGroupListView turns clicks and Enter or Space into row numbers and drops input while busy, and
 * RmGroupListPane puts header, error callout, list or empty state and footer together.
 */
#include "features/richmenu/richmenu_page_list.h"

#include "features/richmenu/data/richmenu_image.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_views.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

// Vertical padding inside a tile; kGap separates the thumbnail from the text column.
constexpr int kPadY = 12;
constexpr int kGap = 12;
constexpr int kTitleLine = 20;
constexpr int kMetaLine = 18;
constexpr int kStar = 14;
constexpr int kDot = 7;

struct Faces
{
    QFont title = theme::font(theme::TextStyle::titleSmall, 0, 600);
    QFontMetrics titleMetrics{title};
    QFont meta = theme::font(theme::TextStyle::bodySmall);
    QFontMetrics metaMetrics{meta};
};

const Faces &faces()
{
    // Made per theme font; fonts do not change while the program runs.
    static const Faces f;
    return f;
}

QString shownName(const QString &name)
{
    // An empty name shows a placeholder, both when painted and in the accessible text.
    return name.isEmpty() ? u"（未命名）"_s : name;
}

kit::StatusTone toneOf(const RmGroupTile &t)
{
    // Order decides: unsaved wins over everything, then default over status, so a default group
    // shows the success tone whatever its status.
    if (t.unsaved)
        return kit::StatusTone::warning;
    if (t.isDefault || t.status == "published"_L1)
        return kit::StatusTone::success;
    if (t.status == "testing"_L1)
        return kit::StatusTone::warning;
    if (t.status == "archived"_L1)
        return kit::StatusTone::neutral;
    return kit::StatusTone::info;
}

QString pillOf(const RmGroupTile &t)
{
    return t.unsaved ? u"尚未儲存"_s : richMenuStatusText(t.status, t.isDefault);
}

QString metaOf(const RmGroupTile &t)
{
    // For example 3 pages gives "3 頁・", the size text, then "・" and the time; unsaved tiles leave
    // the time out, and rmGroupTiles never sets one for them.
    QString text = QString::number(t.pageCount) + u" 頁・"_s + t.sizeText;
    if (!t.unsaved)
        text += u"・"_s + t.timeText;
    return text;
}

// The bytes' identity without reading them all: the shared buffer, its
// length and a sample of its ends.
QString bytesIdentity(const QByteArray &bytes)
{
    // The buffer address makes copies sharing one buffer agree, while separate buffers with equal
    // contents get different identities. Head and tail take at most 256 bytes each and overlap for
    // short arrays; the tail hash is shifted before the XOR so identical head and tail do not
    // cancel to zero.
    const qsizetype n = bytes.size();
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(n, 256));
    const QByteArrayView tail = QByteArrayView(bytes).last(std::min<qsizetype>(n, 256));
    return QString::number(quintptr(bytes.constData()), 16) + u':' + QString::number(n) + u':'
           + QString::number(qHash(head) ^ (qHash(tail) << 1), 16);
}

} // namespace

// ---- tiles

bool RmGroupTile::paintsAlike(const RmGroupTile &o) const
{
    // Compares every field the delegate paints. A difference in whether firstPage or picture is
    // present returns early, so the checks below may dereference the other tile's optionals.
    if (id != o.id || name != o.name || pageCount != o.pageCount || sizeText != o.sizeText || timeText != o.timeText
        || status != o.status || isDefault != o.isDefault || selected != o.selected || unsaved != o.unsaved
        || dirty != o.dirty || firstPage.has_value() != o.firstPage.has_value()
        || picture.has_value() != o.picture.has_value())
        return false;
    // Only size, localKey and areas of the first page decide; its other fields may differ without
    // a repaint.
    if (firstPage
        && (firstPage->size != o.firstPage->size || firstPage->localKey != o.firstPage->localKey
            || !areaListsEqual(firstPage->areas, o.firstPage->areas)))
        return false;
    // The picture is compared by buffer address and length, not by contents, in the same spirit as
    // bytesIdentity.
    if (picture && (picture->constData() != o.picture->constData() || picture->size() != o.picture->size()))
        return false;
    return true;
}

QString rmGroupSizeText(const QList<RichMenu> &pages)
{
    // With no pages the label of the "large" size is shown.
    if (pages.isEmpty())
        return richMenuSizeLabel(u"large"_s);
    const QString first = pages.first().size;
    // Any page whose size differs from the first gives the mixed-size label.
    for (const RichMenu &p : pages)
        if (p.size != first)
            return u"大小版混合"_s;
    return richMenuSizeLabel(first);
}

QString rmTileTime(std::optional<qint64> updatedAt)
{
    if (!updatedAt)
        return u"—"_s;
    // The time is seconds since the epoch, and the first five characters of the formatted text are
    // dropped; a missing time shows a dash.
    return kit::fmtDateTime(QDateTime::fromSecsSinceEpoch(*updatedAt)).mid(5);
}

QList<RmGroupTile> rmGroupTiles(const RmTileInput &in)
{
    QList<RmGroupTile> tiles;
    const auto fill = [&in](RmGroupTile &t, const RichMenuGroup &shown) {
        t.name = shown.name;
        t.pageCount = int(shown.pages.size());
        t.sizeText = rmGroupSizeText(shown.pages);
        if (!shown.pages.isEmpty()) {
            t.firstPage = shown.pages.first();
            if (in.imageOf)
                t.picture = in.imageOf(*t.firstPage);
        }
    };
    // An open group without an id is new: its tile comes first, selected and unsaved, with its own
    // status and no id, time or default flag.
    const bool openIsNew = in.open && !in.open->id;
    if (openIsNew) {
        RmGroupTile t;
        t.selected = true;
        t.unsaved = true;
        t.status = in.open->status;
        fill(t, *in.open);
        tiles.append(t);
    }
    for (const RichMenuGroup &g : in.groups) {
        RmGroupTile t;
        t.id = g.id;
        // A listed tile is selected only when the open group has an id equal to its own, so while
        // a new group is open no listed tile is selected.
        t.selected = !openIsNew && in.open && in.open->id && g.id == in.open->id;
        t.isDefault = g.id && in.defaultGroupId && *g.id == *in.defaultGroupId;
        t.status = g.status;
        t.timeText = rmTileTime(g.updatedAt);
        // The unsaved-changes dot can only appear on the selected tile.
        t.dirty = t.selected && in.dirty;
        // The selected tile shows the open group's name and pages, so edits appear in the list,
        // while status, time and default still come from the listed group.
        fill(t, t.selected ? *in.open : g);
        tiles.append(t);
    }
    return tiles;
}

// ---- thumbnail pictures

RmThumbDecoder::RmThumbDecoder(QObject *parent)
    : QObject(parent), m_pool(new QThreadPool(this)), m_cache(kCacheImages)
{
    // Two at a time: the rest of the program keeps the global pool.
    m_pool->setMaxThreadCount(2);
}

RmThumbDecoder::~RmThumbDecoder()
{
    // Queued decodes are dropped and running ones awaited before the decoder is destroyed; their
    // lambdas hold their own copies of the bytes.
    m_pool->clear();
    m_pool->waitForDone();
}

QString RmThumbDecoder::keyOf(const RichMenu &page, const QByteArray &bytes)
{
    // The cache key appends the pixel size to this, so each target size is decoded and cached on
    // its own, while decoded() reports this size-free key.
    return page.localKey + u'|' + bytesIdentity(bytes);
}

QImage RmThumbDecoder::decode(const QByteArray &bytes, QSize pixels)
{
    // An empty target size yields a null image without decoding.
    if (pixels.isEmpty())
        return {};
    QImage image = core::rmDisplayPicture(bytes, pixels);
    if (image.isNull())
        return {};
    // Every cached image ends up in the same premultiplied ARGB32 format.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage RmThumbDecoder::image(const RichMenu &page, const QByteArray &bytes, QSize pixels)
{
    const QString pictureKey = keyOf(page, bytes);
    const QString key = pictureKey + u'@' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height());
    if (const QImage *found = m_cache.object(key))
        return *found;
    // A decode already running or one that failed returns a null image; failures are never retried
    // for the decoder's lifetime and the tile paints without a picture.
    if (m_running.contains(key) || m_failed.contains(key))
        return {};
    m_running.insert(key);
    auto *watcher = new QFutureWatcher<QImage>(this);
    // When done: the key leaves the running set, a null result is recorded as failed, any other
    // goes into the cache at cost 1, so kCacheImages counts images. Then decoded() fires with the
    // key without size.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, pictureKey] {
        watcher->deleteLater();
        m_running.remove(key);
        const QImage image = watcher->result();
        if (image.isNull())
            m_failed.insert(key);
        else
            m_cache.insert(key, new QImage(image), 1);
        Q_EMIT decoded(pictureKey);
    });
    // The lambda captures the bytes and size by value and runs on the decoder's own pool.
    watcher->setFuture(QtConcurrent::run(m_pool, [bytes, pixels] { return decode(bytes, pixels); }));
    // The first request for a key always returns null; the picture appears on a later paint after
    // decoded().
    return {};
}

// ---- model

int RmGroupListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant RmGroupListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tiles.size())
        return {};
    const RmGroupTile &t = m_tiles.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownName(t.name);
    case Qt::AccessibleTextRole:
        // Name, meta line and pill text joined by full-width commas.
        return QString(shownName(t.name) + u"，"_s + metaOf(t) + u"，"_s + pillOf(t));
    default:
        return {};
    }
}

// Compares optionals, so passing nullopt finds the first tile without an id, the new group's.
int RmGroupListModel::rowOf(std::optional<qint64> id) const
{
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        if (m_tiles.at(i).id == id)
            return int(i);
    return -1;
}

void RmGroupListModel::setTiles(const QList<RmGroupTile> &tiles)
{
    // An unchanged sequence of ids and unsaved flags means in-place updates; any other change
    // resets the model. For example a rename keeps the order and signals one row, while adding a
    // group resets.
    bool sameOrder = tiles.size() == m_tiles.size();
    for (qsizetype i = 0; sameOrder && i < tiles.size(); ++i)
        sameOrder = tiles.at(i).id == m_tiles.at(i).id && tiles.at(i).unsaved == m_tiles.at(i).unsaved;
    if (!sameOrder) {
        beginResetModel();
        m_tiles = tiles;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        // Tiles that paint alike keep their stored record and signal nothing, so views do not
        // repaint them.
        if (tiles.at(i).paintsAlike(m_tiles.at(i)))
            continue;
        m_tiles[i] = tiles.at(i);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

// ---- delegate

void paintRmStar(QPainter &p, const QRectF &box, const QColor &color)
{
    const QPointF c = box.center();
    // Ten vertices alternate between the outer radius and 0.45 of it, starting straight up and
    // stepping 36 degrees, giving a five-pointed star; every point is moved down by 6% of the
    // outer radius.
    const double outer = std::min(box.width(), box.height()) / 2.0;
    const double inner = outer * 0.45;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + 0.06 * outer + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.restore();
}

RmGroupTileDelegate::RmGroupTileDelegate(RmThumbDecoder *decoder, QObject *parent)
    : QStyledItemDelegate(parent), m_decoder(decoder)
{
}

QSize RmGroupTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every tile is kHeight tall and as wide as the view, which matches the view's uniform item
    // sizes.
    return {option.rect.width(), kHeight};
}

QRectF RmGroupTileDelegate::thumbRect(const QRect &tile, const RmGroupTile &t)
{
    // The thumbnail height follows the first page's height scaled to kThumbWidth against
    // kRichMenuWidth and rounded; a tile without pages uses a fixed height of 1686.
    const int h = t.firstPage ? richMenuHeight(t.firstPage->size) : 1686;
    const double height = double(kThumbWidth) * h / kRichMenuWidth;
    return {tile.left() + kPadX + 0.5, tile.top() + kPadY + 2.5, kThumbWidth - 1.0, std::round(height) - 1.0};
}

namespace {

// The title line's pieces: the elided name, then the star, then the dot.
struct TitleLine
{
    QString name;
    QRect nameBox;
    QRect star;
    QRect dot;
};

TitleLine titleLine(const QRect &tile, const RmGroupTile &t)
{
    const Faces &f = faces();
    const int x = tile.left() + RmGroupTileDelegate::kPadX + RmGroupTileDelegate::kThumbWidth + kGap;
    const int right = tile.right() - RmGroupTileDelegate::kPadX;
    // Room is kept for the marks, 20 for the star and 15 for the dot, and the name is elided to
    // what remains, never less than zero.
    const int marks = (t.isDefault ? kStar + 6 : 0) + (t.dirty ? kDot + 8 : 0);
    const int room = std::max(0, right - x - marks);
    TitleLine line;
    line.name = f.titleMetrics.elidedText(shownName(t.name), Qt::ElideRight, room);
    const int width = f.titleMetrics.horizontalAdvance(line.name);
    const int y = tile.top() + kPadY;
    // The name box spans the whole room, but the marks follow the name's drawn width plus 6, so a
    // short name has its star right after it.
    line.nameBox = QRect(x, y, room, kTitleLine);
    int at = x + width + 6;
    if (t.isDefault) {
        line.star = QRect(at, y + (kTitleLine - kStar) / 2, kStar, kStar);
        at += kStar + 6;
    }
    if (t.dirty)
        line.dot = QRect(at + 1, y + (kTitleLine - kDot) / 2, kDot, kDot);
    return line;
}

} // namespace

QRect RmGroupTileDelegate::starRect(const QRect &tile, const RmGroupTile &t)
{
    // starRect and dotRect rerun the paint layout, so hit tests match what was drawn; an absent
    // mark gives an empty rectangle.
    return titleLine(tile, t).star;
}

QRect RmGroupTileDelegate::dotRect(const QRect &tile, const RmGroupTile &t)
{
    return titleLine(tile, t).dot;
}

void RmGroupTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RmGroupListModel *>(index.model());
    if (!model || index.row() >= model->tiles().size())
        return;
    const RmGroupTile &t = model->tiles().at(index.row());
    const auto &tk = AppTheme::tokens();
    const auto &scheme = AppTheme::scheme();
    const QRect r = option.rect;
    const auto *view = qobject_cast<const RmGroupListView *>(option.widget);
    // A busy list paints like a disabled one: no hover fill and no focus ring.
    const bool enabled = (option.state & QStyle::State_Enabled) && !(view && view->busy());
    const bool hover = enabled && (option.state & QStyle::State_MouseOver);
    QPainter &p = *painter;
    p.save();
    if (t.selected)
        p.fillRect(r, tk.selected);
    else if (hover)
        p.fillRect(r, tk.hover);
    if (t.selected) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        // The bar is 3 px wide, inset 10 px top and bottom; the rounded rectangle is widened 3 px
        // to the left and clipped back, so only its right corners show rounded.
        const QRectF b(r.left(), r.top() + 10, 3, std::max(0, r.height() - 20));
        bar.addRoundedRect(b.adjusted(-3, 0, 0, 0), 3, 3);
        p.save();
        p.setClipRect(b);
        p.fillPath(bar, scheme.primary);
        p.restore();
    }
    if ((option.state & QStyle::State_HasFocus) && enabled) {
        p.setPen(QPen(tk.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }

    const QRectF thumb = thumbRect(r, t);
    QImage picture;
    // The thumbnail is requested in device pixels; for example a thumb 100.5 wide at ratio 1.5
    // asks for ceil(150.75) = 151 pixels.
    if (t.picture && t.firstPage && m_decoder) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QSize pixels(int(std::ceil(thumb.width() * dpr)), int(std::ceil(thumb.height() * dpr)));
        picture = m_decoder->image(*t.firstPage, *t.picture, pixels);
    }
    // While a decode runs the picture is null and only the page outline is passed.
    paintRichMenuThumb(p, thumb, t.firstPage, picture);

    const Faces &f = faces();
    const TitleLine line = titleLine(r, t);
    p.setFont(f.title);
    p.setPen(scheme.onSurface);
    p.drawText(line.nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.name);
    if (!line.star.isEmpty())
        paintRmStar(p, line.star, tk.groupColor(u"line"_s).color);
    if (!line.dot.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk.warning);
        p.drawEllipse(line.dot);
    }

    const int x = line.nameBox.left();
    const int width = std::max(0, r.right() - kPadX - x);
    // The meta line starts 2 px below the name box and the pill 4 px below the meta line.
    int y = line.nameBox.bottom() + 1 + 2;
    p.setFont(f.meta);
    p.setPen(tk.textFaint);
    p.drawText(QRect(x, y, width, kMetaLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               f.metaMetrics.elidedText(metaOf(t), Qt::ElideRight, width));
    y += kMetaLine + 4;
    const QString pill = pillOf(t);
    const QSize size = kit::StatusPill::pillSize(pill, false, true);
    kit::StatusPill::paintPill(&p, QRectF(x, y, size.width(), size.height()), pill, toneOf(t), std::nullopt, true);
    p.restore();
}

bool RmGroupTileDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const auto *model = qobject_cast<const RmGroupListModel *>(index.model());
    if (!event || !model || index.row() >= model->tiles().size())
        return false;
    const RmGroupTile &t = model->tiles().at(index.row());
    QString tip;
    // The hit areas grow by 3 px around the star and 4 px around the dot.
    if (starRect(option.rect, t).adjusted(-3, -3, 3, 3).contains(event->pos()))
        tip = u"所有顧客目前看到的選單"_s;
    else if (dotRect(option.rect, t).adjusted(-4, -4, 4, 4).contains(event->pos()))
        tip = u"有未儲存的修改"_s;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        // Returning true with no tip hides any shown tooltip and keeps the base class from showing
        // one elsewhere on the tile.
        return true;
    }
    QToolTip::showText(event->globalPos(), kit::plainToolTip(tip), view);
    return true;
}

// ---- view

RmGroupListView::RmGroupListView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view keeps no selection; the highlight comes from each tile's selected flag set by
    // rmGroupTiles.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    // Hover on the viewport lets the delegate see State_MouseOver.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
}

void RmGroupListView::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // A busy list shows the plain arrow instead of the pointing hand.
    viewport()->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}

void RmGroupListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Enter, Return and Space are always accepted, even when busy or with no current row, so
        // the base view never handles them.
        if (!m_busy && currentIndex().isValid())
            Q_EMIT tileActivated(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RmGroupListView::mousePressEvent(QMouseEvent *event)
{
    // Presses and moves are swallowed while busy, so the current index does not change.
    if (m_busy) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void RmGroupListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_busy) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void RmGroupListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class always sees the release; activation happens on release of the left button
    // over a row, and only when not busy.
    QListView::mouseReleaseEvent(event);
    if (m_busy || event->button() != Qt::LeftButton)
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid())
        Q_EMIT tileActivated(at.row());
}

// ---- pane

RmGroupListPane::RmGroupListPane(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    m_decoder = new RmThumbDecoder(this);
    m_model = new RmGroupListModel(this);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *head = new QWidget(this);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(kit::Callout::kRadius + 8, 14, 16, 10);
    headRow->setSpacing(8);
    auto *title = new kit::Text(u"我的選單"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, head);
    title->setTextStyle(theme::TextStyle::titleSmall, 0, 600);
    m_count = new kit::Text(u"0"_s, theme::TextStyle::labelMedium, [] { return AppTheme::tokens().textFaint; }, head);
    m_count->setObjectName(u"rmGroupCount"_s);
    headRow->addWidget(title);
    headRow->addWidget(m_count);
    headRow->addStretch(1);
    col->addWidget(head);

    m_error = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_error->setObjectName(u"rmReloadError"_s);
    m_errorBox = new QWidget(this);
    auto *errorRow = new QVBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 0, 12, 10);
    errorRow->addWidget(m_error);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    m_stack = new QStackedWidget(this);
    m_view = new RmGroupListView(m_stack);
    m_view->setObjectName(u"rmGroupList"_s);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RmGroupTileDelegate(m_decoder, m_view));
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_view, &RmGroupListView::tileActivated, this, &RmGroupListPane::tileActivated);
    // Only the tiles showing that picture repaint, not the whole list.
    connect(m_decoder, &RmThumbDecoder::decoded, m_view, [this](const QString &pictureKey) {
        const QList<RmGroupTile> &tiles = m_model->tiles();
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const RmGroupTile &t = tiles.at(i);
            if (t.picture && t.firstPage && RmThumbDecoder::keyOf(*t.firstPage, *t.picture) == pictureKey)
                m_view->update(m_model->index(int(i)));
        }
    });
    kit::EmptyState::Options o;
    o.compact = true;
    m_empty = new kit::EmptyState(kit::Icon::grid, u"還沒有圖文選單"_s, u"按「新增選單」選一個版型開始。"_s, o, m_stack);
    m_empty->setObjectName(u"rmListEmpty"_s);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    col->addWidget(m_stack, 1);

    // Footer: the star's meaning.
    auto *foot = new QWidget(this);
    foot->setObjectName(u"rmListFooter"_s);
    auto *footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(16, 10, 16, 12);
    footRow->setSpacing(6);
    struct Star : QWidget
    {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            paintRmStar(p, QRectF(rect()), AppTheme::tokens().groupColor(u"line"_s).color);
        }
    };
    auto *star = new Star(foot);
    star->setFixedSize(13, 13);
    footRow->addWidget(star, 0, Qt::AlignVCenter);
    footRow->addWidget(new kit::Text(u"使用中＝所有顧客目前看到的選單"_s, theme::TextStyle::bodySmall,
                                     [] { return AppTheme::tokens().textFaint; }, foot),
                       1);
    struct TopRule : QWidget
    {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.fillRect(QRect(0, 0, width(), 1), AppTheme::tokens().border);
        }
    };
    auto *footHost = new TopRule(this);
    auto *footCol = new QVBoxLayout(footHost);
    footCol->setContentsMargins(0, 1, 0, 0);
    footCol->addWidget(foot);
    col->addWidget(footHost);
    // Starts with no tiles, so the count reads 0 and the empty state shows.
    setTiles({});
}

void RmGroupListPane::setTiles(const QList<RmGroupTile> &tiles)
{
    m_model->setTiles(tiles);
    // The count includes the new group's unsaved tile.
    m_count->setText(QString::number(tiles.size()));
    m_stack->setCurrentWidget(tiles.isEmpty() ? static_cast<QWidget *>(m_empty) : m_view);
}

bool RmGroupListPane::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void RmGroupListPane::setLoadError(const std::optional<QString> &error)
{
    // The text changes only with an error; clearing hides the box and leaves the old message in
    // place.
    if (error)
        m_error->setMessage(u"更新失敗："_s + *error);
    m_errorBox->setVisible(error.has_value());
}

void RmGroupListPane::setBusy(bool busy)
{
    m_view->setBusy(busy);
}

} // namespace richmenu
