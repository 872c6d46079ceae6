#pragma once

// Writes a rich-menu group to the shop's Worker. A group never saved is
// created in one request; a saved one gets only what differs from the
// Worker's copy, one request after another: its name, the pages added,
// changed and deleted, the page order, then the pictures chosen for new
// pages. Whatever the outcome, it tells which ids the Worker gave and which
// pictures it took, so a save that stopped part-way can be rebased.

#include "core/api_errors.h"
#include "features/richmenu/data/richmenu_models.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace core {

class WorkerApi;

class RichMenuSaver : public QObject
{
    Q_OBJECT
public:
    // A picture chosen for a page without an id, by its local key.
    struct Picture
    {
        QString key;
        QByteArray bytes;
        QString contentType;
    };
    struct Outcome
    {
        // None when everything was written.
        std::optional<ApiError> error;
        // The group's id: its own, or the one the create request gave.
        std::optional<qint64> groupId;
        QHash<QString, qint64> keyToId;
        QSet<QString> uploadedKeys;
        // Pictures the Worker took (page id → bytes) and pages it deleted,
        // for the page's picture cache.
        QHash<qint64, QByteArray> uploaded;
        QList<qint64> deletedIds;
    };

    // pristine: the Worker's copy of a saved group (none for a new one).
    RichMenuSaver(WorkerApi *api, models::RichMenuGroup group, std::optional<models::RichMenuGroup> pristine,
                  QList<Picture> pictures, QObject *parent = nullptr);

    // Each step's label as it starts ("新增分頁「…」…").
    std::function<void(const QString &)> onBusy;
    // Once, at the end; not after the saver is gone.
    std::function<void(const Outcome &)> onDone;

    void start();

    // Shown when a new group's pages could not be matched to the ones the
    // Worker created, so their pictures were kept back.
    static QString picturesKeptText(int count);

private:
    using Next = std::function<void()>;
    void create();
    void rename(Next next);
    void addPages(int from, Next next);
    void findNewPage(const models::RichMenu &page, Next next);
    void changePages(int from, Next next);
    void deletePages(int from, Next next);
    void reorder(Next next);
    void uploadPictures(int from);
    void busy(const QString &label);
    void fail(const ApiError &error);
    void finish();

    QPointer<WorkerApi> m_api;
    models::RichMenuGroup m_group;
    std::optional<models::RichMenuGroup> m_pristine;
    QList<Picture> m_pictures;
    QSet<qint64> m_known;
    QList<qint64> m_workerOrder;
    QList<qint64> m_deletes;
    QList<int> m_changes;
    Outcome m_out;
    bool m_done = false;
};

} // namespace core
