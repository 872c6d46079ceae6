/*
 * Shows one customer in a stacked widget that switches between a skeleton, the loaded record and
 * an error page with a retry button. load() tags each request with the customer id and a round
 * number, so answers for another customer or an older request are dropped. seed() then loads the
 * record into an EditorForm, which keeps name, phone, email, birthday, note and custom fields as a
 * draft saved through startSave(). Tags and the block switch skip the draft: quick() applies the
 * change at once, sends it, and on failure undoes only its own change. renderRecord() repaints
 * everything taken from m_detail, while arrangeInputs() and placeHeader() redo the input grid and
 * header position on resize and show.
 */
#include "features/customers/public/customer_detail.h"
#include "features/customers/public/customer_dialogs.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/paths.h"
#include "core/workspace_controller.h"
#include "features/customers/customer_booking_list.h"
#include "features/customers/customer_detail_header.h"
#include "features/customers/customer_detail_parts.h"
#include "features/customers/customer_fields_editor.h"
#include "features/shared/customer_views.h"
#include "features/customers/data/customer_birthday.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/unsaved_bar.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace widgets {

namespace {
// Height bounds for the note editor, in text lines. With a line spacing of 20 px the editor stays
// between 40 and 120 px, plus the large spacing for its padding.
constexpr int kNoteMinLines = 2;
constexpr int kNoteMaxLines = 6;
} // namespace

// Order matters: the skeleton is added to the stack first, the loaded page next, and bindForm()
// runs only once every input it binds exists.
CustomerDetailView::CustomerDetailView(core::WorkspaceController *ws, core::CustomerApi customers, qint64 customerId,
                                       kit::Icon closeIcon, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_customers(customers), m_customerId(customerId), m_closeIcon(closeIcon)
{
    setObjectName(u"customerDetail"_s);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);
    buildSkeleton();

    m_loaded = new QWidget(m_stack);
    m_loadedCol = new QVBoxLayout(m_loaded);
    m_loadedCol->setContentsMargins(0, 0, 0, 0);
    m_loadedCol->setSpacing(0);
    m_stack->addWidget(m_loaded);
    buildHeader();
    buildBody();
    m_loadedCol->addWidget(m_header);
    m_loadedCol->addWidget(m_scroll, 1);

    // The bar is handed to the form in bindForm(), and the form decides when it shows.
    m_bar = new kit::UnsavedBar(u"有尚未儲存的變更"_s, u"儲存"_s, this);
    m_bar->setObjectName(u"customerUnsavedBar"_s);
    m_bar->setSaveToolTip(core::kbd(u"⌘S"_s));
    bindForm();

    // renderRecord() dereferences m_detail, so a theme change before the record arrives repaints
    // nothing.
    theme::whenThemeChanges(this, [this] {
        if (m_detail)
            renderRecord();
    });
    // With no record and no error this shows the skeleton; load() then marks loading and renders
    // again.
    render();
    load();
    loadForm();
    core::CustomerTagStore::instance().load(m_customers);
}

CustomerDetailView::~CustomerDetailView() = default;

// Before the record: a close button over a skeleton.
void CustomerDetailView::buildSkeleton()
{
    m_skeleton = new QWidget(m_stack);
    auto *col = new QVBoxLayout(m_skeleton);
    col->setContentsMargins(theme::insets(theme::space::lg));
    col->setSpacing(theme::space::md);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    // closeButton() returns this button until a record has loaded; after that it returns the
    // header's.
    m_topClose = new kit::IconButton(m_closeIcon, u"關閉"_s, m_skeleton);
    connect(m_topClose, &QAbstractButton::clicked, this, &CustomerDetailView::closeRequested);
    top->addWidget(m_topClose);
    col->addLayout(top);
    // The skeleton row is as tall as the header avatar plus a small gap.
    col->addWidget(new kit::SkeletonList(1, true, CustomerDetailHeader::kAvatar + theme::space::sm, QMargins(), m_skeleton));
    col->addWidget(new kit::SkeletonCard(2, std::nullopt, m_skeleton));
    col->addWidget(new kit::SkeletonCard(4, std::nullopt, m_skeleton));
    col->addStretch(1);
    m_stack->addWidget(m_skeleton);
}

