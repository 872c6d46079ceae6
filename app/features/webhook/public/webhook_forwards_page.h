#pragma once

#include "features/webhook/data/webhook_forward.h"
#include "pages/page_registry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace core {
class WebhookForwardsApi;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class UnsavedBar;
class UnsavedChanges;
class Button;
class IconButton;
class StatusPill;
class Text;
} // namespace kit
namespace widgets {
class WebhookForwardRow;
}

namespace pages {

// Where the owner and managers keep up to five addresses that the shop's
// Worker forwards LINE's webhook requests to: add, name, switch, remove and
// test them, see each saved address's latest delivery, and save the list
// into the Worker's settings. Needs a Worker of 0.11.0 or newer.
class WebhookForwardsPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1080;
    static constexpr int kBarRoom = 72;  // free space under the content for the bar
    static constexpr int kNoticeMs = 3000;
    static constexpr int kFailureNoticeMs = 6000;

    explicit WebhookForwardsPage(core::WorkspaceController *ws, QWidget *parent = nullptr);
    ~WebhookForwardsPage() override;

    core::NavPage navPage() const override { return core::NavPage::settings; }
    QString section() const override { return QStringLiteral("webhooks"); }
    void setSection(const QString &) override {}

    // One editable row; the fields' text lives in its view.
    struct Row {
        quint64 key = 0;
        QPointer<widgets::WebhookForwardRow> view;
        bool enabled = true;
        bool testing = false;
        std::optional<models::WebhookForwardStatus> testResult;
        std::optional<QString> testError;
    };

    // --- state ---
    const std::optional<QList<models::WebhookForward>> &saved() const { return m_saved; }
    const QList<Row> &rows() const { return m_rows; }
    const QHash<QString, models::WebhookForwardStatus> &statuses() const { return m_statuses; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &barMessage() const { return m_barMessage; }
    bool showErrors() const { return m_showErrors; }

    // --- derived ---
    QList<models::WebhookForward> current() const;
    bool dirty() const;
    models::WebhookForwardIssues issues() const;
    bool canEdit() const;
    QString workerVersion() const;
    bool supported() const;

    // --- elements (tests) ---
    widgets::WebhookForwardRow *rowView(int index) const;
    kit::UnsavedBar *bar() const { return m_bar; }
    QAbstractButton *refreshButton() const;
    QAbstractButton *addButton() const;
    QWidget *content() const { return m_content; }

    // --- actions ---
    void load();
    void loadStatus();
    void refresh();
    void add();
    void remove(quint64 key);
    void revert();
    void save();
    void test(quint64 key);

    // The lines under a row's fields, from its value and the page's state.
    static std::optional<QString> testLineText(const Row &row);

Q_SIGNALS:
    // Drawn anew after a change of state.
    void rendered();

private:
    core::WebhookForwardsApi api();
    Row *rowByKey(quint64 key);
    models::WebhookForward valueOf(const Row &row) const;
    void apply(const QList<models::WebhookForward> &forwards);
    Row makeRow(const models::WebhookForward &forward);
    void releaseView(Row &row);
    void maybeLoad();
    void notice(const QString &text, int ms);
    void render();
    void renderEditor();
    QWidget *buildUpdateNotice();
    QWidget *buildLoadError();
    QWidget *buildEditor();

    QPointer<core::WorkspaceController> m_ws;
    core::WorkerApi *m_api = nullptr;

    std::optional<QList<models::WebhookForward>> m_saved;
    QList<Row> m_rows;
    QHash<QString, models::WebhookForwardStatus> m_statuses;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_saving = false;
    std::optional<QString> m_barMessage;
    bool m_showErrors = false;
    quint64 m_nextKey = 1;

    kit::IconButton *m_refresh;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QWidget *m_forbidden = nullptr;
    QWidget *m_pending = nullptr;
    QWidget *m_update = nullptr;
    QString m_updateFor;  // version and role the update notice was made for
    QWidget *m_loadError = nullptr;
    QString m_loadErrorFor;
    QWidget *m_editor = nullptr;
    QWidget *m_emptyRows = nullptr;
    QVBoxLayout *m_rowColumn = nullptr;
    kit::StatusPill *m_countPill = nullptr;
    kit::Button *m_add = nullptr;
    kit::Text *m_atLimit = nullptr;
    kit::UnsavedBar *m_bar;
    kit::UnsavedChanges *m_unsaved;
};

} // namespace pages
