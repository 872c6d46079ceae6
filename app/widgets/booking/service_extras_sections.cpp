/*
 * Builds the service editor's extra sections: variant rows, add-on ticks, per-staff price and time
 * adjustments, a combination preview and an upgrade notice. Each section puts its content in one
 * BookingFormSection card through wrapSection, reads its state from a ServiceEditorModel and sends
 * edits back through the model's extras controller. Each section's sync() rereads the model and
 * compares a key or key list with what it last built, so it can be called often and only real
 * changes tear widgets down with clearBox and make them again. The per-row widgets for variants
 * and staff are made only once their section first shows. Staff lines can be spread over several
 * event-loop turns.
 */
#include "widgets/booking/service_extras_sections.h"

#include "core/booking_store.h"
#include "core/service_extras_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "widgets/booking/addon_import_dialog.h"
#include "widgets/booking/booking_addons_tab.h"
#include "widgets/booking/booking_dialogs.h"
#include "widgets/booking/booking_marks.h"
#include "widgets/booking/booking_status.h"
#include "widgets/booking/booking_views.h"
#include "widgets/booking/service_editor_model.h"
#include "widgets/booking/service_editor_page.h"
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

namespace {

// Word wrap lets a long note take more lines instead of widening the card it sits in.
kit::Text *muted(const QString &text, theme::TextStyle style = theme::TextStyle::bodySmall)
{
    auto *t = new kit::Text(text, style, theme::Role::onSurfaceVariant);
    t->setWordWrap(true);
    return t;
}

// Unlike muted, this label does not wrap, because a column title stays on one line.
kit::Text *columnLabel(const QString &text)
{
    auto *t = new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant);
    return t;
}

// A field's unit or currency: one line, so no height-for-width question.
kit::Text *affix(const QString &text)
{
    return new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
}

// Empties a layout and any nested layouts. Each widget is marked "gone" and hidden before
// deleteLater, because deleteLater leaves it a live child until the event loop runs. alive() reads
// the mark so findChildren lookups skip those widgets. A nested layout's own item is deleted after
// it is emptied, which deletes that layout.
void clearBox(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setProperty("gone", true);
            w->hide();
            w->deleteLater();
        }
        if (QLayout *l = item->layout())
            clearBox(l);
        delete item;
    }
}

// Gives host a margin-free vertical layout holding exactly one card, so the host is only a frame
// for the section. The card goes under host through the layout. Callers ignore the returned card.
QWidget *wrapSection(QWidget *host, const QString &title, const QString &text, kit::Icon icon, QWidget *trailing,
                     const QList<QWidget *> &children)
{
    auto *box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    auto *card = new BookingFormSection(title, text, icon, trailing, children);
    box->addWidget(card);
    return card;
}

// Not on its way out after a rebuild.
bool alive(const QWidget *w, const QWidget *top)
{
    // Walks up from w to top. If any widget on the way, w included and top excluded, was marked by
    // clearBox, w is dying. Example: a pill inside a pill row that clearBox emptied is not alive,
    // because its row carries the mark. A null w or w equal to top counts as alive.
    for (; w && w != top; w = w->parentWidget())
        if (w->property("gone").toBool())
            return false;
    return true;
}

} // namespace

// The "after" column of a staff line: base plus adjustment. Example: base 60 min at 1000,
// adjustment +200 and −10 min gives 50 min at 1200, with no error. The minutes are clamped to
// 0..99999 only for the text, so the error check still sees the raw sum. The error is raised when
// the sum is under 5 minutes or the price is below zero.
StaffResult staffResultText(qint64 baseMinutes, qint64 basePrice, qint64 price, qint64 minutes)
{
    const qint64 m = baseMinutes + minutes;
    const qint64 p = basePrice + price;
    StaffResult out;
    out.error = m < 5 || p < 0;
    if (price != 0 || minutes != 0) {
        // A negative total is written as a minus sign before fmtPrice of its magnitude, so
        // fmtPrice only ever gets a non-negative amount.
        out.text = fmtMinutes(std::clamp<qint64>(m, 0, 99999)) + u"・"_s
            + (p < 0 ? u"-"_s + fmtPrice(-p) : fmtPrice(p));
        return out;
    }
    // No adjustment: a fixed label is shown. The error is judged on the base combination alone,
    // and the text is muted unless that base is itself invalid.
    out.text = u"不調整"_s;
    out.error = baseMinutes < 5 || basePrice < 0;
    out.muted = !out.error;
    return out;
}

// Default values for a new variant row. The first row copies the service's own duration and price.
// Later rows are 30 minutes longer than the last row, clamped to 5..1440, at the same price.
// Example: a last row of (90, 1500) gives (120, 1500), and (1430, 800) gives (1440, 800).
std::pair<qint64, qint64> nextVariantRow(const std::optional<std::pair<qint64, qint64>> &last, qint64 ownMinutes,
                                         qint64 ownPrice)
{
    if (!last)
        return {ownMinutes, ownPrice};
    return {std::clamp<qint64>(last->first + 30, 5, 1440), last->second};
}

// Keeps only the leading part of text that reads as an optional minus and up to seven digits.
// Every part of the pattern is optional, so the match always succeeds, possibly empty. Examples:
// "12a3" becomes "12", "-" stays "-", "abc" becomes empty and "123456789" becomes "1234567".
QString signedInput(const QString &text)
{
    static const QRegularExpression lead(u"^-?\\d{0,7}"_s);
    return lead.match(text).captured(0);
}

// ---- variants

namespace {

// A variant row; while its handle is held it looks lifted off the list.
class VariantLine : public QWidget
{
public:
    // Repaints on a theme change because paintEvent reads the scheme's colours each time.
    VariantLine() { theme::whenThemeChanges(this, [this] { update(); }); }
    // Does nothing when the state is unchanged. When lifted, raise puts the row above its siblings
    // so its shadow and card are drawn over the neighbouring rows.
    void setLifted(bool lifted)
    {
        if (lifted == m_lifted)
            return;
        m_lifted = lifted;
        setProperty("lifted", lifted);
        if (lifted)
            raise();
        update();
    }

protected:
    // A resting row paints nothing and shows only its fields. Lifted, it draws three translucent
    // rounded layers, from widest to narrowest, whose overlap darkens the middle. The card on top
    // stops 3.5 px above the bottom so the shadow shows beneath it. The margins set in makeLine
    // leave room for both.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_lifted)
            return;
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A soft shadow under the card, then the card itself.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(theme::withAlpha(s.shadow, 0.06));
            p.drawRoundedRect(QRectF(rect()).adjusted(3 - i, 3, -(3 - i), 0), 10, 10);
        }
        p.setPen(QPen(theme::withAlpha(s.primary, 0.45), 1));
        p.setBrush(s.surfaceContainerHigh);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5), 10, 10);
    }

