#pragma once

#include "core/nav_registry.h"
#include "theme/metrics.h"
#include "widgets/common/status_tone.h"
#include "widgets/shell/sidebar_model.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QVariantAnimation;
class QVBoxLayout;

namespace widgets {

class OaBadge;

// What the account block shows.
struct SidebarAccount {
    QString name;
    QString subtitle;
    std::optional<QString> badge;
    QString status;
    kit::StatusTone tone = kit::StatusTone::neutral;
};

// Everything the sidebar shows; it keeps no navigation state of its own.
struct SidebarInputs {
    QString currentId;
    std::function<void(const QString &group)> onGroup;
    QHash<QString, qint64> badges;
    bool collapsed = false;
    std::function<void()> onToggleCollapsed;  // empty: no collapse or expand button
    SidebarAccount account;
    std::function<void()> onSearch;
    std::optional<QString> shopName;
    core::NavView nav;
    std::function<void(QMenu *)> shopMenu;
    std::function<void(QMenu *)> accountMenu;
    qint64 otherTotal = 0;
    qint64 pulseTotal = 0;
    // Off where the window binds no shortcuts (the narrow drawer): no key hints.
    bool shortcutHints = true;
};

// The dark navigation column: shop switcher, quick search, one row per
// visible group, and the account block. New inputs repaint the parts in
// place; only a change of which parts exist (the groups, the selected one,
// the collapsed form) makes them anew.
class AppSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = theme::size::sidebarRail;
    static constexpr int kExpandedWidth = theme::size::sidebarWidth;
    static constexpr int kAnimationMs = 160;

    explicit AppSidebar(QWidget *parent = nullptr);

    void setInputs(const SidebarInputs &inputs);
    const SidebarInputs &inputs() const { return m_inputs; }

    // The group row marked current; empty when none.
    QString selectedGroup() const;
    // Sum of the badges of the group's visible entries.
    static qint64 groupCount(const SidebarInputs &inputs, const QString &group);
    // The group of an id, from the visible view or the whole registry.
    static QString groupOfId(const core::NavView &nav, const QString &id);
    // Where a menu of this size opens for a block at `anchor` that wants it at
    // `wanted` (global coordinates): there when it fits in the window, above
    // the block when it would run past the window's bottom, and always
    // inside the window.
    static QPoint menuPosition(QSize menu, const QRect &anchor, QPoint wanted, const QRect &window);
    QWidget *row(const QString &group) const;
    QList<QString> rowGroups() const;
    bool animating() const;

    QSize sizeHint() const override;

    // The pulsing mark of the other shops' activity over the product mark.
    OaBadge *otherBadge() const { return m_otherBadge; }
    // The group rows the view paints.
    const SidebarModel *model() const { return m_model; }
    static QList<SidebarModel::Row> rowsOf(const SidebarInputs &inputs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void setColumnWidth(double width);
    void placeOtherBadge();
    void toggleCollapsed();

    SidebarInputs m_inputs;
    QStringList m_shape;
    SidebarModel *m_model;
    QPointer<QWidget> m_account;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QHash<QString, QWidget *> m_rows;
    QList<QString> m_rowOrder;
    double m_width = kExpandedWidth;
    bool m_firstBuild = true;
    QVariantAnimation *m_animation;
    // Kept across rebuilds so that a rising pulse number animates.
    OaBadge *m_otherBadge;
    QPointer<QWidget> m_brand;
};

} // namespace widgets
