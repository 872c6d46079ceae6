/*
 * Turns widths and resource records into the resources section's margins, column counts and card
 * texts. Each function is stateless: it takes plain values and returns a number, a string, a
 * grouped list or a small struct, so the widgets can call them in any order.
 */
#include "features/booking/catalogue/resource_section_layout.h"

#include "features/booking/data/booking_line_ids.h"

#include <array>

namespace booking {

// Example: width 599 gives 16, width 600 gives 24, width 900 gives 32.
int resourceSideMargin(int width)
{
    if (width < 600)
        return 16;
    if (width < 900)
        return 24;
    return 32;
}

int resourceGridColumns(int width)
{
    // Example: width 1000 has margins of 32, so inner is 936 and gives 2 columns. Width 1150 gives
    // an inner 1086 and 3 columns.
    const int inner = width - 2 * resourceSideMargin(width);
    if (inner >= 1080)
        return 3;
    if (inner >= 640)
        return 2;
    return 1;
}

QString resourceCapacityText(qint64 capacity)
{
    // Any capacity below 2, including 0 or a negative value, reads as one group at a time.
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
    // The inactive part is appended only when at least one resource is off.
    const qsizetype inactive = group.size() - active;
    if (inactive > 0)
        text += QStringLiteral("・%1 個停用").arg(inactive);
    return text;
}

QList<std::pair<models::ResourceType, QList<models::Resource>>> groupResources(
    const QList<models::Resource> &resources)
{
    using models::ResourceType;
    constexpr std::array kinds{ResourceType::staff, ResourceType::room, ResourceType::seat,
                               ResourceType::equipment, ResourceType::other};
    QList<std::pair<ResourceType, QList<models::Resource>>> groups;
    for (const ResourceType kind : kinds) {
        QList<models::Resource> group;
        for (const auto &r : resources) {
            // Resources with no id are dropped. Each kind scans the whole list, so a group keeps
            // the input order.
            if (r.id && r.type == kind)
                group.append(r);
        }
        if (!group.isEmpty())
            groups.append({kind, group});
    }
    return groups;
}

ResourceNotifyLine resourceNotifyLine(const models::Resource &r, bool staffSupported,
                                      const core::StaffMember *member)
{
    // A staff id counts only when staff is supported. Otherwise even a staff resource is judged by
    // its own LINE ids, and the bell is off when it has none.
    const bool linked = staffSupported && r.staffMemberId.has_value();
    if (!linked) {
        const auto ids = LineUserIds::split(r.lineUserIds);
        if (ids.isEmpty())
            return {true, QStringLiteral("未設定預約通知")};
        return {false, QStringLiteral("預約通知 %1 人").arg(ids.size())};
    }
    // Linked but missing from the roster: the bell stays on and the text defers to the staff list.
    if (!member)
        return {false, QStringLiteral("預約通知：依員工名單")};
    return {!member->notifyBooking,
            member->notifyBooking ? QStringLiteral("預約通知：開") : QStringLiteral("預約通知：關")};
}

QString resourceStaffPillText(const models::Resource &r, const core::StaffMember *member)
{
    // The roster label wins, then the name stored on the resource, then a plain "linked" text.
    if (member)
        return QStringLiteral("員工：") + member->label();
    if (!r.staffName.isEmpty())
        return QStringLiteral("員工：") + r.staffName;
    return QStringLiteral("已連結");
}

QString resourceDeleteBody(const QStringList &serviceNames)
{
    QString body;
    if (!serviceNames.isEmpty())
        body += QStringLiteral("這個資源目前用於：") + serviceNames.join(QStringLiteral("、")) + QStringLiteral("。\n");
    body += QStringLiteral("刪除後顧客將無法再預約它，它的可預約時段也會一併刪除。\n"
                           "若只是暫時不開放，建議改用「停用」或到「營業時間與店休」新增休假。");
    return body;
}

} // namespace booking
