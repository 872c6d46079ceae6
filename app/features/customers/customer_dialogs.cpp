/*
 * Runs the customer add, merge and delete flows as dialogs. Each show function builds a form,
 * hands its cancel and confirm buttons to the dialog as actions, and calls `done` when the dialog
 * finishes, passing a shared optional that the form's success signal fills just before accepting,
 * so cancelling or closing reports an empty value. The forms keep their own busy and error state
 * and call the customer API asynchronously with the form as context. The merge form holds the
 * current customer, a search sequence number and the picked record, and refresh() redraws every
 * dependent widget from that state. Deleting asks first, tries without bookings, and on an in_use
 * reply asks again before removing with bookings.
 */
#include "features/customers/public/customer_dialogs.h"

#include "core/workspace_controller.h"
#include "features/customers/data/customer_birthday.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/field_frame.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/shared/customer_views.h"
#include "features/customers/roster_rows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::customers::Customer;

namespace widgets {

namespace {
constexpr int kCreateWidth = 480;
constexpr int kCreateBody = 460;
constexpr int kMergeWidth = 640;
constexpr int kMergeBody = 560;
constexpr int kConfirmWidth = 480;
constexpr double kFieldLabelSize = 14.5;
constexpr int kNoteLineMin = 2;
constexpr int kNoteLineMax = 4;
// One result row's height: the delegate's size hint, the empty line's minimum height and the
// per-row unit of the result list's height in refresh() all use it.
constexpr int kRowHeight = 56;
constexpr int kAvatar = 32;
constexpr int kSmallSpinner = 16;

QString errorWords(const core::ApiError &error)
{
    return core::customerErrorText(error);
}

// A labelled input of the dialog's form.
QWidget *labelled(const QString &label, QWidget *input, QWidget *parent, const QString &help = {})
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    col->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, box));
    input->setParent(box);
    col->addWidget(input);
    if (!help.isEmpty()) {
        auto *line = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        line->setWrapping(true);
        col->addWidget(line);
    }
    return box;
}

// The accent is a callable that reads the scheme's error colour each time it is called, rather
// than a colour fixed at creation.
kit::Button *dangerButton(const QString &text)
{
    auto *b = new kit::Button(text, kit::Button::Variant::filled);
    b->setAccent([] { return theme::AppTheme::scheme().error; });
    return b;
}

// A destructive question; `done` gets whether the confirming button was pressed.
void askDestructive(QWidget *context, const QString &title, kit::Icon icon, const QString &text,
                    const QString &confirmLabel, const QString &objectName, std::function<void(bool)> done)
{
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"confirmCancel"_s);
    auto *confirm = dangerButton(confirmLabel);
    confirm->setObjectName(u"confirmAccept"_s);
    auto *body = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    body->setWrapping(true);
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = kConfirmWidth;
    options.actions = {cancel, confirm};
    // The dialog is parented to the context's window, or to nothing when no context is given.
    auto *dialog = new kit::AppDialog(title, icon, body, options, context ? context->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Enter on a destructive question keeps what is there.
    dialog->setPrimaryAction(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // finished fires for accept, reject and closing the window alike, so `done` gets true only
    // when the confirm button accepted and false in every other case.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        done(result == QDialog::Accepted);
    });
    dialog->open();
}

// Joins up to three parts with " · ": the phone only when present, a LINE part (the display name,
// or a placeholder when bound without one, or an unbound note), and the visit count; a customer
// with no phone and no LINE and 3 visits gives just the unbound note and the visit part.
QString mergeSubline(const Customer &c)
{
    QStringList parts;
    if (!c.phone.isEmpty())
        parts << c.phone;
    if (c.hasLine())
        parts << u"LINE："_s + (c.displayName.isEmpty() ? u"已綁定"_s : c.displayName);
    else
        parts << u"未綁定 LINE"_s;
    parts << u"到店 "_s + QString::number(c.visitCount) + u" 次"_s;
    return parts.join(u" · "_s);
}

