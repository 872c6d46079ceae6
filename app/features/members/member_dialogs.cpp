/*
 * Builds the member dialogs: the invite-or-edit form, a destructive yes/no question, and the
 * dialog that hands out an invitation link when no e-mail was sent. MemberDialog keeps its state
 * in m_role, m_chosen and m_attempted. Every input change goes through refresh, which rederives
 * checked options, error lines, staff block and warning visibility from that state. submit marks
 * the attempt, so errors start showing, validates, stores the form and accepts. The two free
 * functions open window-modal dialogs that delete themselves on close and report through a
 * callback on finished.
 */
#include "features/members/member_dialogs.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/members/member_roles.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

kit::Text *fieldLabel(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurface, parent);
}

// Starts hidden and empty; refresh shows it only when it has text, and shownText reads it back
// only while visible.
kit::Text *errorLine(QWidget *parent)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, parent);
    t->setWrapping(true);
    t->hide();
    return t;
}

// The subtitle carries the member's e-mail only when editing, since the edit form has no e-mail
// field.
kit::AppDialog::Options dialogOptions(kit::Button *cancel, kit::Button *submit, const std::optional<models::Member> &member)
{
    kit::AppDialog::Options o;
    o.width = MemberDialog::kWidth;
    o.group = u"settings"_s;
    o.actions = {cancel, submit};
    if (member)
        o.subtitle = member->email;
    return o;
}

// Null or hidden gives an empty string, so the text accessors report exactly what the user can
// see. m_emailError, for instance, is null when editing.
QString shownText(const kit::Text *t)
{
    return t && !t->isHidden() ? t->text() : QString();
}

} // namespace

// This order sets the row order in buildRoles. "owner" is never in it, so it is never offered.
QStringList MemberDialog::offeredRoles()
{
    return {u"manager"_s, u"frontdesk"_s, u"staff"_s};
}

// Editing: a member whose role is "owner", or a role the current user may not assign, starts with
// none chosen. Inviting: the loop walks `assignable` in its own order, so assignable ["staff",
// "manager"] without "frontdesk" yields "staff".
std::optional<QString> MemberDialog::initialRole(const std::optional<models::Member> &member,
                                                 const QStringList &assignable)
{
    if (member) {
        if (offeredRoles().contains(member->role) && assignable.contains(member->role))
            return member->role;
        return std::nullopt;
    }
    if (assignable.contains(u"frontdesk"_s))
        return u"frontdesk"_s;
    for (const QString &role : assignable)
        if (offeredRoles().contains(role))
            return role;
    return std::nullopt;
}

QString MemberDialog::emailError(const QString &text)
{
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    const QString email = text.trimmed();
    if (email.isEmpty())
        return u"請輸入電子郵件"_s;
    if (!pattern.match(email).hasMatch())
        return u"電子郵件格式不正確"_s;
    return {};
}

