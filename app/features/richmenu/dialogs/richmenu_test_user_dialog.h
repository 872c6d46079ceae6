#pragma once

// The LINE test user: an id typed in or one of the shop's recent
// conversations, offered as they arrive from the Worker.

#include "features/richmenu/data/richmenu_models.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QProgressBar;

namespace core {
class WorkerApi;
}

namespace kit {
class AppDialog;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

using RmRecentUser = models::RichMenuTestUser;

// The id the test-user dialog last accepted in this run; empty at first.
QString lastTestUserId();

class RmTestUserView : public QWidget
{
    Q_OBJECT
public:
    RmTestUserView(core::WorkerApi *api, const std::optional<QString> &description, QWidget *parent = nullptr);
    std::function<void(const QString &)> onDone;

    void submit();
    QLineEdit *edit() const;
    QString errorText() const;
    bool loading() const { return !m_recent && m_loadError.isEmpty(); }
    const std::optional<QList<RmRecentUser>> &recent() const { return m_recent; }
    QString loadError() const { return m_loadError; }
    QComboBox *recentBox() const { return m_box; }
    QString loadErrorLine() const;
    // The dialog closed: a late answer is dropped.
    void closeDown() { m_closed = true; }

private:
    void load(core::WorkerApi *api);
    void showRecent();
    void syncBox();
    void setError(const QString &error);

    std::optional<QList<RmRecentUser>> m_recent;
    QString m_loadError;
    bool m_closed = false;
    QProgressBar *m_busy;
    QComboBox *m_box;
    kit::Text *m_loadLine;
    kit::TextField *m_field;
    kit::Text *m_error;
};

struct RmTestUserOptions
{
    QString title = QStringLiteral("傳給測試帳號");
    QString confirmLabel = QStringLiteral("傳送");
    std::optional<QString> description;
};

kit::AppDialog *showRichMenuTestUserDialog(QWidget *context, core::WorkerApi *api, const RmTestUserOptions &options,
                                           std::function<void(std::optional<QString>)> done);

} // namespace richmenu
