/*
 * Builds the back-office form that creates a booking in up to four numbered steps: a service (with
 * variant and add-on chips when the store uses combination pricing), a slot from the embedded slot
 * picker, the customer's name, phone, note and optional linked customer, and the shop's own form
 * fields. User moves such as setService, chooseVariant, toggleAddon and onSelection change the
 * dialog's state, may schedule a delayed price quote from the data layer, and then call refresh(),
 * which redraws every section from that state. Several sections are rebuilt only when a signature
 * string of their inputs changes. submit() validates, sends the request with a request key kept
 * across retries, and then either closes or shows an error near the picker when the slot was
 * taken. showCreateBookingDialog places the dialog in a BookingDialogFrame, and once attached, the
 * frame's finished signal is what closes it.
 */
#include "widgets/booking/booking_create_dialog.h"

#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/booking/booking_customer_picker.h"
#include "widgets/booking/booking_dialog_frame.h"
#include "widgets/booking/booking_form_fields.h"
#include "widgets/booking/booking_marks.h"
#include "widgets/booking/booking_slot_picker.h"
#include "widgets/booking/booking_status.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVariantAnimation>
#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Letter limits for the name and phone fields, passed to setMaxLetters in the constructor.
constexpr int kNameMax = 50;
constexpr int kPhoneMax = 20;
// Note length cap, enforced by truncating in the note's textChanged handler rather than by the
// editor itself.
constexpr int kNoteMax = 500;
// Diameter in pixels of a step header's circle; the header's left margin is this plus 10 so the
// title clears the circle.
constexpr int kStepCircle = 24;
// Applied as the picker's minimum height only while a service is chosen and the picker is not
// locked behind a variant choice.
constexpr int kPickerLeast = 360;  // a month beside its times

// Default footnote, shown while no customer is linked; refresh() replaces it with a line naming
// the linked customer.
const QString kNoFootnote = u"沒有選擇顧客時，系統會依電話自動對應或建立顧客；後台建立的預約不會綁定 LINE，不會收到 LINE 通知與提醒。"_s;

kit::Text *fieldLabel(const QString &text, QWidget *parent = nullptr)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, parent);
}

// Starts hidden; validate() fills and shows it, and nameMessage/phoneMessage report an empty
// string while it is hidden.
kit::Text *errorLine(QWidget *parent)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, parent);
    t->setWrapping(true);
    t->hide();
    return t;
}

// A single value when both ends of the range match, otherwise "lo–hi"; for a range of 30 to 60 the
// result is fmtMinutes(30), a dash, then fmtMinutes(60).
QString rangeMinutes(const Service &s)
{
    const auto [lo, hi] = s.durationRange();
    return lo == hi ? fmtMinutes(lo) : fmtMinutes(lo) + u"–"_s + fmtMinutes(hi);
}

// Drops a widget that may be the sender of the signal being handled; it
// keeps its parent, so it goes with the dialog at the latest.
void retire(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

// The muted box of the estimate; paints its own rounded fill.
class EstimateBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws a borderless rounded fill with a 10 px radius; the colour is read from the theme
    // tokens on each paint, so a repaint picks up a theme change.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().fillMuted);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// ---- texts

std::optional<QString> createPhoneProblem(const QString &phone)
{
    // Counts only ASCII digits. Phones with 1 to 7 digits are flagged, while an empty field or one
    // with only separators (0 digits) passes, which keeps the phone optional. For example,
    // "02-123" has 5 digits and is flagged, and "0912345678" has 10 and passes.
    qsizetype digits = 0;
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9')
            ++digits;
    if (digits >= 1 && digits <= 7)
        return u"電話號碼看起來不完整"_s;
    return std::nullopt;
}

// Joins the name, duration range, price and resource mode with the separator. The price part is
// left out when the top of the price range is 0. When the range spans more than one value, only
// the low price is shown, followed by a suffix; a range of 500 to 800 shows fmtPrice(500) plus
// that suffix.
QString createServiceLabel(const Service &s)
{
    QString out = s.name + u"・"_s + rangeMinutes(s);
    const auto [lo, hi] = s.priceRange();
    if (hi > 0)
        out += u"・"_s + fmtPrice(lo) + (hi != lo ? u" 起"_s : QString());
    return out + u"・"_s + labelOf(s.resourceMode);
}

// When the variant's name already contains its duration as digits, for example a name with "90"
// and a duration of 90, the minutes are left out so the label does not repeat them. The check is a
// plain substring match, so a duration of 9 also matches a name containing "90".
QString createVariantLabel(const ServiceVariant &v)
{
    if (v.name.contains(QString::number(v.duration)))
        return v.name + u"・"_s + fmtPrice(v.price);
    return v.name + u"・"_s + fmtMinutes(v.duration) + u"・"_s + fmtPrice(v.price);
}

// The duration and price parts are appended only when they are at least 1, so an add-on with
// neither shows just its name.
QString createAddonLabel(const Addon &a)
{
    QString out = a.name;
    if (a.duration >= 1)
        out += u" +"_s + QString::number(a.duration) + u" 分"_s;
    if (a.price >= 1)
        out += u" +"_s + fmtPrice(a.price);
    return out;
}

// ---- step header

CreateStepHeader::CreateStepHeader(int number, const QString &title, QWidget *parent)
    : QWidget(parent), m_number(number)
{
    // Gives each header an object name such as "createStep1", so the step can be found by number.
    setObjectName(u"createStep%1"_s.arg(number));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kStepCircle + 10, 0, 0, 0);
    m_title = new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    row->addWidget(m_title, 1);
    // The circle's colours come from the scheme in paintEvent, so a theme change only needs a
    // repaint.
    theme::whenThemeChanges(this, [this] { update(); });
}

void CreateStepHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString CreateStepHeader::title() const
{
    return m_title->text();
}

