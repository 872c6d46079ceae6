/*
 * A dialog that searches the customer register and returns one customer who is bound to LINE and
 * not already picked. Each keystroke restarts a debounce timer on the dialog's clock. When it
 * fires, search sends a numbered list request, and only the answer whose number still equals
 * m_counter fills the PickerResultsModel. The model keeps the filtered customers and requests each
 * new picture URL, repainting the rows that use it when the image arrives; ResultDelegate paints
 * every row from that model. refresh derives the progress strip and the empty or error message
 * from m_searching, m_error and the row count. Clicking or activating a row stores that customer
 * as chosen and accepts.
 */
#include "features/broadcast/broadcast_customer_picker.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::customers::Customer;

namespace broadcast {

namespace {

constexpr int kPadX = 8;

// Returns the first grapheme cluster, so a combined character or emoji is not cut in half. If the
// finder gives no boundary past 0, the first code unit is used.
QString initialOf(const QString &name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype next = finder.toNextBoundary();
    return name.left(next > 0 ? next : 1);
}

class ResultDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Only the height is meant here: every row is kRowHeight, which the list's uniform item
        // sizes let it assume for all rows.
        return {1, PickerResultsModel::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const PickerResultsModel *>(index.model());
        // Returns without painting for a model of another type or for a row past the end, such as
        // a stale index after a reset.
        if (!model || index.row() >= model->rowCount())
            return;
        const Customer &c = model->at(index.row());
        const auto &scheme = theme::AppTheme::scheme();
        const auto &tokens = theme::AppTheme::tokens();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = option.rect;
        // Hover and keyboard focus share one rounded highlight. It is inset one pixel at the top
        // and bottom, so highlights on neighbouring rows do not touch.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            QPainterPath hover;
            hover.addRoundedRect(row.adjusted(0, 1, 0, -1), theme::radius::control, theme::radius::control);
            p->fillPath(hover, tokens.hover);
        }
        const int size = PickerResultsModel::kAvatar;
        // The avatar sits kPadX from the left and is centred vertically. With kAvatar 32 in a
        // 52-pixel row, its top is 10 pixels below the row's top.
        const QRectF avatar(row.left() + kPadX, row.center().y() - size / 2.0, size, size);
        QPainterPath circle;
        circle.addEllipse(avatar);
        const QString label = c.label();
        const QImage picture = model->picture(index.row());
        if (!picture.isNull()) {
            p->save();
            p->setClipPath(circle);
            // Expanding keeps the aspect ratio while covering the whole circle, and the clip trims
            // the overflow. For example, a 64x48 picture scales to about 42.7x32, centred on the
            // avatar.
            const QSizeF drawn = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
            p->drawImage(QRectF(avatar.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture);
            p->restore();
        } else {
            // Without a loaded picture, the circle is tinted from a key of the label. The label's
            // first grapheme is drawn in the middle at 0.42 of the circle size.
            const theme::GroupTint tint = tokens.groupColor(kit::ContactAvatar::tintKey(label));
            p->fillPath(circle, tint.soft);
            p->setPen(tint.color);
            p->setFont(theme::font(theme::TextStyle::titleMedium, size * 0.42, 600));
            p->drawText(avatar, Qt::AlignCenter, initialOf(label));
        }
        const double left = avatar.right() + 12;
        const double width = row.right() - kPadX - left;
        const QFont title = theme::font(theme::TextStyle::bodyMedium, 0, 600);
        const QFont small = theme::font(theme::TextStyle::bodySmall);
        const QFontMetricsF tm(title);
        const QFontMetricsF sm(small);
        // The title, a 2-pixel gap and the subtitle are centred together on the row's middle.
        const double top = row.center().y() - (tm.height() + 2 + sm.height()) / 2;
        p->setFont(title);
        p->setPen(scheme.onSurface);
        p->drawText(QRectF(left, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(label, Qt::ElideRight, width));
        p->setFont(small);
        p->setPen(scheme.onSurfaceVariant);
        p->drawText(QRectF(left, top + tm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(PickerResultsModel::subtitle(c), Qt::ElideRight, width));
        p->restore();
    }
};

} // namespace

// ---- model

int PickerResultsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PickerResultsModel::data(const QModelIndex &index, int role) const
{
    // Negative rows are already excluded by isValid, so only the upper bound needs checking.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Customer &c = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return c.label();
    if (role == Qt::ToolTipRole)
        return kit::plainToolTip(subtitle(c));
    if (role == Qt::AccessibleDescriptionRole)
        return subtitle(c);
    return {};
}

// Pictures are cached by URL and outlive the reset, so a customer from an earlier answer shows at
// once without a new request.
void PickerResultsModel::setCustomers(const QList<Customer> &customers)
{
    beginResetModel();
    m_items = customers;
    endResetModel();
    for (const Customer &c : customers) {
        const QString url = c.pictureUrl.trimmed();
        // URLs are trimmed before use, so whitespace variants share one cache key. Empty URLs are
        // skipped, and so are URLs already loaded.
        if (url.isEmpty() || m_pictures.contains(url))
            continue;
        // The row repaints in place when its picture arrives.
        kit::ContactAvatar::requestPicture(url, this, [this, url](const QImage &image) {
            m_pictures.insert(url, image);
            // Every current row with this URL is refreshed. That may be no row at all if a newer
            // answer has replaced the rows since the request.
            for (int row = 0; row < m_items.size(); ++row) {
                if (m_items.at(row).pictureUrl.trimmed() == url)
                    Q_EMIT dataChanged(index(row), index(row));
            }
        });
    }
}

QImage PickerResultsModel::picture(int row) const
{
    if (row < 0 || row >= m_items.size())
        return {};
    // An out-of-range row, or a URL not loaded yet, gives a null image, which the delegate paints
    // as initials.
    return m_pictures.value(m_items.at(row).pictureUrl.trimmed());
}

QString PickerResultsModel::subtitle(const Customer &c)
{
    QStringList parts;
    if (!c.phone.isEmpty())
        parts << c.phone;
    // The visit count is always present, while the phone comes first only when it is non-empty.
    // The parts are joined with a middle dot.
    parts << u"到店 %1 次"_s.arg(c.visitCount);
    return parts.join(u" · "_s);
}

// ---- dialog

struct CustomerPickerDialog::Parts {
    QWidget *body;
    kit::Button *cancel;
};

namespace {

kit::AppDialog::Options pickerOptions(QWidget *cancel)
{
    kit::AppDialog::Options o;
    o.subtitle = u"只列出綁定 LINE 的顧客"_s;
    o.group = u"customers"_s;
    o.width = CustomerPickerDialog::kWidth;
    o.actions = {cancel};
    o.scrollable = false;
    return o;
}

} // namespace

// Creates the body widget and a text-style cancel button, then hands them to the private
// constructor.
CustomerPickerDialog::CustomerPickerDialog(const core::CustomerApi &customers, const QSet<qint64> &picked,
                                           core::Clock *clock, QWidget *parent)
    : CustomerPickerDialog(customers, picked, clock,
                           Parts{new QWidget, new kit::Button(u"取消"_s, kit::Button::Variant::text)}, parent)
{
}

CustomerPickerDialog::CustomerPickerDialog(const core::CustomerApi &customers, const QSet<qint64> &picked,
                                           core::Clock *clock, Parts parts, QWidget *parent)
    : kit::AppDialog(u"加入顧客"_s, kit::Icon::personAdd, parts.body, pickerOptions(parts.cancel), parent),
      m_customers(customers), m_picked(picked), m_clock(clock)
{
    setObjectName(u"broadcastCustomerPicker"_s);
    parts.cancel->setObjectName(u"broadcastPickerCancel"_s);
    // Cancel rejects, so finished fires with chosen still empty.
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Without a given clock, the dialog takes the workspace's clock through the API's worker. If
    // either is missing, it falls back to the system clock.
    if (!m_clock) {
        core::WorkerApi *worker = m_customers.worker();
        core::WorkspaceController *ws = worker ? worker->controller() : nullptr;
        m_clock = ws && ws->clock() ? ws->clock() : core::Clock::system();
    }

    QWidget *body = parts.body;
    body->setFixedSize(kBodyWidth, kBodyHeight);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, theme::space::sm, 0, 0);
    col->setSpacing(theme::space::sm);
    m_field = new kit::TextField(body);
    m_field->setObjectName(u"broadcastPickerSearch"_s);
    m_field->setLeadingIcon(kit::Icon::search);
    m_field->setPlaceholder(u"搜尋姓名、電話或 LINE 名稱"_s);
    col->addWidget(m_field);

