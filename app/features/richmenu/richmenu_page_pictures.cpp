// The pages' pictures: the bytes fetched from the Worker and kept, a picture
// chosen and uploaded, and thumbnails scaled off the UI thread.
#include "features/richmenu/richmenu_page_state.h"

#include "features/richmenu/data/richmenu_image.h"
#include "core/worker_api.h"
#include "features/richmenu/dialogs/richmenu_image_dialog.h"
#include "features/richmenu/richmenu_page_replies.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu {

namespace {

// Builds the Worker path of one page from its id. For example, id 42 gives "/v1/rich-menus/42",
// and loadImage appends "/image" to that.
QString pagePath(qint64 id)
{
    return u"/v1/rich-menus/"_s + QString::number(id);
}

// Returns a copy of the list in which each page whose id equals pageId is flagged as having a
// picture. Pages without an id never match, and the input list is left as it was.
QList<RichMenu> markPicture(const QList<RichMenu> &pages, qint64 pageId)
{
    QList<RichMenu> out = pages;
    for (RichMenu &p : out) {
        if (p.id == pageId)
            p = p.copyWith({.hasImage = true});
    }
    return out;
}

} // namespace

// A picture that is still pending for the page's local key wins over the Worker's cached bytes, so
// a newly chosen picture shows before any save. The result is none while a fetch is under way or
// when neither source has bytes.
std::optional<QByteArray> RichMenuPageState::imageOf(const RichMenu &page) const
{
    if (const auto pending = pendingImage(page.localKey))
        return pending->bytes;
    if (page.id) {
        const auto it = m_imageCache.constFind(*page.id);
        if (it != m_imageCache.cend())
            return *it;
    }
    return std::nullopt;
}

// A pending picture counts even while the page's own flag still says there is none.
bool RichMenuPageState::pageHasImage(const RichMenu &page) const
{
    return pendingImage(page.localKey) ? true : page.hasImage;
}

// Fetches only for the current page, and only when it has a Worker id and is flagged as having a
// picture; loadImage filters out repeats.
void RichMenuPageState::ensurePageImage()
{
    const auto page = cur();
    if (page && page->id && page->hasImage)
        loadImage(*page->id);
}

// Returns early when the page is closed, or when the id is already cached, in flight or known to
// have no picture. Repeated calls therefore send at most one request per id at a time.
void RichMenuPageState::loadImage(qint64 pageId)
{
    if (!isShown() || m_imageCache.contains(pageId) || m_imageLoading.contains(pageId) ||
        m_imageMissing.contains(pageId))
        return;
    // The id is marked before the request is sent, so views can show progress and a call made in
    // the meantime returns early.
    m_imageLoading.insert(pageId);
    announce();
    api()->getBytes(pagePath(pageId) + u"/image"_s, this,
                    [this, pageId](const core::ApiResult<std::optional<QByteArray>> &r) {
                        // A reply that arrives after the page closed changes nothing, not even the
                        // loading mark.
                        if (!isShown())
                            return;
                        // An ok reply with no bytes, or with empty bytes, records the id as
                        // missing so it is not asked for again. A failed reply shows an error
                        // notice and records nothing, so a later call tries again.
                        if (r.ok()) {
                            if (r.value() && !r.value()->isEmpty())
                                m_imageCache.insert(pageId, *r.value());
                            else
                                m_imageMissing.insert(pageId);
                        } else {
                            snack(u"背景圖載入失敗："_s + r.errorText(), true);
                        }
                        // Cleared whatever the result, so a failed id can be fetched again.
                        m_imageLoading.remove(pageId);
                        announce();
                    });
}

