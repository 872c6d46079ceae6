// The properties panel with several areas selected: their range, aligning
// and distributing them, copying or deleting them, and their list.
#include "features/richmenu/richmenu_side_panels.h"

#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "features/richmenu/richmenu_area_rows.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_panel_parts.h"

#include <QAbstractButton>
#include <QBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

// Builds the multi-selection widgets once, in a fixed order: the range line, then the controls
// block, then the list, all appended to m_column. Nothing here reads the selection; presentMulti
// fills in the texts, counts and enabled states on every call. The align, distribute, copy and
// delete controls share one parent, m_multiControls, so that a locked group can hide them together
// while the range and the list stay visible.
void RmPropsPanel::buildMultiPanel()
{
    m_multiPanel = new QWidget(this);
    auto *col = new QVBoxLayout(m_multiPanel);
    col->setContentsMargins(kRmPanelPad, kRmPanelPad, kRmPanelPad, kRmPanelPad);
    col->setSpacing(0);

    m_range = new RmTabularText(m_multiPanel);
    col->addWidget(m_range);
    col->addSpacing(theme::space::lg);

    m_multiControls = new QWidget(m_multiPanel);
    auto *controls = new QVBoxLayout(m_multiControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(0);
    // Flips the state's alignToCanvas. presentMulti rewrites this text on every call so that it
    // always names the other reference.
    m_alignFlip = rmCompactTextButton(u"改成畫布"_s, std::nullopt, m_multiControls);
    connect(m_alignFlip, &QAbstractButton::clicked, this,
            [this] { m_state->setAlignToCanvas(!m_state->alignToCanvas()); });
    m_alignLabel = new WrapSectionLabel(m_alignFlip, m_multiControls);
    controls->addWidget(m_alignLabel);
    auto *alignRow = new QHBoxLayout;
    alignRow->setSpacing(theme::space::xsSm);
    // One button per choice from rmAlignChoices. `how` is captured by value, so each lambda keeps
    // its own choice.
    for (const RmAlignChoice &a : rmAlignChoices()) {
        auto *b = new RmIconBoxButton(a.icon, a.label, m_multiControls);
        const RmAlign how = a.align;
        connect(b, &QAbstractButton::clicked, this, [this, how] { m_state->align(how); });
        m_alignButtons << b;
        alignRow->addWidget(b);
    }
    alignRow->addStretch(1);
    controls->addLayout(alignRow);
    controls->addSpacing(theme::space::lg);

    controls->addWidget(new RmSectionLabel(u"平均分配"_s, nullptr, m_multiControls));
    auto *distRow = new QHBoxLayout;
    distRow->setSpacing(theme::space::xsSm);
    // The horizontal button is built first, so index 0 of m_distributeButtons is horizontal;
    // presentMulti relies on this order to pick each tooltip.
    for (const bool horizontal : {true, false}) {
        auto *b = new RmIconBoxButton(horizontal ? kit::Icon::distributeH : kit::Icon::distributeV,
                                    horizontal ? u"水平平均分配"_s : u"垂直平均分配"_s, m_multiControls);
        connect(b, &QAbstractButton::clicked, this, [this, horizontal] { m_state->distribute(horizontal); });
        m_distributeButtons << b;
        distRow->addWidget(b);
    }
    distRow->addStretch(1);
    controls->addLayout(distRow);
    controls->addSpacing(theme::space::lg);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(theme::space::sm);
    m_duplicate = new kit::Button(u"複製"_s, kit::Button::Variant::outlined, kit::Icon::copy, m_multiControls);
    connect(m_duplicate, &QAbstractButton::clicked, this, [this] { m_state->duplicateSelected(); });
    actions->addWidget(m_duplicate);
    // presentMulti replaces this text with the actual number of selected areas.
    m_delete = new kit::Button(u"刪除 2 個"_s, kit::Button::Variant::outlined, kit::Icon::trash, m_multiControls);
    m_delete->setAccent([] { return AppTheme::scheme().error; });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_state->deleteSelected(); });
    actions->addWidget(m_delete);
    actions->addStretch(1);
    controls->addLayout(actions);
    controls->addSpacing(theme::space::xl);
    col->addWidget(m_multiControls);

    col->addWidget(new RmSectionLabel(u"選取的區塊"_s, nullptr, m_multiPanel));
    // A row tap is passed to tapRow with its index and whether Shift was held.
    m_multiList = new RmAreaList([this](int index, bool shift) { tapRow(index, shift); }, m_multiPanel);
    col->addWidget(m_multiList);
    m_column->addWidget(m_multiPanel);
}

// Every index in valid must name an area of the current page, because page.areas.at(i) is not
// bounds-checked here. The page is taken by value.
void RmPropsPanel::presentMulti(const QList<int> &valid, const RichMenuIssues &pageIssues)
{
    setMode(Mode::multi);
    const RichMenuGroup &group = *m_state->group();
    const RichMenu page = *m_state->cur();
    RichMenuAreas chosen;
    for (int i : valid)
        chosen << page.areas.at(i);
    // The range shown is the box that encloses all the chosen areas.
    const RmBox box = RmBox::unionOf(chosen);
    m_range->setText(u"範圍 X %1  Y %2  ·  %3 × %4"_s.arg(box.left).arg(box.top).arg(box.width()).arg(box.height()));

    const bool locked = m_state->locked();
    // A locked group keeps the range and the list, so the selection can still be inspected.
    m_multiControls->setVisible(!locked);
    if (!locked) {
        const bool toCanvas = m_state->alignToCanvas();
        m_alignLabel->setText(toCanvas ? u"對齊（以畫布為基準）"_s : u"對齊（以第一個選取的區塊為基準）"_s);
        m_alignFlip->setText(toCanvas ? u"改成第一個"_s : u"改成畫布"_s);
        // Distributing needs three areas. With two, both buttons are disabled and the tooltip says
        // why. The state's distribute also refuses fewer than three.
        const bool three = valid.size() >= 3;
        for (int i = 0; i < int(m_distributeButtons.size()); ++i) {
            QAbstractButton *b = m_distributeButtons.at(i);
            b->setEnabled(three);
            b->setToolTip(three ? (i == 0 ? u"水平平均分配"_s : u"垂直平均分配"_s) : u"至少選 3 個"_s);
        }
        m_delete->setText(u"刪除 "_s + QString::number(valid.size()) + u" 個"_s);
    }
    // The list is rebuilt from the current indices, the page's issues and the group's page names,
    // so row texts follow renames.
    m_multiList->present(rmAreaRows(valid, page, pageIssues, group.pageNames()), valid);
}

} // namespace richmenu
