/*
 * Edits one knowledge base text document in a dialog, or creates a new one: a title field, a
 * plain-text content editor, an active switch, a character count and a note for documents
 * converted from a file. m_lastTitle, m_lastContent and m_lastActive hold the last saved state;
 * dirty compares the fields against them, using m_contentDiffers for the content so no keystroke
 * copies the whole text. refresh recomputes every enabled state, text and colour from dirty, count
 * and the m_saving, m_loading and m_loadError flags, so each change of state ends with a call to
 * it. save validates with error, creates or updates through the KbStore, and finish emits
 * closedWith once before closing.
 */
#include "features/knowledge/kb_doc_editor.h"

#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_elements.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/button.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/knowledge/kb_doc_icon.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::KbDoc;

namespace widgets {

namespace {

// The window size minus kEdge, clamped to these bounds, gives the dialog's size.
constexpr int kEdge = 40;
constexpr int kMinW = 320;
constexpr int kMaxW = 1040;
constexpr int kMinH = 360;
constexpr int kMaxH = 860;
constexpr int kIconSize = 40;
constexpr int kLineHeightPercent = 175;
// How long typing pauses before an edit of the same length is compared.
constexpr int kCompareDelayMs = 250;

// A placeholder only; it never enters the document.
const QString kContentHint = u"把顧客常問的資料寫下來，例如：\n\n【營業時間】\n週二至週日 10:00–19:00，週一公休。\n\n"
                             u"【停車】\n附近有收費停車場，步行 3 分鐘。\n\n用「【小標題】」分段，AI 比較容易找到相關內容。"_s;

// With a parent the room comes from its window, otherwise from the primary screen's available
// area, and without a screen it is the maximum: a 1200 × 800 window gives clamp(1160) = 1040 by
// clamp(760) = 760.
QSize screenRoom(QWidget *parent)
{
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = parent ? parent->window()->size() : (screen ? screen->availableSize() : QSize(kMaxW, kMaxH));
    return {std::clamp(room.width() - kEdge, kMinW, kMaxW), std::clamp(room.height() - kEdge, kMinH, kMaxH)};
}

// Enter in the title moves on to the content instead of saving.
class EnterToNext : public QObject
{
public:
    EnterToNext(QWidget *next, QObject *parent) : QObject(parent), m_next(next) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only Return or Enter, with or without modifiers, moves the focus; every other event
        // passes through.
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_next->setFocus();
        return true;
    }

private:
    QWidget *m_next;
};

// Lines at 1.75 of the font's height. Blocks typed later take the format
// of the block they split from; a text set anew loses it, so it is put back.
void spaceLines(QTextEdit *edit)
{
    QTextDocument *doc = edit->document();
    // Only the first block is checked: once it has proportional spacing the whole document is
    // taken as formatted, so this returns at once on ordinary keys.
    if (doc->firstBlock().blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight)
        return;
    // The format change would otherwise emit textChanged again, and the constructor's handler
    // calls this function from that signal.
    const QSignalBlocker block(edit);
    // Nothing to undo right after a new text; keep the format off the stack.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(format);
    doc->setUndoRedoEnabled(undo);
}

} // namespace

// The parts exist before the AppDialog base is built, because its constructor takes the body,
// actions, icon and header widgets; the delegating constructor passes them in.
KbDocEditor::Parts KbDocEditor::makeParts(const std::optional<KbDoc> &doc)
{
    const bool isNew = !doc;
    Parts parts;
    parts.body = new QWidget;
    parts.cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    parts.save = new kit::Button(isNew ? u"加入知識庫"_s : u"儲存"_s, kit::Button::Variant::filled,
                                 isNew ? kit::Icon::add : kit::Icon::save);
    // A file icon with its extension only for a document whose source is "file".
    parts.icon = new KbDocIcon(doc && doc->source == "file"_L1, doc ? doc->fileExt() : QString(), kIconSize);
    parts.switchBox = new QWidget;
    auto *row = new QHBoxLayout(parts.switchBox);
    row->setContentsMargins(0, 0, theme::space::xs, 0);
    row->setSpacing(theme::space::sm);
    parts.switchLabel = new QLabel;
    parts.switchLabel->setTextFormat(Qt::PlainText);
    // New documents start active.
    parts.toggle = new kit::ToggleSwitch(true);
    row->addWidget(parts.switchLabel);
    row->addWidget(parts.toggle);
    return parts;
}

