// The booking sheet's body: the time, then a group of rows for each part
// of the booking.

#include "features/booking/list/booking_detail_sheet.h"

#include "core/phone_layout.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/list/booking_form_fields.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/list/booking_reschedule_dialog.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
namespace booking {

namespace {

// kRowHeight is the minimum height of each valueRow. kLabelWidth fixes the label column so the
// values line up across rows.
constexpr int kRowHeight = 44;
constexpr int kLabelWidth = 52;

// A titled group of rows separated by thin lines, with an optional control
// at the right of its title.
class SheetGroup : public QWidget
{
public:
    // The title doubles as the accessible name. The title takes all the stretch, so the optional
    // control sits at the right edge.
    SheetGroup(const QString &title, QWidget *control = nullptr)
    {
        setObjectName(u"bookingSheetGroup"_s);
        setAccessibleName(title);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(14, 10, 14, 6);
        m_column->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 4);
        head->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface), 1);
        if (control)
            head->addWidget(control);
        m_column->addLayout(head);
    }
    void addRow(QWidget *row)
    {
        // A separator goes before every row but the first, so three rows get two lines.
        if (m_rows++ > 0) {
            auto *line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
            m_column->addWidget(line);
        }
        m_column->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(theme::AppTheme::scheme().surfaceContainerLowest);
        // The rect is inset by half a pixel so the 1-pixel border lands fully inside the widget;
        // the corners have a radius of 12.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QVBoxLayout *m_column;
    int m_rows = 0;
};

// An icon, the label in its column, the value as selectable text, and an
// optional control.
QWidget *valueRow(kit::Icon icon, const QString &label, const QString &value, QWidget *trailing = nullptr,
                  bool mutedValue = false)
{
    auto *row = new QWidget;
    row->setObjectName(u"bookingSheetRow"_s);
    row->setAccessibleName(label);
    row->setMinimumHeight(kRowHeight);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    h->addWidget(new kit::IconView(icon, theme::size::iconMedium, theme::colorOf(theme::Role::onSurfaceVariant)), 0,
                 Qt::AlignVCenter);
    auto *l = mutedLine(label, theme::TextStyle::bodyMedium);
    l->setFixedWidth(kLabelWidth);
    h->addWidget(l, 0, Qt::AlignVCenter);
    auto *v = new kit::Text(value, theme::TextStyle::bodyMedium,
                            mutedValue ? theme::Role::onSurfaceVariant : theme::Role::onSurface);
    v->setObjectName(u"bookingSheetValue"_s);
    v->setWordWrap(true);
    // Values can be selected with the mouse so they can be copied, and long values wrap instead of
    // widening the row.
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(v, 1, Qt::AlignVCenter);
    if (trailing)
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

QString signedValue(qint64 v, const std::function<QString(qint64)> &fmt)
{
    // Zero shows a dash. Other values get an explicit sign in front of the formatted magnitude,
    // e.g. -15 with minutesText gives "−15 分".
    if (v == 0)
        return u"—"_s;
    return (v < 0 ? u"−"_s : u"+"_s) + fmt(std::abs(v));
}

QString minutesText(qint64 m)
{
    return QString::number(m) + u" 分"_s;
}

QString kindLabel(const QString &kind)
{
    // Any kind not matched here, including "service", gets the service label.
    if (kind == "variant"_L1)
        return u"方案"_s;
    if (kind == "addon"_L1)
        return u"加選"_s;
    if (kind == "staff"_L1)
        return u"人員分價"_s;
    return u"服務"_s;
}

} // namespace

// The body is built fresh from m_b and m_error. The error callout, the items group, the answers
// group and the reason group appear only when they have something to show.
QWidget *BookingDetailSheet::body()
{
    auto *body = new QWidget;
    body->setObjectName(u"bookingSheetBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    if (!m_error.isEmpty()) {
        auto *error = new BookingInlineError(m_error);
        error->setObjectName(u"bookingSheetError"_s);
        column->addWidget(error);
    }
    column->addWidget(timeCard());
    // The service is looked up once and passed to both the content and the answers groups; it is
    // nullopt without a store.
    const auto service = m_data ? m_data->serviceById(m_b.serviceId) : std::nullopt;
    column->addWidget(contentGroup(service));
    if (!m_b.items.isEmpty())
        column->addWidget(itemsGroup());
    column->addWidget(customerGroup());
    if (QWidget *answers = answersGroup(service))
        column->addWidget(answers);
    column->addWidget(noteGroup());
    if (!m_b.reason.isEmpty())
        column->addWidget(reasonGroup());
    column->addWidget(recordGroup());
    column->addStretch(1);
    return body;
}

