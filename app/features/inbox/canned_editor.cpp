/*
 * Builds the form for creating or editing one canned reply, keeps the shortcut and text within
 * their limits as the user types, and saves through the replies controller. The constructor builds
 * the sections top to bottom, fills them from an existing reply, and only then wires the field
 * watchers and runs refresh(). refresh() recomputes everything derived from the fields, m_error
 * and m_saving: the shortcut error, both counters, the error callout and the busy state of the
 * buttons. For that reason every path that changes the fields or those two members ends by calling
 * it. save() validates, marks the form busy and calls update or create, and its callback either
 * emits saved or shows the failure. showCannedReplyEditor wraps the form in a dialog and reports
 * to `done` whether that dialog ended accepted.
 */
#include "features/inbox/canned_editor.h"

#include "features/inbox/data/canned_replies.h"
#include "features/inbox/canned_parts.h"
#include "features/inbox/canned_views.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icons.h"
#include "widgets/common/message_field.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QAbstractButton>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

using canned::label;
using canned::userText;

namespace {

// Limits are counted in letters with kit::letterCount. The title and category limits go to
// setMaxLetters, the shortcut limit is applied by the textEdited filter, and the text limit is
// applied by the textChanged handler in watchFields.
constexpr int kTitleMax = 40;
constexpr int kShortcutMax = 20;
constexpr int kCategoryMax = 20;
constexpr int kTextMax = 2000;

} // namespace

CannedEditor::CannedEditor(core::CannedRepliesController *store, const std::optional<CannedReply> &reply,
                           QWidget *parent)
    : QWidget(parent), m_store(store), m_reply(reply)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    buildTitle(column);
    buildShortcutAndCategory(column);
    buildText(column);
    buildFooter(column);
    // The fields are filled before watchFields() connects anything, so loading a reply does not
    // run the filters or trigger extra refreshes; the single refresh() at the end covers the
    // loaded values.
    if (reply) {
        m_title->setText(reply->title);
        m_text->setPlainText(reply->text);
        // The field shows "/" as a fixed label, so a stored "/parking" is loaded as "parking". A
        // shortcut without the slash is loaded unchanged.
        m_shortcut->setText(reply->shortcut.startsWith(u'/') ? reply->shortcut.mid(1) : reply->shortcut);
        m_category->setText(reply->category);
    }
    watchFields();
    m_title->editor()->setFocus();
    refresh();
}

void CannedEditor::buildTitle(QVBoxLayout *column)
{
    auto *titleHead = new QHBoxLayout;
    titleHead->addWidget(label(u"標題"_s, this));
    titleHead->addStretch(1);
    m_titleCounter = label(QString(), this, theme::TextStyle::labelSmall, theme::Role::textFaint);
    titleHead->addWidget(m_titleCounter);
    column->addLayout(titleHead);
    m_title = new kit::TextField(this);
    m_title->setPlaceholder(u"例如：停車資訊"_s);
    m_title->setMaxLetters(kTitleMax);
    column->addWidget(m_title);
}

void CannedEditor::buildShortcutAndCategory(QVBoxLayout *column)
{
    auto *pair = new QHBoxLayout;
    pair->setSpacing(theme::space::md);
    auto *left = new QVBoxLayout;
    left->setSpacing(theme::space::xs);
    left->addWidget(label(u"快捷指令（選填）"_s, this));
    m_shortcut = new kit::TextField(this);
    m_shortcut->setPlaceholder(u"parking"_s);
    // The fixed "/" in front of what is typed.
    auto *prefix = label(u"/"_s, m_shortcut, theme::TextStyle::bodyLarge, theme::Role::onSurfaceVariant);
    prefix->setWordWrap(false);
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The prefix is as wide as "/" plus 2 px. The editor's left text margin adds 2 px more, so
    // typed text starts just after the slash.
    const int prefixWidth = prefix->fontMetrics().horizontalAdvance(u"/"_s) + 2;
    prefix->setFixedSize(prefixWidth, theme::size::field);
    prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The prefix is a child of the field, placed at the field's own horizontal padding and raised
    // above the editor. It lets mouse events through, so clicking on it still reaches the editor.
    prefix->move(kit::TextField::kPadX, 0);
    prefix->raise();
    m_shortcut->editor()->setTextMargins(prefixWidth + 2, 0, 0, 0);
    left->addWidget(m_shortcut);
    left->addWidget(label(u"在輸入框打 /parking 就能插入"_s, this, theme::TextStyle::labelSmall, theme::Role::textFaint));
    m_shortcutError = label(QString(), this, theme::TextStyle::labelSmall, theme::Role::error);
    left->addWidget(m_shortcutError);
    left->addStretch(1);
    pair->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(theme::space::xs);
    right->addWidget(label(u"分類（選填）"_s, this));
    m_category = new kit::TextField(this);
    m_category->setPlaceholder(u"例如：交通、付款"_s);
    m_category->setMaxLetters(kCategoryMax);
    // The suggestions are the store's categories as they stand when the editor is built, or an
    // empty list with no store. Contains-matching means typing any part of a category offers it.
    auto *completer = new QCompleter(new QStringListModel(m_store ? m_store->categories() : QStringList(), this), this);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_category->editor()->setCompleter(completer);
    right->addWidget(m_category);
    right->addStretch(1);
    pair->addLayout(right, 1);
    column->addLayout(pair);
}

