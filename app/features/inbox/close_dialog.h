#pragma once

#include "features/inbox/data/inbox.h"
#include "widgets/common/app_dialog.h"

#include <QString>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;

namespace kit {
class Callout;
class Text;
} // namespace kit

namespace widgets {

// How a conversation ended, asked when staff close it.
struct CloseResult {
    QString resolution = QStringLiteral("resolved");
    QString note;  // as typed
    bool resumeAi = false;

    // Closed with the resolution, the trimmed note when there is one, the
    // AI's mode when it resumes.
    models::inbox::ConversationChange toPatch() const;
};

// The four outcomes in the order offered: value, label, description.
struct Resolution {
    QString value, label, description;
};
const QList<Resolution> &resolutions();

class CloseConversationDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kNoteMax = 300;

    CloseConversationDialog(bool manual, const QString &customerName, QWidget *parent = nullptr);

    CloseResult result() const;
    void setResolution(const QString &value);
    void setNote(const QString &note);
    QPlainTextEdit *noteField() const { return m_note; }
    QCheckBox *resumeBox() const { return m_resume; }
    kit::Callout *callout() const { return m_callout; }
    QAbstractButton *submitButton() const { return m_submit; }

private:
    struct Parts {
        QWidget *body;
        QAbstractButton *cancel;
        QAbstractButton *submit;
    };
    static Parts makeParts();
    CloseConversationDialog(bool manual, const QString &customerName, const Parts &parts, QWidget *parent);
    void updateCallout();
    void limitNote();

    bool m_manual;
    QButtonGroup *m_choices = nullptr;
    QPlainTextEdit *m_note = nullptr;
    kit::Text *m_counter = nullptr;
    QCheckBox *m_resume = nullptr;
    kit::Callout *m_callout = nullptr;
    QAbstractButton *m_submit = nullptr;
};

// Opens the dialog over `parent`; `done` gets the result, or none when the
// dialog was cancelled or closed. `initialNote` fills the note field (a note
// whose change was refused is offered again).
void showCloseConversationDialog(QWidget *parent, bool manual, const QString &customerName,
                                 std::function<void(const std::optional<CloseResult> &)> done,
                                 const QString &initialNote = {});

} // namespace widgets
