/*
 * Builds the service editor's variants section: a list of editable rows, each tied by its key to
 * the model's extras controller, plus small helpers for staff result text, the defaults of a new
 * variant and signed input. The row widgets are made lazily by buildLines, either on first show or
 * when a caller asks for them. After that they are kept up to date by comparing the controller's
 * row keys with the last order laid out. Field edits write straight back to the controller, sync
 * refreshes the pill, header and add button, validate shows errors under each field, and an event
 * filter on each row's handle turns a press and release into a reorder.
 */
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

namespace {

kit::Text *columnLabel(const QString &text)
{
    auto *t = new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant);
    return t;
}

} // namespace

// Adds the adjustment to the base and flags an error when the total is under 5 minutes or below
// zero in price. For example, base 60 min and 1000 with price -1200 gives 60 min and -200, so the
// text shows a minus sign before the formatted 200 and error is set.
StaffResult staffResultText(qint64 baseMinutes, qint64 basePrice, qint64 price, qint64 minutes)
{
    const qint64 m = baseMinutes + minutes;
    const qint64 p = basePrice + price;
    StaffResult out;
    out.error = m < 5 || p < 0;
    // Only an actual adjustment shows totals; the minutes are clamped for display only, while the
    // error above still uses the unclamped sum.
    if (price != 0 || minutes != 0) {
        out.text = fmtMinutes(std::clamp<qint64>(m, 0, 99999)) + u"・"_s
            + (p < 0 ? u"-"_s + fmtPrice(-p) : fmtPrice(p));
        return out;
    }
    // With no adjustment the error is judged on the base alone, which replaces the one computed
    // above, and the text is muted unless it is in error.
    out.text = u"不調整"_s;
    out.error = baseMinutes < 5 || basePrice < 0;
    out.muted = !out.error;
    return out;
}

// The first row copies the service's own duration and price; later rows are 30 minutes longer than
// the last at the same price, e.g. (90, 1500) gives (120, 1500), and (1430, x) is clamped to
// (1440, x).
std::pair<qint64, qint64> nextVariantRow(const std::optional<std::pair<qint64, qint64>> &last, qint64 ownMinutes,
                                         qint64 ownPrice)
{
    if (!last)
        return {ownMinutes, ownPrice};
    return {std::clamp<qint64>(last->first + 30, 5, 1440), last->second};
}

// Every part of the pattern is optional, so text such as "abc" yields an empty string, while
// "-12a3" yields "-12".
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
    VariantLine() { theme::whenThemeChanges(this, [this] { update(); }); }
    // Does nothing if unchanged; raising the line keeps its shadow painted above its neighbours
    // while held.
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
    // Resting rows paint nothing of their own, only their child fields.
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
            // Three overlapping translucent layers, each 1px narrower per side, build up a denser
            // shadow toward the middle of a 3px strip under the card.
            p.drawRoundedRect(QRectF(rect()).adjusted(3 - i, 3, -(3 - i), 0), 10, 10);
        }
        p.setPen(QPen(theme::withAlpha(s.primary, 0.45), 1));
        p.setBrush(s.surfaceContainerHigh);
        // The card stops 3.5px short of the bottom, leaving that strip for the shadow.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5), 10, 10);
    }

private:
    bool m_lifted = false;
};

} // namespace

