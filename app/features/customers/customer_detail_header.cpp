/*
 * Builds the header card of the customer detail pane: avatar, name, a LINE display-name line,
 * status pills, a close button and an action row whose buttons depend on workspace permissions. It
 * holds no customer itself: setCustomer() repaints from the record it is given, and the merge and
 * delete actions ask the current-customer getter when clicked and do nothing when it returns null.
 */
#include "features/customers/customer_detail_header.h"

#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/status_pill.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace widgets {

CustomerDetailHeader::CustomerDetailHeader(core::WorkspaceController *ws, kit::Icon closeIcon,
                                           const CustomerFlowHost &host, std::function<const mc::Customer *()> current,
                                           QWidget *parent)
    : HeaderBox(parent), m_ws(ws), m_current(std::move(current))
{
    auto *headCol = new QVBoxLayout(this);
    headCol->setContentsMargins(theme::space::lg, theme::space::lg, theme::space::lg, theme::space::md);
    headCol->setSpacing(theme::space::md);
    auto *headRow = new QHBoxLayout;
    headRow->setSpacing(theme::space::md);
    m_avatarHost = new QWidget(this);
    m_avatarHost->setFixedSize(kAvatar, kAvatar);
    // The avatar host has its own layout so that setCustomer() can swap the avatar widget inside
    // it.
    new QVBoxLayout(m_avatarHost);
    m_avatarHost->layout()->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(m_avatarHost, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(theme::space::xxs);
    // One line each; a long name ends in an ellipsis and shows whole on hover.
    m_nameLabel = new kit::ElidedText(QString(), theme::TextStyle::titleLarge, theme::Role::onSurface, this);
    m_nameLabel->setOffersWholeText(true);
    m_nameLabel->setObjectName(u"customerName"_s);
    m_nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_nameLabel->setTextStyle(theme::TextStyle::titleLarge, 0, 700);
    who->addWidget(m_nameLabel);
    m_lineName = new kit::ElidedText(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_lineName->setOffersWholeText(true);
    who->addWidget(m_lineName);
    m_pills = new QWidget(this);
    // A flow layout wraps the pills onto new lines when the header is narrow.
    new kit::FlowLayout(m_pills, theme::space::xsSm, theme::space::xsSm);
    m_pills->layout()->setContentsMargins(0, theme::space::xs, 0, 0);
    who->addWidget(m_pills);
    headRow->addLayout(who, 1);
    m_close = new kit::IconButton(closeIcon, u"關閉"_s, this);
    m_close->setObjectName(u"detailClose"_s);
    connect(m_close, &QAbstractButton::clicked, this, &CustomerDetailHeader::closeRequested);
    headRow->addWidget(m_close, 0, Qt::AlignTop);
    headCol->addLayout(headRow);
    buildActions(headCol, host);
}

// Each button appears only when m_ws is set and grants its permission. The overflow button appears
// only when merge or delete is allowed, and its menu opens just below it. The host is copied into
// each action.
void CustomerDetailHeader::buildActions(QVBoxLayout *col, const CustomerFlowHost &host)
{
    auto *actions = new QHBoxLayout;
    actions->setSpacing(theme::space::sm);
    if (m_ws && m_ws->can(u"inbox"_s)) {
        m_message = new kit::Button(u"傳訊息"_s, kit::Button::Variant::filled, kit::Icon::chat, this);
        m_message->setObjectName(u"customerMessage"_s);
        connect(m_message, &QAbstractButton::clicked, this, &CustomerDetailHeader::messageRequested);
        actions->addWidget(m_message);
    }
    if (m_ws && m_ws->can(u"bookings.all"_s)) {
        auto *book = new kit::Button(u"新增預約"_s, kit::Button::Variant::outlined, kit::Icon::event, this);
        book->setObjectName(u"customerNewBooking"_s);
        connect(book, &QAbstractButton::clicked, this, &CustomerDetailHeader::newBookingRequested);
        actions->addWidget(book);
    }
    actions->addStretch(1);
    const bool canMerge = canMergeCustomers(m_ws);
    const bool canDelete = m_ws && m_ws->can(u"customers.delete"_s);
    if (canMerge || canDelete) {
        auto *more = new kit::IconButton(kit::Icon::kbMore, u"更多"_s, this);
        more->setObjectName(u"detailMore"_s);
        auto *menu = new QMenu(more);
        const QColor danger = theme::AppTheme::scheme().error;
        if (canMerge)
            menu->addAction(kit::makeIcon(kit::Icon::route, danger), u"合併重複顧客…"_s, this, [this, host] {
                if (const mc::Customer *c = m_current())
                    runMergeCustomerFlow(host, *c);
            });
        if (canDelete)
            menu->addAction(kit::makeIcon(kit::Icon::trash, danger), u"刪除顧客"_s, this, [this, host] {
                if (const mc::Customer *c = m_current())
                    runDeleteCustomerFlow(host, *c);
            });
        connect(more, &QAbstractButton::clicked, menu, [more, menu] {
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        actions->addWidget(more);
    }
    col->addLayout(actions);
}

// The LINE line shows only when the display name is set and differs from the label. The avatar is
// rebuilt only when the label or picture URL differs from the values stored as properties on the
// current avatar, so a repaint with the same customer keeps it.
void CustomerDetailHeader::setCustomer(const mc::Customer &c)
{
    const QString label = c.label();
    m_nameLabel->setText(label);
    const bool showLine = !c.displayName.isEmpty() && c.displayName != label;
    m_lineName->setText(showLine ? u"LINE："_s + c.displayName : QString());
    m_lineName->setVisible(showLine);

    auto *avatarLayout = m_avatarHost->layout();
    auto *old = m_avatarHost->findChild<kit::ContactAvatar *>();
    if (!old || old->property("name").toString() != label || old->property("picture").toString() != c.pictureUrl) {
        delete old;
        auto *avatar = new kit::ContactAvatar(label, c.pictureUrl, kAvatar, m_avatarHost);
        avatar->setProperty("name", label);
        avatar->setProperty("picture", c.pictureUrl);
        avatarLayout->addWidget(avatar);
    }
    // The tint comes from a key derived from the label, so it follows the label.
    setTint(theme::AppTheme::tokens().groupColor(kit::ContactAvatar::tintKey(label)).color);
    setPills(c);
    // m_message exists only with inbox permission, and it is disabled for customers without a LINE
    // link.
    if (m_message)
        m_message->setEnabled(c.hasLine());
}

// The order is a blocked pill when blocked, then exactly one LINE status pill, then the source. A
// blocked LINE friend gets three pills; an unblocked customer without LINE gets two.
void CustomerDetailHeader::setPills(const mc::Customer &c)
{
    QLayout *pills = m_pills->layout();
    while (QLayoutItem *item = pills->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (c.blocked)
        pills->addWidget(new kit::StatusPill(u"已封鎖"_s, kit::StatusTone::danger, kit::Icon::block, false, {}, m_pills));
    if (!c.hasLine())
        pills->addWidget(new kit::StatusPill(u"未綁定 LINE"_s, kit::StatusTone::neutral, std::nullopt, false, {}, m_pills));
    else if (c.followed)
        pills->addWidget(new kit::StatusPill(u"LINE 好友"_s, kit::StatusTone::success, std::nullopt, false, {}, m_pills));
    else
        pills->addWidget(
            new kit::StatusPill(u"非好友／已封鎖官方帳號"_s, kit::StatusTone::warning, std::nullopt, false, {}, m_pills));
    pills->addWidget(
        new kit::StatusPill(u"來源："_s + c.sourceLabel(), kit::StatusTone::neutral, std::nullopt, false, {}, m_pills));
}

QStringList CustomerDetailHeader::pillLabels() const
{
    QStringList out;
    // Only direct children are searched, which matches how setPills() parents each pill to
    // m_pills.
    for (auto *p : m_pills->findChildren<kit::StatusPill *>(Qt::FindDirectChildrenOnly))
        out << p->label();
    return out;
}

} // namespace widgets
