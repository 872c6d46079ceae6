/*
 * Builds a popup menu for choosing a model from AiModelMenuEntry values of several kinds: headers,
 * dividers, notes, and pickable items or actions. AiModelMenuRows exposes each entry's fields
 * through roles, including a height per kind. Its flags enable only actions and items not already
 * taken, and MenuDelegate paints each kind from those roles. The constructor sizes the frame once
 * from the entries. popupUnder then places it below or above an anchor and focuses the list. A
 * click or activation calls choose, which accepts one pick, closes the popup and then passes the
 * entry's value to the pick callback.
 */
#include "features/ai/ai_model_menu.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/text.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;
using Kind = widgets::AiModelMenuEntry::Kind;

namespace widgets {

namespace {

constexpr int kMenuPadX = theme::space::md;
constexpr int kMenuGap = theme::space::sm;
constexpr int kMark = theme::size::iconSmall;
// Items already in the order are drawn faded at this opacity.
constexpr double kTakenOpacity = 0.45;
constexpr double kHairline = 0.5;  // a 1-pixel line drawn on the pixel, not between two

// A square of `size` centred on the height of `row`, from `left`.
QRectF markBox(double left, const QRect &row, double size)
{
    // Vertically centring the square keeps header icons and item marks level with their text.
    const double top = row.center().y() - size / 2.0;
    return {left, top, size, size};
}
// This suffix follows an item that is already taken. Both itemLineWidth and the delegate reserve
// its width.
const QString kTaken = u"　已在順序中"_s;

QFont modelIdFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(theme::font(TextStyle::bodySmall).pointSizeF());
    return f;
}

QFont headerFont()
{
    return theme::font(TextStyle::labelLarge, 0, QFont::DemiBold);
}

// Header icons use the colour of the theme's "ai" group.
QColor aiInk()
{
    return theme::AppTheme::tokens().groupColor(u"ai"_s).color;
}

// What an item's one line needs: label, secondary text, the taken mark.
double itemLineWidth(const AiModelMenuEntry &e)
{
    // The secondary text is measured in the fixed-pitch font when monoSecond is set, the same font
    // the delegate gets from FontRole. The total is capped at kLineWidth so one long name cannot
    // widen the menu without bound.
    const QFontMetricsF body(theme::font(TextStyle::bodyMedium));
    double w = body.horizontalAdvance(e.text);
    if (!e.second.isEmpty() && e.second != e.text)
        w += body.horizontalAdvance(u"　"_s)
             + QFontMetricsF(e.monoSecond ? modelIdFont() : theme::font(TextStyle::bodySmall)).horizontalAdvance(e.second);
    if (e.taken)
        w += QFontMetricsF(theme::font(TextStyle::bodySmall)).horizontalAdvance(kTaken);
    return std::min<double>(w, AiModelMenu::kLineWidth);
}

class MenuDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The height comes from the model's SizeHintRole, so headers, dividers, notes and items
        // each get their own height.
        return index.data(Qt::SizeHintRole).toSize();
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        const auto kind = Kind(index.data(AiModelMenuRows::KindRole).toInt());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Only enabled items and actions get the hover or focus background. Taken items have no
        // ItemIsEnabled flag, so they never show it.
        const bool pickable = (kind == Kind::item || kind == Kind::action) && (option.state & QStyle::State_Enabled);
        if (pickable && (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))) {
            p->setPen(Qt::NoPen);
            p->setBrush(t.hover);
            p->drawRoundedRect(QRectF(r), theme::radius::tag, theme::radius::tag);
        }
        const double left = r.left() + kMenuPadX;
        const double right = r.right() - kMenuPadX;
        switch (kind) {
        case Kind::divider: {
            p->setPen(QPen(t.border, 1));
            // The divider sits at the row's vertical centre, nudged half a pixel to land on whole
            // pixels.
            const double y = r.center().y() + kHairline;
            p->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            break;
        }
        case Kind::header: {
            double x = left;
            // An icon is painted only when the entry has one. The stored int converts back to
            // kit::Icon, and the text then starts after the icon and a gap.
            if (index.data(Qt::DecorationRole).isValid()) {
                kit::paintIcon(p, markBox(x, r, kMark),
                               kit::Icon(index.data(Qt::DecorationRole).toInt()), aiInk());
                x += kMark + kMenuGap;
            }
            p->setFont(headerFont());
            p->setPen(s.onSurfaceVariant);
            p->drawText(QRectF(x, r.top(), right - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(headerFont()).elidedText(text, Qt::ElideRight, right - x));
            break;
        }
        case Kind::note:
            p->setFont(theme::font(TextStyle::bodySmall));
            p->setPen(s.onSurfaceVariant);
            // Notes wrap. data computes their row height from the same font.
            p->drawText(QRectF(left, r.top(), right - left, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
            break;
        case Kind::action:
        case Kind::item: {
            const bool taken = index.data(AiModelMenuRows::TakenRole).toBool();
            // A taken row is faded as a whole, text included.
            if (taken)
                p->setOpacity(kTakenOpacity);
            const QRectF mark = markBox(left, r, kMark);
            // Actions get the edit icon and checked items get a check. Other items leave the mark
            // space empty so all labels line up.
            if (kind == Kind::action)
                kit::paintIcon(p, mark, kit::Icon::editNote, s.onSurfaceVariant);
            else if (index.data(AiModelMenuRows::CheckedRole).toBool())
                kit::paintIcon(p, mark, kit::Icon::check, s.primary);
            const double x = mark.right() + kMenuGap;
            // Text room is capped at kLineWidth, the same cap itemLineWidth uses when sizing the
            // menu.
            const double room = std::min<double>(AiModelMenu::kLineWidth, right - x);
            const QFont body = theme::font(TextStyle::bodyMedium);
            const QFontMetricsF bm(body);
            const QString shown = bm.elidedText(text, Qt::ElideRight, room);
            p->setFont(body);
            p->setPen(s.onSurface);
            p->drawText(QRectF(x, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            double used = bm.horizontalAdvance(shown);
            QString after;
            const QString second = index.data(AiModelMenuRows::SecondRole).toString();
            // Secondary text appears only when the label was not elided and the text is neither
            // empty nor a repeat of the label. Its elision leaves room for the taken suffix.
            if (shown == text && !second.isEmpty() && second != text) {
                used += bm.horizontalAdvance(u"　"_s);
                // A valid FontRole means monoSecond is set.
                const QFont sf = index.data(Qt::FontRole).isValid() ? modelIdFont() : theme::font(TextStyle::bodySmall);
                const QFontMetricsF sm(sf);
                const double takenRoom = taken ? QFontMetricsF(theme::font(TextStyle::bodySmall)).horizontalAdvance(kTaken) : 0;
                const QString secondShown = sm.elidedText(second, Qt::ElideRight, std::max(0.0, room - used - takenRoom));
                p->setFont(sf);
                p->setPen(s.onSurfaceVariant);
                p->drawText(QRectF(x + used, r.top(), room - used, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            secondShown);
                used += sm.horizontalAdvance(secondShown);
            }
            // The taken suffix follows whatever was drawn, so its position depends on whether
            // secondary text fit.
            if (taken) {
                p->setFont(theme::font(TextStyle::bodySmall));
                p->setPen(s.onSurfaceVariant);
                p->drawText(QRectF(x + used, r.top(), std::max(0.0, room - used), r.height()),
                            Qt::AlignLeft | Qt::AlignVCenter, kTaken);
            }
            break;
        }
        }
        p->restore();
    }
};

} // namespace

int AiModelMenuRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AiModelMenuRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AiModelMenuEntry &e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return e.text;
    case Qt::AccessibleTextRole:
        // Joins the label and secondary text with an ideographic space, as painted, unless the
        // second is empty or the same as the label.
        return e.second.isEmpty() || e.second == e.text ? e.text : e.text + u"　"_s + e.second;
    case Qt::DecorationRole:
        // The icon travels as an int. An invalid value tells the delegate the header has none.
        return e.hasIcon ? QVariant(int(e.icon)) : QVariant();
    case Qt::FontRole:
        return e.monoSecond ? QVariant(modelIdFont()) : QVariant();
    case KindRole:
        return int(e.kind);
    case ValueRole:
        return e.value;
    case SecondRole:
        return e.second;
    case CheckedRole:
        return e.checked;
    case TakenRole:
        return e.taken;
    case Qt::SizeHintRole: {
        switch (e.kind) {
        case Kind::header:
            return QSize(0, AiModelMenu::kHeaderHeight);
        case Kind::divider:
            return QSize(0, AiModelMenu::kDividerHeight);
        case Kind::note: {
            // The note's height is its text wrapped at the widest menu width less the frame and
            // item padding, plus sm above and below.
            const int room = AiModelMenu::kMaxWidth - 2 * AiModelMenu::kPad - 2 * kMenuPadX;
            const QFontMetrics fm(theme::font(TextStyle::bodySmall));
            const int h = fm.boundingRect(QRect(0, 0, room, 0), Qt::TextWordWrap, e.text).height();
            return QSize(0, h + 2 * theme::space::sm);
        }
        default:
            // Items and actions share one fixed height.
            return QSize(0, AiModelMenu::kItemHeight);
        }
    }
    default:
        return {};
    }
}

Qt::ItemFlags AiModelMenuRows::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AiModelMenuEntry &e = m_entries[index.row()];
    // Headers, dividers, notes and taken items get no flags. The view treats them as disabled, and
    // choose rejects them.
    if ((e.kind == Kind::item && !e.taken) || e.kind == Kind::action)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return {};
}