// A merge result: avatar, label, and phone · LINE · visits.
class MergeResultDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width 0 lets the list view stretch the row; the fixed height is what refresh() multiplies by
    // the row count.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, kRowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The static cast relies on this delegate being set only on a view whose model is a
        // CustomerRosterModel, as buildResults() does.
        const auto *model = static_cast<const CustomerRosterModel *>(index.model());
        const Customer &c = model->customers().at(index.row());
        const auto &scheme = theme::AppTheme::scheme();
        QPainter &p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const bool picked = index.data(CustomerRosterModel::SelectedRole).toBool();
        // Picked rows take the secondary container fill and keep it under the mouse; unpicked rows
        // get the hover fill only while hovered.
        if (picked || (option.state & QStyle::State_MouseOver)) {
            p.setPen(Qt::NoPen);
            p.setBrush(picked ? scheme.secondaryContainer : theme::AppTheme::tokens().hover);
            p.drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), theme::radius::tag, theme::radius::tag);
        }
        // Centres a 32-pixel circle on the row, one pixel lower: for a row from y 0 with height
        // 56, center().y() is 27, so the avatar spans 12 to 44.
        const QRectF avatar(r.left() + theme::space::sm, r.center().y() - kAvatar / 2.0 + 1, kAvatar, kAvatar);
        // The tint is keyed from the label, so the same label always draws in the same group
        // colour.
        const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(kit::ContactAvatar::tintKey(c.label()));
        p.setPen(Qt::NoPen);
        p.setBrush(tint.soft);
        p.drawEllipse(avatar);
        p.setPen(tint.color);
        p.setFont(theme::font(theme::TextStyle::titleMedium, kAvatar * 0.42, 600));
        p.drawText(avatar, Qt::AlignCenter, kit::firstLetter(c.label()));
        // Text starts after the avatar plus an md gap and stops an sm gap before the row's right
        // edge; both lines are elided to that width.
        const int left = int(avatar.right()) + theme::space::md;
        const int width = r.right() - left - theme::space::sm;
        const QFont title = theme::font(theme::TextStyle::bodyMedium, 0, 600);
        const QFont sub = theme::font(theme::TextStyle::bodySmall);
        const QColor ink = picked ? scheme.onSecondaryContainer : scheme.onSurface;
        p.setFont(title);
        p.setPen(ink);
        // The title line sits 8 pixels below the row top in a 20-pixel band, and the subline at 29
        // pixels in an 18-pixel band, together filling most of the 56-pixel row.
        p.drawText(QRect(left, r.top() + 8, width, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(title).elidedText(c.label(), Qt::ElideRight, width));
        p.setFont(sub);
        p.setPen(picked ? ink : scheme.onSurfaceVariant);
        p.drawText(QRect(left, r.top() + 29, width, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(sub).elidedText(mergeSubline(c), Qt::ElideRight, width));
        p.restore();
    }
};

// One of the two "which one stays" choices: a radio with a line under it.
QWidget *keepChoice(QRadioButton *radio, kit::Text *second, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    radio->setParent(box);
    radio->setFont(theme::font(theme::TextStyle::bodyMedium, 0, 600));
    col->addWidget(radio);
    second->setParent(box);
    // The explanation line is indented by xxl so it sits under the radio's text rather than under
    // its indicator.
    second->setContentsMargins(theme::space::xxl, 0, 0, 0);
    col->addWidget(second);
    return box;
}
} // namespace

FieldLabel::FieldLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // Plain text keeps label text from being read as rich text markup.
    setTextFormat(Qt::PlainText);
    setFont(theme::font(theme::TextStyle::titleSmall, kFieldLabelSize));
    setWordWrap(true);
}

bool canMergeCustomers(const core::WorkspaceController *ws)
{
    // A null controller means no merge permission.
    return ws && ws->can(u"customers.merge"_s);
}

// ---- adding

