/*
 * Edits a booking's custom form answers and provides the dialog that saves them.
 * BookingFieldsEditor builds one labelled box per field, with a control chosen by the field's
 * type, and keeps its own copy of the values. Each user edit updates that copy, refreshes the date
 * and select displays through written(), and passes a copy to the onChanged callback. setValues
 * pushes values into the controls under m_applying, which the line and area handlers check so they
 * do not write back. validate marks bad email and number input. showBookingFieldsDialog takes its
 * fields from bookingDialogFields, collects answers through the callback, and on save sends the
 * cleaned values to the store; success closes the dialog, and failure adds an inline error.
 */
#include "features/booking/list/booking_form_fields.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/select.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::BookingFieldValues;
using models::BookingFormField;
using models::FormFieldType;

namespace booking {

namespace {

// QLineEdit enforces this length through setMaxLength in lineInput.
constexpr int kLineMax = 200;
// QPlainTextEdit has no length limit of its own, so areaInput cuts the text to this size.
constexpr int kAreaMax = 1000;

// The return after the switch covers values outside the enum.
kit::Icon iconOf(FormFieldType type)
{
    switch (type) {
    case FormFieldType::text: return kit::Icon::editNote;
    case FormFieldType::textarea: return kit::Icon::form;
    case FormFieldType::number: return kit::Icon::tune;
    case FormFieldType::select: return kit::Icon::expandMore;
    case FormFieldType::multiselect: return kit::Icon::checkCircle;
    case FormFieldType::date: return kit::Icon::event;
    case FormFieldType::email: return kit::Icon::mail;
    }
    return kit::Icon::editNote;
}

// These types hold plain text. Textarea uses a QPlainTextEdit while the others use a TextField, so
// callers test for textarea first.
bool textLike(FormFieldType type)
{
    return type == FormFieldType::text || type == FormFieldType::textarea || type == FormFieldType::number
           || type == FormFieldType::email;
}

// The row of a select: its option, else "（未填）".
int selectIndex(const BookingFormField &field, const BookingFieldValues &values)
{
    const auto answer = values.textAnswer(field.key);
    // Row 0 is the "（未填）" row, so options are shifted by one. With options [A, B], an answer of B
    // gives 2; a missing answer or one not among the options gives 0.
    return answer && field.options.contains(*answer) ? int(field.options.indexOf(*answer)) + 1 : 0;
}

} // namespace

std::optional<QString> BookingFieldsEditor::check(FormFieldType type, const QString &text)
{
    const QString t = text.trimmed();
    // A blank value always passes, because fields may be left empty when edited here.
    if (t.isEmpty())
        return std::nullopt;
    if (type == FormFieldType::email) {
        static const QRegularExpression re(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
        if (!re.match(t).hasMatch())
            return u"Email 格式不正確"_s;
    }
    // Number input passes only if models::formNumber accepts it.
    if (type == FormFieldType::number && !models::formNumber(t))
        return u"請輸入數字"_s;
    return std::nullopt;
}

BookingFieldsEditor::BookingFieldsEditor(const QList<BookingFormField> &fields, const BookingFieldValues &values,
                                         OnChanged onChanged, bool enabled, QWidget *parent)
    : QWidget(parent), m_fields(fields), m_values(values), m_onChanged(std::move(onChanged)), m_enabled(enabled)
{
    setObjectName(u"bookingFieldsEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    bool anyRequired = false;
    for (const auto &f : fields)
        anyRequired |= f.required;
    // The hint about starred fields appears only when at least one field is required.
    if (anyRequired) {
        m_note = new BookingHint(u"標 * 的欄位顧客在 LINE 預約時必填；後台建立或修改時可以留空。"_s, kit::Icon::info,
                                 {}, this);
        column->addWidget(m_note);
    }
    for (const BookingFormField &field : fields) {
        column->addWidget(buildField(field));
        // Date fields show their day or "未選擇", and get their clear button's visibility, only
        // through refreshDate; the other builders set their starting value themselves.
        if (field.type == FormFieldType::date)
            refreshDate(field);
    }
    setEnabled(enabled);
}

// A field's box: its icon and label, its control, its help and the place of
// its message.
QWidget *BookingFieldsEditor::buildField(const BookingFormField &field)
{
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // Every type leads with its own icon, multi-line and chosen ones too.
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(theme::space::xsSm);
    auto *icon = new kit::IconView(iconOf(field.type), theme::size::iconSmall,
                                   theme::colorOf(theme::Role::onSurfaceVariant), box);
    icon->setObjectName(u"bf-icon"_s);
    labelRow->addWidget(icon);
    // Required fields get " *" after the label.
    auto *label = new kit::Text(field.label + (field.required ? u" *"_s : QString()), theme::TextStyle::labelLarge,
                                theme::Role::onSurfaceVariant, box);
    labelRow->addWidget(label, 1);
    v->addLayout(labelRow);
    QWidget *control = nullptr;
    switch (field.type) {
    case FormFieldType::text:
    case FormFieldType::number:
    case FormFieldType::email: control = lineInput(field, box); break;
    case FormFieldType::textarea: control = areaInput(field, box); break;
    case FormFieldType::select: control = selectInput(field, box); break;
    case FormFieldType::multiselect: control = multiInput(field, box); break;
    case FormFieldType::date: control = dateInput(field, box); break;
    }
    control->setObjectName(u"bf-"_s + field.key);
    // Controls and messages are keyed by field key, so with duplicate keys only the last field's
    // widgets stay in the maps.
    m_controls.insert(field.key, control);
    v->addWidget(control);
    if (!field.help.isEmpty()) {
        auto *help = new kit::Text(field.help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        help->setWordWrap(true);
        // Help text is capped at about two lines of height.
        help->setMaximumHeight(int(2 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 1);
        v->addWidget(help);
    }
    // Stays hidden until validate finds a problem for this field.
    auto *message = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, box);
    message->setObjectName(u"bf-message"_s);
    message->hide();
    m_messages.insert(field.key, message);
    v->addWidget(message);
    return box;
}

QWidget *BookingFieldsEditor::lineInput(const BookingFormField &field, QWidget *box)
{
    const QString key = field.key;
    auto *input = new kit::TextField(box);
    input->setPlaceholder(field.placeholder);
    input->editor()->setMaxLength(kLineMax);
    if (field.type == FormFieldType::number)
        input->editor()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(u"[0-9.\\-]*"_s), input->editor()));
    // The text is set before the handler is connected, so the starting value is not written back.
    input->setText(m_values.text(key));
    const FormFieldType type = field.type;
    connect(input->editor(), &QLineEdit::textChanged, this, [this, key, type](const QString &t) {
        if (m_applying)
            return;
        // Number fields are stored through setTypedNumber, and every other type as plain text.
        if (type == FormFieldType::number)
            m_values.setTypedNumber(key, t);
        else
            m_values.setText(key, t);
        written(key);
    });
    return input;
}

QWidget *BookingFieldsEditor::areaInput(const BookingFormField &field, QWidget *box)
{
    const QString key = field.key;
    auto *area = new QPlainTextEdit(box);
    area->setPlaceholderText(field.placeholder);
    area->setPlainText(m_values.text(key));
    area->setTabChangesFocus(true);
    const int line = area->fontMetrics().lineSpacing();
    // Height stays between 2 and 5 lines, plus 16 px.
    area->setMinimumHeight(2 * line + 16);
    area->setMaximumHeight(5 * line + 16);
    connect(area, &QPlainTextEdit::textChanged, this, [this, key, area] {
        if (m_applying)
            return;
        QString t = area->toPlainText();
        // Pasting 1200 characters leaves 1000. setPlainText emits textChanged again, so m_applying
        // is held around it; the cursor is moved to the end because setPlainText resets it.
        if (t.size() > kAreaMax) {
            t.truncate(kAreaMax);
            m_applying = true;
            area->setPlainText(t);
            area->moveCursor(QTextCursor::End);
            m_applying = false;
        }
        m_values.setText(key, t);
        written(key);
    });
    return area;
}

QWidget *BookingFieldsEditor::selectInput(const BookingFormField &field, QWidget *box)
{
    const QString key = field.key;
    auto *combo = new kit::Select(box);
    combo->addItem(u"（未填）"_s);
    combo->addItems(field.options);
    combo->setCurrentIndex(selectIndex(field, m_values));
    const QStringList options = field.options;
    // activated fires only on a user choice, not on setCurrentIndex, so refreshSelect cannot loop
    // back into this handler. Index 0 clears the answer; index i stores options[i - 1].
    connect(combo, &QComboBox::activated, this, [this, key, options](int index) {
        if (index <= 0)
            m_values.clear(key);
        else
            m_values.setText(key, options.at(index - 1));
        written(key);
    });
    return combo;
}

QWidget *BookingFieldsEditor::multiInput(const BookingFormField &field, QWidget *box)
{
    const QString key = field.key;
    QList<kit::ChoiceChips::Choice> choices;
    for (const QString &o : field.options)
        choices.append({o, o, std::nullopt, std::nullopt});
    auto *chips = new kit::ChoiceChips(choices, m_values.chosen(key), kit::ChoiceChips::Mode::multiple, box);
    const QStringList options = field.options;
    connect(chips, &kit::ChoiceChips::selectionChanged, this, [this, key, options](const QStringList &ids) {
        QStringList list;
        // The list is rebuilt in the field's option order rather than click order, and ids not
        // among the options are dropped.
        for (const QString &o : options)
            if (ids.contains(o))
                list.append(o);
        m_values.setChosen(key, list);
        written(key);
    });
    return chips;
}

// The chosen day with clear and pick buttons.
QWidget *BookingFieldsEditor::dateInput(const BookingFormField &field, QWidget *box)
{
    const QString key = field.key;
    auto *row = new QWidget(box);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *shown = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface, row);
    shown->setObjectName(u"bf-date-text"_s);
    h->addWidget(shown, 1);
    auto *clear = new kit::IconButton(kit::Icon::close, u"清除"_s, row);
    clear->setObjectName(u"bf-date-clear"_s);
    h->addWidget(clear);
    auto *pick = new kit::Button(u"選擇日期"_s, kit::Button::Variant::outlined, kit::Icon::event, row);
    pick->setObjectName(u"bf-date-pick"_s);
    h->addWidget(pick);
    // refreshDate updates these per key. Both maps get an entry here together, which refreshDate
    // relies on when it looks up the clear button.
    m_dates.insert(key, shown);
    m_dateClear.insert(key, clear);
    connect(clear, &QAbstractButton::clicked, this, [this, key] {
        m_values.clear(key);
        written(key);
    });
    const QString title = field.label;
    connect(pick, &QAbstractButton::clicked, this, [this, key, title] {
        const auto day = models::parseYmd(m_values.textAnswer(key));
        // The picker opens on the stored day; when there is none or it does not parse, it opens on
        // today in Taipei time.
        const QDate initial = day ? day->date() : core::taipeiToday().date();
        // The editor may be gone when the picker answers; then nothing happens, as also when the
        // picker is dismissed without a date.
        QPointer<BookingFieldsEditor> self(this);
        kit::pickDate(this,
                      {.help = title, .initial = initial, .first = QDate(1900, 1, 1),
                       .last = QDate(2100, 1, 1), .today = core::taipeiToday().date()},
                      [self, key](std::optional<QDate> d) {
                          if (!self || !d)
                              return;
                          // Stored as yyyy-MM-dd, the form parseYmd reads back in refreshDate.
                          self->m_values.setText(key, d->toString(u"yyyy-MM-dd"_s));
                          self->written(key);
                      });
    });
    return row;
}

QWidget *BookingFieldsEditor::control(const QString &key) const
{
    return m_controls.value(key);
}

QString BookingFieldsEditor::dateText(const QString &key) const
{
    const kit::Text *t = m_dates.value(key);
    return t ? t->text() : QString();
}

void BookingFieldsEditor::refreshDate(const BookingFormField &field)
{
    kit::Text *shown = m_dates.value(field.key);
    if (!shown)
        return;
    const auto answer = m_values.textAnswer(field.key);
    // An answer that does not parse as a day is shown the same as no answer.
    const auto day = answer ? models::parseYmd(*answer) : std::nullopt;
    if (day) {
        shown->setText(fmtDateWithWeekday(*day));
        shown->setColor(theme::colorOf(theme::Role::onSurface));
    } else {
        shown->setText(u"未選擇"_s);
        shown->setColor(theme::colorOf(theme::Role::textFaint));
    }
    // The clear button appears only when a day is set.
    m_dateClear.value(field.key)->setVisible(day.has_value());
}

void BookingFieldsEditor::refreshSelect(const BookingFormField &field)
{
    // The cast assumes a select field; written and setValues call this only for select fields.
    static_cast<QComboBox *>(m_controls.value(field.key))->setCurrentIndex(selectIndex(field, m_values));
}

void BookingFieldsEditor::written(const QString &key)
{
    // Only date and select fields have displays derived from the values; other controls already
    // show what the user typed.
    for (const auto &f : std::as_const(m_fields)) {
        if (f.key == key && f.type == FormFieldType::date)
            refreshDate(f);
        if (f.key == key && f.type == FormFieldType::select)
            refreshSelect(f);
    }
    if (m_onChanged)
        m_onChanged(BookingFieldValues(m_values));
}

void BookingFieldsEditor::setValues(const BookingFieldValues &values)
{
    m_values = values;
    // While m_applying is set, the line and area handlers neither write back nor call onChanged;
    // setValues itself never calls onChanged.
    m_applying = true;
    for (const BookingFormField &f : std::as_const(m_fields)) {
        QWidget *c = m_controls.value(f.key);
        const QString text = m_values.text(f.key);
        if (f.type == FormFieldType::textarea) {
            auto *area = static_cast<QPlainTextEdit *>(c);
            // Text is replaced only when it differs, so unchanged fields keep their cursor.
            if (area->toPlainText() != text)
                area->setPlainText(text);
        } else if (textLike(f.type)) {
            auto *input = static_cast<kit::TextField *>(c);
            if (input->text() != text)
                input->setText(text);
        } else if (f.type == FormFieldType::select) {
            refreshSelect(f);
        } else if (f.type == FormFieldType::multiselect) {
            static_cast<kit::ChoiceChips *>(c)->setSelected(m_values.chosen(f.key));
        } else if (f.type == FormFieldType::date) {
            refreshDate(f);
        }
    }
    m_applying = false;
}

void BookingFieldsEditor::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Only the controls change state; labels and help stay as they are. For dates the control is
    // the whole row, pick and clear buttons included.
    for (QWidget *c : std::as_const(m_controls))
        c->setEnabled(enabled);
}

