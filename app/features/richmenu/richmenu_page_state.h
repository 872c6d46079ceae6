#pragma once

// The rich-menu page's one state object: the shop's groups, the open group
// beside its last saved copy, the current page and selection, the pictures,
// the busy label of the one Worker operation that may run, and the
// operations that read and change them. Views read the accessors and
// refresh in place on `changed`; every Worker action of the page goes
// through run(). Dialogs and notices open over the host widget; once the
// page is closed (close(), or the host gone) late replies change nothing.

#include "core/api_errors.h"
#include "features/richmenu/data/richmenu_groups_api.h"
#include "features/richmenu/data/richmenu_history.h"
#include "features/richmenu/data/richmenu_saver.h"
#include "features/richmenu/data/richmenu_models.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "features/richmenu/data/richmenu_tools.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace core {
class Clock;
class WorkerApi;
class WorkspaceController;
} // namespace core

namespace richmenu {

class RichMenuPageState : public QObject
{
    Q_OBJECT
public:
    // A picture chosen for a page that has no id yet, by its local key.
    using PendingImage = core::RichMenuSaver::Picture;
    using Done = std::function<void(bool)>;
    // An operation's action calls finish once: with none when it succeeded.
    using Finish = std::function<void(const std::optional<core::ApiError> &)>;
    using Action = std::function<void(Finish)>;
    using Change = std::function<models::RichMenuGroup(const models::RichMenuGroup &)>;

    // api: the Worker client to use; none makes the page's own on the
    // controller at first use. host: the page; dialogs and notices open
    // over it, and it going away counts as the page closing.
    RichMenuPageState(core::WorkspaceController *workspace, QWidget *host, core::WorkerApi *api = nullptr,
                      QObject *parent = nullptr);
    ~RichMenuPageState() override;

    // ---- fields
    core::WorkspaceController *workspace() const;
    core::WorkerApi *api();
    core::RichMenuGroupsApi groupsApi();
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const QList<models::RichMenuGroup> &groups() const { return m_groups; }
    std::optional<qint64> defaultGroupId() const { return m_defaultGroupId; }
    const QString &mapUrl() const { return m_mapUrl; }
    bool settingsLoaded() const { return m_settingsLoaded; }
    const std::optional<models::RichMenuGroup> &group() const { return m_group; }
    const std::optional<models::RichMenuGroup> &pristine() const { return m_pristine; }
    int page() const { return m_page; }
    const QList<int> &sel() const { return m_sel; }
    // In the order they were chosen.
    const QList<PendingImage> &pendingImages() const { return m_pendingImages; }
    std::optional<PendingImage> pendingImage(const QString &localKey) const;
    // Keeps a picture for a page without an id (replacing one it had), or drops it.
    void setPendingImage(const PendingImage &picture);
    void dropPendingImage(const QString &localKey);
    bool showIssues() const { return m_showIssues; }
    const std::optional<QString> &busy() const { return m_busy; }
    // Compressed bytes as the Worker holds them, by page id.
    const QHash<qint64, QByteArray> &imageCache() const { return m_imageCache; }
    const QSet<qint64> &imageLoading() const { return m_imageLoading; }
    const QSet<qint64> &imageMissing() const { return m_imageMissing; }
    core::AreaHistory &history() { return m_history; }
    const core::AreaHistory &history() const { return m_history; }
    bool drawMode() const { return m_drawMode; }
    bool snap() const { return m_snap; }
    bool alignToCanvas() const { return m_alignToCanvas; }
    bool started() const { return m_started; }

    // Small field changes of the editor (each announces a change).
    void setSel(const QList<int> &sel);
    void setShowIssues(bool show);
    void setDrawMode(bool on);
    void setSnap(bool on);
    void setAlignToCanvas(bool on);

    // ---- derived values
    std::optional<models::RichMenu> cur() const;
    bool isDefault() const;
    bool locked() const;
    bool dirty() const;
    models::RichMenuIssues issues() const;
    // The page is on screen and not closed: late replies check this.
    bool isShown() const;

    // ---- loading and opening
    void maybeStart();
    // Numbered: only the newest load's answer applies. done(true) after an
    // answer was applied, false otherwise (failed, overtaken, page closed).
    void load(std::optional<qint64> selectId = std::nullopt, bool reopen = false, Done done = {});
    void loadSettings();
    void open(const models::RichMenuGroup &group, bool keepPage = false, const QList<PendingImage> &pending = {});
    void select(const models::RichMenuGroup &group);
    void confirmDiscard(Done done);
    // The group name, page name and chat-bar fields the view shows; written
    // only where their text differs.
    void bindTextFields(QLineEdit *name, QLineEdit *pageName, QLineEdit *chatBar);
    void syncControllers();
    void updateGroup(const Change &change);

    // ---- notices, runner, validation
    void snack(const QString &text, bool error = false, bool undo = false);
    // The notice's "復原" calls this (the editor sets it).
    std::function<void()> onUndo;
    // One Worker operation at a time: false at once, with nothing shown,
    // while another runs.
    void run(const QString &label, Action action, const std::optional<QString> &success = std::nullopt,
             Done done = {});
    // An action replaces its busy label as it goes.
    void setBusy(const QString &label);
    bool validate();
    void showLineError(const QString &message, std::function<void()> done = {});

