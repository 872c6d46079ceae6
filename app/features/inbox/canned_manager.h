#pragma once

#include "features/inbox/data/inbox.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class CannedRepliesController;
}

namespace kit {
class Button;
class IconButton;
class PageHeader;
class SubNav;
class Text;
class ToolbarSearch;
} // namespace kit

namespace widgets {

class CannedReplyModel;

using CannedReply = models::inbox::CannedReply;

// Opens the inbox's canned section through the shell, or else a dialog
// holding the manager.
void openCannedRepliesManager(QWidget *context, core::CannedRepliesController *store);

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
    void buildHeader(QVBoxLayout *root, QVBoxLayout *column, const QList<QWidget *> &sectionActions);
    void buildBar(QVBoxLayout *column);
    void buildBody(QVBoxLayout *column);
    void buildCards();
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
    QBoxLayout *m_bodyLayout = nullptr;
    QBoxLayout *m_barRow = nullptr;
    QBoxLayout *m_column = nullptr;
    QWidget *m_scroll = nullptr;
};

} // namespace widgets