void AiModelMenuRows::setEntries(const QList<AiModelMenuEntry> &entries)
{
    // Every update is a full reset.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

AiModelMenu::AiModelMenu(const QList<AiModelMenuEntry> &entries, std::function<void(const QString &)> pick,
                         QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_rows(new AiModelMenuRows(this)), m_pick(std::move(pick))
{
    setObjectName(u"aiModelMenu"_s);
    // Closing deletes the menu, so each popup is used once.
    setAttribute(Qt::WA_DeleteOnClose);
    // A translucent background lets the rounded corners from paintEvent show through.
    setAttribute(Qt::WA_TranslucentBackground);
    m_rows->setEntries(entries);
    m_view = new QListView(this);
    m_view->setModel(m_rows);
    m_view->setItemDelegate(new MenuDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, so scrolling by pixels avoids jumps of a whole row.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(theme::insets(kPad));
    col->addWidget(m_view);
    // Clicks and keyboard activation both lead to choose. Its m_chosen guard ignores a second call
    // from the same gesture.
    connect(m_view, &QListView::clicked, this, &AiModelMenu::choose);
    connect(m_view, &QListView::activated, this, &AiModelMenu::choose);

    // As wide as the widest line needs, within the bounds; as tall as the
    // rows, up to the bound, scrolling beyond it.
    double widest = 0;
    int height = 0;
    // Width is measured per kind. Dividers add only the side padding.
    for (int i = 0; i < entries.size(); ++i) {
        const AiModelMenuEntry &e = entries[i];
        double w = 0;
        if (e.kind == Kind::item || e.kind == Kind::action)
            w = kMark + kMenuGap + itemLineWidth(e);
        else if (e.kind == Kind::header)
            w = (e.hasIcon ? kMark + kMenuGap : 0) + QFontMetricsF(headerFont()).horizontalAdvance(e.text);
        else if (e.kind == Kind::note)
            w = QFontMetricsF(theme::font(TextStyle::bodySmall)).horizontalAdvance(e.text);
        widest = std::max(widest, w + 2 * kMenuPadX);
        // Heights are summed from SizeHintRole, the same values the delegate uses.
        height += m_rows->index(i).data(Qt::SizeHintRole).toSize().height();
    }
    // The scroll bar width is added only when the content is taller than kMaxHeight, because only
    // then does the view scroll.
    const int scrollRoom = m_view->verticalScrollBar() ? m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int inner = height + 2 * kPad;
    // The width is the rounded-up widest line plus frame padding and any scroll bar width, clamped
    // into kMinWidth..kMaxWidth.
    const int width = std::clamp(int(std::ceil(widest)) + 2 * kPad + (inner > kMaxHeight ? scrollRoom : 0), kMinWidth,
                                 kMaxWidth);
    // Height is capped at kMaxHeight, and the list scrolls past it.
    setFixedSize(width, std::min(inner, kMaxHeight));
    // The current entry is where the keyboard starts.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].checked) {
            // With no checked entry, no current index is set.
            m_view->setCurrentIndex(m_rows->index(i));
            break;
        }
    // A theme change repaints the frame.
    theme::whenThemeChanges(this, [this] { update(); });
}

void AiModelMenu::popupUnder(QWidget *anchor)
{
    // The popup starts at the anchor's bottom-left corner, in global coordinates.
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (QScreen *screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // If the menu would extend past the available area, it moves above the anchor, but never
        // past the screen's top edge.
        if (at.y() + height() > room.bottom())  // no room below: above the anchor
            at.setY(std::max(room.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height()));
        // x is clamped so the right edge stays on screen. The inner std::max pins a menu wider
        // than the screen to the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(at);
    show();
    // Focusing the list lets arrow keys and Enter work immediately.
    m_view->setFocus();
}

void AiModelMenu::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surfaceRaised);
    // Inset by half a pixel so the 1-pixel border lands on whole pixels.
    p.drawRoundedRect(QRectF(rect()).marginsRemoved(QMarginsF(kHairline, kHairline, kHairline, kHairline)),
                      theme::radius::control, theme::radius::control);
}

void AiModelMenu::choose(const QModelIndex &index)
{
    // Calls after the first one, invalid indexes and rows without ItemIsEnabled are ignored.
    if (m_chosen || !index.isValid() || !(m_rows->flags(index) & Qt::ItemIsEnabled))
        return;
    m_chosen = true;
    const QString value = index.data(AiModelMenuRows::ValueRole).toString();
    // The callback is copied to a local before close, so it is invoked from the copy rather than
    // from a member of the closing menu.
    const auto pick = m_pick;
    // The popup is closed before the callback runs, so the callback never sees it still open.
    close();
    if (pick)
        pick(value);
}

} // namespace widgets