    // The progress strip keeps its 2 pixels whether it shows or not.
    auto *strip = new QWidget(body);
    // The strip keeps its height while the progress bar inside hides, so the list below never
    // shifts.
    strip->setFixedHeight(2);
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new kit::LinearProgress(theme::colorOf(theme::Role::primary),
                                         [] { return theme::AppTheme::tokens().fillMuted; }, strip);
    m_progress->setFixedHeight(2);
    stripLayout->addWidget(m_progress);
    col->addWidget(strip);

    auto *area = new QWidget(body);
    auto *stack = new QStackedLayout(area);
    // StackAll keeps the list and the message overlapped and both shown. The message ignores the
    // mouse, so clicks reach the rows underneath.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_list = new QListView(area);
    m_list->setObjectName(u"broadcastPickerList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_model = new PickerResultsModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ResultDelegate(m_list));
    m_message = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, area);
    m_message->setObjectName(u"broadcastPickerMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_list);
    stack->addWidget(m_message);
    col->addWidget(area, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_field->editor(), &QLineEdit::textChanged, this, &CustomerPickerDialog::textChanged);
    // The first request runs immediately with an empty query, without waiting for the debounce.
    search(QString());
}

CustomerPickerDialog::~CustomerPickerDialog()
{
    // A pending debounce is stopped so it cannot call search on a dialog being torn down. m_timer
    // is a QPointer, so a timer already gone is skipped.
    if (m_timer)
        m_timer->stop();
}

QList<Customer> CustomerPickerDialog::filtered(const QList<Customer> &answer, const QSet<qint64> &picked)
{
    QList<Customer> out;
    for (const Customer &c : answer) {
        // Drops customers without a LINE user id and those already picked, and keeps the server's
        // order. For example, with ids 1, 2 and 3 where 2 has no LINE id and 3 is picked, only 1
        // remains.
        if (!c.lineUserId.isEmpty() && !picked.contains(c.id))
            out.append(c);
    }
    return out;
}

QString CustomerPickerDialog::messageText() const
{
    // A hidden message reads as an empty string, which is what tests see while rows show or a
    // search runs.
    return m_message->isHidden() ? QString() : m_message->text();
}

void CustomerPickerDialog::textChanged()
{
    // Every keystroke cancels the previous timer, so a search runs only after kDebounceMs of
    // quiet.
    if (m_timer)
        m_timer->stop();
    m_timer = m_clock->singleShot(kDebounceMs, this, [this] { search(m_field->text()); });
}

void CustomerPickerDialog::search(const QString &text)
{
    // Each request takes the next number. If requests 1 and 2 are both in flight, a late answer to
    // 1 is compared against m_counter 2 and dropped.
    const int number = ++m_counter;
    m_searching = true;
    refresh();
    core::CustomerApi::ListQuery query;
    query.limit = kPageSize;
    query.q = text.trimmed();
    query.sort = models::customers::CustomerSort::lastVisit;
    query.offset = 0;
    // The QPointer lets the callback detect a dialog already destroyed before the answer arrived.
    QPointer<CustomerPickerDialog> self(this);
    m_customers.list(query, this, [self, number](const core::ApiResult<models::customers::CustomerPage> &r) {
        if (!self || number != self->m_counter)
            return;
        self->m_searching = false;
        if (r.ok()) {
            self->m_error.clear();
            self->m_model->setCustomers(filtered(r.value().items, self->m_picked));
        } else {
            // Never leave the last query's customers on offer under this one.
            self->m_error = core::customerErrorText(r.error());
            self->m_model->setCustomers({});
        }
        self->refresh();
    });
}

void CustomerPickerDialog::choose(int row)
{
    // A row outside the model is ignored, so a stale click cannot choose anything.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_chosen = m_model->at(row);
    accept();
}

void CustomerPickerDialog::refresh()
{
    m_progress->setVisible(m_searching);
    QString message;
    // A message shows only when idle with no rows. Then the error text is prefixed if the last
    // search failed, and otherwise a no-match line is shown.
    if (!m_searching && m_model->rowCount() == 0)
        message = m_error.isEmpty() ? u"沒有綁定 LINE 的符合顧客"_s : u"無法搜尋顧客："_s + m_error;
    m_message->setText(message);
    // The message is in the error colour when m_error is set, and in the muted colour otherwise.
    m_message->setColor(theme::colorOf(m_error.isEmpty() ? theme::Role::onSurfaceVariant : theme::Role::error));
    m_message->setHidden(message.isEmpty());
}

CustomerPickerDialog *showBroadcastCustomerPicker(QWidget *context, const core::CustomerApi &customers,
                                                  const QSet<qint64> &picked,
                                                  std::function<void(std::optional<Customer>)> done,
                                                  core::Clock *clock)
{
    if (!context)
        return nullptr;
    auto *dialog = new CustomerPickerDialog(customers, picked, clock, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished fires for accept and reject alike, and chosen stays empty unless a row was chosen.
    // So done receives nullopt when the dialog is closed without a pick.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int) {
        if (done)
            done(dialog->chosen());
    });
    // open returns at once as a window-modal dialog, and the search field then takes focus so
    // typing starts right away.
    dialog->open();
    dialog->searchField()->editor()->setFocus();
    return dialog;
}

} // namespace broadcast