private:
    bool m_lifted = false;
};

} // namespace


// The header's stretch factors 3:1:1 match the ones makeLine gives the name, minutes and price
// columns, so each title sits over its field.
ServiceVariantsSection::ServiceVariantsSection(ServiceEditorModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(u"serviceVariants"_s);
    m_pill = new kit::StatusPill({}, kit::StatusTone::brand);
    m_header = new QWidget;
    auto *hr = new QHBoxLayout(m_header);
    hr->setContentsMargins(36, 0, 50, 0);
    hr->setSpacing(theme::space::sm);
    hr->addWidget(columnLabel(u"方案名稱"_s), 3);
    hr->addWidget(columnLabel(u"時長"_s), 1);
    hr->addWidget(columnLabel(u"價格"_s), 1);
    auto *rowsHost = new QWidget;
    m_rows = new QVBoxLayout(rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_note = muted(u"拖曳左側把手調整順序；LINE 與網頁會依這個順序列出。空檔推播以第一個方案計算。"_s);
    m_empty = new BookingHint(u"沒有方案：顧客直接預約上方「基本資料」的服務時間與價格。"_s);
    m_add = new kit::Button(u"新增方案"_s, kit::Button::Variant::outlined, kit::Icon::add);
    m_add->setObjectName(u"variantAdd"_s);
    connect(m_add, &QAbstractButton::clicked, this, &ServiceVariantsSection::addRow);
    auto *addRow = new QWidget;
    auto *ar = new QHBoxLayout(addRow);
    ar->setContentsMargins(0, 0, 0, 0);
    ar->addWidget(m_add);
    ar->addStretch(1);
    wrapSection(this, u"方案"_s,
                u"同一項服務有不同時長或價格時（例如 60／90／120 分鐘），新增方案讓顧客選一個。有方案時，以方案的時長與價格為準。"_s,
                kit::Icon::layers, m_pill, {m_header, rowsHost, m_note, m_empty, addRow});
    // Until the section first shows, m_live is false, so this first sync sets only the pill, hints
    // and button and makes no row fields.
    sync();
}

// Bases the new row on the last row's parsed value, or on the editor's own duration and price when
// there are no rows. It only asks the controller to add; the line appears once buildLines next
// sees the new key.
void ServiceVariantsSection::addRow()
{
    const auto &rows = m_model->extras()->rows();
    std::optional<std::pair<qint64, qint64>> last;
    if (!rows.isEmpty()) {
        const ServiceVariant v = rows.last().value();
        last = std::pair{v.duration, v.price};
    }
    const auto next = nextVariantRow(last, m_model->inputs().duration, m_model->priceValue());
    m_model->extras()->addRow(next.first, next.second);
}

// Builds the widgets for the row with this key. A missing row gives empty fields. Every edit is
// sent to the controller by key, not by position, so a reorder never sends a field's edits to
// another row.
QWidget *ServiceVariantsSection::makeLine(int key)
{
    const core::VariantRow *row = m_model->extras()->row(key);
    auto *line = new VariantLine;
    line->setObjectName(u"variant-%1"_s.arg(key));
    auto *box = new QHBoxLayout(line);
    // Room for the lifted card around the fields.
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(theme::space::sm);
    auto *handle = new kit::IconView(kit::Icon::menu, 18, theme::colorOf(theme::Role::onSurfaceVariant));
    handle->setObjectName(u"variantHandle"_s);
    // An icon lets the mouse through to what lies under it; this one is
    // the row's grip and takes the press itself.
    handle->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    handle->setCursor(Qt::OpenHandCursor);
    handle->setProperty("variantKey", key);
    // The section filters the handle's mouse events and does the drag in eventFilter, reading the
    // key back from the "variantKey" property.
    handle->installEventFilter(this);
    box->addWidget(handle, 0, Qt::AlignTop | Qt::AlignLeft);
    // Wraps a field with an error label below it, named after the field plus "Error". validate
    // finds both by these object names.
    const auto fieldColumn = [](kit::TextField *f, const QString &name) {
        auto *w = new QWidget;
        auto *c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(2);
        f->setObjectName(name);
        c->addWidget(f);
        auto *err = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error);
        err->setObjectName(name + u"Error"_s);
        err->hide();
        c->addWidget(err);
        return w;
    };
    auto *name = new kit::TextField;
    name->setPlaceholder(u"例如：90 分鐘"_s);
    name->setMaxLetters(40);
    name->setText(row ? row->name : QString());
    auto *minutes = new kit::TextField;
    // Digits only, up to four, so a duration can never be negative or non-numeric here.
    // variantMinutesError still judges its range.
    minutes->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,4}"_s), minutes));
    minutes->editor()->setMaxLength(4);
    minutes->addTrailingWidget(affix(u"分"_s));
    minutes->setText(row ? row->minutes : QString());
    auto *price = new kit::TextField;
    price->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,8}"_s), price));
    price->editor()->setMaxLength(8);
    price->addLeadingWidget(affix(u"NT$ "_s));
    price->setText(row ? row->price : QString());
    core::ServiceExtrasController *extras = m_model->extras();
    // Connected after the fields are filled, so the initial setText calls do not write the same
    // values back into the controller.
    connect(name->editor(), &QLineEdit::textChanged, this, [extras, key](const QString &t) { extras->setRowName(key, t); });
    connect(minutes->editor(), &QLineEdit::textChanged, this,
            [extras, key](const QString &t) { extras->setRowMinutes(key, t); });
    connect(price->editor(), &QLineEdit::textChanged, this, [extras, key](const QString &t) { extras->setRowPrice(key, t); });
    box->addWidget(fieldColumn(name, u"variantName"_s), 3);
    box->addWidget(fieldColumn(minutes, u"variantMinutes"_s), 1);
    box->addWidget(fieldColumn(price, u"variantPrice"_s), 1);
    auto *remove = new kit::IconButton(kit::Icon::trash, u"刪除這個方案"_s);
    remove->setObjectName(u"variantRemove"_s);
    // Only asks the controller to drop the row. The line itself goes when buildLines next sees
    // that its key is gone.
    connect(remove, &QAbstractButton::clicked, this, [extras, key] { extras->removeRow(key); });
    box->addWidget(remove, 0, Qt::AlignTop);
    return line;
}

