/*
 * Shows one of three views over a RichMenuPageState: page settings when nothing valid is selected,
 * a RichMenuAreaEditor for one area, or the multi-selection panel for several. present() drops
 * selection indices outside the current page's areas, narrows issues to the current page and
 * dispatches to the matching present method. setMode switches the page and multi panels and drops
 * the area editor whenever the mode leaves area. The editor is made on demand, keyed by page and
 * area index, and writes edits back through the state's commitAreas. The accessors at the end
 * report controls and texts only as far as they are visible inside the panel.
 */
#include "features/richmenu/richmenu_side_panels.h"

#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/richmenu_area_editor.h"
#include "features/richmenu/richmenu_area_rows.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_panel_parts.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace models;

namespace richmenu {

RmPropsPanel::RmPropsPanel(RichMenuPageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Both panels are built up front and stay hidden until present() picks a mode; m_mode starts
    // at none to match.
    buildPagePanel();
    buildMultiPanel();
    m_pagePanel->hide();
    m_multiPanel->hide();
    // The trailing stretch keeps content at the top; the area editor is later inserted at index 0,
    // above everything.
    m_column->addStretch(1);
    // Must follow buildPagePanel, since these accessors dereference the field blocks it creates.
    m_state->bindTextFields(nameEdit(), pageNameEdit(), chatBarEdit());
}

void RmPropsPanel::present(const RichMenuIssues &issues)
{
    const auto page = m_state->cur();
    // No group or no current page: nothing is shown. The editor is dropped explicitly as well,
    // even if the mode was already none.
    if (!m_state->group() || !page) {
        setMode(Mode::none);
        dropEditor();
        return;
    }
    // Clamps the page index; with 3 pages, a stored 5 becomes 2 and -1 becomes 0.
    const int pageIndex = std::clamp(m_state->page(), 0, int(m_state->group()->pages.size()) - 1);
    const RichMenuIssues pageIssues = issuesForPage(issues, pageIndex);
    QList<int> valid;
    // Stale indices are dropped; selection {0, 4} on a page with 3 areas becomes {0}.
    for (int i : m_state->sel()) {
        if (i >= 0 && i < page->areas.size())
            valid << i;
    }
    if (valid.isEmpty())
        presentPage(issues, pageIssues);
    else if (valid.size() == 1)
        presentArea(valid.constFirst(), pageIssues);
    else
        presentMulti(valid, pageIssues);
}

void RmPropsPanel::setMode(Mode mode)
{
    // Repeated presents in the same mode leave visibility and the editor alone.
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_pagePanel->setVisible(mode == Mode::page);
    m_multiPanel->setVisible(mode == Mode::multi);
    if (mode != Mode::area)
        dropEditor();
}

void RmPropsPanel::dropEditor()
{
    if (!m_editor)
        return;
    // Later: this may run inside one of the editor's own callbacks.
    m_editor->hide();
    m_editor->deleteLater();
    m_editor.clear();
    m_editorId.clear();
}

void RmPropsPanel::tapRow(int index, bool shift)
{
    QList<int> sel = m_state->sel();
    // Shift toggles the index; for example, {1, 3} with a shift-tap on 3 becomes {1}. A plain tap
    // replaces the selection, so a tap on 2 gives {2}.
    if (shift) {
        if (sel.contains(index))
            sel.removeAll(index);
        else
            sel.append(index);
    } else {
        sel = {index};
    }
    m_state->setSelection(sel);
}

void RmPropsPanel::presentArea(int index, const RichMenuIssues &pageIssues)
{
    setMode(Mode::area);
    const RichMenuGroup &group = *m_state->group();
    const RichMenu page = *m_state->cur();
    // For example, key "k" and index 2 give "area-k-2". The same id reuses the editor and only
    // refreshes its input; another page or area builds a new one.
    const QString id = u"area-"_s + page.localKey + u'-' + QString::number(index);
    if (!m_editor || id != m_editorId) {
        dropEditor();
        m_editor = new RichMenuAreaEditor(this);
        m_editorId = id;
        m_column->insertWidget(0, m_editor);
        // The callback holds a QPointer, so edits arriving after the state is destroyed are
        // ignored.
        QPointer<RichMenuPageState> state(m_state);
        m_editor->onChanged = [state, index](const RichMenuArea &area, const QString &label,
                                             const std::optional<QString> &key) {
            if (!state)
                return;
            const auto cur = state->cur();
            // The index was captured when the editor was made; the current page may have fewer
            // areas by now.
            if (!cur || index < 0 || index >= cur->areas.size())
                return;
            // Replaces one area in a copy of the list and commits the whole list with the edit's
            // label and key.
            RichMenuAreas areas = cur->areas;
            areas[index] = area;
            state->commitAreas(areas, label, key);
        };
    }
    RichMenuAreaEditor::Input in;
    in.areaIndex = index;
    in.area = page.areas.at(index);
    in.menuHeight = richMenuHeight(page.size);
    // Only issues for this area reach the editor.
    for (const RichMenuIssue &i : pageIssues) {
        if (i.areaIndex == index)
            in.issues << i;
    }
    in.mapUrl = m_state->mapUrl();
    in.locked = m_state->locked();
    in.pageNames = group.pageNames();
    in.currentPage = std::clamp(m_state->page(), 0, int(group.pages.size()) - 1);
    m_editor->setInput(in);
    m_editor->show();
}

// ---- test access

RichMenuAreaEditor *RmPropsPanel::areaEditor() const { return m_editor; }

QLineEdit *RmPropsPanel::nameEdit() const { return m_name->field->editor(); }
QLineEdit *RmPropsPanel::pageNameEdit() const { return m_pageName->field->editor(); }
QLineEdit *RmPropsPanel::chatBarEdit() const { return m_chatBar->field->editor(); }
QString RmPropsPanel::nameError() const { return m_name->error(); }
QString RmPropsPanel::pageNameError() const { return m_pageName->error(); }
QString RmPropsPanel::chatBarError() const { return m_chatBar->error(); }
QString RmPropsPanel::pageNameCounter() const { return m_pageName->counter(); }
QString RmPropsPanel::chatBarCounter() const { return m_chatBar->counter(); }
QString RmPropsPanel::areasError() const
{
    return m_areasError->isVisibleTo(m_pagePanel) ? m_areasError->text() : QString();
}
QAbstractButton *RmPropsPanel::renameButton() const
{
    return m_rename->isVisibleTo(m_pagePanel) ? m_rename : nullptr;
}
QAbstractButton *RmPropsPanel::addButton() const
{
    return m_add->isVisibleTo(m_pagePanel) ? m_add : nullptr;
}
QString RmPropsPanel::areasLabel() const { return m_areasLabel->text(); }
QString RmPropsPanel::sizeLine() const { return m_sizeLine->text(); }
QString RmPropsPanel::unreachableWarning() const
{
    return m_unreachable->isVisibleTo(m_pagePanel) ? m_unreachable->message() : QString();
}
QString RmPropsPanel::pictureStatus() const { return m_picture->status->text(); }
bool RmPropsPanel::pictureGood() const { return m_picture->good; }
QAbstractButton *RmPropsPanel::pictureButton() const
{
    return m_picture->button->isVisibleTo(m_pagePanel) ? m_picture->button : nullptr;
}
QString RmPropsPanel::emptyHint() const
{
    return m_hint->isVisibleTo(m_pagePanel) ? m_hint->text() : QString();
}
QList<RmAreaRow *> RmPropsPanel::pageRows() const
{
    return m_pageList->isVisibleTo(m_pagePanel) ? m_pageList->shownRows() : QList<RmAreaRow *>{};
}
QList<RmAreaRow *> RmPropsPanel::multiRows() const { return m_multiList->shownRows(); }
QString RmPropsPanel::rangeText() const { return m_range->text(); }
QString RmPropsPanel::alignLabel() const { return m_alignLabel->text(); }
QAbstractButton *RmPropsPanel::alignFlipButton() const { return m_alignFlip; }
QAbstractButton *RmPropsPanel::multiButton(const QString &tooltipOrText) const
{
    // Hidden controls report no button. Otherwise the first descendant button whose tooltip, text
    // or accessible name matches is returned.
    if (!m_multiControls->isVisibleTo(m_multiPanel))
        return nullptr;
    for (QAbstractButton *b : m_multiControls->findChildren<QAbstractButton *>()) {
        if (b->toolTip() == tooltipOrText || b->text() == tooltipOrText || b->accessibleName() == tooltipOrText)
            return b;
    }
    return nullptr;
}
bool RmPropsPanel::multiControlsShown() const { return m_multiControls->isVisibleTo(m_multiPanel); }

} // namespace richmenu