QWidget *BookingDetailSheet::track(QWidget *w)
{
    // Adds the control to m_actionControls and returns it unchanged, so it can be passed inline.
    m_actionControls << w;
    return w;
}

// The time, tinted with the status's tone.
QWidget *BookingDetailSheet::timeCard()
{
    const BookingTone tone = BookingTone::of(m_b.status);
    auto *time = new QFrame;
    time->setObjectName(u"bookingSheetTime"_s);
    // The outer border is the tone's accent at alpha 60 of 255; the 4-pixel left stripe uses the
    // full accent.
    time->setStyleSheet(u"#bookingSheetTime { background: %1; border: 1px solid %2; border-left: 4px solid %3; border-radius: 12px; }"_s
                            .arg(tone.background.name(QColor::HexArgb),
                                 QColor(tone.accent.red(), tone.accent.green(), tone.accent.blue(), 60).name(QColor::HexArgb),
                                 tone.accent.name(QColor::HexArgb)));
    auto *timeRow = new QHBoxLayout(time);
    timeRow->setContentsMargins(16, 12, 14, 12);
    auto *timeTexts = new QVBoxLayout;
    timeTexts->setSpacing(2);
    const auto toneText = [tone](const QString &t, theme::TextStyle style) {
        auto *label = new kit::Text(t, style, theme::Role::onSurface);
        // The colour callback replaces the role colour, so all three lines use the tone's
        // foreground.
        label->setColor([c = tone.foreground] { return c; });
        return label;
    };
    timeTexts->addWidget(toneText(fmtDateWithWeekday(m_b.start()), theme::TextStyle::bodyMedium));
    auto *range = toneText(fmtRange(m_b.start(), m_b.end()), theme::TextStyle::headlineSmall);
    range->setObjectName(u"bookingSheetRange"_s);
    timeTexts->addWidget(range);
    auto *length = toneText(bookingLengthLine(m_b), theme::TextStyle::bodySmall);
    length->setObjectName(u"bookingSheetLength"_s);
    timeTexts->addWidget(length);
    timeRow->addLayout(timeTexts, 1);
    timeRow->addWidget(new kit::StatusPill(fmtRelativeDay(m_b.start()), kit::StatusTone::neutral), 0, Qt::AlignTop);
    return time;
}

// 預約內容
QWidget *BookingDetailSheet::contentGroup(const std::optional<Service> &service)
{
    auto *content = new SheetGroup(u"預約內容"_s);
    // The service name comes from the booking, else from the catalogue's service, else "#"
    // followed by the service id.
    content->addRow(valueRow(kit::Icon::designTool, u"服務"_s,
                             !m_b.serviceName.isEmpty() ? m_b.serviceName
                             : service                  ? service->name
                                                        : u"#%1"_s.arg(m_b.serviceId)));
    QStringList variants;
    for (const auto &item : m_b.items)
        if (item.kind == "variant"_L1)
            variants << item.name;
    if (!variants.isEmpty())
        content->addRow(valueRow(kit::Icon::layers, u"方案"_s, variants.join(u"、"_s)));
    // The resource row appears when the booking has a resource or the service uses resources at
    // all. The avatar appears only with a resource id, and the icon defaults to the staff type
    // when the resource is unknown.
    if (m_b.resourceId || (service && service->resourceMode != ResourceMode::none)) {
        const auto resource = m_data ? m_data->resourceById(m_b.resourceId) : std::nullopt;
        const QString label = sheetResourceLabel(m_data, m_b);
        QWidget *avatar = m_b.resourceId ? new ResourceAvatar(label, resourceColor(resource), 24) : nullptr;
        content->addRow(valueRow(resourceTypeIcon(resource ? resource->type : ResourceType::staff), u"資源"_s, label,
                                 avatar));
    }
    content->addRow(valueRow(kit::Icon::group, u"人數"_s, QString::number(m_b.quantity) + u" 位"_s));
    // The amount row appears for completed bookings or whenever an amount is stored. Its value is
    // muted while no amount is set.
    if (m_b.status == "completed"_L1 || m_b.amount) {
        auto *edit = new kit::IconButton(kit::Icon::editNote, u"修改實收金額"_s, nullptr, theme::size::iconMedium);
        edit->setObjectName(u"bookingSheetEditAmount"_s);
        connect(edit, &QAbstractButton::clicked, this, &BookingDetailSheet::editAmount);
        content->addRow(valueRow(kit::Icon::barChart, u"實收"_s, m_b.amount ? fmtPrice(*m_b.amount) : u"未填寫"_s,
                                 track(edit), !m_b.amount));
    }
    return content;
}