// The body, its empty column and both buttons must exist before the AppDialog base is constructed,
// because the base takes them as arguments. The delegating constructor calls this first and passes
// the result on.
MemberDialog::Parts MemberDialog::makeParts(const Inputs &inputs)
{
    Parts parts;
    parts.body = new QWidget;
    auto *col = new QVBoxLayout(parts.body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    parts.cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    parts.submit = new kit::Button(inputs.member ? u"儲存"_s : u"寄出邀請"_s, kit::Button::Variant::filled);
    return parts;
}

MemberDialog::MemberDialog(const Inputs &inputs, QWidget *parent) : MemberDialog(inputs, makeParts(inputs), parent) {}

MemberDialog::MemberDialog(const Inputs &inputs, const Parts &parts, QWidget *parent)
    : kit::AppDialog(inputs.member ? u"更改 "_s + inputs.member->displayName() : u"邀請員工"_s,
                     inputs.member ? kit::Icon::person : kit::Icon::personAdd, parts.body,
                     dialogOptions(parts.cancel, parts.submit, inputs.member), parent),
      m_inputs(inputs), m_submit(parts.submit)
{
    setObjectName(u"memberDialog"_s);
    parts.cancel->setObjectName(u"memberDialogCancel"_s);
    m_submit->setObjectName(u"memberDialogSubmit"_s);
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QAbstractButton::clicked, this, &MemberDialog::submit);
    setPrimaryAction(m_submit);

    QWidget *body = parts.body;
    // This is the QVBoxLayout that makeParts installed on the body; the builders append to it in
    // order.
    auto *col = static_cast<QVBoxLayout *>(body->layout());
    // Only an invitation asks for an e-mail, so m_email and m_emailError stay null when editing;
    // refresh and submit check for that.
    if (!inputs.member)
        buildEmail(body, col);
    col->addWidget(fieldLabel(u"姓名或暱稱（選填）"_s, body));
    m_name = new kit::TextField(body);
    m_name->setObjectName(u"memberName"_s);
    m_name->setLeadingIcon(kit::Icon::badge);
    m_name->setMaxLetters(kMaxName);
    if (inputs.member)
        m_name->setText(inputs.member->name);
    col->addWidget(m_name);

    buildRoles(body, col);

    buildStaffBlock(body);
    col->addWidget(m_staffBlock);
    // Room the scroll area gives beyond the rows stays below them.
    col->addStretch(1);

    // The role is set after every option exists; refresh then checks the matching option.
    m_role = initialRole(inputs.member, inputs.assignableRoles);
    if (inputs.member) {
        // The member's ids are kept even when no chips were built, so saving with no resources
        // loaded sends the existing bindings unchanged.
        m_chosen = inputs.member->resourceIds;
        if (m_chips) {
            QStringList ids;
            for (const qint64 id : m_chosen)
                ids << QString::number(id);
            // Chips are keyed by QString::number(id), the same keys buildStaffBlock gave them, so
            // the member's bindings show as selected.
            m_chips->setSelected(ids);
        }
    }
    // The focus goes to the first field: e-mail when inviting, name when editing.
    refresh();
    (m_email ? m_email : m_name)->editor()->setFocus(Qt::OtherFocusReason);
}

// A new member's e-mail, with the hint above it.
void MemberDialog::buildEmail(QWidget *body, QVBoxLayout *col)
{
    auto *hint = new kit::Text(u"對方會收到 Email 邀請；用該信箱註冊或登入官網帳號後，就能在 App 進入你的店家。"_s,
                               theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body);
    hint->setWrapping(true);
    col->addWidget(hint);
    col->addSpacing(theme::space::xs);
    col->addWidget(fieldLabel(u"電子郵件"_s, body));
    m_email = new kit::TextField(body);
    m_email->setObjectName(u"memberEmail"_s);
    m_email->setLeadingIcon(kit::Icon::mail);
    m_email->setPlaceholder(u"name@example.com"_s);
    // These hints ask on-screen keyboards for an e-mail layout and no automatic capital letter.
    m_email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    col->addWidget(m_email);
    m_emailError = errorLine(body);
    m_emailError->setObjectName(u"memberEmailError"_s);
    col->addWidget(m_emailError);
    // Each keystroke reruns refresh. Before the first submit that shows no error; after it, the
    // error updates live.
    connect(m_email->editor(), &QLineEdit::textChanged, this, &MemberDialog::refresh);
    col->addSpacing(theme::space::xs);
}