void CannedEditor::buildText(QVBoxLayout *column)
{
    auto *textHead = new QHBoxLayout;
    textHead->addWidget(label(u"回覆內容"_s, this));
    textHead->addStretch(1);
    m_textCounter = label(QString(), this, theme::TextStyle::labelSmall, theme::Role::textFaint);
    textHead->addWidget(m_textCounter);
    column->addLayout(textHead);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(u"cannedText"_s);
    m_text->setTabChangesFocus(true);
    const int line = QFontMetrics(m_text->font()).lineSpacing();
    // The text box grows between 4 and 10 lines of the current font, plus 16 px.
    m_text->setMinimumHeight(4 * line + 16);
    m_text->setMaximumHeight(10 * line + 16);
    column->addWidget(m_text);
    column->addWidget(label(u"插入變數（送出前會換成這位顧客的資料）"_s, this, theme::TextStyle::labelMedium,
                            theme::Role::onSurfaceVariant));
    // The chips insert template variables into m_text.
    column->addWidget(new TemplateVariableChips(m_text, this));
}

// The failure's callout and the dialog's buttons.
void CannedEditor::buildFooter(QVBoxLayout *column)
{
    // refresh() toggles the visibility of m_errorWrap and sets the message on m_errorBox; here
    // both point at the same callout.
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error);
    m_errorWrap = m_errorBox;
    m_errorBox->setParent(this);
    column->addWidget(m_errorBox);

    // The buttons are not added to the column. showCannedReplyEditor hands them to the dialog as
    // its actions.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled, std::nullopt, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT cancelled(); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
}

void CannedEditor::watchFields()
{
    // Only letters, digits, "_" and "-", at most 20: anything else typed or pasted is dropped.
    connect(m_shortcut->editor(), &QLineEdit::textEdited, this, [this](const QString &typed) {
        QString kept;
        for (const QChar c : typed)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                || c == u'-')
                kept.append(c);
        kept.truncate(kShortcutMax);
        if (kept != typed) {
            // The cursor is clamped to the length of the kept text, so it stays inside the text
            // after characters are dropped.
            const int pos = std::min<int>(m_shortcut->editor()->cursorPosition(), int(kept.size()));
            m_shortcut->editor()->setText(kept);
            m_shortcut->editor()->setCursorPosition(pos);
        }
        refresh();
    });
    connect(m_title->editor(), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // The text stops at 2,000 letters.
        const QString t = m_text->toPlainText();
        // The cut is made at the 2,000th grapheme boundary, so a multi-code-unit letter is never
        // split. If the finder reaches the end first, cut stays at the full length.
        if (kit::letterCount(t) > kTextMax) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
            int n = 0;
            qsizetype cut = t.size();
            while (finder.toNextBoundary() > 0)
                if (++n == kTextMax) {
                    cut = finder.position();
                    break;
                }
            // Blocking signals stops setPlainText from re-running this handler. refresh() is
            // called explicitly below, and the cursor goes to the end of the shortened text.
            const QSignalBlocker block(m_text);
            m_text->setPlainText(t.left(cut));
            m_text->moveCursor(QTextCursor::End);
        }
        refresh();
    });
}

QString CannedEditor::storedShortcut() const
{
    // The controller's static rule turns the field's text into the form that gets stored and
    // checked.
    return core::CannedRepliesController::storedShortcut(m_shortcut->text());
}

