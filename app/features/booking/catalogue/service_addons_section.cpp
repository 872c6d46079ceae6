// The service editor's add-ons: the shop's add-ons as painted rows with
// ticks for this service.

#include "features/booking/catalogue/service_extras_sections.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/data/service_extras_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "features/booking/catalogue/addon_import_dialog.h"
#include "features/booking/catalogue/booking_addons_tab.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/service_editor_model.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/catalogue/service_editor_page.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

// ---- add-ons

void ServiceAddonRows::setRows(const QList<Row> &rows)
{
    // Compares everything except the tick. A change in count, id, name, facts, active or self
    // resets the whole model. Otherwise only rows whose tick flipped emit dataChanged for
    // CheckStateRole, so ServiceAddonTicks repaints just those rows.
    bool same = rows.size() == m_rows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i) {
        const Row &a = rows.at(i);
        const Row &b = m_rows.at(i);
        same = a.id == b.id && a.name == b.name && a.facts == b.facts && a.active == b.active && a.self == b.self;
    }
    if (!same) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // This point is reached only when both lists have the same size, so indexing m_rows by i is
    // within range.
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows.at(i).ticked != m_rows.at(i).ticked) {
            m_rows[i].ticked = rows.at(i).ticked;
            Q_EMIT dataChanged(index(i), index(i), {Qt::CheckStateRole});
        }
}

int ServiceAddonRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServiceAddonRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    // The display and accessible text join the name and facts, so screen readers hear both.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString(r.name + u"・"_s + r.facts);
    if (role == Qt::CheckStateRole)
        return r.ticked ? Qt::Checked : Qt::Unchecked;
    return {};
}

ServiceAddonTicks::ServiceAddonTicks(ServiceAddonRows *rows, QWidget *parent) : QWidget(parent), m_rows(rows)
{
    setObjectName(u"addonTicks"_s);
    setAccessibleName(u"加選項目"_s);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clamps the current row into range and fixes the height at one kRowHeight per row. The
    // minimum is one row, so an empty list keeps a row's height. It runs once now and again on
    // every model reset.
    const auto fit = [this] {
        m_current = std::clamp(m_current, 0, std::max(0, m_rows->rowCount() - 1));
        setFixedHeight(std::max(1, m_rows->rowCount()) * kRowHeight);
        update();
    };
    fit();
    connect(rows, &QAbstractItemModel::modelReset, this, fit);
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // Repaints only the band of changed rows. Example: rows 2 to 3 repaint from y = 2
                // * kRowHeight, two rows tall.
                update(QRect(0, from.row() * kRowHeight, width(), (to.row() - from.row() + 1) * kRowHeight));
            });
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize ServiceAddonTicks::sizeHint() const
{
    return {400, std::max(1, m_rows->rowCount()) * kRowHeight};
}

void ServiceAddonTicks::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &s = theme::AppTheme::scheme();
    // Only rows inside the exposed rect are painted. With an empty model, last is -1 and the loop
    // draws nothing.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(m_rows->rowCount() - 1, event->rect().bottom() / kRowHeight);
    const QFont nameFont = theme::font(theme::TextStyle::labelLarge);
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics nfm(nameFont);
    const QFontMetrics sfm(small);
    // A disabled list is drawn at half opacity as a whole rather than row by row.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    for (int i = first; i <= last; ++i) {
        const ServiceAddonRows::Row &r = m_rows->row(i);
        const QRect row = rowRect(i);
        // An 18-pixel tick box, 9 pixels below the row's top; it is filled with the primary colour
        // when ticked.
        const QRectF box(0, row.top() + 9, 18, 18);
        p.setPen(QPen(r.ticked ? s.primary : s.outline, 2));
        p.setBrush(r.ticked ? s.primary : QColor(Qt::transparent));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        if (r.ticked)
            kit::paintIcon(&p, box.adjusted(2, 2, -2, -2), kit::Icon::check, s.onPrimary);
        const int left = 18 + theme::space::md;
        const int room = std::max(0, row.width() - left);
        QStringList pills;
        if (!r.active)
            pills << u"停用"_s;
        if (r.self)
            pills << u"選這項服務時自動略過"_s;
        // Pill widths are reserved before the name is elided, so a long name gets shortened and
        // the pills stay visible.
        int pillsWidth = 0;
        for (const QString &pill : std::as_const(pills))
            pillsWidth += kit::StatusPill::pillSize(pill, false, false).width() + theme::space::sm;
        const QString name = nfm.elidedText(r.name, Qt::ElideRight, std::max(0, room - pillsWidth));
        p.setFont(nameFont);
        p.setPen(s.onSurface);
        p.drawText(QRect(left, row.top() + 6, room, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
        // Pills follow the name as drawn, so they sit right after a short name.
        int x = left + nfm.horizontalAdvance(name) + theme::space::sm;
        for (const QString &pill : std::as_const(pills)) {
            const QSize size = kit::StatusPill::pillSize(pill, false, false);
            kit::StatusPill::paintPill(&p, QRectF(x, row.top() + 17 - size.height() / 2.0, size.width(), size.height()),
                                       pill, kit::StatusTone::neutral, std::nullopt, false);
            x += size.width() + theme::space::sm;
        }
        p.setFont(small);
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRect(left, row.top() + 28, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   sfm.elidedText(r.facts, Qt::ElideRight, room));
        // The focus ring shows only on the current row, only while the widget has focus, and only
        // when that focus came from the keyboard.
        if (i == m_current && m_keyFocus && hasFocus()) {
            p.setPen(QPen(theme::AppTheme::tokens().focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(row).adjusted(-6, 1, 0, -1), 8, 8);
        }
    }
}

void ServiceAddonTicks::mousePressEvent(QMouseEvent *event)
{
    // A click clears the keyboard flag, so mouse use hides the ring.
    m_keyFocus = false;
    QWidget::mousePressEvent(event);
}

void ServiceAddonTicks::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget is ignored, so dragging off a row cancels the toggle.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // A release below the last row gives a row past the end: setCurrent clamps it, and toggle
    // ignores it.
    const int row = int(event->position().y()) / kRowHeight;
    setCurrent(row);
    toggle(row);
}