CreateCustomerForm::CreateCustomerForm(core::CustomerApi customers, QWidget *parent)
    : QWidget(parent), m_customers(customers)
{
    // The frame's padding leaves less than the body's 460 in a 480 dialog.
    setMaximumWidth(kCreateBody);
    // Existing comment above explains the width limit; the layout itself has no margins so the
    // dialog frame's padding is the only inset.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    auto *intro = new kit::Text(u"顧客在 LINE 加好友、傳訊息或預約時會自動建立；這裡用來登錄電話或現場來的客人。"_s,
                                theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    intro->setWrapping(true);
    col->addWidget(intro);

    m_name = new kit::TextField;
    m_name->setObjectName(u"createName"_s);
    col->addWidget(labelled(u"姓名"_s, m_name, this));
    m_phone = new kit::TextField;
    m_phone->setObjectName(u"createPhone"_s);
    m_phone->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The validator refuses keystrokes that would make the text fail the phone character pattern,
    // in addition to the input method hint.
    m_phone->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kPhoneCharacters)), m_phone));
    col->addWidget(labelled(u"電話"_s, m_phone, this, u"之後這支電話從 LINE 預約時，會自動配對到這位顧客"_s));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(theme::space::md);
    m_email = new kit::TextField;
    m_email->setObjectName(u"createEmail"_s);
    m_email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    pair->addWidget(labelled(u"Email"_s, m_email, this), 1);
    m_birthday = new kit::TextField;
    m_birthday->setObjectName(u"createBirthday"_s);
    m_birthday->setPlaceholder(u"YYYY-MM-DD 或 MM-DD"_s);
    pair->addWidget(labelled(u"生日"_s, m_birthday, this), 1);
    col->addLayout(pair);
    m_note = new QPlainTextEdit;
    m_note->setObjectName(u"createNote"_s);
    m_note->setTabChangesFocus(true);
    kit::styleTextArea(m_note);
    // The note grows between two and four lines of its own font, plus lg padding, before it
    // scrolls.
    const int line = QFontMetrics(m_note->font()).lineSpacing();
    m_note->setMinimumHeight(line * kNoteLineMin + theme::space::lg);
    m_note->setMaximumHeight(line * kNoteLineMax + theme::space::lg);
    col->addWidget(labelled(u"備註"_s, m_note, this));
    col->addWidget(new FieldLabel(u"標籤"_s, this));
    m_tagsEditor = new CustomerTagsEditor(this);
    m_tagsEditor->setObjectName(u"createTags"_s);
    // m_tags is the list save() sends, kept in step with the editor through this signal.
    connect(m_tagsEditor, &CustomerTagsEditor::tagsChanged, this, &CreateCustomerForm::setTags);
    col->addWidget(m_tagsEditor);
    // Starts hidden; setError shows it only for a non-empty message.
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_errorBox->setObjectName(u"createError"_s);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    // The buttons are made without a parent here; the show function places them through
    // cancelButton() and createButton() as the dialog's actions.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"createCancel"_s);
    m_create = new kit::Button(u"建立"_s, kit::Button::Variant::filled);
    m_create->setObjectName(u"createSave"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &CreateCustomerForm::cancelled);
    connect(m_create, &QAbstractButton::clicked, this, &CreateCustomerForm::save);
}

void CreateCustomerForm::setTags(const QStringList &tags)
{
    m_tags = tags;
    m_tagsEditor->setTags(tags);
}

void CreateCustomerForm::setError(const QString &error)
{
    m_error = error;
    m_errorBox->setMessage(error);
    // An empty error hides the callout, which is how a new attempt clears an earlier failure.
    m_errorBox->setVisible(!error.isEmpty());
}

void CreateCustomerForm::setBusy(bool busy)
{
    m_busy = busy;
    // The create button shows busy and cancel is disabled while a request runs; save() itself
    // refuses to run again while busy.
    m_create->setBusy(busy);
    m_cancel->setEnabled(!busy);
}

