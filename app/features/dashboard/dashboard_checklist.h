#pragma once

#include "widgets/common/app_card.h"
#include "features/dashboard/dashboard_rules.h"

#include <QAbstractButton>
#include <QHash>

#include <functional>

namespace kit {
class RingMeter;
class Text;
}

namespace dashboard {

class RowGrid;

// One item of the checklist: open ones lead to their page, done ones rest.
class SetupRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    SetupRow(const SetupItem &item, QWidget *parent = nullptr);

    void setDone(bool done);
    bool done() const { return m_done; }
    const SetupItem &item() const { return m_item; }
    QString hint() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SetupItem m_item;
    bool m_done = false;
    bool m_hovered = false;
};

// "完成設定": a ring of the share done, what is left, and the items.
class SetupChecklist : public kit::AppCard
{
    Q_OBJECT
public:
    explicit SetupChecklist(std::function<void(const QString &id)> go, QWidget *parent = nullptr);

    void setFacts(const Facts &view);
    QString ringText() const;
    QString remainingText() const;
    SetupRow *row(const QString &key) const { return m_rows.value(key); }
    // The rows shown, in the order they stand.
    QList<SetupRow *> shownRows() const;
    RowGrid *grid() const { return m_grid; }

private:
    kit::RingMeter *m_ring;
    kit::Text *m_ringText;
    kit::Text *m_remaining;
    RowGrid *m_grid;
    QHash<QString, SetupRow *> m_rows;
    QList<SetupRow *> m_order;
};

} // namespace dashboard
