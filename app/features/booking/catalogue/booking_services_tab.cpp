/*
 * Shows the store's bookable services as a single painted grid of cards, with a summary line above
 * it and an empty-state card shown when there are none. BookingServicesTab builds the layout,
 * fills ServiceCardModel from the store on every change notification, and turns the grid's taps,
 * switch flips and menu picks into store calls. While such a call runs, the service's id sits in
 * the tab's busy set, which the grid reads through setBusy. ServiceCardGrid measures each row's
 * text once, caches the widths for the whole process, and paints every card from the model row it
 * is given.
 */
#include "features/booking/catalogue/booking_services_tab.h"

#include "features/booking/data/booking_store.h"
#include "core/net/picture_loader.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_section_body.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/service_card_text.h"
#include "features/booking/catalogue/service_editor_page.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icons.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/menu.h"

#include <QHash>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;
using Pictures = core::net::PictureLoader;
using theme::AppTheme;

namespace booking {

namespace {

// Side of the square thumbnail in the card head. The same value feeds both cardHeight and
// paintCard, so the head keeps the same height in both.
constexpr int kThumb = 48;
// Line height given to each fact when flow lays facts out. cardHeight and paintCard must use the
// same value or the painted facts overrun the measured card.
constexpr int kFactHeight = 20;

struct Fact {
    kit::Icon icon;
    QString text;
    bool bold = false;
};

// Builds the card's fact chips in a fixed order: duration, then price (bold when servicePriceBold
// says so), then the extras summary, then one chip per seat fact. The extras chip appears only
// when a store is present and the summary is non-empty, so a null store gives just duration, price
// and seats.
QList<Fact> factsOf(const Service &s, const core::BookingData *store)
{
    QList<Fact> out;
    out.append({kit::Icon::schedule, serviceDurationText(s)});
    out.append({kit::Icon::priority, servicePriceText(s), servicePriceBold(s)});
    const QString extras = store ? serviceExtrasSummary(s, *store) : QString();
    if (!extras.isEmpty())
        out.append({kit::Icon::layers, extras});
    const QStringList seats = serviceSeatFacts(s);
    for (const QString &seat : seats)
        out.append({seat.startsWith(u"每時段") ? kit::Icon::people : kit::Icon::personAdd, seat});
    return out;
}

QFont factFont()
{
    // The one font used to measure and to paint fact text. The width cache is keyed on this font's
    // key, so changing it empties the cache.
    return theme::font(theme::TextStyle::labelMedium, 0, 500);
}

// Widths of the facts and badges by their text, kept for the process: the
// cards of a catalogue repeat the same few durations, prices and badges, and
// each list change measures every card again.
struct WidthCache {
    QString fontKey;
    QHash<QString, int> facts;
    QHash<QString, int> boldFacts;
    QHash<QString, QSize> badges;
};

// Hands out the shared cache and empties it whenever the fact font's key changes, for example
// after a theme change, so widths from an older font are never reused. It also empties it once the
// three tables hold more than 4096 entries in total, which bounds memory when many distinct texts
// pass through.
WidthCache &widthCache()
{
    static WidthCache cache;
    const QString key = factFont().key();
    if (cache.fontKey != key || cache.facts.size() + cache.boldFacts.size() + cache.badges.size() > 4096)
        cache = {key, {}, {}, {}};
    return cache;
}

// Returns one width per fact, in input order, from the plain or bold table depending on the fact's
// weight. The same text can be measured in both weights. A width is 16 for the icon, plus 4 gap,
// plus the text advance, plus 1 spare. For example, text with a 60 px advance gives 81, and
// paintCard then puts the text 20 px in, after the icon and gap.
QList<int> factWidths(const QList<Fact> &facts)
{
    WidthCache &cache = widthCache();
    QList<int> out;
    for (const Fact &f : facts) {
        QHash<QString, int> &widths = f.bold ? cache.boldFacts : cache.facts;
        auto it = widths.find(f.text);
        if (it == widths.end()) {
            QFont font = factFont();
            if (f.bold)
                font.setWeight(QFont::Bold);
            it = widths.insert(f.text, 16 + 4 + QFontMetrics(font).horizontalAdvance(f.text) + 1);
        }
        out << *it;
    }
    return out;
}

// Returns each badge's pill width from the cached pill size. The height written to *height is that
// of the last badge. With an empty list *height is left untouched, which is why callers keep their
// own default of 22.
QList<int> badgeWidths(const QList<ServiceBadge> &badges, int *height)
{
    WidthCache &cache = widthCache();
    QList<int> out;
    for (const ServiceBadge &b : badges) {
        auto it = cache.badges.find(b.text);
        if (it == cache.badges.end())
            it = cache.badges.insert(b.text, kit::StatusPill::pillSize(b.text, false, false));
        *height = it->height();
        out << it->width();
    }
    return out;
}

} // namespace

// ---- model

QVariant ServiceCardModel::data(const QModelIndex &index, int role) const
{
    // Answers ServiceRole with the whole Service for valid rows. Every other role, and any invalid
    // or out-of-range index, goes to the base model.
    if (role == ServiceRole && index.isValid() && index.row() < rowCount())
        return QVariant::fromValue(service(index.row()));
    return BookingRowModel::data(index, role);
}

// ---- grid

ServiceCardGrid::ServiceCardGrid(core::BookingData *store, ServiceCardModel *model, QWidget *parent)
    : BookingCardGrid(parent), m_store(store), m_model(model)
{
    setObjectName(u"servicesGrid"_s);
    // Any model reset or data change throws away every cached measure and relays out. Cached fact
    // and badge widths would otherwise describe old service text.
    const auto remeasure = [this] {
        m_measures.clear();
        relayout();
    };
    connect(model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(model, &QAbstractItemModel::dataChanged, this, remeasure);
    // Pictures load asynchronously, so each loader update repaints the grid. A thumbnail that has
    // just arrived then replaces its icon.
    connect(&Pictures::instance(), &Pictures::updated, this, [this] { update(); });
}

int ServiceCardGrid::cardCount() const
{
    return m_model->rowCount();
}

std::optional<qint64> ServiceCardGrid::cardId(int index) const
{
    return m_model->service(index).id;
}

bool ServiceCardGrid::cardActive(int index) const
{
    return m_model->service(index).active;
}

int ServiceCardGrid::cardHeight(int row, int cardWidth) const
{
    // The texts are measured once per row; only their flow follows the width.
    if (m_measures.size() != m_model->rowCount())
        m_measures = QList<Measure>(m_model->rowCount());
    // The measure list is rebuilt at the model's row count before this point, so row is expected
    // to lie within the model's rows.
    Measure &m = m_measures[row];
    // Widths are computed only the first time a row is asked about. Later calls, at any width,
    // only re-flow these cached widths.
    if (!m.done) {
        const Service &s = m_model->service(row);
        m.facts = factWidths(factsOf(s, m_store));
        const QList<ServiceBadge> badges = serviceBadges(s);
        if (!badges.isEmpty())
            m.badges = badgeWidths(badges, &m.pillHeight);
        m.done = true;
    }
    // The height is the padded head, then the flowed facts, then an optional 10 px gap plus the
    // flowed badges, then a fixed tail. The tail is 14, a 1 px divider, 10, the foot and 12.
    // paintCard places the divider 11 px above the foot and the foot 12 px above the box bottom,
    // which matches this tail.
    const int inner = cardWidth - 2 * kPad;
    int h = kPad + kThumb + 12;
    h += flowHeight(flow(m.facts, inner, kFactHeight, 14, 6));
    if (!m.badges.isEmpty())
        h += 10 + flowHeight(flow(m.badges, inner, m.pillHeight, 6, 6));
    return h + 14 + 1 + 10 + kFootHeight + 12;
}

void ServiceCardGrid::paintCard(QPainter &p, int row, const QRect &box) const
{
    const Service &s = m_model->service(row);
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    // paintFrame is given the active flag, so the card frame can differ between open and stopped
    // services.
    paintFrame(p, box, s.active);

    const int inner = box.width() - 2 * kPad;
    const int left = box.left() + kPad;
    int y = box.top() + kPad;

    // Head: thumbnail, name and its line, the menu.
    const theme::GroupTint tint = tokens.groupColor(u"bookings"_s);
    const QRect thumb(left, y, kThumb, kThumb);
    p.setPen(Qt::NoPen);
    p.setBrush(tint.soft);
    p.drawRoundedRect(thumb, 10, 10);
    // The picture once the loader has it; the icon while it loads or failed.
    auto &pictures = Pictures::instance();
    const QString picture = s.imageUrl.trimmed();
    const auto &rule = Pictures::kServicePicture;
    // Asks the loader for the image only when the URL is fetchable and the loader has no state for
    // it yet. Repaints while a request is pending or after it failed therefore do not request
    // again.
    if (Pictures::fetchable(picture, rule) && pictures.state(picture, rule) == Pictures::State::none)
        pictures.request(picture, rule);
    if (const QImage image = Pictures::fetchable(picture, rule) ? pictures.image(picture, rule) : QImage();
        !image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(thumb), 10, 10);
        p.save();
        p.setClipPath(clip);
        // Scales the image to cover the thumbnail, centres it, and clips it to the rounded
        // corners. For example, a 96x64 image becomes 72x48 and is drawn from 12 px left of the
        // thumbnail, so 12 px is cut from each side.
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(thumb.size()), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(thumb.center().x() - size.width() / 2, thumb.center().y() - size.height() / 2, size.width(),
                           size.height()),
                    image);
        p.restore();
    } else {
        // Without an image, the icon sits 12 px inside the thumbnail. It is chosen by resource
        // mode: one icon for services with no resource mode, another for all other modes.
        kit::paintIcon(&p, QRectF(thumb).adjusted(12, 12, -12, -12),
                       s.resourceMode == ResourceMode::none ? kit::Icon::event : kit::Icon::designTool, tint.color);
    }
    const int textLeft = thumb.right() + 12;
    // Name and subtitle stop 8 px before the menu button. Both are elided to that width, so long
    // names never run under the menu.
    const int textWidth = menuRect(row).left() - 8 - textLeft;
    QFont nameFont = theme::font(theme::TextStyle::titleSmall, 0, 700);
    p.setFont(nameFont);
    p.setPen(scheme.onSurface);
    QFontMetrics nfm(nameFont);
    p.drawText(QRect(textLeft, y + 2, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               nfm.elidedText(s.name, Qt::ElideRight, textWidth));
    QFont small = theme::font(theme::TextStyle::bodySmall);
    p.setFont(small);
    p.setPen(scheme.onSurfaceVariant);
    // The subtitle is the description with its whitespace collapsed. When there is no description
    // it is the label of the resource mode.
    const QString line = s.description.isEmpty() ? labelOf(s.resourceMode) : s.description.simplified();
    p.drawText(QRect(textLeft, y + 26, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(line, Qt::ElideRight, textWidth));
    paintMenu(p, row);
    y += kThumb + 12;

    // Facts.
    const QList<Fact> facts = factsOf(s, m_store);
    // Facts are measured here again instead of being read from m_measures. Both go through the
    // shared width cache, so the painted rectangles equal the ones cardHeight summed.
    const QList<QRect> factRects = flow(factWidths(facts), inner, kFactHeight, 14, 6);
    for (int i = 0; i < facts.size(); ++i) {
        const QRect r = factRects.at(i).translated(left, y);
        kit::paintIcon(&p, QRectF(r.left(), r.top() + 2, 16, 16), facts[i].icon, scheme.onSurfaceVariant);
        QFont f = factFont();
        if (facts[i].bold)
            f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(scheme.onSurface);
        p.drawText(r.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(facts[i].text, Qt::ElideRight, r.width() - 20));
    }
    y += flowHeight(factRects);

    // Badges.
    const QList<ServiceBadge> badges = serviceBadges(s);
    if (!badges.isEmpty()) {
        y += 10;
        // Starts at the same default pill height as Measure. badgeWidths then overwrites it with
        // the cached pill height.
        int pillHeight = 22;
        const QList<QRect> rects = flow(badgeWidths(badges, &pillHeight), inner, pillHeight, 6, 6);
        for (int i = 0; i < badges.size(); ++i)
            kit::StatusPill::paintPill(&p, QRectF(rects.at(i).translated(left, y)), badges[i].text, badges[i].tone,
                                       std::nullopt, false);
    }

    // Foot, at the bottom of the row's height.
    const int footTop = box.bottom() - 12 - kFootHeight + 1;
    p.fillRect(QRect(left, footTop - 11, inner, 1), scheme.outlineVariant);
    const QRect foot(left, footTop, inner, kFootHeight);
    // Without a store, the foot is worked out from an empty resource list.
    const QList<Resource> resolved = m_store ? m_store->catalogue().resourcesOf(s) : QList<Resource>();
    const ServiceFoot f = serviceFoot(s, resolved);
    int x = foot.left();
    QFont footFont = theme::font(theme::TextStyle::bodySmall);
    QColor footColor = scheme.onSurfaceVariant;
    if (f.kind == ServiceFoot::Kind::noResources) {
        kit::paintIcon(&p, QRectF(x, foot.top() + 5, 18, 18), kit::Icon::warning, scheme.error);
        x += 24;
        footFont.setWeight(QFont::DemiBold);
        footColor = scheme.error;
    } else if (f.kind == ServiceFoot::Kind::direct) {
        kit::paintIcon(&p, QRectF(x, foot.top() + 5, 18, 18), kit::Icon::event, scheme.onSurfaceVariant);
        x += 24;
    } else {
        // Draws at most four coloured initial avatars. When there are more, a fifth circle shows
        // the overflow count; for example, six resources give four avatars and "+2".
        const int shown = std::min<int>(int(resolved.size()), 4);
        for (int i = 0; i < shown; ++i) {
            const QRectF c(x + i * kAvatarStep, foot.top() + 1, kAvatarSize, kAvatarSize);
            p.setPen(QPen(scheme.surfaceContainerLowest, 2));
            p.setBrush(resourceColor(resolved[i]));
            p.drawEllipse(c.adjusted(1, 1, -1, -1));
            p.setPen(Qt::white);
            p.setFont(theme::font(theme::TextStyle::labelSmall, 11, 700));
            p.drawText(c, Qt::AlignCenter, resolved[i].name.left(1));
        }
        if (resolved.size() > 4) {
            const QRectF c(x + 4 * kAvatarStep, foot.top() + 1, kAvatarSize, kAvatarSize);
            p.setPen(QPen(scheme.surfaceContainerLowest, 2));
            p.setBrush(scheme.surfaceContainerHighest);
            p.drawEllipse(c.adjusted(1, 1, -1, -1));
            p.setPen(scheme.onSurface);
            p.setFont(theme::font(theme::TextStyle::labelSmall, 11, 700));
            p.drawText(c, Qt::AlignCenter, u"+"_s + QString::number(resolved.size() - 4));
        }
        // The text starts after the avatar stack, with an 8 px gap only when there is at least one
        // avatar.
        x += avatarStackWidth(int(resolved.size())) + (resolved.isEmpty() ? 0 : 8);
    }
    // paintFootState draws the state on the right and returns where it starts. The foot text is
    // elided to the space left, clamped at zero so a narrow card gets no negative width.
    const int footRight = paintFootState(p, row, s.active ? u"開放"_s : u"停用"_s);
    p.setFont(footFont);
    p.setPen(footColor);
    p.drawText(QRect(x, foot.top(), std::max(0, footRight - x), kFootHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(footFont).elidedText(f.text, Qt::ElideRight, std::max(0, footRight - x)));
    p.restore();
}

// Gives the switch's tip only when the card is not busy. Otherwise, for a point within the foot
// band at the bottom of the card, it gives the foot's own tooltip, which needs a store to resolve
// resources. Anywhere else it returns an empty tip.
QString ServiceCardGrid::cardTip(int row, const QPoint &pos) const
{
    const Service &s = m_model->service(row);
    if (!busyAt(row) && switchRect(row).contains(pos))
        return s.active ? u"開放預約中（點擊停用）"_s : u"已停用（點擊啟用）"_s;
    if (pos.y() > cardRect(row).bottom() - 12 - kFootHeight && m_store)
        return serviceFoot(s, m_store->catalogue().resourcesOf(s)).toolTip;
    return {};
}

// ---- section

BookingServicesTab::BookingServicesTab(core::BookingData *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new ServiceCardModel(this))
{
    setObjectName(u"bookingServicesTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *add = new kit::Button(u"新增服務"_s, kit::Button::Variant::filled, kit::Icon::add);
    add->setObjectName(u"servicesAdd"_s);
    // The header's add button and the empty state's first-service button both open the editor with
    // no service, which edit treats as new.
    connect(add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
    col->addWidget(new BookingPageHeader(u"服務項目"_s, u"顧客可以預約的項目：時長、價格、名額與指定的人員或資源。"_s,
                                         {add}, this));

    m_body = new BookingSectionBody(store, this);
    col->addWidget(m_body, 1);
    m_column = m_body->column();
    m_columnLayout = m_body->columnLayout();

    m_summary = new QWidget(m_column);
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 12, 0, 16);
    summary->setSpacing(8);
    m_count = new kit::Text(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface, m_summary);
    m_count->setObjectName(u"servicesCount"_s);
    summary->addWidget(m_count);
    m_activePill = new kit::StatusPill(QString(), kit::StatusTone::success, std::nullopt, false, {}, m_summary);
    summary->addWidget(m_activePill);
    m_offPill = new kit::StatusPill(QString(), kit::StatusTone::neutral, std::nullopt, false, {}, m_summary);
    summary->addWidget(m_offPill);
    auto *hint = new kit::ElidedText(u"依卡片順序顯示在 LINE；點卡片可編輯預約方式、時段與表單。"_s,
                               theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_summary);
    // An Ignored horizontal policy with zero minimum width lets the hint shrink and elide. Without
    // it, the long text would force the summary row wider than narrow windows.
    hint->setMinimumWidth(0);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary->addWidget(hint, 1);
    auto *swap = new QLabel(m_summary);
    swap->setTextFormat(Qt::PlainText);
    swap->setPixmap(kit::iconPixmap(kit::Icon::swap, 16, AppTheme::scheme().onSurfaceVariant, devicePixelRatioF()));
    summary->addWidget(swap);
    summary->addWidget(new kit::Text(u"用「⋯」調整順序"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant,
                                     m_summary));
    m_columnLayout->addWidget(m_summary);

    m_grid = new ServiceCardGrid(store, m_model, m_column);
    // The grid reads the tab's busy set through this pointer. Inserting into m_busy and calling
    // update is enough to change how a card is shown.
    m_grid->setBusy(&m_busy);
    m_columnLayout->addWidget(m_grid);
    connect(m_grid, &ServiceCardGrid::cardTapped, this, [this](int row) { edit(m_model->service(row)); });
    connect(m_grid, &ServiceCardGrid::switchToggled, this,
            [this](int row, bool on) { setActive(m_model->service(row), on); });
    connect(m_grid, &ServiceCardGrid::menuRequested, this, &BookingServicesTab::openMenu);

    auto *first = new kit::Button(u"新增第一個服務"_s, kit::Button::Variant::filled, kit::Icon::add);
    connect(first, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
    auto *emptyView = new BookingEmptyView(
        kit::Icon::designTool, u"還沒有服務項目"_s,
        u"新增服務（例如「剪髮 60 分鐘」「瑜珈課 10 人」「包廂 2 小時」）後，顧客就能在 LINE 內預約。"_s, first);
    m_empty = new kit::AppCard(emptyView, QMargins(16, 16, 16, 16), {}, {}, {}, m_column);
    m_empty->setObjectName(u"servicesEmpty"_s);
    m_columnLayout->addWidget(m_empty);
    // The trailing stretch keeps the summary, grid and empty card at the top of the column when
    // they are shorter than the viewport.
    m_columnLayout->addStretch(1);

    // Each store change redraws the tab. A store that has not loaded yet is asked to load its
    // metadata. Without a store the tab only shows its initial state.
    if (store) {
        connect(store, &core::BookingData::changed, this, &BookingServicesTab::redraw);
        if (!store->loaded())
            store->loadMeta();
    }
    // redraw fills the model and visibility. arrange then sets margins and column count from the
    // current width, which resizeEvent repeats on every resize.
    redraw();
    arrange();
}

BookingServicesTab::~BookingServicesTab() = default;

QWidget *BookingServicesTab::currentBody() const
{
    return m_body->currentWidget();
}

void BookingServicesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void BookingServicesTab::arrange()
{
    const int w = width();
    m_body->setSideMargin(servicesSideMargin(w));
    m_grid->setColumns(servicesColumns(w));
}

void BookingServicesTab::redraw()
{
    // Does nothing without a store or when the section body's sync reports false. In that case the
    // model and the counts keep their previous values.
    if (!m_store || !m_body->sync())
        return;
    m_model->setServices(m_store->services());
    const int n = m_model->rowCount();
    int active = 0;
    for (int i = 0; i < n; ++i)
        active += m_model->service(i).active ? 1 : 0;
    m_count->setText(u"%1 項服務"_s.arg(n));
    m_activePill->setLabel(u"%1 項開放中"_s.arg(active));
    m_offPill->setLabel(u"%1 項停用"_s.arg(n - active));
    // The stopped-count pill shows only when at least one service is stopped. Summary and grid
    // appear only when there are services, and the empty card only when there are none.
    m_offPill->setVisible(active < n);
    m_summary->setVisible(n > 0);
    m_grid->setVisible(n > 0);
    m_empty->setVisible(n == 0);
    m_grid->update();
    m_body->showColumn();
}

void BookingServicesTab::openMenu(int row, QPoint globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The service is copied by value into the edit and delete actions. They act on the service
    // that was right-clicked even if the model changes before the menu closes.
    const Service s = m_model->service(row);
    const bool isBusy = s.id && m_busy.contains(*s.id);
    const auto &scheme = AppTheme::scheme();
    auto *menu = new kit::Menu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *editAction = menu->addAction(kit::makeIcon(kit::Icon::editNote, scheme.onSurface), u"編輯"_s, this,
                                          [this, s] { edit(s); });
    editAction->setEnabled(!isBusy);
    QAction *up = menu->addAction(kit::makeIcon(kit::Icon::expandLess, scheme.onSurface), u"往前移"_s, this,
                                  [this, row] { move(row, -1); });
    // Moving forward is disabled on the first card and moving back on the last. move also rejects
    // targets outside the list.
    up->setEnabled(row > 0);
    QAction *down = menu->addAction(kit::makeIcon(kit::Icon::expandMore, scheme.onSurface), u"往後移"_s, this,
                                    [this, row] { move(row, 1); });
    down->setEnabled(row < m_model->rowCount() - 1);
    menu->addSeparator();
    QAction *del = menu->addAction(kit::makeIcon(kit::Icon::trash, scheme.error), u"刪除"_s, this,
                                   [this, s] { remove(s); });
    del->setEnabled(!isBusy);
    kit::setDanger(del);
    menu->setObjectName(u"servicesMenu"_s);
    menu->popup(globalPos);
}

void BookingServicesTab::edit(const std::optional<Service> &service)
{
    // Services whose id is busy are not opened. The signal is emitted even when there is no store,
    // but the editor itself needs one.
    if (service && service->id && m_busy.contains(*service->id))
        return;
    Q_EMIT editRequested(service);
    if (!m_store)
        return;
    const bool isNew = !service || !service->id;
    // The editor outlives this call, so its callback holds a QPointer. A snack shows only while
    // the tab exists and only when the editor returned a saved service.
    QPointer<BookingServicesTab> self(this);
    showServiceEditor(this, m_store, service, [self, isNew](const std::optional<Service> &saved) {
        if (!self || !saved)
            return;
        showBookingSnack(self, (isNew ? u"已新增「"_s : u"已儲存「"_s) + saved->name + u"」"_s);
    });
}

void BookingServicesTab::setActive(const Service &service, bool active)
{
    if (!m_store || !service.id)
        return;
    const qint64 id = *service.id;
    // Marks the service busy before the request so its card shows the pending state and its menu
    // and switch are blocked. The mark is cleared in the callback whether the save succeeded or
    // failed.
    m_busy.insert(id);
    m_grid->update();
    const QString name = service.name;
    m_store->saveService(service.copyWith(active), this, [this, id, name, active](const core::ApiResult<Service> &r) {
        if (r.ok())
            showBookingSnack(this, (active ? u"已啟用「"_s : u"已停用「"_s) + name + u"」"_s);
        else
            showBookingSnack(this, bookingErrorText(r.error()), {}, {}, true);
        m_busy.remove(id);
        m_grid->update();
    });
}

void BookingServicesTab::move(int index, int delta)
{
    if (!m_store)
        return;
    // The reorder is built from the store's list, swapping the entry with its neighbour; for
    // example, index 2 with delta -1 swaps entries 2 and 1. Only failures are reported here.
    QList<Service> order = m_store->services();
    const int target = index + delta;
    if (index < 0 || index >= order.size() || target < 0 || target >= order.size())
        return;
    order.swapItemsAt(index, target);
    m_store->reorderServices(order, this, [this](const core::ApiResult<core::ApiNothing> &r) {
        if (!r.ok())
            showBookingSnack(this, u"排序失敗："_s + bookingErrorText(r.error()), {}, {}, true);
    });
}

void BookingServicesTab::remove(const Service &service)
{
    if (!m_store || !service.id)
        return;
    const QString name = service.name;
    const QString body = u"刪除後顧客將無法再預約這項服務，它的可預約時段也會一併刪除。\n若只是暫停提供，建議改用「停用」。"_s;
    QPointer<BookingServicesTab> self(this);
    // Deletion runs only after confirmation. Each stage checks the QPointer because the tab may be
    // gone by the time a dialog or request returns.
    confirmBookingAction(this, body, u"刪除"_s, u"刪除「"_s + name + u"」？"_s, true, [self, service, name](bool ok) {
        if (!ok || !self || !self->m_store)
            return;
        const qint64 id = *service.id;
        self->m_busy.insert(id);
        self->m_grid->update();
        self->m_store->deleteService(service, self, [self, service, name, id](const core::ApiResult<core::ApiNothing> &r) {
            if (!self)
                return;
            if (r.ok()) {
                showBookingSnack(self, u"已刪除「"_s + name + u"」"_s);
            } else if (isInUse(r.error())) {
                showInUseDialog(self, bookingErrorText(r.error()), u"「"_s + name + u"」還有未完成的預約"_s,
                                [self, service, id](bool disable) {
                                    if (!disable || !self)
                                        return;
                                    self->m_busy.remove(id);
                                    self->setActive(service, false);
                                });
            } else {
                showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
            }
            self->m_busy.remove(id);
            self->m_grid->update();
        });
    });
}

} // namespace booking
