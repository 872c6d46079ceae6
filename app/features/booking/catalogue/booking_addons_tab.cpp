/*
 * Shows the booking add-ons as a painted list with switches and menus, and provides the editor
 * that creates or changes one add-on. BookingAddonsTab owns the row model and m_busy, the set of
 * add-on ids with a request in flight. It passes that set to AddonRowList by pointer, and the list
 * draws a spinner and refuses clicks for those rows. Store changes reach the tab through changed,
 * which calls redraw to refill the model, and the list resizes on each reset. Row clicks come back
 * as signals that open the editor, send a switch change or open the edit and delete menu. The
 * editor checks its fields, saves, and closes only after a successful save.
 */
#include "features/booking/catalogue/booking_addons_tab.h"
#include "widgets/common/field_frame.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/catalogue/addon_import_dialog.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/resource_section_layout.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/menu.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace booking {

namespace {

// Icon for the row chip, the upgrade view, the empty view and the editor's title.
constexpr kit::Icon kAddonIcon = kit::Icon::layers;
// Width of the column that lists the services offering each add-on; the column appears only when
// the list is at least kServicesFrom wide.
constexpr int kServicesWidth = 220;
constexpr int kServicesFrom = 720;
// Square area used to paint and hit-test each row's more button.
constexpr int kMenuSize = 28;
constexpr QSize kSwitchSize(34, 20);
// Highest price the editor accepts; the eight-digit validator still lets larger numbers through,
// and checked() flags them.
constexpr qint64 kPriceMax = 10000000;

// Joins service names with the ideographic comma, for the services column, its tooltip and the
// delete confirmation.
QString addonListText(const QList<Service> &services)
{
    QStringList names;
    for (const Service &s : services)
        names << s.name;
    return names.join(u"、"_s);
}

} // namespace

// Builds the facts line: the added time or none, the price or free, then either no staff limit or
// the limited staff by name. Staff the store no longer has appear as # and their id. Example: 20
// minutes, a price of 300 and two staff give three parts joined by a middle dot.
QString addonFactsText(const Addon &addon, const core::BookingData &data)
{
    QStringList parts;
    parts << (addon.duration != 0 ? u"+"_s + fmtMinutes(addon.duration) : u"不加時間"_s);
    parts << (addon.price != 0 ? u"+"_s + fmtPrice(addon.price) : u"免費"_s);
    if (addon.resourceIds.isEmpty()) {
        parts << u"不限人員"_s;
    } else {
        QStringList names;
        for (qint64 id : addon.resourceIds) {
            const auto r = data.resourceById(id);
            names << (r ? r->name : u"#"_s + QString::number(id));
        }
        parts << u"限 "_s + names.join(u"、"_s);
    }
    return parts.join(u"・"_s);
}

// ---- rows

AddonRowList::AddonRowList(core::BookingData *store, AddonRowModel *model, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model)
{
    setObjectName(u"addonsList"_s);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // On every reset or data change the height follows the row count, at least one row tall, so
    // the card around the list resizes.
    const auto relayout = [this] {
        setFixedHeight(std::max(1, m_model->rowCount()) * kRowHeight);
        update();
    };
    connect(model, &QAbstractItemModel::modelReset, this, relayout);
    connect(model, &QAbstractItemModel::dataChanged, this, relayout);
    relayout();
}

QSize AddonRowList::sizeHint() const
{
    return {600, m_model->rowCount() * kRowHeight};
}

bool AddonRowList::busy(const Addon &a) const
{
    // m_busy points at the tab's set of ids with a request in flight; add-ons without an id are
    // never busy.
    return m_busy && a.id && m_busy->contains(*a.id);
}

bool AddonRowList::showsServices() const
{
    // Below 720 pixels the services column is dropped to leave room for the name.
    return width() >= kServicesFrom;
}

QRect AddonRowList::rowRect(int row) const
{
    // Rows are laid out from the right edge: menu, switch, optional services column, and the text
    // takes what is left. Example at width 800: menu x 760 to 787, switch x 716 to 749, services x
    // 476 to 695.
    return {0, row * kRowHeight, width(), kRowHeight};
}

QRect AddonRowList::menuRect(int row) const
{
    const QRect r = rowRect(row);
    // Placed 12 pixels in from the right edge and centred vertically; at width 800, row 0 gives x
    // 760 and y 12.
    return {r.right() - 12 - kMenuSize + 1, r.center().y() - kMenuSize / 2, kMenuSize, kMenuSize};
}

QRect AddonRowList::switchRect(int row) const
{
    const QRect m = menuRect(row);
    return {m.left() - 10 - kSwitchSize.width(), rowRect(row).center().y() - kSwitchSize.height() / 2,
            kSwitchSize.width(), kSwitchSize.height()};
}

QRect AddonRowList::servicesRect(int row) const
{
    // An empty rect tells paintEvent and the tooltip code to skip the column.
    if (!showsServices())
        return {};
    const QRect s = switchRect(row);
    return {s.left() - 20 - kServicesWidth, rowRect(row).top(), kServicesWidth, kRowHeight};
}

