#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kit {

class AppDialog;

// The editor contract the shell owns. Every page, section or full-page
// editor that keeps a draft beside its saved value makes one, as a child of
// its widget, and says how to answer three things:
//   dirty    whether the draft differs from the saved value;
//   save     starts saving the draft; answers false when no save could start
//            (invalid input, a save already running); the editor reports the
//            end of a started save with finished();
//   discard  drops the draft (back to the saved value, or closes).
// The shell finds the handles under what it shows: it saves them with Ctrl+S
// wherever the focus is in the window, and asks "放棄未儲存的變更？" before
// anything would drop a draft (another page or section, another shop,
// signing out, closing the window).
class UnsavedChanges : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool saved)>;
    struct Editor {
        std::function<bool()> dirty;
        std::function<bool()> save;
        std::function<void()> discard;
    };

    UnsavedChanges(QWidget *editor, Editor editor_);

    QWidget *editor() const { return m_editor; }
    bool dirty() const;
    // Calls done(true) once saved, done(false) when the save failed or could
    // not start; done(true) at once when there is nothing to save.
    void save(Done done = {});
    void discard();
    // The editor's report that the save it started has ended; the waiting
    // callbacks run once the event loop comes round.
    void finished(bool saved);

    // Navigation ids besides the one it was opened for that keep showing this
    // editor with its draft (the store settings' four entries).
    void setKeptFor(const QStringList &ids) { m_keptFor = ids; }
    bool keptFor(const QString &id) const { return m_keptFor.contains(id); }
    // The question's message when the editor has its own wording.
    void setLeaveMessage(const QString &message) { m_message = message; }
    QString leaveMessage() const { return m_message; }

    // Whether the editor is on screen now (its widget and its ancestors shown).
    bool shown() const;
    // The handles under root whose editors are shown and hold unsaved changes.
    static QList<UnsavedChanges *> dirtyUnder(const QWidget *root);

    static inline const QString kQuestion = QStringLiteral("放棄未儲存的變更？");
    static inline const QString kMessage = QStringLiteral("離開後，這次的修改不會被儲存。");
    static inline const QString kDiscard = QStringLiteral("放棄變更");

private:
    QPointer<QWidget> m_editor;
    Editor m_hooks;
    QList<Done> m_waiting;
    QStringList m_keptFor;
    QString m_message;
};

// Ctrl+S (Meta+S on a Mac keyboard) in a window: saves the shown drafts
// under root(), or, when the focus is in an editor lying outside root (a
// full-page editor over it), that editor's drafts. It does nothing visible
// when nothing is unsaved. The shell makes the one of its window; a window
// showing editors without the shell makes its own. One per window: two
// shortcuts with one key in a window are ambiguous and neither fires.
class SaveKey : public QObject
{
    Q_OBJECT
public:
    SaveKey(QWidget *owner, std::function<QWidget *()> root);
    ~SaveKey() override;
    // The key of a window that shows editors by itself: made unless the
    // window already holds one (the shell's); root is the whole window.
    static SaveKey *install(QWidget *window);
    // What the key does.
    void save();

private:
    QPointer<QWidget> m_owner;
    std::function<QWidget *()> m_root;
    QList<QPointer<QObject>> m_keys;
};

// Asks "放棄未儲存的變更？" over from's window about the given drafts (the first
// one's own message, when it has one). On "放棄變更" they are discarded and
// done(true) runs; any other answer keeps them and runs done(false). Returns
// the dialog, which deletes itself when closed.
AppDialog *askDiscard(QWidget *from, const QList<UnsavedChanges *> &drafts, std::function<void(bool)> done);

} // namespace kit