bool BookingFieldsEditor::validate()
{
    bool ok = true;
    // No early exit: every field's message is updated on each call, and the result is false if any
    // field has a problem.
    for (const BookingFormField &f : std::as_const(m_fields)) {
        kit::Text *message = m_messages.value(f.key);
        std::optional<QString> problem;
        // Only email and number fields are checked, so every other field clears its message and
        // passes.
        if (f.type == FormFieldType::email || f.type == FormFieldType::number)
            problem = check(f.type, static_cast<kit::TextField *>(m_controls.value(f.key))->text());
        message->setText(problem.value_or(QString()));
        message->setVisible(problem.has_value());
        if (textLike(f.type) && f.type != FormFieldType::textarea)
            static_cast<kit::TextField *>(m_controls.value(f.key))->setError(problem.has_value());
        ok &= !problem;
    }
    return ok;
}

QList<BookingFormField> bookingDialogFields(const core::BookingData &store, const models::Booking &booking)
{
    QList<BookingFormField> shown;
    const auto service = store.serviceById(booking.serviceId);
    // The service's own field list when the service is found, else every catalogue field.
    shown = service ? service->formFieldsOf(store.catalogue().formFields()) : store.catalogue().formFields();
    // Answers to fields the service no longer asks come after.
    for (const BookingFormField &f : store.catalogue().formFields()) {
        bool listed = false;
        for (const auto &s : std::as_const(shown))
            listed |= s.key == f.key;
        if (!listed && booking.fields.contains(f.key))
            shown.append(f);
    }
    return shown;
}