kit::AppDialog::Options KbDocEditor::optionsFor(const Parts &parts, int width)
{
    Options o;
    o.group = u"ai"_s;
    o.actions = {parts.cancel, parts.save};
    o.width = width;
    o.scrollable = false;
    o.leading = parts.icon;
    o.headerWidgets = {parts.switchBox};
    o.headerDivider = true;
    return o;
}

KbDocEditor::KbDocEditor(core::KbStore *store, const std::optional<KbDoc> &doc, QWidget *parent)
    : KbDocEditor(store, doc, makeParts(doc), parent)
{
}

// The width from screenRoom goes into the dialog options; the height below comes from the same
// room and is fixed.
KbDocEditor::KbDocEditor(core::KbStore *store, const std::optional<KbDoc> &doc, const Parts &parts, QWidget *parent)
    : kit::AppDialog(doc ? u"編輯文件"_s : u"新增文字"_s, kit::Icon::kbNotes, parts.body,
                     optionsFor(parts, screenRoom(parent).width()), parent),
      m_store(store), m_isNew(!doc), m_icon(parts.icon), m_switchLabel(parts.switchLabel), m_switch(parts.toggle),
      m_cancelButton(parts.cancel), m_saveButton(parts.save)
{
    const QSize room = screenRoom(parent);
    setFixedHeight(room.height());
    m_saveButton->setToolTip(core::kbd(u"儲存（⌘S）"_s));
    // The close button may be absent, so it is checked before every use.
    if (closeButton())
        closeButton()->setToolTip(u"關閉（Esc）"_s);
    subtitleLabel()->setWordWrap(false);

    auto *column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, theme::space::md, 0, 0);
    column->setSpacing(theme::space::md);

    // Holds the spinner, the form and, after a failed load, the error view; refresh shows exactly
    // one of them.
    m_stackHost = new QWidget;
    auto *stack = new QVBoxLayout(m_stackHost);
    stack->setContentsMargins(0, 0, 0, 0);
    m_spinnerBox = new QWidget;
    auto *spinRow = new QHBoxLayout(m_spinnerBox);
    spinRow->addStretch();
    spinRow->addWidget(new kit::Spinner(theme::size::control, [] { return theme::AppTheme::scheme().primary; }));
    spinRow->addStretch();
    stack->addWidget(m_spinnerBox, 1);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(theme::space::sm);
    form->addWidget(new kit::Text(u"標題"_s, theme::TextStyle::labelLarge, theme::Role::onSurface));
    m_title = new kit::TextField;
    m_title->setPlaceholder(u"例如：營業時間與交通、價目表、預約規定"_s);
    m_title->setMaxLetters(kTitleMax);
    form->addWidget(m_title);

    m_fileNote = new QWidget;
    auto *noteRow = new QHBoxLayout(m_fileNote);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(theme::space::sm);
    noteRow->addWidget(new kit::IconView(kit::Icon::kbAttach, theme::size::iconSmall,
                                         [] { return theme::AppTheme::scheme().onSurfaceVariant; }),
                       0, Qt::AlignTop);
    m_fileNoteText = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_fileNoteText->setWordWrap(true);
    noteRow->addWidget(m_fileNoteText, 1);
    m_fileNote->hide();
    form->addWidget(m_fileNote);

    m_content = new QTextEdit;
    m_content->setAcceptRichText(false);
    m_content->setPlaceholderText(kContentHint);
    m_content->setTabChangesFocus(true);
    m_content->setObjectName(u"kbContent"_s);
    m_content->setFont(theme::font(theme::TextStyle::bodyMedium));
    form->addWidget(m_content, 1);

    auto *status = new QHBoxLayout;
    m_statusLeft = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_statusRight = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    status->addWidget(m_statusLeft, 1);
    status->addWidget(m_statusRight);
    form->addLayout(status);
    stack->addWidget(m_form, 1);
    column->addWidget(m_stackHost, 1);

    // The filter is owned by the dialog and sends the focus on to the content.
    m_title->editor()->installEventFilter(new EnterToNext(m_content, this));
    connect(m_title->editor(), &QLineEdit::textChanged, this, &KbDocEditor::refresh);
    // Order matters: spacing is applied with signals blocked, then the content's changed state is
    // updated, then refresh reads it.
    connect(m_content, &QTextEdit::textChanged, this, [this] {
        spaceLines(m_content);
        contentEdited();
        refresh();
    });
    // Comparing the whole text waits until typing pauses (see contentEdited).
    m_compare = new QTimer(this);
    m_compare->setSingleShot(true);
    m_compare->setInterval(kCompareDelayMs);
    connect(m_compare, &QTimer::timeout, this, [this] {
        // The full comparison, made once typing has paused on an edit that kept the length.
        m_contentDiffers = m_content->toPlainText() != m_lastContent;
        refresh();
    });
    connect(m_switch, &QAbstractButton::toggled, this, &KbDocEditor::refresh);
    connect(m_saveButton, &QAbstractButton::clicked, this, &KbDocEditor::save);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &KbDocEditor::closeEditor);
    // Both Ctrl+S and Meta+S save while the dialog's window is active.
    for (const QKeySequence &keys : {QKeySequence(u"Ctrl+S"_s), QKeySequence(u"Meta+S"_s)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &KbDocEditor::save);
    }
    theme::whenThemeChanges(this, [this] { refresh(); });

    // An existing document sets the saved baseline first; content already at hand fills the
    // editor, otherwise load fetches it.
    if (doc) {
        m_current = doc;
        m_title->setText(doc->title);
        m_switch->setChecked(!doc->disabled());
        m_lastTitle = doc->title;
        m_lastActive = !doc->disabled();
        if (doc->content) {
            m_content->setPlainText(*doc->content);
            m_lastContent = *doc->content;
            spaceLines(m_content);
            // Setting the text ran contentEdited and marked it changed; this resets the document
            // to unmodified against the new baseline.
            contentSaved();
        } else {
            load();
        }
    }
    // Also formats an empty new document, so blocks typed later take the spacing from its first
    // block.
    spaceLines(m_content);
    if (m_isNew)
        m_title->editor()->setFocus();
    refresh();
}

