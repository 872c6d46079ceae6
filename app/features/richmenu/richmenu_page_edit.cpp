// Editing the open group: selection, commits and their history, keys, and
// the area and page operations.

#include "core/clock.h"
#include "core/paths.h"
#include "widgets/common/icons.h"
#include "features/richmenu/dialogs/richmenu_add_page_dialog.h"
#include "features/richmenu/dialogs/richmenu_rename_dialog.h"
#include "features/richmenu/dialogs/richmenu_grid_dialog.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_views.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu {

namespace {

// addPage and duplicatePage both check kMaxPages. kMaxPageName limits the rename dialog and
// clipName.
constexpr int kMaxPages = 10;
constexpr int kMaxPageName = 30;

// Shown when adding or duplicating would pass models::kRichMenuMaxAreas.
const QString kAreaLimit = u"每頁最多 20 個按鈕區塊"_s;

// Pages are looked up by localKey because their indices shift when pages are inserted, removed or
// reordered. Returns −1 when no page has the key.
int indexOfKey(const QList<RichMenu> &pages, const QString &key)
{
    for (int i = 0; i < int(pages.size()); ++i) {
        if (pages.at(i).localKey == key)
            return i;
    }
    return -1;
}

// Keeps the indices below count, in their order. For example {0, 3, 5} with count 4 gives {0, 3}.
// It drops selection entries past the end after the areas shrink.
QList<int> below(const QList<int> &indices, int count)
{
    QList<int> out;
    for (const int i : indices) {
        if (i < count)
            out << i;
    }
    return out;
}

} // namespace

void RichMenuPageState::setClock(core::Clock *clock)
{
    m_history.setClock(clock);
}

// m_page can be out of range, so it is clamped. For example 7 with three pages gives 2. Returns −1
// when there is no group or no page.
int RichMenuPageState::curIndex() const
{
    if (!m_group || m_group->pages.isEmpty())
        return -1;
    return std::clamp(m_page, 0, int(m_group->pages.size()) - 1);
}

// ---- selection, commits, history

void RichMenuPageState::setSelection(const QList<int> &sel)
{
    // Choosing the same areas again keeps a nudge run going.
    if (sel == m_sel)
        return;
    // A different selection seals the history, so the next commit starts a new step instead of
    // joining the last one.
    m_history.seal();
    m_sel = sel;
    announce();
}

// Writes the current page's areas and records their before and after under the page's localKey,
// with an optional key for merging steps. It does nothing without a page or while locked. The
// selection becomes the given one, or else the old one trimmed to the new count.
void RichMenuPageState::commitAreas(const RichMenuAreas &areas, const QString &label,
                                    const std::optional<QString> &coalesce, const std::optional<QList<int>> &selection)
{
    const int index = curIndex();
    if (index < 0 || locked())
        return;
    QList<RichMenu> pages = m_group->pages;
    const RichMenu &page = pages.at(index);
    m_history.record(page.localKey, page.areas, areas, label, coalesce);
    pages[index] = page.copyWith({.areas = areas});
    m_group = m_group->copyWith({.pages = pages});
    // For example, going from 5 areas to 3 turns the selection {1, 4} into {1}.
    m_sel = selection ? *selection : below(m_sel, int(areas.size()));
    announce();
}

// The step's before is written back. A false answer means its page was removed, yet the history
// lists changed, so the views still need an announce.
void RichMenuPageState::undo()
{
    if (locked())
        return;
    const auto step = m_history.undo();
    if (!step)
        return;
    if (!writeHistory(step->key, step->before, u"已復原「"_s + step->label + u"」"_s))
        announce(); // the step's page is gone; the lists changed all the same
}

void RichMenuPageState::redo()
{
    if (locked())
        return;
    const auto step = m_history.redo();
    if (!step)
        return;
    if (!writeHistory(step->key, step->after, u"已重做「"_s + step->label + u"」"_s))
        announce();
}

void RichMenuPageState::applyHistory(const QString &pageKey, const RichMenuAreas &areas, const QString &message)
{
    writeHistory(pageKey, areas, message);
}