void showBookingFieldsDialog(QWidget *context, core::BookingData *store, const models::Booking &booking,
                             BookingFieldsSaved onSaved, std::function<void(bool)> done)
{
    // Returns without calling done when there is no context or no store.
    if (!context || !store)
        return;
    const QList<BookingFormField> fields = bookingDialogFields(*store, booking);
    // Shared between the editor's callback and the save handler; it starts as the booking's
    // current answers.
    auto answers = std::make_shared<BookingFieldValues>(booking.fields);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingFieldsCancel"_s);
    auto *save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled);
    save->setObjectName(u"bookingFieldsSave"_s);
    // With no fields, save stays disabled and the body is a hint instead of an editor.
    save->setEnabled(!fields.isEmpty());
    QWidget *body = nullptr;
    BookingFieldsEditor *editor = nullptr;
    if (fields.isEmpty()) {
        body = new BookingHint(u"這項服務沒有設定要詢問的欄位。可到「預約表單欄位」新增欄位，並在服務中選擇要詢問哪些。"_s);
    } else {
        editor = new BookingFieldsEditor(fields, booking.fields,
                                         [answers](const BookingFieldValues &v) { *answers = v; });
        body = editor;
    }
    auto *frame = new BookingDialogFrame(u"修改預約資料"_s, {body},
                                         {.subtitle = booking.customerName + u"・"_s + booking.serviceName,
                                          .actions = {cancel, save},
                                          .maxWidth = 560,
                                          .icon = kit::Icon::form},
                                         context);
    frame->setObjectName(u"bookingFieldsDialog"_s);
    // Holds the inline error currently shown, so each new attempt deletes the previous one first.
    auto error = std::make_shared<QPointer<BookingInlineError>>();
    // finished reads this, so done gets true only after a successful save.
    auto saved = std::make_shared<bool>(false);
    QObject::connect(frame, &BookingDialogFrame::finished, frame, [saved, done](int) {
        if (done)
            done(*saved);
    });
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { frame->requestClose(); });
    QPointer<core::BookingData> data(store);
    QObject::connect(save, &QAbstractButton::clicked, frame,
                     [frame, editor, save, cancel, answers, error, saved, data, booking, onSaved] {
                         // editor is null when there are no fields; the busy check stops a second
                         // submit while one is running.
                         if (!editor || !data || frame->busy())
                             return;
                         // On invalid input the dialog stays open with the messages shown.
                         if (!editor->validate())
                             return;
                         frame->setBusy(true);
                         save->setEnabled(false);
                         cancel->setEnabled(false);
                         editor->setEnabled(false);
                         delete error->data();
                         // The same cleaned values go to the store and to onSaved.
                         const BookingFieldValues clean = answers->cleaned();
                         QPointer<BookingDialogFrame> open(frame);
                         data->updateBookingFields(
                             booking, clean, frame,
                             [open, editor, save, cancel, error, saved, clean, onSaved](
                                 const core::ApiResult<std::optional<models::Booking>> &r) {
                                 // If the dialog closed before the reply arrived, the reply is
                                 // ignored.
                                 if (!open)
                                     return;
                                 open->setBusy(false);
                                 if (r.ok()) {
                                     *saved = true;
                                     if (onSaved)
                                         onSaved(r.value(), clean);
                                     // done(1) closes the dialog, and its finished signal then
                                     // calls done(true).
                                     open->done(1);
                                     return;
                                 }
                                 // After a failure the controls are re-enabled so the user can
                                 // correct the input and retry.
                                 save->setEnabled(true);
                                 cancel->setEnabled(true);
                                 editor->setEnabled(true);
                                 *error = new BookingInlineError(bookingErrorText(r.error()));
                                 open->addBody(error->data());
                             });
                     });
    frame->open();
}

} // namespace booking