void CreateCustomerForm::save()
{
    // Guards against a second submission, such as Enter pressed again while the first request is
    // pending.
    if (m_busy)
        return;
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    // At least a name or a phone is required; email, birthday, note or tags alone are refused
    // before any request.
    if (name.isEmpty() && phone.isEmpty()) {
        setError(u"請至少填寫姓名或電話"_s);
        return;
    }
    // The detail's check too, so what is added here can be saved there again.
    const std::optional<QString> birthday = models::customers::checkBirthday(m_birthday->text(), {});
    // A rejected birthday stops here with the format hint; otherwise the value checkBirthday
    // returns is what gets sent, not the raw text.
    if (!birthday) {
        setError(u"生日格式：YYYY-MM-DD 或 MM-DD"_s);
        return;
    }
    setBusy(true);
    setError({});
    const models::customers::NewCustomer added{.name = name,
                                               .phone = phone,
                                               .email = m_email->text().trimmed(),
                                               .birthday = *birthday,
                                               .note = m_note->toPlainText().trimmed(),
                                               .tags = m_tags};
    // On success the form stays busy and emits created, which closes the dialog; on failure busy
    // is cleared and the API error is shown so the member can retry.
    m_customers.create(added, this, [this](const core::ApiResult<Customer> &r) {
        if (r.ok()) {
            Q_EMIT created(r.value());
            return;
        }
        setBusy(false);
        setError(u"建立失敗："_s + errorWords(r.error()));
    });
}

void showCreateCustomerDialog(QWidget *context, core::CustomerApi customers,
                              std::function<void(std::optional<Customer>)> done)
{
    // Loads the shared tag store from this API before the form and its tag editor are built.
    core::CustomerTagStore::instance().load(customers);
    auto *form = new CreateCustomerForm(customers);
    kit::AppDialog::Options options;
    options.subtitle = u"登錄電話預約或現場來的客人"_s;
    options.group = u"customers"_s;
    options.width = kCreateWidth;
    // The error callout comes and goes: the dialog grows with its body.
    options.scrollable = false;
    options.actions = {form->cancelButton(), form->createButton()};
    auto *dialog = new kit::AppDialog(u"新增顧客"_s, kit::Icon::personAdd, form, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"createCustomerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(form->createButton());
    // Shared between the two lambdas so the value set on success is still there when finished
    // fires; it stays empty on any other close.
    auto result = std::make_shared<std::optional<Customer>>();
    QObject::connect(form, &CreateCustomerForm::created, dialog, [dialog, result](const Customer &c) {
        *result = c;
        dialog->accept();
    });
    QObject::connect(form, &CreateCustomerForm::cancelled, dialog, &QDialog::reject);
    // Runs on every close, with the created customer or an empty optional, and tolerates an empty
    // `done`.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done), result](int) {
        if (done)
            done(*result);
    });
    dialog->open();
    // Focus is set after open() so the name field holds it when the dialog appears.
    form->nameField()->editor()->setFocus();
}

// ---- merging

MergeCustomerForm::MergeCustomerForm(core::CustomerApi customers, const Customer &current, QWidget *parent)
    : QWidget(parent), m_customers(customers), m_current(current)
{
    setFixedWidth(kMergeBody);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    const QString info = QStringList{u"同一位客人有兩筆資料時（例如電話預約一筆、LINE 一筆），可以合併成一筆："_s,
                                     u"• 預約紀錄、標籤與自訂欄位會併到「保留」的那位"_s,
                                     u"• 保留的那位空白的欄位，會用另一位的資料補上"_s,
                                     u"• 另一位合併後會被刪除，無法復原"_s, u"• 兩位都綁定 LINE 帳號時無法合併"_s}
                             .join(u'\n');
    col->addWidget(new kit::Callout(info, kit::StatusTone::info, kit::Icon::info, {}, nullptr, this));

    m_search = new kit::TextField(this);
    m_search->setObjectName(u"mergeSearch"_s);
    m_search->setLeadingIcon(kit::Icon::search);
    m_search->setPlaceholder(u"搜尋姓名、電話或 LINE 名稱"_s);
    // The spinner sits inside the search field's trailing slot and is shown only while a search is
    // pending.
    m_spinner = new kit::Spinner(kSmallSpinner, theme::colorOf(theme::Role::primary));
    m_search->addTrailingWidget(m_spinner);
    m_spinner->hide();
    col->addWidget(m_search);

    buildResults();
    col->addWidget(m_resultStack);

    buildKeepChoice();
    col->addWidget(m_keepBox);

    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_errorBox->setObjectName(u"mergeError"_s);
    col->addWidget(m_errorBox);
    col->addStretch(1);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"mergeCancel"_s);
    m_merge = new kit::Button(u"合併"_s, kit::Button::Variant::filled);
    m_merge->setObjectName(u"mergeConfirm"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &MergeCustomerForm::cancelled);
    connect(m_merge, &QAbstractButton::clicked, this, &MergeCustomerForm::merge);

    // The other record is most often found by the same phone, else the name.
    const QString seed = !m_current.phone.isEmpty() ? m_current.phone : m_current.name;
    // The seed is set before textChanged is connected, so it does not trigger a search by itself;
    // the explicit call below runs exactly one.
    m_search->setText(seed);
    connect(m_search->editor(), &QLineEdit::textChanged, this, &MergeCustomerForm::search);
    if (!seed.isEmpty())
        search(seed);
    // Sets the initial state: spinner and list when a seed search started, the prompt line
    // otherwise.
    refresh();
}

