/*
 * Lets the user search the customer register and pick one. CustomerPicker sends the field text to
 * BookingData::searchCustomers, keeps the newest answer, and switches a stacked widget between an
 * error, a loading view, an empty message and a list. The list is backed by CustomerListModel and
 * drawn by CustomerRowDelegate through CustomerSummaryTile::paintRow, the same painting the
 * standalone tile uses. Typing is debounced through the workspace clock, and each search carries a
 * sequence number so that only the newest reply is applied. showCustomerPicker wraps the picker in
 * a dialog frame and reports the chosen customer, or none, once the frame finishes.
 */
#include "features/booking/list/booking_customer_picker.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/button.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using models::CustomerLite;

namespace booking {

namespace {

constexpr int kPad = 12;
constexpr int kAvatar = 32;

// A grapheme boundary keeps a multi-unit character, such as an emoji with modifiers, whole in the
// avatar; if no boundary past 0 is found it falls back to one code unit.
QString firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return text.left(next > 0 ? next : 1);
}

QFont fontOf(theme::TextStyle style, bool bold = false)
{
    QFont f = theme::font(style);
    if (bold)
        f.setWeight(QFont::Bold);
    return f;
}

struct Pill {
    QString label;
    kit::StatusTone tone;
};

// Pills come in a fixed order (LINE, blocked, no-shows); a customer with noShowCount 0 gets no
// warning pill.
QList<Pill> pillsOf(const CustomerLite &c)
{
    QList<Pill> out;
    if (c.hasLine())
        out.append({u"LINE"_s, kit::StatusTone::success});
    if (c.blocked)
        out.append({u"已封鎖"_s, kit::StatusTone::danger});
    if (c.noShowCount > 0)
        out.append({u"未到 %1 次"_s.arg(c.noShowCount), kit::StatusTone::warning});
    return out;
}

class CustomerRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows take the view's width; only the height is the delegate's.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Each row is 60 + 6 = 66 px; paint then cuts the 6 px gap off the bottom of the painted
        // box.
        return {1, CustomerSummaryTile::kHeight + CustomerPicker::kRowGap};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const CustomerListModel *>(index.model());
        if (!model)
            return;
        const auto *view = qobject_cast<const QListView *>(option.widget);
        QRectF box = QRectF(option.rect).adjusted(0, 0, 0, -CustomerPicker::kRowGap);
        // The box takes the viewport width minus 1 so the 1 px border's right edge stays inside
        // the viewport.
        if (view)
            box.setWidth(view->viewport()->width() - 1);
        // List rows have no trailing control, so no width is reserved on the right.
        CustomerSummaryTile::paintRow(p, box, model->at(index.row()), option.state & QStyle::State_MouseOver, 0);
    }
};

} // namespace

QString customerSummaryLine(const CustomerLite &c)
{
    QStringList parts;
    if (!c.phone.isEmpty())
        parts << c.phone;
    if (!c.displayName.isEmpty() && c.displayName != c.name)
        parts << u"LINE："_s + c.displayName;
    parts << u"來店 %1 次"_s.arg(c.visitCount);
    return parts.join(u"・"_s);
}

// ---- tile

CustomerSummaryTile::CustomerSummaryTile(const CustomerLite &customer, std::function<void()> onTap,
                                         QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_customer(customer), m_onTap(std::move(onTap)), m_trailing(trailing)
{
    setObjectName(u"customerSummaryTile"_s);
    setFixedHeight(kHeight);
    // Hover tracking is enabled only when the tile is tappable; paintEvent likewise ignores hover
    // without a tap action.
    setAttribute(Qt::WA_Hover, bool(m_onTap));
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    if (m_trailing) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 6, 0);
        row->addStretch(1);
        // The stretch pushes the trailing widget to the right edge; paintEvent reserves its width
        // plus 6 px so the text stops before it.
        m_trailing->setParent(this);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
}

QSize CustomerSummaryTile::sizeHint() const
{
    return {360, kHeight};
}

