#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace core {
class MigrationController;
}
namespace kit {
class AppDialog;
}

// The screens of a move to another Cloudflare account inside the setup
// wizard, and the two questions it asks. Each screen is drawn from the move
// and its controller as they stand; the wizard draws it again on every change.
namespace widgets::migration {

// "原本的帳號" and "新帳號" when a name is empty.
QString oldAccountLabel(const QString &name);
QString newAccountLabel(const QString &name);

// Asks whether to move to the chosen account; yes runs onYes while context lives.
kit::AppDialog *askStartMigration(QWidget *from, const QString &chosenName, const QString &oldName,
                                  QObject *context, std::function<void()> onYes);
// Asks whether to give the move up; yes runs onYes while context lives.
kit::AppDialog *confirmCancelMigration(QWidget *from, const QString &oldName, const QString &newName,
                                       QObject *context, std::function<void()> onYes);

// The five steps with their progress, the retry, the Cloudflare grant for a
// failed deployment, the account choice of a rebuilt move, and the cancel.
class MigrationStep : public QWidget
{
    Q_OBJECT
public:
    MigrationStep(core::MigrationController *move, bool canAct, QWidget *parent = nullptr);

Q_SIGNALS:
    void connectRequested();
    void openRequested(const QString &address);
    void cancelRequested();

private:
    void addRows(QVBoxLayout *v);
    QWidget *runBox(QWidget *parent);
    void addGrantRows(QVBoxLayout *v);
    void addActions(QVBoxLayout *v);

    QPointer<core::MigrationController> m_move;
    bool m_canAct;
};

// After a cancel: the shop stays on the old account.
class MigrationCancelled : public QWidget
{
    Q_OBJECT
public:
    explicit MigrationCancelled(core::MigrationController *move, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();
};

// After a finished move: where the service runs now and what came along.
class MigrationDone : public QWidget
{
    Q_OBJECT
public:
    static const char *const kDashboardUrl;

    MigrationDone(core::MigrationController *move, bool canAct, QWidget *parent = nullptr);
    // LINE was moved but its webhook needs a look.
    bool lineWarning() const { return m_lineWarning; }

Q_SIGNALS:
    void closeRequested();
    void lineConnectRequested();
    void openRequested(const QString &address);
    void copyRequested(const QString &label, const QString &value);

private:
    void addWhere(QVBoxLayout *v);
    void addCarried(QVBoxLayout *v);

    QPointer<core::MigrationController> m_move;
    bool m_lineWarning = false;
};

} // namespace widgets::migration