// Builds lines first, so a caller gets a widget even before the section has ever shown. The result
// is null for an unknown key.
QWidget *ServiceVariantsSection::rowLine(int key)
{
    buildLines();
    return m_lines.value(key);
}

// The first show makes the row fields and sets m_live, so later syncs rebuild the lines directly.
void ServiceVariantsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    buildLines();
}

void ServiceVariantsSection::sync()
{
    const auto &rows = m_model->extras()->rows();
    // The rows' fields are made once the section first shows: an editor
    // opens on its first section, and a dozen rows of fields cost more than
    // the rest of it.
    if (m_live)
        buildLines();
    // The pill, column header and ordering note appear only when there are rows. The empty hint
    // appears only when there are none.
    const int n = int(rows.size());
    m_pill->setLabel(u"%1 個方案"_s.arg(n));
    m_pill->setVisible(n > 0);
    m_header->setVisible(n > 0);
    m_note->setVisible(n > 0);
    m_empty->setVisible(n == 0);
    // The add button is off both when the controller's limit is reached and when the whole section
    // is disabled.
    const bool full = n >= core::ServiceExtrasController::kMaxVariants;
    m_add->setText(full ? u"方案最多 12 個"_s : u"新增方案"_s);
    m_add->setEnabled(isEnabled() && !full);
}

// Brings the line widgets in step with the controller's rows in their current order. The same key
// list as last time means nothing to do. Otherwise lines whose key is gone are dropped, lines for
// new keys are made, and every line is inserted again at its index. Example: going from [3,5,7] to
// [5,3,7] deletes and makes nothing, and only puts 5 at 0, 3 at 1 and 7 at 2.
void ServiceVariantsSection::buildLines()
{
    m_live = true;
    QList<int> keys;
    for (const core::VariantRow &r : m_model->extras()->rows())
        keys << r.key;
    if (keys == m_order)
        return;
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (!keys.contains(it.key())) {
            // Removed rows go after this frame: the user may still be in them.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_lines.erase(it);
        } else {
            ++it;
        }
    }
    for (int k : std::as_const(keys))
        if (!m_lines.contains(k))
            m_lines.insert(k, makeLine(k));
    // Each child shown lays its parent out there and then: held, the rows
    // are laid out once.
    m_rows->setEnabled(false);
    for (int i = 0; i < keys.size(); ++i) {
        QWidget *line = m_lines.value(keys.at(i));
        m_rows->insertWidget(i, line);
        // Shown now, not a turn later as a layout shows new children.
        if (isVisible())
            line->show();
    }
    m_rows->setEnabled(true);
    m_rows->invalidate();
    // The order kept here is what eventFilter uses to turn a drop point into positions.
    m_order = keys;
}

// Checks every row's name and minutes, showing each message under its field. It does not stop at
// the first failure, so all errors show at once. Price is not checked here. A key whose row has
// left the controller is skipped.
bool ServiceVariantsSection::validate()
{
    buildLines();
    bool ok = true;
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        const core::VariantRow *row = m_model->extras()->row(it.key());
        if (!row)
            continue;
        const auto show = [&](const QString &name, const std::optional<QString> &message) {
            auto *field = it.value()->findChild<kit::TextField *>(name);
            auto *err = it.value()->findChild<kit::Text *>(name + u"Error"_s);
            if (field)
                field->setError(message.has_value());
            if (err) {
                err->setText(message.value_or(QString()));
                err->setVisible(message.has_value());
            }
            ok &= !message.has_value();
        };
        show(u"variantName"_s, variantNameError(row->name));
        show(u"variantMinutes"_s, variantMinutesError(row->minutes));
    }
    return ok;
}

// Only the handles have this filter, and a disabled section lets every event through. A press
// starts a drag on the handle's row. A release turns the pointer's height into a target slot and
// asks the controller to reorder.
bool ServiceVariantsSection::eventFilter(QObject *watched, QEvent *event)
{
    auto *handle = qobject_cast<QWidget *>(watched);
    if (!handle || !isEnabled())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        m_dragKey = handle->property("variantKey").toInt();
        handle->setCursor(Qt::ClosedHandCursor);
        if (auto *line = static_cast<VariantLine *>(m_lines.value(m_dragKey)))
            line->setLifted(true);
        // Swallowing the press keeps it from reaching anything else and starts Qt's implicit grab,
        // so the release comes back to this handle.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_dragKey) {
        handle->setCursor(Qt::OpenHandCursor);
        if (auto *line = static_cast<VariantLine *>(m_lines.value(m_dragKey)))
            line->setLifted(false);
        // After a grab the release can lie far outside the handle. Mapping it into the section
        // makes it comparable with each line's midpoint.
        const int y = handle->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()).y();
        const int from = int(m_order.indexOf(m_dragKey));
        // The target is the number of lines whose middle lies above the release point. Example:
        // midpoints at 20, 60 and 100 with a release at y 70 give to = 2.
        int to = 0;
        for (int k : std::as_const(m_order)) {
            QWidget *line = m_lines.value(k);
            if (line->mapTo(this, QPoint(0, line->height() / 2)).y() < y)
                ++to;
        }
        m_dragKey = 0;
        // A target equal to from or from + 1 drops the row back into its own slot, so no reorder
        // is asked. Example: dragging index 0 to to = 2 calls reorder(0, 2).
        if (from >= 0 && to != from && to != from + 1)
            m_model->extras()->reorder(from, to);
        return true;
    }
    return false;
}

// ---- add-ons