void CustomerSummaryTile::paintRow(QPainter *p, const QRectF &box, const CustomerLite &c, bool hovered,
                                   int trailingWidth)
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    // paintRow also draws with the delegate's painter, so it saves here and restores at the end to
    // leave that painter's state unchanged.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1 px border on whole pixels instead of blurring it across
    // two.
    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, theme::radius::control, theme::radius::control);
    p->fillPath(path, hovered ? scheme.surfaceContainerHigh : scheme.surface);
    p->setPen(QPen(tokens.border, 1));
    p->drawPath(path);

    const QString label = c.label();
    const QRectF avatar(box.left() + kPad, box.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(scheme.primaryContainer);
    p->drawEllipse(avatar);
    p->setPen(scheme.onPrimaryContainer);
    p->setFont(fontOf(theme::TextStyle::titleSmall, true));
    p->drawText(avatar, Qt::AlignCenter, firstGrapheme(label));

    const qreal left = avatar.right() + kPad;
    const qreal right = box.right() - kPad - trailingWidth;
    const qreal top = box.top() + 9;
    // First line: the label, then the pills.
    const QList<Pill> pills = pillsOf(c);
    qreal pillsWidth = 0;
    for (const auto &pill : pills)
        pillsWidth += kit::StatusPill::pillSize(pill.label, false, false).width() + 6;
    const QFont nameFont = fontOf(theme::TextStyle::titleSmall, true);
    const QFontMetricsF nm(nameFont);
    // The name gets what the pills leave, but never under 24 px; when pills need more, the loop
    // below drops them from the end.
    const qreal nameRoom = std::max<qreal>(24, right - left - pillsWidth);
    const QString name = nm.elidedText(label, Qt::ElideRight, nameRoom);
    p->setFont(nameFont);
    p->setPen(scheme.onSurface);
    const qreal line1 = nm.height();
    p->drawText(QRectF(left, top, nameRoom, line1), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Pills start 8 px after the elided name's real width, not after nameRoom, so they sit right
    // beside a short name.
    qreal x = left + nm.horizontalAdvance(name) + 8;
    for (const auto &pill : pills) {
        const QSize size = kit::StatusPill::pillSize(pill.label, false, false);
        // A pill that would pass the right edge ends the loop, so it and every later pill are left
        // out rather than clipped.
        if (x + size.width() > right)
            break;
        kit::StatusPill::paintPill(p, QRectF(x, top + (line1 - size.height()) / 2, size.width(), size.height()),
                                   pill.label, pill.tone, std::nullopt, false);
        x += size.width() + 6;
    }
    // Second line, muted.
    const QFont small = fontOf(theme::TextStyle::bodySmall);
    const QFontMetricsF sm(small);
    p->setFont(small);
    p->setPen(scheme.onSurfaceVariant);
    // The second line sits 9 px above the bottom, mirroring the first line's 9 px from the top.
    const QRectF second(left, box.bottom() - 9 - sm.height(), right - left, sm.height());
    p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(customerSummaryLine(c), Qt::ElideRight, second.width()));
    p->restore();
}

void CustomerSummaryTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRow(&p, rect(), m_customer, m_hovered && m_onTap, m_trailing ? m_trailing->sizeHint().width() + 6 : 0);
}

void CustomerSummaryTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The action fires only when the left button is released inside the tile, so pressing and
    // dragging out does nothing.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

void CustomerSummaryTile::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void CustomerSummaryTile::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// ---- model

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_items.at(index.row()).label();
    return {};
}

void CustomerListModel::setCustomers(const QList<CustomerLite> &customers)
{
    // The whole list is replaced, so a model reset is used instead of row inserts and removals.
    beginResetModel();
    m_items = customers;
    endResetModel();
}

// ---- picker

CustomerPicker::CustomerPicker(core::BookingData *data, QWidget *parent) : QWidget(parent), m_data(data)
{
    setObjectName(u"customerPicker"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    m_field = new kit::TextField(this);
    m_field->setObjectName(u"customerPickerSearch"_s);
    m_field->setLeadingIcon(kit::Icon::search);
    m_field->setPlaceholder(u"例如：王小美、0912…"_s);
    column->addWidget(m_field);

    m_stack = new QStackedWidget(this);
    m_errorBox = new QWidget(m_stack);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    auto *loading = new BookingLoadingView(u"搜尋中…"_s, m_stack);
    loading->setObjectName(u"customerPickerLoading"_s);
    loading->setFixedHeight(120);
    m_message = new QWidget(m_stack);
    auto *messageColumn = new QVBoxLayout(m_message);
    m_messageText = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_message);
    m_messageText->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_messageText);
    m_list = new QListView(m_stack);
    m_list->setObjectName(u"customerPickerList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Uniform sizes are safe because the delegate returns the same height for every row.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for four rows: 4 × (60 + 6) = 264 px.
    m_list->setMinimumHeight(4 * (CustomerSummaryTile::kHeight + kRowGap));
    m_model = new CustomerListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CustomerRowDelegate(m_list));
    // The order of the pages matters: refresh selects the loading view by index 1.
    m_stack->addWidget(m_errorBox);
    m_stack->addWidget(loading);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->rowCount())
            Q_EMIT picked(m_model->at(index.row()));
    });
    connect(m_field->editor(), &QLineEdit::textEdited, this, &CustomerPicker::queryChanged);
    connect(m_field->editor(), &QLineEdit::returnPressed, this, &CustomerPicker::search);
    // The picker searches once with an empty query at once; an empty reply to that query reads as
    // an empty register.
    search();
    refresh();
}

