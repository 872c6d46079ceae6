#pragma once

#include "core/app_notification.h"
#include "widgets/common/section_card.h"
#include "features/dashboard/dashboard_rules.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace core {
class WorkspaceController;
}
namespace kit {
class Button;
class Callout;
class IconButton;
class StatusPill;
class Text;
}

namespace dashboard {

// --- recent notifications ---

// The newest notifications (at most six) with their relative times.
class RecentModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 6;
    enum Roles { TitleRole = Qt::UserRole + 1, BodyRole, AgoRole, TypeRole };

    using QAbstractListModel::QAbstractListModel;

    // Changes rows in place when the count stays.
    void setItems(const QList<core::AppNotification> &items, const QDateTime &now);
    const QList<core::AppNotification> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<core::AppNotification> m_items;
    QStringList m_ago;
};

// Paints a notification row: the type's tile, title and body, the time.
class RecentDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// "最近動態": the list, or an empty state.
class RecentCard : public kit::SectionCard
{
    Q_OBJECT
public:
    explicit RecentCard(std::function<void(const core::AppNotification &)> onOpen, QWidget *parent = nullptr);

    void setItems(const QList<core::AppNotification> &items, const QDateTime &now);
    RecentModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    QWidget *emptyState() const { return m_empty; }

private:
    RecentModel *m_model;
    QListView *m_view;
    QWidget *m_empty;
};

// --- first setup ---

// One step: the circle (done, current or later), the line to the next one,
// the title and the hint.
class StepRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCircle = 28;

    explicit StepRow(int position, QWidget *parent = nullptr);
    void setStep(const Step &step, bool current, bool last);
    const Step &step() const { return m_step; }
    bool current() const { return m_current; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_position;
    Step m_step;
    bool m_current = false;
    bool m_last = false;
};

// "開始使用": the steps of the first setup with its button.
class FirstSetupCard : public kit::SectionCard
{
    Q_OBJECT
public:
    explicit FirstSetupCard(std::function<void()> onSetup, QWidget *parent = nullptr);

    void setState(core::WorkspaceController *ws);
    kit::Button *button() const { return m_button; }
    const QList<StepRow *> &rows() const { return m_rows; }
    kit::Text *errorText() const { return m_error; }

private:
    kit::Button *m_button;
    QList<StepRow *> m_rows;
    kit::Text *m_error;
};

// --- cloud service ---

// "雲端客服": state, version, scheduled job, LINE and the update offer.
class CloudCard : public kit::SectionCard
{
    Q_OBJECT
public:
    CloudCard(std::function<void()> onRefresh, std::function<void()> onUpdate, std::function<void()> onConnect,
              QWidget *parent = nullptr);

    void setFacts(const CloudFacts &facts, bool owner, const QString &cfAccount);
    const CloudFacts &facts() const { return m_facts; }
    kit::StatusPill *statePill() const { return m_pill; }
    kit::IconButton *refreshButton() const { return m_refresh; }
    QWidget *accountRow() const { return m_accountRow; }
    QString value(const QString &label) const;
    kit::Callout *updateCallout() const { return m_callout; }
    kit::Button *updateButton() const { return m_update; }
    kit::Button *connectButton() const { return m_connect; }
    kit::Text *errorText() const { return m_error; }

private:
    CloudFacts m_facts;
    kit::StatusPill *m_pill;
    kit::IconButton *m_refresh;
    QWidget *m_accountRow;
    kit::Text *m_account;
    kit::Text *m_version;
    kit::Text *m_cron;
    kit::StatusPill *m_line;
    kit::Callout *m_callout;
    kit::Button *m_update;
    kit::Button *m_connect;
    kit::Text *m_error;
};

} // namespace dashboard
