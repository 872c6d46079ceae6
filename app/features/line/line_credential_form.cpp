/*
 * Provides the card where a channel secret and a long-lived access token are pasted. It has two
 * masked fields with show/hide buttons, a length hint under the secret, an error slot, and cancel
 * and save buttons. The owning page drives it through setMode, setSaving, setError and
 * clearFields, and hears back through saveRequested, cancelRequested and textsChanged. refresh
 * recomputes every label, visibility and enabled state from the mode, the busy flag and the
 * current text. It runs after each setter, on every text change, and once at construction.
 */
#include "features/line/line_credential_form.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/section_card.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pages {

namespace {

// Body of the error callout when credential verification failed; the server's message becomes the
// callout's title.
constexpr auto kVerifyChecklist =
    u"請確認：\n・Channel access token 是「長期（long-lived）」token，而且完整複製（沒有少字或多空白）\n"
    u"・Channel secret 與 token 來自同一個 Channel\n・token 沒有被重新發行（重新發行後，舊的 token 會失效）";

// Masks with "•" rather than the platform's larger dot.
class BulletStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        // Only the password-character hint is changed; every other hint falls through to the base
        // style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

kit::TextField *credentialField(const QString &objectName, const QString &hint, kit::Icon icon, QWidget *parent)
{
    auto *field = new kit::TextField(parent);
    field->setObjectName(objectName);
    field->setPlaceholder(hint);
    field->setLeadingIcon(icon);
    field->setLatinFirst(true);
    QLineEdit *editor = field->editor();
    // Starts masked; the eye button switches the echo mode.
    editor->setEchoMode(QLineEdit::Password);
    // Pasted secrets: no completion, no correction, nothing remembered.
    editor->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                                | Qt::ImhHiddenText);
    // Parented to the field so the style is destroyed with it, since QWidget::setStyle does not
    // take ownership of the style.
    auto *style = new BulletStyle;
    style->setParent(field);
    editor->setStyle(style);
    return field;
}

kit::Text *fieldLabel(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurface, parent);
}

// A labelled credential field with the button that shows what it hides.
kit::TextField *addCredentialField(QVBoxLayout *column, const QString &label, const QString &objectName,
                                   const QString &hint, kit::Icon icon, QWidget *body, kit::IconButton **eye)
{
    // Adds the label, a small gap, then the field with its eye button at the trailing end. The eye
    // is returned through the out-parameter so the caller can connect it.
    column->addWidget(fieldLabel(label, body));
    column->addSpacing(theme::space::xsSm);
    kit::TextField *field = credentialField(objectName, hint, icon, body);
    *eye = new kit::IconButton(kit::Icon::eye, u"顯示"_s, body);
    (*eye)->setBoxSize(34);
    field->addTrailingWidget(*eye);
    column->addWidget(field);
    return field;
}

} // namespace

// The card's content widget is created in the base initialiser and reached through child() to be
// filled.
LineCredentialForm::LineCredentialForm(QWidget *parent)
    : kit::AppCard(new QWidget, theme::insets(theme::space::xl, theme::space::lgXl), {}, {}, {}, parent)
{
    setObjectName(u"lineCredentialForm"_s);
    QWidget *body = child();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::md);
    head->addWidget(new kit::IconChip(kit::Icon::key, 36, u"line"_s, std::nullopt, false, body), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(theme::space::xxs);
    m_title = new kit::Text(u"貼上憑證"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, body);
    titles->addWidget(m_title);
    auto *sub = new kit::Text(u"憑證只會加密儲存在你自己的 Cloudflare 雲端客服中，不會傳到其他地方。"_s,
                              theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, body);
    sub->setWordWrap(true);
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    column->addLayout(head);
    column->addSpacing(theme::space::lgXl);

    m_secret = addCredentialField(column, u"Channel secret"_s, u"lineSecret"_s, u"32 個英數字元"_s, kit::Icon::key,
                                  body, &m_secretEye);
    // Hidden until refresh finds a secret whose length looks wrong.
    m_hint = new kit::Text(u"Channel secret 通常是 32 個字元，請確認是否完整複製"_s, theme::TextStyle::bodySmall,
                           [] { return theme::AppTheme::tokens().warningInk; }, body);
    m_hint->setObjectName(u"lineSecretHint"_s);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(theme::space::xs, theme::space::xsSm, 0, 0);
    m_hint->hide();
    column->addWidget(m_hint);
    column->addSpacing(theme::space::lg);

    m_token = addCredentialField(column, u"Channel access token（長期）"_s, u"lineToken"_s, u"很長的一串文字"_s,
                                 kit::Icon::token, body, &m_tokenEye);

    // Empty and without margins until setError puts a callout in it.
    m_errorSlot = new QVBoxLayout;
    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_errorSlot);
    column->addSpacing(theme::space::lgXl);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(theme::space::smMd);
    m_note = new kit::Text(u"儲存後會自動設定 Webhook 並測試連線。"_s, theme::TextStyle::bodySmall,
                           theme::Role::onSurfaceVariant, body);
    m_note->setWordWrap(true);
    footer->addWidget(m_note, 1);
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, body);
    m_cancel->setObjectName(u"lineFormCancel"_s);
    footer->addWidget(m_cancel);
    m_save = new kit::Button(u"儲存並連接"_s, kit::Button::Variant::filled, kit::Icon::link, body);
    m_save->setObjectName(u"lineSave"_s);
    footer->addWidget(m_save);
    column->addLayout(footer);

    // Reveals the text when it is currently masked and masks it again otherwise.
    connect(m_secretEye, &QAbstractButton::clicked, this, [this] {
        setShown(m_secret, m_secretEye, m_secret->editor()->echoMode() == QLineEdit::Password);
    });
    connect(m_tokenEye, &QAbstractButton::clicked, this, [this] {
        setShown(m_token, m_tokenEye, m_token->editor()->echoMode() == QLineEdit::Password);
    });
    // refresh runs before textsChanged, so listeners see the updated hint and save state.
    connect(m_secret->editor(), &QLineEdit::textChanged, this, [this] {
        refresh();
        Q_EMIT textsChanged();
    });
    connect(m_token->editor(), &QLineEdit::textChanged, this, [this] {
        refresh();
        Q_EMIT textsChanged();
    });
    connect(m_secret->editor(), &QLineEdit::returnPressed, this, [this] { m_token->editor()->setFocus(Qt::TabFocusReason); });
    // Enter in the token field asks to save unless a save is running. The content is not checked
    // here, so the page checks it.
    connect(m_token->editor(), &QLineEdit::returnPressed, this, [this] {
        if (!m_saving)
            Q_EMIT saveRequested();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] { Q_EMIT saveRequested(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT cancelRequested(); });

    // Tab stays in the form until its last control.
    setTabOrder(m_secret->editor(), m_secretEye);
    setTabOrder(m_secretEye, m_token->editor());
    setTabOrder(m_token->editor(), m_tokenEye);
    setTabOrder(m_tokenEye, m_cancel);
    setTabOrder(m_cancel, m_save);
    // Sets the initial labels and the disabled save button for empty fields.
    refresh();
}

