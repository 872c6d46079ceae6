#pragma once

#include "features/inbox/data/inbox.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class CannedRepliesController;
}

namespace kit {
class Button;
class Callout;
class IconButton;
class PageHeader;
class SubNav;
class Text;
class TextField;
class ToolbarSearch;
} // namespace kit

namespace widgets {

class CannedReplyModel;
class CannedCardDelegate;

using CannedReply = models::inbox::CannedReply;
using PickerDone = std::function<void(std::optional<CannedReply>)>;

// Opens the inbox's canned section through the shell, or else a dialog
// holding the manager.
void openCannedRepliesManager(QWidget *context, core::CannedRepliesController *store);
// The edit dialog; `done` gets true once the reply was saved.
void showCannedReplyEditor(QWidget *context, core::CannedRepliesController *store,
                           const std::optional<CannedReply> &reply, std::function<void(bool)> done = {});
// The picker; `done` gets the chosen reply, or none when closed without one.
void showCannedReplyPicker(QWidget *context, core::CannedRepliesController *store, PickerDone done);

// The body of the edit dialog: title, shortcut, category, text and the
// variable chips; saving goes through the store.
class CannedEditor : public QWidget
{
    Q_OBJECT
public:
    CannedEditor(core::CannedRepliesController *store, const std::optional<CannedReply> &reply,
                 QWidget *parent = nullptr);

    kit::TextField *titleField() const { return m_title; }
    kit::TextField *shortcutField() const { return m_shortcut; }
    kit::TextField *categoryField() const { return m_category; }
    QPlainTextEdit *textField() const { return m_text; }
    kit::Button *saveButton() const { return m_save; }
    kit::Button *cancelButton() const { return m_cancel; }
    // "" when the stored shortcut breaks no rule.
    QString shortcutError() const;
    QString storedShortcut() const;
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }
    void save();

Q_SIGNALS:
    void saved();
    void cancelled();

private:
    void refresh();

    QPointer<core::CannedRepliesController> m_store;
    std::optional<CannedReply> m_reply;
    kit::TextField *m_title = nullptr;
    kit::TextField *m_shortcut = nullptr;
    kit::Text *m_shortcutError = nullptr;
    kit::TextField *m_category = nullptr;
    QPlainTextEdit *m_text = nullptr;
    kit::Text *m_textCounter = nullptr;
    kit::Text *m_titleCounter = nullptr;
    kit::Callout *m_errorBox = nullptr;
    QWidget *m_errorWrap = nullptr;
    kit::Button *m_save = nullptr;
    kit::Button *m_cancel = nullptr;
    QString m_error;
    bool m_saving = false;
};

// The body of the picker: a search field over the store's replies, chosen by
// arrows and Enter or a click.
class CannedPicker : public QWidget
{
    Q_OBJECT
public:
    CannedPicker(core::CannedRepliesController *store, QWidget *parent = nullptr);
    QLineEdit *search() const;
    QListView *list() const { return m_list; }
    int selectedIndex() const { return m_selected; }
    QList<CannedReply> rows() const;
    // Which placeholder or the list is shown: "loading", "error", "empty", "nomatch", "list".
    QString state() const;

Q_SIGNALS:
    void chosen(const CannedReply &reply);
    void manage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QPointer<core::CannedRepliesController> m_store;
    kit::TextField *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    CannedReplyModel *m_model = nullptr;
    int m_selected = 0;
    bool m_composing = false;
    QString m_state;
};

// The manager: search, category filter, the cards of the replies with edit
// and delete, and a short guide. A section of the inbox page, or the body of
// a dialog (dialogMode) with a close button.
class CannedRepliesManager : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 148;
    static constexpr int kCardGap = 16;
    static constexpr int kBarWideFrom = 640;
    static constexpr int kSearchWidth = 280;
    // In section mode the header joins the shell's, with the page's own
    // actions (the AI switch) first.
    CannedRepliesManager(core::CannedRepliesController *store, bool dialogMode, QWidget *parent = nullptr,
                         const QList<QWidget *> &sectionActions = {});

    bool dialogMode() const { return m_dialogMode; }
    QListView *cards() const { return m_cards; }
    QList<CannedReply> shown() const;
    kit::ToolbarSearch *searchField() const { return m_search; }
    kit::SubNav *categoryRow() const { return m_categories; }
    const std::optional<QString> &categoryFilter() const { return m_filter; }
    void setCategoryFilter(const std::optional<QString> &filter);
    QString state() const { return m_state; }
    QAbstractButton *closeButton() const;
    QAbstractButton *refreshButton() const;
    QAbstractButton *addButton() const;
    QWidget *guide() const { return m_guide; }
    int columns() const { return m_columns; }
    // The shell-joined header of section mode (none in dialog mode).
    kit::PageHeader *pageHeader() const { return m_header; }

    void edit(const std::optional<CannedReply> &reply);
    void remove(const CannedReply &reply);

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutCards();
    void snack(const QString &text);

    QPointer<core::CannedRepliesController> m_store;
    bool m_dialogMode;
    std::optional<QString> m_filter;
    QString m_state;
    int m_columns = 1;
    kit::Text *m_subtitle = nullptr;
    kit::PageHeader *m_header = nullptr;
    kit::IconButton *m_refresh = nullptr;
    kit::Button *m_add = nullptr;
    kit::IconButton *m_close = nullptr;
    QWidget *m_bar = nullptr;
    kit::ToolbarSearch *m_search = nullptr;
    kit::SubNav *m_categories = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_cards = nullptr;
    CannedReplyModel *m_model = nullptr;
    QWidget *m_guide = nullptr;
    QWidget *m_body = nullptr;
    class QBoxLayout *m_bodyLayout = nullptr;
    class QBoxLayout *m_barRow = nullptr;
    class QBoxLayout *m_column = nullptr;
    QWidget *m_scroll = nullptr;
};

} // namespace widgets