// refresh() calls this on every pass, so the early return keeps an unchanged state from starting a
// new animation. The animation starts from the current m_shown, so reversing the state halfway
// through continues from the partly drawn value. It runs for 200 ms and deletes itself when it
// stops.
void CreateStepHeader::setDone(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(200);
    anim->setStartValue(m_shown);
    anim->setEndValue(done ? 1.0 : 0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toDouble();
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize CreateStepHeader::sizeHint() const
{
    // The width hint is fixed at 240, and the height is at least the circle's diameter.
    return {240, std::max(kStepCircle, m_title->sizeHint().height())};
}

void CreateStepHeader::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle sits at the left edge, centred vertically in the header's height.
    const QRectF circle(0, (height() - kStepCircle) / 2.0, kStepCircle, kStepCircle);
    // Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b, and t = 0.5 gives
    // the midpoint.
    const auto mix = [](const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    p.setPen(Qt::NoPen);
    p.setBrush(mix(s.surfaceContainerHighest, s.primary, m_shown));
    p.drawEllipse(circle);
    // Cross-fades around the midpoint. Below 0.5 the number fades out with alpha 1 − 2t (t = 0.25
    // gives 0.5). From 0.5 up, the check fades in with alpha (t − 0.5) × 2 (t = 0.75 gives 0.5),
    // so at exactly 0.5 the check is drawn fully transparent.
    if (m_shown >= 0.5) {
        QColor ink = s.onPrimary;
        ink.setAlphaF(float((m_shown - 0.5) * 2));
        kit::paintIcon(&p, circle.adjusted(4, 4, -4, -4), kit::Icon::check, ink);
    } else {
        QFont f = theme::font(theme::TextStyle::labelSmall);
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        QColor ink = s.onSurfaceVariant;
        ink.setAlphaF(float(1 - m_shown * 2));
        p.setPen(ink);
        p.drawText(circle, Qt::AlignCenter, QString::number(m_number));
    }
}

// ---- the dialog

CreateBookingDialog::CreateBookingDialog(core::BookingData *data, const Inputs &inputs, QWidget *parent)
    : QWidget(parent), m_data(data), m_in(inputs), m_requestKey(core::newRequestKey())
{
    // m_requestKey is made once per dialog in the initialiser list, so repeated submits reuse it
    // until submit() renews it after a refusal.
    setObjectName(u"createBookingDialog"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    // Step 1: the service.
    m_steps[0] = new CreateStepHeader(1, u"服務項目"_s, this);
    m_column->addWidget(m_steps[0]);
    m_serviceArea = new QWidget(this);
    auto *serviceCol = new QVBoxLayout(m_serviceArea);
    serviceCol->setContentsMargins(0, 0, 0, 0);
    serviceCol->setSpacing(4);
    auto *serviceLabel = new QWidget(m_serviceArea);
    auto *labelRow = new QHBoxLayout(serviceLabel);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(6);
    labelRow->addWidget(new kit::IconView(kit::Icon::designTool, 16, theme::colorOf(theme::Role::onSurfaceVariant)));
    labelRow->addWidget(fieldLabel(u"選擇服務"_s), 1);
    serviceCol->addWidget(serviceLabel);
    // Filled with active services at the end of the constructor; refresh() keeps its current index
    // in step with m_serviceId.
    m_serviceBox = new kit::Select(m_serviceArea);
    m_serviceBox->setObjectName(u"createService"_s);
    m_serviceBox->setMinimumContentsLength(12);
    m_serviceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_serviceBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    serviceCol->addWidget(m_serviceBox);
    // activated fires only on user choice, not on setCurrentIndex, so refresh() syncing the index
    // does not call setService again. Items without valid data are ignored.
    connect(m_serviceBox, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_serviceBox->itemData(index);
        if (id.isValid())
            setService(id.toLongLong());
    });
    m_column->addWidget(m_serviceArea);
    // Shown instead of the service area when the select has no items at all; refresh() switches
    // between the two.
    m_noServices = new BookingInlineError(u"尚未建立可預約的服務。請先到「服務項目」新增服務並啟用。"_s, this);
    m_noServices->setObjectName(u"createNoServices"_s);
    m_column->addWidget(m_noServices);
    // An empty placeholder; refreshCombo() swaps it for a freshly built widget in the same layout
    // slot.
    m_comboArea = new QWidget(this);
    m_column->addWidget(m_comboArea);

    // Step 2: resource, date and time.
    m_steps[1] = new CreateStepHeader(2, u"日期與時段"_s, this);
    m_column->addWidget(m_steps[1]);
    // Only the initial date is set here; pickerInputs() fills the rest on every refresh.
    SlotPickerInputs pin;
    pin.initialDate = m_in.date;
    m_picker = new BookingSlotPicker(m_data, pin, this);
    m_column->addWidget(m_picker);
    connect(m_picker, &BookingSlotPicker::selectionChanged, this,
            [this](const std::optional<SlotSelection> &s) { onSelection(s); });
    // Placeholder for the selection summary, replaced by refreshSummary(); refresh() also uses it
    // as the anchor for errors about a taken slot.
    m_summaryArea = new QWidget(this);
    m_column->addWidget(m_summaryArea);

    // Step 3: the customer.
    m_steps[2] = new CreateStepHeader(3, u"顧客資料"_s, this);
    m_column->addWidget(m_steps[2]);
    // Placeholder replaced by refreshCustomer() with a spinner, a pick button, or the linked
    // customer's tile.
    m_customerArea = new QWidget(this);
    m_column->addWidget(m_customerArea);

    // Holds the name and phone boxes; refreshFieldRow() decides whether they sit side by side or
    // stacked.
    m_fieldRow = new QWidget(this);
    m_fieldGrid = new QGridLayout(m_fieldRow);
    m_fieldGrid->setContentsMargins(0, 0, 0, 0);
    m_fieldGrid->setHorizontalSpacing(12);
    m_fieldGrid->setVerticalSpacing(12);
    // Returns the box and hands back the new text field and its hidden error line through the
    // reference parameters.
    const auto fieldBox = [this](const QString &label, kit::Icon icon, kit::TextField *&field, kit::Text *&error) {
        auto *box = new QWidget(m_fieldRow);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        col->addWidget(fieldLabel(label, box));
        field = new kit::TextField(box);
        field->setLeadingIcon(icon);
        col->addWidget(field);
        error = errorLine(box);
        col->addWidget(error);
        return box;
    };
    m_nameBox = fieldBox(u"姓名 *"_s, kit::Icon::person, m_name, m_nameError);
    m_name->setObjectName(u"createName"_s);
    m_name->setMaxLetters(kNameMax);
    m_phoneBox = fieldBox(u"電話"_s, kit::Icon::contactCard, m_phone, m_phoneError);
    m_phone->setObjectName(u"createPhone"_s);
    m_phone->setMaxLetters(kPhoneMax);
    m_phone->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Keystrokes other than digits, plus, hyphen, parentheses, space and '#' are refused while
    // typing; createPhoneProblem checks the digit count only on submit.
    m_phone->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9+\\-() #]*"_s), m_phone->editor()));
    // Updates step 3's check as the name is typed, without waiting for a refresh.
    connect(m_name->editor(), &QLineEdit::textChanged, this, [this] {
        m_steps[2]->setDone(!m_name->text().trimmed().isEmpty());
    });
    connect(m_name->editor(), &QLineEdit::returnPressed, this, [this] { m_phone->editor()->setFocus(); });
    m_column->addWidget(m_fieldRow);
    // Places the two boxes once at the starting width; resizeEvent calls this again whenever the
    // width changes.
    refreshFieldRow();

    auto *noteBox = new QWidget(this);
    auto *noteCol = new QVBoxLayout(noteBox);
    noteCol->setContentsMargins(0, 0, 0, 0);
    noteCol->setSpacing(4);
    auto *noteHead = new QHBoxLayout;
    noteHead->setSpacing(6);
    noteHead->addWidget(new kit::IconView(kit::Icon::editNote, 16, theme::colorOf(theme::Role::onSurfaceVariant)));
    noteHead->addWidget(fieldLabel(u"備註（選填）"_s, noteBox), 1);
    m_noteCount = new kit::Text(u"0/500"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, noteBox);
    noteHead->addWidget(m_noteCount);
    noteCol->addLayout(noteHead);
    m_note = new QPlainTextEdit(noteBox);
    m_note->setObjectName(u"createNote"_s);
    m_note->setTabChangesFocus(true);
    m_note->setFont(theme::font(theme::TextStyle::bodyMedium));
    // Limits the note to between 2 and 4 lines of its font, plus 16 px of padding.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(2 * line + 16);
    m_note->setMaximumHeight(4 * line + 16);
    // Over-long text is cut to kNoteMax and written back under a QSignalBlocker, so setPlainText
    // does not run this handler again, and the cursor is moved to the end. Pasting 520 characters
    // keeps 500, and the counter shows "500/500".
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        QString t = m_note->toPlainText();
        if (t.size() > kNoteMax) {
            t.truncate(kNoteMax);
            const QSignalBlocker block(m_note);
            m_note->setPlainText(t);
            m_note->moveCursor(QTextCursor::End);
        }
        m_noteCount->setText(u"%1/%2"_s.arg(t.size()).arg(kNoteMax));
    });
    noteCol->addWidget(m_note);
    m_column->addWidget(noteBox);

    // Step 4: the shop's form.
    m_steps[3] = new CreateStepHeader(4, u"預約表單"_s, this);
    m_column->addWidget(m_steps[3]);
    // Filled by refreshFields() with a fields editor when the chosen service has shop form fields.
    m_fieldsArea = new QWidget(this);
    auto *fieldsCol = new QVBoxLayout(m_fieldsArea);
    fieldsCol->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_fieldsArea);

    // Emptied and refilled on every refresh(); refresh() also moves it either under the summary or
    // just above the footnote.
    m_errorArea = new QWidget(this);
    m_errorArea->setObjectName(u"createErrorArea"_s);
    auto *errorCol = new QVBoxLayout(m_errorArea);
    errorCol->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_errorArea);
    m_footnote = new kit::Text(kNoFootnote, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_footnote->setObjectName(u"createFootnote"_s);
    m_footnote->setWrapping(true);
    m_column->addWidget(m_footnote);

    // Created without a parent; showCreateBookingDialog hands both buttons to the frame as its
    // actions.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"createCancel"_s);
    m_submit = new kit::Button(u"建立預約"_s, kit::Button::Variant::filled, kit::Icon::calendarCheck);
    m_submit->setObjectName(u"createSubmit"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(m_submit, &QAbstractButton::clicked, this, &CreateBookingDialog::submit);

    // Start: one active service is chosen at once, with its only variant.
    QList<Service> services;
    // Only active services with an id are offered, so each item's data is a usable id.
    if (m_data)
        for (const Service &s : m_data->services())
            if (s.active && s.id)
                services << s;
    for (const Service &s : services)
        m_serviceBox->addItem(createServiceLabel(s), QVariant::fromValue(*s.id));
    // Leaves nothing selected here; refresh() selects the item that matches m_serviceId.
    m_serviceBox->setCurrentIndex(-1);
    // A store with exactly one service has it chosen at once, with its variant when it has exactly
    // one. setService is not called, so the quote is scheduled separately below.
    if (services.size() == 1) {
        m_serviceId = services.first().id;
        if (services.first().variants.size() == 1)
            m_variantId = services.first().variants.first().id;
    }
    // Loads asynchronously; m_loadingCustomer shows a spinner in the customer area until the reply
    // arrives.
    if (m_in.customerId)
        loadCustomer(*m_in.customerId);
    // Add-ons are fetched lazily when combination pricing is on. The QPointer guards against a
    // reply arriving after the dialog is destroyed, and refresh runs only while the dialog is
    // still open.
    if (m_data && m_data->hasCombinationPricing() && !m_data->addonsLoaded()) {
        QPointer<CreateBookingDialog> self(this);
        m_data->loadAddons(this, [self](const core::ApiResult<QList<Addon>> &) {
            if (self && self->shown())
                self->refresh();
        });
    }
    // Names, add-ons and the form follow the store's catalogue.
    if (m_data)
        connect(m_data, &core::BookingData::changed, this, [this] {
            // A change to the store's catalogue redraws names, add-ons and the form while the
            // dialog is open.
            if (shown())
                refresh();
        });
    refresh();
    // The quote for an auto-chosen service is scheduled on the next event-loop turn rather than
    // from inside the constructor.
    if (m_serviceId)
        QTimer::singleShot(0, this, [this] { requote(); });
}

CreateBookingDialog::~CreateBookingDialog()
{
    // Stops a pending quote timer so runQuote cannot fire against a dialog being destroyed.
    if (m_quoteTimer)
        m_quoteTimer->stop();
}

void CreateBookingDialog::attach(BookingDialogFrame *frame)
{
    m_frame = frame;
    // Frame result 1 means a booking was created. The m_closed flag makes this and finish() emit
    // finished at most once and stop any pending quote.
    connect(frame, &BookingDialogFrame::finished, this, [this](int result) {
        if (m_closed)
            return;
        m_closed = true;
        if (m_quoteTimer)
            m_quoteTimer->stop();
        Q_EMIT finished(result == 1);
    });
    // Refreshes once the frame is known, so the frame's busy state matches m_submitting.
    refresh();
}

void CreateBookingDialog::finish(bool created)
{
    if (m_closed)
        return;
    // With a frame, closing goes through done(), whose finished signal is handled in attach();
    // m_closed is set there, not here.
    if (m_frame) {
        m_frame->done(created ? 1 : 0);
        return;
    }
    // Without a frame, the dialog closes itself directly.
    m_closed = true;
    if (m_quoteTimer)
        m_quoteTimer->stop();
    Q_EMIT finished(created);
}

bool CreateBookingDialog::shown() const
{
    // Asynchronous replies check this and drop their results once the dialog has closed.
    return !m_closed;
}

CreateStepHeader *CreateBookingDialog::step(int number) const
{
    // Steps are numbered 1 to 4; any other number yields nullptr.
    return number >= 1 && number <= 4 ? m_steps[number - 1] : nullptr;
}

// ---- derived values

const std::optional<Service> CreateBookingDialog::service() const
{
    // Looked up from the data on each call, so catalogue changes show without caching. Yields
    // nullopt when there is no data or no chosen id.
    return m_data ? m_data->serviceById(m_serviceId) : std::nullopt;
}

QList<Addon> CreateBookingDialog::addons() const
{
    const auto s = service();
    // Add-ons exist only under combination pricing and with a chosen service; otherwise the list
    // is empty.
    if (!m_data || !m_data->hasCombinationPricing() || !s)
        return {};
    return m_data->addonsOf(*s);
}

// Follows the order of the service's current add-ons and drops chosen ids it no longer offers. If
// m_addonIds holds {7, 99} and the service offers 3 and 7, the result is [7].
QList<qint64> CreateBookingDialog::addonList() const
{
    QList<qint64> out;
    for (const Addon &a : addons())
        if (a.id && m_addonIds.contains(*a.id))
            out << *a.id;
    return out;
}

bool CreateBookingDialog::needsVariant() const
{
    const auto s = service();
    // True only under combination pricing, for a service with variants, while none is chosen; this
    // blocks submit and the quote and locks the picker.
    return m_data && m_data->hasCombinationPricing() && s && s->hasVariants() && !m_variantId;
}

bool CreateBookingDialog::canSubmit() const
{
    // The slot selection is required, so request() can read m_selection without checking it.
    return !m_submitting && m_serviceId && m_selection && !needsVariant();
}

QList<BookingFormField> CreateBookingDialog::formFields() const
{
    const auto s = service();
    return s && m_data ? s->formFieldsOf(m_data->formFields()) : QList<BookingFormField>();
}

// Client-side estimate used until a server quote arrives. A staff adjustment applies only once the
// selection names a resource, the variant is matched by id, and only chosen add-ons still offered
// are included.
std::optional<ComboEstimate> CreateBookingDialog::localEstimate() const
{
    const auto s = service();
    if (!s)
        return std::nullopt;
    std::optional<StaffAdjust> adjust;
    if (m_selection && m_selection->resourceId)
        adjust = staffAdjustFor(s->staffAdjust, *m_selection->resourceId);
    std::optional<ServiceVariant> variant;
    for (const ServiceVariant &v : s->variants)
        if (m_variantId && v.id == m_variantId)
            variant = v;
    QList<Addon> chosen;
    for (const Addon &a : addons())
        if (a.id && m_addonIds.contains(*a.id))
            chosen << a;
    return estimateCombo(s->durationMin, s->price, adjust, variant, chosen);
}

std::optional<qint64> CreateBookingDialog::minutes() const
{
    // A server quote's duration takes precedence over the local estimate.
    if (m_quote)
        return m_quote->duration;
    if (const auto e = localEstimate())
        return e->minutes;
    return std::nullopt;
}

QMap<qint64, QString> CreateBookingDialog::resourceNotes() const
{
    QMap<qint64, QString> out;
    const auto s = service();
    // Per-resource notes show the quoted duration and unit price, and only for services with staff
    // adjustments, where those values differ by resource.
    if (!m_quote || !s || s->staffAdjust.isEmpty())
        return out;
    for (const QuoteResource &r : m_quote->resources)
        out.insert(r.id, fmtMinutes(r.duration) + u"・"_s + fmtPrice(r.unitPrice));
    return out;
}

// Intersects the service's resources with the limits of each chosen add-on. With service {1,2,3},
// add-on A limited to {2,3} and add-on B to {3,4}, the result is {3}. nullopt means no add-on
// narrowed the set, which is not the same as an empty set; disjoint limits yield an empty set.
std::optional<QSet<qint64>> CreateBookingDialog::allowedResources() const
{
    const auto s = service();
    if (!m_data || !m_data->hasCombinationPricing() || !s || s->resourceMode == ResourceMode::none)
        return std::nullopt;
    QSet<qint64> set(s->resourceIds.cbegin(), s->resourceIds.cend());
    bool narrowed = false;
    for (const Addon &a : addons()) {
        if (!a.id || !m_addonIds.contains(*a.id) || a.resourceIds.isEmpty())
            continue;
        set &= QSet<qint64>(a.resourceIds.cbegin(), a.resourceIds.cend());
        narrowed = true;
    }
    return narrowed ? std::optional(set) : std::nullopt;
}

// ---- moves

void CreateBookingDialog::setService(qint64 id)
{
    // While submitting, every move is ignored so the sent request matches what is shown.
    if (m_submitting)
        return;
    m_serviceId = id;
    // The slot, add-ons and variant belonged to the previous service, so they are cleared; a
    // service with exactly one variant has it chosen at once.
    m_selection.reset();
    m_addonIds.clear();
    m_variantId.reset();
    if (const auto s = service(); s && s->variants.size() == 1)
        m_variantId = s->variants.first().id;
    requote();
    refresh();
}

void CreateBookingDialog::chooseVariant(qint64 id)
{
    if (m_submitting)
        return;
    m_variantId = id;
    // The chosen slot is cleared along with the variant change, and the picker receives the new
    // variant id on refresh.
    m_selection.reset();
    requote();
    refresh();
}

void CreateBookingDialog::toggleAddon(qint64 id)
{
    if (m_submitting)
        return;
    // QSet::remove returns false when the id was absent, so a single call toggles membership.
    if (!m_addonIds.remove(id))
        m_addonIds.insert(id);
    m_selection.reset();
    requote();
    refresh();
}

void CreateBookingDialog::onSelection(const std::optional<SlotSelection> &selection)
{
    const std::optional<SlotSelection> before = std::exchange(m_selection, selection);
    const auto resourceOf = [](const std::optional<SlotSelection> &s) { return s ? s->resourceId : std::nullopt; };
    const auto quantityOf = [](const std::optional<SlotSelection> &s) { return s ? std::optional(s->quantity) : std::nullopt; };
    // Only the resource and quantity feed the quote, so a change of date or time alone refreshes
    // without a new quote. Moving from 1 guest to 2 at the same time does request one.
    if (resourceOf(before) != resourceOf(selection) || quantityOf(before) != quantityOf(selection))
        requote();
    refresh();
}

void CreateBookingDialog::requote()
{
    // Each call cancels the pending quote and starts a new delay of kQuoteDelayMs, so rapid
    // changes produce a single request.
    if (m_quoteTimer)
        m_quoteTimer->stop();
    m_quoteTimer.clear();
    const auto s = service();
    if (m_data && m_data->hasCombinationPricing() && s && s->id && !needsVariant()) {
        // Uses the workspace's clock when there is one, otherwise the system clock.
        core::Clock *clock = m_data->ws() && m_data->ws()->clock() ? m_data->ws()->clock() : core::Clock::system();
        m_quoteTimer = clock->singleShot(kQuoteDelayMs, this, [this] { runQuote(); });
        return;
    }
    // When no quote can be made, such as without combination pricing or while a variant is needed,
    // any old quote, error and spinner state is dropped.
    m_quote.reset();
    m_quoteError.reset();
    m_quoting = false;
}

void CreateBookingDialog::runQuote()
{
    // The sequence number is bumped before the early returns, so a reply still in flight from an
    // earlier call is ignored even if this call sends nothing.
    const int seq = ++m_quoteSeq;
    if (!shown() || !m_data)
        return;
    const auto s = service();
    if (!s || !s->id)
        return;
    m_quoting = true;
    core::BookingData::SlotQuery q;
    q.serviceId = *s->id;
    q.variantId = m_variantId;
    q.addonIds = addonList();
    // A resource is sent only for services that use resources; without a selection the quantity
    // defaults to 1.
    if (s->resourceMode != ResourceMode::none && m_selection)
        q.resourceId = m_selection->resourceId;
    q.quantity = m_selection ? m_selection->quantity : 1;
    // Refreshes before sending, so the estimate box shows its spinner while m_quoting is set.
    refresh();
    m_data->quote(q, this, [this, seq](const core::ApiResult<BookingQuote> &r) {
        // Drops replies for a closed dialog and any reply overtaken by a newer runQuote.
        if (!shown() || seq != m_quoteSeq)
            return;
        if (r.ok()) {
            m_quote = r.value();
            m_quoteError.reset();
        } else {
            m_quote.reset();
            m_quoteError = r.error();
        }
        m_quoting = false;
        refresh();
    });
}

void CreateBookingDialog::loadCustomer(qint64 id)
{
    if (!m_data)
        return;
    m_loadingCustomer = true;
    QPointer<CreateBookingDialog> self(this);
    m_data->fetchCustomer(id, this, [self](const core::ApiResult<std::optional<CustomerLite>> &r) {
        if (!self || !self->shown())
            return;
        // A successful reply with no customer leaves the fields as they are; a failure goes into
        // m_error, which refresh() shows in the error area.
        if (r.ok()) {
            if (r.value())
                self->applyCustomer(r.value());
        } else {
            self->m_error = u"無法載入顧客資料："_s + bookingErrorText(r.error());
        }
        self->m_loadingCustomer = false;
        self->refresh();
    });
}

void CreateBookingDialog::applyCustomer(const std::optional<CustomerLite> &customer)
{
    m_customer = customer;
    if (customer) {
        const QString label = customer->label();
        // Labels that start with the fixed placeholder prefix followed by an id are not copied
        // into the name field. The phone is copied only when the customer has one.
        if (!label.startsWith(u"顧客 #"_s))
            m_name->setText(label);
        if (!customer->phone.isEmpty())
            m_phone->setText(customer->phone);
        // The customer's prefill for the shop's fields is merged over the current answers, so on
        // matching keys the customer's values win. The result also becomes the seed that any
        // rebuilt fields editor starts from.
        QJsonObject seed = m_answers;
        if (m_data) {
            const QJsonObject prefill = customer->prefillFor(m_data->formFields());
            for (auto it = prefill.begin(); it != prefill.end(); ++it)
                seed.insert(it.key(), it.value());
        }
        m_seedAnswers = seed;
        m_answers = seed;
        if (m_fields)
            m_fields->setValues(m_seedAnswers);
    }
    refresh();
}

void CreateBookingDialog::pickCustomer()
{
    if (m_submitting || !m_data)
        return;
    QPointer<CreateBookingDialog> self(this);
    // A cancelled picker yields nullopt and changes nothing; unlinking is done with the clear
    // button in the customer area instead.
    showCustomerPicker(this, m_data, [self](std::optional<CustomerLite> c) {
        if (self && self->shown() && c)
            self->applyCustomer(c);
    });
}

bool CreateBookingDialog::validate()
{
    bool ok = true;
    // Every check runs even after one fails, so all messages show at once. The shop's fields are
    // checked only while they are shown.
    const bool noName = m_name->text().trimmed().isEmpty();
    m_nameError->setText(noName ? u"請輸入顧客姓名"_s : QString());
    m_nameError->setVisible(noName);
    m_name->setError(noName);
    ok = ok && !noName;
    const auto phone = createPhoneProblem(m_phone->text());
    m_phoneError->setText(phone.value_or(QString()));
    m_phoneError->setVisible(phone.has_value());
    m_phone->setError(phone.has_value());
    ok = ok && !phone;
    if (m_fields && m_fieldsShown && !m_fields->validate())
        ok = false;
    return ok;
}

QString CreateBookingDialog::nameMessage() const
{
    // Reads the visible message only; a hidden error line counts as no message.
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

QString CreateBookingDialog::phoneMessage() const
{
    return m_phoneError->isHidden() ? QString() : m_phoneError->text();
}

core::BookingData::NewBooking CreateBookingDialog::request() const
{
    // Variant and add-ons are sent only under combination pricing; other stores send none.
    const bool combinations = m_data && m_data->hasCombinationPricing();
    const auto s = service();
    core::BookingData::NewBooking b;
    b.serviceId = m_serviceId.value_or(0);
    b.variantId = combinations ? m_variantId : std::nullopt;
    b.addonIds = combinations ? addonList() : QList<qint64>();
    // Dereferences m_selection without a check; submit() calls this only after canSubmit() has
    // required a selection.
    if (s && s->resourceMode != ResourceMode::none)
        b.resourceId = m_selection->resourceId;
    b.date = m_selection->date;
    b.time = m_selection->time;
    b.quantity = m_selection->quantity;
    b.customerName = m_name->text().trimmed();
    b.phone = m_phone->text().trimmed();
    b.note = m_note->toPlainText().trimmed();
    QJsonObject answers;
    // Only answers for the current service's fields are sent, so answers left over from a
    // previously chosen service's form are dropped.
    for (const BookingFormField &f : formFields())
        if (m_answers.contains(f.key))
            answers.insert(f.key, m_answers.value(f.key));
    b.fields = compactFieldValues(answers);
    if (m_customer)
        b.customerId = m_customer->id;
    return b;
}

void CreateBookingDialog::submit()
{
    if (!canSubmit() || !m_data || !validate())
        return;
    core::BookingData::NewBooking b = request();
    // The key changes only after the Worker refused: after a time-out the
    // first request may have booked, and a new key would book a second time.
    b.requestKey = m_requestKey;
    // m_submitting disables the inputs and buttons through refresh() until the reply arrives.
    m_submitting = true;
    m_error.clear();
    refresh();
    // The sent date and time are kept for the message, because the picker reload that follows may
    // change the current selection.
    const QDateTime sentDate = b.date;
    const QString sentTime = b.time;
    QPointer<CreateBookingDialog> self(this);
    m_data->createBooking(b, this, [self, sentDate, sentTime](const core::ApiResult<std::optional<Booking>> &r) {
        if (!self || !self->shown())
            return;
        if (r.ok()) {
            self->finish(true);
            return;
        }
        // A taken slot is reported with the sent date and time, followed by a request to choose
        // again, and the picker's times are reloaded. m_errorByPicker makes refresh() place the
        // error under the summary and makes showError() scroll to the picker.
        const bool taken = isSlotTaken(r.error());
        if (std::holds_alternative<core::ApiException>(r.error())) {
            self->m_requestKey = core::newRequestKey();
        }
        self->m_submitting = false;
        self->m_error = taken ? fmtMonthDayWithWeekday(sentDate) + u" "_s + sentTime
                                    + u" 剛剛被其他人訂走了，已重新整理可預約時段，請改選其他時段。"_s
                              : bookingErrorText(r.error());
        self->m_errorByPicker = taken;
        if (taken) {
            if (self->m_data)
                self->m_data->firePulse();
            self->m_picker->reload();
        } else if (isChangedElsewhere(r.error())) {
            // What the text says: the lists and the free times read anew.
            if (self->m_data)
                self->m_data->firePulse();
            self->m_picker->refresh();
        }
        self->refresh();
        self->showError();
    });
}

// ---- screen

void CreateBookingDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshFieldRow();
}

void CreateBookingDialog::refreshFieldRow()
{
    // kSideBySideFrom is the width from which name and phone share a row.
    const bool side = width() >= kSideBySideFrom;
    // The first call finds the grid empty (count 0) and so always places the boxes; after that,
    // only a change of layout mode moves them.
    if (side == m_sideBySide && m_fieldGrid->count() == 2)
        return;
    m_sideBySide = side;
    m_fieldGrid->removeWidget(m_nameBox);
    m_fieldGrid->removeWidget(m_phoneBox);
    m_fieldGrid->addWidget(m_nameBox, 0, 0, Qt::AlignTop);
    // Side by side, both boxes are in row 0 with equal column stretch; stacked, phone goes to row
    // 1 of column 0 and column 1 gets no stretch.
    m_fieldGrid->addWidget(m_phoneBox, side ? 0 : 1, side ? 1 : 0, Qt::AlignTop);
    m_fieldGrid->setColumnStretch(0, 1);
    m_fieldGrid->setColumnStretch(1, side ? 1 : 0);
}

void CreateBookingDialog::showError()
{
    if (m_error.isEmpty())
        return;
    QScrollArea *scroll = nullptr;
    // Searches ancestors for the nearest scroll area; without one, nothing scrolls.
    for (QWidget *w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll)
        return;
    // Laid out first, so the places are the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The picker is brought into view first, then the error area with a margin, so the error stays
    // visible when both do not fit.
    if (m_errorByPicker)
        scroll->ensureWidgetVisible(m_picker, 0, 0);
    scroll->ensureWidgetVisible(m_errorArea, 0, theme::space::lg);
}

void CreateBookingDialog::pickerInputs()
{
    const bool combinations = m_data && m_data->hasCombinationPricing();
    // Starts from the picker's current inputs, so fields not set here keep their values.
    SlotPickerInputs in = m_picker->state()->inputs();
    in.service = service();
    in.initialDate = m_in.date;
    in.variantId = combinations ? m_variantId : std::nullopt;
    in.addonIds = combinations ? addonList() : QList<qint64>();
    in.allowedResourceIds = allowedResources();
    in.resourceNotes = resourceNotes();
    // While a variant is needed, the picker shows a hint asking for a plan first instead of
    // offering dates.
    in.lockedHint = needsVariant() ? std::optional(u"請先選擇方案，再挑選日期與時段。"_s) : std::nullopt;
    m_picker->setInputs(in);
    // Room for a month and its times only once they show: a hint alone
    // would leave an empty area above the customer's fields.
    m_picker->setMinimumHeight(in.service && !in.lockedHint ? kPickerLeast : 0);
}

QString CreateBookingDialog::estimateText() const
{
    // The estimate as plain text, with refreshCombo() having removed the bold tags.
    return m_estimateText;
}

QString CreateBookingDialog::summaryText() const
{
    if (!m_selection)
        return {};
    const auto s = service();
    // Reads as date and time, then resource, guest count, duration and price, joined by the
    // separator. The resource part appears only for resource modes, with a fallback label when no
    // resource is chosen. The count appears from 2 guests, and the price only when a quote's
    // amount is at least 1.
    QString text = fmtDateWithWeekday(m_selection->date) + u" "_s + m_selection->time;
    if (s && s->resourceMode != ResourceMode::none)
        text += u"・"_s + (m_selection->resourceId && m_data ? m_data->resourceName(m_selection->resourceId)
                                                           : u"自動安排資源"_s);
    if (m_selection->quantity >= 2)
        text += u"・"_s + QString::number(m_selection->quantity) + u" 位"_s;
    if (const auto m = minutes())
        text += u"・"_s + fmtMinutes(*m);
    if (m_quote && m_quote->amount >= 1)
        text += u"・"_s + fmtPrice(m_quote->amount);
    return text;
}

QString CreateBookingDialog::footnoteText() const
{
    return m_footnote->text();
}

void CreateBookingDialog::refresh()
{
    const auto s = service();
    // The select's items come only from the constructor, so "any" tells whether the store had
    // active services at that time.
    const bool any = m_serviceBox->count() > 0;
    m_serviceArea->setVisible(any);
    m_noServices->setVisible(!any);
    if (s) {
        const int i = m_serviceBox->findData(QVariant::fromValue(*s->id));
        if (i != m_serviceBox->currentIndex())
            m_serviceBox->setCurrentIndex(i);
    }
    m_serviceBox->setEnabled(!m_submitting);
    m_steps[0]->setDone(m_serviceId.has_value());
    m_steps[1]->setTitle(s && s->resourceMode != ResourceMode::none ? u"資源、日期與時段"_s : u"日期與時段"_s);
    m_steps[1]->setDone(m_selection.has_value());
    m_steps[2]->setDone(!m_name->text().trimmed().isEmpty());
    // refreshCombo runs before pickerInputs and refreshSummary, and each reads the current state
    // itself.
    refreshCombo();
    pickerInputs();
    refreshSummary();
    refreshCustomer();
    m_name->setEnabled(!m_submitting);
    m_phone->setEnabled(!m_submitting);
    m_note->setEnabled(!m_submitting);
    refreshFields();

    auto *errorCol = static_cast<QVBoxLayout *>(m_errorArea->layout());
    // The error area is emptied and refilled on every pass; old widgets are hidden and deleted
    // later, not at once.
    while (QLayoutItem *item = errorCol->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    if (!m_error.isEmpty()) {
        auto *e = new BookingInlineError(m_error, m_errorArea);
        e->setObjectName(u"createError"_s);
        errorCol->addWidget(e);
    }
    m_errorArea->setVisible(!m_error.isEmpty());
    // A taken time is told under the picker that offers the times again.
    QWidget *after = m_errorByPicker && !m_error.isEmpty() ? m_summaryArea : nullptr;
    const int at = m_column->indexOf(m_errorArea);
    const int wanted = after ? m_column->indexOf(after) + 1 : m_column->indexOf(m_footnote);
    // Removing a widget shifts the indexes after it, so an error area already directly before the
    // footnote (at + 1 == wanted) or directly after the summary (at == wanted) counts as in place.
    // The insert position is computed again after the removal.
    if (at != wanted && at + 1 != wanted) {
        m_column->removeWidget(m_errorArea);
        m_column->insertWidget(after ? m_column->indexOf(after) + 1 : m_column->indexOf(m_footnote), m_errorArea);
    }
    m_footnote->setText(m_customer ? u"預約會記在「"_s + m_customer->label() + u"」名下。"_s : kNoFootnote);

    m_cancel->setEnabled(!m_submitting);
    m_submit->setEnabled(canSubmit());
    if (m_frame)
        m_frame->setBusy(m_submitting);
}

void CreateBookingDialog::refreshCombo()
{
    const auto s = service();
    const bool combinations = m_data && m_data->hasCombinationPricing();
    QStringList sig;
    QString estimate;
    // Values come from the server quote when there is one, otherwise from the local estimate,
    // otherwise from the service's base values.
    if (combinations && s) {
        const qint64 n = m_selection ? m_selection->quantity : 1;
        const auto local = localEstimate();
        const qint64 mins = m_quote ? m_quote->duration : local ? local->minutes : s->durationMin;
        // A quote's amount is taken as the total, while a local or base amount is multiplied by
        // the guest count; a local 800 for 2 guests gives 1600, with the unit 800 shown
        // separately.
        const qint64 amount = m_quote ? m_quote->amount : (local ? local->amount : s->price) * n;
        const qint64 unit = m_quote ? m_quote->unitPrice : local ? local->amount : s->price;
        const QList<Addon> list = addons();
        // The estimate is shown only when something can change the price: variants, add-ons or
        // staff adjustments.
        if (s->hasVariants() || !list.isEmpty() || !s->staffAdjust.isEmpty()) {
            if (needsVariant()) {
                estimate = u"選擇方案後顯示時長與金額"_s;
            } else {
                estimate = u"總時長 <b>%1</b>・金額 <b>%2</b>"_s.arg(fmtMinutes(mins), fmtPrice(amount));
                if (n >= 2)
                    estimate += u"（%1 × %2 位）"_s.arg(fmtPrice(unit)).arg(n);
                // When the quote failed, a suffix marks the figures as a local estimate.
                if (!m_quote && m_quoteError)
                    estimate += u"・估算"_s;
            }
        }
        // The signature covers everything drawn below. An unchanged non-empty signature keeps the
        // current widgets, while an empty one (no combination pricing or no service) rebuilds
        // every time.
        sig << QString::number(*s->id) << QString::number(m_variantId.value_or(-1)) << estimate
            << QString::number(m_quoting) << QString::number(m_submitting);
        for (qint64 id : addonList())
            sig << QString::number(id);
        for (const Addon &a : list)
            sig << QString::number(a.id.value_or(0)) << a.name;
        sig << QString::number(m_selection && m_selection->resourceId);
    }
    const QString key = sig.join(u'|');
    m_estimateText = estimate;
    m_estimateText.remove(u"<b>"_s).remove(u"</b>"_s);
    if (m_comboArea->property("sig").toString() == key && !key.isEmpty())
        return;
    QWidget *old = m_comboArea;
    m_comboArea = new QWidget(this);
    m_comboArea->setProperty("sig", key);
    // replaceWidget hands back the layout item, which the caller must delete; the old widget is
    // retired, since a chip inside it may be the sender that led to this refresh.
    delete m_column->replaceWidget(old, m_comboArea);  // the old item is ours to free
    retire(old);
    m_comboArea->setVisible(combinations && s);
    if (!combinations || !s)
        return;
    auto *col = new QVBoxLayout(m_comboArea);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (s->hasVariants()) {
        col->addWidget(fieldLabel(u"方案 *"_s, m_comboArea));
        QList<kit::ChoiceChips::Choice> choices;
        QStringList chosen;
        for (const ServiceVariant &v : s->variants) {
            const QString id = QString::number(v.id.value_or(0));
            choices.append({id, createVariantLabel(v), std::nullopt, std::nullopt});
            if (m_variantId && v.id == m_variantId)
                chosen << id;
        }
        // Single-choice chips with ticks hidden; each click goes to chooseVariant. Chips for
        // variants without an id get no handler.
        auto *chips = new kit::ChoiceChips(choices, chosen, kit::ChoiceChips::Mode::single, m_comboArea);
        chips->setObjectName(u"createVariants"_s);
        for (const ServiceVariant &v : s->variants) {
            if (!v.id)
                continue;
            kit::ChoiceChip *chip = chips->chip(QString::number(*v.id));
            chip->setShowsTick(false);
            chip->setEnabled(!m_submitting);
            const qint64 id = *v.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] { chooseVariant(id); });
        }
        col->addWidget(chips);
    }
    const QList<Addon> list = addons();
    if (!list.isEmpty()) {
        col->addWidget(fieldLabel(u"加選（可複選）"_s, m_comboArea));
        QList<kit::ChoiceChips::Choice> choices;
        QStringList chosen;
        for (const Addon &a : list) {
            const QString id = QString::number(a.id.value_or(0));
            choices.append({id, createAddonLabel(a), std::nullopt, std::nullopt});
            if (a.id && m_addonIds.contains(*a.id))
                chosen << id;
        }
        // Multiple-choice chips; each click toggles one add-on. An add-on limited to certain
        // resources gets a tooltip naming them, and an unknown resource is named by "#" and its
        // id.
        auto *chips = new kit::ChoiceChips(choices, chosen, kit::ChoiceChips::Mode::multiple, m_comboArea);
        chips->setObjectName(u"createAddons"_s);
        for (const Addon &a : list) {
            if (!a.id)
                continue;
            kit::ChoiceChip *chip = chips->chip(QString::number(*a.id));
            chip->setEnabled(!m_submitting);
            if (!a.resourceIds.isEmpty()) {
                QStringList names;
                for (qint64 r : a.resourceIds) {
                    const auto res = m_data->resourceById(r);
                    names << (res ? res->name : u"#"_s + QString::number(r));
                }
                chip->setToolTip(kit::plainToolTip(u"限 "_s + names.join(u"、"_s)));
            }
            const qint64 id = *a.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleAddon(id); });
        }
        col->addWidget(chips);
    }
    if (!estimate.isEmpty()) {
        auto *box = new EstimateBox(m_comboArea);
        box->setObjectName(u"createEstimate"_s);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        row->addWidget(new kit::IconView(kit::Icon::barChart, 18, theme::colorOf(theme::Role::onSurfaceVariant)));
        auto *text = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, box);
        text->setObjectName(u"createEstimateText"_s);
        kit::setRichText(text, estimate);
        text->setWrapping(true);
        row->addWidget(text, 1);
        // The spinner stays while the quote is being fetched, next to the estimate it will
        // replace.
        if (m_quoting)
            row->addWidget(new kit::Spinner(14, theme::colorOf(theme::Role::onSurfaceVariant), box));
        col->addWidget(box);
        // The staff note is shown when prices differ by staff and no resource has been chosen yet.
        if (s->resourceMode != ResourceMode::none && !s->staffAdjust.isEmpty()
            && !(m_selection && m_selection->resourceId) && !needsVariant()) {
            auto *note = new kit::Text(u"不同人員的價格與時間不同（見下方人員），選好人員與時段後會更新金額。"_s,
                                       theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_comboArea);
            note->setObjectName(u"createStaffNote"_s);
            note->setWrapping(true);
            col->addWidget(note);
        }
    }
}