void CustomerDetailView::buildHeader()
{
    // The host bundles the callbacks the header's merge and delete flows use; after one of them,
    // reload() fetches the record again.
    CustomerFlowHost host;
    host.pane = this;
    host.customers = m_customers;
    host.onDeleted = [this](qint64 id) { Q_EMIT deleted(id); };
    host.onOpenCustomer = [this](qint64 id) { Q_EMIT openCustomerRequested(id); };
    host.reload = [this] { reload(); };
    // The header gets a getter, not a customer, so its menu actions read m_detail when clicked and
    // get nullptr before the record has loaded.
    m_header = new CustomerDetailHeader(m_ws, m_closeIcon, host,
                                        [this] { return m_detail ? &m_detail->customer : nullptr; }, m_loaded);
    connect(m_header, &CustomerDetailHeader::closeRequested, this, &CustomerDetailView::closeRequested);
    connect(m_header, &CustomerDetailHeader::messageRequested, this, &CustomerDetailView::message);
    // m_customerId is read at click time, so after setCustomerId() the button books for the
    // customer now shown.
    connect(m_header, &CustomerDetailHeader::newBookingRequested, this,
            [this] { newBookingForCustomer(m_ws, m_customerId); });
}

void CustomerDetailView::buildBody()
{
    m_scroll = new kit::ScrollArea(m_loaded);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::xxl);
    m_body->setSpacing(theme::space::md);
    static_cast<kit::ScrollArea *>(m_scroll)->setContent(m_content);

    m_stats = new CustomerStatsGrid(false, m_content);
    m_body->addWidget(m_stats);
    m_body->addWidget(detailSection(u"基本資料"_s, kit::Icon::person, buildBasic(m_content)));

    m_fields = new CustomerFieldsEditor(m_content);
    // The owner is set again in setCustomerId() whenever the pane switches customers.
    m_fields->setOwner(m_customerId);
    // The section's visibility is set later from hasInputs(), once the field definitions or values
    // arrive.
    m_fieldsSection = detailSection(u"自訂欄位"_s, kit::Icon::form, m_fields,
                                    u"來自「預約表單欄位」中設定為「存到顧客資料」的欄位；顧客在 LINE 預約時填寫的答案會自動存到這裡。"_s);
    m_body->addWidget(m_fieldsSection);

    m_tags = new CustomerTagsEditor(m_content);
    // Tag edits go straight to setTags(), which saves at once; they never enter the draft.
    connect(m_tags, &CustomerTagsEditor::tagsChanged, this, &CustomerDetailView::setTags);
    m_body->addWidget(detailSection(u"標籤"_s, kit::Icon::layers, m_tags));

    m_bookings = new CustomerBookingList(m_content);
    connect(m_bookings, &CustomerBookingList::openRequested, this,
            [this](qint64 bookingId) { openBookingFromCustomer(m_ws, bookingId); });
    // rebuildBookings() shows this note only when the list holds at least kBookingsShownMax
    // bookings.
    m_bookingsNote = new kit::Text(u"顯示最近 50 筆"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_bookingsSection = detailSection(u"預約"_s, kit::Icon::eventNote, m_bookings, {}, m_bookingsNote);
    m_body->addWidget(m_bookingsSection);

    // renderRecord() empties this column and puts a fresh copy field in it on every repaint.
    auto *lineBox = new QWidget(m_content);
    m_lineCol = new QVBoxLayout(lineBox);
    m_lineCol->setContentsMargins(0, 0, 0, 0);
    m_lineSection = detailSection(u"LINE userId"_s, kit::Icon::badge, lineBox);
    m_body->addWidget(m_lineSection);

    buildBlock(m_content);

    // Empty until renderRecord() fills in the created and updated times.
    m_footer = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_content);
    m_body->addWidget(m_footer);
    m_body->addStretch(1);
}