QString AddonRowList::servicesText(int row) const
{
    const Addon &a = m_model->addon(row);
    // Add-ons without an id are treated as offered by no service.
    const QList<Service> using_ = m_store && a.id ? m_store->catalogue().servicesUsingAddon(*a.id) : QList<Service>();
    if (using_.isEmpty())
        return u"尚未開放在服務"_s;
    return u"%1 項服務："_s.arg(using_.size()) + addonListText(using_);
}

QString AddonRowList::servicesTip(int row) const
{
    const Addon &a = m_model->addon(row);
    const QList<Service> using_ = m_store && a.id ? m_store->catalogue().servicesUsingAddon(*a.id) : QList<Service>();
    return using_.isEmpty() ? u"尚未開放在任何服務"_s : addonListText(using_);
}

int AddonRowList::rowAt(const QPoint &pos) const
{
    // The explicit y check is needed because integer division turns small negative y values into
    // row 0.
    const int row = pos.y() / kRowHeight;
    return pos.y() >= 0 && row < m_model->rowCount() ? row : -1;
}

void AddonRowList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = AppTheme::scheme();
    const theme::GroupTint tint = AppTheme::tokens().groupColor(u"bookings"_s);
    // Without settings access the switches are drawn dimmed, and mouseReleaseEvent refuses them as
    // well.
    const bool canEdit = m_store && m_store->canSettings();
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(m_model->rowCount() - 1, event->rect().bottom() / kRowHeight);
    for (int row = first; row <= last; ++row) {
        const Addon &a = m_model->addon(row);
        const QRect box = rowRect(row);
        // A separator between rows, inset 16 pixels on each side, with none above the first row.
        if (row > 0)
            p.fillRect(QRect(box.left() + 16, box.top(), box.width() - 32, 1), scheme.outlineVariant);
        p.save();
        // Inactive add-ons fade everything up to the restore; the switch and menu drawn afterwards
        // are not faded.
        p.setOpacity(a.active ? 1.0 : 0.62);
        const QRectF chip(box.left() + 16, box.center().y() - 18, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(tint.soft);
        p.drawRoundedRect(chip, 10, 10);
        kit::paintIcon(&p, chip.adjusted(9, 9, -9, -9), kAddonIcon, tint.color);

        const int textLeft = int(chip.right()) + 14;
        const QRect services = servicesRect(row);
        // The text ends 16 pixels before the services column, or before the switch when the column
        // is hidden. Example at width 800: the text runs from x 66 to 460, 394 pixels wide.
        const int textRight = (services.isNull() ? switchRect(row).left() : services.left()) - 16;
        const int textWidth = std::max(0, textRight - textLeft);
        QFont nameFont = theme::font(theme::TextStyle::titleSmall, 0, 700);
        const QFontMetrics nfm(nameFont);
        const QSize pill = kit::StatusPill::pillSize(u"停用"_s, false, false);
        // The inactive pill reserves its own width plus an 8-pixel gap after the name.
        const int nameRoom = a.active ? textWidth : std::max(0, textWidth - pill.width() - 8);
        const QString name = nfm.elidedText(a.name, Qt::ElideRight, nameRoom);
        p.setFont(nameFont);
        p.setPen(scheme.onSurface);
        const QRect nameBox(textLeft, box.top() + 13, nameRoom, 22);
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (!a.active)
            kit::StatusPill::paintPill(&p, QRectF(textLeft + nfm.horizontalAdvance(name) + 8,
                                                  nameBox.center().y() - pill.height() / 2.0, pill.width(),
                                                  pill.height()),
                                       u"停用"_s, kit::StatusTone::neutral, std::nullopt, false);
        // The description follows the facts on the same line, and simplified keeps its line breaks
        // from showing.
        QString facts = m_store ? addonFactsText(a, *m_store) : QString();
        if (!a.description.isEmpty())
            facts += u"・"_s + a.description.simplified();
        QFont small = theme::font(theme::TextStyle::bodySmall);
        p.setFont(small);
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(QRect(textLeft, box.top() + 37, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(facts, Qt::ElideRight, textWidth));

        if (!services.isNull()) {
            // Add-ons that no service offers get the fainter outline colour.
            const bool none = m_store && a.id && m_store->catalogue().servicesUsingAddon(*a.id).isEmpty();
            p.setPen(none ? scheme.outline : scheme.onSurfaceVariant);
            p.drawText(services, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(small).elidedText(servicesText(row), Qt::ElideRight, services.width()));
        }
        p.restore();

        const QRect sw = switchRect(row);
        // A busy row draws a three-quarter spinner arc where the switch and menu would be, and
        // skips both. Qt arc angles are in sixteenths of a degree, so the arc starts at the top
        // and sweeps 270 degrees.
        if (busy(a)) {
            p.setPen(QPen(scheme.primary, 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(menuRect(row).center().x() - 8, sw.center().y() - 8, 16, 16), 90 * 16, 270 * 16);
            continue;
        }
        p.save();
        p.setOpacity(canEdit ? 1.0 : 0.45);
        p.setPen(Qt::NoPen);
        p.setBrush(a.active ? scheme.primary : scheme.surfaceContainerHighest);
        p.drawRoundedRect(sw, sw.height() / 2.0, sw.height() / 2.0);
        // The knob is 6 pixels smaller than the track, so a 20-pixel track gets a 14-pixel knob,
        // inset 3 pixels from the side that matches the active state.
        const int knob = sw.height() - 6;
        p.setBrush(a.active ? scheme.onPrimary : scheme.outline);
        p.drawEllipse(QRect(a.active ? sw.right() - 3 - knob + 1 : sw.left() + 3, sw.top() + 3, knob, knob));
        p.restore();
        kit::paintIcon(&p, QRectF(menuRect(row)).adjusted(4, 4, -4, -4), kit::Icon::kbMore, scheme.onSurfaceVariant);
    }
}

void AddonRowList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // The hand cursor appears only where a click could act: a row that is not busy, with settings
    // access.
    const bool clickable = row >= 0 && !busy(m_model->addon(row)) && m_store && m_store->canSettings();
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void AddonRowList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    if (row < 0)
        return;
    const Addon &a = m_model->addon(row);
    // Busy rows ignore every click, the menu included.
    if (busy(a))
        return;
    // The menu opens even without settings access; openMenu then disables its items.
    if (menuRect(row).contains(pos)) {
        Q_EMIT menuRequested(row, mapToGlobal(menuRect(row).bottomLeft()));
        return;
    }
    if (!m_store || !m_store->canSettings())
        return;
    // The switch's hit area is 4 pixels larger on each side than its painted size.
    if (switchRect(row).adjusted(-4, -4, 4, 4).contains(pos)) {
        Q_EMIT switchToggled(row, !a.active);
        return;
    }
    // A click anywhere else on the row opens the editor.
    Q_EMIT rowTapped(row);
}

bool AddonRowList::event(QEvent *event)
{
    // The tooltip depends on which part of the row is under the cursor, so it is built here on
    // each request. Returning true skips the default tooltip handling, and an empty tip hides any
    // tooltip already shown.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        QString tip;
        if (row >= 0) {
            const Addon &a = m_model->addon(row);
            if (busy(a))
                tip.clear();
            else if (menuRect(row).contains(help->pos()))
                tip = u"更多"_s;
            else if (switchRect(row).contains(help->pos()))
                tip = a.active ? u"啟用中（點擊停用）"_s : u"已停用（點擊啟用）"_s;
            else if (servicesRect(row).contains(help->pos()))
                tip = servicesTip(row);
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), kit::plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

// ---- section

BookingAddonsTab::BookingAddonsTab(core::BookingData *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new AddonRowModel(this))
{
    setObjectName(u"bookingAddonsTab"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Without combination pricing the tab shows the upgrade view and builds nothing else, so
    // m_stack stays null and redraw returns early.
    const bool combinations = store && store->hasCombinationPricing();
    const bool canEdit = store && store->canSettings();
    QList<QWidget *> actions;
    // Header buttons are created only for users who may edit.
    if (combinations && canEdit) {
        m_importButton = new kit::Button(u"從服務項目加入"_s, kit::Button::Variant::outlined, kit::Icon::menu);
        m_importButton->setObjectName(u"addonsImport"_s);
        connect(m_importButton, &QAbstractButton::clicked, this, [this] { import(); });
        m_addButton = new kit::Button(u"新增加選項目"_s, kit::Button::Variant::filled, kit::Icon::add);
        m_addButton->setObjectName(u"addonsAdd"_s);
        connect(m_addButton, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
        actions = {m_importButton, m_addButton};
    }
    col->addWidget(new BookingPageHeader(
        u"加選項目"_s, u"顧客選完方案後可以加選的項目（例如刮痧、拔罐、洗髮）；建立一次，就能在多項服務開放。"_s, actions,
        this));
    if (!combinations) {
        col->addWidget(new CombinationUpgradeView(store, u"加選項目"_s, kAddonIcon, this), 1);
        return;
    }

    // The stack has three pages: loading, an error host whose view redraw replaces, and the
    // scrolling content.
    m_stack = new QStackedWidget(this);
    col->addWidget(m_stack, 1);
    m_loadingView = new BookingLoadingView(u"載入中…"_s, m_stack);
    m_stack->addWidget(m_loadingView);
    m_errorHost = new QWidget(m_stack);
    new QVBoxLayout(m_errorHost);
    m_stack->addWidget(m_errorHost);

    m_scroll = new kit::ScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    m_columnLayout = columnLayout;
    columnLayout->setContentsMargins(24, 0, 24, 32);
    columnLayout->setSpacing(12);
    // The banner's retry calls load(false); once add-ons have loaded, the list stays on screen and
    // only the sync indicator turns busy.
    m_banner = new BookingStaleBanner(QString(), [this] { load(false); }, column);
    m_banner->hide();
    columnLayout->addWidget(m_banner);

    m_summary = new QWidget(column);
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 4, 0, 0);
    summary->setSpacing(8);
    m_count = new kit::Text(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface, m_summary);
    m_count->setObjectName(u"addonsCount"_s);
    summary->addWidget(m_count);
    m_activePill = new kit::StatusPill(QString(), kit::StatusTone::success, std::nullopt, true, {}, m_summary);
    summary->addWidget(m_activePill);
    m_sync = new BookingSyncIndicator(false, m_summary);
    summary->addWidget(m_sync);
    summary->addStretch(1);
    columnLayout->addWidget(m_summary);

    m_list = new AddonRowList(store, m_model);
    // The list reads this set through the pointer, so changes made here show after
    // m_list->update().
    m_list->setBusy(&m_busy);
    m_listCard = new kit::AppCard(m_list, QMargins(0, 0, 0, 0), {}, {}, {}, column);
    columnLayout->addWidget(m_listCard);
    // The signals carry row numbers, which are turned into add-ons here from the current model.
    connect(m_list, &AddonRowList::rowTapped, this, [this](int row) { edit(m_model->addon(row)); });
    connect(m_list, &AddonRowList::switchToggled, this,
            [this](int row, bool on) { setActive(m_model->addon(row), on); });
    connect(m_list, &AddonRowList::menuRequested, this, &BookingAddonsTab::openMenu);
    m_tip = new kit::Callout(
        u"加選的時間與價格會加在方案上；限定人員時，顧客只能選到能做全部所選項目的人。到「服務項目」編輯服務，勾選要開放的加選項目。"_s,
        kit::StatusTone::info, kit::Icon::kbBulb, QString(), nullptr, column);
    columnLayout->addWidget(m_tip);

    QWidget *firstButton = nullptr;
    QAbstractButton *importButton = nullptr;
    // The empty view's buttons exist only with settings access; m_emptyImport keeps the import
    // button so redraw can hide it.
    if (canEdit) {
        auto *first = new kit::Button(u"新增第一個加選項目"_s, kit::Button::Variant::filled, kit::Icon::add);
        connect(first, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
        firstButton = first;
        auto *imp = new kit::Button(u"從服務項目加入"_s, kit::Button::Variant::outlined, kit::Icon::menu);
        imp->setObjectName(u"addonsEmptyImport"_s);
        connect(imp, &QAbstractButton::clicked, this, [this] { import(); });
        importButton = imp;
        m_emptyImport = imp;
    }
    auto *emptyView = new BookingEmptyView(
        kAddonIcon, u"還沒有加選項目"_s,
        u"例如按摩店的「刮痧 +20 分 NT$300」、髮廊的「洗髮」「染髮」。建立後到服務項目勾選要開放的服務。"_s, firstButton,
        importButton);
    m_empty = new kit::AppCard(emptyView, QMargins(16, 16, 16, 16), {}, {}, {}, column);
    m_empty->setObjectName(u"addonsEmpty"_s);
    columnLayout->addWidget(m_empty);
    columnLayout->addStretch(1);
    m_scroll->setWidget(column);
    m_stack->addWidget(m_scroll);

    // redraw runs on every store change and refills the model from the catalogue.
    connect(store, &core::BookingData::changed, this, &BookingAddonsTab::redraw);
    // loadMeta runs only when the store reports it has not loaded; add-ons are reloaded in every
    // case on the next line.
    if (!store->loaded())
        store->loadMeta();
    load(false);
    redraw();
}

BookingAddonsTab::~BookingAddonsTab() = default;

void BookingAddonsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The same side margins as the header above.
    const int margin = resourceSideMargin(width());
    // m_columnLayout is null when the tab shows the upgrade view.
    if (m_columnLayout)
        m_columnLayout->setContentsMargins(margin, 0, margin, 32);
}

QWidget *BookingAddonsTab::currentBody() const
{
    // Null when the upgrade view is shown in place of the stack.
    return m_stack ? m_stack->currentWidget() : nullptr;
}

QList<QWidget *> BookingAddonsTab::headerActions() const
{
    QList<QWidget *> out;
    // The import button is left out while redraw hides it because there are no services.
    if (m_importButton && m_importButton->isVisibleTo(this))
        out << m_importButton;
    if (m_addButton)
        out << m_addButton;
    return out;
}

void BookingAddonsTab::load(bool silent)
{
    if (!m_store)
        return;
    // A silent load leaves m_loading false, so the sync indicator does not turn busy.
    if (!silent) {
        m_loading = true;
        redraw();
    }
    // The reply only records or clears the error and ends loading; the add-ons themselves are read
    // from the store's catalogue in redraw.
    m_store->loadAddons(this, [this](const core::ApiResult<QList<Addon>> &r) {
        if (r.ok())
            m_loadError.reset();
        else
            m_loadError = bookingErrorText(r.error());
        m_loading = false;
        redraw();
    });
}

void BookingAddonsTab::redraw()
{
    if (!m_store || !m_stack)
        return;
    // Importing needs at least one service to copy from.
    const bool hasServices = !m_store->services().isEmpty();
    if (m_importButton)
        m_importButton->setVisible(hasServices);
    if (m_emptyImport)
        m_emptyImport->setVisible(hasServices);
    // Until add-ons have loaded once, the error view or the loading view is shown; after that, an
    // error shows only in the banner above the last list.
    if (!m_store->catalogue().addonsLoaded()) {
        if (m_loadError) {
            // The old error view is deleted and rebuilt so its text and retry match the latest
            // error.
            delete m_errorView;
            m_errorView = new BookingErrorView(*m_loadError, [this] { load(false); }, m_errorHost);
            m_errorHost->layout()->addWidget(m_errorView);
            m_stack->setCurrentWidget(m_errorHost);
        } else {
            m_stack->setCurrentWidget(m_loadingView);
        }
        return;
    }
    m_model->setAddons(m_store->catalogue().addons());
    if (m_loadError)
        m_banner->setMessage(*m_loadError);
    m_banner->setVisible(m_loadError.has_value());
    const int n = m_model->rowCount();
    int active = 0;
    // Counts active add-ons for the pill; for example, 5 add-ons with one inactive show 5 in total
    // and 4 active.
    for (int i = 0; i < n; ++i)
        active += m_model->addon(i).active ? 1 : 0;
    m_count->setText(u"%1 個加選項目"_s.arg(n));
    m_activePill->setLabel(u"%1 個啟用中"_s.arg(active));
    m_sync->setBusy(m_loading);
    // The summary, list and tip show only when there is at least one add-on; otherwise the empty
    // card takes their place.
    m_summary->setVisible(n > 0);
    m_listCard->setVisible(n > 0);
    m_tip->setVisible(n > 0);
    m_empty->setVisible(n == 0);
    m_list->update();
    m_stack->setCurrentWidget(m_scroll);
}

void BookingAddonsTab::openMenu(int row, QPoint globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Copied by value so the menu actions still refer to this add-on if the model is refilled
    // while the menu is open.
    const Addon a = m_model->addon(row);
    // The items stay listed but are disabled without settings access or while this add-on has a
    // request in flight.
    const bool allowed = m_store && m_store->canSettings() && !(a.id && m_busy.contains(*a.id));
    const auto &scheme = AppTheme::scheme();
    auto *menu = new kit::Menu(this);
    menu->setObjectName(u"addonsMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(kit::makeIcon(kit::Icon::editNote, scheme.onSurface), u"編輯"_s, this, [this, a] { edit(a); })
        ->setEnabled(allowed);
    menu->addSeparator();
    menu->addDanger(u"刪除"_s, this, [this, a] { remove(a); })->setEnabled(allowed);
    menu->popup(globalPos);
}

void BookingAddonsTab::edit(const std::optional<Addon> &addon)
{
    // Nothing opens without settings access or for an add-on with a request in flight;
    // std::nullopt opens the editor for a new add-on.
    if (!m_store || !m_store->canSettings() || (addon && addon->id && m_busy.contains(*addon->id)))
        return;
    const bool isNew = !addon;
    QPointer<BookingAddonsTab> self(this);
    // The snack shows only when the dialog closed after a save whose reply carried a record.
    showAddonEditor(this, m_store, addon, [self, isNew](const std::optional<Addon> &saved) {
        if (!self || !saved)
            return;
        showBookingSnack(self, (isNew ? u"已新增「"_s : u"已儲存「"_s) + saved->name + u"」"_s);
    });
}

void BookingAddonsTab::setActive(const Addon &addon, bool active)
{
    // Unsaved add-ons and add-ons already busy are ignored, so a second tap cannot send a second
    // request.
    if (!m_store || !m_store->canSettings() || !addon.id || m_busy.contains(*addon.id))
        return;
    const qint64 id = *addon.id;
    // The row is marked busy and repainted at once, so it shows the spinner until the reply
    // arrives.
    m_busy.insert(id);
    m_list->update();
    // The name and id are copied for the reply handler, which may run after the model has been
    // refilled.
    const QString name = addon.name;
    QPointer<BookingAddonsTab> self(this);
    m_store->saveAddon(addon.copyWith(active), this, [self, id, name, active](const core::ApiResult<std::optional<Addon>> &r) {
        if (!self)
            return;
        if (r.ok())
            showBookingSnack(self, (active ? u"已啟用「"_s : u"已停用「"_s) + name + u"」"_s);
        else
            showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
        // Busy is cleared after both success and failure, so the row becomes clickable again
        // either way.
        self->m_busy.remove(id);
        self->m_list->update();
    });
}

void BookingAddonsTab::remove(const Addon &addon)
{
    if (!m_store || !m_store->canSettings() || !addon.id || m_busy.contains(*addon.id))
        return;
    // The confirmation text names the services that offer the add-on.
    const QList<Service> using_ = m_store->catalogue().servicesUsingAddon(*addon.id);
    const QString name = addon.name;
    QString body = using_.isEmpty()
                       ? u"目前沒有服務使用這個加選項目。"_s
                       : u"會一併從 %1 項服務移除："_s.arg(using_.size()) + addonListText(using_) + u"。"_s;
    body += u"\n已成立的預約不受影響，明細照樣保留「"_s + name + u"」。若只是暫停提供，建議改用「停用」。"_s;
    QPointer<BookingAddonsTab> self(this);
    confirmBookingAction(this, body, u"刪除"_s, u"刪除「"_s + name + u"」？"_s, true, [self, addon, name](bool ok) {
        // Checked again after the confirmation, because the tab may be gone or the add-on may have
        // become busy while the prompt was open.
        if (!ok || !self || !self->m_store || self->m_busy.contains(*addon.id))
            return;
        const qint64 id = *addon.id;
        self->m_busy.insert(id);
        self->m_list->update();
        self->m_store->deleteAddon(addon, self, [self, id, name](const core::ApiResult<core::ApiNothing> &r) {
            if (!self)
                return;
            if (r.ok())
                showBookingSnack(self, u"已刪除「"_s + name + u"」"_s);
            else
                showBookingSnack(self, bookingErrorText(r.error()), {}, {}, true);
            // Busy is cleared whatever the delete reply was.
            self->m_busy.remove(id);
            self->m_list->update();
        });
    });
}

void BookingAddonsTab::import()
{
    if (!m_store || !m_store->canSettings())
        return;
    QPointer<BookingAddonsTab> self(this);
    // std::nullopt excludes no service from the candidates.
    showAddonImportDialog(this, m_store, std::nullopt, [self](const QList<Addon> &created) {
        // Nothing to report when the import dialog closed without a finished run.
        if (!self || created.isEmpty())
            return;
        showBookingSnack(self, u"已加入 %1 個加選項目，記得到服務項目勾選要開放的服務"_s.arg(created.size()));
    });
}

// ---- editor

AddonEditorDialog::AddonEditorDialog(core::BookingData *data, const std::optional<Addon> &addon, QWidget *parent)
    : QWidget(parent), m_data(data), m_addon(addon), m_duration(addon ? int(addon->duration) : 0)
{
    setObjectName(u"addonEditor"_s);
    // The chosen staff are kept as a set of ids, apart from the chip widget, and checked() reads
    // from this set.
    if (addon)
        for (qint64 id : addon->resourceIds)
            m_resources.insert(id);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    const auto label = [this](const QString &text) {
        return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurface, this);
    };
    auto *nameBox = new QVBoxLayout;
    nameBox->setSpacing(6);
    nameBox->addWidget(label(u"名稱 *"_s));
    m_name = new kit::TextField(this);
    m_name->setObjectName(u"addonName"_s);
    m_name->setMaxLetters(40);
    m_name->setPlaceholder(u"例如：刮痧、拔罐、洗髮"_s);
    m_name->setText(addon ? addon->name : QString());
    auto *counter = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, m_name);
    m_name->addTrailingWidget(counter);
    // Counts code points through toUcs4, so a character outside the basic plane counts once, the
    // same way the import check counts names.
    const auto count = [this, counter] { counter->setText(u"%1/40"_s.arg(m_name->text().toUcs4().size())); };
    connect(m_name->editor(), &QLineEdit::textChanged, counter, count);
    // Run once so that an existing name shows its count when the dialog opens.
    count();
    nameBox->addWidget(m_name);
    m_nameError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
    m_nameError->hide();
    nameBox->addWidget(m_nameError);
    col->addLayout(nameBox);

    auto *descBox = new QVBoxLayout;
    descBox->setSpacing(6);
    descBox->addWidget(label(u"說明（選填）"_s));
    m_desc = new AddonDescriptionField(this);
    m_desc->setObjectName(u"addonDescription"_s);
    m_desc->editor()->setPlaceholderText(u"顧客選擇時看到的補充說明"_s);
    m_desc->editor()->setAccessibleName(u"說明（選填）"_s);
    m_desc->setText(addon ? addon->description : QString());
    descBox->addWidget(m_desc);
    col->addLayout(descBox);

    // Allows 0 to 600 minutes; the callback stores the value that checked() reads and sets it back
    // on the stepper.
    m_minutes = new BookingMinuteStepper(u"加多少時間"_s, m_duration, 0, 600, [this](int v) {
        m_duration = v;
        m_minutes->setValue(v);
    }, u"0–600 分鐘"_s, u"不加時間"_s);
    m_minutes->setObjectName(u"addonMinutes"_s);
    // Beside the price field: labels above both, boxes level.
    m_minutes->setLabelAbove();
    auto *priceCol = new QWidget;
    auto *priceBox = new QVBoxLayout(priceCol);
    priceBox->setContentsMargins(0, 0, 0, 0);
    priceBox->setSpacing(theme::space::xs);
    priceBox->addWidget(new kit::Text(u"加價"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, priceCol));
    m_price = new kit::TextField(priceCol);
    m_price->setObjectName(u"addonPrice"_s);
    m_price->addLeadingWidget(
        new kit::Text(u"NT$ "_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_price));
    m_price->setPlaceholder(u"0"_s);
    // Only digits, at most 8 of them, so minus signs and decimals cannot be typed; values up to
    // 99,999,999 can be, and checked() rejects anything above kPriceMax.
    m_price->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,8}"_s), m_price->editor()));
    m_price->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_price->setText(addon ? QString::number(addon->price) : QString());
    priceBox->addWidget(m_price);
    m_priceError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, priceCol);
    m_priceError->hide();
    priceBox->addWidget(m_priceError);
    priceBox->addWidget(new kit::Text(u"0＝免費"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, priceCol));
    col->addWidget(new BookingPair(m_minutes, priceCol, 460));

    auto *staffBox = new QVBoxLayout;
    staffBox->setSpacing(6);
    staffBox->addWidget(label(u"限定人員"_s));
    m_staffHint = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_staffHint->setWrapping(true);
    staffBox->addWidget(m_staffHint);
    // The none chip stands for no staff limit. Each resource with an id gets a chip keyed by that
    // id, and inactive resources are marked.
    QList<kit::ChoiceChips::Choice> choices{{u"none"_s, u"不限"_s, std::nullopt, std::nullopt}};
    if (data)
        for (const Resource &r : data->resources())
            if (r.id)
                choices.append({QString::number(*r.id), r.name + (r.active ? QString() : u"（停用）"_s), std::nullopt,
                                std::nullopt});
    // With no resources there is nothing to limit to, so a note replaces the chips and m_staff
    // stays null.
    if (choices.size() > 1) {
        QStringList selected;
        for (qint64 id : std::as_const(m_resources))
            selected << QString::number(id);
        // An empty limit shows as the none chip selected.
        if (selected.isEmpty())
            selected << u"none"_s;
        m_staff = new kit::ChoiceChips(choices, selected, kit::ChoiceChips::Mode::multiple, this);
        m_staff->setObjectName(u"addonStaff"_s);
        // data is non-null here, because choices only grows past one entry when it is.
        for (const Resource &r : data->resources())
            if (r.id)
                m_staff->chip(QString::number(*r.id))->setDot(resourceColor(r));
        connect(m_staff, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
            // The none chip and the resource chips exclude each other. With {3} selected, tapping
            // none gives {3, none}, which is cleared to {none}; with {none} selected, tapping 5
            // gives {none, 5}, which is kept as {5}. Deselecting the last resource brings back
            // none.
            const bool chosenNone = ids.contains(u"none"_s) && !m_resources.isEmpty();
            m_resources.clear();
            if (!chosenNone)
                for (const QString &id : ids)
                    if (id != u"none"_s)
                        m_resources.insert(id.toLongLong());
            QStringList shown;
            for (qint64 id : std::as_const(m_resources))
                shown << QString::number(id);
            if (shown.isEmpty())
                shown << u"none"_s;
            // The chips are reset to match m_resources exactly, or to none when it is empty.
            m_staff->setSelected(shown);
            refreshStaffHint();
        });
        staffBox->addWidget(m_staff);
    } else {
        staffBox->addWidget(new kit::Text(u"還沒有人員或資源。"_s, theme::TextStyle::bodySmall, theme::Role::textFaint, this));
    }
    col->addLayout(staffBox);
    refreshStaffHint();

    auto *activeRow = new QHBoxLayout;
    auto *activeTexts = new QVBoxLayout;
    activeTexts->setSpacing(2);
    activeTexts->addWidget(label(u"啟用"_s));
    activeTexts->addWidget(new kit::Text(u"停用後顧客看不到這個項目，已成立的預約不受影響"_s,
                                         theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this));
    activeRow->addLayout(activeTexts, 1);
    // New add-ons start active.
    m_active = new kit::ToggleSwitch(addon ? addon->active : true, this);
    m_active->setObjectName(u"addonActive"_s);
    activeRow->addWidget(m_active, 0, Qt::AlignVCenter);
    col->addLayout(activeRow);

    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, QString(), nullptr, this);
    m_errorBox->setObjectName(u"addonSaveError"_s);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    // Owned here until the dialog's actions bar takes them.
    m_cancelButton = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_cancelButton->setObjectName(u"addonCancel"_s);
    m_saveButton = new kit::Button(u"儲存"_s, kit::Button::Variant::filled, kit::Icon::check, this);
    m_saveButton->setObjectName(u"addonSave"_s);
    connect(m_saveButton, &QAbstractButton::clicked, this, &AddonEditorDialog::save);
}