void CreateBookingDialog::refreshSummary()
{
    const QString text = summaryText();
    // Nothing is rebuilt when the text is unchanged and the area either is empty or has already
    // been built.
    if (m_summaryArea->property("text").toString() == text && (text.isEmpty() || m_summaryArea->layout()))
        return;
    QWidget *old = m_summaryArea;
    m_summaryArea = new QWidget(this);
    m_summaryArea->setProperty("text", text);
    delete m_column->replaceWidget(old, m_summaryArea);  // the old item is ours to free
    retire(old);
    auto *col = new QVBoxLayout(m_summaryArea);
    col->setContentsMargins(0, 0, 0, 0);
    if (!text.isEmpty()) {
        auto *summary = new BookingSelectionSummary(text, m_summaryArea);
        summary->setObjectName(u"createSummary"_s);
        col->addWidget(summary);
    }
    m_summaryArea->setVisible(!text.isEmpty());
}

void CreateBookingDialog::refreshCustomer()
{
    const bool may = m_data && m_data->canCustomers();
    // The key captures the visible state: no permission, loading, the linked customer with its
    // label, or none. The submitting flag is part of it because the buttons inside must be enabled
    // or disabled.
    const QString key = !may                ? u"-"_s
                        : m_loadingCustomer ? u"loading"_s
                        : m_customer        ? u"c%1|%2|%3"_s.arg(m_customer->id).arg(m_customer->label()).arg(m_submitting)
                                            : u"none|%1"_s.arg(m_submitting);
    if (m_customerArea->property("key").toString() == key)
        return;
    QWidget *old = m_customerArea;
    m_customerArea = new QWidget(this);
    m_customerArea->setObjectName(u"createCustomerArea"_s);
    m_customerArea->setProperty("key", key);
    delete m_column->replaceWidget(old, m_customerArea);  // the old item is ours to free
    retire(old);
    m_customerArea->setVisible(may);
    if (!may)
        return;
    auto *col = new QVBoxLayout(m_customerArea);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_loadingCustomer) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new kit::Spinner(16, theme::colorOf(theme::Role::primary), m_customerArea));
        row->addWidget(new kit::Text(u"載入顧客資料…"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant,
                                     m_customerArea),
                       1);
        col->addLayout(row);
    } else if (!m_customer) {
        auto *pick = new kit::Button(u"從顧客名冊選擇（選填）"_s, kit::Button::Variant::outlined, kit::Icon::search,
                                     m_customerArea);
        pick->setObjectName(u"createPickCustomer"_s);
        pick->setEnabled(!m_submitting);
        connect(pick, &QAbstractButton::clicked, this, &CreateBookingDialog::pickCustomer);
        col->addWidget(pick, 0, Qt::AlignLeft);
    } else {
        // The change and clear buttons are handed to the customer tile as its trailing widget.
        auto *trailing = new QWidget;
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto *change = new kit::Button(u"更換"_s, kit::Button::Variant::text, std::nullopt, trailing);
        change->setObjectName(u"createChangeCustomer"_s);
        change->setEnabled(!m_submitting);
        connect(change, &QAbstractButton::clicked, this, &CreateBookingDialog::pickCustomer);
        auto *clear = new kit::IconButton(kit::Icon::close, u"不指定顧客"_s, trailing);
        clear->setObjectName(u"createClearCustomer"_s);
        clear->setEnabled(!m_submitting);
        connect(clear, &QAbstractButton::clicked, this, [this] { applyCustomer(std::nullopt); });
        row->addWidget(change);
        row->addWidget(clear);
        col->addWidget(new CustomerSummaryTile(*m_customer, {}, trailing, m_customerArea));
    }
}