// Counts code points, not UTF-16 units, so one emoji counts as one character. For example, 31
// characters plus a trailing space trim to 31 and are flagged. An empty or blank field is never
// flagged.
bool LineCredentialForm::secretLengthSuspicious(const QString &secret)
{
    const QString trimmed = secret.trimmed();
    return !trimmed.isEmpty() && trimmed.toUcs4().size() != 32;
}

QString LineCredentialForm::secret() const
{
    return m_secret->text();
}

QString LineCredentialForm::token() const
{
    return m_token->text();
}

void LineCredentialForm::setMode(Mode mode)
{
    m_mode = mode;
    refresh();
}

void LineCredentialForm::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

// Always removes the previous box first, so passing no error just clears it. The slot has a top
// margin only while a box is present.
void LineCredentialForm::setError(const std::optional<QString> &error, bool verifyFailed)
{
    if (m_errorBox) {
        m_errorSlot->removeWidget(m_errorBox);
        delete m_errorBox;
        m_errorBox = nullptr;
    }
    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    if (!error)
        return;
    m_errorBox = verifyFailed
                     ? new kit::Callout(QString::fromUtf16(kVerifyChecklist), kit::StatusTone::danger, kit::Icon::error, *error)
                     : new kit::Callout(*error, kit::StatusTone::danger, kit::Icon::error);
    m_errorBox->setObjectName(u"lineSaveError"_s);
    // Its wrapped text may need more height than its preferred width gives.
    m_errorBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_errorSlot->setContentsMargins(0, theme::space::mdLg, 0, 0);
    m_errorSlot->addWidget(m_errorBox);
    // Shown explicitly because a widget added to an already visible parent stays hidden until it
    // is shown.
    m_errorBox->setVisible(true);
}

void LineCredentialForm::clearFields()
{
    m_secret->setText({});
    m_token->setText({});
}

// The accessible name follows the tooltip, so screen readers announce the same show or hide
// action.
void LineCredentialForm::setShown(kit::TextField *field, kit::IconButton *eye, bool shown)
{
    field->editor()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(shown ? kit::Icon::eyeOff : kit::Icon::eye);
    eye->setToolTip(shown ? u"隱藏"_s : u"顯示"_s);
    eye->setAccessibleName(eye->toolTip());
}

// Cancel appears only in update mode. Save is enabled only when not busy and both trimmed fields
// are non-empty; while busy, the fields and cancel are disabled.
void LineCredentialForm::refresh()
{
    const bool update = m_mode == Mode::update;
    m_title->setText(update ? u"更新憑證"_s : u"貼上憑證"_s);
    m_note->setText(update ? QString() : u"儲存後會自動設定 Webhook 並測試連線。"_s);
    m_cancel->setVisible(update);
    m_cancel->setEnabled(!m_saving);
    m_secret->setEnabled(!m_saving);
    m_token->setEnabled(!m_saving);
    m_hint->setVisible(secretLengthSuspicious(secret()));
    m_save->setText(m_saving ? u"驗證中…"_s : u"儲存並連接"_s);
    m_save->setBusy(m_saving);
    m_save->setEnabled(!m_saving && !secret().trimmed().isEmpty() && !token().trimmed().isEmpty());
    // The save label changes width between its two texts, so the layout is asked to recompute its
    // size.
    m_save->updateGeometry();
}

} // namespace pages
