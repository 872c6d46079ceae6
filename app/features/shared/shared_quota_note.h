#pragma once

#include "core/shared_quota.h"
#include "core/workspace_controller.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kit {
class Text;
}

namespace widgets {

// Tells the user that this shop shares its daily Workers AI allowance with
// their other shops of the same Cloudflare account, and who used how much.
class SharedQuotaNote : public QWidget
{
    Q_OBJECT
public:
    explicit SharedQuotaNote(const core::SharedQuota &quota, QWidget *parent = nullptr);

    // "其他官方帳號：" + each part's name and use (or "（無法取得）"), joined with "、".
    static QString tooltipOf(const core::SharedQuota &quota);
    kit::Text *summaryText() const { return m_summary; }
    bool showsPartial() const { return m_partial != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Text *m_summary;
    QWidget *m_partial = nullptr;
};

// Hands the shell's shared-quota controller to the pages below `host`.
class SharedQuotaScope
{
public:
    static void install(QWidget *host, core::SharedQuotaController *controller);
    // The controller of the nearest scope above `widget`, or none.
    static core::SharedQuotaController *maybeOf(const QWidget *widget);
};

// Shows the note for the shown shop's AI use of today whenever the scope's
// controller can combine it with the siblings'; empty otherwise.
class SharedQuotaSlot : public QWidget
{
    Q_OBJECT
public:
    explicit SharedQuotaSlot(core::WorkspaceController *controller, QWidget *parent = nullptr);

    SharedQuotaNote *note() const { return m_note; }
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<core::WorkspaceController> m_ws;
    QPointer<core::SharedQuotaController> m_quota;
    QVBoxLayout *m_layout;
    SharedQuotaNote *m_note = nullptr;
    QString m_shown;
};

} // namespace widgets