// An empty document gives 0; "abc" has a character count of 4 and gives 3.
int KbDocEditor::count() const
{
    // The document knows its length (one separator more than the plain text
    // holds); the plain text would be a copy of all of it on every key.
    return std::max(0, m_content->document()->characterCount() - 1);
}

void KbDocEditor::contentSaved()
{
    // Being unmodified is what lets contentEdited answer without comparing text.
    m_content->document()->setModified(false);
    m_compare->stop();
    m_contentDiffers = false;
}

void KbDocEditor::contentEdited()
{
    // Cheap answers first: a document not touched since it was saved (or
    // undone back to it) is the saved text, and one of another length is
    // not. Only an edit that keeps the length is compared letter by letter,
    // once typing pauses; until then it counts as a change.
    m_compare->stop();
    if (!m_content->document()->isModified()) {
        m_contentDiffers = false;
        return;
    }
    m_contentDiffers = true;
    // With a saved text of 10 characters, typing an eleventh sets the flag at once with no timer;
    // replacing one letter keeps 10 and starts the timer, whose comparison may clear the flag.
    if (count() == m_lastContent.size())
        m_compare->start();
}

bool KbDocEditor::dirty() const
{
    // While loading or after a failed load nothing counts as changed, so closing needs no
    // confirmation.
    if (m_loading || m_loadError)
        return false;
    // Titles compare trimmed on both sides, so added surrounding spaces are not a change.
    return m_title->text().trimmed() != m_lastTitle.trimmed() || m_contentDiffers
           || m_switch->isChecked() != m_lastActive;
}

