/*
 * Builds a search overlay for a window. PaletteIndex turns the visible navigation entries and the
 * given actions into items, each with lowercased search texts. PaletteModel exposes the subset
 * that matches the current query and tracks which row is selected, and PaletteDelegate paints each
 * row from the model's roles. CommandPalette covers the whole window and paints a picture of the
 * window's other children under a scrim. It routes keys from its search field into selection,
 * running and closing, and place(t) both lays out the panel and drives the opening fade and scale
 * from 0 to 1. showCommandPalette returns the palette already visible on a window rather than
 * opening a second one.
 */
#include "widgets/shell/command_palette.h"

#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/marks.h"
#include "widgets/common/shadow.h"
#include "widgets/common/text.h"
#include "widgets/common/tokens.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace widgets {

namespace {

// scrollToSelected computes row positions as index times kRow, which only holds while every row is
// exactly the delegate's fixed height.
constexpr int kRow = PaletteDelegate::kRowHeight;
// The header and footer heights are shared by the fixed-height rows, the divider lines Panel
// paints and the height sum in place().
constexpr int kHeaderHeight = 60;
constexpr int kFooterHeight = 44;
constexpr int kListPad = 8;
// Smallest gap kept between the panel and each window edge, both for width and height in place().
constexpr int kEdge = 24;
constexpr int kRadius = theme::radius::panel;

// The modifier's name as the footer shows it ("Ctrl" on Windows).
QString modifierName()
{
    // Every '+' is removed so the result is the bare modifier name, which the footer shows as its
    // own key cap beside "1–9".
    QString m = core::kbd(u"⌘"_s);
    m.remove(u'+');
    return m;
}

// The panel: raised surface with rounded corners and a thin border; the
// footer strip is painted here too, so its corners follow the panel's.
class Panel : public QWidget
{
public:
    explicit Panel(QWidget *parent) : QWidget(parent) { setObjectName(u"paletteBox"_s); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1px border stroke on pixel centres, so it stays crisp and
        // is not cut by the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, kRadius, kRadius);
        p.fillPath(path, currentTokens().surfaceRaised);
        p.save();
        // Clipping to the rounded path keeps the footer fill and both divider lines inside the
        // rounded corners.
        p.setClipPath(path);
        const double footerTop = height() - kFooterHeight;
        // Only light themes tint the footer strip; dark themes keep the raised surface colour
        // there.
        if (!currentTokens().dark)
            p.fillRect(QRectF(0, footerTop, width(), kFooterHeight), theme::argb(theme::fixed::paletteFooterLight));
        p.fillRect(QRectF(0, footerTop, width(), 1), currentTokens().border);
        // Divider under the search row; the search row's 1px bottom margin keeps its widgets off
        // this line, as the footer's top margin does for the line above.
        p.fillRect(QRectF(0, kHeaderHeight - 1, width(), 1), currentTokens().border);
        p.restore();
        // The border is stroked after restore() drops the clip, so it draws over the fills and its
        // outer half is not clipped.
        p.setPen(QPen(currentTokens().border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
};

// Key caps followed by a word, for the footer.
QWidget *footerHint(const QStringList &keys, const QString &word, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xsSm);
    row->addWidget(new kit::KbdHint(keys, false, w));
    auto *t = new kit::Text(word, theme::TextStyle::bodySmall, theme::Role::textFaint, w);
    t->setTextStyle(theme::TextStyle::bodySmall, theme::fontSize::caption);
    row->addWidget(t);
    return w;
}

} // namespace

// --- index ---

PaletteIndex::PaletteIndex(const QList<PaletteAction> &actions, const QHash<QString, qint64> &badges,
                           const core::NavView &view, const std::function<void(const QString &)> &go,
                           bool shortcutHints)
{
    // The first visible entry of each of the first nine visible groups carries its shortcut.
    QHash<QString, QString> hints;
    // Hints stop after nine groups, or at once when shortcutHints is false. A group whose firstOf
    // gives no id still uses up its number: if the third group has no entry, no entry shows the
    // "3" shortcut.
    const QList<core::NavGroup> groups = view.groups();
    for (qsizetype i = 0; shortcutHints && i < groups.size() && i < 9; ++i)
        if (const auto id = view.firstOf(i))
            hints.insert(*id, core::kbd(u"⌘"_s + QString::number(i + 1)));
    // Entries are appended first in view order and actions after them. match() returns indices in
    // ascending order, so results always keep this order.
    for (const core::NavEntry &e : view.entries()) {
        const auto group = core::AppNavRegistry::groupOf(e);
        const QString groupLabel = group ? group->label : QString();
        PaletteItem item;
        item.title = e.label;
        item.subtitle = groupLabel + u" · "_s + e.description;
        item.icon = kit::iconByName(e.icon);
        item.tintKey = e.id;
        item.count = badges.value(e.id, 0);
        if (hints.contains(e.id))
            item.keyHint = hints.value(e.id);
        const QString id = e.id;
        // The lambda holds its own copies of go and id, so the operation stays usable apart from
        // the entry; an empty go makes it do nothing.
        item.operation = [go, id] {
            if (go)
                go(id);
        };
        // Label, group label, description, id and keywords are all lowercased once here, so
        // match() only has to lowercase the query.
        QStringList texts{e.label, groupLabel, e.description, e.id};
        texts += e.keywords;
        for (QString &t : texts)
            t = t.toLower();
        m_items.append(item);
        m_texts.append(texts);
    }
    for (const PaletteAction &a : actions) {
        PaletteItem item;
        item.title = a.label;
        // Actions set no tint key, so the delegate paints them on the muted chip rather than a
        // group colour.
        item.subtitle = u"動作"_s;
        item.icon = a.icon;
        item.operation = a.operation;
        QStringList texts{a.label};
        texts += a.keywords;
        for (QString &t : texts)
            t = t.toLower();
        m_items.append(item);
        m_texts.append(texts);
    }
}

QList<int> PaletteIndex::match(const QString &text) const
{
    // A query that is empty or all whitespace returns every item. Otherwise an item matches when
    // any one of its texts contains the query as a substring: "  Hours " becomes "hours" and
    // matches a keyword like "opening hours".
    const QString query = text.trimmed().toLower();
    QList<int> rows;
    rows.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i) {
        if (query.isEmpty()) {
            rows.append(i);
            continue;
        }
        for (const QString &t : m_texts.at(i)) {
            if (t.contains(query)) {
                rows.append(i);
                break;
            }
        }
    }
    return rows;
}

// --- model ---

PaletteModel::PaletteModel(const PaletteIndex *index, QObject *parent) : QAbstractListModel(parent), m_index(index) {}

// The model is reset wholesale and the selection is left alone; refilter() clamps it to the new
// row count afterwards.
void PaletteModel::setRows(const QList<int> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// The row is stored even when out of range, for example 0 on an empty list. dataChanged is emitted
// only for in-range rows, so only the old and new selected rows repaint.
void PaletteModel::setSelected(int row)
{
    const int old = m_selected;
    m_selected = row;
    if (old != row && old >= 0 && old < m_rows.size())
        Q_EMIT dataChanged(index(old), index(old), {SelectedRole});
    if (row >= 0 && row < m_rows.size())
        Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
}

int PaletteModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PaletteModel::data(const QModelIndex &index, int role) const
{
    // Indices past the current row list yield no data rather than reading a stale item.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PaletteItem &item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title;
    case SubtitleRole:
        return item.subtitle;
    case CountRole:
        return item.count;
    case KeyHintRole:
        // Absent hints and tints come back as invalid QVariants; the delegate tests isValid() to
        // skip painting them.
        return item.keyHint ? QVariant(*item.keyHint) : QVariant();
    case TintRole:
        return item.tintKey ? QVariant(*item.tintKey) : QVariant();
    case IconRole:
        // The icon travels as an int, and the delegate casts it back to Icon.
        return int(item.icon);
    case SelectedRole:
        // Selection comes from m_selected rather than from the item, so moving it needs no item
        // change.
        return index.row() == m_selected;
    default:
        return {};
    }
}

// --- delegate ---

QSize PaletteDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The 200px width is nominal: the horizontal scroll bar is off and paint() elides text to the
    // rectangle it is given.
    return {200, kRowHeight};
}

void PaletteDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto &s = theme::AppTheme::scheme();
    // The horizontal kListPad inset leaves a margin around the rounded selection highlight.
    const QRectF r = QRectF(option.rect).adjusted(kListPad, 0, -kListPad, 0);
    const bool selected = index.data(PaletteModel::SelectedRole).toBool();
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().selected);
        p.drawRoundedRect(r, theme::radius::control, theme::radius::control);
    }
    const Icon icon = Icon(index.data(PaletteModel::IconRole).toInt());
    // The 34px icon chip sits 10px from the row's left and is centred vertically.
    const QRectF chip(r.left() + 10, r.center().y() - 17, 34, 34);
    const QVariant tint = index.data(PaletteModel::TintRole);
    if (tint.isValid()) {
        const theme::GroupTint g = currentTokens().groupColor(tint.toString());
        kit::IconChip::paint(&p, chip, icon, {g.color, g.soft}, false);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().fillMuted);
        p.drawRoundedRect(chip, theme::radius::control, theme::radius::control);
        kit::paintIcon(&p, QRectF(chip.center().x() - theme::size::iconMedium / 2.0, chip.center().y() - theme::size::iconMedium / 2.0, theme::size::iconMedium, theme::size::iconMedium), icon, s.onSurfaceVariant);
    }
    // Trailing marks are laid out right to left: the return icon (selected rows only), then the
    // key hint, then the count badge. Each one subtracts its width plus spacing from right, and
    // the title and subtitle get whatever is left.
    double right = r.right() - theme::space::md;
    if (selected) {
        kit::paintIcon(&p, QRectF(right - theme::size::iconMedium, r.center().y() - theme::size::iconMedium / 2.0, theme::size::iconMedium, theme::size::iconMedium), Icon::keyboardReturn, s.primary);
        right -= theme::size::iconMedium + theme::space::smMd;
    }
    const QVariant hint = index.data(PaletteModel::KeyHintRole);
    if (hint.isValid()) {
        // The stored hint splits on '+' into separate key caps, so a hint of the form "A+B" paints
        // two caps.
        const QStringList keys = hint.toString().split(u'+', Qt::SkipEmptyParts);
        const double w = kit::KbdHint::keysWidth(keys);
        kit::KbdHint::paintKeys(&p, QRectF(right - w, r.top(), w, r.height()), keys, false);
        right -= w + theme::space::smMd;
    }
    const qint64 count = index.data(PaletteModel::CountRole).toLongLong();
    if (count > 0) {
        const QSize b = kit::CountBadge::badgeSize(count);
        kit::CountBadge::paintBadge(&p, QRectF(right - b.width(), r.center().y() - b.height() / 2.0, b.width(), b.height()),
                                    count, currentTokens().badge);
        right -= b.width() + theme::space::smMd;
    }
    const double x = chip.right() + theme::space::md;
    // The width is clamped at zero, so a row crowded by hint and badge elides its text away
    // instead of using a negative width.
    const double w = std::max(0.0, right - x);
    p.setPen(s.onSurface);
    p.setFont(theme::font(theme::TextStyle::bodyMedium, theme::fontSize::compact, 600));
    p.drawText(QRectF(x, r.top() + 9, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(w)));
    p.setPen(currentTokens().textFaint);
    p.setFont(theme::font(theme::TextStyle::bodySmall, theme::fontSize::caption));
    p.drawText(QRectF(x, r.top() + 29, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(index.data(PaletteModel::SubtitleRole).toString(), Qt::ElideRight, int(w)));
    p.restore();
}