// The customers found, or the line that says why there are none.
void MergeCustomerForm::buildResults()
{
    m_resultStack = new QStackedWidget(this);
    m_results = new QListView(m_resultStack);
    m_results->setObjectName(u"mergeResults"_s);
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setUniformItemSizes(true);
    m_results->setMouseTracking(true);
    m_results->viewport()->setAttribute(Qt::WA_Hover);
    m_results->viewport()->setAutoFillBackground(false);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view never selects; the picked row is tracked by the model's selected id and drawn
    // through SelectedRole by the delegate.
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->viewport()->setCursor(Qt::PointingHandCursor);
    m_model = new CustomerRosterModel(this);
    m_results->setModel(m_model);
    m_results->setItemDelegate(new MergeResultDelegate(m_results));
    connect(m_results, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The row check guards a click on an index the model no longer has after its rows were
        // replaced.
        if (index.isValid() && index.row() < m_model->customers().size())
            pick(m_model->customers().at(index.row()));
    });
    m_resultStack->addWidget(m_results);
    // Page 1 of the stack, shown by refresh() when there are no rows and no search pending.
    m_emptyLine = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_resultStack);
    m_emptyLine->setObjectName(u"mergeEmpty"_s);
    m_emptyLine->setAlignment(Qt::AlignCenter);
    m_emptyLine->setMinimumHeight(kRowHeight);
    m_resultStack->addWidget(m_emptyLine);
}

// Which of the two records stays.
void MergeCustomerForm::buildKeepChoice()
{
    m_keepBox = new QWidget(this);
    auto *keepCol = new QVBoxLayout(m_keepBox);
    keepCol->setContentsMargins(0, 0, 0, 0);
    keepCol->setSpacing(theme::space::sm);
    keepCol->addWidget(new FieldLabel(u"要保留哪一筆？"_s, m_keepBox));
    auto *current_ = new QRadioButton;
    current_->setObjectName(u"keepCurrent"_s);
    auto *currentLine = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    currentLine->setObjectName(u"keepCurrentLine"_s);
    keepCol->addWidget(keepChoice(current_, currentLine, m_keepBox));
    auto *picked = new QRadioButton;
    picked->setObjectName(u"keepPicked"_s);
    auto *pickedLine = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    pickedLine->setObjectName(u"keepPickedLine"_s);
    keepCol->addWidget(keepChoice(picked, pickedLine, m_keepBox));
    // The group makes the two radios exclusive; checking the current one first makes keeping the
    // current record the default.
    auto *group = new QButtonGroup(m_keepBox);
    group->addButton(current_);
    group->addButton(picked);
    current_->setChecked(true);
    // toggled fires on both radios at each switch; reacting only to the one turned on sets the
    // choice once per switch.
    connect(current_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            setKeepCurrent(true);
    });
    connect(picked, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            setKeepCurrent(false);
    });
    // Kept so refresh() can relabel both choices and reach their explanation lines.
    m_keepCurrentChoice = current_;
    m_keepPickedChoice = picked;
    m_bothLineBox = new kit::Callout(u"兩位顧客都綁定了 LINE 帳號，無法合併。"_s, kit::StatusTone::danger,
                                     kit::Icon::block, {}, nullptr, m_keepBox);
    m_bothLineBox->setObjectName(u"mergeBothLine"_s);
    keepCol->addWidget(m_bothLineBox);
}

