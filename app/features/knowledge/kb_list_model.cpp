/*
 * Backs the knowledge-base list. KbListModel copies the store's documents, builds a lower-cased
 * search text for each and an index sorted newest update first, then filters that index by on/off
 * state and search into the visible rows. It reloads on every store change and resets only when
 * the visible rows differ; otherwise it just signals changed data. KbDocDelegate paints each row
 * in columns computed by columns() and uses the same columns to hit-test clicks and tooltips,
 * sending menu, toggle or open requests with the visible row number.
 */
#include "features/knowledge/kb_list_model.h"

#include "features/ai/data/ai_stores.h"
#include "models/kb_files.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_format.h"
#include "widgets/common/format.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/knowledge/kb_doc_icon.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::KbDoc;

namespace widgets {

namespace {

// Recency key: a missing or non-positive timestamp counts as 0, so undated documents sort last.
qint64 updatedKey(const KbDoc &doc)
{
    return doc.updatedAt && *doc.updatedAt > 0 ? *doc.updatedAt : 0;
}

// Compares only order and ids; edited titles or content with the same ids still count as the same
// list.
bool sameIds(const QList<KbDoc> &a, const QList<KbDoc> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

} // namespace

// ---- model

KbListModel::KbListModel(core::KbStore *store, QObject *parent) : QAbstractListModel(parent), m_store(store)
{
    // Without a store the model stays empty, because refresh then reads an empty list.
    if (m_store)
        connect(m_store, &core::KbStore::changed, this, &KbListModel::refresh);
    refresh();
}

int KbListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// m_rows holds indexes into m_docs, so a visible row maps to its document in two steps; rows out
// of range give null.
const KbDoc *KbListModel::docAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return &m_docs[m_rows[size_t(row)]];
}

// Linear search over the visible rows only; -1 when the id is absent or filtered out.
int KbListModel::rowOf(qint64 id) const
{
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_docs[m_rows[r]].id == id)
            return int(r);
    }
    return -1;
}

// Only column 0 has data. An empty title shows as （未命名） for both display and accessibility, and
// SwitchingRole is true for every row while the list is busy.
QVariant KbListModel::data(const QModelIndex &index, int role) const
{
    const KbDoc *doc = docAt(index.row());
    if (!doc || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return doc->title.isEmpty() ? u"（未命名）"_s : doc->title;
    case DocIdRole:
        return doc->id;
    case SwitchingRole:
        return m_busy || m_switching.contains(doc->id);
    default:
        return {};
    }
}

void KbListModel::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

void KbListModel::setSearch(const QString &search)
{
    // The needle is trimmed and lower-cased here so refilter can match it directly against the
    // lower-cased haystacks.
    const QString needle = search.trimmed().toLower();
    if (needle == m_search)
        return;
    m_search = needle;
    refilter();
}

// Only SwitchingRole changes, so all visible rows repaint without a reset.
void KbListModel::setSwitching(const QSet<qint64> &ids)
{
    if (ids == m_switching)
        return;
    m_switching = ids;
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SwitchingRole});
}

void KbListModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SwitchingRole});
}

void KbListModel::refresh()
{
    const QList<KbDoc> docs = m_store ? m_store->docs() : QList<KbDoc>();
    const bool sameList = sameIds(docs, m_docs);
    m_docs = docs;
    reindex();
    if (sameList) {
        // The same documents: keep rows that stay put, reset when the
        // filter or the order moves them.
        refilter();
        return;
    }
    // Clearing m_rows inside a reset makes the following refilter compare against an empty list,
    // so a new document set is announced as a reset even when its row indexes match the old ones.
    beginResetModel();
    m_rows.clear();
    endResetModel();
    refilter();
}

// Each haystack joins the lower-cased title, file name and excerpt with newlines; the active count
// includes every document that is not disabled.
void KbListModel::reindex()
{
    m_haystacks.clear();
    m_haystacks.reserve(size_t(m_docs.size()));
    m_activeCount = 0;
    for (const KbDoc &d : std::as_const(m_docs)) {
        m_haystacks.push_back(d.title.toLower() + u'\n' + d.fileName.toLower() + u'\n' + d.excerpt.toLower());
        if (!d.disabled())
            ++m_activeCount;
    }
    // m_sorted lists m_docs indexes newest first; stable_sort keeps the store's order among equal
    // keys, so two undated documents stay in store order at the end.
    m_sorted.resize(size_t(m_docs.size()));
    for (size_t i = 0; i < m_sorted.size(); ++i)
        m_sorted[i] = int(i);
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [this](int a, int b) { return updatedKey(m_docs[a]) > updatedKey(m_docs[b]); });
}

