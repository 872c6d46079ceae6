/*
 * Paints the member table: a delegate draws each row in a wide or a narrow form, and a header
 * widget labels the wide form's columns. The delegate reads each row's MemberEntry through
 * MemberListModel::entryAt. It derives the status label, tone and icon from the same order of
 * checks: owner, then disabled, then invited, then active. rowHeight, menuBox and the header all
 * work from MemberRowDelegate's column constants, so the page's height sums, the click and tooltip
 * hit boxes, and the header text line up with what is painted. Busy rows get a turning ring whose
 * phase comes from the delegate's clock.
 */
#include "features/members/member_rows.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/format.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "features/members/member_roles.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

constexpr int kGap = theme::space::md;
constexpr int kTop = 14;
constexpr int kNameHeight = 20;
constexpr int kSubHeight = 18;
constexpr int kNarrowPillsTop = 38;
constexpr int kNarrowBase = 92;
constexpr int kMenuButton = 36;
constexpr int kRing = 18;
constexpr double kDisabledOpacity = 0.55;

QFont nameFont()
{
    return theme::font(theme::TextStyle::titleSmall, theme::fontSize::compact, 600);
}

QFont subFont()
{
    return theme::font(theme::TextStyle::bodySmall, theme::fontSize::caption);
}

// Same order of checks as memberStatusLabel, so a pill's colour always matches its text; an
// expired invitation is danger and a live one is warning.
kit::StatusTone statusTone(const MemberEntry &e)
{
    if (e.owner)
        return kit::StatusTone::brand;
    if (e.member.disabled())
        return kit::StatusTone::neutral;
    if (e.member.invited())
        return e.member.inviteExpired ? kit::StatusTone::danger : kit::StatusTone::warning;
    return kit::StatusTone::success;
}

// Only the owner's status pill gets an icon.
std::optional<kit::Icon> statusIcon(const MemberEntry &e)
{
    return e.owner ? std::optional<kit::Icon>(kit::Icon::sparkle) : std::nullopt;
}

QSize rolePillSize(const MemberEntry &e)
{
    return kit::StatusPill::pillSize(roleLabel(e.member.role), false, false);
}

// The flags match the ones paint passes to paintPill, so the measured size fits the drawn pill:
// only the owner carries the sparkle icon.
QSize statusPillSize(const MemberEntry &e)
{
    return kit::StatusPill::pillSize(memberStatusLabel(e), e.owner, !e.owner);
}

// Staff rows get one more line, for their bound resources; rowHeight and paint both depend on this
// test.
bool hasResponsibility(const MemberEntry &e)
{
    return !e.owner && e.member.role == "staff"_L1;
}

} // namespace

QString memberStatusLabel(const MemberEntry &entry)
{
    if (entry.owner)
        return u"擁有者"_s;
    if (entry.member.disabled())
        return u"已停用"_s;
    if (entry.member.invited())
        return entry.member.inviteExpired ? u"邀請已過期"_s : u"邀請中"_s;
    return u"使用中"_s;
}