// --- palette ---

CommandPalette::CommandPalette(QWidget *window, const QList<PaletteAction> &actions,
                               const QHash<QString, qint64> &badges, const core::NavView &view,
                               const std::function<void(const QString &)> &go, bool shortcutHints)
    : QWidget(window), m_index(actions, badges, view, go, shortcutHints)
{
    setObjectName(u"commandPalette"_s);
    setAccessibleName(u"關閉"_s);
    // close() destroys the palette, which is why run() copies the operation out before closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Neither the overlay nor the list takes focus, so keys keep reaching the search field, whose
    // filter handles navigation.
    setFocusPolicy(Qt::NoFocus);
    // The model points at m_index, a member, so the index lives exactly as long as the palette.
    m_model = new PaletteModel(&m_index, this);

    m_panel = new Panel(this);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildSearchRow());
    column->addWidget(buildList(), 1);
    // The list and the empty state share the stretch; refilter() keeps only one of them visible.
    column->addWidget(buildEmptyState(), 1);
    m_empty->hide();
    column->addWidget(buildFooter(shortcutHints));

    // Each edit moves the selection back to the first row before refiltering, so a new query
    // starts at its top result.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_model->setSelected(0);
        refilter();
    });

    // The shell under the scrim is drawn from a picture taken as the palette
    // opens, so a keystroke repaints only the panel, never the shell.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Watching the window lets the overlay follow its size and retake the backdrop when it
    // resizes.
    window->installEventFilter(this);
    setGeometry(window->rect());
    takeBackdrop();
    refilter();

    // The opacity effect starts at 0 and place(0) shrinks the panel to 98% before show(), so the
    // first frame is the animation's start.
    prepareOpening();
    // A theme change reapplies the search field's colours and font. It retakes the backdrop only
    // if one was already taken, since the old picture holds the old theme's colours.
    theme::whenThemeChanges(this, [this] {
        QPalette pal = m_search->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, theme::AppTheme::scheme().onSurface);
        pal.setColor(QPalette::PlaceholderText, currentTokens().textFaint);
        m_search->setPalette(pal);
        // The style sheet names the size too: a re-polish would drop the font.
        m_search->setStyleSheet(u"QLineEdit { background: transparent; border: none; font-size: 17px; }"_s);
        m_search->setFont(theme::font(theme::TextStyle::bodyLarge, theme::fontSize::paletteSearch));
        if (!m_backdrop.isNull())
            takeBackdrop();
        update();
    });
    place(0);
    raise();
    show();
    m_search->setFocus(Qt::PopupFocusReason);
    // The animation starts only after the palette is shown and the search field has focus.
    m_open->start();
}