// Keeps the documents the filter allows whose haystack contains the search; an empty search keeps
// them all. With filter active and search "menu", only enabled documents with "menu" in the title,
// file name or excerpt remain, in any case.
void KbListModel::refilter()
{
    std::vector<int> rows;
    rows.reserve(m_sorted.size());
    for (const int i : m_sorted) {
        const KbDoc &d = m_docs[i];
        if (m_filter == Filter::active && d.disabled())
            continue;
        if (m_filter == Filter::disabled && !d.disabled())
            continue;
        if (!m_search.isEmpty() && !m_haystacks[size_t(i)].contains(m_search))
            continue;
        rows.push_back(i);
    }
    // Identical rows only repaint. Any difference, even a pure reorder, resets the model, and
    // rowsRefreshed fires either way.
    if (rows == m_rows) {
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    Q_EMIT rowsRefreshed();
}

// ---- delegate

namespace {

constexpr int kPadX = theme::space::lg;
constexpr int kIcon = 40;
constexpr int kGap = theme::space::md;
constexpr int kMenu = 32;
constexpr int kToggleW = 34;  // the switch at 85 %
constexpr int kToggleH = 20;
constexpr int kToggleCol = 64;
constexpr int kCharsCol = 72;
constexpr int kUpdatedCol = 92;
constexpr double kTitleSize = theme::fontSize::compact;
constexpr double kSubSize = theme::fontSize::caption;

QFont titleFont()
{
    return theme::font(theme::TextStyle::titleSmall, kTitleSize, 600);
}

QFont subFont()
{
    return theme::font(theme::TextStyle::bodySmall, kSubSize);
}

// Folds runs of whitespace, newlines included, into single spaces so a multi-line excerpt fits on
// one line.
QString collapseBlanks(const QString &text)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    return QString(text).replace(blanks, u" "_s).trimmed();
}

QString sourceLabel(const KbDoc &doc)
{
    if (doc.source != "file"_L1)
        return u"文字"_s;
    return doc.fileName.isEmpty() ? models::KbFileType::label(doc.fileExt()) : doc.fileName;
}

// Draws a 34×20 pill track with a 14-pixel knob inset 3 pixels, on the right when on; a disabled
// switch is drawn at 45% opacity.
void paintToggle(QPainter *p, const QRect &box, bool on, bool enabled)
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    const QRectF track(box.center().x() - kToggleW / 2.0, box.center().y() - kToggleH / 2.0, kToggleW, kToggleH);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(enabled ? 1.0 : 0.45);
    p->setPen(on ? Qt::NoPen : QPen(tokens.borderStrong, 1.2));
    p->setBrush(on ? scheme.primary : tokens.fillMuted);
    p->drawRoundedRect(track, kToggleH / 2.0, kToggleH / 2.0);
    const double knob = kToggleH - 6;
    const double x = on ? track.right() - 3 - knob : track.left() + 3;
    p->setPen(Qt::NoPen);
    p->setBrush(on ? scheme.onPrimary : tokens.textFaint);
    p->drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    p->restore();
}

} // namespace

// Lays columns out from the right edge inward: menu, toggle, then in the full layout updated and
// character count. The text gets what is left beside the icon, never a negative width. Compact
// rows give the text 92 + 72 pixels plus kGap more. The +1 terms are needed because QRect::right()
// is the last pixel inside.
KbDocDelegate::Columns KbDocDelegate::columns(const QRect &row, bool compact)
{
    Columns c;
    const int cy = row.center().y();
    c.icon = QRect(row.left() + kPadX, cy - kIcon / 2 + 1, kIcon, kIcon);
    int right = row.right() - theme::space::sm;
    c.menu = QRect(right - kMenu + 1, cy - kMenu / 2 + 1, kMenu, kMenu);
    right = c.menu.left() - theme::space::xs;
    c.toggle = QRect(right - kToggleCol + 1, row.top(), kToggleCol, row.height());
    right = c.toggle.left();
    if (!compact) {
        c.updated = QRect(right - kUpdatedCol + 1, row.top(), kUpdatedCol, row.height());
        right = c.updated.left();
        c.chars = QRect(right - kCharsCol + 1, row.top(), kCharsCol, row.height());
        right = c.chars.left() - kGap;
    }
    const int left = c.icon.right() + 1 + kGap;
    c.text = QRect(left, row.top(), std::max(0, right - left), row.height());
    return c;
}

KbDocDelegate::KbDocDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Compact rows have no figure columns, so the count and age join the source label.
QString KbDocDelegate::subtitle(const KbDoc &doc, bool compact)
{
    QString out = sourceLabel(doc);
    if (compact)
        return out + u"・"_s + kit::fmtInt(double(doc.chars)) + u" 字・"_s + fmtAgo(doc.updatedAt);
    return out;
}

