#pragma once

#include "models/cf_account.h"
#include "models/workspace.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace models {
struct DeployStep;
}
namespace kit {
class FrameTicker;
class Text;
} // namespace kit

// Screen elements of the setup wizard.
namespace widgets::setup {

// Numbered circles joined by thin connectors, each with its label below.
// Circles before the current one are done; at the last index all are.
class Stepper : public QWidget
{
    Q_OBJECT
public:
    explicit Stepper(QWidget *parent = nullptr);
    void setSteps(const QStringList &labels, int current);
    int current() const { return m_current; }
    const QStringList &labels() const { return m_labels; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_labels;
    int m_current = 0;
};

// A busy circle whose turn follows one program-wide clock, so that a row
// rebuilt on every answer of a run keeps turning smoothly.
class LiveSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LiveSpinner(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    kit::FrameTicker *m_ticker;
};

// The run's progress: a share of done steps, or a moving bar without one.
class RunProgress : public QWidget
{
    Q_OBJECT
public:
    // fraction < 0: no value.
    explicit RunProgress(double fraction, QWidget *parent = nullptr);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {240, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
};

// One Cloudflare account to choose: a radio mark, the name and a subtitle.
class AccountChoice : public QAbstractButton
{
    Q_OBJECT
public:
    AccountChoice(const models::CfAccount &account, const QString &subtitle, bool blocked, QWidget *parent = nullptr);
    const QString &accountId() const { return m_id; }
    const QString &subtitle() const { return m_subtitle; }
    bool blocked() const { return m_blocked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_id;
    QString m_name;
    QString m_subtitle;
    bool m_blocked;
};

// The round green badge with a white check of the completion step.
class DoneBadge : public QWidget
{
    Q_OBJECT
public:
    explicit DoneBadge(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};

// A step's status mark: check, error, busy circle or empty circle.
QWidget *stepStatusMark(const QString &status, bool hasDetail, QWidget *parent);

// The step header: an icon on a tinted square, a title and a muted description.
QWidget *stepHeader(kit::Icon icon, const QString &title, const QString &description, QWidget *parent);

// An information row: a small tinted icon square and a line of text.
QWidget *infoRow(kit::Icon icon, const QString &text, QWidget *parent);

// One step of a deployment run: its status mark, its label and, when it has
// one, its detail (in the error colour for a failed step).
QWidget *runStepRow(const models::DeployStep &step, QWidget *parent);

// Muted text that wraps.
kit::Text *mutedText(const QString &text, QWidget *parent, theme::TextStyle style = theme::TextStyle::bodyMedium);

// An error text that wraps and can be selected.
kit::Text *errorText(const QString &text, QWidget *parent);

// A row of buttons aligned to the end that wraps when narrow.
QWidget *buttonRow(const QList<QWidget *> &buttons, QWidget *parent);

// A rounded box in the border colour on half the muted fill.
class FramedBox : public QWidget
{
public:
    explicit FramedBox(int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};

// Where a shop's service runs (account, address, webhook address, version),
// in a framed box; the addresses have a copy button that calls copy.
QWidget *workerSummary(const std::optional<models::Workspace> &ws, int radius, QWidget *parent,
                       const std::function<void(const QString &label, const QString &value)> &copy);

// Shops deployed to one Cloudflare account share its free allowances.
QString sharedAllowanceText();

} // namespace widgets::setup
