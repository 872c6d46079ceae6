#pragma once

#include "features/line/data/line_api.h"
#include "pages/page_registry.h"
#include "features/line/data/line_status.h"
#include "theme/metrics.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QDialog;
class QVBoxLayout;

namespace core {
class WorkerApi;
class WorkspaceController;
}
namespace kit {
class TextField;
class Text;
class Callout;
class Button;
class IconButton;
class PageBody;
class PageHeader;
}

namespace pages {

class LineCredentialForm;

// Where the owner connects the shop's LINE Official Account to the shop's
// Worker (channel secret and access token), and where everybody who opens it
// sees the connection, LINE's webhook switch and address, and can have LINE
// test the webhook again. Embedded, it is a section of the settings page
// with its own page header; otherwise a page of its own with a title bar.
class LineConnectPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1080;
    static constexpr int kSideBySideFrom = theme::breakpoint::sideBySide;

    LineConnectPage(core::WorkspaceController *ws, bool embedded, QWidget *parent = nullptr);
    ~LineConnectPage() override;

    core::NavPage navPage() const override { return core::NavPage::settings; }
    QString section() const override { return QStringLiteral("line"); }
    void setSection(const QString &) override {}

    // --- state ---
    bool embedded() const { return m_embedded; }
    const std::optional<models::LineStatus> &status() const { return m_status; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    bool verifyFailed() const { return m_verifyFailed; }
    bool editing() const { return m_editing; }
    bool testing() const { return m_testing; }
    const std::optional<models::WebhookTestResult> &lastTest() const { return m_lastTest; }
    bool justSaved() const { return m_justSaved; }
    bool disconnecting() const { return m_disconnecting; }

    // --- derived ---
    bool isOwner() const;
    bool connected() const { return m_status && m_status->configured; }
    bool showsFinalSettings() const;
    QString webhookUrl() const;
    // Whether the connect layout (guide beside the form) is shown.
    bool connectLayout() const;

    // --- elements (tests, focus) ---
    kit::TextField *secretField() const;
    kit::TextField *tokenField() const;
    QAbstractButton *saveButton() const;
    kit::Text *secretHint() const;
    QWidget *content() const { return m_content; }
    QAbstractButton *refreshButton() const;
    // The embedded page's scrolling body (none on the full page).
    kit::PageBody *body() const { return m_body; }
    // Loads started so far.
    quint64 loads() const { return m_loads; }

    // --- actions ---
    void load();
    void save();
    void retest();
    // Asks first; sends only on yes.
    void askDisconnect();
    void setEditing(bool editing);

    // The text of the callout of a test delivery that failed.
    static QString failedTestText(const models::WebhookTestResult &test);

    // The LINE consoles; opened through the kit's browser opener.
    static QUrl managerUrl();
    static QUrl developersUrl();

Q_SIGNALS:
    // Drawn anew after a change of state.
    void rendered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    core::WorkerApi *api();
    void notice(const QString &text);
    void render();
    void showContent();
    void fieldsChanged();
    void sendDisconnect();
    QWidget *buildPending();
    QWidget *buildStatusHero();
    QWidget *buildTestCallout() const;
    QWidget *buildAfterSaveCard();
    QWidget *buildWebhookCopy() const;
    QWidget *buildConnectLayout();
    QWidget *buildManageLayout();
    QWidget *takeForm(bool updateMode);

    QPointer<core::WorkspaceController> m_ws;
    bool m_embedded;
    core::WorkerApi *m_api = nullptr;
    std::optional<core::LineApi> m_line;

    std::optional<models::LineStatus> m_status;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_saving = false;
    std::optional<QString> m_saveError;
    bool m_verifyFailed = false;
    bool m_editing = false;
    bool m_testing = false;
    std::optional<models::WebhookTestResult> m_lastTest;
    bool m_justSaved = false;
    bool m_disconnecting = false;

    LineCredentialForm *m_form;
    kit::IconButton *m_refresh;
    QWidget *m_content;
    QVBoxLayout *m_column;
    kit::PageBody *m_body = nullptr;
    quint64 m_loads = 0;
    // The load a pull started; its end lets the pull go.
    quint64 m_pullLoad = 0;
    // The full page's scroller and the margins around its content.
    QWidget *m_fullScroll = nullptr;
    QVBoxLayout *m_fullPad = nullptr;
};

// Opens the page on its own above `from`, filling its window; the dialog
// deletes itself when closed (its finished() tells the opener to reload).
QDialog *openLineConnectPage(QWidget *from, core::WorkspaceController *ws);

} // namespace pages