void CreateBookingDialog::refreshFields()
{
    const QList<BookingFormField> fields = formFields();
    QStringList keys;
    for (const BookingFormField &f : fields)
        keys << f.key;
    QStringList shownKeys;
    for (const BookingFormField &f : std::as_const(m_shownFields))
        shownKeys << f.key;
    // The editor is rebuilt only when the list of field keys changes or no editor exists yet. A
    // rebuilt editor starts from m_seedAnswers, so values typed into the old editor and not in the
    // seed are not carried over.
    if (keys != shownKeys || (!fields.isEmpty() && !m_fields)) {
        m_shownFields = fields;
        if (m_fields)
            retire(m_fields);
        m_fields = nullptr;
        if (!fields.isEmpty()) {
            QPointer<CreateBookingDialog> self(this);
            m_fields = new BookingFieldsEditor(
                fields, m_seedAnswers,
                [self](const QJsonObject &values) {
                    // Each edit replaces m_answers with the editor's values, and step 4 shows as
                    // done once any compacted value remains.
                    if (!self)
                        return;
                    self->m_answers = values;
                    self->m_steps[3]->setDone(!compactFieldValues(values).isEmpty());
                },
                !m_submitting, m_fieldsArea);
            m_fields->setObjectName(u"createFields"_s);
            m_fieldsArea->layout()->addWidget(m_fields);
        }
    }
    m_fieldsShown = !fields.isEmpty();
    m_steps[3]->setVisible(m_fieldsShown);
    m_fieldsArea->setVisible(m_fieldsShown);
    if (m_fields)
        m_fields->setEnabled(!m_submitting);
    m_steps[3]->setDone(m_fieldsShown && !compactFieldValues(m_answers).isEmpty());
}