void ServiceAddonTicks::keyPressEvent(QKeyEvent *event)
{
    // Any key press turns the ring on, even one passed on to the base class, such as Tab.
    m_keyFocus = true;
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrent(m_current + 1);
        break;
    case Qt::Key_Home:
        setCurrent(0);
        break;
    case Qt::Key_End:
        setCurrent(m_rows->rowCount() - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggle(m_current);
        break;
    // Unhandled keys go to QWidget without accept, so focus moves and shortcuts keep working.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ServiceAddonTicks::focusInEvent(QFocusEvent *event)
{
    // Only Tab or Backtab focus turns the ring on; focus from a click leaves it off.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyFocus = true;
    QWidget::focusInEvent(event);
    update(rowRect(m_current));
}

void ServiceAddonTicks::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update(rowRect(m_current));
}

void ServiceAddonTicks::setCurrent(int row)
{
    // Out-of-range rows are clamped. Re-selecting the same row just repaints it; a move repaints
    // both the old row and the new one.
    row = std::clamp(row, 0, std::max(0, m_rows->rowCount() - 1));
    if (row == m_current)
        return update(rowRect(row));
    update(rowRect(m_current));
    m_current = row;
    update(rowRect(m_current));
}

void ServiceAddonTicks::toggle(int row)
{
    // Only emits a request, with the opposite of the row's tick. The tick drawn here changes only
    // when the rows are set again.
    if (!isEnabled() || row < 0 || row >= m_rows->rowCount())
        return;
    const ServiceAddonRows::Row &r = m_rows->row(row);
    Q_EMIT toggled(r.id, !r.ticked);
}

ServiceAddonsSection::ServiceAddonsSection(ServiceEditorModel *model, std::function<void()> goAddons, QWidget *parent)
    : QWidget(parent), m_model(model), m_rows(new ServiceAddonRows(this))
{
    setObjectName(u"serviceAddons"_s);
    auto *manage = new kit::Button(u"管理加選項目"_s, kit::Button::Variant::text, kit::Icon::openInNew);
    manage->setObjectName(u"addonsManage"_s);
    // The manage button does nothing when no goAddons callback was given.
    connect(manage, &QAbstractButton::clicked, this, [goAddons] {
        if (goAddons)
            goAddons();
    });
    m_body = new QWidget;
    auto *box = new QVBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::sm);
    wrapSection(this, u"加選項目"_s,
                u"顧客選完方案後可以加選的項目（例如刮痧、拔罐、洗髮）。加選的時間與價格會加在方案上，人員分價不影響加選。"_s,
                kit::Icon::add, manage, {m_body});
    // The first sync fills m_body right away, so the section is never shown empty.
    sync();
}