    // ---- saving (richmenu_page_save.cpp)
    void save(Done done = {});

    // ---- group actions (richmenu_page_group_actions.cpp)
    void ensureReady(Done done);
    void publish();
    void sendTest();
    void unlinkTest();
    void rollback();
    void newGroup();
    void renameGroup();
    void duplicate();
    void deleteGroup();

    // ---- pages and pictures
    void selectPage(int index);
    std::optional<QByteArray> imageOf(const models::RichMenu &page) const;
    bool pageHasImage(const models::RichMenu &page) const;
    void ensurePageImage();
    void loadImage(qint64 pageId);
    void pickImage();
    // A page's picture scaled to the given width, decoded off the UI thread;
    // none until ready (a change is announced then). Only scaled copies are
    // kept, never a full-size decode.
    std::optional<QImage> thumbnail(qint64 pageId, int width);

    // The page closed: the listener goes, late replies change nothing.
    void close();

    // ---- editing the open group (richmenu_page_edit.cpp)
    // Where the history's 1.2 s runs take their time; none is the computer's.
    void setClock(core::Clock *clock);
    // Seals the history run only when the list differs.
    void setSelection(const QList<int> &sel);
    // The one way areas of the current page change: one undoable step.
    // Without a selection the old one is kept, less indices now out of range.
    void commitAreas(const models::RichMenuAreas &areas, const QString &label,
                     const std::optional<QString> &coalesce = std::nullopt,
                     const std::optional<QList<int>> &selection = std::nullopt);
    void undo();
    void redo();
    void applyHistory(const QString &pageKey, const models::RichMenuAreas &areas, const QString &message);
    // The editor's key handler for what its children leave: true when handled.
    bool onPageKey(const QKeyEvent &event);
    static bool inTextField();
    // Replaces the current page of the working copy.
    void updatePage(const std::function<models::RichMenu(const models::RichMenu &)> &transform);

    // Area operations on the current page.
    void addArea(const std::optional<models::RichMenuArea> &drawn = std::nullopt);
    void deleteSelected(const std::optional<QList<int>> &indices = std::nullopt);
    void duplicateSelected();
    void align(models::RmAlign align);
    void distribute(bool horizontal);
    void split(int parts, bool sideBySide);
    void openGrid();

    // Page operations by index.
    void addPage();
    void duplicatePage(int index);
    void deletePage(int index);
    void renamePage(int index);
    void reorderPage(int from, int to);
    static QString clipName(const QString &text);

Q_SIGNALS:
    void changed();
    // Every notice as it is shown.
    void noticed(const QString &text, bool error);

private:
    void announce();
    void applyLoad(const models::RichMenuGroupList &list, std::optional<qint64> selectId, bool reopen);
    void finishSave(const core::RichMenuSaver::Outcome &outcome, const models::RichMenuGroup &saved, int pageBefore,
                    Done done);
    void adoptSaved(const models::RichMenuGroup &saved, qint64 groupId, const QHash<QString, qint64> &keyToId,
                    const QSet<QString> &uploadedKeys);
    void rebase(const models::RichMenuGroup &saved, qint64 groupId, const QHash<QString, qint64> &keyToId,
                const QSet<QString> &uploadedKeys, std::function<void()> done);
    void fail(const core::ApiError &error, std::function<void()> done);
    void dropThumbnails(qint64 pageId);
    // The clamped index of the current page; -1 without one.
    int curIndex() const;
    // Writes a step's areas into its page; false when the page is gone.
    bool writeHistory(const QString &pageKey, const models::RichMenuAreas &areas, const QString &message);
    void insertNewPage(const models::RichMenu &page);
    void removePageByKey(const QString &key, int links);

    QPointer<core::WorkspaceController> m_workspace;
    QPointer<QWidget> m_host;
    QPointer<core::WorkerApi> m_api;
    bool m_closed = false;

    bool m_loading = true;
    std::optional<QString> m_loadError;
    QList<models::RichMenuGroup> m_groups;
    std::optional<qint64> m_defaultGroupId;
    QString m_mapUrl;
    bool m_settingsLoaded = false;
    std::optional<models::RichMenuGroup> m_group;
    std::optional<models::RichMenuGroup> m_pristine;
    int m_page = 0;
    QList<int> m_sel;
    QList<PendingImage> m_pendingImages;
    bool m_showIssues = false;
    std::optional<QString> m_busy;
    QHash<qint64, QByteArray> m_imageCache;
    QSet<qint64> m_imageLoading;
    QSet<qint64> m_imageMissing;
    core::AreaHistory m_history;
    bool m_drawMode = false;
    bool m_snap = true;
    bool m_alignToCanvas = false;
    QPointer<QLineEdit> m_nameCtl;
    QPointer<QLineEdit> m_pageNameCtl;
    QPointer<QLineEdit> m_chatBarCtl;
    bool m_started = false;

    quint64 m_loadSerial = 0;
    bool m_settingsReading = false;
    // Scaled pictures by (page id, width), and the decodes under way.
    QHash<QPair<qint64, int>, QImage> m_thumbs;
    QSet<QPair<qint64, int>> m_thumbJobs;
};

} // namespace richmenu
