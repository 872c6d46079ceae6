/*
 * Builds the new-booking dialog content in four steps: the service (with variants and add-ons when
 * combination pricing is on), the date and time from a slot picker, the customer with a note, and
 * the shop's form fields. Cancel and create buttons are hosted by a BookingDialogFrame. Choices
 * are kept as ids plus the picked slot. Each move resets what depends on it, schedules a debounced
 * price quote and calls refresh. submit validates, sends the request with a stable request key,
 * and on failure shows the error, reloading the free slots when the time was taken.
 */
#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/kit/booking_form_parts.h"

#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/list/booking_customer_picker.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/list/booking_form_fields.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/kit/booking_status.h"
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

// The name and phone fields take at most these many letters. The note is cut back to kNoteMax
// characters as it is typed.
constexpr int kNameMax = 50;
constexpr int kPhoneMax = 20;
constexpr int kNoteMax = 500;

// A field's error line wraps and starts hidden until validate fills and shows it.
kit::Text *errorLine(QWidget *parent)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, parent);
    t->setWrapping(true);
    t->hide();
    return t;
}

QString rangeMinutes(const Service &s)
{
    // A service with a fixed length shows one duration; otherwise it shows the low–high range.
    const auto [lo, hi] = s.durationRange();
    return lo == hi ? fmtMinutes(lo) : fmtMinutes(lo) + u"–"_s + fmtMinutes(hi);
}

} // namespace

// ---- texts

QString createNoCustomerFootnote()
{
    return u"沒有選擇顧客時，系統會依電話自動對應或建立顧客；後台建立的預約不會綁定 LINE，不會收到 LINE 通知與提醒。"_s;
}

// Only a phone with 1 to 7 digits is flagged, and separators don't count. An empty phone passes,
// and "(02) 123" with 5 digits is incomplete. "0912 345 678" with 10 digits passes.
std::optional<QString> createPhoneProblem(const QString &phone)
{
    qsizetype digits = 0;
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9')
            ++digits;
    if (digits >= 1 && digits <= 7)
        return u"電話號碼看起來不完整"_s;
    return std::nullopt;
}

QString createServiceLabel(const Service &s)
{
    QString out = s.name + u"・"_s + rangeMinutes(s);
    const auto [lo, hi] = s.priceRange();
    // The price shows only when the top price is above 0. A range shows its low price followed by
    // 起.
    if (hi > 0)
        out += u"・"_s + fmtPrice(lo) + (hi != lo ? u" 起"_s : QString());
    return out + u"・"_s + labelOf(s.resourceMode);
}

QString createVariantLabel(const ServiceVariant &v)
{
    // A variant whose name already holds its minute count skips the duration. A variant named "60
    // 分鐘" with duration 60 shows only its name and price.
    if (v.name.contains(QString::number(v.duration)))
        return v.name + u"・"_s + fmtPrice(v.price);
    return v.name + u"・"_s + fmtMinutes(v.duration) + u"・"_s + fmtPrice(v.price);
}

QString createAddonLabel(const Addon &a)
{
    QString out = a.name;
    // An add-on's minutes and price are shown only when they are at least 1.
    if (a.duration >= 1)
        out += u" +"_s + QString::number(a.duration) + u" 分"_s;
    if (a.price >= 1)
        out += u" +"_s + fmtPrice(a.price);
    return out;
}

// ---- the dialog