void ServiceAddonRows::setRows(const QList<Row> &rows)
{
    // Anything other than the ticks differs, so the list is reset, and its view resizes and
    // repaints whole. When only ticks changed, each changed row emits dataChanged for its check
    // state alone, and the view repaints just that band.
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
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows.at(i).ticked != m_rows.at(i).ticked) {
            m_rows[i].ticked = rows.at(i).ticked;
            Q_EMIT dataChanged(index(i), index(i), {Qt::CheckStateRole});
        }
}

int ServiceAddonRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServiceAddonRows::data(const QModelIndex &index, int role) const
{
    // An out-of-range index gives an empty value rather than reading past the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString(r.name + u"・"_s + r.facts);
    if (role == Qt::CheckStateRole)
        return r.ticked ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Paints the add-on list itself instead of using child widgets. Its height is fixed at one
// kRowHeight per row, and an empty list keeps one row of height. fit runs again on each reset,
// pulling the current row back into range and resizing.
ServiceAddonTicks::ServiceAddonTicks(ServiceAddonRows *rows, QWidget *parent) : QWidget(parent), m_rows(rows)
{
    setObjectName(u"addonTicks"_s);
    setAccessibleName(u"加選項目"_s);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const auto fit = [this] {
        m_current = std::clamp(m_current, 0, std::max(0, m_rows->rowCount() - 1));
        setFixedHeight(std::max(1, m_rows->rowCount()) * kRowHeight);
        update();
    };
    fit();
    connect(rows, &QAbstractItemModel::modelReset, this, fit);
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // Repaints only the band of rows that changed, which is cheaper than repainting
                // the whole list for a single tick.
                update(QRect(0, from.row() * kRowHeight, width(), (to.row() - from.row() + 1) * kRowHeight));
            });
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize ServiceAddonTicks::sizeHint() const
{
    // A preferred width of 400. The height follows the row count, as set in fit.
    return {400, std::max(1, m_rows->rowCount()) * kRowHeight};
}

