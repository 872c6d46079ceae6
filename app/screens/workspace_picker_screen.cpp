/*
 * Builds a centred panel holding the mark, a heading and lead text, a list of workspace tiles, a
 * pill showing the signed-in email, and a logout button. The list's model is refilled from the
 * session controller each time the controller emits changed. Clicking or activating a row passes
 * that row's id to selectWorkspace. The controller is held in a QPointer, so actions taken after
 * it is gone do nothing.
 */
#include "screens/workspace_picker_screen.h"

#include "core/auth_controller.h"
#include "theme/metrics.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/button.h"
#include "widgets/common/centered_panel.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/shared/workspace_tile.h"

#include <QHBoxLayout>
#include <QListView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace screens {

namespace {
constexpr int kPickerLeadGap = 22;  // under the lead text
} // namespace

WorkspacePickerScreen::WorkspacePickerScreen(core::AuthController *auth, QWidget *parent)
    : QWidget(parent), m_auth(auth)
{
    setObjectName(u"workspacePicker"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new kit::CenteredPanel(kMaxWidth, this);
    outer->addWidget(panel);
    QWidget *content = panel->content();
    QVBoxLayout *column = panel->column();

    column->addWidget(new kit::BrandMark(kMarkSize, content), 0, Qt::AlignLeft);
    column->addSpacing(theme::space::xl);
    column->addWidget(new kit::Text(u"選擇店家"_s, TextStyle::headlineSmall, theme::Role::onSurface, content));
    column->addSpacing(theme::space::sm);
    auto *lead = new kit::Text(u"你的帳號可以進入以下店家，之後也能從左下角的帳號選單切換。"_s, TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant, content);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addSpacing(kPickerLeadGap);

    m_model = new kit::WorkspaceListModel(this);
    m_list = new QListView(content);
    m_list->setObjectName(u"workspaceList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new kit::WorkspaceTileDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Scroll bars are off because refresh gives the list a fixed height that fits every row, so it
    // never scrolls inside itself.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no selection, a row is never shown as picked; the current index still lets the keyboard
    // move between rows and choose one.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(u"店家"_s);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index); });
    // Activation covers Enter on the current row, so keyboard users reach choose as well as mouse
    // users.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { choose(index); });
    column->addWidget(m_list);
    column->addSpacing(theme::space::md);

    m_pillRow = new QWidget(content);
    auto *pillLayout = new QHBoxLayout(m_pillRow);
    pillLayout->setContentsMargins(0, theme::space::xsSm, 0, theme::space::xsSm);
    m_pill = new kit::StatusPill({}, kit::StatusTone::neutral, kit::Icon::person, false, {}, m_pillRow);
    m_pill->setObjectName(u"accountPill"_s);
    pillLayout->addStretch(1);
    pillLayout->addWidget(m_pill);
    pillLayout->addStretch(1);
    column->addWidget(m_pillRow);
    column->addSpacing(theme::space::sm);

    auto *logout = new kit::Button(u"登出，改用其他帳號"_s, kit::Button::Variant::text, std::nullopt, content);
    logout->setObjectName(u"pickerLogout"_s);
    connect(logout, &QAbstractButton::clicked, this, [this] {
        // Guarded because the controller may already be gone.
        if (m_auth)
            m_auth->logout();
    });
    column->addWidget(logout, 0, Qt::AlignHCenter);

    connect(auth, &core::AuthController::changed, this, [this] { refresh(); });
    refresh();
    // Focus starts on the list, so Enter chooses the first row, which refresh makes current.
    m_list->setFocus(Qt::OtherFocusReason);
}

void WorkspacePickerScreen::refresh()
{
    if (!m_auth)
        return;
    // Rebuilds only when the row count differs or any row differs; ownerName is compared on its
    // own as well, so a changed owner name alone also redraws.
    if (m_model->rowCount() != m_auth->workspaces().size()
        || [&] {
               for (int i = 0; i < m_model->rowCount(); ++i)
                   if (m_model->workspaceAt(i) != m_auth->workspaces().at(i)
                       || m_model->workspaceAt(i).ownerName != m_auth->workspaces().at(i).ownerName)
                       return true;
               return false;
           }()) {
        m_model->setWorkspaces(m_auth->workspaces());
        const int rows = m_model->rowCount();
        const int rowHeight = kit::WorkspaceTilePainter::kHeight + kit::WorkspaceTileDelegate::kRowGap;
        // Three rows give 3 × (tile height + gap) − gap + 1, which is three tiles and two gaps
        // plus 1 px; with zero rows the negative result is clamped to 0.
        m_list->setFixedHeight(std::max(0, rows * rowHeight - kit::WorkspaceTileDelegate::kRowGap + 1));
        if (rows > 0)
            m_list->setCurrentIndex(m_model->index(0));
    }
    const auto &account = m_auth->account();
    // The pill row is hidden while no account is known.
    m_pillRow->setVisible(account.has_value());
    if (account)
        m_pill->setLabel(u"登入帳號："_s + account->email);
}

void WorkspacePickerScreen::choose(const QModelIndex &index)
{
    // A null controller or an invalid index is ignored.
    if (!m_auth || !index.isValid())
        return;
    m_auth->selectWorkspace(index.data(kit::WorkspaceListModel::IdRole).toString());
}

} // namespace screens