// Name, phone, e-mail and birthday (two a row when there is room), the note.
QWidget *CustomerDetailView::buildBasic(QWidget *content)
{
    auto *basic = new QWidget(content);
    auto *basicCol = new QVBoxLayout(basic);
    basicCol->setContentsMargins(0, 0, 0, 0);
    basicCol->setSpacing(theme::space::md);
    m_inputs = new QWidget(basic);
    // The grid starts empty; arrangeInputs() places the labelled boxes in it.
    new QGridLayout(m_inputs);
    m_inputs->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout *>(m_inputs->layout())->setSpacing(theme::space::md);
    m_name = new kit::TextField;
    m_name->setObjectName(u"customerNameField"_s);
    // A name from outside (a LINE display name) may be longer: it shows
    // whole and stays as it is unless the member edits it.
    m_name->setMaxLetters(kNameMax);
    m_phone = new kit::TextField;
    m_phone->setObjectName(u"customerPhoneField"_s);
    // Accepts only digits, plus, hyphen, parentheses, space and hash, in any order and any count,
    // including none: "+886 (2) 1234-5678" passes, while any letter is refused as it is typed.
    m_phone->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9+\\-() #]*"_s), m_phone->editor()));
    m_phone->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = new kit::TextField;
    m_email->setObjectName(u"customerEmailField"_s);
    m_email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_birthday = new kit::TextField;
    m_birthday->setObjectName(u"customerBirthdayField"_s);
    m_birthday->setPlaceholder(u"YYYY-MM-DD 或 MM-DD"_s);
    m_birthdayErrorLabel = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error);
    m_birthdayErrorLabel->setWrapping(true);
    m_birthdayErrorLabel->hide();
    // arrangeInputs() collects m_inputs' child widgets in child order, so these four calls fix the
    // grid order: name, phone, email, birthday.
    labelledInput(u"姓名"_s, m_name, nullptr, m_inputs);
    labelledInput(u"電話"_s, m_phone, nullptr, m_inputs);
    labelledInput(u"Email"_s, m_email, nullptr, m_inputs);
    auto *pick = new kit::IconButton(kit::Icon::event, u"選擇日期"_s, nullptr, theme::size::iconSmall);
    pick->setObjectName(u"birthdayPick"_s);
    pick->setBoxSize(theme::size::iconButton - 8);
    connect(pick, &QAbstractButton::clicked, this, &CustomerDetailView::pickBirthday);
    m_birthday->addTrailingWidget(pick);
    labelledInput(u"生日"_s, m_birthday, m_birthdayErrorLabel, m_inputs);
    basicCol->addWidget(m_inputs);

    m_note = new QPlainTextEdit;
    m_note->setObjectName(u"customerNoteField"_s);
    m_note->setPlaceholderText(u"例如：偏好週末、對某成分過敏…"_s);
    // The line spacing comes from the editor's own font, so the height bounds follow its text
    // size.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(line * kNoteMinLines + theme::space::lg);
    m_note->setMaximumHeight(line * kNoteMaxLines + theme::space::lg);
    // The stylesheet holds the colours as literal names, so it is rebuilt whenever the theme
    // changes instead of being set once.
    const auto styleNote = [this] {
        const theme::ColorScheme &scheme = theme::AppTheme::scheme();
        m_note->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: %2px; padding: 6px 8px;"
                              u" background: %3; color: %4; } QPlainTextEdit:focus { border: 2px solid %5; }"_s
                                  .arg(scheme.outlineVariant.name())
                                  .arg(theme::radius::control)
                                  .arg(scheme.surface.name(), scheme.onSurface.name(), scheme.primary.name()));
    };
    styleNote();
    theme::whenThemeChanges(m_note, styleNote);
    m_noteCounter = new kit::Text(u"0/%1"_s.arg(kNoteMax), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_noteCounter->setAlignment(Qt::AlignRight);
    // Before the form hears the change: typing stops at the limit; a longer
    // note from the record stays whole and can only be shortened.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_note->toPlainText();
        // Only growth past the limit is refused. If the text shown before was already over
        // kNoteMax (a long note from the record), it is put back whole; otherwise the new text is
        // cut to kNoteMax. Deleting from an over-limit note passes, because its size does not
        // grow.
        if (text.size() > kNoteMax && text.size() > m_noteShown.size()) {
            // The blocker keeps setPlainText() from re-entering this handler.
            const QSignalBlocker quiet(m_note);
            m_note->setPlainText(m_noteShown.size() > kNoteMax ? m_noteShown : text.left(kNoteMax));
            m_note->moveCursor(QTextCursor::End);
        }
        // m_noteShown is the last accepted text, the baseline the next edit is measured against.
        m_noteShown = m_note->toPlainText();
        m_noteCounter->setText(u"%1/%2"_s.arg(m_note->toPlainText().size()).arg(kNoteMax));
    });
    basicCol->addWidget(labelledInput(u"備註"_s, m_note, m_noteCounter, basic));
    return basic;
}

