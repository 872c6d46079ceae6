#pragma once

#include "theme/metrics.h"

#include <QPointer>
#include <QWidget>

class QListView;
class QModelIndex;

namespace core {
class AuthController;
}

namespace kit {
class StatusPill;
class WorkspaceListModel;
} // namespace kit

namespace screens {

// Lists the user's workspaces when there are several and none is chosen;
// choosing one selects it through the session controller.
class WorkspacePickerScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    static constexpr int kMarkSize = theme::size::brandMark;

    explicit WorkspacePickerScreen(core::AuthController *auth, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    kit::WorkspaceListModel *model() const { return m_model; }

private:
    void refresh();
    void choose(const QModelIndex &index);

    QPointer<core::AuthController> m_auth;
    kit::WorkspaceListModel *m_model;
    QListView *m_list;
    QWidget *m_pillRow;
    kit::StatusPill *m_pill;
};

} // namespace screens