std::optional<QString> KbDocEditor::error() const
{
    // Checks run in order and the first failure is the message; emptiness trims the content, while
    // the length limit counts it untrimmed.
    const QString title = m_title->text().trimmed();
    if (title.isEmpty())
        return u"請輸入標題"_s;
    if (title.size() > kTitleMax)
        return u"標題最多 200 字"_s;
    const QString content = m_content->toPlainText();
    if (content.trimmed().isEmpty())
        return u"請輸入內容"_s;
    if (content.size() > kContentMax)
        return u"內容最多 "_s + kit::fmtInt(kContentMax) + u" 字"_s;
    return std::nullopt;
}

models::KbDoc::Changes KbDocEditor::changedFields() const
{
    models::KbDoc::Changes changes;
    const QString title = m_title->text().trimmed();
    // Only fields that differ from the baseline are set; the content compares exactly, with no
    // trimming.
    if (title != m_lastTitle.trimmed())
        changes.title = title;
    const QString content = m_content->toPlainText();
    if (content != m_lastContent)
        changes.content = content;
    if (m_switch->isChecked() != m_lastActive)
        changes.status = m_switch->isChecked() ? u"active"_s : u"disabled"_s;
    return changes;
}

QString KbDocEditor::subtitleText() const
{
    // Shows the hint as long as no document was passed in, also after a new document has been
    // saved, since saving sets m_saved rather than m_current.
    if (!m_current)
        return u"寫好後按「加入知識庫」，AI 回答時就會參考"_s;
    return u"更新於 "_s + fmtUnix(m_current->updatedAt) + (dirty() ? u"・尚未儲存"_s : QString());
}

QString KbDocEditor::statusText() const
{
    const int n = count();
    // 25 characters over kContentMax give the over-limit message with 25.
    if (n > kContentMax)
        return u"超過上限 "_s + kit::fmtInt(n - kContentMax) + u" 字，請拆成多份文件"_s;
    return core::kbd(u"提示：用【小標題】分段，一個主題一段，AI 比較容易找到正確答案・⌘S 儲存"_s);
}