QWidget *CommandPalette::buildSearchRow()
{
    auto *top = new QWidget(m_panel);
    top->setFixedHeight(kHeaderHeight);
    auto *topRow = new QHBoxLayout(top);
    // The 1px bottom margin keeps the row off the divider Panel paints at kHeaderHeight - 1.
    topRow->setContentsMargins(theme::space::xl, 0, theme::space::lg, 1);
    topRow->setSpacing(theme::space::md);
    topRow->addWidget(new kit::IconView(Icon::search, 22, [] { return theme::AppTheme::scheme().primary; }, top));
    m_search = new QLineEdit(top);
    m_search->setObjectName(u"paletteSearch"_s);
    m_search->setFrame(false);
    m_search->setPlaceholderText(u"搜尋頁面或動作，例如「營業時間」「知識庫」"_s);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Arrow, Enter and Escape keys pressed in the search field are caught in eventFilter() before
    // the line edit sees them.
    m_search->installEventFilter(this);
    topRow->addWidget(m_search, 1);
    topRow->addWidget(new kit::KbdHint({u"esc"_s}, false, top));
    return top;
}

QWidget *CommandPalette::buildList()
{
    m_listBox = new QWidget(m_panel);
    auto *listColumn = new QVBoxLayout(m_listBox);
    listColumn->setContentsMargins(0, kListPad, 0, kListPad);
    m_list = new QListView(m_listBox);
    m_list->setObjectName(u"paletteList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PaletteDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list takes no focus and keeps no Qt selection; the selected row lives only in the
    // model's SelectedRole.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking makes the view emit entered on hover without a button pressed.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->viewport()->installEventFilter(this);
    // Hover selects without scrolling, so the list does not move under the pointer.
    connect(m_list, &QAbstractItemView::entered, this, [this](const QModelIndex &i) { select(i.row(), false); });
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { run(i.row()); });
    listColumn->addWidget(m_list);
    return m_listBox;
}

// Shown instead of the list when nothing matches.
QWidget *CommandPalette::buildEmptyState()
{
    m_empty = new QWidget(m_panel);
    m_empty->setObjectName(u"paletteEmpty"_s);
    auto *emptyCol = new QVBoxLayout(m_empty);
    emptyCol->setContentsMargins(theme::insets(theme::space::xxl, theme::space::xxlXxxl));
    emptyCol->setSpacing(theme::space::smMd);
    emptyCol->addWidget(new kit::IconView(Icon::searchOff, 32, theme::colorOf(theme::Role::textFaint), m_empty), 0,
                        Qt::AlignHCenter);
    m_emptyLabel = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_empty);
    m_emptyLabel->setAlignment(Qt::AlignHCenter);
    m_emptyLabel->setWordWrap(true);
    emptyCol->addWidget(m_emptyLabel);
    return m_empty;
}

// The keys the palette answers to.
QWidget *CommandPalette::buildFooter(bool shortcutHints)
{
    auto *footer = new QWidget(m_panel);
    footer->setFixedHeight(kFooterHeight);
    auto *foot = new QHBoxLayout(footer);
    // The 1px top margin clears the footer divider painted by Panel.
    foot->setContentsMargins(theme::space::xl, 1, theme::space::xl, 0);
    foot->setSpacing(theme::space::lg);
    foot->addWidget(footerHint({u"↑"_s, u"↓"_s}, u"選擇"_s, footer));
    foot->addWidget(footerHint({u"Enter"_s}, u"前往"_s, footer));
    foot->addStretch(1);
    if (shortcutHints) {
        // The group-key hint appears only when shortcuts are bound, matching the hints
        // PaletteIndex attaches.
        m_groupKeys = footerHint({modifierName(), u"1–9"_s}, u"直接切換群組"_s, footer);
        foot->addWidget(m_groupKeys);
    }
    return footer;
}