void RichMenuPageState::pickImage()
{
    const auto page = cur();
    // With no current page, a closed page or a locked group, no dialog opens.
    if (!page || !isShown() || locked())
        return;
    // The page is remembered by its local key because the group may change while the dialog is
    // open. It is looked up again when the answer comes back.
    const QString key = page->localKey;
    showRichMenuImageDialog(m_host, page->areas, page->size, [this, key](const std::optional<PickedRichMenuImage> &picked) {
        if (!picked || !isShown() || !m_group)
            return;
        // If the page was deleted meanwhile, no match is found and the picture is dropped. When
        // several pages match, the loop keeps the last one.
        const RichMenu *target = nullptr;
        for (const RichMenu &p : std::as_const(m_group->pages)) {
            if (p.localKey == key)
                target = &p;
        }
        if (!target)
            return;
        // The dialog's note, if any, goes on its own line under whichever notice follows.
        const QString extra = picked->note.isEmpty() ? QString() : u"\n"_s + picked->note;
        // A page that was never saved has no id to upload to. Its picture waits in the pending
        // list and goes up with the next save.
        if (!target->id) {
            setPendingImage(PendingImage{key, picked->bytes, picked->header.mime});
            snack(u"背景圖會在「儲存草稿」時一起上傳"_s + extra);
            return;
        }
        // The values are copied out of the dialog's answer, so the upload's callbacks hold their
        // own copies.
        const qint64 id = *target->id;
        const QByteArray bytes = picked->bytes;
        const QString mime = picked->header.mime;
        // run refuses while another operation is busy, and then nothing is uploaded.
        run(
            u"上傳背景圖…"_s,
            [this, id, key, bytes, mime](Finish finish) {
                groupsApi().putPageImage(id, bytes, mime, this,
                                [this, id, key, bytes, finish](const core::ApiResult<core::ApiNothing> &r) {
                                    // The cache, the missing mark and the thumbnails are updated
                                    // even after the page closes. Dropping the thumbnails also
                                    // discards any scaling job still running for the old picture.
                                    if (r.ok()) {
                                        m_imageCache.insert(id, bytes);
                                        m_imageMissing.remove(id);
                                        dropThumbnails(id);
                                        if (isShown()) {
                                            m_pendingImages.removeIf(
                                                [&key](const PendingImage &p) { return p.key == key; });
                                            // The saved copy too, so the upload leaves the group clean.
                                            if (m_group)
                                                m_group = m_group->copyWith({.pages = markPicture(m_group->pages, id)});
                                            // Marking the saved copy as well keeps dirty() from
                                            // reporting the upload as an unsaved change.
                                            if (m_pristine)
                                                m_pristine =
                                                    m_pristine->copyWith({.pages = markPicture(m_pristine->pages, id)});
                                            // Only the listed entry whose id equals the open
                                            // group's id gets the flag, so its tile shows the
                                            // picture.
                                            for (RichMenuGroup &g : m_groups) {
                                                if (m_group && g.id && g.id == m_group->id)
                                                    g = g.copyWith({.pages = markPicture(g.pages, id)});
                                            }
                                            announce();
                                        }
                                    }
                                    // finish is called in every case, so run always ends and
                                    // clears its busy label. On failure it passes the error on.
                                    finish(failureOf(r));
                                });
            },
            u"「"_s + target->pageName + u"」的背景圖已上傳"_s + extra);
    });
}

// Returns the stored scaled picture when there is one. Otherwise it starts at most one job per
// (page id, width) and returns none; when the job ends, `changed` fires and the caller asks again.
std::optional<QImage> RichMenuPageState::thumbnail(qint64 pageId, int width)
{
    const QPair<qint64, int> key{pageId, width};
    if (const auto it = m_thumbs.constFind(key); it != m_thumbs.cend())
        return *it;
    const auto bytes = m_imageCache.constFind(pageId);
    // No job starts for a width of zero or less, for a page whose bytes are not cached, or while
    // the same job is already running.
    if (width <= 0 || bytes == m_imageCache.cend() || m_thumbJobs.contains(key))
        return std::nullopt;
    m_thumbJobs.insert(key);
    // The watcher is a child of this state and deletes itself once finished.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // Dropped meanwhile (a new picture): the job's result is stale.
        if (!m_thumbJobs.remove(key) || !isShown())
            return;
        // The result is stored as is. A failed decode stores an empty image, so that width is not
        // decoded again and later calls return the empty image.
        m_thumbs.insert(key, watcher->result());
        announce();
    });
    // The reader scales as it decodes; the full-size picture never reaches
    // the UI thread and is gone when the job ends.
    watcher->setFuture(QtConcurrent::run([data = *bytes, width] {
        // The job works on its own copy of the cached bytes, captured when it starts.
        QBuffer buffer;
        buffer.setData(data);
        // The full size is read first to work out the scaled height. An unreadable picture, or one
        // of width zero, yields an empty image.
        const QSize full = QImageReader(&buffer).size();
        if (!full.isValid() || full.width() <= 0)
            return QImage();
        // The height keeps the picture's proportions, is computed in 64 bits and is at least 1.
        // For example, a 2500×1686 picture at width 250 gives 1686·250/2500 = 168.
        return core::rmDisplayPicture(data, QSize(width, std::max(1, int(qint64(full.height()) * width / full.width()))));
    }));
    return std::nullopt;
}

// Removes the page's stored thumbnails and running jobs at every width. A job removed this way
// finds its key gone when it ends, and its result is thrown away.
void RichMenuPageState::dropThumbnails(qint64 pageId)
{
    const auto drop = [pageId](const QPair<qint64, int> &k) { return k.first == pageId; };
    m_thumbs.removeIf([&drop](QHash<QPair<qint64, int>, QImage>::iterator it) { return drop(it.key()); });
    m_thumbJobs.removeIf(drop);
}

} // namespace richmenu