// The roles offered, those the member may not assign greyed.
void MemberDialog::buildRoles(QWidget *body, QVBoxLayout *col)
{
    col->addSpacing(theme::space::sm);
    col->addWidget(fieldLabel(u"角色"_s, body));
    for (const QString &role : offeredRoles()) {
        // A role the user may not assign still gets a row, but the option disables itself and
        // choose ignores it.
        auto *option = new RoleOption(role, m_inputs.assignableRoles.contains(role), body);
        option->setObjectName(u"memberRole_"_s + role);
        connect(option, &QAbstractButton::clicked, this, [this, role] { choose(role); });
        // m_options is a QMap, so refresh visits the roles in key order rather than in offered
        // order; only the checked state depends on it.
        m_options.insert(role, option);
        col->addWidget(option);
    }
    m_roleError = errorLine(body);
    m_roleError->setObjectName(u"memberRoleError"_s);
    col->addWidget(m_roleError);
    // With none of the offered roles assignable, the callout appears. Its non-null pointer then
    // disables submit in refresh and suppresses the "choose a role" error.
    const QStringList offered = offeredRoles();
    const bool anyRole = std::any_of(offered.cbegin(), offered.cend(),
                                     [&](const QString &r) { return m_inputs.assignableRoles.contains(r); });
    if (!anyRole) {
        m_noRoles = new kit::Callout(u"你的帳號目前不能指派任何角色，所以無法邀請或更改員工。請向店主確認你的權限。"_s,
                                     kit::StatusTone::warning, kit::Icon::warning, QString(), nullptr, body);
        m_noRoles->setObjectName(u"memberNoRoles"_s);
        col->addWidget(m_noRoles);
    }
}

// The staff block: which resources the member sees.
void MemberDialog::buildStaffBlock(QWidget *body)
{
    m_staffBlock = new QWidget(body);
    m_staffBlock->setObjectName(u"memberStaffBlock"_s);
    auto *staff = new QVBoxLayout(m_staffBlock);
    staff->setContentsMargins(0, theme::space::sm, 0, 0);
    staff->setSpacing(theme::space::xs);
    staff->addWidget(fieldLabel(u"負責的人員／資源"_s, m_staffBlock));
    auto *staffHint = new kit::Text(u"服務人員只看得到這些人員／資源的預約。"_s, theme::TextStyle::bodySmall,
                                    theme::Role::onSurfaceVariant, m_staffBlock);
    staffHint->setWrapping(true);
    staff->addWidget(staffHint);
    // Chips are built only when the resource list has loaded and is non-empty. Inactive resources
    // stay choosable with a suffix on their name.
    if (m_inputs.resources && !m_inputs.resources->isEmpty()) {
        QList<kit::ChoiceChips::Choice> choices;
        for (const models::AssignableResource &r : *m_inputs.resources)
            choices.append({QString::number(r.id), r.name + (r.active ? QString() : u"（停用）"_s), {}, {}});
        m_chips = new kit::ChoiceChips(choices, {}, kit::ChoiceChips::Mode::multiple, m_staffBlock);
        m_chips->setObjectName(u"memberResources"_s);
        // m_chosen is rebuilt from the chip keys on each change, then refresh reconsiders the
        // empty-binding warning.
        connect(m_chips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
            m_chosen.clear();
            for (const QString &id : ids)
                m_chosen.append(id.toLongLong());
            refresh();
        });
        staff->addWidget(m_chips);
    } else {
        // Three states share this line. An unloaded list shows the load error if there is one,
        // else the loading text. A loaded but empty list shows how to add resources. Only an
        // unloaded list with an error is drawn in the error colour.
        const QString state = !m_inputs.resources ? m_inputs.resourceError.value_or(u"載入中…"_s)
                                                : u"還沒有人員或資源，請先到「預約 › 人員與資源」新增。"_s;
        m_resourceState = new kit::Text(state, theme::TextStyle::bodySmall,
                                        m_inputs.resources || !m_inputs.resourceError ? theme::Role::onSurfaceVariant
                                                                                  : theme::Role::error,
                                        m_staffBlock);
        m_resourceState->setObjectName(u"memberResourceState"_s);
        m_resourceState->setWrapping(true);
        staff->addWidget(m_resourceState);
    }
    // Hidden here; refresh decides when it shows.
    m_staffWarning = new kit::Callout(u"沒有綁定時，這位服務人員看不到任何預約。"_s, kit::StatusTone::warning,
                                      kit::Icon::warning, QString(), nullptr, m_staffBlock);
    m_staffWarning->setObjectName(u"memberStaffWarning"_s);
    m_staffWarning->hide();
    staff->addWidget(m_staffWarning);
}

