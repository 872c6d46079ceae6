#pragma once

#include "features/ai/data/ai.h"
#include "features/ai/public/ai_elements.h"
#include "widgets/common/button.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QPlainTextEdit;
class QPropertyAnimation;
class QVBoxLayout;

namespace core {
class WorkerApi;
}
namespace kit {
class Button;
class ScrollArea;
class Text;
} // namespace kit

namespace widgets {

// The AI tester: the user plays a customer, each message goes to the
// Worker's test route with the recent conversation, and every reply shows
// its source, documents, model, time, usage, attempts and booking intent.
// The chat lives in memory as long as the AI page.
class AiTesterTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxTurns = 12;
    static constexpr int kMaxMessage = 1000;

    // One line of the chat: a customer message, a reply or a failure.
    struct Entry {
        bool fromCustomer = false;
        std::optional<QString> error;
        QString message;
        std::optional<models::AiTestResult> result;
    };

    AiTesterTab(core::WorkerApi *api, const AiHeaderBuilder &header, std::function<void()> openKb,
                QWidget *parent = nullptr);
    ~AiTesterTab() override;

    static const QStringList &suggestions();

    const QList<Entry> &entries() const { return m_entries; }
    bool sending() const { return m_sending; }
    // The turns sent with the next message, oldest first.
    QList<models::ChatTurn> history() const;
    // Without a text, what the input holds.
    void send(const std::optional<QString> &text = std::nullopt, bool retry = false);
    void reset();

    QPlainTextEdit *input() const { return m_input; }
    kit::Button *sendButton() const { return m_send; }
    kit::Button *resetButton() const { return m_reset; }
    // The retry button of the last failure; null when none shows.
    kit::Button *retryButton() const { return m_retry; }
    // The side panel's figure under a label ("則回覆", "轉人工", …).
    QString figure(const QString &label) const;
    QString subtitleText() const;
    // The chat's bubbles, in order (tests, screenshots).
    QList<QWidget *> bubbles() const;
    // The titles of the documents a bubble's chips name, as they show.
    static QStringList shownSources(const QWidget *bubble);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void append(const Entry &entry);
    QWidget *bubbleFor(int index);
    void refresh();
    void refreshFigures();
    void scrollToEnd();
    void animateToEnd();
    void arrange();
    QWidget *buildSide();

    QPointer<core::WorkerApi> m_api;
    std::function<void()> m_openKb;
    QList<Entry> m_entries;
    bool m_sending = false;

    kit::Button *m_reset;
    kit::Text *m_subtitle;
    QWidget *m_startPanel;
    kit::ScrollArea *m_chatScroll = nullptr;
    QVBoxLayout *m_chatColumn;
    QList<QWidget *> m_bubbles;
    QWidget *m_typing;
    QPlainTextEdit *m_input = nullptr;
    kit::Button *m_send;
    QPointer<kit::Button> m_retry;
    QWidget *m_chatCard;
    QWidget *m_side;
    QGridLayout *m_grid;
    QList<QWidget *> m_suggestionRows;
    QHash<QString, kit::Text *> m_figures;
    int m_wide = -1;
    bool m_followEnd = false;
    QPointer<QPropertyAnimation> m_scrollAnim;
};

} // namespace widgets