void AddonEditorDialog::refreshStaffHint()
{
    m_staffHint->setText(m_resources.isEmpty() ? u"不限：所有可做這項服務的人員都能加選"_s
                                               : u"只有勾選的人員能做；顧客加選後只會看到這些人員"_s);
}

QString AddonEditorDialog::nameError() const
{
    // Returns empty while the message is hidden, so callers see only an error that is on screen.
    return m_nameError->isVisibleTo(this) ? m_nameError->text() : QString();
}

QString AddonEditorDialog::priceError() const
{
    return m_priceError->isVisibleTo(this) ? m_priceError->text() : QString();
}

std::optional<Addon> AddonEditorDialog::checked()
{
    // Every call runs both checks and updates both messages, so a corrected field loses its
    // message on the next attempt; an empty price counts as 0.
    const QString name = m_name->text().trimmed();
    const qint64 price = m_price->text().trimmed().isEmpty() ? 0 : m_price->text().trimmed().toLongLong();
    const bool nameOk = !name.isEmpty();
    // Example: 10000000 passes and 10000001 fails.
    const bool priceOk = price >= 0 && price <= kPriceMax;
    m_nameError->setText(u"請輸入名稱"_s);
    m_nameError->setVisible(!nameOk);
    m_name->setError(!nameOk);
    m_priceError->setText(u"請輸入 0–10,000,000"_s);
    m_priceError->setVisible(!priceOk);
    m_price->setError(!priceOk);
    if (!nameOk || !priceOk)
        return std::nullopt;
    // Starts from the add-on being edited, so its id and any fields this dialog does not show are
    // kept; a new add-on starts from defaults.
    Addon a = m_addon.value_or(Addon());
    a.name = name;
    a.description = m_desc->text().trimmed();
    a.duration = m_duration;
    a.price = price;
    // Resources that have gone meanwhile are dropped.
    a.resourceIds.clear();
    // The kept ids follow the store's resource order, not the order in which they were ticked.
    if (m_data)
        for (const Resource &r : m_data->resources())
            if (r.id && m_resources.contains(*r.id))
                a.resourceIds << *r.id;
    a.active = m_active->isChecked();
    return a;
}

