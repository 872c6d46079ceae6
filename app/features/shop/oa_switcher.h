#pragma once

#include "models/account.h"
#include "theme/colors.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/status_tone.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace core {
class AuthController;
}
namespace models {
struct CloudStatus;
}
namespace kit {
class Button;
class Text;
class TextField;
} // namespace kit

namespace widgets {

// Whether the user can add a LINE Official Account now.
enum class AddOaState { available, maxed, hidden };

// A shop's status as a pill: label and tone.
struct OaStatus {
    QString label;
    kit::StatusTone tone = kit::StatusTone::neutral;
    friend bool operator==(const OaStatus &, const OaStatus &) = default;
};

// The status pill of a shop; `cloud` is given for the shown shop only. None
// for an empty status (no pill).
std::optional<OaStatus> oaStatusOf(const QString &status, const models::CloudStatus *cloud = nullptr);

// The shops the user may enter, in their order, with subtitles and whether
// another LINE Official Account may be added. Built afresh by every user;
// owns nothing.
class OaSwitcherModel
{
public:
    OaSwitcherModel(const QList<models::WorkspaceRef> &workspaces, std::optional<QString> currentId,
                    models::LineAccounts lineAccounts, bool currentIsOwner, std::optional<QString> currentName);

    static OaSwitcherModel of(const core::AuthController &auth, const std::optional<QString> &currentName,
                              bool currentIsOwner);

    // Owned shops by slot (none counts as 99, ties keep the session's order).
    const QList<models::WorkspaceRef> &owned() const { return m_owned; }
    // Shops the user was invited into, in the session's order.
    const QList<models::WorkspaceRef> &invited() const { return m_invited; }
    QList<models::WorkspaceRef> entries() const { return m_owned + m_invited; }
    bool hasList() const { return !m_owned.isEmpty() || !m_invited.isEmpty(); }
    const std::optional<QString> &currentId() const { return m_currentId; }
    const std::optional<QString> &currentName() const { return m_currentName; }
    bool currentIsOwner() const { return m_currentIsOwner; }
    const models::LineAccounts &lineAccounts() const { return m_lineAccounts; }

    static QString subtitleOf(const models::WorkspaceRef &workspace);
    AddOaState addState() const;
    // Shown beside the add action while it cannot be used.
    QString addSubtitle() const;
    // The slot number a new account would take.
    int nextSlot() const;

private:
    QList<models::WorkspaceRef> m_owned;
    QList<models::WorkspaceRef> m_invited;
    std::optional<QString> m_currentId;
    models::LineAccounts m_lineAccounts;
    bool m_currentIsOwner;
    std::optional<QString> m_currentName;
};

struct OaMenuOptions {
    bool includeAdd = true;
    std::function<void()> onAdd;
    QString title = QStringLiteral("LINE 官方帳號");
};

// Fills a menu with the shop entries: group headers, one row per shop with
// its badge and a check mark on the current one, and the add entry.
void oaSwitcherMenu(QMenu *menu, const std::function<qint64(const QString &)> &badgeOf,
                    const OaSwitcherModel &model, const std::function<void(const QString &)> &choose,
                    const std::function<int(const QString &)> &pulseOf, const OaMenuOptions &options = {});

// A plain entry of a shell menu in the look of the shop rows (its icon lines
// up with theirs); color tints the icon and the label, onSurface when empty.
// Triggering the returned action runs the entry.
QAction *addMenuItem(QMenu *menu, kit::Icon icon, const QString &label, theme::ColorFn color = {});

// The dialog that creates a workspace on the account server. Accepted with
// the new workspace id in result().
class CreateOaDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxLetters = 40;

    CreateOaDialog(core::AuthController *auth, int slot, QWidget *parent = nullptr);
    ~CreateOaDialog() override;

    // An error text, or none for a valid name. Letters are grapheme clusters.
    static std::optional<QString> validateName(const QString &text);

    // The result of a successful creation; none otherwise.
    const std::optional<models::WorkspaceCreateResult> &created() const { return m_result; }
    kit::TextField *nameField() const { return m_field; }
    kit::Button *submitButton() const { return m_submit; }
    kit::Button *cancelButton() const { return m_cancel; }
    QString errorText() const;
    bool busy() const { return m_busy; }
    void submit();

protected:
    void done(int r) override;

private:
    struct Parts {
        QWidget *body = nullptr;
        kit::TextField *field = nullptr;
        kit::Text *counter = nullptr;
        kit::Text *error = nullptr;
        kit::Button *submit = nullptr;
        kit::Button *cancel = nullptr;
    };
    static Parts makeParts();
    static kit::AppDialog::Options optionsFor(int slot, const Parts &parts);
    CreateOaDialog(core::AuthController *auth, int slot, const Parts &parts, QWidget *parent);

    void setError(const std::optional<QString> &error);
    void setBusy(bool busy);
    void updateCounter();

    QPointer<core::AuthController> m_auth;
    kit::TextField *m_field = nullptr;
    kit::Text *m_counter = nullptr;
    kit::Text *m_error = nullptr;
    kit::Button *m_submit = nullptr;
    kit::Button *m_cancel = nullptr;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<models::WorkspaceCreateResult> m_result;
};

// Opens the create dialog (only while adding is available); with a new
// workspace it selects it, which leads the new shell into the setup wizard.
// Returns the dialog, or null when nothing opened.
CreateOaDialog *startAddLineAccount(QWidget *context, core::AuthController *auth, const OaSwitcherModel &model);

} // namespace widgets
