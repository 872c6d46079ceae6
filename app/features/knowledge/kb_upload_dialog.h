#pragma once

#include "features/ai/data/ai.h"
#include "widgets/common/app_dialog.h"

#include <QPointer>

#include <memory>

class QVBoxLayout;

namespace core {
class KbStore;
}
namespace kit {
class Button;
class MeterBar;
class Text;
} // namespace kit

namespace widgets {

// Checks each chosen file, lets the user set titles, uploads the files one
// after another with a state per file, and retries the failed ones without
// sending the finished ones again.
class KbUploadDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    enum class State { ready, invalid, uploading, done, failed };
    struct Item;

    KbUploadDialog(core::KbStore *store, QWidget *parent = nullptr);
    ~KbUploadDialog() override;

    void addFiles(const QStringList &paths);
    void pickMore();
    void start();
    void removeAt(int index);
    void closeDialog();
    void reject() override;

    // What the tests read.
    int itemCount() const;
    QString itemName(int index) const;
    State itemState(int index) const;
    QString itemError(int index) const;
    qint64 itemSize(int index) const;
    bool itemChecked(int index) const;
    void setItemTitle(int index, const QString &title);
    bool running() const { return m_running; }
    QString mainLabel() const;
    bool mainEnabled() const;
    kit::Button *mainButton() const { return m_main; }
    QString progressText() const;
    QList<models::KbDoc> createdDocs() const;

Q_SIGNALS:
    void closedWith(const QList<models::KbDoc> &docs);
    // An item changed state (tests wait on it).
    void itemsChanged();

private:
    struct Parts;
    KbUploadDialog(core::KbStore *store, const Parts &parts, QWidget *parent);
    static Parts makeParts();
    void checkNext();
    void uploadNext(std::shared_ptr<QList<int>> queue);
    void refresh();
    void rebuildRows();
    QWidget *rowFor(int index);
    int pendingCount() const;

    QPointer<core::KbStore> m_store;
    QList<std::shared_ptr<Item>> m_items;
    bool m_running = false;
    bool m_started = false;
    bool m_checking = false;
    bool m_finished = false;
    QWidget *m_progressRow;
    kit::MeterBar *m_bar;
    kit::Text *m_progressText;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
    kit::Button *m_addMore;
    kit::Text *m_doneNote;
    kit::Button *m_main;
};

} // namespace widgets
