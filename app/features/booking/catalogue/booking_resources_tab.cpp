/*
 * Shows the store's resources grouped by kind, with one painted card grid per kind, and runs each
 * card's edit, on/off switch, reorder and delete through the store. redraw runs on every store
 * change: it flattens the groups into one shared ResourceCardModel and points each kind's
 * ResourceCardGrid at its own run of model rows. It creates group widgets the first time a kind
 * appears, puts them in group order and hides kinds that have no resources. A grid's cardHeight
 * repeats the vertical steps of paintCard, so the two must change together. m_busy holds ids with
 * a save or delete in flight; the grids read it to show busy cards, and edit, switch and delete
 * refuse those ids.
 */
#include "features/booking/catalogue/booking_resources_tab.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_section_body.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/resource_editor.h"
#include "features/booking/catalogue/resource_section_layout.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/icons.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/menu.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace booking {

namespace {

// The avatar is a square of this size, and the card head is as tall as the avatar or the text
// stack beside it, whichever is taller.
constexpr int kAvatar = 44;
// The name and capacity line heights are used by cardHeight, pillRect and paintCard alike, so a
// change here moves all three together.
constexpr int kNameLine = 22;
constexpr int kCapacityLine = 18;

// The kind order for the add menu and for grids(); grids() never reports a kind that is missing
// from this list.
const QList<ResourceType> &kindOrder()
{
    static const QList<ResourceType> list{ResourceType::staff, ResourceType::room, ResourceType::seat,
                                          ResourceType::equipment, ResourceType::other};
    return list;
}

QFont nameFont()
{
    return theme::font(theme::TextStyle::titleSmall, 0, 700);
}

QFont smallFont()
{
    return theme::font(theme::TextStyle::bodySmall);
}

QFont idFont()
{
    return theme::font(theme::TextStyle::labelSmall, 0, 600);
}

// A description line is 1.5 times the small font's height, rounded up; for example a height of
// 16.2 gives 24.3, which becomes 25.
int descLineHeight()
{
    return int(std::ceil(QFontMetricsF(smallFont()).height() * 1.5));
}

// At most two lines of the text at the width, the second cut with an
// ellipsis when more would follow.
QStringList descriptionLines(const QString &text, int width)
{
    // simplified() folds newlines and runs of spaces, so the layout wraps one paragraph and the
    // textStart offsets index into this same string.
    const QString plain = text.simplified();
    QTextLayout layout(plain, smallFont());
    QTextOption option;
    // Breaking anywhere when no word boundary fits means a long unbroken word still stays inside
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Once one line is stored, the second line takes all the remaining text elided to the
        // width, so the result never has more than two lines; for example, text that would fill
        // five lines gives line one plus an ellipsis-cut line two.
        if (out.size() == 1) {
            out << QFontMetrics(smallFont()).elidedText(plain.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // The first line is taken exactly as the layout broke it.
        out << plain.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return out;
}

// Measured once on the first call and kept in a function static; it is the row height for every
// pill flow and the staff pill.
int pillHeight()
{
    static const int height = kit::StatusPill::pillSize(u"員"_s, true, false).height();
    return height;
}

// When the bell is off, a round-capped stroke crosses it from corner to corner, inset by 2 px;
// save and restore keep the caller's pen.
void paintBell(QPainter &p, const QRectF &box, bool off, const QColor &color)
{
    kit::paintIcon(&p, box, kit::Icon::bell, color);
    if (off) {
        p.save();
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.left() + 2, box.top() + 2), QPointF(box.right() - 2, box.bottom() - 2));
        p.restore();
    }
}

} // namespace

// ---- grid

ResourceCardGrid::ResourceCardGrid(core::BookingData *store, ResourceCardModel *model, QWidget *parent)
    : BookingCardGrid(parent), m_store(store), m_model(model)
{
    setObjectName(u"resourcesGrid"_s);
    // Every grid shares one model, so any reset or data change makes every grid drop its caches
    // and lay out again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { remeasure(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { remeasure(); });
}

