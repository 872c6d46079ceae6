#pragma once

#include "models/backup_file.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QListView;
class QVBoxLayout;

namespace kit {
class Button;
class Callout;
class LinearProgress;
class Text;
} // namespace kit

namespace settings {

class BackupPage;

// Where a backup went: the chosen path, or a new name in Downloads when the
// chosen folder refused it; none with the reason when both failed.
struct SaveOutcome {
    std::optional<QString> path;
    bool inDownloads = false;
    QString error;
};
// Writes the document whole or not at all (the file it replaces stays
// intact until then). Runs off the UI thread.
SaveOutcome saveBackupText(const QString &chosen, const QByteArray &text, const QString &downloads);
// The chosen name with ".json" added unless it already ends so (any case).
QString withJsonSuffix(const QString &path);

// The six restorable sections of a picked file as painted rows.
class SectionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { KeyRole = Qt::UserRole + 1, PresentRole, TickedRole, SummaryRole, EmptyRole, EnabledRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Changes only the rows whose look changed.
    void set(std::shared_ptr<const models::BackupFile> file, const QSet<QString> &selected, bool busy);

private:
    std::shared_ptr<const models::BackupFile> m_file;
    QSet<QString> m_selected;
    bool m_busy = false;
};

class SectionRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The block "備份": what a backup holds, and the download.
class BackupBlock : public QWidget
{
    Q_OBJECT
public:
    explicit BackupBlock(BackupPage *page);
    void sync();
    kit::Button *downloadButton() const { return m_download; }
    QString note() const;
    QString errorText() const;
    // Whether the two lists stand side by side.
    bool listsSideBySide() const { return m_sideBySide; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BackupPage *m_page;
    QWidget *m_lists = nullptr;
    bool m_sideBySide = false;
    kit::Callout *m_error;
    kit::Text *m_note;
    kit::Button *m_download;
};

// The result box after a restore.
class RestoreResultBox : public QWidget
{
    Q_OBJECT
public:
    explicit RestoreResultBox(QWidget *parent = nullptr);
    void set(const QStringList &sections, const models::BackupRestored &result);
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_lines;
    QList<QWidget *> m_made;
};

// The block "還原": picking a file, the checklist, the restore.
class RestoreBlock : public QWidget
{
    Q_OBJECT
public:
    explicit RestoreBlock(BackupPage *page);
    void sync();

    QWidget *idleView() const { return m_idle; }
    QWidget *checklistView() const { return m_checklist; }
    kit::Button *pickButton() const { return m_pick; }
    kit::Button *restoreButton() const { return m_restore; }
    kit::Button *toggleAllButton() const { return m_toggleAll; }
    kit::Button *cancelButton() const { return m_cancel; }
    QListView *sectionList() const { return m_list; }
    SectionListModel *sectionModel() const { return m_model; }
    RestoreResultBox *resultBox() const { return m_result; }
    kit::Callout *fileErrorCallout() const { return m_fileError; }
    kit::Callout *restoreErrorCallout() const { return m_restoreError; }
    kit::Callout *newerCallout() const { return m_newer; }
    QString footerNote() const;
    QStringList headerTexts() const;

private:
    QWidget *buildIdleView(QWidget *cardBody);
    QWidget *buildChecklist(QWidget *cardBody);
    QWidget *buildFileHead(QWidget *listBody);
    QWidget *buildSectionList(QWidget *listBody);
    QWidget *buildChecklistFooter();

    BackupPage *m_page;
    QWidget *m_idle;
    QWidget *m_checklist;
    RestoreResultBox *m_result;
    QStringList m_shownSections;
    models::BackupRestored m_shownResult;
    kit::Callout *m_fileError;
    kit::Button *m_pick;
    kit::Text *m_shop;
    kit::Text *m_fileName;
    QWidget *m_pills;
    QStringList m_pillTexts;
    kit::Callout *m_newer;
    kit::Button *m_toggleAll;
    QListView *m_list;
    SectionListModel *m_model;
    kit::Callout *m_restoreError;
    QWidget *m_progress;
    kit::Text *m_footerNote;
    kit::Button *m_cancel;
    kit::Button *m_restore;
    QWidget *m_closeFile;
};

// The question before a restore: the sections, and whether to save a backup
// of the current data first (ticked). `answer` hears none when closed.
struct RestoreConfirmAnswer {
    bool backupFirst = true;
};
QWidget *showRestoreConfirmDialog(const QStringList &sections, QWidget *over,
                                  std::function<void(std::optional<RestoreConfirmAnswer>)> answer);

} // namespace settings