// 明細
QWidget *BookingDetailSheet::itemsGroup()
{
    auto *items = new SheetGroup(u"明細"_s);
    // The columns are kind (62), name (stretching), minutes (74) and price (84). The bold style
    // marks the total row, whose kind cell is not muted.
    const auto itemRow = [](const QString &kind, const QString &name, const QString &minutes, const QString &price,
                            bool bold) {
        auto *row = new QWidget;
        row->setMinimumHeight(34);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        const auto cell = [bold](const QString &t, int width, Qt::Alignment align, bool mutedCell) {
            auto *c = new kit::Text(t, bold ? theme::TextStyle::titleSmall : theme::TextStyle::bodyMedium,
                                    mutedCell ? theme::Role::onSurfaceVariant : theme::Role::onSurface);
            if (width > 0)
                c->setFixedWidth(width);
            c->setAlignment(align | Qt::AlignVCenter);
            return c;
        };
        h->addWidget(cell(kind, 62, Qt::AlignLeft, !bold));
        h->addWidget(cell(name, 0, Qt::AlignLeft, false), 1);
        h->addWidget(cell(minutes, 74, Qt::AlignRight, false));
        h->addWidget(cell(price, 84, Qt::AlignRight, false));
        return row;
    };
    for (const auto &item : m_b.items) {
        // Service and variant lines show plain values. Add-on and staff lines show signed
        // differences, e.g. an add-on with 10 minutes and 200 shows "+10 分" and "+" followed by
        // the formatted price.
        const bool base = item.kind == "service"_L1 || item.kind == "variant"_L1;
        items->addRow(itemRow(kindLabel(item.kind), item.name.isEmpty() ? u"—"_s : item.name,
                              base ? minutesText(item.minutes) : signedValue(item.minutes, minutesText),
                              base ? fmtPrice(item.price) : signedValue(item.price, fmtPrice), false));
    }
    // The total price is the unit price times the quantity, e.g. 500 × 3 shows a label naming both
    // and a price of 1500. The minutes are not multiplied; they come from serviceMinutes or the
    // items' sum.
    const qint64 unit = itemsUnitPrice(m_b.items);
    const QString label = m_b.quantity == 1
                              ? u"合計"_s
                              : QString(u"合計（"_s + fmtPrice(unit) + u" × "_s + QString::number(m_b.quantity) + u" 位）"_s);
    items->addRow(itemRow(label, QString(), minutesText(m_b.serviceMinutes.value_or(itemsMinutes(m_b.items))),
                          fmtPrice(unit * m_b.quantity), true));
    return items;
}

// 顧客
QWidget *BookingDetailSheet::customerGroup()
{
    QWidget *open = nullptr;
    // The open-customer button needs a customer id, a store and customer permission.
    if (m_b.customerId && m_data && m_data->canCustomers()) {
        auto *button = new kit::Button(u"查看顧客"_s, kit::Button::Variant::text);
        button->setObjectName(u"bookingSheetOpenCustomer"_s);
        connect(button, &QAbstractButton::clicked, this, &BookingDetailSheet::openCustomer);
        open = button;
    }
    auto *customer = new SheetGroup(u"顧客"_s, open);
    customer->addRow(valueRow(kit::Icon::person, u"姓名"_s, m_b.customerName.isEmpty() ? u"—"_s : m_b.customerName));
    QWidget *copyPhone = nullptr;
    if (!m_b.phone.isEmpty()) {
        auto *copy = new kit::IconButton(kit::Icon::copy, u"複製電話"_s, nullptr, theme::size::iconMedium);
        copy->setObjectName(u"bookingSheetCopyPhone"_s);
        connect(copy, &QAbstractButton::clicked, this, [this] { copyText(m_b.phone, u"電話"_s); });
        copyPhone = copy;
    }
    customer->addRow(valueRow(kit::Icon::contactCard, u"電話"_s, m_b.phone.isEmpty() ? u"—"_s : m_b.phone, copyPhone));
    customer->addRow(valueRow(kit::Icon::chat, u"LINE"_s,
                              m_b.fromLine() ? u"已綁定（狀態變更會自動通知）"_s : u"未綁定（不會收到 LINE 通知）"_s));
    // The confirmation row appears only once the customer has a confirmation time.
    if (m_b.customerConfirmedAt)
        customer->addRow(valueRow(kit::Icon::checkCircle, u"確認"_s,
                                  u"已按「確認會到」・"_s + fmtInstant(m_b.customerConfirmedAt)));
    return customer;
}