// The block switch in its tinted box.
void CustomerDetailView::buildBlock(QWidget *content)
{
    m_blockBox = new TintBox(content);
    auto *blockRow = new QHBoxLayout(m_blockBox);
    blockRow->setContentsMargins(theme::insets(theme::space::md));
    auto *blockText = new QVBoxLayout;
    blockText->setSpacing(theme::space::xxs);
    auto *blockTitle = new kit::Text(u"封鎖這位顧客"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, m_blockBox);
    // Same style, drawn at weight 600.
    blockTitle->setTextStyle(theme::TextStyle::titleSmall, 0, 600);
    blockText->addWidget(blockTitle);
    m_blockExplain = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_blockBox);
    m_blockExplain->setWrapping(true);
    blockText->addWidget(m_blockExplain);
    blockRow->addLayout(blockText, 1);
    m_block = new kit::ToggleSwitch(false, m_blockBox);
    m_block->setObjectName(u"customerBlockSwitch"_s);
    m_block->setAccessibleName(u"封鎖這位顧客"_s);
    // Before load there is no record to snap back to, and setBlocked() returns without doing
    // anything.
    connect(m_block, &QAbstractButton::clicked, this, [this](bool on) {
        // The switch follows the record; a confirmed change moves it.
        if (m_detail) {
            const QSignalBlocker quiet(m_block);
            m_block->setChecked(m_detail->customer.blocked);
        }
        setBlocked(on);
    });
    blockRow->addWidget(m_block, 0, Qt::AlignVCenter);
    m_body->addWidget(detailSection(u"封鎖"_s, kit::Icon::block, m_blockBox));
}

// The profile and the custom fields are the draft; tags and the block switch
// save at once and stay out of it.
void CustomerDetailView::bindForm()
{
    // save returns whether a request was actually sent. valid always passes, so the form always
    // calls save. revert clears the birthday refusal and repaints from the held record.
    m_form = new kit::EditorForm(this, {.save = [this] { return startSave(); },
                                        // The checks run when a save starts; their errors show after.
                                        .valid = [] { return true; },
                                        .revert = [this] {
                                            m_birthdayRefused = false;
                                            if (m_detail)
                                                renderRecord();
                                        }});
    // add() returns the form's field; the pointers are kept for seed(), saveChanges() and
    // startSave().
    m_boundName = &m_form->add(shownTextOf(m_name));
    m_boundPhone = &m_form->add(shownTextOf(m_phone));
    m_boundEmail = &m_form->add(shownTextOf(m_email));
    m_boundBirthday = &m_form->add(shownTextOf(m_birthday));
    // The error shows only after a save was refused for the birthday, and it clears as soon as the
    // typed text passes checkBirthday() or the record is gone.
    m_boundBirthday->check(
        [this](const ShownText &typed) -> std::optional<QString> {
            if (!m_birthdayRefused || !m_detail || mc::checkBirthday(typed.text, m_detail->customer.birthday))
                return std::nullopt;
            return mc::birthdayErrorText();
        },
        kit::errorPlace(m_birthdayErrorLabel, m_birthday));
    // The writer skips text that is already shown, so the cursor is left alone. It sets
    // m_noteShown before setPlainText() so that the length guard takes the loaded text as accepted
    // and an over-limit note from the record stays whole.
    m_boundNote = &m_form->add(kit::FieldWidget<ShownText>{
        m_note, [this] { return ShownText{m_note->toPlainText()}; },
        [this](const ShownText &v) {
            if (m_note->toPlainText() == v.text)
                return;
            m_noteShown = v.text;
            m_note->setPlainText(v.text);
        },
        [this](QObject *ctx, std::function<void()> changed) {
            connect(m_note, &QPlainTextEdit::textChanged, ctx, std::move(changed));
        }});
    // Writing values also updates the section's visibility, because the values can change whether
    // the editor has inputs.
    m_boundFields = &m_form->add(kit::FieldWidget<mc::CustomerFieldValues>{
        m_fields, [this] { return m_fields->values(); },
        [this](const mc::CustomerFieldValues &v) {
            m_fields->setValues(v);
            m_fieldsSection->setVisible(m_fields->hasInputs());
        },
        [this](QObject *ctx, std::function<void()> changed) {
            connect(m_fields, &CustomerFieldsEditor::edited, ctx, std::move(changed));
        }});
    m_form->setBar(m_bar);
}

// Switching to the same id does nothing. Otherwise the record is dropped, any save in flight is
// marked finished and unsuccessful, and an empty customer is seeded with no previous record, so
// every field and its baseline go blank before the new load starts.
void CustomerDetailView::setCustomerId(qint64 id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    m_fields->setOwner(id);
    m_detail.reset();
    // The save under way was for the other customer; its answer is dropped.
    m_form->finished(false);
    seed(mc::Customer{}, std::nullopt);
    load();
}

void CustomerDetailView::reload()
{
    load();
}