const QList<Customer> &MergeCustomerForm::results() const
{
    return m_model->customers();
}

QWidget *MergeCustomerForm::bothLineCallout() const
{
    return m_bothLineBox;
}

bool MergeCustomerForm::bothLine() const
{
    // False until something is picked; true only when both the picked and the current customer
    // have LINE bound.
    return m_picked && m_picked->hasLine() && m_current.hasLine();
}

QString MergeCustomerForm::emptyText() const
{
    // Empty while rows are shown or a search is pending; otherwise a prompt when the query is
    // blank, or a not-found line when it is not.
    if (!results().isEmpty() || m_searching)
        return {};
    return m_search->text().trimmed().isEmpty() ? u"輸入關鍵字找出另一筆資料"_s : u"找不到其他符合的顧客"_s;
}

void MergeCustomerForm::search(const QString &text)
{
    // Every call takes a new number and a reply is used only if no later call happened; typing "a"
    // then "ab" gives 1 and 2, and the reply for 1 is dropped whenever it arrives.
    const quint64 sequence = ++m_sequence;
    const QString q = text.trimmed();
    // A blank query clears the rows without a request; the number taken above already makes any
    // pending reply stale.
    if (q.isEmpty()) {
        m_model->setCustomers({});
        m_searching = false;
        refresh();
        return;
    }
    m_searching = true;
    refresh();
    core::CustomerApi::ListQuery query;
    query.limit = kResultLimit;
    query.q = q;
    // Blocked customers are included so they can be found and merged too.
    models::customers::CustomerSegment withBlocked;
    withBlocked.includeBlocked = true;
    query.segment = withBlocked;
    m_customers.list(query, this, [this, sequence](const core::ApiResult<models::customers::CustomerPage> &r) {
        if (sequence != m_sequence)
            return;
        if (r.ok()) {
            QList<Customer> others;
            // The current customer is removed from the results, so a page may show fewer rows than
            // the limit asked for.
            for (const Customer &c : r.value().items)
                if (c.id != m_current.id)
                    others << c;
            m_model->setCustomers(others);
        } else {
            // On failure the previous rows stay and the error is shown in the error callout.
            m_error = errorWords(r.error());
        }
        m_searching = false;
        refresh();
    });
}

void MergeCustomerForm::pick(const Customer &customer)
{
    // The pick survives later searches even if the new rows no longer contain it; only the
    // highlight depends on the model holding that id.
    m_picked = customer;
    m_model->setSelectedId(customer.id);
    refresh();
}

void MergeCustomerForm::setKeepCurrent(bool keep)
{
    m_keepCurrent = keep;
    refresh();
}

void MergeCustomerForm::merge()
{
    // Nothing happens without a pick, when both have LINE bound, or while a merge is already
    // running.
    if (!m_picked || bothLine() || m_busy)
        return;
    // With current id 7, picked id 12 and keep-current chosen, kept is 7 and other is 12; the API
    // gets the record to be removed first and the one kept second.
    const qint64 kept = m_keepCurrent ? m_current.id : m_picked->id;
    const qint64 other = m_keepCurrent ? m_picked->id : m_current.id;
    m_busy = true;
    m_error.clear();
    refresh();
    m_customers.merge(other, kept, this, [this, kept](const core::ApiResult<std::optional<Customer>> &r) {
        if (r.ok()) {
            // Busy stays set on success, so the merge button cannot be pressed again before the
            // dialog closes.
            Q_EMIT merged(kept);
            return;
        }
        m_busy = false;
        // Status 409 shows the same text as the both-LINE callout, 403 a no-permission line, and
        // any other API status the server's message; failures without an API exception use the
        // general error text.
        if (const auto *e = r.apiException())
            m_error = e->status == 409   ? u"兩位顧客都綁定了 LINE 帳號，無法合併。"_s
                      : e->status == 403 ? u"你的帳號沒有這個權限"_s
                                         : e->message;
        else
            m_error = errorWords(r.error());
        refresh();
    });
}

