#pragma once

#include "features/inbox/data/inbox.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace core {
class CannedRepliesController;
}

namespace kit {
class TextField;
}

namespace widgets {

class CannedReplyModel;

using CannedReply = models::inbox::CannedReply;
using PickerDone = std::function<void(std::optional<CannedReply>)>;

// The picker; `done` gets the chosen reply, or none when closed without one.
void showCannedReplyPicker(QWidget *context, core::CannedRepliesController *store, PickerDone done);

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

} // namespace widgets
