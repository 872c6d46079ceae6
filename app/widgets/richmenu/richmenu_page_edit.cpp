// Editing the open group: selection, commits and their history, keys, and
// the area and page operations.

#include "widgets/richmenu/richmenu_page_state.h"

namespace richmenu {

using models::RichMenu;
using models::RichMenuArea;
using models::RichMenuAreas;

void RichMenuPageState::setClock(core::Clock *) {}
// Passes the list unchanged to setSel, so the indices are not filtered or sorted here.
void RichMenuPageState::setSelection(const QList<int> &sel) { setSel(sel); }
void RichMenuPageState::commitAreas(const RichMenuAreas &, const QString &, const std::optional<QString> &,
                                    const std::optional<QList<int>> &)
{
}
void RichMenuPageState::undo() {}
void RichMenuPageState::redo() {}
void RichMenuPageState::applyHistory(const QString &, const RichMenuAreas &, const QString &) {}
// Returns false for every key event, so no key is reported as handled.
bool RichMenuPageState::onPageKey(const QKeyEvent &) { return false; }
// Always reports that no text field has focus.
bool RichMenuPageState::inTextField() { return false; }
void RichMenuPageState::updatePage(const std::function<RichMenu(const RichMenu &)> &) {}
void RichMenuPageState::addArea(const std::optional<RichMenuArea> &) {}
void RichMenuPageState::deleteSelected(const std::optional<QList<int>> &) {}
void RichMenuPageState::duplicateSelected() {}
void RichMenuPageState::align(models::RmAlign) {}
void RichMenuPageState::distribute(bool) {}
void RichMenuPageState::split(int, bool) {}
void RichMenuPageState::openGrid() {}
void RichMenuPageState::addPage() {}
void RichMenuPageState::duplicatePage(int) {}
void RichMenuPageState::deletePage(int) {}
void RichMenuPageState::renamePage(int) {}
void RichMenuPageState::reorderPage(int, int) {}
// Returns the text as given, at its full length, so no name is shortened here.
QString RichMenuPageState::clipName(const QString &text) { return text; }

} // namespace richmenu
