#pragma once

#include "features/ai/public/ai_elements.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QListView;
class QMenu;
class QStackedWidget;

namespace core {
class AiSettingsStore;
class KbStore;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class Callout;
class LinearProgress;
class SubNav;
class ToolbarSearch;
} // namespace kit

namespace widgets {

class KbDocDelegate;
class KbListModel;

// The knowledge-base section of the AI page: the document list with its
// filters and search, the capacity meter, today's AI allowance, the upload
// and the example. Owns no store.
class AiKbTab : public QWidget
{
    Q_OBJECT
public:
    enum class View { loading, error, start, list };

    AiKbTab(core::KbStore *kb, core::AiSettingsStore *settings, const AiHeaderBuilder &header,
            core::WorkspaceController *workspace, std::function<void()> openSettings,
            std::function<void()> openTester, QWidget *parent = nullptr);
    ~AiKbTab() override;

    View view() const { return m_view; }
    KbListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    kit::ToolbarSearch *search() const { return m_search; }
    kit::SubNav *filterPills() const { return m_pills; }
    bool busy() const { return m_busy; }
    const QSet<qint64> &switching() const { return m_switching; }
    // The context size the meter uses (6000 until the settings load).
    qint64 contextChars() const;
    // The meter's figures as shown.
    QString meterPercentText() const;
    QString meterNote() const;
    bool overLimit() const;
    // The text of the list's empty state; empty while rows show.
    QString emptyTitle() const;

    // The flows, also reached from the rows and the menus.
    void newText();
    void openDoc(qint64 id);
    void upload();
    void toggle(qint64 id, bool active);
    void deleteDoc(qint64 id);
    void loadExample();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void arrange();
    void setBusy(bool busy);
    void showRowMenu(int row, const QPoint &at);
    QWidget *buildStartView();
    QWidget *buildListView();
    QWidget *buildDocCard();
    QWidget *buildMeterCard();
    QWidget *buildQuotaCard();
    QWidget *buildUploadCard();
    QWidget *buildTipsCard();
    void refreshMeter();
    void refreshQuota();

    QPointer<core::KbStore> m_kb;
    QPointer<core::AiSettingsStore> m_settings;
    QPointer<core::WorkspaceController> m_workspace;
    std::function<void()> m_openSettings;
    std::function<void()> m_openTester;

    View m_view = View::loading;
    bool m_busy = false;
    QSet<qint64> m_switching;
    int m_mode = -1;

    KbListModel *m_model;
    KbDocDelegate *m_delegate;
    QList<kit::Button *> m_headerActions;
    QStackedWidget *m_stack;
    QWidget *m_loadingView;
    QWidget *m_errorHost;
    QWidget *m_startView;
    QWidget *m_listView;
    QList<QWidget *> m_startCards;
    kit::LinearProgress *m_startProgress;
    // List layout parts.
    QWidget *m_docCard;
    QWidget *m_meterCard;
    QWidget *m_quotaCard;
    QWidget *m_uploadCard;
    QWidget *m_tipsCard;
    QWidget *m_layoutHost;
    kit::SubNav *m_pills;
    kit::ToolbarSearch *m_search;
    kit::LinearProgress *m_progress;
    kit::Callout *m_errorCallout;
    QWidget *m_heads;
    QStackedWidget *m_listStack;
    QListView *m_list;
    QWidget *m_emptyHost;
    QWidget *m_empty = nullptr;
    QString m_emptyTitle;
    QWidget *m_footer;
    // Meter parts.
    class MeterParts;
    MeterParts *m_meter;
    class QuotaParts;
    QuotaParts *m_quota;
    QList<QWidget *> m_lockables;
};

} // namespace widgets