QString memberDetailLine(const models::Member &m)
{
    QStringList parts;
    // The email is added only when it differs from the displayed name, so it is never shown twice.
    if (m.email != m.displayName())
        parts << m.email;
    if (m.invited() && !m.inviteExpired && m.inviteExpiresAt)
        parts << u"邀請到 "_s + kit::fmtDate(*m.inviteExpiresAt) + u" 前有效"_s;
    if (m.invited() && m.inviteExpired)
        parts << u"請重新寄送邀請"_s;
    if (!m.invited() && m.lastLoginAt)
        parts << u"最後登入 "_s + kit::fmtDateTime(m.lastLoginAt);
    // QString compares by content, so this also drops empty strings. For example, an empty email
    // with a non-empty name is dropped, and the join gets no stray separator.
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

QString responsibilityText(const QList<qint64> &ids, const std::optional<QList<models::AssignableResource>> &resources)
{
    if (ids.isEmpty())
        return u"負責：尚未綁定人員／資源"_s;
    QStringList names;
    for (const qint64 id : ids) {
        // Falls back to "#id" when the resources are not loaded or none has this id. For example,
        // ids {3, 7} with only 3 loaded gives 3's name, then "#7".
        QString name = u"#"_s + QString::number(id);
        if (resources) {
            for (const models::AssignableResource &r : *resources) {
                if (r.id == id) {
                    name = r.name;
                    break;
                }
            }
        }
        names << name;
    }
    return u"負責："_s + names.join(u"、"_s);
}

const MemberEntry *MemberListModel::entryAt(int row) const
{
    // Returns null for any row outside the list, so callers given a stale or invalid index draw
    // and handle nothing.
    return row >= 0 && row < m_items.size() ? &m_items.at(row) : nullptr;
}

// ---- delegate

MemberRowDelegate::MemberRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // Paint reads the elapsed seconds as the busy spinners' phase.
    m_clock.start();
}

int MemberRowDelegate::rowHeight(const MemberEntry &entry, bool wide)
{
    // Worked heights: a wide plain row is 68, a wide staff row is 68 + 20 = 88, a narrow row is
    // 92, and a narrow staff row is 112. MembersPage::layoutTable sums these to size the view.
    const int base = wide ? kRowHeight : kNarrowBase;
    return base + (hasResponsibility(entry) ? kLineHeight : 0);
}

QRect MemberRowDelegate::menuBox(const QRect &row)
{
    // The button is centred in the last 48 px column, and vertically in the first 68 px even in
    // narrow rows. For a row at x 0 that is 800 wide: x = 800 − 48 + 6 = 758, y = top + 16, size
    // 36.
    const int x = row.right() + 1 - kMenuColumn + (kMenuColumn - kMenuButton) / 2;
    return {x, row.top() + (kRowHeight - kMenuButton) / 2, kMenuButton, kMenuButton};
}

QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MemberListModel *>(index.model());
    const MemberEntry *e = model ? model->entryAt(index.row()) : nullptr;
    // A model that is not a MemberListModel gets the plain wide height.
    return {option.rect.width(), e ? rowHeight(*e, m_wide) : kRowHeight};
}

void MemberRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MemberListModel *>(index.model());
    const MemberEntry *e = model ? model->entryAt(index.row()) : nullptr;
    if (!e)
        return;
    const auto &tokens = theme::AppTheme::tokens();
    const auto &scheme = theme::AppTheme::scheme();
    const QRect row = option.rect;
    const models::Member &m = e->member;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A hairline is drawn on each row's bottom edge except the last one's.
    if (index.row() < model->rowCount() - 1)
        p->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), tokens.border);
    // Disabled members are faded; the opacity is reset before the menu is painted.
    if (m.disabled())
        p->setOpacity(kDisabledOpacity);

    const QRectF avatar(row.left() + kPad, row.top() + kTop, kAvatar, kAvatar);
    paintAvatar(p, avatar, m);

    const int left = int(avatar.right()) + kGap;
    // In the wide form the text stops where the role column starts. For an 800 px row: 800 − 48 −
    // 108 − 120 = 524, which is where MemberTableHead puts its role heading.
    const int right = row.right() + 1 - kMenuColumn - (m_wide ? kRoleColumn + kStatusColumn : 0);
    const int textWidth = std::max(0, right - left - kGap);
    const QString detail = memberDetailLine(m);
    const bool resp = hasResponsibility(*e);

    const QFont nf = nameFont();
    const QFontMetrics nfm(nf);
    const QFont sf = subFont();
    const QFontMetrics sfm(sf);
    int y = row.top() + kTop;
    // Wide rows with no lines under the name centre the name: top + (68 − 20) / 2 = top + 24.
    if (m_wide && detail.isEmpty() && !resp)
        y = row.top() + (kRowHeight - kNameHeight) / 2;
    else if (m_wide && (detail.isEmpty() != !resp))
        y = row.top() + kTop - 1;
    p->setFont(nf);
    p->setPen(scheme.onSurface);
    p->drawText(QRect(left, y, textWidth, kNameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                nfm.elidedText(m.displayName(), Qt::ElideRight, textWidth));
    // The next line starts 2 px below the name's 20 px box.
    y += kNameHeight + 2;

    // Wide: both pills are centred vertically in the first 68 px, in their fixed columns. Narrow:
    // they sit side by side under the name, and the text lines follow below them.
    if (m_wide) {
        const int cy = row.top() + kRowHeight / 2;
        const QSize rp = rolePillSize(*e);
        kit::StatusPill::paintPill(p, QRectF(right, cy - rp.height() / 2.0, rp.width(), rp.height()),
                                   roleLabel(m.role), roleTone(m.role), std::nullopt, false);
        const QSize sp = statusPillSize(*e);
        kit::StatusPill::paintPill(p, QRectF(right + kRoleColumn, cy - sp.height() / 2.0, sp.width(), sp.height()),
                                   memberStatusLabel(*e), statusTone(*e), statusIcon(*e), !e->owner);
    } else {
        const int top = row.top() + kNarrowPillsTop;
        const QSize rp = rolePillSize(*e);
        kit::StatusPill::paintPill(p, QRectF(left, top, rp.width(), rp.height()), roleLabel(m.role),
                                   roleTone(m.role), std::nullopt, false);
        const QSize sp = statusPillSize(*e);
        kit::StatusPill::paintPill(p, QRectF(left + rp.width() + theme::space::sm, top, sp.width(), sp.height()),
                                   memberStatusLabel(*e), statusTone(*e), statusIcon(*e), !e->owner);
        y = top + rp.height() + theme::space::xs;
    }

    p->setFont(sf);
    if (!detail.isEmpty()) {
        p->setPen(scheme.onSurfaceVariant);
        p->drawText(QRect(left, y, textWidth, kSubHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    sfm.elidedText(detail, Qt::ElideRight, textWidth));
        y += kSubHeight + 2;
    }
    if (resp) {
        const QRectF icon(left, y + 2, 14, 14);
        kit::paintIcon(p, icon, kit::Icon::event, scheme.onSurfaceVariant);
        // responsibilityText's text for a member with no ids contains this phrase, so an unbound
        // staff member's line is drawn fainter.
        p->setPen(e->responsibility.contains(u"尚未綁定"_s) ? tokens.textFaint : scheme.onSurfaceVariant);
        // 18 px are kept for the 14 px icon and its gap.
        const int w = std::max(0, textWidth - 18);
        p->drawText(QRect(left + 18, y, w, kSubHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    sfm.elidedText(e->responsibility, Qt::ElideRight, w));
    }

    // The menu and the spinner are drawn at full strength even on a disabled row.
    p->setOpacity(1.0);
    paintMenu(p, option, row, *e);
    p->restore();
}

// The avatar in the role's colours.
void MemberRowDelegate::paintAvatar(QPainter *p, const QRectF &avatar, const models::Member &m) const
{
    const kit::ToneColors tone = kit::toneColors(roleTone(m.role));
    p->setPen(Qt::NoPen);
    p->setBrush(tone.fill);
    p->drawEllipse(avatar);
    p->setPen(tone.text);
    p->setFont(theme::font(theme::TextStyle::titleMedium, 0, 600));
    p->drawText(avatar, Qt::AlignCenter, kit::firstLetter(m.displayName()));
}

// The row's menu button, or the turning ring while the row is busy.
void MemberRowDelegate::paintMenu(QPainter *p, const QStyleOptionViewItem &option, const QRect &row,
                                  const MemberEntry &e) const
{
    const auto &tokens = theme::AppTheme::tokens();
    const auto &scheme = theme::AppTheme::scheme();
    const QRect menu = menuBox(row);
    if (e.busy) {
        // The ring is centred in the menu box on half-pixel coordinates, as a thin grey track; the
        // spinner arc is drawn over it on a box 1.1 px larger on each side.
        const QRectF ring(menu.center().x() - kRing / 2.0 + 0.5, menu.center().y() - kRing / 2.0 + 0.5, kRing, kRing);
        p->setPen(QPen(tokens.border, 2.2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(ring);
        kit::paintSpinner(p, ring.adjusted(-1.1, -1.1, 1.1, 1.1), scheme.primary, 2.2, m_clock.elapsed() / 1000.0);
    } else if (e.canManage && !e.owner) {
        // State_MouseOver covers the whole row, so the cursor is mapped to the view to circle the
        // button only when it is actually over the menu box.
        if (option.state & QStyle::State_MouseOver) {
            const QPoint at = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint();
            if (menu.contains(at)) {
                p->setPen(Qt::NoPen);
                p->setBrush(tokens.hover);
                p->drawEllipse(QRectF(menu));
            }
        }
        kit::paintIcon(p, QRectF(menu).adjusted(8, 8, -8, -8), kit::Icon::kbMore, scheme.onSurfaceVariant);
    }
}

bool MemberRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Only mouse releases are handled here; every other event goes to the base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const auto *members = qobject_cast<const MemberListModel *>(model);
    const MemberEntry *e = members ? members->entryAt(index.row()) : nullptr;
    // Releases outside the menu box, or with any button but the left one, are not consumed.
    if (!e || mouse->button() != Qt::LeftButton || !menuBox(option.rect).contains(mouse->position().toPoint()))
        return false;
    // A release on the box of a busy, owner or unmanageable row is still consumed but opens
    // nothing; these are the same conditions under which paintMenu draws no button.
    if (!e->busy && e->canManage && !e->owner)
        Q_EMIT menuRequested(index.row(), mouse->globalPosition().toPoint());
    return true;
}

bool MemberRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const auto *model = qobject_cast<const MemberListModel *>(index.model());
    const MemberEntry *e = model ? model->entryAt(index.row()) : nullptr;
    if (event->type() != QEvent::ToolTip || !e)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Shows a tooltip only over a menu button that is drawn and active.
    if (menuBox(option.rect).contains(event->pos()) && e->canManage && !e->busy && !e->owner) {
        QToolTip::showText(event->globalPos(), u"更多"_s, view);
        return true;
    }
    // Anywhere else on a row the tooltip is hidden and the event is consumed, so rows show no
    // default item tooltip.
    QToolTip::hideText();
    return true;
}

// ---- head

MemberTableHead::MemberTableHead(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MemberTableHead::sizeHint() const
{
    // The width is only a hint; the head expands horizontally while its height stays fixed.
    return {400, kHeight};
}

void MemberTableHead::paintEvent(QPaintEvent *)
{
    const auto &tokens = theme::AppTheme::tokens();
    const auto &scheme = theme::AppTheme::scheme();
    QPainter p(this);
    p.fillRect(rect(), tokens.fillMuted);
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens.border);
    p.setFont(theme::font(theme::TextStyle::labelMedium, 0, 600));
    p.setPen(scheme.onSurfaceVariant);
    using D = MemberRowDelegate;
    // The column edges are derived exactly like the delegate's wide row. For a width of 800:
    // status at 632, role at 524, and the member heading runs from 16 to 524.
    const int statusLeft = width() - D::kMenuColumn - D::kStatusColumn;
    const int roleLeft = statusLeft - D::kRoleColumn;
    p.drawText(QRect(D::kPad, 0, roleLeft - D::kPad, height()), Qt::AlignLeft | Qt::AlignVCenter, u"成員"_s);
    p.drawText(QRect(roleLeft, 0, D::kRoleColumn, height()), Qt::AlignLeft | Qt::AlignVCenter, u"角色"_s);
    p.drawText(QRect(statusLeft, 0, D::kStatusColumn, height()), Qt::AlignLeft | Qt::AlignVCenter, u"狀態"_s);
}

} // namespace widgets