// Each call bumps m_loadRound. If load A gets round 5 and a reload then gets round 6, the answer
// for round 5 fails the check and is ignored. loaded() is emitted on success and on failure alike.
void CustomerDetailView::load()
{
    const qint64 id = m_customerId;
    const quint64 round = ++m_loadRound;
    m_loading = true;
    m_error.reset();
    render();
    m_customers.get(id, this, [this, id, round](const core::ApiResult<mc::CustomerDetail> &r) {
        if (id != m_customerId || round != m_loadRound)
            return;
        m_loading = false;
        if (r.ok()) {
            // Taken before m_detail is overwritten. On a first load it is empty, so seed()
            // replaces everything; on a reload it lets seed() keep what the member typed.
            const std::optional<mc::Customer> previous =
                m_detail ? std::optional(m_detail->customer) : std::nullopt;
            m_detail = r.value();
            seed(m_detail->customer, previous);
            rebuildBookings();
        } else {
            m_error = r.error();
        }
        render();
        Q_EMIT loaded();
    });
}

// A failed request is ignored, and the earlier definitions and blockedMode stay. The record is
// repainted because the block explanation depends on blockedMode.
void CustomerDetailView::loadForm()
{
    m_customers.formFields(this, [this](const core::ApiResult<core::CustomerApi::FormFields> &r) {
        if (!r.ok())
            return;
        m_formFields = r.value().fields;
        m_blockedMode = r.value().blockedMode;
        m_fields->setDefinitions(m_formFields);
        m_fieldsSection->setVisible(m_fields->hasInputs());
        if (m_detail)
            renderRecord();
    });
}

void CustomerDetailView::seed(const mc::Customer &c, const std::optional<mc::Customer> &previous)
{
    // A quiet reload keeps what the member typed: a field takes the new
    // value only while it still shows the old one.
    const auto take = [&previous](kit::Field<ShownText> *field, const QString &now) {
        // load() sets both value and baseline; rebase() moves only the baseline and leaves the
        // typed value as it is.
        if (!previous || !field->dirty())
            field->load({now});
        else
            field->rebase({now});
    };
    take(m_boundName, c.name);
    take(m_boundPhone, c.phone);
    take(m_boundEmail, c.email);
    take(m_boundBirthday, c.birthday);
    take(m_boundNote, c.note);
    // A fresh seed also clears the birthday refusal. A reload keeps it, so an error already shown
    // stays.
    if (!previous) {
        m_birthdayRefused = false;
        m_boundFields->load(c.fieldValues());
    } else {
        // The values shown now are passed through follow() with the old and new record values,
        // then shown, and the baseline moves to the new record.
        mc::CustomerFieldValues kept = m_boundFields->value();
        kept.follow(previous->fieldValues(), c.fieldValues());
        m_boundFields->show(kept);
        m_boundFields->rebase(c.fieldValues());
    }
    // Runs once, after every field has its new value.
    m_form->update();
}

void CustomerDetailView::revert()
{
    if (m_detail)
        m_form->revert();
}

// Does nothing before load. Used by saved() and by quick(), both for the change made locally and
// for the server's answer. changed() reports the new customer to listeners.
void CustomerDetailView::apply(const mc::Customer &c)
{
    if (!m_detail)
        return;
    m_detail = m_detail->withCustomer(c);
    renderRecord();
    m_form->update();
    Q_EMIT changed(c);
}

// False before load, even though seed() has already put an empty customer into the form.
bool CustomerDetailView::dirty() const
{
    return m_detail && m_form->dirty();
}

bool CustomerDetailView::saving() const
{
    return m_form->saving();
}

const mc::CustomerFieldValues &CustomerDetailView::fieldValues() const
{
    return m_boundFields->value();
}

QString CustomerDetailView::birthdayError() const
{
    return m_boundBirthday->error().value_or(QString());
}

// Requires m_detail. Each input, trimmed by the caller, is compared with the trimmed held value: a
// held name "Amy " and an input "Amy" count as equal, so no name is sent. The birthday arrives
// already checked by checkBirthday(). Custom fields go as one whole set whenever any value
// differs.
mc::Customer::Changes CustomerDetailView::saveChanges(const QString &birthday) const
{
    // Only what was changed here: a field another console saved meanwhile
    // stays as the Worker holds it.
    const mc::Customer &held = m_detail->customer;
    mc::Customer::Changes changes;
    const auto changed = [](std::optional<QString> &out, const QString &now, const QString &was) {
        if (now != was.trimmed())
            out = now;
    };
    changed(changes.name, m_boundName->value().trimmed(), held.name);
    changed(changes.phone, m_boundPhone->value().trimmed(), held.phone);
    changed(changes.email, m_boundEmail->value().trimmed(), held.email);
    changed(changes.birthday, birthday, held.birthday);
    changed(changes.note, m_boundNote->value().trimmed(), held.note);
    if (!(m_boundFields->value() == held.fieldValues()))
        changes.fields = m_boundFields->value();
    return changes;
}