void KbDocEditor::refresh()
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    const bool isDirty = dirty();
    const bool over = count() > kContentMax;
    setSubtitle(subtitleText());
    // Given as a function so the colour is read from the current theme.
    subtitleLabel()->setColor([isDirty] {
        return isDirty ? theme::AppTheme::tokens().warning : theme::AppTheme::scheme().onSurfaceVariant;
    });
    const bool on = m_switch->isChecked();
    m_switchLabel->setText(on ? u"啟用"_s : u"停用"_s);
    const QString tip = on ? u"啟用中：AI 會參考這份文件"_s : u"已停用：AI 不會參考這份文件"_s;
    m_switch->setToolTip(tip);
    m_switchLabel->setToolTip(tip);
    // The switch and save are locked while saving, loading or showing a load error.
    const bool locked = m_saving || m_loading || m_loadError.has_value();
    m_switch->setEnabled(!locked);
    if (closeButton())
        closeButton()->setEnabled(!m_saving);
    m_cancelButton->setEnabled(!m_saving);
    m_saveButton->setBusy(m_saving);
    // Save is on for a new document, after a save in this dialog, or when something changed.
    m_saveButton->setEnabled(!locked && (m_isNew || m_saved || isDirty));
    if (!m_isNew && !m_saved && !isDirty)
        m_saveButton->setEnabled(false);
    m_title->setEnabled(!m_saving);
    // Read-only and disabled while saving, so the text that was sent stays in the editor until the
    // reply.
    m_content->setReadOnly(m_saving);
    m_content->setEnabled(!m_saving);
    // A new style sheet polishes the field again, which lays out the whole
    // document: only when the look changes, not on every key.
    const QString look = u"QTextEdit#kbContent { border: 1px solid %1; border-radius: %2px; padding: 8px;"
                         u" background: %3; }"_s
                             .arg((over ? scheme.error : tokens.borderStrong).name(QColor::HexArgb))
                             .arg(theme::radius::control)
                             .arg(tokens.canvas.name(QColor::HexArgb));
    if (m_content->styleSheet() != look)
        m_content->setStyleSheet(look);
    m_statusLeft->setText(statusText());
    m_statusLeft->setColor([over] {
        return over ? theme::AppTheme::scheme().error : theme::AppTheme::scheme().onSurfaceVariant;
    });
    m_statusRight->setText(kit::fmtInt(count()) + u" 字"_s);
    m_statusRight->setColor([over] {
        return over ? theme::AppTheme::scheme().error : theme::AppTheme::scheme().onSurfaceVariant;
    });
    // The file note shows only for a document converted from a file and names that file.
    const bool isFile = m_current && m_current->source == "file"_L1;
    m_fileNote->setVisible(isFile);
    if (isFile)
        m_fileNoteText->setText(u"由檔案「"_s + m_current->fileName
                                + u"」轉換。可以直接修改轉換後的文字（例如刪掉頁首頁尾或錯字），不會影響原始檔案。"_s);
    // Spinner while loading, error view after a failed load, otherwise the form; m_errorBox exists
    // only after a failure.
    m_spinnerBox->setVisible(m_loading);
    m_form->setVisible(!m_loading && !m_loadError);
    if (m_errorBox)
        m_errorBox->setVisible(!m_loading && m_loadError.has_value());
}

void KbDocEditor::fill(const KbDoc &doc)
{
    m_current = doc;
    // Signals are blocked so setting the fields does not run contentEdited and refresh halfway
    // through; contentSaved then marks the new text as the baseline.
    const QSignalBlocker titleBlock(m_title->editor());
    const QSignalBlocker contentBlock(m_content);
    m_title->setText(doc.title);
    m_content->setPlainText(doc.content.value_or(QString()));
    spaceLines(m_content);
    m_switch->setChecked(!doc.disabled());
    m_lastTitle = doc.title;
    m_lastContent = doc.content.value_or(QString());
    contentSaved();
    m_lastActive = !doc.disabled();
    m_icon->setDoc(doc.source == "file"_L1, doc.fileExt(), false);
}

void KbDocEditor::load()
{
    // Needs a store and a document id to fetch.
    if (!m_store || !m_current)
        return;
    m_loading = true;
    // A retry clears the old error so the spinner shows instead of the error view.
    m_loadError.reset();
    refresh();
    m_store->fetch(m_current->id, this, [this](const core::ApiResult<KbDoc> &result) {
        if (result.ok())
            fill(result.value());
        else
            m_loadError = aiErrText(result.error());
        m_loading = false;
        if (m_loadError) {
            // The previous error view goes first, so repeated failures leave a single view.
            delete m_errorBox;
            // The error view's retry calls load again.
            m_errorBox = aiErrorView(u"無法開啟文件"_s, *m_loadError, [this] { load(); });
            m_stackHost->layout()->addWidget(m_errorBox);
        }
        refresh();
    });
}

