/*
 * Declares the staff roster page, a QWidget that also serves as the ShellPage for the staff
 * navigation entry and has no sections. Accessors expose its render state, load count, items,
 * selection, busy ids and child widgets. The public actions are the same ones the page's own
 * controls call. Private helpers split rendering into the page state and the roster, and the
 * members hold the loaded list, the selection and the ids of pending requests.
 */
#pragma once

#include "features/staff/data/staff_api.h"
#include "pages/page_registry.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class IconButton;
class PageBody;
class SectionCard;
} // namespace kit
namespace widgets {
class StaffPerformancePanel;
class StaffRosterList;
class StaffRosterModel;
enum class StaffSwitch;
} // namespace widgets

namespace pages {

// "員工名單": the LINE staff roster with its switches, and the performance
// of the member opened below it.
class StaffPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    // Width cap passed to the page body.
    static constexpr int kMaxWidth = 1180;

    explicit StaffPage(core::WorkspaceController *ws, QWidget *parent = nullptr);
    ~StaffPage() override;

    core::NavPage navPage() const override { return core::NavPage::staff; }
    // The page has no sections: section() is empty and setSection() ignores its argument.
    QString section() const override { return {}; }
    void setSection(const QString &) override {}

    // "forbidden", "upgrade", "error", "loading", "empty" or "roster".
    QString state() const { return m_state; }
    // True from the start of load() until its reply arrives.
    bool loading() const { return m_loading; }
    // Roster loads started so far.
    int loads() const { return m_loads; }
    // Unset until the first successful load; an empty list means the load succeeded with no staff.
    const std::optional<QList<core::StaffMember>> &items() const { return m_items; }
    std::optional<qint64> selectedId() const { return m_selectedId; }
    // Ids of members with a switch change or delete still waiting on the server.
    const QSet<qint64> &busyIds() const { return m_busy; }
    widgets::StaffRosterModel *model() const { return m_model; }
    widgets::StaffRosterList *rosterList() const { return m_list; }
    widgets::StaffPerformancePanel *panel() const { return m_panel; }
    kit::SectionCard *rosterCard() const { return m_card; }
    kit::IconButton *refreshButton() const { return m_refresh; }
    kit::Button *inboxButton() const { return m_inbox; }
    kit::PageBody *body() const { return m_body; }

    void load();
    void select(std::optional<qint64> id);
    void toggleSelection(qint64 id);
    void changeSwitch(qint64 id, widgets::StaffSwitch which, bool on);
    void copyLineId(qint64 id);
    void edit(qint64 id);
    void remove(qint64 id);

private:
    core::WorkerApi *api();
    core::StaffApi staffApi();
    void takeOpenRequest();
    void render();
    void renderRoster();
    void notice(const QString &text, bool error = false);
    void showMenu(int row, const QPoint &globalPos);
    std::optional<core::StaffMember> memberById(qint64 id) const;
    void replaceMember(const core::StaffMember &m);

    // A guarded pointer, so it reads null once the workspace controller is destroyed.
    QPointer<core::WorkspaceController> m_ws;
    core::WorkerApi *m_api = nullptr;
    std::optional<QList<core::StaffMember>> m_items;
    bool m_loading = false;
    int m_loads = 0;
    // Message from the latest failed load, cleared when a new load starts.
    QString m_loadError;
    std::optional<qint64> m_selectedId;
    QSet<qint64> m_busy;
    // The current render state; render() compares against it to decide whether to rebuild the
    // state view.
    QString m_state;

    kit::PageBody *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    // The single upgrade, error, loading or empty view, or null in the roster state.
    QWidget *m_stateView = nullptr;
    QWidget *m_info = nullptr;
    kit::SectionCard *m_card = nullptr;
    widgets::StaffRosterModel *m_model = nullptr;
    widgets::StaffRosterList *m_list = nullptr;
    // Null whenever no member is selected or the page is not in the roster state.
    widgets::StaffPerformancePanel *m_panel = nullptr;
    kit::IconButton *m_refresh = nullptr;
    kit::Button *m_inbox = nullptr;
};

} // namespace pages
