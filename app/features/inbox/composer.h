#pragma once

#include "features/inbox/data/inbox.h"

#include <QHash>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class CannedRepliesController;
class ConvController;
} // namespace core

namespace kit {
class Button;
class Callout;
class Spinner;
class Text;
} // namespace kit

namespace widgets {

class CannedReplyModel;

// A "/" command being typed: where its "/" stands and what follows it up to
// the caret.
struct SlashCommand {
    int start = 0;
    QString query;
    bool operator==(const SlashCommand &o) const { return start == o.start && query == o.query; }
};
// The command that ends at the caret, if any: a "/" at the start or after
// white space, then up to 24 letters that are neither white space nor "/".
std::optional<SlashCommand> slashCommandAt(const QString &text, int caret);

// Unsent texts per conversation; the inbox page owns one for as long as its
// list lives and hands it to the composer.
class ComposerDrafts : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QString text(qint64 conversationId) const { return m_texts.value(conversationId); }
    bool has(qint64 conversationId) const { return m_texts.contains(conversationId); }
    // Kept as typed unless it is blank, which removes the entry.
    void keep(qint64 conversationId, const QString &text);
    void remove(qint64 conversationId) { m_texts.remove(conversationId); }

private:
    QHash<qint64, QString> m_texts;
};

// The text field of the composer; knows whether an input method is composing.
class ComposerEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
    bool composing() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int lineHeight() const;

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool m_composing = false;
};

// Where staff write a reply to the customer or an internal note for the open
// conversation: its modes, the "/" menu of canned replies and the picker, the
// length limit of a LINE message, and the notices when LINE is not
// connected, the customer cannot receive messages, or inserted variables had
// no data.
class Composer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLetters = 5000;
    static constexpr int kSlashMatches = 8;
    static constexpr int kSlashMenuMaxHeight = 260;
    static constexpr int kHintFrom = 600;

    Composer(core::CannedRepliesController *canned, ComposerDrafts *drafts, QWidget *parent = nullptr);
    ~Composer() override;

    // The open conversation's controller (or none); the text of the one
    // before is kept as its draft and this one's draft is restored.
    void setController(core::ConvController *controller);
    core::ConvController *controller() const { return m_controller; }
    void setLineConnected(bool connected);
    bool lineConnected() const { return m_lineConnected; }
    // The reply window's countdown shown beside the mode tabs in reply mode
    // while LINE is connected; the composer takes ownership.
    void setReplyWindowBar(QWidget *bar);
    QWidget *replyWindowBar() const { return m_replyWindowBar; }
    // How the picker is opened; replaceable for the page. Answers the chosen
    // reply or none.
    using PickerOpener = std::function<void(QWidget *context, core::CannedRepliesController *store,
                                            std::function<void(std::optional<models::inbox::CannedReply>)>)>;
    void setPickerOpener(PickerOpener opener) { m_pickerOpener = std::move(opener); }

    ComposerEdit *editor() const { return m_edit; }
    bool noteMode() const { return m_noteMode; }
    void setNoteMode(bool note);
    bool blocked() const { return !m_noteMode && !m_lineConnected; }
    bool canSend() const;
    bool inserting() const { return m_inserting; }
    const QStringList &emptyVariables() const { return m_emptyVariables; }
    std::optional<int> slashStart() const { return m_slashStart; }
    const QString &slashQuery() const { return m_slashQuery; }
    int slashHighlight() const { return m_slashHighlight; }
    QList<models::inbox::CannedReply> slashMatches() const;
    QWidget *slashMenu() const { return m_slashMenu; }
    QListView *slashList() const { return m_slashList; }
    kit::Button *sendButton() const { return m_send; }
    kit::Button *cannedButton() const { return m_cannedButton; }
    QAbstractButton *replyTab() const { return m_replyTab; }
    QAbstractButton *noteTab() const { return m_noteTab; }
    QWidget *blockedNotice() const { return m_blockedNotice; }
    QWidget *unfollowedNotice() const { return m_unfollowedNotice; }
    QWidget *variablesNotice() const { return m_variablesNotice; }
    QAbstractButton *connectLineButton() const { return m_connectLine; }
    QAbstractButton *closeVariablesButton() const { return m_closeVariables; }

    void send();
    void pickCanned();
    void insertCanned(const models::inbox::CannedReply &reply, std::optional<int> start = std::nullopt,
                      std::optional<int> end = std::nullopt);
    // Stores the text as the open conversation's draft (or clears it).
    void keepDraft();

Q_SIGNALS:
    // Sent or inserted: the thread shows its newest end.
    void jumpToBottom();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void buildNotices(QVBoxLayout *column);
    QWidget *buildSlashMenu();
    void buildSlashList();
    QWidget *buildBox();
    void buildModeTabs(QVBoxLayout *box);
    bool onKey(QKeyEvent *event);
    void onInputChanged();
    void closeSlash();
    void rematch();
    void pickSlash();
    void refreshSlashMenu();
    void refresh();
    void restyle();
    void notice(const QString &text, bool error = false);
    qint64 conversationId() const;

    QPointer<core::CannedRepliesController> m_canned;
    QPointer<ComposerDrafts> m_drafts;
    QPointer<core::ConvController> m_controller;
    QMetaObject::Connection m_controllerChanged;
    bool m_lineConnected = true;
    bool m_noteMode = false;
    std::optional<int> m_slashStart;
    QString m_slashQuery;
    QList<models::inbox::CannedReply> m_slashMatches;
    int m_slashHighlight = 0;
    std::optional<int> m_slashDismissed;
    bool m_inserting = false;
    std::optional<int> m_look;
    QStringList m_emptyVariables;
    PickerOpener m_pickerOpener;

    QVBoxLayout *m_notices = nullptr;
    QWidget *m_blockedNotice = nullptr;
    QWidget *m_unfollowedNotice = nullptr;
    QWidget *m_variablesNotice = nullptr;
    kit::Callout *m_variablesCallout = nullptr;
    QAbstractButton *m_connectLine = nullptr;
    QAbstractButton *m_closeVariables = nullptr;
    QWidget *m_slashMenu = nullptr;
    QStackedWidget *m_slashBody = nullptr;
    QListView *m_slashList = nullptr;
    CannedReplyModel *m_slashModel = nullptr;
    kit::Text *m_slashNoMatch = nullptr;
    QWidget *m_box = nullptr;
    QAbstractButton *m_replyTab = nullptr;
    QAbstractButton *m_noteTab = nullptr;
    kit::Text *m_noteHint = nullptr;
    QHBoxLayout *m_tabsRow = nullptr;
    QPointer<QWidget> m_replyWindowBar;
    ComposerEdit *m_edit = nullptr;
    QWidget *m_hint = nullptr;
    kit::Button *m_cannedButton = nullptr;
    kit::Spinner *m_cannedSpinner = nullptr;
    kit::Button *m_send = nullptr;
};

} // namespace widgets