// Finds the step's page by key, replaces its areas and makes it current. Returns false without
// announcing when there is no group or the key is gone. A step on another page also clears the
// selection, resyncs the controllers, loads that page's image and says which page it was. Index 2,
// for example, reads "（第 3 頁）".
bool RichMenuPageState::writeHistory(const QString &pageKey, const RichMenuAreas &areas, const QString &message)
{
    if (!m_group)
        return false;
    QList<RichMenu> pages = m_group->pages;
    const int index = indexOfKey(pages, pageKey);
    if (index < 0)
        return false;
    const bool elsewhere = index != curIndex();
    pages[index] = pages.at(index).copyWith({.areas = areas});
    m_group = m_group->copyWith({.pages = pages});
    m_page = index;
    m_sel = elsewhere ? QList<int>{} : below(m_sel, int(areas.size()));
    announce();
    if (elsewhere) {
        // What shows follows the page the step belongs to.
        syncControllers();
        ensurePageImage();
        snack(message + u"（第 "_s + QString::number(index + 1) + u" 頁）"_s);
    }
    return true;
}

// ---- keys

bool RichMenuPageState::onPageKey(const QKeyEvent &event)
{
    // Only presses with Control or Meta held are considered. Anything else goes back unhandled.
    if (event.type() != QEvent::KeyPress)
        return false;
    if (!(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    switch (event.key()) {
    case Qt::Key_S:
        // Swallowed in every case, so the key never reaches anything else.
        if (!m_busy && dirty() && !locked())
            save();
        return true;
    case Qt::Key_Z:
        // Returning false leaves the stroke to the focused editable field.
        if (inTextField())
            return false; // the field's own undo
        // Shift with Z redoes; Z alone undoes.
        if (event.modifiers() & Qt::ShiftModifier)
            redo();
        else
            undo();
        return true;
    default:
        return false;
    }
}

// Walks from the focus widget up to its window. The first widget of a known editing kind decides
// the answer, so a read-only line edit gives false. A combo box decides only when it is editable;
// otherwise the walk goes on.
bool RichMenuPageState::inTextField()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (const auto *line = qobject_cast<QLineEdit *>(w))
            return !line->isReadOnly();
        if (const auto *text = qobject_cast<QTextEdit *>(w))
            return !text->isReadOnly();
        if (const auto *plain = qobject_cast<QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        if (const auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            return !spin->isReadOnly();
        if (const auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// Unlike commitAreas, it records no history step and leaves the selection as it is.
void RichMenuPageState::updatePage(const std::function<RichMenu(const RichMenu &)> &transform)
{
    const int index = curIndex();
    if (index < 0 || locked())
        return;
    QList<RichMenu> pages = m_group->pages;
    pages[index] = transform(pages.at(index));
    m_group = m_group->copyWith({.pages = pages});
    announce();
}

// ---- area operations

void RichMenuPageState::addArea(const std::optional<RichMenuArea> &drawn)
{
    const auto page = cur();
    if (!page || locked())
        return;
    // A full page refuses with a snack before anything changes.
    if (page->areas.size() >= models::kRichMenuMaxAreas)
        return snack(kAreaLimit, true);
    RichMenuAreas areas = page->areas;
    areas << (drawn ? *drawn : newAreaFor(page->size, page->areas));
    // One drawn area per use of the draw tool; cleared before the commit
    // announces, so the change shows once.
    m_drawMode = false;
    // The new area is the last one, so the selection becomes that single index.
    commitAreas(areas, drawn ? u"繪製區塊"_s : u"新增區塊"_s, std::nullopt, QList<int>{int(areas.size()) - 1});
}

void RichMenuPageState::deleteSelected(const std::optional<QList<int>> &indices)
{
    const auto page = cur();
    if (!page || locked())
        return;
    // Indices that name no area delete nothing and are not counted.
    QList<int> doomed;
    // Indices are filtered and deduplicated. With 5 areas, {2, 2, 9} deletes only area 2, and the
    // label names that one area.
    for (const int i : indices ? *indices : m_sel) {
        if (i >= 0 && i < page->areas.size() && !doomed.contains(i))
            doomed << i;
    }
    if (doomed.isEmpty())
        return;
    QString label;
    if (doomed.size() == 1) {
        const QString name = page->areas.at(doomed.first()).action.label.trimmed();
        label = u"刪除「"_s + (name.isEmpty() ? u"未命名"_s : name) + u"」"_s;
    } else {
        label = u"刪除 "_s + QString::number(doomed.size()) + u" 個區塊"_s;
    }
    // The selection is cleared because the remaining indices have shifted.
    commitAreas(deleteAreas(page->areas, doomed), label, std::nullopt, QList<int>{});
    snack(doomed.size() == 1 ? QString(u"已"_s + label)
                             : QString(u"已刪除 "_s + QString::number(doomed.size()) + u" 個區塊"_s),
          false, true);
}

void RichMenuPageState::duplicateSelected()
{
    const auto page = cur();
    if (!page || locked() || m_sel.isEmpty())
        return;
    // Kept so that a copy cut short by the area limit can report how many were made.
    const qsizetype wanted = m_sel.size();
    // duplicateAreas returns the new list and the indices of the copies. No copies means none fit.
    const auto [areas, copies] = duplicateAreas(page->areas, m_sel, richMenuHeight(page->size));
    if (copies.isEmpty())
        return snack(kAreaLimit, true);
    const QString count = QString::number(copies.size());
    commitAreas(areas, copies.size() == 1 ? u"複製區域"_s : QString(u"複製 "_s + count + u" 個區域"_s), std::nullopt, copies);
    if (copies.size() < wanted)
        snack(u"已達 20 個上限，只複製了 "_s + count + u" 個"_s, true);
}

void RichMenuPageState::align(RmAlign align)
{
    const auto page = cur();
    if (!page || locked() || m_sel.isEmpty())
        return;
    // Aligns to the canvas or to the first selected area, following m_alignToCanvas, which the
    // panel's flip button toggles.
    commitAreas(alignAreas(page->areas, m_sel, align, richMenuHeight(page->size), m_alignToCanvas),
                rmAlignLabel(align));
}

void RichMenuPageState::distribute(bool horizontal)
{
    const auto page = cur();
    if (!page || locked())
        return;
    // Mirrors the panel's disabled buttons for callers that reach this another way.
    if (m_sel.size() < 3)
        return snack(u"平均分配需要選取至少 3 個區塊（Shift 點選或框選）"_s, true);
    commitAreas(distributeAreas(page->areas, m_sel, horizontal), horizontal ? u"水平平均分配"_s : u"垂直平均分配"_s);
}

void RichMenuPageState::split(int parts, bool sideBySide)
{
    const auto page = cur();
    if (!page || locked() || m_sel.isEmpty())
        return;
    if (m_sel.size() > 1)
        return snack(u"一次分割一個區塊，請只選取一個"_s, true);
    const auto result = splitAreaAt(page->areas, m_sel.first(), parts, sideBySide);
    // The cause of a failed split is inferred here. For example, with the 20-area limit, 19 areas
    // split into 3 would make 21, which gives the limit message. Any other failure is reported as
    // areas too small.
    if (!result) {
        if (page->areas.size() + parts - 1 > models::kRichMenuMaxAreas)
            return snack(u"分割後會超過 20 個區塊"_s, true);
        return snack(u"區塊太小，每塊至少要 50 px"_s, true);
    }
    const QString n = QString::number(parts);
    commitAreas(result->first, QString((sideBySide ? u"左右分割成 "_s : u"上下分割成 "_s) + n + u" 等分"_s),
                std::nullopt, result->second);
}

void RichMenuPageState::openGrid()
{
    const auto page = cur();
    if (!page || locked() || !isShown())
        return;
    // The grid dialog gets the selected index only when exactly one area is selected.
    const std::optional<int> one = m_sel.size() == 1 ? std::optional<int>(m_sel.first()) : std::nullopt;
    QPointer<RichMenuPageState> self(this);
    showRichMenuGridDialog(m_host, page->areas, one, page->size, [self](std::optional<RichMenuGridResult> result) {
        // The dialog answers later, so the callback checks that the state still exists and is
        // shown before committing.
        if (!result || !self || !self->isShown())
            return;
        self->commitAreas(result->areas, u"格線產生器"_s, std::nullopt, result->selection);
        self->snack(core::kbd(u"已產生 "_s + QString::number(result->selection.size()) + u" 個區塊，可按 ⌘Z 復原"_s));
    });
}

// ---- page operations

void RichMenuPageState::selectPage(int index)
{
    // An index out of range, or equal to the current page, does nothing. A switch seals the
    // history and clears the selection.
    if (!m_group || index < 0 || index >= int(m_group->pages.size()) || index == curIndex())
        return;
    m_history.seal();
    m_page = index;
    m_sel.clear();
    announce();
    syncControllers();
    ensurePageImage();
}

void RichMenuPageState::addPage()
{
    if (!m_group || locked() || !isShown())
        return;
    if (m_group->pages.size() >= kMaxPages)
        return snack(u"每組最多 10 頁"_s, true);
    QPointer<RichMenuPageState> self(this);
    showRichMenuAddPageDialog(m_host, cur(), m_mapUrl, int(m_group->pages.size()),
                              [self](std::optional<RichMenu> page) {
                                  if (!page || !self || !self->isShown())
                                      return;
                                  self->insertNewPage(*page);
                              });
}

void RichMenuPageState::insertNewPage(const RichMenu &page)
{
    if (!m_group || locked())
        return;
    // The new page goes at the end and becomes current.
    const int at = int(m_group->pages.size());
    m_group = m_group->copyWith({.pages = insertPage(m_group->pages, page, at)});
    m_page = at;
    m_sel.clear();
    announce();
    syncControllers();
    snack(u"已新增「"_s + page.pageName + u"」，記得在其他頁加上「切換分頁」按鈕"_s);
}

void RichMenuPageState::duplicatePage(int index)
{
    if (!m_group || locked() || index < 0 || index >= int(m_group->pages.size()))
        return;
    // At the limit this returns without a snack, unlike addPage.
    if (m_group->pages.size() >= kMaxPages)
        return;
    const RichMenu source = m_group->pages.at(index);
    // The copy's links keep their pages: those at or after its place move
    // up with them, as the other pages' links do.
    const int at = index + 1;
    // For example, copying page 1 puts the copy at 2. In the copy, a link to page 2 becomes 3, and
    // a link to 0 or 1 stays as it is.
    const RichMenu copy = remapPageTargets({source.cloneAsNew(clipName(source.pageName + u"（複本）"_s))},
                                           [at](int t) { return t >= at ? t + 1 : t; })
                              .constFirst();
    // The source's image is queued under the copy's key. Its MIME type comes from the image
    // header, with PNG when the header cannot be read.
    const std::optional<QByteArray> picture = imageOf(source);
    m_group = m_group->copyWith({.pages = insertPage(m_group->pages, copy, at)});
    if (picture) {
        const auto header = parseImageHeader(*picture);
        m_pendingImages << PendingImage{copy.localKey, *picture, header ? header->mime : u"image/png"_s};
    }
    m_page = at;
    m_sel.clear();
    announce();
    syncControllers();
    snack(u"已複製「"_s + source.pageName + u"」"_s);
}

void RichMenuPageState::deletePage(int index)
{
    if (!m_group || locked() || !isShown() || index < 0 || index >= int(m_group->pages.size()))
        return;
    // The last remaining page cannot be deleted.
    if (m_group->pages.size() <= 1)
        return;
    const RichMenu page = m_group->pages.at(index);
    // Links are counted before asking, so both the dialog and the later snack report the number.
    const int links = countLinksTo(m_group->pages, index);
    QString text = u"這一頁的 "_s + QString::number(page.areas.size()) + u" 個按鈕"_s +
                   (pageHasImage(page) ? u"與背景圖"_s : QString()) + u"都會移除。"_s;
    if (links >= 1)
        text += u"\n\n其他頁有 "_s + QString::number(links) + u" 個按鈕會切換到這一頁，刪除後需要重新選擇目標。"_s;
    text += u"\n\n按「儲存草稿」後才會真的從雲端刪除。"_s;
    QPointer<RichMenuPageState> self(this);
    // The key is captured instead of the index, so the answer still finds the page if the pages
    // moved while the dialog was open.
    const QString key = page.localKey;
    showRmConfirm(
        m_host, text, u"刪除分頁"_s, kit::Icon::trash, u"刪除分頁「"_s + page.pageName + u"」？"_s,
        [self, key, links](bool yes) {
            if (!yes || !self || !self->isShown())
                return;
            self->removePageByKey(key, links);
        },
        true);
}

void RichMenuPageState::removePageByKey(const QString &key, int links)
{
    if (!m_group || locked() || m_group->pages.size() <= 1)
        return;
    const int index = indexOfKey(m_group->pages, key);
    if (index < 0)
        return;
    const int current = curIndex();
    // The page's history steps and any pending image for it go with the page.
    m_history.forgetPage(key);
    m_group = m_group->copyWith({.pages = removePage(m_group->pages, index)});
    m_pendingImages.removeIf([&key](const PendingImage &p) { return p.key == key; });
    // The page that was current stays current where it can.
    m_page = current >= index && current > 0 ? current - 1 : current;
    m_sel.clear();
    announce();
    syncControllers();
    ensurePageImage();
    if (links > 0)
        snack(u"有 "_s + QString::number(links) + u" 個「切換分頁」按鈕需要重新選擇目標"_s, true);
}

void RichMenuPageState::renamePage(int index)
{
    if (!m_group || locked() || !isShown() || index < 0 || index >= int(m_group->pages.size()))
        return;
    const RichMenu page = m_group->pages.at(index);
    QPointer<RichMenuPageState> self(this);
    const QString key = page.localKey;
    RmRenameOptions options;
    options.helper = u"只改分頁名稱；分頁標籤按鈕上的文字請在區塊設定修改"_s;
    options.maxLength = kMaxPageName;
    showRichMenuRenameDialog(m_host, page.pageName, u"分頁名稱"_s, u"重新命名分頁"_s, options,
                             [self, key](std::optional<QString> name) {
                                 // The group and the lock can change while the dialog is open, so
                                 // both are checked again and the page is found by key.
                                 if (!name || !self || !self->isShown() || !self->m_group || self->locked())
                                     return;
                                 QList<RichMenu> pages = self->m_group->pages;
                                 const int at = indexOfKey(pages, key);
                                 if (at < 0)
                                     return;
                                 pages[at] = pages.at(at).copyWith({.pageName = *name});
                                 self->m_group = self->m_group->copyWith({.pages = pages});
                                 self->announce();
                                 self->syncControllers();
                             });
}

void RichMenuPageState::reorderPage(int from, int to)
{
    if (!m_group || locked())
        return;
    const int count = int(m_group->pages.size());
    if (to < 0 || to >= count || from < 0 || from >= count || from == to)
        return;
    // The current page is followed by key through the move. The earlier checks guarantee at least
    // two pages, so curIndex is valid.
    const QString current = m_group->pages.at(curIndex()).localKey;
    const QList<RichMenu> pages = reorderPages(m_group->pages, from, to);
    m_group = m_group->copyWith({.pages = pages});
    m_page = std::max(0, indexOfKey(pages, current));
    announce();
}

// Text of at most 30 code points comes back unchanged. A 31-character name is cut to its first 30
// characters without splitting a surrogate pair.
QString RichMenuPageState::clipName(const QString &text)
{
    // Cut after 30 code points; a pair of surrogates is one.
    qsizetype end = 0;
    for (int points = 0; end < text.size() && points < kMaxPageName; ++points) {
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end >= text.size() ? text : text.left(end);
}

} // namespace richmenu