ServiceVariantsSection::ServiceVariantsSection(ServiceEditorModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(u"serviceVariants"_s);
    m_pill = new kit::StatusPill({}, kit::StatusTone::brand);
    m_header = new QWidget;
    auto *hr = new QHBoxLayout(m_header);
    hr->setContentsMargins(36, 0, 50, 0);
    hr->setSpacing(theme::space::sm);
    // Stretches 3:1:1 match the name, minutes and price columns in makeLine, so the labels line up
    // over the fields.
    hr->addWidget(columnLabel(u"方案名稱"_s), 3);
    hr->addWidget(columnLabel(u"時長"_s), 1);
    hr->addWidget(columnLabel(u"價格"_s), 1);
    auto *rowsHost = new QWidget;
    m_rows = new QVBoxLayout(rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_note = mutedText(u"拖曳左側把手調整順序；LINE 與網頁會依這個順序列出。空檔推播以第一個方案計算。"_s);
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
    // Sets visibility for the current row count; no row lines exist yet because m_live is still
    // false.
    sync();
}

void ServiceVariantsSection::addRow()
{
    const auto &rows = m_model->extras()->rows();
    std::optional<std::pair<qint64, qint64>> last;
    if (!rows.isEmpty()) {
        // The last row's parsed value seeds the next one; with no rows the service's own duration
        // and price are used.
        const ServiceVariant v = rows.last().value();
        last = std::pair{v.duration, v.price};
    }
    const auto next = nextVariantRow(last, m_model->inputs().duration, m_model->priceValue());
    m_model->extras()->addRow(next.first, next.second);
}

// A key with no row gets empty fields. The handlers capture the controller and the key, not the
// row, so they stay correct after reorders and rebuilds.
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
    handle->installEventFilter(this);
    box->addWidget(handle, 0, Qt::AlignTop | Qt::AlignLeft);
    // Each field gets a hidden error text named after it plus "Error"; validate finds both by
    // these names.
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
    // Minutes take at most four digits and price at most eight, with no sign.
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
    connect(name->editor(), &QLineEdit::textChanged, this, [extras, key](const QString &t) { extras->setRowName(key, t); });
    connect(minutes->editor(), &QLineEdit::textChanged, this,
            [extras, key](const QString &t) { extras->setRowMinutes(key, t); });
    connect(price->editor(), &QLineEdit::textChanged, this, [extras, key](const QString &t) { extras->setRowPrice(key, t); });
    box->addWidget(fieldColumn(name, u"variantName"_s), 3);
    box->addWidget(fieldColumn(minutes, u"variantMinutes"_s), 1);
    box->addWidget(fieldColumn(price, u"variantPrice"_s), 1);
    auto *remove = new kit::IconButton(kit::Icon::trash, u"刪除這個方案"_s);
    remove->setObjectName(u"variantRemove"_s);
    connect(remove, &QAbstractButton::clicked, this, [extras, key] { extras->removeRow(key); });
    box->addWidget(remove, 0, Qt::AlignTop);
    return line;
}

// Builds any missing lines first; a key with no row returns null.
QWidget *ServiceVariantsSection::rowLine(int key)
{
    buildLines();
    return m_lines.value(key);
}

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
    const int n = int(rows.size());
    m_pill->setLabel(u"%1 個方案"_s.arg(n));
    m_pill->setVisible(n > 0);
    m_header->setVisible(n > 0);
    m_note->setVisible(n > 0);
    m_empty->setVisible(n == 0);
    // The add button is disabled at the controller's maximum and also whenever the section itself
    // is disabled.
    const bool full = n >= core::ServiceExtrasController::kMaxVariants;
    m_add->setText(full ? u"方案最多 12 個"_s : u"新增方案"_s);
    m_add->setEnabled(isEnabled() && !full);
}

// Once called, later syncs keep the lines current. When the key order is unchanged it returns at
// once, so typing in a field never rebuilds rows or takes focus away.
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
    // Only new keys get new lines; kept lines keep their widgets and whatever is typed in them.
    for (int k : std::as_const(keys))
        if (!m_lines.contains(k))
            m_lines.insert(k, makeLine(k));
    // Each child shown lays its parent out there and then: held, the rows
    // are laid out once.
    m_rows->setEnabled(false);
    for (int i = 0; i < keys.size(); ++i) {
        QWidget *line = m_lines.value(keys.at(i));
        // Reinserting every line at its index moves existing lines into the controller's order.
        m_rows->insertWidget(i, line);
        // Shown now, not a turn later as a layout shows new children.
        if (isVisible())
            line->show();
    }
    m_rows->setEnabled(true);
    m_rows->invalidate();
    // The recorded order drives both the early return above and the drag indices in eventFilter.
    m_order = keys;
}

// Builds the lines first so errors can be shown even if the section never opened. Every row is
// checked without stopping at the first failure, so all errors show at once; only names and
// minutes are checked.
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

// A press on a handle records its row key and lifts the line; a release only acts when a press
// recorded a key.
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
        // Consuming the press keeps it from reaching the widgets under the handle.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_dragKey) {
        handle->setCursor(Qt::OpenHandCursor);
        if (auto *line = static_cast<VariantLine *>(m_lines.value(m_dragKey)))
            line->setLifted(false);
        // The release point and each line's vertical middle are compared in section coordinates.
        const int y = handle->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()).y();
        const int from = int(m_order.indexOf(m_dragKey));
        // The target index counts the lines whose middle lies above the release. For example, with
        // three rows, dragging the first and releasing between the second's and third's middles
        // gives to = 2.
        int to = 0;
        for (int k : std::as_const(m_order)) {
            QWidget *line = m_lines.value(k);
            if (line->mapTo(this, QPoint(0, line->height() / 2)).y() < y)
                ++to;
        }
        m_dragKey = 0;
        // to equal to from or from + 1 means dropping the row back where it was, so no reorder is
        // made.
        if (from >= 0 && to != from && to != from + 1)
            m_model->extras()->reorder(from, to);
        return true;
    }
    return false;
}

} // namespace booking