// The panel fades and moves in once shown.
void CommandPalette::prepareOpening()
{
    // The animation runs from 0 to 1 over kOpenMs; each value goes through place(), which sets the
    // panel's scale and opacity together.
    m_open = new QVariantAnimation(this);
    m_open->setDuration(kOpenMs);
    m_open->setStartValue(0.0);
    m_open->setEndValue(1.0);
    m_open->setEasingCurve(QEasingCurve::OutCubic);
    auto *fade = new QGraphicsOpacityEffect(m_panel);
    fade->setOpacity(0);
    m_panel->setGraphicsEffect(fade);
    connect(m_open, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toDouble()); });
    // The final place(1) ensures the end state even without a last value, then the effect is
    // removed so the panel paints directly.
    connect(m_open, &QVariantAnimation::finished, this, [this] {
        place(1);
        m_panel->setGraphicsEffect(nullptr);
    });
}

CommandPalette::~CommandPalette() = default;

void CommandPalette::takeBackdrop()
{
    // The picture is sized at the window's device pixel ratio so it stays sharp on high-density
    // screens, and filled with the window colour first.
    QWidget *window = parentWidget();
    const qreal dpr = window->devicePixelRatioF();
    QPixmap picture(window->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(window->palette().color(QPalette::Window));
    QPainter p(&picture);
    for (QObject *child : window->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Skipping the palette keeps it out of its own backdrop; separate top-level windows are
        // not part of this window's surface.
        if (!w || w == this || !w->isVisible() || w->isWindow())
            continue;
        w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    p.end();
    m_backdrop = picture;
    // The same under the full scrim, for every paint after the opening.
    m_dimmed = picture;
    QPainter d(&m_dimmed);
    d.fillRect(QRectF(QPointF(0, 0), QSizeF(window->size())), QColor(0, 0, 0, int(std::round(255 * theme::scrim::palette))));
}

CommandPalette *CommandPalette::of(const QWidget *window)
{
    if (!window)
        return nullptr;
    // Only direct children that are visible count, so a hidden palette on the window is ignored.
    for (auto *p : window->findChildren<CommandPalette *>(Qt::FindDirectChildrenOnly))
        if (p->isVisible())
            return p;
    return nullptr;
}

QString CommandPalette::emptyText() const
{
    // Gives the "nothing found" text only while the empty state is shown, and an empty string
    // otherwise.
    return m_empty->isHidden() ? QString() : m_emptyLabel->text();
}

void CommandPalette::refilter()
{
    const QString text = m_search->text();
    m_model->setRows(m_index.match(text));
    const int rows = m_model->rowCount();
    int sel = m_model->selected();
    // The selection is clamped when the list shrinks: selected 7 with 3 matches becomes 2. With no
    // matches it becomes 0, which setSelected treats as out of range.
    if (sel >= rows)
        sel = std::max(0, rows - 1);
    m_model->setSelected(sel);
    const bool none = rows == 0;
    if (none)
        m_emptyLabel->setText(u"找不到「"_s + text.trimmed() + u"」"_s);
    m_empty->setVisible(none);
    m_listBox->setVisible(!none);
    // place() with the unchanged t resizes the panel for the new row count and repaints only the
    // panel's old and new areas.
    place(m_t);
}

void CommandPalette::select(int row, bool scroll)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_model->setSelected(row);
    if (scroll)
        scrollToSelected();
}

void CommandPalette::scrollToSelected()
{
    QScrollBar *bar = m_list->verticalScrollBar();
    // Scrolls as little as possible: up to the row's top if it is above the view, or until its
    // bottom meets the view's bottom. With rows of 50px and a 300px viewport at 0, row 6 spans
    // 300–350, so the value becomes 50.
    const int top = m_model->selected() * kRow;
    const int bottom = top + kRow;
    const int visible = m_list->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + visible)
        bar->setValue(bottom - visible);
}

void CommandPalette::run(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The operation is copied before close() schedules deletion, so the action runs after the
    // overlay is gone and no longer reads the model.
    const std::function<void()> op = m_model->itemAt(row).operation;
    close();
    if (op)
        op();
}