void CustomerDetailView::save()
{
    m_form->save();
}

// Returns false, and sends nothing, when no record has loaded, when the birthday fails
// checkBirthday() (which sets m_birthdayRefused so the check shows its error), or when the email
// fails the pattern. True means a request is in flight and the form waits for finished().
bool CustomerDetailView::startSave()
{
    if (!m_detail)
        return false;
    const mc::Customer held = m_detail->customer;
    const std::optional<QString> birthday = mc::checkBirthday(m_boundBirthday->value().text, held.birthday);
    if (!birthday) {
        m_birthdayRefused = true;
        return false;
    }
    const QString email = m_boundEmail->value().trimmed();
    static const QRegularExpression emailRe(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    if (!email.isEmpty() && !emailRe.match(email).hasMatch()) {
        showCustomerSnack(this, u"Email 格式不正確"_s, true);
        return false;
    }
    m_birthdayRefused = false;
    const mc::Customer::Changes changes = saveChanges(*birthday);
    const qint64 id = m_customerId;
    // held and changes are captured so that an answer without a customer can be rebuilt locally.
    m_customers.update(id, changes, this, [this, id, held, changes](const core::ApiResult<mc::Customer> &r) {
        // setCustomerId() has already finished the form, so an answer for the previous customer is
        // dropped.
        if (id != m_customerId)
            return;
        m_form->finished(r.ok());
        if (r.ok()) {
            // An older Worker answers without the customer: what was sent is
            // what it now holds.
            saved(r.value().id == 0 ? held.copyWith(changes) : r.value());
        } else {
            showCustomerSnack(this, u"儲存失敗："_s + core::customerErrorText(r.error()), true);
        }
        m_form->update();
        Q_EMIT saveFinished();
    });
    return true;
}

// Seeding with no previous record resets every field and its baseline to the saved customer. Text
// typed while the save was running is replaced.
void CustomerDetailView::saved(const mc::Customer &c)
{
    seed(c, std::nullopt);
    apply(c);
    showCustomerSnack(this, u"已儲存顧客資料"_s);
}

// Applies the change locally before the request goes out. kept is the customer as it was before
// this change and is what undo restores from. An answer with id 0 keeps the local copy.
void CustomerDetailView::quick(const mc::Customer::Changes &changes, const QString &notice,
                               std::function<void(mc::Customer &, const mc::Customer &)> undo)
{
    if (!m_detail)
        return;
    const mc::Customer kept = m_detail->customer;
    apply(kept.copyWith(changes));
    const qint64 id = m_customerId;
    m_customers.update(id, changes, this, [this, id, kept, notice, undo](const core::ApiResult<mc::Customer> &r) {
        if (id != m_customerId || !m_detail)
            return;
        if (r.ok()) {
            if (r.value().id != 0)
                apply(r.value());
            showCustomerSnack(this, notice);
        } else {
            // Only this update's own change goes back: another quick update
            // that went through meanwhile stays.
            mc::Customer now = m_detail->customer;
            undo(now, kept);
            apply(now);
            showCustomerSnack(this, u"儲存失敗："_s + core::customerErrorText(r.error()), true);
        }
        Q_EMIT saveFinished();
    });
}

void CustomerDetailView::setTags(const QStringList &tags)
{
    if (!m_detail)
        return;
    // The old tags come back only while the record still holds exactly the tags this call set.
    quick({.tags = tags}, u"已更新標籤"_s, [tags](mc::Customer &now, const mc::Customer &kept) {
        if (now.tags == tags)
            now.tags = kept.tags;
    });
    // Runs whether or not the update later succeeds.
    core::CustomerTagStore::instance().remember(tags);
}
// Unblocking goes through at once; blocking waits for the confirmation dialog. The id check stops
// a confirmation from landing on a different customer after the pane has switched.
void CustomerDetailView::setBlocked(bool blocked)
{
    if (!m_detail)
        return;
    if (!blocked) {
        blockNow(false);
        return;
    }
    const qint64 id = m_customerId;
    confirmBlockCustomer(window(), m_detail->customer.label(), blockedExplain(), this, [this, id] {
        if (id == m_customerId)
            blockNow(true);
    });
}

void CustomerDetailView::blockNow(bool blocked)
{
    if (!m_detail)
        return;
    quick({.blocked = blocked}, blocked ? u"已封鎖這位顧客"_s : u"已解除封鎖"_s,
          [blocked](mc::Customer &now, const mc::Customer &kept) {
              if (now.blocked == blocked)
                  now.blocked = kept.blocked;
          });
}

// A typed full date (a normalized form of 10 characters) opens the picker on that date, clamped
// between 1920-01-01 and today. A month-day birthday, or text that does not normalize, falls back
// to January 1 of the year 30 years before today's year, clamped the same way.
QDate CustomerDetailView::birthdayPickerStart(const QString &typed, const QDate &today)
{
    const QDate first(1920, 1, 1);
    const std::optional<QString> norm = mc::normBirthday(typed);
    if (norm && norm->size() == 10) {
        const QDate d = QDate::fromString(*norm, u"yyyy-MM-dd"_s);
        if (d.isValid())
            return std::clamp(d, first, today);
    }
    return std::clamp(QDate(today.year() - 30, 1, 1), first, today);
}

void CustomerDetailView::pickBirthday()
{
    const QDate today = QDate::currentDate();
    kit::DatePickerOptions o;
    o.help = u"選擇生日"_s;
    o.initial = birthdayPickerStart(m_birthday->text(), today);
    o.first = QDate(1920, 1, 1);
    o.last = today;
    o.today = today;
    const qint64 id = m_customerId;
    // The QPointer covers the view being destroyed before the picker answers; the id check drops a
    // pick made for another customer.
    kit::pickDate(this, o, [self = QPointer<CustomerDetailView>(this), id](std::optional<QDate> day) {
        if (self && day && id == self->m_customerId)
            self->m_birthday->setText(day->toString(u"yyyy-MM-dd"_s));
    });
}

// Does nothing without a LINE link. When there is no conversation yet, a notice explains why.
// Otherwise it asks for the conversation to open and navigates to the inbox.
void CustomerDetailView::message()
{
    if (!m_detail || !m_detail->customer.hasLine())
        return;
    if (!m_detail->conversationId) {
        showCustomerSnack(this, u"這位顧客還沒有和官方帳號對話過，等他傳訊息後才能回覆"_s);
        return;
    }
    core::OpenRequest::conversation().request(shopOf(m_ws), *m_detail->conversationId);
    core::AppNav::go(u"inbox.all"_s);
}

QString CustomerDetailView::blockedExplain() const
{
    // blockedMode "deny" gets the refusal text; any other value, including none loaded yet, gets
    // the pending-review text.
    return m_blockedMode == u"deny"_s
               ? u"封鎖後，這位顧客從 LINE 預約時會被拒絕，並請他直接與店家聯繫；也不會收到群發訊息。仍可以在收件匣和他對話。"_s
               : u"封鎖後，這位顧客從 LINE 預約會改為「待確認」，由你決定是否接受；也不會收到群發訊息。仍可以在收件匣和他對話。"_s;
}

void CustomerDetailView::rebuildBookings()
{
    m_bookings->setDetail(m_detail ? &*m_detail : nullptr);
    if (m_detail)
        m_bookingsNote->setVisible(m_detail->bookings.size() >= kBookingsShownMax);
}

// Shows one of three pages: the record when it exists, the skeleton while loading or when no error
// is known, and otherwise the error page. The error page is rebuilt on every call, so the old one
// is deleted first.
void CustomerDetailView::render()
{
    if (m_detail) {
        m_stack->setCurrentWidget(m_loaded);
        renderRecord();
        return;
    }
    if (m_loading || !m_error) {
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    delete m_failed;
    m_failed = new QWidget(m_stack);
    auto *col = new QVBoxLayout(m_failed);
    col->setContentsMargins(theme::insets(theme::space::lg));
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new kit::IconButton(m_closeIcon, u"關閉"_s, m_failed);
    connect(close, &QAbstractButton::clicked, this, &CustomerDetailView::closeRequested);
    top->addWidget(close);
    col->addLayout(top);
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
    retry->setObjectName(u"detailRetry"_s);
    connect(retry, &QAbstractButton::clicked, this, &CustomerDetailView::load);
    col->addWidget(new kit::EmptyState(kit::Icon::person, u"無法載入顧客資料"_s, core::customerErrorText(*m_error),
                                       kit::EmptyState::Options{.action = retry, .compact = true}, m_failed),
                   1);
    m_stack->addWidget(m_failed);
    m_stack->setCurrentWidget(m_failed);
    // The error page has no draft, so the unsaved bar is hidden.
    m_bar->setShown(false);
}

// Requires m_detail. It is called after load, saves, quick updates, theme changes and form
// definition changes.
void CustomerDetailView::renderRecord()
{
    const mc::Customer &c = m_detail->customer;
    m_header->setCustomer(c);
    m_stats->setCustomer(c);
    m_tags->setTags(c.tags);
    {
        // Keeps the switch's signals quiet while it is set to follow the record.
        const QSignalBlocker quiet(m_block);
        m_block->setChecked(c.blocked);
    }
    m_blockBox->setDanger(c.blocked);
    m_blockExplain->setText(blockedExplain());
    // Removes and deletes the previous copy field before a new one is added.
    while (QLayoutItem *item = m_lineCol->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_lineSection->setVisible(c.hasLine());
    if (c.hasLine()) {
        auto *copy = new kit::CopyField(c.lineUserId, u"LINE userId"_s, m_lineCol->parentWidget());
        m_lineCol->addWidget(copy);
    }
    m_footer->setText(u"建立於 "_s + kit::fmtDateTime(c.createdAt) + u" · 更新於 "_s + kit::fmtDateTime(c.updatedAt));
    m_stack->setCurrentWidget(m_loaded);
    arrangeInputs();
    placeHeader();
}

// Four boxes in two columns fill rows 0 and 1, two boxes each; in one column they fill rows 0 to
// 3. The grid is rebuilt only when the column count changes or when the grid does not yet hold
// every box.
void CustomerDetailView::arrangeInputs()
{
    auto *grid = static_cast<QGridLayout *>(m_inputs->layout());
    QList<QWidget *> boxes;
    for (QObject *o : m_inputs->children())
        if (auto *w = qobject_cast<QWidget *>(o))
            boxes << w;
    // The section's width follows the pane's (its margins and a scroll bar
    // less); the inputs' own width lags a layout pass behind.
    const int section = width() - 2 * theme::space::lg - m_scroll->verticalScrollBar()->sizeHint().width();
    const int columns = section >= kTwoInputsFrom ? 2 : 1;
    if (grid->count() == boxes.size() && m_inputColumns == columns)
        return;
    m_inputColumns = columns;
    while (QLayoutItem *item = grid->takeAt(0))
        delete item;
    for (int i = 0; i < boxes.size(); ++i)
        grid->addWidget(boxes.at(i), i / columns, i % columns, Qt::AlignTop);
    // In one-column mode the second column gets no stretch, so it takes no space.
    for (int c = 0; c < 2; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
}

bool CustomerDetailView::headerFixed() const
{
    return !m_headerInScroll;
}

// A window at least kFixedHeaderFrom tall, or no window at all, keeps the header fixed above the
// scroll area; a shorter window puts it first inside the scrolled body. setParent() hides a
// widget, so show() is needed after every move.
void CustomerDetailView::placeHeader()
{
    const QWidget *w = window();
    const bool fixed = !w || w->height() >= kFixedHeaderFrom;
    if (fixed == !m_headerInScroll && m_header->parentWidget())
        return;
    if (fixed) {
        m_body->removeWidget(m_header);
        m_header->setParent(m_loaded);
        m_loadedCol->insertWidget(0, m_header);
    } else {
        m_loadedCol->removeWidget(m_header);
        m_header->setParent(m_body->parentWidget());
        m_body->insertWidget(0, m_header);
    }
    m_header->show();
    m_headerInScroll = !fixed;
}

// The width and the window height can both change here, so both layouts are checked again.
void CustomerDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeInputs();
    placeHeader();
}

void CustomerDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    arrangeInputs();
    placeHeader();
}

QAbstractButton *CustomerDetailView::messageButton() const
{
    return m_header->messageButton();
}

// Before load the header is not shown, so the skeleton's close button is returned.
QAbstractButton *CustomerDetailView::closeButton() const
{
    return m_detail ? m_header->closeButton() : m_topClose;
}

QList<CustomerBookingTile *> CustomerDetailView::bookingTiles() const
{
    return m_bookings->tiles();
}

QWidget *CustomerDetailView::fieldInput(const QString &key) const
{
    return m_fields->input(key);
}

QStringList CustomerDetailView::pillLabels() const
{
    return m_header->pillLabels();
}

} // namespace widgets