void AddonEditorDialog::setSaving(bool saving)
{
    m_saving = saving;
    // Every input and Cancel are locked while the request runs.
    for (QWidget *w : QList<QWidget *>{m_name, m_desc, m_minutes, m_price, m_active, m_cancelButton})
        w->setEnabled(!saving);
    // m_staff is null when there are no resources.
    if (m_staff)
        m_staff->setEnabled(!saving);
    m_saveButton->setBusy(saving);
}

void AddonEditorDialog::save()
{
    // A second press during a save, or a missing store, does nothing.
    if (m_saving || !m_data)
        return;
    const std::optional<Addon> a = checked();
    // When a check fails, the messages set by checked() stay shown and nothing is sent.
    if (!a)
        return;
    setSaving(true);
    // Any earlier save error is cleared before the new attempt.
    m_saveError.reset();
    m_errorBox->hide();
    QPointer<AddonEditorDialog> self(this);
    m_data->saveAddon(*a, this, [self](const core::ApiResult<std::optional<Addon>> &r) {
        if (!self)
            return;
        if (!r.ok()) {
            self->setSaving(false);
            self->m_saveError = bookingErrorText(r.error());
            // m_errorBox is stored as a QWidget, so it is cast back to a Callout to set the
            // message.
            static_cast<kit::Callout *>(self->m_errorBox)->setMessage(*self->m_saveError);
            self->m_errorBox->show();
            // A conflict reply also reloads the add-ons, so the next save starts from the stored
            // version.
            if (const auto *api = std::get_if<core::ApiException>(&r.error()); api && api->error == "conflict"_L1)
                self->reloadAfterConflict();
            return;
        }
        // Applied by the Worker: done, even when the list could not follow.
        Q_EMIT self->saved(r.value());
    });
}