QSize KbDocDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void KbDocDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const KbListModel *>(index.model());
    const KbDoc *doc = model ? model->docAt(index.row()) : nullptr;
    if (!doc)
        return;
    const auto &tokens = theme::AppTheme::tokens();
    const auto &scheme = theme::AppTheme::scheme();
    const QRect row = option.rect;
    // The last row draws no bottom divider, and a busy list shows no hover.
    const bool last = index.row() == model->rowCount() - 1;
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool locked = index.data(KbListModel::SwitchingRole).toBool();
    p->save();
    if (hover && !model->busy())
        p->fillRect(row, tokens.hover);
    if (!last)
        p->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), tokens.border);

    const Columns c = columns(row, m_compact);
    paintKbDocIcon(p, QRectF(c.icon), doc->source == "file"_L1, doc->fileExt(), doc->disabled());

    // Title line, with the "已停用" pill after it.
    const QFont tf = titleFont();
    const QFontMetrics tfm(tf);
    const int titleTop = row.center().y() - tfm.height() - 1;
    QRect titleBox(c.text.left(), titleTop, c.text.width(), tfm.height());
    const QString pillLabel = u"已停用"_s;
    const QSize pill = doc->disabled() ? kit::StatusPill::pillSize(pillLabel, false, false) : QSize();
    // When the document is disabled, the pill and its gap come off the title's width, so the pill
    // follows the elided title without overlapping it.
    int titleWidth = titleBox.width() - (doc->disabled() ? pill.width() + theme::space::sm : 0);
    const QString title = doc->title.isEmpty() ? u"（未命名）"_s : doc->title;
    const QString shownTitle = tfm.elidedText(title, Qt::ElideRight, std::max(0, titleWidth));
    p->setFont(tf);
    p->setPen(doc->disabled() ? tokens.textFaint : scheme.onSurface);
    p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    if (doc->disabled()) {
        const int x = titleBox.left() + tfm.horizontalAdvance(shownTitle) + theme::space::sm;
        const QRectF box(x, titleBox.center().y() - pill.height() / 2.0, pill.width(), pill.height());
        kit::StatusPill::paintPill(p, box, pillLabel, kit::StatusTone::neutral, std::nullopt, false);
    }

    // Subtitle: the source, then the excerpt (full) or figures (compact).
    const QFont sf = subFont();
    const QFontMetrics sfm(sf);
    const QRect subBox(c.text.left(), row.center().y() + 3, c.text.width(), sfm.height());
    p->setFont(sf);
    const QString lead = subtitle(*doc, m_compact);
    const QString excerpt = m_compact ? QString() : collapseBlanks(doc->excerpt);
    if (excerpt.isEmpty()) {
        p->setPen(scheme.onSurfaceVariant);
        p->drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter, sfm.elidedText(lead, Qt::ElideRight, subBox.width()));
    } else {
        const QString shownLead = sfm.elidedText(lead, Qt::ElideRight, subBox.width());
        p->setPen(scheme.onSurfaceVariant);
        p->drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter, shownLead);
        // Lead and excerpt are drawn separately so each can have its own colour; the excerpt
        // starts one ideographic space after the lead, and only if room is left.
        const int used = sfm.horizontalAdvance(shownLead + QChar(0x3000));
        if (used < subBox.width()) {
            const QRect rest(subBox.left() + used, subBox.top(), subBox.width() - used, subBox.height());
            p->setPen(tokens.textFaint);
            p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, sfm.elidedText(excerpt, Qt::ElideRight, rest.width()));
        }
    }

    if (!m_compact) {
        p->setFont(sf);
        p->setPen(scheme.onSurfaceVariant);
        p->drawText(c.chars, Qt::AlignRight | Qt::AlignVCenter, kit::fmtInt(double(doc->chars)));
        p->setFont(sf);
        p->drawText(c.updated.adjusted(theme::space::lg, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    fmtAgo(doc->updatedAt));
    }

    // The switch shows on for enabled documents and is greyed while its row is switching or the
    // list is busy.
    paintToggle(p, c.toggle, !doc->disabled(), !locked);
    kit::paintIcon(p, QRectF(c.menu).adjusted(6, 6, -6, -6), kit::Icon::kbMore, scheme.onSurfaceVariant);
    p->restore();
}

// Handles only left-button releases inside the row: the hit column picks the signal, any other
// spot opens the document, and returning true marks the release as handled.
bool KbDocDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    const Columns c = columns(option.rect, m_compact);
    const QPoint at = mouse->position().toPoint();
    if (c.menu.contains(at))
        Q_EMIT menuRequested(index.row(), mouse->globalPosition().toPoint());
    else if (c.toggle.contains(at))
        Q_EMIT toggleRequested(index.row());
    else
        Q_EMIT openRequested(index.row());
    return true;
}

// Tooltips follow the same columns: the toggle state on the switch, a hint on the menu, the
// created and updated times on the lower half of the text, and for disabled documents a note on
// the upper half. An empty tip hides any tooltip that is showing.
bool KbDocDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    const auto *model = qobject_cast<const KbListModel *>(index.model());
    const KbDoc *doc = model ? model->docAt(index.row()) : nullptr;
    if (!doc || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Columns c = columns(option.rect, m_compact);
    QString tip;
    if (c.toggle.contains(event->pos()))
        tip = doc->disabled() ? u"已停用（點一下啟用）"_s : u"啟用中（點一下停用）"_s;
    else if (c.menu.contains(event->pos()))
        tip = u"更多動作"_s;
    else if (c.text.contains(event->pos()) && event->pos().y() > option.rect.center().y())
        tip = u"建立 "_s + fmtUnix(doc->createdAt) + u"\n更新 "_s + fmtUnix(doc->updatedAt);
    else if (doc->disabled() && c.text.contains(event->pos()))
        tip = u"AI 不會參考這份文件"_s;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), kit::plainToolTip(tip), view);
    return true;
}

} // namespace widgets