void ServiceAddonsSection::sync()
{
    core::BookingData *store = m_model->store();
    // Without a store there is nothing to list, and the body stays as it is.
    if (!store)
        return;
    const QString serviceName = m_model->inputs().name.trimmed();
    const auto *extras = m_model->extras();
    // The rows and their ticks change in place; the section is built again
    // only when what it holds changes.
    QList<ServiceAddonRows::Row> rows;
    int opened = 0;
    for (const Addon &a : store->catalogue().addons())
        if (a.id) {
            // A self add-on has the service's own name. Its facts line is replaced by a note that
            // customers choosing this service will not see it.
            const bool self = core::isSelfAddon(serviceName, a.name);
            const bool ticked = extras->hasAddon(*a.id);
            opened += ticked ? 1 : 0;
            rows.append({*a.id, a.name,
                         self ? u"與這項服務同名，顧客選「"_s + serviceName + u"」時不會看到它"_s : addonFactsText(a, *store), a.active,
                         self, ticked});
        }
    m_rows->setRows(rows);
    // The existing ticks and count are updated before the key check, so tick changes show without
    // a rebuild.
    if (m_ticks)
        m_ticks->setEnabled(isEnabled());
    if (m_count)
        m_count->setText(opened > 0 ? u"已開放 %1 項，顧客可以複選。"_s.arg(opened) : u"尚未開放任何加選項目。"_s);
    // A new service has no saved id. Then every service with an id counts as "other", and the
    // import button appears once any service exists.
    const std::optional<qint64> ownId = m_model->saved() ? m_model->saved()->id : std::nullopt;
    bool others = false;
    for (const Service &s : store->services())
        others |= s.id && s.id != ownId;
    // The body is rebuilt only when one of three things changes: whether add-ons have loaded,
    // whether the list is empty, or whether other services exist. Example key: "1|0|1".
    const QString key = QStringList{QString::number(store->catalogue().addonsLoaded()), QString::number(rows.isEmpty()),
                                    QString::number(others)}
                            .join(u'|');
    if (key == m_key)
        return;
    m_key = key;
    auto *box = static_cast<QVBoxLayout *>(m_body->layout());
    clearLayout(box);
    // Cleared right after the old widgets are removed, so the in-place updates above skip them
    // until they are built again.
    m_ticks = nullptr;
    m_count = nullptr;
    // While add-ons load, only the spinner and retry row show, without the create or import
    // buttons.
    if (!store->catalogue().addonsLoaded()) {
        addLoadingRow(box);
        return;
    }
    if (!rows.isEmpty()) {
        m_count = mutedText(opened > 0 ? u"已開放 %1 項，顧客可以複選。"_s.arg(opened) : u"尚未開放任何加選項目。"_s);
        box->addWidget(m_count);
        m_ticks = new ServiceAddonTicks(m_rows);
        m_ticks->setEnabled(isEnabled());
        // A tick only changes the model's extras; the rows are redrawn when they are set again.
        connect(m_ticks, &ServiceAddonTicks::toggled, this,
                [this](qint64 id, bool on) { m_model->extras()->setAddon(id, on); });
        box->addWidget(m_ticks);
    } else {
        box->addWidget(new BookingHint(u"還沒有加選項目。加選項目是全店共用的，建立一次就能掛在多項服務上。"_s));
    }
    // The buttons are added for both a filled list and an empty one.
    addButtons(box, rows.isEmpty(), others, ownId);
}

// The add-ons are still on their way: a spinner and a retry.
void ServiceAddonsSection::addLoadingRow(QVBoxLayout *box)
{
    core::BookingData *store = m_model->store();
    auto *row = new QWidget;
    auto *r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(new kit::Spinner(16, theme::colorOf(theme::Role::primary)));
    r->addWidget(mutedText(u"載入加選項目中…"_s, theme::TextStyle::bodyMedium));
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
    // The guard lets a retry after the store is gone do nothing. The callback is empty, so the
    // loaded add-ons come back only through the store.
    QPointer<core::BookingData> s(store);
    connect(retry, &QAbstractButton::clicked, this, [s, this] {
        if (s)
            s->loadAddons(this, [](const core::ApiResult<QList<Addon>> &) {});
    });
    r->addWidget(retry);
    r->addStretch(1);
    box->addWidget(row);
}

// A new add-on made here, or add-ons taken from other services.
void ServiceAddonsSection::addButtons(QVBoxLayout *box, bool empty, bool others, std::optional<qint64> ownId)
{
    auto *buttons = new QWidget;
    auto *b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(theme::space::sm);
    {
        // When there are no add-ons, the create button is outlined to stand out; otherwise it is a
        // text button.
        auto *add = new kit::Button(u"新增加選項目"_s,
                                    empty ? kit::Button::Variant::outlined : kit::Button::Variant::text,
                                    kit::Icon::add);
        add->setObjectName(u"addonQuickCreate"_s);
        // The guard lets the after-save callback check that the section still exists before
        // ticking the new add-on.
        QPointer<ServiceAddonsSection> self(this);
        connect(add, &QAbstractButton::clicked, this, [self] {
            showAddonEditor(self, self->m_model->store(), std::nullopt, [self](const std::optional<Addon> &saved) {
                if (self && saved && saved->id)
                    self->m_model->extras()->setAddon(*saved->id, true);
            });
        });
        b->addWidget(add);
    }
    // The import button appears only when another saved service exists to take add-ons from.
    if (others) {
        auto *import = new kit::Button(u"從服務項目加入"_s, kit::Button::Variant::text, kit::Icon::book);
        import->setObjectName(u"addonImport"_s);
        QPointer<ServiceAddonsSection> self(this);
        connect(import, &QAbstractButton::clicked, this, [self, ownId] {
            // Every created add-on that has an id gets ticked. The snack reports the full count
            // and notes it takes effect once the service is saved.
            showAddonImportDialog(self, self->m_model->store(), ownId, [self](const QList<Addon> &created) {
                if (!self || created.isEmpty())
                    return;
                for (const Addon &a : created)
                    if (a.id)
                        self->m_model->extras()->setAddon(*a.id, true);
                showBookingSnack(self, u"已加入並勾選 %1 個加選項目（儲存服務後生效）"_s.arg(created.size()));
            });
        });
        b->addWidget(import);
    }
    b->addStretch(1);
    box->addWidget(buttons);
}

} // namespace booking