// Clears the service-name map and the pill-width cache, then relayout() recomputes card heights
// with fresh measurements.
void ResourceCardGrid::remeasure()
{
    m_names.reset();
    m_pillWidths.clear();
    relayout();
}

void ResourceCardGrid::setRange(int first, int count)
{
    // An unchanged range returns early to avoid a relayout; a new range shows different model
    // rows, so the caches are cleared.
    if (first == m_first && count == m_count)
        return;
    m_first = first;
    m_count = count;
    remeasure();
}

int ResourceCardGrid::cardCount() const
{
    // Clamps to the rows the model still has: with first 3, count 4 and 5 rows the result is
    // min(4, 2) = 2, and if the model shrank below first it is 0.
    return std::max(0, std::min(m_count, m_model->rowCount() - m_first));
}

std::optional<qint64> ResourceCardGrid::cardId(int index) const
{
    // Indexes here are within the group; resourceAt adds m_first to reach the model row.
    return resourceAt(index).id;
}

bool ResourceCardGrid::cardActive(int index) const
{
    return resourceAt(index).active;
}

const Resource &ResourceCardGrid::resourceAt(int index) const
{
    return m_model->resource(m_first + index);
}

bool ResourceCardGrid::linked(const Resource &r) const
{
    // A resource counts as linked only when a store exists, the staff roster is on and the
    // resource has a staff member id; otherwise no pill is drawn and no member is looked up.
    return m_store && m_store->hasStaffRoster() && r.staffMemberId.has_value();
}

std::optional<core::StaffMember> ResourceCardGrid::memberOf(const Resource &r) const
{
    if (!linked(r))
        return std::nullopt;
    // Looks the member up in the store's catalogue on each call; the result may be empty when the
    // roster has no such id.
    return m_store->catalogue().staffById(r.staffMemberId);
}

QStringList ResourceCardGrid::serviceNames(const Resource &r) const
{
    if (!m_store || !r.id)
        return {};
    // Built lazily after each reset: each service whose resource mode is not none adds its name to
    // each distinct id in its list, so a service is listed once per resource, in store order, even
    // if an id repeats.
    if (!m_names) {
        m_names.emplace();
        for (const Service &s : m_store->services()) {
            if (s.resourceMode == ResourceMode::none)
                continue;
            QSet<qint64> seen;
            for (qint64 id : s.resourceIds)
                if (!seen.contains(id)) {
                    seen.insert(id);
                    (*m_names)[id] << s.name;
                }
        }
    }
    // A resource that no service uses gets an empty list, which paintCard shows as the note line.
    return m_names->value(*r.id);
}

// Pill widths are cached by name text until the next remeasure, since the same service names
// repeat across cards.
QList<int> ResourceCardGrid::pillWidths(const QStringList &names) const
{
    QList<int> out;
    out.reserve(names.size());
    for (const QString &n : names) {
        auto it = m_pillWidths.find(n);
        if (it == m_pillWidths.end())
            it = m_pillWidths.insert(n, kit::StatusPill::pillSize(n, false, false).width());
        out << *it;
    }
    return out;
}

// Walks the same steps as paintCard: padding, the head, 10 plus the description lines, 12 plus the
// services, then the foot; without a pill the head is 22+2+18 = 42, so the 44-pixel avatar sets
// its height.
int ResourceCardGrid::cardHeight(int index, int cardWidth) const
{
    const Resource &r = resourceAt(index);
    const int inner = cardWidth - 2 * kPad;
    int head = kNameLine + 2 + kCapacityLine;
    if (linked(r))
        head += 6 + pillHeight();
    int h = kPad + std::max(kAvatar, head);
    if (!r.description.trimmed().isEmpty())
        h += 10 + int(descriptionLines(r.description, std::max(1, inner)).size()) * descLineHeight();
    const QStringList names = serviceNames(r);
    h += 12;
    if (names.isEmpty()) {
        // The note line drawn when no service uses the resource is 20 px tall.
        h += 20;
    } else {
        h += flowHeight(flow(pillWidths(names), inner, pillHeight(), 6, 6));
    }
    // The 14, 1 and 10 cover the gap, the 1-pixel divider and the space above the foot; paintCard
    // anchors the foot to the card bottom, so a taller row puts its extra space above the divider.
    return h + 14 + 1 + 10 + kFootHeight + 12;
}