void CommandPalette::place(double t)
{
    // A new t changes the scrim's alpha and the shadow's opacity across the whole overlay, so the
    // whole widget repaints.
    const bool changedScrim = t != m_t;
    m_t = t;
    const QSize area = size();
    // The width is capped at kMaxWidth, keeps kEdge free on each side and never goes below zero.
    const int width = std::max(0, std::min(kMaxWidth, area.width() - 2 * kEdge));
    // An empty result sizes the panel to the empty state; otherwise each row adds kRow and the
    // list adds its top and bottom padding.
    const int listHeight = m_model->rowCount() == 0 ? m_empty->sizeHint().height()
                                                    : m_model->rowCount() * kRow + 2 * kListPad;
    const int height =
        std::max(0, std::min({kMaxHeight, area.height() - 2 * kEdge, kHeaderHeight + listHeight + kFooterHeight}));
    const int free = area.height() - height;
    // The panel is centred horizontally and sits a quarter of the free height from the top, but
    // never less than kEdge: in an 800px window a 400px panel starts at 100.
    const QRectF full((area.width() - width) / 2.0, std::max(double(kEdge), free / 4.0), width, height);
    // The scale grows from 0.98 to 1 about the panel's centre as t runs from 0 to 1.
    const double scale = 0.98 + 0.02 * std::clamp(t, 0.0, 1.0);
    const QRectF r(full.center().x() - full.width() * scale / 2, full.center().y() - full.height() * scale / 2,
                   full.width() * scale, full.height() * scale);
    const QRect before = m_panel->geometry();
    m_panel->setGeometry(r.toAlignedRect());
    if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect()))
        e->setOpacity(t);
    if (changedScrim) {
        update();
        return;
    }
    // Same place: the list repaints itself, nothing around it changed.
    if (before == m_panel->geometry())
        return;
    // Only the panel's old and new place with their shadow.
    const QMarginsF reach = kit::shadowExtent(currentTokens().shadowLg());
    const QMargins m(int(std::ceil(reach.left())), int(std::ceil(reach.top())), int(std::ceil(reach.right())),
                     int(std::ceil(reach.bottom())));
    update(QRegion(before.marginsAdded(m)) + QRegion(m_panel->geometry().marginsAdded(m)));
}

void CommandPalette::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Once fully open the overlay draws the precomputed dimmed picture. Before that it draws the
    // plain backdrop under a scrim whose alpha is scaled by t.
    const double t = std::clamp(m_t, 0.0, 1.0);
    if (t >= 1) {
        p.drawPixmap(0, 0, m_dimmed);
    } else {
        p.drawPixmap(0, 0, m_backdrop);
        p.fillRect(rect(), QColor(0, 0, 0, int(std::round(255 * theme::scrim::palette * t))));
    }
    // The shadow fades in with t; the panel itself is a child widget and paints on its own.
    p.setOpacity(t);
    kit::paintShadow(&p, QRectF(m_panel->geometry()), kRadius, currentTokens().shadowLg());
}

void CommandPalette::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(m_t);
}

bool CommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    // On a window resize the overlay covers the new rect and retakes the backdrop; returning false
    // lets the window handle its resize as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        takeBackdrop();
        update();
        return false;
    }
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const int rows = m_model->rowCount();
        switch (ke->key()) {
        case Qt::Key_Down:
            if (rows > 0)
                select((m_model->selected() + 1) % rows);
            // Arrows are consumed even with no rows, so the line edit never moves its cursor on
            // them.
            return true;
        case Qt::Key_Up:
            if (rows > 0)
                select((m_model->selected() - 1 + rows) % rows);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter with no matches does nothing, because run() ignores a selection that is out of
            // range.
            run(m_model->selected());
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::keyPressEvent(QKeyEvent *event)
{
    // Covers an Escape that reaches the overlay itself rather than the search field.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CommandPalette::mousePressEvent(QMouseEvent *event)
{
    // A click on the scrim keeps the palette open and the search focused.
    event->accept();
    m_search->setFocus(Qt::MouseFocusReason);
}

CommandPalette *showCommandPalette(QWidget *context, const QList<PaletteAction> &actions,
                                   const QHash<QString, qint64> &badges, const core::NavView &view,
                                   const std::function<void(const QString &)> &go, bool shortcutHints)
{
    // Any widget can be passed; its top-level window hosts the palette, and a null context opens
    // nothing.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // An already visible palette is returned as it is, and the new arguments are not used.
    if (CommandPalette *open = CommandPalette::of(window))
        return open;
    return new CommandPalette(window, actions, badges, view, go, shortcutHints);
}

} // namespace widgets