// 預約表單: none without the store or anything asked or answered.
QWidget *BookingDetailSheet::answersGroup(const std::optional<Service> &service)
{
    if (m_data) {
        // The answers are read against the catalogue's form fields. Asked fields are the service's
        // own when the service is known, else every catalogue field.
        const QList<BookingFieldAnswer> answers = m_b.answers(m_data->catalogue().formFields());
        const QList<BookingFormField> asked = service ? service->formFieldsOf(m_data->catalogue().formFields()) : m_data->catalogue().formFields();
        if (!answers.isEmpty() || !asked.isEmpty()) {
            QWidget *fill = nullptr;
            // The fill or edit button needs at least one asked field and full permission; its
            // label depends on whether anything was answered yet.
            if (!asked.isEmpty() && m_data->canAll()) {
                auto *b = new kit::Button(answers.isEmpty() ? u"填寫"_s : u"編輯"_s, kit::Button::Variant::text);
                b->setObjectName(u"bookingSheetEditAnswers"_s);
                connect(b, &QAbstractButton::clicked, this, &BookingDetailSheet::editAnswers);
                fill = track(b);
            }
            auto *form = new SheetGroup(u"預約表單"_s, fill);
            form->setObjectName(u"bookingSheetAnswers"_s);
            // When fields were asked but nothing was answered, a placeholder row shows instead.
            if (answers.isEmpty())
                form->addRow(mutedLine(u"沒有填寫資料"_s, theme::TextStyle::bodyMedium));
            for (const auto &a : answers) {
                auto *row = new QWidget;
                row->setMinimumHeight(36);
                auto *h = new QHBoxLayout(row);
                h->setContentsMargins(0, 4, 0, 4);
                auto *l = mutedLine(a.label, theme::TextStyle::bodyMedium);
                // Answer labels wrap at a fixed 112 pixels, so long questions stay inside their
                // column.
                l->setFixedWidth(112);
                l->setWordWrap(true);
                h->addWidget(l, 0, Qt::AlignTop);
                auto *v = new kit::Text(a.valueText, theme::TextStyle::bodyMedium, theme::Role::onSurface);
                v->setWordWrap(true);
                v->setTextInteractionFlags(Qt::TextSelectableByMouse);
                h->addWidget(v, 1);
                form->addRow(row);
            }
            return form;
        }
    }
    return nullptr;
}

// 備註
QWidget *BookingDetailSheet::noteGroup()
{
    // The button reads add or edit depending on whether a note exists, and is tracked with the
    // other action controls.
    auto *noteButton = new kit::Button(m_b.note.isEmpty() ? u"新增"_s : u"編輯"_s, kit::Button::Variant::text);
    noteButton->setObjectName(u"bookingSheetEditNote"_s);
    connect(noteButton, &QAbstractButton::clicked, this, &BookingDetailSheet::editNote);
    auto *note = new SheetGroup(u"備註"_s, track(noteButton));
    auto *noteText = new kit::Text(m_b.note.isEmpty() ? u"沒有備註"_s : m_b.note, theme::TextStyle::bodyMedium,
                                   m_b.note.isEmpty() ? theme::Role::onSurfaceVariant : theme::Role::onSurface);
    noteText->setObjectName(u"bookingSheetNote"_s);
    noteText->setWordWrap(true);
    noteText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note->addRow(noteText);
    return note;
}

QWidget *BookingDetailSheet::reasonGroup()
{
    // Rejected bookings get a reject-specific title; any other status uses the generic one.
    auto *reason = new SheetGroup(m_b.status == "rejected"_L1 ? u"拒絕原因"_s : u"原因"_s);
    auto *text = new kit::Text(m_b.reason, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    text->setWordWrap(true);
    reason->addRow(text);
    return reason;
}

QWidget *BookingDetailSheet::recordGroup()
{
    auto *record = new SheetGroup(u"紀錄"_s);
    record->addRow(valueRow(kit::Icon::route, u"來源"_s, bookingSourceLabel(m_b.source)));
    record->addRow(valueRow(kit::Icon::add, u"建立"_s, fmtInstant(m_b.createdAt)));
    // The completion time row appears only when the booking has one.
    if (m_b.completedAt)
        record->addRow(valueRow(kit::Icon::checkCircle, u"完成"_s, fmtInstant(m_b.completedAt)));
    record->addRow(valueRow(kit::Icon::history, u"更新"_s, fmtInstant(m_b.updatedAt)));
    return record;
}

} // namespace booking