QAbstractButton *MemberDialog::submitButton() const
{
    return m_submit;
}

// Duplicates and order are removed: m_chosen {5, 2, 5} gives {2, 5}.
QList<qint64> MemberDialog::chosenResources() const
{
    QList<qint64> ids = m_chosen;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString MemberDialog::emailErrorText() const
{
    return shownText(m_emailError);
}

QString MemberDialog::roleErrorText() const
{
    return shownText(m_roleError);
}

// A Callout reports its text through message(), not text(), so it cannot use shownText.
QString MemberDialog::staffWarningText() const
{
    return m_staffWarning && !m_staffWarning->isHidden() ? m_staffWarning->message() : QString();
}

QString MemberDialog::resourceStateText() const
{
    return shownText(m_resourceState);
}

// An unknown role or a disallowed one is ignored, matching a tap on a disabled option.
void MemberDialog::choose(const QString &role)
{
    RoleOption *option = m_options.value(role);
    if (!option || !option->allowed())
        return;
    m_role = role;
    refresh();
}

void MemberDialog::refresh()
{
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it)
        it.value()->setChecked(m_role == it.key());
    if (m_emailError) {
        // No e-mail error shows before the first submit, however the field reads.
        const QString error = m_attempted ? emailError(m_email->text()) : QString();
        m_emailError->setText(error);
        m_emailError->setVisible(!error.isEmpty());
        m_email->setError(!error.isEmpty());
    }
    // The role error is skipped when no role can be assigned, since the callout already explains
    // why.
    const bool needsRole = m_attempted && !m_role && !m_noRoles;
    m_roleError->setText(needsRole ? u"請選擇角色"_s : QString());
    m_roleError->setVisible(needsRole);
    const bool staff = m_role == "staff"_L1;
    m_staffBlock->setVisible(staff);
    // The warning needs a staff role, a submit attempt, no chosen ids, and a non-empty loaded
    // list. With nothing to choose, the resource-state line speaks instead.
    m_staffWarning->setVisible(staff && m_attempted && m_chosen.isEmpty() && m_inputs.resources
                               && !m_inputs.resources->isEmpty());
    m_submit->setEnabled(!m_noRoles);
}

void MemberDialog::submit()
{
    // refresh runs before validating so every error line appears even when the checks below return
    // early.
    m_attempted = true;
    refresh();
    if (m_noRoles || !m_role)
        return;
    if (m_email && !emailError(m_email->text()).isEmpty())
        return;
    models::MemberForm form;
    // An invitation stores the address trimmed and lowercased; an edit reuses the member's
    // address, which the dialog cannot change.
    form.email = m_email ? m_email->text().trimmed().toLower() : m_inputs.member->email;
    form.name = m_name->text().trimmed();
    form.role = *m_role;
    // The chosen ids go into the form whatever the role is.
    form.resourceIds = chosenResources();
    m_form = form;
    accept();
}

// ---- questions and the link

kit::AppDialog *askAboutMember(QWidget *parent, const QString &title, const QString &text, const QString &confirm,
                               std::function<void(bool)> answer)
{
    // The dialog is parented to the parent's window, or to nothing without a parent.
    // WA_DeleteOnClose frees it after it finishes, so the returned pointer is only good until
    // then.
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"memberConfirmCancel"_s);
    auto *yes = new kit::Button(confirm, kit::Button::Variant::filled);
    yes->setObjectName(u"memberConfirmYes"_s);
    yes->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = 480;
    options.actions = {cancel, yes};
    auto *body = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    body->setWrapping(true);
    auto *dialog = new kit::AppDialog(title, kit::Icon::block, body, options, parent ? parent->window() : nullptr);
    dialog->setObjectName(u"memberConfirm"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Enter on a destructive question keeps things as they are.
    dialog->setPrimaryAction(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // finished fires for the confirm button, Cancel and Escape alike. Only QDialog::Accepted maps
    // to true.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) {
        if (answer)
            answer(result == QDialog::Accepted);
    });
    dialog->open();
    return dialog;
}