// ---- opening

CreateBookingDialog *showCreateBookingDialog(QWidget *context, core::BookingData *data, std::function<void(bool)> done,
                                             std::optional<qint64> customerId, std::optional<QDateTime> date)
{
    // Without a context widget or data, nothing opens and nullptr is returned.
    if (!context || !data)
        return nullptr;
    // The dialog is created without a parent and handed to the frame as its content.
    auto *dialog = new CreateBookingDialog(data, {customerId, date});
    // Closing on an outside tap is turned off, and the dialog's own buttons become the frame's
    // actions.
    auto *frame = new BookingDialogFrame(u"新增預約"_s, {dialog},
                                         {.subtitle = u"後台建立的預約會直接成立（已確認），不受最短提前時間限制"_s,
                                          .actions = {dialog->cancelButton(), dialog->submitButton()},
                                          .maxWidth = CreateBookingDialog::kWidth,
                                          .icon = kit::Icon::calendarCheck,
                                          .closeOnOutsideTap = false},
                                         context);
    frame->setObjectName(u"createBookingFrame"_s);
    dialog->attach(frame);
    // done may be empty; when set, it receives whether a booking was created.
    QObject::connect(dialog, &CreateBookingDialog::finished, frame, [done](bool created) {
        if (done)
            done(created);
    });
    frame->open();
    return dialog;
}

} // namespace booking
