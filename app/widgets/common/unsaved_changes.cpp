/*
 * Wraps each editor's dirty, save and discard hooks in a handle that lives as a child object of
 * the editor's widget, so the shell can find handles by searching a widget tree. A started save
 * parks its completion callbacks in a queue until the editor reports the end through finished(),
 * which flushes them on a later event-loop turn. SaveKey puts Ctrl+S and Meta+S on a window and
 * saves either every shown dirty handle under its root or, when the focus sits outside its owner,
 * only the handles whose editor holds the focus. askDiscard opens a non-blocking destructive
 * question and discards the held drafts only when it is accepted.
 */
#include "widgets/common/unsaved_changes.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;

namespace kit {

UnsavedChanges::UnsavedChanges(QWidget *editor, Editor hooks) : QObject(editor), m_editor(editor), m_hooks(std::move(hooks))
{
    setObjectName(u"unsavedChanges"_s);
}

bool UnsavedChanges::dirty() const
{
    // m_editor is a QPointer, so a handle whose widget is gone, or that has no dirty hook, reads
    // as clean.
    return m_editor && m_hooks.dirty && m_hooks.dirty();
}

void UnsavedChanges::save(Done done)
{
    // Nothing to save counts as success at once, without calling the save hook.
    if (!dirty()) {
        if (done)
            done(true);
        return;
    }
    // A missing save hook is treated like a save that could not start.
    if (!m_hooks.save || !m_hooks.save()) {
        if (done)
            done(false);
        return;
    }
    // Callbacks are queued only for a save that started; several save() calls before finished()
    // all wait for the same answer.
    if (done)
        m_waiting.append(std::move(done));
}

void UnsavedChanges::discard()
{
    if (m_hooks.discard)
        m_hooks.discard();
}

void UnsavedChanges::finished(bool saved)
{
    // After the editor's own handling of the answer has run.
    QTimer::singleShot(0, this, [this, saved] {
        // The queue is swapped out before any callback runs, so a callback that starts a new save
        // queues into a fresh list rather than being answered by this round.
        const QList<Done> waiting = std::exchange(m_waiting, {});
        for (const Done &done : waiting)
            done(saved);
    });
}

bool UnsavedChanges::shown() const
{
    // isVisible() is true only when the widget and all its ancestors are shown, so editors on
    // hidden pages or sections are skipped.
    return m_editor && m_editor->isVisible();
}

QList<UnsavedChanges *> UnsavedChanges::dirtyUnder(const QWidget *root)
{
    QList<UnsavedChanges *> out;
    if (!root)
        return out;
    // findChildren searches recursively, so handles of nested sections are found as well.
    const auto all = root->findChildren<UnsavedChanges *>();
    for (UnsavedChanges *h : all) {
        if (h->shown() && h->dirty())
            out.append(h);
    }
    return out;
}

SaveKey::SaveKey(QWidget *owner, std::function<QWidget *()> root) : QObject(owner), m_owner(owner), m_root(std::move(root))
{
    for (auto mod : {Qt::CTRL, Qt::META}) {
        // The shortcuts are children of the owner, not of this object, which is why the destructor
        // deletes them.
        auto *key = new QShortcut(QKeySequence(mod | Qt::Key_S), owner);
        key->setObjectName(u"saveShortcut"_s);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, &SaveKey::save);
        m_keys.append(key);
    }
}

SaveKey::~SaveKey()
{
    // QPointer turns a shortcut already deleted along with the owner into null, and deleting null
    // does nothing.
    for (const QPointer<QObject> &key : std::as_const(m_keys))
        delete key.data();
}

SaveKey *SaveKey::install(QWidget *window)
{
    if (!window)
        return nullptr;
    // findChild searches the whole tree, so any SaveKey under the window, such as the shell's, is
    // reused and a second key never makes the shortcut ambiguous.
    if (auto *existing = window->findChild<SaveKey *>())
        return existing;
    return new SaveKey(window, [window] { return window; });
}

void SaveKey::save()
{
    QWidget *root = m_root ? m_root() : nullptr;
    if (!m_owner)
        return;
    const QWidget *focus = QApplication::focusWidget();
    // The focus elsewhere in the window than under the owner: in an editor
    // laid over it.
    const bool over = focus && focus != m_owner && !m_owner->isAncestorOf(focus) && !focus->isAncestorOf(m_owner);
    QList<UnsavedChanges *> drafts;
    if (!over) {
        drafts = UnsavedChanges::dirtyUnder(root);
    } else {
        // The whole window is searched, and only handles whose editor is the focus widget or
        // contains it are kept.
        for (UnsavedChanges *d : UnsavedChanges::dirtyUnder(m_owner->window())) {
            if (d->editor() == focus || d->editor()->isAncestorOf(focus))
                drafts.append(d);
        }
    }
    for (UnsavedChanges *d : std::as_const(drafts))
        d->save();
}

AppDialog *askDiscard(QWidget *from, const QList<UnsavedChanges *> &drafts, std::function<void(bool)> done)
{
    if (!from) {
        if (done)
            done(false);
        return nullptr;
    }
    QList<QPointer<UnsavedChanges>> held;
    QString message = UnsavedChanges::kMessage;
    for (UnsavedChanges *d : drafts) {
        // Held through QPointer, so a draft deleted while the question is open is skipped instead
        // of touched.
        held.append(d);
        // The first draft with its own non-empty message sets the text; later ones do not replace
        // it.
        if (message == UnsavedChanges::kMessage && !d->leaveMessage().isEmpty())
            message = d->leaveMessage();
    }
    auto *cancel = new Button(u"取消"_s, Button::Variant::text);
    cancel->setObjectName(u"discardCancel"_s);
    auto *confirm = new Button(UnsavedChanges::kDiscard, Button::Variant::filled);
    confirm->setObjectName(u"discardConfirm"_s);
    confirm->setAccent([] { return theme::AppTheme::scheme().error; });
    AppDialog::Options options;
    options.destructive = true;
    options.actions = {cancel, confirm};
    auto *text = new Text(message, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    text->setWordWrap(true);
    auto *dialog = new AppDialog(UnsavedChanges::kQuestion, Icon::warning, text, options, from->window());
    dialog->setObjectName(u"discardDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Enter on a destructive question keeps the draft.
    dialog->setPrimaryAction(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // finished fires for every way out, including Esc and closing the window, which reject and so
    // keep the drafts; the dialog is the context, so the lambda dies with it.
    QObject::connect(dialog, &QDialog::finished, dialog, [held, done = std::move(done)](int result) {
        const bool leave = result == QDialog::Accepted;
        if (leave) {
            for (const QPointer<UnsavedChanges> &d : held) {
                if (d)
                    d->discard();
            }
        }
        if (done)
            done(leave);
    });
    // open() returns at once; the answer arrives only through finished.
    dialog->open();
    return dialog;
}

} // namespace kit