QString CustomerPicker::shownText() const
{
    if (m_stack->currentWidget() == m_errorBox)
        return m_error;
    if (m_stack->currentWidget() == m_message)
        return m_messageText->text();
    return {};
}

void CustomerPicker::queryChanged()
{
    if (m_timer)
        m_timer->stop();
    // Without a data store, workspace or clock, there is no debounce and the search runs at once.
    core::Clock *clock = m_data && m_data->ws() ? m_data->ws()->clock() : nullptr;
    if (!clock)
        return search();
    // The timer is kept so the next keystroke can stop it; only an edit followed by 300 ms of
    // quiet triggers a search.
    m_timer = clock->singleShot(kDebounceMs, this, [this] { search(); });
}

void CustomerPicker::search()
{
    // Each search gets a new number; a reply is applied only while its number is still the newest.
    const int sequence = ++m_sequence;
    m_searching = true;
    m_error.clear();
    Q_EMIT searchingChanged(true);
    refresh();
    if (!m_data)
        return;
    // The QPointer lets a reply that arrives after the picker is destroyed return without touching
    // it.
    QPointer<CustomerPicker> self(this);
    m_data->searchCustomers(m_field->text(), this,
                            [self, sequence](const core::ApiResult<QList<CustomerLite>> &r) {
                                // Stale replies are dropped, so m_searching stays true until the
                                // newest reply arrives.
                                if (!self || sequence != self->m_sequence)
                                    return;
                                self->m_searching = false;
                                if (r.ok()) {
                                    // m_results is kept beside the model so refresh can tell "no
                                    // answer yet" (nullopt) from "no matches" (empty list).
                                    self->m_results = r.value();
                                    self->m_model->setCustomers(r.value());
                                } else {
                                    // On failure the previous results stay, but refresh shows the
                                    // error first while m_error is set.
                                    self->m_error = bookingErrorText(r.error());
                                }
                                Q_EMIT self->searchingChanged(false);
                                self->refresh();
                            });
}

void CustomerPicker::refresh()
{
    if (!m_error.isEmpty()) {
        // Old error widgets are deleted before adding the new one, so the box shows only one
        // inline error.
        while (QLayoutItem *item = m_errorBox->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_errorBox->layout()->addWidget(new BookingInlineError(m_error, m_errorBox));
        m_stack->setCurrentWidget(m_errorBox);
        return;
    }
    // The loading view shows only before the first answer; later searches keep the previous list
    // or message visible.
    if (!m_results) {
        m_stack->setCurrentIndex(1);
        return;
    }
    if (m_results->isEmpty()) {
        const QString query = m_field->text().trimmed();
        // An empty query shows the empty-register text; a query such as "王" shows that nothing
        // matches "王".
        m_messageText->setText(query.isEmpty() ? u"顧客名冊目前是空的"_s : u"找不到符合「%1」的顧客"_s.arg(query));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    m_stack->setCurrentWidget(m_list);
}

BookingDialogFrame *showCustomerPicker(QWidget *context, core::BookingData *data,
                                       std::function<void(std::optional<CustomerLite>)> done)
{
    // Without a context or data store no dialog opens and done is never called.
    if (!context || !data)
        return nullptr;
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"customerPickerCancel"_s);
    auto *picker = new CustomerPicker(data);
    auto *frame = new BookingDialogFrame(u"選擇顧客"_s, {picker},
                                         {.subtitle = u"搜尋姓名、電話、LINE 名稱或備註"_s,
                                          .actions = {cancel},
                                          .maxWidth = 520,
                                          .icon = kit::Icon::person},
                                         context);
    frame->setObjectName(u"customerPickerDialog"_s);
    // Shared so the pick handler and the finish handler see the same value; it stays empty when
    // the dialog is closed without a pick.
    auto chosen = std::make_shared<std::optional<CustomerLite>>();
    // The frame's busy flag would refuse closing; searching only shows its line.
    frame->busyLine()->setVisible(picker->searching());
    QObject::connect(picker, &CustomerPicker::searchingChanged, frame,
                     [frame](bool searching) { frame->busyLine()->setVisible(searching); });
    QObject::connect(picker, &CustomerPicker::picked, frame, [frame, chosen](const CustomerLite &c) {
        *chosen = c;
        // Finishing the frame emits finished, and the finish handler reports the stored customer.
        frame->done(1);
    });
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { frame->requestClose(); });
    // finished follows any close, whether from a pick, the cancel button or otherwise, so done
    // receives the customer or an empty value.
    QObject::connect(frame, &BookingDialogFrame::finished, frame, [chosen, done](int) {
        if (done)
            done(*chosen);
    });
    frame->open();
    picker->field()->editor()->setFocus();
    return frame;
}

} // namespace booking
