/*
 * Works out the resource section's side margin and grid column count from the available width,
 * builds its capacity and active/inactive count labels, and sorts resources into groups by type in
 * a fixed order. The column count is taken from the width left after both margins, so a change to
 * the margin breakpoints also moves the column breakpoints.
 */
#include "widgets/booking/resource_section_layout.h"

#include <array>

namespace booking {

int resourceSideMargin(int width)
{
    if (width < 600)
        return 16;
    if (width < 900)
        return 24;
    return 32;
}

// Example: width 1200 gives margin 32 and inner 1136, so 3 columns; width 700 gives margin 24 and
// inner 652, so 2 columns.
int resourceGridColumns(int width)
{
    const int inner = width - 2 * resourceSideMargin(width);
    if (inner >= 1080)
        return 3;
    if (inner >= 640)
        return 2;
    return 1;
}

QString resourceCapacityText(qint64 capacity)
{
    // Zero, one and negative capacities all get the single-group text.
    if (capacity < 2)
        return QStringLiteral("一次接一組");
    return QStringLiteral("同時可接 %1 組").arg(capacity);
}

QString resourceCountText(const QList<models::Resource> &group)
{
    qsizetype active = 0;
    for (const auto &r : group)
        active += r.active ? 1 : 0;
    QString text = QStringLiteral("%1 個啟用中").arg(active);
    // The inactive part is added only when at least one resource in the group is not active.
    const qsizetype inactive = group.size() - active;
    if (inactive > 0)
        text += QStringLiteral("・%1 個停用").arg(inactive);
    return text;
}

QList<std::pair<models::ResourceType, QList<models::Resource>>> groupResources(
    const QList<models::Resource> &resources)
{
    using models::ResourceType;
    // The group order follows this array, not the order of the input list.
    constexpr std::array kinds{ResourceType::staff, ResourceType::room, ResourceType::seat,
                               ResourceType::equipment, ResourceType::other};
    QList<std::pair<ResourceType, QList<models::Resource>>> groups;
    for (const ResourceType kind : kinds) {
        QList<models::Resource> group;
        for (const auto &r : resources) {
            // Resources whose id tests false are left out of every group. A type with no resources
            // gives no group, so an empty input gives an empty result.
            if (r.id && r.type == kind)
                group.append(r);
        }
        if (!group.isEmpty())
            groups.append({kind, group});
    }
    return groups;
}

} // namespace booking
