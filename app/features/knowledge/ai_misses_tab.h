#pragma once

#include "features/ai/data/ai.h"
#include "features/ai/public/ai_elements.h"
#include "features/knowledge/miss_answer_dialog.h"
#include "features/knowledge/miss_list.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;
class QPlainTextEdit;
class QStackedWidget;

namespace core {
class AiMissesStore;
class KbStore;
} // namespace core
namespace kit {
class Button;
class Callout;
class FrameTicker;
class IconButton;
class Spinner;
class StatusPill;
class SubNav;
class Text;
} // namespace kit

namespace widgets {

// The missed-questions section of the AI page: the questions the AI could
// not answer, per status, with an answer pane beside the list in a wide
// window and answer dialogs from the rows in a narrow one.
class AiMissesTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAnswerMax = MissAnswerDialog::kAnswerMax;
    static constexpr int kSplitFrom = 900;

    AiMissesTab(core::AiMissesStore *store, core::KbStore *kb, const AiHeaderBuilder &header,
                std::function<void()> openKb, std::function<void()> openTester, QWidget *parent = nullptr);
    ~AiMissesTab() override;

    const QString &status() const { return m_status; }
    void select(const QString &status);
    std::optional<models::AiMiss> current() const;
    std::optional<qint64> selectedId() const { return m_selected; }
    void pick(qint64 id);
    void submitInline();
    void setStatusOf(qint64 id, const QString &status);
    // The narrow layout's answer dialog; null when the question is not held.
    MissAnswerDialog *openAnswer(qint64 id);
    bool wide() const { return m_wide; }
    bool busy(qint64 id) const { return m_busy.contains(id); }

    MissListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    kit::SubNav *pills() const { return m_pills; }
    QPlainTextEdit *answerInput() const { return m_answer; }
    QString inlineError() const { return m_inlineError; }
    // What the list column shows now: "skeleton", "error", "empty" or "list".
    QString listState() const;
    // The detail's title line (the question), or its empty state's title.
    QString detailTitle() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshDetail();
    void arrange();
    void afterResolved();
    void setBusy(qint64 id, bool busy);
    void setInlineError(const QString &error);
    QWidget *buildHeaderAction();
    QWidget *buildListColumn();
    void connectRows();
    QWidget *buildDetail();
    QWidget *buildAnswerArea();
    QWidget *buildDetailBar();

    QPointer<core::AiMissesStore> m_store;
    QPointer<core::KbStore> m_kb;
    std::function<void()> m_openKb;
    std::function<void()> m_openTester;
    QString m_status = QStringLiteral("open");
    QSet<qint64> m_busy;
    std::optional<qint64> m_selected;
    QString m_inlineError;
    bool m_wide = true;
    int m_listWidth = -1;

    kit::IconButton *m_refresh;
    kit::Spinner *m_headerSpinner;
    QWidget *m_card;
    QWidget *m_listColumn;
    QWidget *m_divider;
    QWidget *m_detail;
    kit::SubNav *m_pills;
    kit::Text *m_hint;
    QStackedWidget *m_listStack;
    QWidget *m_skeleton;
    QWidget *m_errorHost;
    QWidget *m_errorView = nullptr;
    QWidget *m_emptyHost;
    QWidget *m_emptyView = nullptr;
    QString m_emptyFor;
    QListView *m_list;
    MissListModel *m_model;
    MissDelegate *m_delegate;
    kit::FrameTicker *m_ticker;

    // Detail parts.
    QStackedWidget *m_detailStack;
    QWidget *m_detailBody;
    QWidget *m_detailEmpty;
    QWidget *m_detailNone;
    kit::StatusPill *m_reasonPill;
    kit::StatusPill *m_countPill;
    kit::Text *m_position;
    kit::Text *m_question;
    kit::Text *m_times;
    QWidget *m_replyBlock;
    kit::Text *m_replyText;
    QWidget *m_answerBlock;
    kit::Text *m_answerText;
    QWidget *m_answerArea;
    QPlainTextEdit *m_answer;
    kit::Text *m_answerError;
    kit::Text *m_answerCounter;
    kit::Spinner *m_detailSpinner;
    kit::Button *m_ignore;
    kit::Button *m_submit;
    kit::Button *m_reopen;
};

} // namespace widgets