// Paints only the rows the dirty rectangle touches. Each row has a checkbox, a name elided to
// leave room for status pills, the pills placed right after the name's drawn width, and a second
// line of facts. A keyboard focus ring is drawn around the current row.
void ServiceAddonTicks::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &s = theme::AppTheme::scheme();
    const int first = std::max(0, event->rect().top() / kRowHeight);
    // With no rows, last is −1 and the loop draws nothing.
    const int last = std::min(m_rows->rowCount() - 1, event->rect().bottom() / kRowHeight);
    const QFont nameFont = theme::font(theme::TextStyle::labelLarge);
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics nfm(nameFont);
    const QFontMetrics sfm(small);
    // Disabled lists are drawn at half opacity rather than in separate colours.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    for (int i = first; i <= last; ++i) {
        const ServiceAddonRows::Row &r = m_rows->row(i);
        const QRect row = rowRect(i);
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
        int pillsWidth = 0;
        for (const QString &pill : std::as_const(pills))
            pillsWidth += kit::StatusPill::pillSize(pill, false, false).width() + theme::space::sm;
        // The pills' widths, each with a gap, are taken off the name's room first, so a long name
        // is cut short instead of pushing the pills out.
        const QString name = nfm.elidedText(r.name, Qt::ElideRight, std::max(0, room - pillsWidth));
        p.setFont(nameFont);
        p.setPen(s.onSurface);
        p.drawText(QRect(left, row.top() + 6, room, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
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
        if (i == m_current && m_keyFocus && hasFocus()) {
            p.setPen(QPen(theme::AppTheme::tokens().focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(row).adjusted(-6, 1, 0, -1), 8, 8);
        }
    }
}

// A mouse press hides the focus ring. Only keyboard navigation brings it back.
void ServiceAddonTicks::mousePressEvent(QMouseEvent *event)
{
    m_keyFocus = false;
    QWidget::mousePressEvent(event);
}

void ServiceAddonTicks::mouseReleaseEvent(QMouseEvent *event)
{
    // A toggle happens on a left release inside the widget, so a press that is dragged out and let
    // go cancels.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The row comes from the height: y / kRowHeight. With no rows, the one empty band gives row 0,
    // which toggle rejects.
    const int row = int(event->position().y()) / kRowHeight;
    setCurrent(row);
    toggle(row);
}

// Arrow, Home and End keys move the current row. Space and Enter toggle it. Other keys go to
// QWidget, so Tab still moves focus on.
void ServiceAddonTicks::keyPressEvent(QKeyEvent *event)
{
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
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Focus from Tab or Backtab shows the ring. Focus from a click does not, because mousePressEvent
// has already cleared m_keyFocus.
void ServiceAddonTicks::focusInEvent(QFocusEvent *event)
{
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

// Clamps to the valid rows and repaints both the old and the new row. An unchanged row is still
// repainted so a change in focus state shows.
void ServiceAddonTicks::setCurrent(int row)
{
    row = std::clamp(row, 0, std::max(0, m_rows->rowCount() - 1));
    if (row == m_current)
        return update(rowRect(row));
    update(rowRect(m_current));
    m_current = row;
    update(rowRect(m_current));
}

// Emits the requested new state and leaves the model as it is. The tick changes once the
// controller is updated and the next sync passes new rows to setRows.
void ServiceAddonTicks::toggle(int row)
{
    if (!isEnabled() || row < 0 || row >= m_rows->rowCount())
        return;
    const ServiceAddonRows::Row &r = m_rows->row(row);
    Q_EMIT toggled(r.id, !r.ticked);
}

// goAddons may be empty, in which case the manage button does nothing.
ServiceAddonsSection::ServiceAddonsSection(ServiceEditorModel *model, std::function<void()> goAddons, QWidget *parent)
    : QWidget(parent), m_model(model), m_rows(new ServiceAddonRows(this))
{
    setObjectName(u"serviceAddons"_s);
    auto *manage = new kit::Button(u"管理加選項目"_s, kit::Button::Variant::text, kit::Icon::openInNew);
    manage->setObjectName(u"addonsManage"_s);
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
    sync();
}

// Without a store nothing is shown or changed. The tick rows are refreshed in place on every call.
// The section's layout is rebuilt only when the key built from loaded state, emptiness and
// other-services presence changes.
void ServiceAddonsSection::sync()
{
    core::BookingData *store = m_model->store();
    if (!store)
        return;
    const QString serviceName = m_model->inputs().name.trimmed();
    const auto *extras = m_model->extras();
    // The rows and their ticks change in place; the section is built again
    // only when what it holds changes.
    QList<ServiceAddonRows::Row> rows;
    int opened = 0;
    for (const Addon &a : store->addons())
        if (a.id) {
            // An add-on with the same name as this service is marked self. Its facts line is
            // replaced with a note that customers choosing this service will not see it.
            const bool self = core::isSelfAddon(serviceName, a.name);
            const bool ticked = extras->hasAddon(*a.id);
            opened += ticked ? 1 : 0;
            rows.append({*a.id, a.name,
                         self ? u"與這項服務同名，顧客選「"_s + serviceName + u"」時不會看到它"_s : addonFactsText(a, *store), a.active,
                         self, ticked});
        }
    m_rows->setRows(rows);
    if (m_ticks)
        m_ticks->setEnabled(isEnabled());
    if (m_count)
        m_count->setText(opened > 0 ? u"已開放 %1 項，顧客可以複選。"_s.arg(opened) : u"尚未開放任何加選項目。"_s);
    // An unsaved service has no id, so every saved service with an id counts as "others" and
    // enables the import button.
    const std::optional<qint64> ownId = m_model->saved() ? m_model->saved()->id : std::nullopt;
    bool others = false;
    for (const Service &s : store->services())
        others |= s.id && s.id != ownId;
    // Example: loaded, with rows and with other services gives "1|0|1". Tick changes do not alter
    // this key.
    const QString key = QStringList{QString::number(store->addonsLoaded()), QString::number(rows.isEmpty()),
                                    QString::number(others)}
                            .join(u'|');
    if (key == m_key)
        return;
    m_key = key;
    auto *box = static_cast<QVBoxLayout *>(m_body->layout());
    clearBox(box);
    // clearBox has deleted the old ticks and count label, so the pointers are dropped before the
    // new layout is built.
    m_ticks = nullptr;
    m_count = nullptr;
    if (!store->addonsLoaded()) {
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(new kit::Spinner(16, theme::colorOf(theme::Role::primary)));
        r->addWidget(muted(u"載入加選項目中…"_s, theme::TextStyle::bodyMedium));
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        // The retry button keeps a QPointer to the store, so a click after the store is gone does
        // nothing.
        QPointer<core::BookingData> s(store);
        connect(retry, &QAbstractButton::clicked, this, [s, this] {
            if (s)
                s->loadAddons(this, [](const core::ApiResult<QList<Addon>> &) {});
        });
        r->addWidget(retry);
        r->addStretch(1);
        box->addWidget(row);
        return;
    }
    if (!rows.isEmpty()) {
        m_count = muted(opened > 0 ? u"已開放 %1 項，顧客可以複選。"_s.arg(opened) : u"尚未開放任何加選項目。"_s);
        box->addWidget(m_count);
        // The ticks view shares m_rows, so later setRows calls update it without rebuilding the
        // section.
        m_ticks = new ServiceAddonTicks(m_rows);
        m_ticks->setEnabled(isEnabled());
        connect(m_ticks, &ServiceAddonTicks::toggled, this,
                [this](qint64 id, bool on) { m_model->extras()->setAddon(id, on); });
        box->addWidget(m_ticks);
    } else {
        box->addWidget(new BookingHint(u"還沒有加選項目。加選項目是全店共用的，建立一次就能掛在多項服務上。"_s));
    }
    auto *buttons = new QWidget;
    auto *b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(theme::space::sm);
    {
        auto *add = new kit::Button(u"新增加選項目"_s,
                                    rows.isEmpty() ? kit::Button::Variant::outlined : kit::Button::Variant::text,
                                    kit::Icon::add);
        add->setObjectName(u"addonQuickCreate"_s);
        // The editor's callback can run after this section is gone, so it checks the QPointer
        // before touching the model. An add-on saved with an id is ticked on this service at once.
        QPointer<ServiceAddonsSection> self(this);
        connect(add, &QAbstractButton::clicked, this, [self] {
            showAddonEditor(self, self->m_model->store(), std::nullopt, [self](const std::optional<Addon> &saved) {
                if (self && saved && saved->id)
                    self->m_model->extras()->setAddon(*saved->id, true);
            });
        });
        b->addWidget(add);
    }
    // Importing is offered only when another saved service exists to import from.
    if (others) {
        auto *import = new kit::Button(u"從服務項目加入"_s, kit::Button::Variant::text, kit::Icon::book);
        import->setObjectName(u"addonImport"_s);
        QPointer<ServiceAddonsSection> self(this);
        connect(import, &QAbstractButton::clicked, this, [self, ownId] {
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

// ---- staff pricing

namespace {

// The avatar's width plus one gap is the lead before the first column, both in the head and in
// every line.
constexpr int kStaffAvatar = 28;
constexpr int kStaffLead = kStaffAvatar + theme::space::sm;
// How many staff lines one turn of the event loop makes at most, and for
// how long it goes on (a line with its two fields is most of a millisecond).
constexpr int kLinesPerTurn = 8;
constexpr int kLineSliceMs = 6;

// Name, price, minutes and result after the avatar, shared 3:2:2:2.
std::array<QRect, 4> staffColumns(const QRect &r)
{
    const int gap = theme::space::sm;
    const int left = r.left() + kStaffLead;
    const int room = std::max(0, r.right() + 1 - left - 3 * gap);
    const int unit = room / 9;
    const std::array<int, 4> widths{room - 6 * unit, 2 * unit, 2 * unit, 2 * unit};
    std::array<QRect, 4> out;
    int x = left;
    for (int i = 0; i < 4; ++i) {
        out[i] = QRect(x, r.top(), widths[i], r.height());
        x += widths[i] + gap;
    }
    return out;
}

// The column titles over the staff lines, painted on the same grid.
class StaffPricingHead : public QWidget
{
public:
    // The font may change with the theme, so the head updates its geometry as well as repainting.
    StaffPricingHead()
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        theme::whenThemeChanges(this, [this] {
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        return {kStaffLead + 4 * 60, QFontMetrics(theme::font(theme::TextStyle::labelMedium)).height()};
    }

protected:
    // Uses the same staffColumns grid as each line, so titles line up with the fields and painted
    // text below them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(theme::font(theme::TextStyle::labelMedium));
        p.setPen(theme::roleColor(theme::Role::onSurfaceVariant));
        const auto cols = staffColumns(rect());
        const std::array<QString, 4> titles{u"人員"_s, u"加價"_s, u"加減時間"_s, u"套用後"_s};
        for (int i = 0; i < 4; ++i)
            p.drawText(cols[i], Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(titles[i], Qt::ElideRight, cols[i].width()));
    }
};

} // namespace

// One staff member: avatar, name and result painted, the two fields placed
// on the grid; no layout, so fifty of them cost little to lay out.
class StaffPricingLine : public QWidget
{
public:
    // Reparents the two fields into the line and places them by hand in resizeEvent. The avatar,
    // name and result are painted, not made as widgets.
    StaffPricingLine(const QString &name, const QColor &color, kit::TextField *price, kit::TextField *minutes)
        : m_name(name), m_letter(ResourceAvatar::letterOf(name)), m_color(color), m_price(price), m_minutes(minutes)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(name);
        price->setParent(this);
        minutes->setParent(this);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    // An unchanged result skips the repaint. The result is only painted, so it is also set as the
    // accessible description for screen readers.
    void setResult(const StaffResult &result)
    {
        if (result.text == m_result.text && result.error == m_result.error && result.muted == m_result.muted)
            return;
        m_result = result;
        setAccessibleDescription(result.text);
        update();
    }
    // The height is the tallest of the avatar and the two fields. The minimum width allows 40 px
    // per column.
    QSize sizeHint() const override
    {
        return {kStaffLead + 4 * 80, std::max({kStaffAvatar, m_price->sizeHint().height(), m_minutes->sizeHint().height()})};
    }
    QSize minimumSizeHint() const override { return {kStaffLead + 4 * 40, sizeHint().height()}; }

protected:
    // Only the two fields are widgets. The name and result columns are painted in paintEvent from
    // the same grid.
    void resizeEvent(QResizeEvent *) override
    {
        const auto cols = staffColumns(rect());
        m_price->setGeometry(cols[1]);
        m_minutes->setGeometry(cols[2]);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto cols = staffColumns(rect());
        ResourceAvatar::paint(&p, QRectF(0, (height() - kStaffAvatar) / 2.0, kStaffAvatar, kStaffAvatar), m_letter,
                              m_color);
        p.setFont(theme::font(theme::TextStyle::labelLarge));
        p.setPen(theme::roleColor(theme::Role::onSurface));
        p.drawText(cols[0], Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_name, Qt::ElideRight, cols[0].width()));
        // A muted result is drawn at normal weight and a real adjustment semi-bold. The colour
        // goes from error, to muted, to normal, in that order.
        p.setFont(theme::font(theme::TextStyle::labelLarge, 0, m_result.muted ? 400 : 600));
        p.setPen(theme::roleColor(m_result.error ? theme::Role::error
                                               : m_result.muted ? theme::Role::onSurfaceVariant : theme::Role::onSurface));
        p.drawText(cols[3], Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_result.text, Qt::ElideRight, cols[3].width()));
    }

private:
    QString m_name;
    QString m_letter;
    QColor m_color;
    kit::TextField *m_price;
    kit::TextField *m_minutes;
    StaffResult m_result;
};


ServiceStaffPricingSection::ServiceStaffPricingSection(ServiceEditorModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(u"serviceStaffPricing"_s);
    m_pill = new kit::StatusPill({}, kit::StatusTone::brand);
    m_body = new QWidget;
    auto *box = new QVBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::sm);
    wrapSection(this, u"人員分價"_s,
                u"不同人員收費或速度不同時設定（例如資深設計師 +NT$200、熟手 −10 分）。只套用在方案（或服務本身），加選項目不受影響；留空＝不調整。"_s,
                kit::Icon::people, m_pill, {m_body});
    sync();
}

// The key holds the enabled state and each listed resource's id, name, active flag and colour.
// Resources the store cannot find are left out. Lines are rebuilt only when the key changes while
// the section is visible or has been made live. syncResults runs every time, so the "after" column
// and pill follow every edit.
void ServiceStaffPricingSection::sync()
{
    core::BookingData *store = m_model->store();
    if (!store)
        return;
    const QList<qint64> ids = m_model->resourceIdsOrdered();
    QList<Resource> listed;
    QStringList parts{QString::number(isEnabled())};
    for (qint64 id : ids)
        if (const auto r = store->resourceById(id)) {
            listed << *r;
            parts << QString::number(id) + r->name + QString::number(r->active) + r->color;
        }
    const QString key = parts.join(u'|');
    // The lines (two fields for each of up to fifty staff) are made once the
    // section shows, not while the editor opens below it.
    if (key != m_key && (isVisible() || m_live)) {
        m_key = key;
        m_results.clear();
        m_note = nullptr;
        m_pending.clear();
        auto *box = static_cast<QVBoxLayout *>(m_body->layout());
        clearBox(box);
        // A build still in progress may have left the layout held. It is released here so the
        // empty hint lays out. The branch below holds it again when there are lines to make.
        box->setEnabled(true);
        if (listed.isEmpty()) {
            box->addWidget(new BookingHint(u"先在「預約方式」勾選可做這項服務的人員或資源，就能分別設定價格與時間。"_s));
        } else {
            // Held until the last line is in, so the list is laid out once.
            box->setEnabled(false);
            box->addWidget(new StaffPricingHead);
            m_pending = listed;
            // Fifty lines are a hundred fields: while the editor opens, a
            // few turns of the event loop make them, so none is a hitch.
            // In sight (a resource ticked), the list changes in one turn.
            if (m_sliced)
                makeSomeLines();
            else
                makeAllLines();
        }
    }
    syncResults();
}

// True also before any build, when nothing has been queued.
bool ServiceStaffPricingSection::linesMade() const
{
    return m_pending.isEmpty();
}

// Runs untimed slices until the queue is empty, so the whole list is made in this turn.
void ServiceStaffPricingSection::makeAllLines()
{
    while (!m_pending.isEmpty())
        makeSomeLines(false);
}

// Makes staff lines from the pending queue. The do-while makes at least one line per call. A timed
// call stops after kLinesPerTurn lines or kLineSliceMs ms, whichever comes first. An untimed call
// stops only when the queue is empty. The last slice adds the note, shows every line, releases the
// layout and emits linesDone.
void ServiceStaffPricingSection::makeSomeLines(bool timed)
{
    if (m_pending.isEmpty())
        return;
    core::ServiceExtrasController *extras = m_model->extras();
    auto *box = static_cast<QVBoxLayout *>(m_body->layout());
    QElapsedTimer turn;
    turn.start();
    int made = 0;
    do {
        ++made;
        const Resource r = m_pending.takeFirst();
        const qint64 id = *r.id;
        const core::StaffAdjustRow &row = extras->staffRow(id);
        const auto numberField = [](const QString &text, const QString &objectName) {
            auto *f = new kit::TextField;
            f->setObjectName(objectName);
            f->setPlaceholder(u"0"_s);
            f->editor()->setMaxLength(8);
            f->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            f->setText(text);
            // Only user edits are filtered, down to a minus and up to seven digits. textEdited is
            // not emitted by setText, so the correction does not call itself again. Example:
            // typing "1-2" leaves "1".
            connect(f->editor(), &QLineEdit::textEdited, f, [f](const QString &t) {
                const QString kept = signedInput(t);
                if (kept != t)
                    f->setText(kept);
            });
            return f;
        };
        auto *price = numberField(row.price, u"staffPrice"_s);
        price->addLeadingWidget(affix(u"NT$ "_s));
        auto *minutes = numberField(row.minutes, u"staffMinutes"_s);
        minutes->addTrailingWidget(affix(u"分"_s));
        connect(price->editor(), &QLineEdit::textChanged, this,
                [extras, id](const QString &t) { extras->setStaffPrice(id, t); });
        connect(minutes->editor(), &QLineEdit::textChanged, this,
                [extras, id](const QString &t) { extras->setStaffMinutes(id, t); });
        // Inactive resources keep their line but carry a suffix on their name.
        auto *line = new StaffPricingLine(r.name + (r.active ? QString() : u"（停用）"_s), resourceColor(r), price,
                                          minutes);
        line->setObjectName(u"staffLine_%1"_s.arg(id));
        // Hidden until the list is whole: the held layout has not placed it.
        line->hide();
        m_body->layout()->addWidget(line);
        // Its style now, in this slice, not all fifty when they show.
        line->ensurePolished();
        m_results.insert(id, line);
    } while (!m_pending.isEmpty() && (!timed || (made < kLinesPerTurn && turn.elapsed() < kLineSliceMs)));
    if (!m_pending.isEmpty()) {
        // m_slicing makes sure only one follow-up turn is ever queued. The timer has this as its
        // context, so it is dropped if the section goes. After each later slice, syncResults fills
        // in the results for the lines just made.
        if (!m_slicing) {
            m_slicing = true;
            QTimer::singleShot(0, this, [this] {
                m_slicing = false;
                makeSomeLines();
                syncResults();
            });
        }
        return;
    }
    m_note = muted({});
    box->addWidget(m_note);
    for (StaffPricingLine *line : std::as_const(m_results))
        line->show();
    box->setEnabled(true);
    box->invalidate();
    // The layouts above keep the list's old height until their next pass:
    // told now, a jump or a fitting of the column right after sees it whole.
    for (QWidget *w = m_body; w && !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
    Q_EMIT linesDone();
}

// Recomputes every line's "after" text from the model's base combination and that staff member's
// parsed adjustment. It also rewrites the note with that base and counts the adjusted staff for
// the pill.
void ServiceStaffPricingSection::syncResults()
{
    core::ServiceExtrasController *extras = m_model->extras();
    const QList<qint64> ids = m_model->resourceIdsOrdered();
    const auto [baseMinutes, basePrice] = m_model->baseCombo();
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        const StaffAdjust v = extras->staffRow(it.key()).value();
        const StaffResult res = staffResultText(baseMinutes, basePrice, v.price, v.minutes);
        it.value()->setResult(res);
    }
    if (m_note)
        m_note->setText(u"「套用後」以第一個方案（沒有方案時用服務本身）的 "_s + fmtMinutes(baseMinutes) + u"・"_s
                        + fmtPrice(basePrice) + u" 計算。負數＝減價或縮短時間。"_s);
    const qsizetype k = extras->staffAdjust(ids).size();
    m_pill->setLabel(u"%1 位有調整"_s.arg(k));
    m_pill->setVisible(k > 0);
}

// Forces the lines to be built even while hidden. The sliced flag applies only to this one sync
// call.
void ServiceStaffPricingSection::makeLines(bool sliced)
{
    m_live = true;
    m_sliced = sliced;
    sync();
    m_sliced = false;
}

// The first show makes isVisible true, so sync then builds the lines if the key has changed.
void ServiceStaffPricingSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sync();
}

// ---- combination preview

namespace {

class ComboTile : public QWidget
{
public:
    // Lays out a label, the minutes in large type, the amount on the same row, and the parts list
    // capped at two lines. m_text keeps the same content as one plain string for tileTexts.
    ComboTile(const QString &label, const ComboEstimate &e, bool highlighted, QWidget *parent = nullptr)
        : QWidget(parent), m_highlighted(highlighted)
    {
        setObjectName(u"comboTile"_s);
        auto *c = new QVBoxLayout(this);
        c->setContentsMargins(14, 12, 14, 12);
        c->setSpacing(4);
        auto *l = new kit::Text(label, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
        l->setTextStyle(theme::TextStyle::labelSmall, 0, 600);
        c->addWidget(l);
        auto *row = new QHBoxLayout;
        auto *minutes = new kit::Text(fmtMinutes(e.minutes), theme::TextStyle::titleLarge, theme::Role::onSurface);
        minutes->setTextStyle(theme::TextStyle::titleLarge, 0, 700);
        row->addWidget(minutes);
        row->addStretch(1);
        auto *amount = new kit::Text(fmtPrice(e.amount), theme::TextStyle::titleSmall, theme::Role::onSurface);
        amount->setTextStyle(theme::TextStyle::titleSmall, 0, 700);
        row->addWidget(amount);
        c->addLayout(row);
        if (!e.parts.isEmpty()) {
            auto *parts = muted(e.parts.join(u"＋"_s));
            parts->setMaximumHeight(parts->fontMetrics().lineSpacing() * 2 + 2);
            c->addWidget(parts);
        }
        m_text = label + u' ' + fmtMinutes(e.minutes) + u' ' + fmtPrice(e.amount)
            + (e.parts.isEmpty() ? QString() : u' ' + e.parts.join(u"＋"_s));
        theme::whenThemeChanges(this, [this] { update(); });
    }
    QString text() const { return m_text; }

protected:
    // A highlighted tile has a border in the bookings group colour at 25% alpha over that group's
    // soft fill. Other tiles use the plain border and a low surface.
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto group = t.groupColor(u"bookings"_s);
        QColor border = m_highlighted ? group.color : t.border;
        if (m_highlighted)
            border.setAlphaF(0.25);
        p.setPen(QPen(border, 1));
        p.setBrush(m_highlighted ? group.soft : s.surfaceContainerLow);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_highlighted;
    QString m_text;
};

} // namespace

ServiceComboPreview::ServiceComboPreview(ServiceEditorModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(u"serviceComboPreview"_s);
    m_body = new QWidget;
    auto *box = new QVBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::sm);
    wrapSection(this, u"組合試算"_s, u"依目前表單即時計算，尚未儲存也會更新"_s, kit::Icon::barChart, nullptr, {m_body});
    sync();
}

// Asks the controller for the shortest and longest combinations from the current inputs. There is
// no staff when the resource mode is none. A staff name the store does not know falls back to a
// label with its id. The tiles are rebuilt only when the range, pill texts or gap total change.
void ServiceComboPreview::sync()
{
    core::BookingData *store = m_model->store();
    const auto &in = m_model->inputs();
    const bool none = in.mode == ResourceMode::none;
    const QList<qint64> ids = none ? QList<qint64>{} : m_model->resourceIdsOrdered();
    const QList<Addon> shop = store ? store->addons() : QList<Addon>{};
    auto *extras = m_model->extras();
    const auto range = extras->combinationRange(
        in.duration, m_model->priceValue(), ids,
        [store](qint64 id) -> QString {
            if (store && store->resourceById(id))
                return store->resourceById(id)->name;
            return u"人員 #"_s + QString::number(id);
        },
        shop);
    // Counts the ticked add-ons that exist in the shop list and are active. Ids missing from the
    // shop are not counted.
    int activeAddons = 0;
    for (qint64 id : extras->orderedAddonIds(shop))
        for (const Addon &a : shop)
            if (a.id == id && a.active)
                ++activeAddons;
    QStringList pills;
    const int v = int(extras->rows().size());
    pills << (v ? u"%1 個方案"_s.arg(v) : u"沒有方案"_s);
    pills << (activeAddons ? u"%1 個加選"_s.arg(activeAddons) : u"沒有加選"_s);
    if (!ids.isEmpty())
        pills << u"%1 位人員分價"_s.arg(extras->staffAdjust(ids).size());
    const int gaps = in.before + in.after;
    const QString key = range.first.toString() + u'|' + range.second.toString() + u'|' + pills.join(u',')
        + u'|' + QString::number(gaps);
    if (key == m_key)
        return;
    m_key = key;
    auto *box = static_cast<QVBoxLayout *>(m_body->layout());
    clearBox(box);
    // Equal minutes and amount at both ends mean one possible combination, so a single highlighted
    // tile replaces the pair.
    if (range.first.minutes == range.second.minutes && range.first.amount == range.second.amount) {
        box->addWidget(new ComboTile(u"只有一種組合"_s, range.first, true));
    } else {
        box->addWidget(new ComboTile(u"最短組合"_s, range.first, false));
        box->addWidget(new ComboTile(u"最長組合"_s, range.second, true));
    }
    auto *pillRow = new QWidget;
    auto *pr = new kit::FlowLayout(pillRow, 6, 6);
    for (const QString &p : std::as_const(pills)) {
        auto *pill = new kit::StatusPill(p, kit::StatusTone::neutral);
        pill->setObjectName(u"comboPill"_s);
        pr->addWidget(pill);
    }
    box->addWidget(pillRow);
    // The before and after gaps are shown only as a note. They are not in the tiles' minutes.
    if (gaps > 0)
        box->addWidget(muted(u"另加前後間隔 %1 分鐘（只加在整段頭尾，顧客看不到）。"_s.arg(gaps)));
}

// Skips tiles that clearBox marked but that have not been deleted yet, so the texts match what is
// on screen.
QStringList ServiceComboPreview::tileTexts() const
{
    QStringList out;
    for (auto *t : m_body->findChildren<QWidget *>(u"comboTile"_s))
        if (alive(t, m_body))
            out << static_cast<ComboTile *>(t)->text();
    return out;
}

QStringList ServiceComboPreview::pillTexts() const
{
    QStringList out;
    for (auto *p : m_body->findChildren<kit::StatusPill *>(u"comboPill"_s))
        if (alive(p, m_body))
            out << p->label();
    return out;
}

// ---- upgrade notice

QString ServiceCombinationUpgradeSection::hintText(const QString &workerVersion)
{
    // An empty version is replaced with a generic label before it goes into the hint.
    return u"需要先把雲端客服更新到 0.9.0（目前 "_s + (workerVersion.isEmpty() ? u"舊版"_s : workerVersion)
        + u"）。在「設定 › 雲端客服」更新後就能設定方案、加選項目與人員分價。"_s;
}

// The notice has no controls of its own. It shows the section title and description over a warning
// hint built by hintText.
ServiceCombinationUpgradeSection::ServiceCombinationUpgradeSection(const QString &workerVersion, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"serviceV9Upgrade"_s);
    wrapSection(this, u"方案與加選"_s,
                u"同一項服務的多種時長／價格、加選項目（例如加刮痧、加洗髮）與不同人員的價格。"_s, kit::Icon::layers,
                nullptr, {new BookingHint(hintText(workerVersion), kit::Icon::systemUpdate, u"warn"_s)});
}

} // namespace booking