CreateBookingDialog::CreateBookingDialog(core::BookingData *data, const Inputs &inputs, QWidget *parent)
    : QWidget(parent), m_data(data), m_in(inputs), m_requestKey(core::newRequestKey())
{
    setObjectName(u"createBookingDialog"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // The build order is the on-screen order, since each step appends to m_column. start runs
    // last, once every widget it fills or refreshes exists.
    buildServiceStep();
    buildTimeStep();
    buildCustomerStep();
    buildNote();
    buildFormStep();
    buildActions();
    start();
}

// Step 1: the service.
void CreateBookingDialog::buildServiceStep()
{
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
    m_serviceBox = new kit::Select(m_serviceArea);
    m_serviceBox->setObjectName(u"createService"_s);
    m_serviceBox->setMinimumContentsLength(12);
    m_serviceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_serviceBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    serviceCol->addWidget(m_serviceBox);
    // activated fires only on a user's pick, not on start's setCurrentIndex(-1), so a service
    // chosen in code is not overridden by it.
    connect(m_serviceBox, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_serviceBox->itemData(index);
        if (id.isValid())
            setService(id.toLongLong());
    });
    m_column->addWidget(m_serviceArea);
    m_noServices = new BookingInlineError(u"尚未建立可預約的服務。請先到「服務項目」新增服務並啟用。"_s, this);
    m_noServices->setObjectName(u"createNoServices"_s);
    m_column->addWidget(m_noServices);
    m_comboArea = new QWidget(this);
    m_column->addWidget(m_comboArea);
}

// Step 2: resource, date and time.
void CreateBookingDialog::buildTimeStep()
{
    m_steps[1] = new CreateStepHeader(2, u"日期與時段"_s, this);
    m_column->addWidget(m_steps[1]);
    SlotPickerInputs pin;
    pin.initialDate = m_in.date;
    m_picker = new BookingSlotPicker(m_data, pin, this);
    m_picker->installEventFilter(this);
    m_column->addWidget(m_picker);
    connect(m_picker, &BookingSlotPicker::selectionChanged, this,
            [this](const std::optional<SlotSelection> &s) { onSelection(s); });
    m_summaryArea = new QWidget(this);
    m_column->addWidget(m_summaryArea);
}

// Step 3: the customer, picked or typed.
void CreateBookingDialog::buildCustomerStep()
{
    m_steps[2] = new CreateStepHeader(3, u"顧客資料"_s, this);
    m_column->addWidget(m_steps[2]);
    m_customerArea = new QWidget(this);
    m_column->addWidget(m_customerArea);

    m_fieldRow = new QWidget(this);
    m_fieldGrid = new QGridLayout(m_fieldRow);
    m_fieldGrid->setContentsMargins(0, 0, 0, 0);
    m_fieldGrid->setHorizontalSpacing(12);
    m_fieldGrid->setVerticalSpacing(12);
    // Builds a labelled column and hands back its field and error line through the reference
    // parameters.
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
    // Only digits, +, -, parentheses, space and # can be typed. The digit count is checked later
    // by createPhoneProblem.
    m_phone->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9+\\-() #]*"_s), m_phone->editor()));
    // Step 3 is marked done as soon as the name has non-blank text, before any validation.
    connect(m_name->editor(), &QLineEdit::textChanged, this, [this] {
        m_steps[2]->setDone(!m_name->text().trimmed().isEmpty());
    });
    connect(m_name->editor(), &QLineEdit::returnPressed, this, [this] { m_phone->editor()->setFocus(); });
    m_column->addWidget(m_fieldRow);
    refreshFieldRow();
}

void CreateBookingDialog::buildNote()
{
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
    // The note is 2 to 4 lines tall plus 16. With a 20 px line spacing it ranges from 56 to 96.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(2 * line + 16);
    m_note->setMaximumHeight(4 * line + 16);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        QString t = m_note->toPlainText();
        // Text past kNoteMax, whether typed or pasted, is cut back. The blocker keeps setPlainText
        // from re-entering this handler. The cursor is then moved to the end, so typing goes on
        // after the kept text.
        if (t.size() > kNoteMax) {
            t.truncate(kNoteMax);
            const QSignalBlocker block(m_note);
            m_note->setPlainText(t);
            m_note->moveCursor(QTextCursor::End);
        }
        // The counter shows the length after any cut, so a long paste reads 500/500.
        m_noteCount->setText(u"%1/%2"_s.arg(t.size()).arg(kNoteMax));
    });
    noteCol->addWidget(m_note);
    m_column->addWidget(noteBox);
}

