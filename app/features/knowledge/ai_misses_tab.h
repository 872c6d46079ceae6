#pragma once

#include "features/ai/data/ai.h"
#include "features/ai/public/ai_elements.h"
#include "widgets/common/app_dialog.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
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

// The questions of one status as the store holds them, for the list.
class MissListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    MissListModel(core::AiMissesStore *store, QObject *parent = nullptr);

    void setStatus(const QString &status);
    const QString &status() const { return m_status; }
    // Takes the store's list again; rows stay where they are when only
    // their content changed.
    void sync();
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selected; }
    void setBusy(const QSet<qint64> &busy);
    bool busy(qint64 id) const { return m_busy.contains(id); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const models::AiMiss *missAt(int row) const;
    int rowOf(qint64 id) const;
    const QList<models::AiMiss> &items() const { return m_items; }

private:
    QPointer<core::AiMissesStore> m_store;
    QString m_status = QStringLiteral("open");
    QList<models::AiMiss> m_items;
    std::optional<qint64> m_selected;
    QSet<qint64> m_busy;
};

// Paints a missed question in a fixed-height row; in the narrow layout the
// row carries its own buttons.
class MissDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 78;
    enum class Action { ignore, answer, reopen };

    explicit MissDelegate(QObject *parent = nullptr);
    void setActions(bool actions) { m_actions = actions; }
    bool actions() const { return m_actions; }
    void setTicker(const kit::FrameTicker *ticker) { m_ticker = ticker; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The count tile of a row.
    static QRectF tile(const QRect &row);
    // Where a row's buttons stand (narrow layout).
    static QList<std::pair<Action, QRect>> buttons(const QRect &row, const QString &status);
    static QString buttonLabel(Action action);

Q_SIGNALS:
    void tapped(int row);
    void action(int row, MissDelegate::Action action);

private:
    bool m_actions = false;
    const kit::FrameTicker *m_ticker = nullptr;
};

// The answer dialog of the narrow layout: the answer goes into the
// knowledge base through the store; `answered` tells the answer once saved.
class MissAnswerDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 640;

    MissAnswerDialog(core::AiMissesStore *store, const models::AiMiss &miss, QWidget *parent = nullptr);

    QPlainTextEdit *answerField() const { return m_answer; }
    kit::Button *saveButton() const { return m_save; }
    // The error shown under the field; empty when none.
    QString errorText() const;
    bool saving() const { return m_saving; }
    void submit();

Q_SIGNALS:
    void answered(const QString &answer);

private:
    struct Parts {
        QWidget *body;
        kit::Button *cancel;
        kit::Button *save;
    };
    MissAnswerDialog(core::AiMissesStore *store, const models::AiMiss &miss, const Parts &parts, QWidget *parent);
    static Parts makeParts();
    void setError(const QString &error);

    QPointer<core::AiMissesStore> m_store;
    models::AiMiss m_miss;
    QPlainTextEdit *m_answer;
    kit::Text *m_counter;
    kit::Callout *m_error;
    kit::Button *m_cancel;
    kit::Button *m_save;
    bool m_saving = false;
};

// The missed-questions section of the AI page: the questions the AI could
// not answer, per status, with an answer pane beside the list in a wide
// window and answer dialogs from the rows in a narrow one.
class AiMissesTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAnswerMax = 2000;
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
    QWidget *buildDetail();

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