QString CannedEditor::shortcutError() const
{
    // A new reply passes id 0. Without a store the check runs against an empty list of replies.
    return core::CannedRepliesController::shortcutError(storedShortcut(), m_reply ? m_reply->id : 0,
                                                        m_store ? m_store->items() : QList<CannedReply>());
}

void CannedEditor::refresh()
{
    const QString scError = shortcutError();
    m_shortcutError->setText(scError);
    m_shortcutError->setVisible(!scError.isEmpty());
    m_shortcut->setError(!scError.isEmpty());
    // Counters read "count/max", so a 12-letter title shows "12/40".
    m_titleCounter->setText(u"%1/%2"_s.arg(kit::letterCount(m_title->text())).arg(kTitleMax));
    m_textCounter->setText(u"%1/%2"_s.arg(kit::letterCount(m_text->toPlainText())).arg(kTextMax));
    m_errorBox->setMessage(m_error);
    m_errorWrap->setVisible(!m_error.isEmpty());
    m_save->setBusy(m_saving);
    m_cancel->setEnabled(!m_saving);
}

void CannedEditor::save()
{
    // This ignores a second click while a request is in flight, and does nothing once the store is
    // gone, since m_store is a QPointer.
    if (m_saving || !m_store)
        return;
    const QString title = m_title->text().trimmed();
    const QString text = m_text->toPlainText().trimmed();
    // Both values are trimmed, so a title or text made only of whitespace counts as empty and the
    // request is not sent.
    if (title.isEmpty() || text.isEmpty()) {
        m_error = u"標題與內容都需要填寫"_s;
        refresh();
        return;
    }
    if (const QString sc = shortcutError(); !sc.isEmpty()) {
        m_error = u"快捷指令："_s + sc;
        refresh();
        return;
    }
    // Busy is shown before the request starts: save shows its busy state and cancel is disabled
    // until the callback clears m_saving.
    m_saving = true;
    m_error.clear();
    refresh();
    CannedReply next;
    next.id = m_reply ? m_reply->id : 0;
    next.title = title;
    next.text = text;
    next.sort = 0;
    next.shortcut = storedShortcut();
    next.category = m_category->text().trimmed();
    // m_saving is cleared on both outcomes. On success, saved() is emitted and the dialog accepts.
    // A 409 ApiException gets the shortcut-taken message; any other error is shown with its user
    // text appended.
    auto done = [this](const std::optional<core::ApiError> &error) {
        m_saving = false;
        if (!error) {
            refresh();
            Q_EMIT saved();
            return;
        }
        const auto *api = std::get_if<core::ApiException>(&*error);
        m_error = api && api->status == 409 ? u"快捷指令已被其他罐頭回覆使用"_s : u"儲存失敗："_s + userText(*error);
        refresh();
    };
    // An existing reply is updated by its id; otherwise a new one is created. The editor is passed
    // as the request's context object.
    if (m_reply)
        m_store->update(m_reply->id, next, this, done);
    else
        m_store->create(next, this, done);
}

void showCannedReplyEditor(QWidget *context, core::CannedRepliesController *store,
                           const std::optional<CannedReply> &reply, std::function<void(bool)> done)
{
    // The editor has no parent here; it is given to the dialog as its content.
    auto *editor = new CannedEditor(store, reply);
    kit::AppDialog::Options options;
    options.subtitle = u"插入時會自動代入顧客資料"_s;
    options.group = u"service"_s;
    options.width = 640;
    options.actions = {editor->cancelButton(), editor->saveButton()};
    auto *dialog = new kit::AppDialog(reply ? u"編輯罐頭回覆"_s : u"新增罐頭回覆"_s,
                                      reply ? kit::Icon::editNote : kit::Icon::add, editor, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"cannedEditorDialog"_s);
    // The dialog deletes itself once it closes, taking the editor with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(editor->saveButton());
    QObject::connect(editor, &CannedEditor::saved, dialog, &QDialog::accept);
    QObject::connect(editor, &CannedEditor::cancelled, dialog, &QDialog::reject);
    // `done` gets true only when the dialog was accepted, which happens through saved(). Cancel or
    // closing the window gives false.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    dialog->open();
    // Focus is set again after open() so the title field starts focused inside the shown dialog.
    editor->titleField()->editor()->setFocus();
}

} // namespace widgets