// Step 4: the shop's form, then the error and the footnote.
void CreateBookingDialog::buildFormStep()
{
    m_steps[3] = new CreateStepHeader(4, u"預約表單"_s, this);
    m_column->addWidget(m_steps[3]);
    m_fieldsArea = new QWidget(this);
    auto *fieldsCol = new QVBoxLayout(m_fieldsArea);
    fieldsCol->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_fieldsArea);

    m_errorArea = new QWidget(this);
    m_errorArea->setObjectName(u"createErrorArea"_s);
    m_errorArea->installEventFilter(this);
    auto *errorCol = new QVBoxLayout(m_errorArea);
    errorCol->setContentsMargins(0, 0, 0, 0);
    // One line, its text replaced: a line made anew on every refresh would
    // move under the user's eyes and lose its place in the scroll area.
    m_errorLine = new BookingInlineError(QString(), m_errorArea);
    m_errorLine->setObjectName(u"createError"_s);
    errorCol->addWidget(m_errorLine);
    m_column->addWidget(m_errorArea);
    m_footnote = new kit::Text(createNoCustomerFootnote(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_footnote->setObjectName(u"createFootnote"_s);
    m_footnote->setWrapping(true);
    m_column->addWidget(m_footnote);
}

void CreateBookingDialog::buildActions()
{
    // The buttons get no parent here; showCreateBookingDialog passes them to the frame as its
    // actions.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"createCancel"_s);
    m_submit = new kit::Button(u"建立預約"_s, kit::Button::Variant::filled, kit::Icon::calendarCheck);
    m_submit->setObjectName(u"createSubmit"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(m_submit, &QAbstractButton::clicked, this, &CreateBookingDialog::submit);
}

// One active service is chosen at once, with its only variant; the
// customer, add-ons and catalogue load.
void CreateBookingDialog::start()
{
    // Only active services with an id are offered, in the store's order.
    QList<Service> services;
    if (m_data)
        for (const Service &s : m_data->services())
            if (s.active && s.id)
                services << s;
    for (const Service &s : services)
        m_serviceBox->addItem(createServiceLabel(s), QVariant::fromValue(*s.id));
    // No row is picked in the box. A single service is chosen through m_serviceId below instead.
    m_serviceBox->setCurrentIndex(-1);
    // With exactly one service, that service is chosen, and so is its variant when it has exactly
    // one.
    if (services.size() == 1) {
        m_serviceId = services.first().id;
        if (services.first().variants.size() == 1)
            m_variantId = services.first().variants.first().id;
    }
    if (m_in.customerId)
        loadCustomer(*m_in.customerId);
    // Add-ons are loaded only with combination pricing and only when not yet loaded. The reply is
    // dropped once the dialog is destroyed or closed.
    if (m_data && m_data->hasCombinationPricing() && !m_data->catalogue().addonsLoaded()) {
        QPointer<CreateBookingDialog> self(this);
        m_data->loadAddons(this, [self](const core::ApiResult<QList<Addon>> &) {
            if (self && self->shown())
                self->refresh();
        });
    }
    // Names, add-ons and the form follow the store's catalogue.
    if (m_data)
        connect(m_data, &core::BookingData::changed, this, [this] {
            if (shown())
                refresh();
        });
    refresh();
    // The first quote for a service chosen here runs on the next event-loop turn, after
    // showCreateBookingDialog has attached the frame.
    if (m_serviceId)
        QTimer::singleShot(0, this, [this] { requote(); });
}

CreateBookingDialog::~CreateBookingDialog()
{
    // Stops a scheduled quote so its callback doesn't run after this point.
    if (m_quoteTimer)
        m_quoteTimer->stop();
}

void CreateBookingDialog::attach(BookingDialogFrame *frame)
{
    m_frame = frame;
    // For a framed dialog, the frame's finished signal is the one place closing is reported.
    // m_closed blocks a second report, and result 1 means a booking was made.
    connect(frame, &BookingDialogFrame::finished, this, [this](int result) {
        if (m_closed)
            return;
        m_closed = true;
        if (m_quoteTimer)
            m_quoteTimer->stop();
        Q_EMIT finished(result == 1);
    });
    refresh();
}

void CreateBookingDialog::finish(bool created)
{
    if (m_closed)
        return;
    // With a frame, closing goes through the frame's done, whose finished signal is handled in
    // attach. Without a frame, the dialog closes and reports here.
    if (m_frame) {
        m_frame->done(created ? 1 : 0);
        return;
    }
    m_closed = true;
    if (m_quoteTimer)
        m_quoteTimer->stop();
    Q_EMIT finished(created);
}

bool CreateBookingDialog::shown() const
{
    // Shown means not yet closed, whatever the widget's visibility.
    return !m_closed;
}

CreateStepHeader *CreateBookingDialog::step(int number) const
{
    // Steps are numbered 1 to 4; any other number gives null.
    return number >= 1 && number <= 4 ? m_steps[number - 1] : nullptr;
}

// ---- derived values

const std::optional<Service> CreateBookingDialog::service() const
{
    // The service is read from the store on each call, so a changed catalogue is seen at once.
    return m_data ? m_data->serviceById(m_serviceId) : std::nullopt;
}

QList<Addon> CreateBookingDialog::addons() const
{
    const auto s = service();
    // Add-ons exist only with combination pricing and a chosen service.
    if (!m_data || !m_data->hasCombinationPricing() || !s)
        return {};
    return m_data->catalogue().addonsOf(*s);
}

QList<qint64> CreateBookingDialog::addonList() const
{
    QList<qint64> out;
    // Only ids of add-ons the current service offers are kept, in the service's add-on order. A
    // stale id in m_addonIds is left out.
    for (const Addon &a : addons())
        if (a.id && m_addonIds.contains(*a.id))
            out << *a.id;
    return out;
}

bool CreateBookingDialog::needsVariant() const
{
    const auto s = service();
    // A variant is still needed only with combination pricing, a service that has variants, and no
    // variant chosen.
    return m_data && m_data->hasCombinationPricing() && s && s->hasVariants() && !m_variantId;
}

bool CreateBookingDialog::canSubmit() const
{
    // Creating needs a service, a picked slot, a variant where one is required, and no request
    // already being sent.
    return !m_submitting && m_serviceId && m_selection && !needsVariant();
}

QList<BookingFormField> CreateBookingDialog::formFields() const
{
    const auto s = service();
    return s && m_data ? s->formFieldsOf(m_data->catalogue().formFields()) : QList<BookingFormField>();
}

std::optional<ComboEstimate> CreateBookingDialog::localEstimate() const
{
    const auto s = service();
    if (!s)
        return std::nullopt;
    std::optional<StaffAdjust> adjust;
    // A staff adjustment applies only once a slot with a resource is picked.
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
    // A server quote wins over the local estimate. With neither, there are no minutes.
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
    // Resource notes come only from a quote, and only for a service with staff adjustments. Each
    // resource shows its minutes and unit price joined by ・.
    if (!m_quote || !s || s->staffAdjust.isEmpty())
        return out;
    for (const QuoteResource &r : m_quote->resources)
        out.insert(r.id, fmtMinutes(r.duration) + u"・"_s + fmtPrice(r.unitPrice));
    return out;
}

std::optional<QSet<qint64>> CreateBookingDialog::allowedResources() const
{
    const auto s = service();
    // There is no restriction without combination pricing or a service, or for a service with
    // resource mode none.
    if (!m_data || !m_data->hasCombinationPricing() || !s || s->resourceMode == ResourceMode::none)
        return std::nullopt;
    QSet<qint64> set(s->resourceIds.cbegin(), s->resourceIds.cend());
    bool narrowed = false;
    // Each chosen add-on that lists its own resources intersects the set. Service resources
    // {1,2,3} with an add-on limited to {2,3,4} leave {2,3}. Add-ons without a list don't narrow
    // it, and when nothing narrows there is no restriction at all.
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
    // Moves are ignored while a booking is being sent.
    if (m_submitting)
        return;
    m_serviceId = id;
    // A new service drops the slot, the add-ons and the variant, then picks the service's variant
    // when it has exactly one.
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
    // A variant change drops the picked slot and asks for a new quote.
    m_selection.reset();
    requote();
    refresh();
}

void CreateBookingDialog::toggleAddon(qint64 id)
{
    if (m_submitting)
        return;
    // remove returns false when the id is absent, so this one line toggles it.
    if (!m_addonIds.remove(id))
        m_addonIds.insert(id);
    m_selection.reset();
    requote();
    refresh();
}

void CreateBookingDialog::onSelection(const std::optional<SlotSelection> &selection)
{
    // The previous selection is kept to compare against.
    const std::optional<SlotSelection> before = std::exchange(m_selection, selection);
    // Any picked slot clears m_followError, which submit sets after a taken slot.
    if (selection)
        m_followError = false;
    const auto resourceOf = [](const std::optional<SlotSelection> &s) { return s ? s->resourceId : std::nullopt; };
    const auto quantityOf = [](const std::optional<SlotSelection> &s) { return s ? std::optional(s->quantity) : std::nullopt; };
    // Only a change of resource or quantity asks for a new quote; a new date or time alone just
    // refreshes.
    if (resourceOf(before) != resourceOf(selection) || quantityOf(before) != quantityOf(selection))
        requote();
    refresh();
}

void CreateBookingDialog::requote()
{
    // Any scheduled quote is cancelled first, so a burst of changes sends one quote, kQuoteDelayMs
    // after the last change.
    if (m_quoteTimer)
        m_quoteTimer->stop();
    m_quoteTimer.clear();
    const auto s = service();
    if (m_data && m_data->hasCombinationPricing() && s && s->id && !needsVariant()) {
        core::Clock *clock = m_data->ws() && m_data->ws()->clock() ? m_data->ws()->clock() : core::Clock::system();
        m_quoteTimer = clock->singleShot(kQuoteDelayMs, this, [this] { runQuote(); });
        return;
    }
    // Without a quotable service, the old quote, the error and the busy flag are cleared at once.
    m_quote.reset();
    m_quoteError.reset();
    m_quoting = false;
}

void CreateBookingDialog::runQuote()
{
    // The sequence number rises on every run, even one that returns early. A reply is therefore
    // used only if no newer quote has started since.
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
    // The resource is sent only for a service that uses resources, once a slot is picked. Without
    // a slot the quantity is 1.
    if (s->resourceMode != ResourceMode::none && m_selection)
        q.resourceId = m_selection->resourceId;
    q.quantity = m_selection ? m_selection->quantity : 1;
    // This refresh shows the busy state before the reply arrives.
    refresh();
    m_data->quote(q, this, [this, seq](const core::ApiResult<BookingQuote> &r) {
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
        if (r.ok()) {
            // A successful fetch that finds no customer leaves the fields as they are.
            if (r.value())
                self->applyCustomer(r.value());
        } else {
            // A failed fetch leaves the fields untouched and shows the error through m_error.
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
        // A label starting with 顧客 # is not copied into the name field.
        if (!label.startsWith(u"顧客 #"_s))
            m_name->setText(label);
        if (!customer->phone.isEmpty())
            m_phone->setText(customer->phone);
        // Starts from the current answers and takes the customer's prefill for the shop's form
        // fields into them. The result becomes both the seed and the live answers.
        models::BookingFieldValues seed = m_answers;
        if (m_data)
            seed.take(customer->prefillFor(m_data->catalogue().formFields()));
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
    // Closing the picker without a choice changes nothing.
    showCustomerPicker(this, m_data, [self](std::optional<CustomerLite> c) {
        if (self && self->shown() && c)
            self->applyCustomer(c);
    });
}

bool CreateBookingDialog::validate()
{
    // Every check runs even after an earlier one fails, so all errors show together.
    bool ok = true;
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
    // The shop's form fields are validated only while they are shown.
    if (m_fields && m_fieldsShown && !m_fields->validate())
        ok = false;
    return ok;
}

QString CreateBookingDialog::nameMessage() const
{
    // A hidden error line reads as no message.
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

QString CreateBookingDialog::phoneMessage() const
{
    return m_phoneError->isHidden() ? QString() : m_phoneError->text();
}

core::BookingData::NewBooking CreateBookingDialog::request() const
{
    const bool combinations = m_data && m_data->hasCombinationPricing();
    const auto s = service();
    core::BookingData::NewBooking b;
    // Without a service the id would be 0, but submit only calls this after canSubmit, which
    // requires a service.
    b.serviceId = m_serviceId.value_or(0);
    b.variantId = combinations ? m_variantId : std::nullopt;
    b.addonIds = combinations ? addonList() : QList<qint64>();
    // m_selection is read without a check, since request relies on canSubmit having held.
    if (s && s->resourceMode != ResourceMode::none)
        b.resourceId = m_selection->resourceId;
    b.date = m_selection->date;
    b.time = m_selection->time;
    b.quantity = m_selection->quantity;
    b.customerName = m_name->text().trimmed();
    b.phone = m_phone->text().trimmed();
    b.note = m_note->toPlainText().trimmed();
    // Only answers for the current service's form fields are sent, cleaned.
    b.fields = m_answers.onlyFor(formFields()).cleaned();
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
    m_submitting = true;
    m_error.clear();
    refresh();
    // The date and time are copied so the taken-slot message names the slot that was sent, even if
    // the selection changes meanwhile.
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
        const bool taken = isSlotTaken(r.error());
        // Only an ApiException gets a new key. Any other failure, such as a time-out, keeps the
        // key for the retry.
        if (std::holds_alternative<core::ApiException>(r.error())) {
            self->m_requestKey = core::newRequestKey();
        }
        self->m_submitting = false;
        // A taken slot gets its own message naming the day and time that were sent. Other errors
        // use bookingErrorText.
        self->m_error = taken ? fmtMonthDayWithWeekday(sentDate) + u" "_s + sentTime
                                    + u" 剛剛被其他人訂走了，已重新整理可預約時段，請改選其他時段。"_s
                              : bookingErrorText(r.error());
        self->m_errorByPicker = taken;
        self->m_followError = taken;
        // A taken slot marks bookings as changed and reloads the picker. A change made elsewhere
        // marks them as changed and refreshes the picker.
        if (taken) {
            if (self->m_data)
                self->m_data->catalogue().touch(core::CatalogueKind::bookings);
            self->m_picker->reload();
        } else if (isChangedElsewhere(r.error())) {
            // What the text says: the lists and the free times read anew.
            if (self->m_data)
                self->m_data->catalogue().touch(core::CatalogueKind::bookings);
            self->m_picker->refresh();
        }
        self->refresh();
        self->showError();
    });
}

// ---- opening

CreateBookingDialog *showCreateBookingDialog(QWidget *context, core::BookingData *data, std::function<void(bool)> done,
                                             std::optional<qint64> customerId, std::optional<QDateTime> date)
{
    // Nothing opens without a context and a store; the caller then gets null and done is never
    // called.
    if (!context || !data)
        return nullptr;
    auto *dialog = new CreateBookingDialog(data, {customerId, date});
    // closeOnOutsideTap is false, so a tap outside the frame doesn't discard a half-filled form.
    auto *frame = new BookingDialogFrame(u"新增預約"_s, {dialog},
                                         {.subtitle = u"後台建立的預約會直接成立（已確認），不受最短提前時間限制"_s,
                                          .actions = {dialog->cancelButton(), dialog->submitButton()},
                                          .maxWidth = CreateBookingDialog::kWidth,
                                          .icon = kit::Icon::calendarCheck,
                                          .closeOnOutsideTap = false},
                                         context);
    frame->setObjectName(u"createBookingFrame"_s);
    // attach must come before open, so the frame's finished signal reaches the dialog.
    dialog->attach(frame);
    // done is called from the dialog's finished, which the m_closed guard lets fire at most once.
    QObject::connect(dialog, &CreateBookingDialog::finished, frame, [done](bool created) {
        if (done)
            done(created);
    });
    frame->open();
    return dialog;
}

} // namespace booking
