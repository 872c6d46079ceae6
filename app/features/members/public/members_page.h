#pragma once

#include "features/members/data/members_api.h"
#include "features/members/data/members.h"
#include "pages/page_registry.h"
#include "features/members/member_dialogs.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QListView;
class QTimer;
class QVBoxLayout;

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class Callout;
class EmptyState;
class ForbiddenState;
class IconButton;
class PageBody;
class SectionCard;
class StatTile;
} // namespace kit
namespace widgets {
class MemberListModel;
class MemberRowDelegate;
class MemberTableHead;
class RolesSection;
} // namespace widgets

namespace pages {

// 設定 › App 帳號與權限: who may sign in to the console for this shop, with
// their roles. Owners and managers invite by e-mail (with the link when no
// mail went out), re-send, change role and bound resources, disable, enable
// and remove members. Works on a shop that is not deployed yet; only the
// resources to bind need the Worker.
class MembersPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1080;
    static constexpr int kCountersRowFrom = 560;
    static constexpr int kInviteBusy = -1;

    explicit MembersPage(core::WorkspaceController *ws, QWidget *parent = nullptr);
    ~MembersPage() override;

    core::NavPage navPage() const override { return core::NavPage::settings; }
    QString section() const override { return QStringLiteral("members"); }
    void setSection(const QString &) override {}

    // --- state ---
    const std::optional<models::MemberList> &list() const { return m_list; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool loading() const { return m_loading; }
    // Member-list loads started so far.
    quint64 loads() const { return m_loadSeq; }
    const std::optional<QList<models::AssignableResource>> &resources() const { return m_resources; }
    const std::optional<QString> &resourceError() const { return m_resourceError; }
    const QSet<qint64> &busy() const { return m_busy; }
    bool allowed() const;
    // The roles the member dialog may offer now.
    QStringList assignableRoles() const;

    // --- parts (tests) ---
    QAbstractButton *refreshButton() const;
    QAbstractButton *inviteButton() const;
    widgets::MemberListModel *model() const { return m_model; }
    QListView *listView() const { return m_listView; }
    widgets::MemberDialog *memberDialog() const { return m_dialog; }
    kit::AppDialog *confirmDialog() const { return m_confirm; }
    kit::AppDialog *linkDialog() const { return m_linkDialog; }
    QWidget *content() const { return m_content; }
    // Whether the busy rows' rings are turning.
    bool spinning() const;
    kit::PageBody *body() const { return m_body; }
    // The menu's items for a member, in order (labels as shown).
    static QStringList menuItems(const models::Member &member);

    // --- actions ---
    void load();
    void invite();
    void resend(const models::Member &member);
    void edit(const models::Member &member);
    void disable(const models::Member &member);
    void enable(const models::Member &member);
    void remove(const models::Member &member);

Q_SIGNALS:
    // After every change of what the page shows.
    void rendered();
    // A load that was asked for has finished (or was overtaken).
    void loadFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Finish = std::function<void(const std::optional<core::ApiError> &error,
                                      const std::optional<models::InviteResult> &invite)>;
    using Request = std::function<void(Finish)>;
    void buildCounters(QVBoxLayout *main);
    void buildMemberCard(QVBoxLayout *main);
    void buildTable();
    void buildSpin();
    void runAction(qint64 id, const Request &request, const QString &successText);
    void loadThen(std::function<void()> then);
    void loadResources();
    core::WorkerApi *worker();
    void notice(const QString &text, bool error = false);
    void showMenu(int row, const QPoint &globalPos);
    void render();
    void renderTable();
    void layoutTable();

    QPointer<core::WorkspaceController> m_ws;
    core::MembersApi m_api;
    core::WorkerApi *m_worker = nullptr;

    std::optional<models::MemberList> m_list;
    std::optional<QString> m_loadError;
    bool m_loading = false;
    std::optional<QList<models::AssignableResource>> m_resources;
    std::optional<QString> m_resourceError;
    QSet<qint64> m_busy;
    quint64 m_loadSeq = 0;
    quint64 m_resourceSeq = 0;
    QList<std::function<void()>> m_afterLoad;

    kit::IconButton *m_refresh = nullptr;
    kit::Button *m_invite = nullptr;
    kit::PageBody *m_body = nullptr;
    QTimer *m_spin = nullptr;
    QWidget *m_content = nullptr;
    kit::ForbiddenState *m_forbidden = nullptr;
    QWidget *m_main = nullptr;
    QWidget *m_counters = nullptr;
    QBoxLayout *m_counterLayout = nullptr;
    kit::StatTile *m_active = nullptr;
    kit::StatTile *m_invited = nullptr;
    kit::StatTile *m_disabled = nullptr;
    kit::SectionCard *m_card = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_table = nullptr;
    widgets::MemberTableHead *m_head = nullptr;
    QListView *m_listView = nullptr;
    widgets::MemberListModel *m_model = nullptr;
    widgets::MemberRowDelegate *m_delegate = nullptr;
    kit::EmptyState *m_empty = nullptr;
    kit::Callout *m_errorCallout = nullptr;
    widgets::RolesSection *m_roles = nullptr;
    QPointer<widgets::MemberDialog> m_dialog;
    QPointer<kit::AppDialog> m_confirm;
    QPointer<kit::AppDialog> m_linkDialog;
};

} // namespace pages