// Rebuilds every dependent widget from the form's state, so each state change only needs to call
// this once.
void MergeCustomerForm::refresh()
{
    m_spinner->setVisible(m_searching);
    // The list page is kept during a search even with no rows, so the empty line does not flash
    // its not-found text before the reply.
    const bool list = !results().isEmpty() || m_searching;
    m_resultStack->setCurrentIndex(list ? 0 : 1);
    m_emptyLine->setText(emptyText());
    // At least one row's height is kept: 3 rows give 168 pixels unless kResultsMaxHeight is
    // smaller, and a search with no rows yet gives 56.
    const int rows = std::max<int>(1, int(results().size()));
    const int height = list ? std::min(kResultsMaxHeight, rows * kRowHeight) : kRowHeight;
    m_resultStack->setFixedHeight(height);
    m_keepBox->setVisible(m_picked.has_value());
    if (m_picked) {
        const QString cur = m_current.label();
        const QString other = m_picked->label();
        m_keepCurrentChoice->setText(u"保留目前這位："_s + cur);
        // The line is found by object name inside the box keepChoice() reparented the radio into.
        m_keepCurrentChoice->parentWidget()->findChild<kit::Text *>(u"keepCurrentLine"_s)->setText(
            u"「"_s + other + u"」併入後刪除"_s);
        m_keepPickedChoice->setText(u"保留「"_s + other + u"」"_s);
        m_keepPickedChoice->parentWidget()->findChild<kit::Text *>(u"keepPickedLine"_s)->setText(
            u"目前這位「"_s + cur + u"」併入後刪除"_s);
    }
    m_bothLineBox->setVisible(bothLine());
    m_errorBox->setMessage(m_error);
    m_errorBox->setVisible(!m_error.isEmpty());
    m_merge->setBusy(m_busy);
    // Merging is enabled only with a pick, not both bound to LINE, and no request running,
    // matching the guard in merge().
    m_merge->setEnabled(m_picked && !bothLine() && !m_busy);
    m_cancel->setEnabled(!m_busy);
}

void showMergeCustomerDialog(QWidget *context, core::CustomerApi customers, const Customer &current,
                             std::function<void(std::optional<qint64>)> done)
{
    auto *form = new MergeCustomerForm(customers, current);
    kit::AppDialog::Options options;
    options.subtitle = current.label();
    options.group = u"customers"_s;
    options.width = kMergeWidth;
    // The choice of which record stays appears after a pick: the dialog
    // grows with its body instead of hiding it below a scroll.
    options.scrollable = false;
    options.actions = {form->cancelButton(), form->mergeButton()};
    auto *dialog = new kit::AppDialog(u"合併重複顧客"_s, kit::Icon::route, form, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"mergeCustomerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(form->mergeButton());
    auto result = std::make_shared<std::optional<qint64>>();
    QObject::connect(form, &MergeCustomerForm::merged, dialog, [dialog, result](qint64 kept) {
        *result = kept;
        dialog->accept();
    });
    QObject::connect(form, &MergeCustomerForm::cancelled, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done), result](int) {
        if (done)
            done(*result);
    });
    dialog->open();
    form->searchField()->editor()->setFocus();
}