void KbDocEditor::save()
{
    // One save at a time, and none while the document is not loaded.
    if (m_saving || m_loading || m_loadError || !m_store)
        return;
    // An unchanged existing document just closes without a request.
    if (!m_isNew && !dirty()) {
        closeEditor();
        return;
    }
    if (const auto problem = error()) {
        showAiSnack(this, *problem, {}, true);
        return;
    }
    m_saving = true;
    refresh();
    const QString title = m_title->text().trimmed();
    const QString content = m_content->toPlainText();
    const bool active = m_switch->isChecked();
    const QString status = active ? u"active"_s : u"disabled"_s;
    // Only the first save of a new document creates; m_saved then holds it, and later saves update
    // it by its id.
    const bool creating = m_isNew && !m_saved;
    auto done = [this, title, content, active, status, creating](const core::ApiResult<std::optional<KbDoc>> &result) {
        m_saving = false;
        if (!result.ok()) {
            showAiSnack(this, u"儲存失敗："_s + aiErrText(result.error()), {}, true);
            refresh();
            return;
        }
        std::optional<KbDoc> out = result.value();
        // When the store returns no document, the last known one is updated locally with the
        // values sent; a new document with nothing saved stays empty.
        if (!out) {
            const std::optional<KbDoc> base = m_saved ? m_saved : m_current;
            if (base)
                out = base->copyWith({.title = title, .content = content, .status = status});
        }
        m_saved = out;
        m_lastTitle = title;
        m_lastContent = content;
        // The content baseline is marked saved only if the editor still holds the text that was
        // sent.
        if (m_content->toPlainText() == content)
            contentSaved();
        m_lastActive = active;
        // Shown on the parent, since this dialog closes right after.
        showAiSnack(parentWidget() ? parentWidget() : this, creating ? u"已加入知識庫"_s : u"已儲存"_s);
        // A successful save always closes the editor.
        finish();
    };
    if (creating) {
        m_store->create(content, title, status, this, done);
    } else {
        // Updates go to the latest saved copy's id, falling back to the document opened.
        const KbDoc target = m_saved ? *m_saved : *m_current;
        m_store->update(target.id, changedFields(), this, done);
    }
}

void KbDocEditor::closeEditor()
{
    if (m_saving)
        return;
    if (!dirty()) {
        finish();
        return;
    }
    // The confirmation answers later; the QPointer lets the callback see whether the dialog still
    // exists.
    QPointer<KbDocEditor> self(this);
    showAiConfirm(this, u"這份文件有尚未儲存的修改，關閉後這些修改會消失。"_s, u"放棄變更"_s, kit::Icon::warning,
                  u"放棄未儲存的變更？"_s,
                  [self](bool yes) {
                      if (yes && self)
                          self->finish();
                  },
                  true);
}

void KbDocEditor::reject()
{
    // Esc and other rejections take the same path, so unsaved changes ask first.
    closeEditor();
}

void KbDocEditor::finish()
{
    // Emitted at most once, even if a save and a confirmed close both reach here.
    if (m_finished)
        return;
    m_finished = true;
    // Carries the saved document, empty when nothing was saved in this dialog.
    Q_EMIT closedWith(m_saved);
    // Calls the base reject directly, since this class's reject would route back to closeEditor.
    kit::AppDialog::reject();
}

KbDocEditor *showKbDocEditor(QWidget *context, core::KbStore *store, const std::optional<KbDoc> &doc,
                             std::function<void(const std::optional<KbDoc> &)> done)
{
    // Parented to the context's window; with no context it has no parent and screenRoom falls back
    // to the primary screen.
    auto *editor = new KbDocEditor(store, doc, context ? context->window() : nullptr);
    // Deleted once closed, so callers must not keep the returned pointer past closing.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The context is the receiver, so the callback is disconnected if the context is destroyed
    // first.
    if (done)
        QObject::connect(editor, &KbDocEditor::closedWith, context ? static_cast<QObject *>(context) : editor,
                         [done = std::move(done)](const std::optional<KbDoc> &d) { done(d); });
    editor->open();
    return editor;
}

} // namespace widgets
