/*
 * Keeps the shop-name form's state in ShopForm and builds ShopStep from it each time the step is
 * drawn. ShopForm makes a single text field lazily and returns it to home between drawings, so the
 * text and cursor survive rebuilds. ShopStep borrows that field, shows the form's error and saving
 * state, and wires the counter and the next button. save checks the name, asks the controller to
 * store it, and emits changed before and after, so the step is rebuilt with the new state.
 */
#include "features/setup/setup_shop_step.h"

#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/message_field.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/setup/public/setup_parts.h"
#include "features/setup/setup_step.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using theme::Role;
using theme::TextStyle;

namespace widgets::setup {

namespace {

QString firstLetters(const QString &text, int letters)
{
    // Grapheme boundaries count an emoji or a combining sequence as one letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < letters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // At the end of the text there is no next boundary, so a text shorter than the limit is
        // returned whole. For example, "ab" with a limit of 60 stops after boundaries 1 and 2.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

// ---- ShopForm

ShopForm::ShopForm(core::WorkspaceController *controller, const QString &initialShopName, bool canAct, QWidget *home)
    : QObject(home), m_ws(controller), m_initialShopName(initialShopName), m_canAct(canAct), m_home(home)
{
}

kit::TextField *ShopForm::field()
{
    if (m_field)
        return m_field;
    m_field = new kit::TextField(m_home);
    m_field->setObjectName(u"shopNameField"_s);
    m_field->setLeadingIcon(Icon::store);
    m_field->setPlaceholder(u"例如：晨光美學沙龍"_s);
    const auto &ws = m_ws->workspace();
    // The record's shop name takes precedence over the initial one.
    m_field->setText(ws && !ws->shopName.isEmpty() ? ws->shopName : m_initialShopName);
    QLineEdit *editor = m_field->editor();
    // The limit counts letters as a reader does, not UTF-16 units.
    connect(editor, &QLineEdit::textEdited, this, [editor](const QString &text) {
        if (kit::letterCount(text) > kShopNameMax) {
            editor->setText(firstLetters(text, kShopNameMax));
            // The cursor moves to the end without selecting text.
            editor->end(false);
        }
    });
    connect(editor, &QLineEdit::returnPressed, this, &ShopForm::save);
    return m_field;
}

bool ShopForm::park()
{
    if (!m_field)
        return false;
    // Focus is read before hiding, because hiding a focused widget moves the focus away.
    const bool hadFocus = m_field->editor()->hasFocus();
    m_field->hide();
    // Back under home, the field survives the deletion of the step that held it.
    m_field->setParent(m_home);
    return hadFocus;
}

void ShopForm::focus()
{
    if (m_field)
        m_field->editor()->setFocus();
}

void ShopForm::save()
{
    // Nothing happens when the controller is gone, there is no field, a save is already under way,
    // or acting isn't allowed.
    if (!m_ws || !m_field || m_saving || !m_canAct)
        return;
    const QString name = m_field->text().trimmed();
    // A blank name is rejected locally, without sending a request.
    if (name.isEmpty()) {
        m_error = u"請輸入店家名稱"_s;
        Q_EMIT changed();
        return;
    }
    m_saving = true;
    m_error.reset();
    // Emitting changed here redraws the step with "儲存中…" and a disabled button.
    Q_EMIT changed();
    m_ws->saveShop(name, this, [this](const std::optional<QString> &error) {
        m_saving = false;
        // A nullopt error means the save succeeded.
        m_error = error;
        Q_EMIT changed();
    });
}

// ---- ShopStep

ShopStep::ShopStep(ShopForm *form, const StepContext &context, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"shopStep"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::mdLg);
    v->addWidget(stepHeader(Icon::store, u"建立店家"_s, u"店家名稱會顯示在 App 與系統通知中，之後可以修改。"_s, this));

    kit::TextField *field = form->field();
    field->setError(form->error().has_value());
    field->setEnabled(context.canAct);

    auto *label = new kit::Text(u"店家名稱"_s, TextStyle::labelLarge, Role::onSurface, this);
    auto *fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(theme::space::xsSm);
    fieldBox->addWidget(label);
    // The field moves into this step; show undoes the hide from park.
    field->setParent(this);
    fieldBox->addWidget(field);
    field->show();
    v->addSpacing(theme::space::xs);
    v->addLayout(fieldBox);

    auto *under = new QHBoxLayout;
    under->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, 0);
    if (const auto &error = form->error()) {
        auto *text = errorText(*error, this);
        text->setObjectName(u"shopError"_s);
        under->addWidget(text, 1);
    } else {
        under->addStretch(1);
    }
    auto *counter = new kit::Text(QString(), TextStyle::bodySmall, Role::onSurfaceVariant, this);
    counter->setObjectName(u"shopCounter"_s);
    QLineEdit *editor = field->editor();
    // The editor's text now, not the signal's: a cut to the limit may have
    // replaced it while the signal was on its way.
    const auto count = [counter, editor] {
        counter->setText(QString::number(kit::letterCount(editor->text())) + u"/"_s
                         + QString::number(ShopForm::kShopNameMax));
    };
    // The counter fills once now, then again on each text change.
    count();
    connect(editor, &QLineEdit::textChanged, counter, count);
    under->addWidget(counter, 0, Qt::AlignTop);
    fieldBox->addLayout(under);

    const bool saving = form->saving();
    auto *next = new kit::Button(saving ? u"儲存中…"_s : u"下一步"_s, kit::Button::Variant::filled, Icon::arrowForward);
    next->setObjectName(u"shopNext"_s);
    // The button is disabled while a save is running or when the user can't act.
    next->setEnabled(!saving && context.canAct);
    connect(next, &QAbstractButton::clicked, form, &ShopForm::save);
    v->addWidget(buttonRow({next}, this));
}

} // namespace widgets::setup