namespace {

// A link that wraps anywhere (a token has no place to break, and a label
// would cut it mid-letter), selectable, as tall as its lines.
class LinkText : public QTextEdit
{
public:
    LinkText(const QString &link, QWidget *parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFont(theme::font(theme::TextStyle::bodySmall));
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(u"QTextEdit { background: transparent; }"_s);
        setPlainText(link);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Height follows width, so the layout asks heightForWidth after each width change.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The measurement uses a clone so setting its text width does not disturb the document on
        // screen.
        std::unique_ptr<QTextDocument> d(document()->clone());
        d->setTextWidth(width);
        // Rounding up keeps the last line from being clipped by a fractional height.
        return int(std::ceil(d->size().height()));
    }
    QSize sizeHint() const override { return {QTextEdit::sizeHint().width(), heightForWidth(std::max(1, width()))}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    // A change of width changes the wrapped height, so the geometry is invalidated. A height-only
    // change is skipped, which keeps resizing from looping.
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        if (event->oldSize().width() != width())
            updateGeometry();
    }
};

} // namespace

kit::AppDialog *showInviteLinkDialog(QWidget *parent, const QString &link, std::function<void()> closed)
{
    auto *close = new kit::Button(u"關閉"_s, kit::Button::Variant::text);
    close->setObjectName(u"inviteLinkClose"_s);
    auto *copy = new kit::Button(u"複製連結"_s, kit::Button::Variant::filled, kit::Icon::copy);
    copy->setObjectName(u"inviteLinkCopy"_s);
    kit::AppDialog::Options options;
    options.width = 480;
    options.group = u"settings"_s;
    options.actions = {close, copy};
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    // How long the link lasts is the server's to say, and its answer does
    // not say: the member's row shows the date once the list comes.
    auto *text = new kit::Text(u"請把下面的連結用 LINE 或其他方式傳給對方。"_s, theme::TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant, body);
    text->setWrapping(true);
    col->addWidget(text);
    auto *box = new QFrame(body);
    box->setObjectName(u"inviteLinkBox"_s);
    // The dialog lives shorter than a theme switch: the colours of now will do.
    const auto &tokens = theme::AppTheme::tokens();
    // The object-name selector keeps the border and fill on the frame alone, not on the LinkText
    // inside it.
    box->setStyleSheet(u"QFrame#inviteLinkBox { border: 1px solid %1; border-radius: %2px; background: %3; }"_s.arg(
        tokens.borderStrong.name(QColor::HexArgb), QString::number(theme::radius::control),
        tokens.fillMuted.name(QColor::HexArgb)));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(theme::space::md, theme::space::smMd, theme::space::md, theme::space::smMd);
    auto *linkText = new LinkText(link, box);
    linkText->setObjectName(u"inviteLinkText"_s);
    boxLayout->addWidget(linkText);
    col->addWidget(box);
    auto *dialog = new kit::AppDialog(u"邀請已建立，但 Email 沒有寄出"_s, kit::Icon::link, body, options,
                                      parent ? parent->window() : nullptr);
    dialog->setObjectName(u"inviteLinkDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(copy);
    // The QPointer lets the copy handler skip the notice if the parent is destroyed before the
    // click.
    const QPointer<QWidget> context(parent);
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // The notice is shown on the parent because the dialog is closing and will be deleted.
    QObject::connect(copy, &QAbstractButton::clicked, dialog, [dialog, link, context] {
        QGuiApplication::clipboard()->setText(link);
        dialog->accept();
        if (context)
            kit::showFloatingNotice(context, u"已複製邀請連結"_s);
    });
    // `closed` runs on finished, so closing, copying and Escape all trigger it once.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
    dialog->open();
    return dialog;
}

} // namespace widgets
