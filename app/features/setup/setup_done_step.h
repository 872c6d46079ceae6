#pragma once

#include "features/setup/setup_step.h"

#include <QWidget>

class QVBoxLayout;

namespace widgets::setup {

// Step 3: the deployment or update is done. A summary of where the service
// runs, the LINE connection as the one status check found it, and the way
// back or on to the LINE connection.
class DoneStep : public QWidget
{
    Q_OBJECT
public:
    // cloudCheckDone: the wizard's one status check has answered.
    DoneStep(const StepContext &context, bool cloudCheckDone, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();
    void lineConnectRequested();
    void copyRequested(const QString &label, const QString &value);

private:
    void addTitle(QVBoxLayout *v);
    void addSummary(QVBoxLayout *v);
    void addLineState(QVBoxLayout *v);
    void addButtons(QVBoxLayout *v);

    StepContext m_ctx;
    bool m_cloudCheckDone;
    bool m_lineNotConnected = false;
};

} // namespace widgets::setup