void AddonEditorDialog::reloadAfterConflict()
{
    // The text says the data was reloaded: the list is, and the next save
    // goes over the add-on as it is stored now, with what was typed kept.
    QPointer<AddonEditorDialog> self(this);
    m_data->loadAddons(this, [self](const core::ApiResult<QList<Addon>> &r) {
        // Only an existing add-on is refreshed; a new one has nothing stored to match.
        if (!self || !r.ok() || !self->m_addon || !self->m_addon->id)
            return;
        // The match compares the optional ids directly, and a later duplicate id would win.
        for (const Addon &a : r.value())
            if (a.id == self->m_addon->id)
                self->m_addon = a;
    });
}

kit::AppDialog *showAddonEditor(QWidget *context, core::BookingData *data, const std::optional<Addon> &addon,
                                std::function<void(const std::optional<Addon> &)> done)
{
    // Without a context nothing opens and done is never called.
    if (!context)
        return nullptr;
    auto *editor = new AddonEditorDialog(data, addon);
    kit::AppDialog::Options options;
    options.subtitle = u"加選的時間與價格會加在顧客選的方案上"_s;
    options.group = u"bookings"_s;
    options.width = 560;
    options.actions = {editor->cancelButton(), editor->saveButton()};
    auto *dialog = new kit::AppDialog(addon ? u"編輯加選項目"_s : u"新增加選項目"_s, kAddonIcon, editor, options,
                                      context->window());
    dialog->setObjectName(u"addonEditorDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Holds the saved add-on for the finished handler; it stays empty after Cancel or any other
    // close.
    auto result = std::make_shared<std::optional<Addon>>();
    QObject::connect(editor->cancelButton(), &QAbstractButton::clicked, dialog, &QDialog::reject);
    // A successful save closes the dialog as accepted; a failed one keeps it open with the error
    // shown.
    QObject::connect(editor, &AddonEditorDialog::saved, dialog, [dialog, result](const std::optional<Addon> &a) {
        *result = a;
        dialog->accept();
    });
    // finished fires once per close, so done gets the record on accept and none otherwise.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    dialog->open();
    // New add-ons open with the cursor in the name field.
    if (!addon)
        editor->nameField()->editor()->setFocus();
    return dialog;
}

} // namespace booking