// The id chip sits just after the name's natural width, and the name is capped so the chip still
// fits before the menu; for example, with 200 px of text room, a 40 px chip and a 300 px name, the
// name gets 154 px and the chip starts at textLeft + 160.
QRect ResourceCardGrid::idRect(int index) const
{
    const QRect c = cardRect(index);
    const Resource &r = resourceAt(index);
    const int textLeft = c.left() + kPad + kAvatar + 12;
    const int textWidth = menuRect(index).left() - 8 - textLeft;
    // A resource without an id shows as #0.
    const QString id = u"#"_s + QString::number(r.id.value_or(0));
    const int idWidth = QFontMetrics(idFont()).horizontalAdvance(id) + 12;
    const int nameWidth = std::min(QFontMetrics(nameFont()).horizontalAdvance(r.name), textWidth - idWidth - 6);
    // With very little room the capped name width turns negative, so it is raised to 0 and the
    // chip starts right at the text column.
    return QRect(textLeft + std::max(0, nameWidth) + 6, c.top() + kPad + 3, idWidth, 18);
}

// Not linked gives an empty rect, so cardTip's contains() test never matches; otherwise the pill
// sits under the capacity line, clipped to the space before the menu.
QRect ResourceCardGrid::pillRect(int index) const
{
    const Resource &r = resourceAt(index);
    if (!linked(r))
        return {};
    const QRect c = cardRect(index);
    const int textLeft = c.left() + kPad + kAvatar + 12;
    const auto member = memberOf(r);
    const QString text = resourceStaffPillText(r, member ? &*member : nullptr);
    const QSize size = kit::StatusPill::pillSize(text, true, false);
    const int room = menuRect(index).left() - 8 - textLeft;
    return QRect(textLeft, c.top() + kPad + kNameLine + 2 + kCapacityLine + 6, std::min(size.width(), room),
                 size.height());
}

