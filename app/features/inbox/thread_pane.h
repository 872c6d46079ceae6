#pragma once

#include "features/inbox/data/conv_controller.h"
#include "widgets/common/floating_notice.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace core {
class ServerClock;
}
namespace kit {
class Button;
class ContactAvatar;
class ElidedText;
class EmptyState;
class IconButton;
class Spinner;
class Text;
} // namespace kit

namespace widgets {

class ReplyWindowBadge;
class ThreadView;

// The open conversation: a header with the customer, status, mode, reply
// window and the hand-over and closing actions; the painted thread; the
// composer's place below. It borrows the controller and never disposes it.
class ThreadPane : public QWidget
{
    Q_OBJECT
public:
    using Snack = std::function<void(const QString &text, const kit::NoticeOptions &options)>;
    struct Inputs {
        core::ConvController *controller = nullptr;
        core::ServerClock *clock = nullptr;
        std::function<bool()> lineOk;
        QHash<qint64, QString> *drafts = nullptr;  // unsent texts, for the composer
        bool panelShown = false;
        Snack snack;
        std::function<void()> panelRefresh;
        std::function<void()> onBack;       // none where the list stays beside it
        std::function<void()> panelToggle;  // none where the panel is a column
        // Hands a conversation back to the AI from a notice that may outlive
        // this pane; none: through this pane while it lasts.
        std::function<void(qint64 conversationId)> resumeAiLater;
    };
    enum class HeaderSize { compact, normal, wide };
    static constexpr int kCompactBelow = 500;
    static constexpr int kWideFrom = 640;

    explicit ThreadPane(const Inputs &inputs, QWidget *parent = nullptr);
    ~ThreadPane() override;

    core::ConvController *controller() const { return m_ctrl; }
    ThreadView *view() const { return m_view; }
    QWidget *composerSlot() const { return m_composerSlot; }
    bool busy() const { return m_busy; }
    HeaderSize headerSize() const { return m_size; }
    QString titleText() const;
    QString statusText() const;
    void setPanelShown(bool shown);
    // The layout decides whether the back action and the panel toggle show.
    void setLayoutActions(bool back, bool panelToggle);

    // The header's actions (as tests and keyboard users reach them).
    QAbstractButton *statusAction() const;  // close or reopen
    QAbstractButton *modeAction() const;    // take over or hand back
    QAbstractButton *copyButton() const;
    QAbstractButton *panelButton() const;
    ReplyWindowBadge *badge() const { return m_badge; }

    void takeOver();
    void resumeAi();
    void reopen();
    void close();
    // A change from the header, with its notice on success.
    void applyChange(const models::inbox::ConversationChange &change, const QString &notice, const kit::NoticeOptions &options = {},
                     std::function<void()> after = {});

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QVBoxLayout *buildTitles(QWidget *header);
    void addActions(QHBoxLayout *row, QWidget *header);
    QWidget *buildBody();
    void onCtrl();
    // Compact below 500, wide from 640, and compact wherever the labelled
    // actions would not fit whole beside the status line.
    HeaderSize sizeFor(int width) const;
    void updateSize();
    void fitModeLabel();
    int statusLineWidth() const;
    void updateHeader();
    void updateBody();
    void maybeLoadOlder();
    void setBusy(bool busy);
    QString displayName() const;
    QString pictureUrl() const;

    QPointer<core::ConvController> m_ctrl;
    QPointer<core::ServerClock> m_clock;
    Inputs m_in;
    bool m_busy = false;
    HeaderSize m_size = HeaderSize::normal;
    QString m_closeNote;  // a note whose closing was refused, offered again

    QWidget *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QHBoxLayout *m_statusRow = nullptr;
    kit::IconButton *m_back = nullptr;
    kit::ContactAvatar *m_avatar = nullptr;
    QString m_avatarFor;
    kit::ElidedText *m_name = nullptr;
    QWidget *m_dot = nullptr;
    kit::Text *m_status = nullptr;
    kit::Text *m_mode = nullptr;
    QWidget *m_modeIcon = nullptr;
    ReplyWindowBadge *m_badge = nullptr;
    kit::Spinner *m_spinner = nullptr;
    kit::IconButton *m_copy = nullptr;
    kit::Button *m_reopen = nullptr, *m_close = nullptr, *m_handBack = nullptr, *m_take = nullptr;
    kit::IconButton *m_reopenIcon = nullptr, *m_closeIcon = nullptr, *m_handBackIcon = nullptr, *m_takeIcon = nullptr;
    kit::IconButton *m_panel = nullptr;
    QStackedWidget *m_body = nullptr;
    ThreadView *m_view = nullptr;
    kit::EmptyState *m_error = nullptr;
    QWidget *m_composerSlot = nullptr;
};

// The thread's place while no conversation is open.
QWidget *makeNoSelection(QWidget *parent);

} // namespace widgets
