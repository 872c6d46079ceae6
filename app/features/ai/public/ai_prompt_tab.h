#pragma once

#include "features/ai/public/ai_elements.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QPlainTextEdit;

namespace core {
class AiSettingsStore;
}
namespace kit {
class Button;
class Callout;
class MeterBar;
class StatusPill;
class Text;
class UnsavedChanges;
} // namespace kit

namespace widgets {

// The system-prompt section: the editor with its counter, the tokens and
// snippets, save, discard and the built-in default. An unsaved draft is kept
// in memory per Worker address when the section goes away.
class AiPromptTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLimit = 8000;
    static constexpr double kWarnPercent = 90;
    static constexpr int kWide = 1000;
    static constexpr int kHelpWidth = 300;
    static constexpr int kHelpWidthWide = 340;
    static constexpr int kHelpWideFrom = 1200;
    static constexpr int kSkeletonLines = 8;
    static constexpr int kSkeletonHeight = 420;
    static constexpr int kMeterWidth = 72;
    static constexpr int kMeterHeight = 5;
    static constexpr int kPreviewLines = 4;
    static constexpr double kHelpHeightShare = 0.34;  // of the window, narrow layout

    AiPromptTab(core::AiSettingsStore *store, const QString &draftKey, const AiHeaderBuilder &header,
                std::function<void()> openTester, std::function<void()> openKb, QWidget *parent = nullptr);
    ~AiPromptTab() override;

    // The drafts kept for the whole program run, by Worker address.
    static QHash<QString, QString> &keptDrafts();
    static const QStringList &snippets();

    QString text() const;
    void setText(const QString &text);
    std::optional<QString> serverValue() const { return m_server; }
    bool dirty() const;
    bool over() const;
    // The editor card's border: error over the limit, primary while typing.
    QColor cardBorder() const;
    int count() const;
    bool saving() const { return m_saving; }
    bool restoredDraft() const { return m_restored; }
    QString counterText() const;
    QString hintText() const;
    QPlainTextEdit *editor() const { return m_editor; }
    QAbstractButton *saveButton() const;

    void save();
    void discard();
    void restoreDefault();
    void insertExample();
    void insertAtCursor(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onStore();
    void takeServer();
    void saveText(const QString &text, const QString &message);
    void redraw();
    void arrange();
    QWidget *buildEditorCard();
    QWidget *buildHelp();

    QPointer<core::AiSettingsStore> m_store;
    QString m_draftKey;
    std::function<void()> m_openTester;
    std::function<void()> m_openKb;
    std::optional<QString> m_server;
    bool m_saving = false;
    kit::UnsavedChanges *m_unsaved = nullptr;
    bool m_restored = false;
    bool m_showHelp = false;

    QWidget *m_pending = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_editorCard = nullptr;
    QWidget *m_help = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    kit::StatusPill *m_status = nullptr;
    kit::Text *m_counter = nullptr;
    kit::MeterBar *m_meter = nullptr;
    QWidget *m_restoredBox = nullptr;
    kit::Text *m_hint = nullptr;
    kit::Text *m_shopLine = nullptr;  // the help's line on {店名}
    QList<QAbstractButton *> m_tokens;
    kit::Button *m_save = nullptr;
    kit::Button *m_discard = nullptr;
    QAbstractButton *m_more = nullptr;
    QAbstractButton *m_helpToggle = nullptr;
    QAbstractButton *m_applyTemplate = nullptr;
    kit::StatusPill *m_templateInUse = nullptr;
};

} // namespace widgets