void ResourceCardGrid::paintCard(QPainter &p, int index, const QRect &box) const
{
    const Resource &r = resourceAt(index);
    const auto &scheme = AppTheme::scheme();
    paintFrame(p, box, r.active);

    const int inner = box.width() - 2 * kPad;
    const int left = box.left() + kPad;
    int y = box.top() + kPad;

    // Head: avatar, name with its id, capacity, staff pill; the menu.
    ResourceAvatar::paint(&p, QRectF(left, y, kAvatar, kAvatar), ResourceAvatar::letterOf(r.name), resourceColor(r));
    const int textLeft = left + kAvatar + 12;
    const QRect idBox = idRect(index);
    // The name's width is taken from the id chip's position so the chip always follows the name
    // directly; the name is elided to that width.
    const int nameWidth = std::max(0, idBox.left() - 6 - textLeft);
    p.setFont(nameFont());
    p.setPen(scheme.onSurface);
    p.drawText(QRect(textLeft, y, nameWidth, kNameLine), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont()).elidedText(r.name, Qt::ElideRight, nameWidth));
    // The id chip uses the soft and strong colours of the "bookings" group tint, the same key the
    // section headers use.
    const theme::GroupTint tint = AppTheme::tokens().groupColor(u"bookings"_s);
    p.setPen(Qt::NoPen);
    p.setBrush(tint.soft);
    p.drawRoundedRect(idBox, 6, 6);
    p.setFont(idFont());
    p.setPen(tint.color);
    p.drawText(idBox, Qt::AlignCenter, u"#"_s + QString::number(r.id.value_or(0)));
    p.setFont(smallFont());
    p.setPen(scheme.onSurfaceVariant);
    const int textWidth = menuRect(index).left() - 8 - textLeft;
    p.drawText(QRect(textLeft, y + kNameLine + 2, textWidth, kCapacityLine), Qt::AlignLeft | Qt::AlignVCenter,
               resourceCapacityText(r.capacity));
    const auto member = memberOf(r);
    int head = kNameLine + 2 + kCapacityLine;
    // The pill and the head growth here must match cardHeight's `linked` branch.
    if (linked(r)) {
        kit::StatusPill::paintPill(&p, QRectF(pillRect(index)), resourceStaffPillText(r, member ? &*member : nullptr),
                                   kit::StatusTone::brand, kit::Icon::badge, false);
        head += 6 + pillHeight();
    }
    paintMenu(p, index);
    y += std::max(kAvatar, head);

    // Description.
    if (!r.description.trimmed().isEmpty()) {
        y += 10;
        p.setFont(smallFont());
        p.setPen(scheme.onSurfaceVariant);
        // Same text and width as cardHeight, so the drawn lines equal the measured ones.
        for (const QString &line : descriptionLines(r.description, std::max(1, inner))) {
            p.drawText(QRect(left, y, inner, descLineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += descLineHeight();
        }
    }

    // Services.
    y += 12;
    const QStringList names = serviceNames(r);
    // With no services, an info icon and a 20-pixel note line take the space that cardHeight
    // reserved.
    if (names.isEmpty()) {
        kit::paintIcon(&p, QRectF(left, y + 2, 16, 16), kit::Icon::info, scheme.onSurfaceVariant);
        QFont f = smallFont();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(QRect(left + 22, y, inner - 22, 20), Qt::AlignLeft | Qt::AlignVCenter, u"尚未用於任何服務"_s);
    } else {
        // flow returns rects relative to the services area; each is shifted by left and y and
        // paired with its name in order.
        const QList<QRect> rects = flow(pillWidths(names), inner, pillHeight(), 6, 6);
        for (int i = 0; i < names.size(); ++i)
            kit::StatusPill::paintPill(&p, QRectF(rects.at(i).translated(left, y)), names[i], kit::StatusTone::neutral,
                                       std::nullopt, false);
    }

    // Foot, at the bottom of the row's height.
    const int footTop = box.bottom() - 12 - kFootHeight + 1;
    // The divider sits 11 px above footTop, and footTop is measured from the box bottom, so the
    // feet of cards in one row line up whatever their content heights.
    p.fillRect(QRect(left, footTop - 11, inner, 1), scheme.outlineVariant);
    // The notify line depends on whether the roster is on and on the linked member, if any.
    const ResourceNotifyLine notify = resourceNotifyLine(r, m_store && m_store->hasStaffRoster(), member ? &*member : nullptr);
    paintBell(p, QRectF(left, footTop + 5, 18, 18), notify.bellOff, scheme.onSurfaceVariant);
    // paintFootState draws the state at the right and returns its left edge; the notify text is
    // elided to fit between the bell and that edge.
    const int footRight = paintFootState(p, index, r.active ? u"可預約"_s : u"停用"_s);
    p.setFont(smallFont());
    p.setPen(scheme.onSurfaceVariant);
    const int x = left + 24;
    p.drawText(QRect(x, footTop, std::max(0, footRight - x), kFootHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(smallFont()).elidedText(notify.text, Qt::ElideRight, std::max(0, footRight - x)));
    p.restore();
}

// Checks the id chip first, then the staff pill, then the switch (only when the card is not busy);
// an empty string means no tip.
QString ResourceCardGrid::cardTip(int index, const QPoint &pos) const
{
    const Resource &r = resourceAt(index);
    if (idRect(index).contains(pos))
        return u"資源編號（邀請員工時使用）"_s;
    if (pillRect(index).contains(pos))
        return u"已連結員工名單：名稱跟著員工姓名，預約通知用員工的開關"_s;
    if (!busyAt(index) && switchRect(index).contains(pos))
        return r.active ? u"可接受預約（點擊停用）"_s : u"已停用（點擊啟用）"_s;
    return {};
}

// ---- section

BookingResourcesTab::BookingResourcesTab(core::BookingData *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new ResourceCardModel(this))
{
    setObjectName(u"bookingResourcesTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *add = new kit::Button(u"新增資源"_s, kit::Button::Variant::filled, kit::Icon::add);
    add->setObjectName(u"resourcesAdd"_s);
    // Each click builds a new menu that deletes itself on close, with one entry per kind that
    // opens the editor preset to that kind.
    connect(add, &QAbstractButton::clicked, this, [this, add] {
        const auto &scheme = AppTheme::scheme();
        auto *menu = new QMenu(this);
        menu->setObjectName(u"resourcesAddMenu"_s);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (ResourceType k : kindOrder())
            menu->addAction(kit::makeIcon(resourceTypeIcon(k), scheme.onSurface), u"新增"_s + labelOf(k), this,
                            [this, k] { edit(std::nullopt, k); });
        // The menu opens under the button's bottom-left corner.
        menu->popup(add->mapToGlobal(QPoint(0, add->height())));
    });
    col->addWidget(new BookingPageHeader(u"人員與資源"_s,
                                         u"提供服務的人員、包廂、座位與設備：各自的可預約時段與同時可接組數。"_s, {add},
                                         this));

    m_body = new BookingSectionBody(store, this);
    col->addWidget(m_body, 1);
    m_column = m_body->column();
    m_columnLayout = m_body->columnLayout();
    // A 12-pixel spacer that redraw shows only while the body shows its banner.
    m_bannerGap = new QWidget(m_column);
    m_bannerGap->setFixedHeight(12);
    m_bannerGap->hide();
    m_columnLayout->addWidget(m_bannerGap);

    auto *staffButton = new kit::Button(u"新增人員"_s, kit::Button::Variant::filled, kit::Icon::badge);
    connect(staffButton, &QAbstractButton::clicked, this, [this] { edit(std::nullopt, ResourceType::staff); });
    auto *roomButton = new kit::Button(u"新增包廂／場地"_s, kit::Button::Variant::outlined, kit::Icon::store);
    connect(roomButton, &QAbstractButton::clicked, this, [this] { edit(std::nullopt, ResourceType::room); });
    auto *emptyView = new BookingEmptyView(
        kit::Icon::group, u"還沒有資源"_s,
        u"資源是「被預約的對象」：設計師、包廂、座位、球場、設備都可以。只賣課程名額或一人店，也可以不建立資源，直接在服務設定「直接預約服務」。"_s,
        staffButton, roomButton);
    // The empty card is shown only when the store has no resources at all.
    m_empty = new kit::AppCard(emptyView, QMargins(16, 16, 16, 16), {}, {}, {}, m_column);
    m_empty->setObjectName(u"resourcesEmpty"_s);
    m_columnLayout->addWidget(m_empty);

    auto *groups = new QWidget(m_column);
    m_groupsLayout = new QVBoxLayout(groups);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    // Groups are 24 px apart; redraw creates their boxes and inserts them here.
    m_groupsLayout->setSpacing(24);
    m_columnLayout->addWidget(groups);
    // The stretch keeps the content at the top when it is shorter than the view.
    m_columnLayout->addStretch(1);

    if (store) {
        // Connecting before the loads start means the change signal that follows triggers a
        // redraw; metadata is loaded only if not already loaded, and staff only when the roster is
        // on.
        connect(store, &core::BookingData::changed, this, &BookingResourcesTab::redraw);
        if (!store->loaded())
            store->loadMeta();
        if (store->hasStaffRoster())
            store->loadStaff(this);
    }
    redraw();
    // arrange sets the side margin for the current width and gives every existing grid its column
    // count.
    arrange();
}

BookingResourcesTab::~BookingResourcesTab() = default;

QWidget *BookingResourcesTab::currentBody() const
{
    return m_body->currentWidget();
}

QList<ResourceCardGrid *> BookingResourcesTab::grids() const
{
    QList<ResourceCardGrid *> out;
    for (ResourceType k : kindOrder()) {
        const auto it = m_groups.constFind(int(k));
        // Only kinds with a group whose box is visible inside the tab are returned, so kinds that
        // redraw hid are left out.
        if (it != m_groups.cend() && it->box->isVisibleTo(this))
            out << it->grid;
    }
    return out;
}

ResourceCardGrid *BookingResourcesTab::gridOf(ResourceType type) const
{
    const auto it = m_groups.constFind(int(type));
    return it == m_groups.cend() ? nullptr : it->grid;
}

kit::SectionHeader *BookingResourcesTab::headerOf(ResourceType type) const
{
    const auto it = m_groups.constFind(int(type));
    return it == m_groups.cend() ? nullptr : it->header;
}

int BookingResourcesTab::columns() const
{
    return resourceGridColumns(width());
}

void BookingResourcesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize recomputes the side margin and column count.
    arrange();
}

void BookingResourcesTab::arrange()
{
    const int w = width();
    m_body->setSideMargin(resourceSideMargin(w));
    updateGrids();
}

void BookingResourcesTab::updateGrids()
{
    const int cols = resourceGridColumns(width());
    // Columns are set on every group, hidden ones included, so a group that reappears already has
    // the right count.
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
        it->grid->setColumns(cols);
}

// A linear scan in model order; since the model is built in group order and each grid shows one
// contiguous run, position i here is card i of that kind's grid.
QList<Resource> BookingResourcesTab::groupList(ResourceType type) const
{
    QList<Resource> out;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->resource(i).type == type)
            out << m_model->resource(i);
    return out;
}

void BookingResourcesTab::redraw()
{
    // Nothing changes while there is no store or while the body's sync() returns false.
    if (!m_store || !m_body->sync())
        return;
    // Concatenating the groups keeps each kind's rows contiguous; first adds up the offsets, so 2
    // staff and 3 rooms give the staff grid (0, 2) and the room grid (2, 3).
    const auto grouped = groupResources(m_store->resources());
    QList<Resource> flat;
    for (const auto &g : grouped)
        flat << g.second;
    m_model->setResources(flat);

    m_bannerGap->setVisible(m_body->bannerShown());

    QSet<int> shown;
    int first = 0;
    int at = 0;
    for (const auto &g : grouped) {
        const ResourceType kind = g.first;
        shown.insert(int(kind));
        // operator[] adds an empty Group for a kind seen for the first time, and its null box
        // triggers the build below.
        Group &group = m_groups[int(kind)];
        if (!group.box) {
            group.box = new QWidget;
            auto *box = new QVBoxLayout(group.box);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(12);
            auto *addOne = new kit::Button(u"新增"_s + labelOf(kind), kit::Button::Variant::text, kit::Icon::add);
            addOne->setObjectName(u"resourcesAddKind"_s);
            connect(addOne, &QAbstractButton::clicked, this, [this, kind] { edit(std::nullopt, kind); });
            group.header = new kit::SectionHeader(labelOf(kind), QString(), resourceTypeIcon(kind), addOne,
                                                  u"bookings"_s, group.box);
            box->addWidget(group.header);
            group.grid = new ResourceCardGrid(m_store, m_model, group.box);
            // Every grid reads the tab's own busy set through this pointer, so one insert marks
            // the card busy wherever it is drawn.
            group.grid->setBusy(&m_busy);
            group.grid->setColumns(resourceGridColumns(width()));
            box->addWidget(group.grid);
            // The grid signals give an index within the group, resolved against the current model
            // when the signal arrives; the bounds check drops an index that is now stale.
            connect(group.grid, &ResourceCardGrid::cardTapped, this, [this, kind](int i) {
                const QList<Resource> list = groupList(kind);
                if (i < list.size())
                    edit(list.at(i), std::nullopt);
            });
            connect(group.grid, &ResourceCardGrid::switchToggled, this, [this, kind](int i, bool on) {
                const QList<Resource> list = groupList(kind);
                if (i < list.size())
                    setActive(list.at(i), on);
            });
            connect(group.grid, &ResourceCardGrid::menuRequested, this,
                    [this, kind](int i, QPoint pos) { openMenu(kind, i, pos); });
        }
        // Moves the box only when its layout position differs from its place in grouped order, so
        // the groups follow that order.
        if (m_groupsLayout->indexOf(group.box) != at) {
            m_groupsLayout->removeWidget(group.box);
            m_groupsLayout->insertWidget(at, group.box);
        }
        ++at;
        group.header->setSubtitle(resourceCountText(g.second));
        group.grid->setRange(first, int(g.second.size()));
        // setRange skips the relayout when the range is unchanged, so the repaint is asked for
        // anyway because the rows' content may have changed.
        group.grid->update();
        group.box->show();
        first += int(g.second.size());
    }
    // Kinds that are gone are hidden, not deleted, so their widgets are reused if the kind comes
    // back.
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
        if (!shown.contains(it.key()))
            it->box->hide();
    m_empty->setVisible(grouped.isEmpty());
    m_body->showColumn();
}

void BookingResourcesTab::openMenu(ResourceType type, int index, QPoint globalPos)
{
    // The resource and the group list are copied when the menu opens, and the actions work on that
    // copy.
    const QList<Resource> group = groupList(type);
    if (index < 0 || index >= group.size())
        return;
    const Resource r = group.at(index);
    const bool isBusy = r.id && m_busy.contains(*r.id);
    const auto &scheme = AppTheme::scheme();
    auto *menu = new kit::Menu(this);
    menu->setObjectName(u"resourcesMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *editAction = menu->addAction(kit::makeIcon(kit::Icon::editNote, scheme.onSurface), u"編輯（含可預約時段）"_s,
                                          this, [this, r] { edit(r, std::nullopt); });
    // Edit and delete are disabled while the resource is busy; up is disabled on the first card
    // and down on the last.
    editAction->setEnabled(!isBusy);
    QAction *up = menu->addAction(kit::makeIcon(kit::Icon::expandLess, scheme.onSurface), u"往前移"_s, this,
                                  [this, group, index] { move(group, index, -1); });
    up->setEnabled(index > 0);
    QAction *down = menu->addAction(kit::makeIcon(kit::Icon::expandMore, scheme.onSurface), u"往後移"_s, this,
                                    [this, group, index] { move(group, index, 1); });
    down->setEnabled(index < group.size() - 1);
    menu->addSeparator();
    QAction *del = menu->addAction(kit::makeIcon(kit::Icon::trash, scheme.error), u"刪除"_s, this,
                                   [this, r] { remove(r); });
    del->setEnabled(!isBusy);
    kit::setDanger(del);
    menu->popup(globalPos);
}

void BookingResourcesTab::edit(const std::optional<Resource> &resource, std::optional<ResourceType> type)
{
    // A busy existing resource is ignored; a null resource opens an empty editor with the given
    // kind preset.
    if (!m_store || (resource && resource->id && m_busy.contains(*resource->id)))
        return;
    const bool isNew = !resource;
    // The editor's callback may run after the tab is gone, so it goes through a QPointer and shows
    // the snack only for a saved value.
    QPointer<BookingResourcesTab> self(this);
    showResourceEditor(this, m_store, resource, type, [self, isNew](const std::optional<Resource> &saved) {
        if (!self || !saved)
            return;
        showBookingSnack(self, (isNew ? u"已新增「"_s : u"已儲存「"_s) + saved->name + u"」"_s);
    });
}

void BookingResourcesTab::setActive(const Resource &resource, bool active)
{
    if (!m_store || !resource.id || m_busy.contains(*resource.id))
        return;
    const qint64 id = *resource.id;
    // Marking the id busy and repainting shows the card as busy and blocks repeat toggles until
    // the save answers.
    m_busy.insert(id);
    for (ResourceCardGrid *g : grids())
        g->update();
    const QString name = resource.name;
    Resource::Changes c;
    c.active = active;
    m_store->saveResource(resource.copyWith(c), this, [this, id, name, active](const core::ApiResult<Resource> &r) {
        if (r.ok())
            showBookingSnack(this, (active ? u"已啟用「"_s : u"已停用「"_s) + name + u"」"_s);
        else
            showBookingSnack(this, bookingErrorText(r.error()), {}, {}, true);
        // The busy mark is cleared on success and on failure alike, followed by a repaint.
        m_busy.remove(id);
        for (ResourceCardGrid *g : grids())
            g->update();
    });
}

void BookingResourcesTab::move(const QList<Resource> &group, int index, int delta)
{
    if (!m_store)
        return;
    const int target = index + delta;
    // Out-of-range moves do nothing; for example index 0 with delta -1 gives target -1 and
    // returns.
    if (index < 0 || index >= group.size() || target < 0 || target >= group.size())
        return;
    QList<Resource> order = group;
    // Swaps the two cards in the copied group and sends the whole group's new order to the store.
    order.swapItemsAt(index, target);
    m_store->reorderResources(order, this, [this](const core::ApiResult<core::ApiNothing> &r) {
        if (!r.ok())
            showBookingSnack(this, u"排序失敗："_s + bookingErrorText(r.error()), {}, {}, true);
    });
}

void BookingResourcesTab::remove(const Resource &resource)
{
    if (!m_store || !resource.id || m_busy.contains(*resource.id))
        return;
    const QString name = resource.name;
    QStringList names;
    // Collects the services that still use the resource, skipping those whose mode is none, to
    // list them in the confirm text.
    for (const Service &s : m_store->services())
        if (s.resourceMode != ResourceMode::none && s.resourceIds.contains(*resource.id))
            names << s.name;
    QPointer<BookingResourcesTab> self(this);
    confirmBookingAction(
        this, resourceDeleteBody(names), u"刪除"_s, u"刪除「"_s + name + u"」？"_s, true, [self, resource, name](bool ok) {
            // Checked again after confirmation, because the tab, the store or the busy state may
            // have changed while the dialog was open.
            if (!ok || !self || !self->m_store)
                return;
            const qint64 id = *resource.id;
            if (self->m_busy.contains(id))
                return;
            self->m_busy.insert(id);
            for (ResourceCardGrid *g : self->grids())
                g->update();
            self->m_store->deleteResource(resource, self, [self, resource, name, id](const core::ApiResult<core::ApiNothing> &r) {
                if (!self)
                    return;
                if (r.ok()) {
                    showBookingSnack(self, u"已刪除「"_s + name + u"」"_s);
                } else if (isInUse(r.error())) {
                    showInUseDialog(self, bookingErrorText(r.error()), u"「"_s + name + u"」還有未來的預約"_s,
                                    [self, resource, id](bool disable) {
                                        if (!disable || !self)
                                            return;
                                        // The busy mark is dropped first because setActive refuses
                                        // busy ids.
                                        self->m_busy.remove(id);
                                        self->setActive(resource, false);
                                    });
                } else {
                    showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
                }
                // The busy mark is cleared once the delete answers, whatever the result; the
                // in-use dialog's choice may arrive after this.
                self->m_busy.remove(id);
                for (ResourceCardGrid *g : self->grids())
                    g->update();
            });
        });
}

} // namespace booking