void runMergeCustomerFlow(const CustomerFlowHost &host, const Customer &customer)
{
    // No pane or an id of zero or less starts nothing.
    if (!host.pane || customer.id <= 0)
        return;
    const qint64 id = customer.id;
    // The host is captured by value and the pane checked again in the callback, since it may be
    // gone by the time the dialog closes.
    showMergeCustomerDialog(host.pane, host.customers, customer, [host, id](std::optional<qint64> kept) {
        if (!kept || !host.pane)
            return;
        showCustomerSnack(host.pane, u"已合併顧客資料"_s);
        // The current customer was kept: the list reloads and onDeleted gets -1 rather than an id;
        // otherwise the current one was removed, so its id is reported and the kept customer is
        // opened.
        if (*kept == id) {
            if (host.reload)
                host.reload();
            if (host.onDeleted)
                host.onDeleted(-1);
            return;
        }
        if (host.onDeleted)
            host.onDeleted(id);
        if (host.onOpenCustomer)
            host.onOpenCustomer(*kept);
    });
}

// ---- deleting

namespace {
void finishDelete(const CustomerFlowHost &host, qint64 id, const QString &label,
                  const core::ApiResult<core::ApiNothing> &r, bool withBookings)
{
    if (!host.pane)
        return;
    if (r.ok()) {
        showCustomerSnack(host.pane, u"已刪除「"_s + label + u"」"_s);
        if (host.onDeleted)
            host.onDeleted(id);
        return;
    }
    const auto *e = r.apiException();
    // An in_use reply to a removal that already included bookings gets its own message; every
    // other failure shows the general error text.
    if (withBookings && e && e->error == "in_use"_L1) {
        showCustomerSnack(host.pane, u"雲端客服版本較舊，無法刪除有預約的顧客，請先到工作台更新雲端客服。"_s, true);
        return;
    }
    showCustomerSnack(host.pane, u"刪除失敗："_s + errorWords(r.error()), true);
}

void confirmDeleteBookings(const CustomerFlowHost &host, qint64 id, const QString &label, const QString &serverText)
{
    // The server's message leads the question only when it contains the phrase checked here;
    // otherwise a fixed lead is used.
    const QString lead = serverText.contains(u"一起刪除"_s) ? serverText : u"這位顧客有預約紀錄。"_s;
    askDestructive(host.pane, u"連同預約一起刪除「"_s + label + u"」？"_s, kit::Icon::eventBusy,
                   lead + u"\n\n這位顧客的所有預約（包含未來的預約）都會一起刪除，不會通知顧客，也無法復原。"_s,
                   u"連同預約刪除"_s, u"deleteBookingsDialog"_s, [host, id, label](bool yes) {
                       if (!yes || !host.pane)
                           return;
                       // The second removal passes true to include bookings, and its result always
                       // goes to finishDelete.
                       host.customers.remove(id, true, host.pane.data(), [host, id, label](const core::ApiResult<core::ApiNothing> &r) {
                           finishDelete(host, id, label, r, true);
                       });
                   });
}
} // namespace

void runDeleteCustomerFlow(const CustomerFlowHost &host, const Customer &customer)
{
    if (!host.pane || customer.id <= 0)
        return;
    const qint64 id = customer.id;
    const QString label = customer.label();
    askDestructive(host.pane, u"刪除「"_s + label + u"」？"_s, kit::Icon::trash,
                   u"顧客資料、標籤與備註會被刪除，無法復原。\n如果這位顧客有預約紀錄，會再詢問是否連同預約一起刪除。"_s,
                   u"刪除"_s, u"deleteCustomerDialog"_s, [host, id, label](bool yes) {
                       if (!yes || !host.pane)
                           return;
                       // The first removal passes false, leaving bookings alone.
                       host.customers.remove(id, false, host.pane.data(), [host, id, label](const core::ApiResult<core::ApiNothing> &r) {
                           if (!host.pane)
                               return;
                           const auto *e = r.apiException();
                           // in_use here means the customer still has bookings, which leads to the
                           // second question; any other result, success or failure, goes to
                           // finishDelete.
                           if (e && e->error == "in_use"_L1) {
                               confirmDeleteBookings(host, id, label, e->message);
                               return;
                           }
                           finishDelete(host, id, label, r, false);
                       });
                   });
}

} // namespace widgets
