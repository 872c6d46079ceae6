#pragma once

#include "features/members/data/members.h"
#include "widgets/common/app_dialog.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kit {
class Button;
class Callout;
class ChoiceChips;
class Text;
class TextField;
} // namespace kit

namespace widgets {

class RoleOption;

// Invites a member (no member given) or changes one: e-mail (invite only),
// name, role and, for staff, the bound resources. Accepting leaves form().
class MemberDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kMaxName = 40;

    struct Inputs {
        std::optional<models::Member> member;
        std::optional<QList<models::AssignableResource>> resources;
        std::optional<QString> resourceError;
        QStringList assignableRoles;
    };

    explicit MemberDialog(const Inputs &inputs, QWidget *parent = nullptr);

    // The role offered first: the member's own when it may be given, else
    // none; when inviting "frontdesk" if it may be given, else the first
    // offered role that may be. None when no offered role may be given.
    static std::optional<QString> initialRole(const std::optional<models::Member> &member,
                                              const QStringList &assignable);
    // Empty when the address will do, else why not.
    static QString emailError(const QString &text);
    // The roles the dialog offers, in order.
    static QStringList offeredRoles();

    const std::optional<models::MemberForm> &form() const { return m_form; }
    const std::optional<QString> &role() const { return m_role; }
    QList<qint64> chosenResources() const;
    bool inviting() const { return !m_inputs.member; }

    kit::TextField *emailField() const { return m_email; }
    kit::TextField *nameField() const { return m_name; }
    RoleOption *roleOption(const QString &role) const { return m_options.value(role); }
    kit::ChoiceChips *resourceChips() const { return m_chips; }
    QAbstractButton *submitButton() const;
    // Texts shown now (empty when hidden).
    QString emailErrorText() const;
    QString roleErrorText() const;
    QString staffWarningText() const;
    QString resourceStateText() const;

    // Chooses a role as a tap on its option would.
    void choose(const QString &role);
    void submit();

private:
    void buildEmail(QWidget *body, QVBoxLayout *col);
    void buildRoles(QWidget *body, QVBoxLayout *col);
    void buildStaffBlock(QWidget *body);
    struct Parts {
        QWidget *body;
        kit::Button *cancel;
        kit::Button *submit;
    };
    static Parts makeParts(const Inputs &inputs);
    MemberDialog(const Inputs &inputs, const Parts &parts, QWidget *parent);
    void refresh();

    Inputs m_inputs;
    kit::Button *m_submit;
    kit::TextField *m_email = nullptr;
    kit::Text *m_emailError = nullptr;
    kit::TextField *m_name = nullptr;
    QMap<QString, RoleOption *> m_options;
    kit::Text *m_roleError = nullptr;
    kit::Callout *m_noRoles = nullptr;
    QWidget *m_staffBlock = nullptr;
    kit::Text *m_resourceState = nullptr;
    kit::ChoiceChips *m_chips = nullptr;
    kit::Callout *m_staffWarning = nullptr;
    std::optional<QString> m_role;
    QList<qint64> m_chosen;
    bool m_attempted = false;
    std::optional<models::MemberForm> m_form;
};

// A destructive question about a member on the kit's dialog: "取消" and the
// confirming word in the error colour. `answer` gets true only for a yes.
kit::AppDialog *askAboutMember(QWidget *parent, const QString &title, const QString &text, const QString &confirm,
                               std::function<void(bool)> answer);

// Shown when an invitation was made but not e-mailed and a link came back:
// the link to pass on, "關閉" and "複製連結" (which copies it, closes and
// says so). `closed` runs once the dialog is gone.
kit::AppDialog *showInviteLinkDialog(QWidget *parent, const QString &link, std::function<void()> closed);

} // namespace widgets
