/*
 * Provides the role vocabulary: label, description, tone and icon lookups by role string. It also
 * provides the widgets that show roles. RoleOption is a checkable, radio-style row for the member
 * dialog, and RoleCard is a read-only card for a role overview. Both paint by hand and compute
 * height-for-width from the same fonts, paddings and wrapped description, so the measured height
 * matches what paintEvent draws. RolesSection holds four cards in a grid and switches between one
 * and two columns as its width crosses kTwoColumnsFrom.
 */
#include "features/members/member_roles.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/text.h"
#include "features/shared/workspace_tile.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// These paddings and sizes feed both the height computations and paintEvent; changing one in only
// one place would clip or gap the text.
constexpr int kOptionPad = 12;
constexpr int kRadio = 18;
constexpr int kCardPad = 16;
constexpr int kCardChip = 40;

QFont labelFont()
{
    return theme::font(theme::TextStyle::titleSmall, 0, 600);
}

QFont descriptionFont()
{
    return theme::font(theme::TextStyle::bodySmall);
}

// Height of text wrapped at width.
int wrappedHeight(const QString &text, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
}

} // namespace

QString roleLabel(const QString &role)
{
    return kit::roleLabelOf(role).label;
}

// Any role not named here, "owner" included, gets the last description.
QString roleDescription(const QString &role)
{
    if (role == "manager"_L1)
        return u"幾乎所有功能：收件匣、預約、顧客、群發、報表、AI、圖文選單與設定，也能管理員工。不能更換 LINE 連接、刪除或匯出顧客、部署雲端客服。"_s;
    if (role == "frontdesk"_L1)
        return u"日常接待：收件匣與罐頭回覆、所有預約（新增、改期、報到）、查看與編輯顧客。不能群發、看報表或改設定。"_s;
    if (role == "staff"_L1)
        return u"只看得到自己負責的預約（綁定的人員／資源），可以標記報到、完成、未到與備註。看不到收件匣與其他顧客。"_s;
    return u"擁有所有功能，包含部署與更新雲端客服、LINE 連接設定與管理員工。"_s;
}

// "staff" and any unknown role share the neutral tone.
kit::StatusTone roleTone(const QString &role)
{
    if (role == "owner"_L1)
        return kit::StatusTone::brand;
    if (role == "manager"_L1)
        return kit::StatusTone::info;
    if (role == "frontdesk"_L1)
        return kit::StatusTone::success;
    return kit::StatusTone::neutral;
}

kit::Icon roleIcon(const QString &role)
{
    if (role == "owner"_L1)
        return kit::Icon::sparkle;
    if (role == "manager"_L1)
        return kit::Icon::person;
    if (role == "frontdesk"_L1)
        return kit::Icon::supportAgent;
    return kit::Icon::badge;
}

// ---- RoleOption

RoleOption::RoleOption(const QString &role, bool allowed, QWidget *parent)
    : QAbstractButton(parent), m_role(role), m_allowed(allowed)
{
    setCheckable(true);
    setEnabled(allowed);
    setCursor(allowed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title());
}

QString RoleOption::title() const
{
    return roleLabel(m_role) + (m_allowed ? QString() : u"（只有店主可以指派）"_s);
}

// This mirrors paintEvent's text column. At width 480 the description wraps at 480 - 24 - 18 -
// space::md. The height adds the two paddings, one label line, the xxs gap and the wrapped
// description.
int RoleOption::heightForWidth(int width) const
{
    const int textWidth = width - 2 * kOptionPad - kRadio - theme::space::md;
    return 2 * kOptionPad + QFontMetrics(labelFont()).height() + theme::space::xxs
        + wrappedHeight(roleDescription(m_role), descriptionFont(), textWidth);
}

QSize RoleOption::sizeHint() const
{
    // 480 stands in as the width before the option has been laid out.
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize RoleOption::minimumSizeHint() const
{
    return {200, heightForWidth(std::max(width(), 200))};
}

void RoleOption::paintEvent(QPaintEvent *)
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disallowed option draws everything at half opacity, border and text alike.
    p.setOpacity(m_allowed ? 1.0 : 0.5);
    // The half-pixel inset puts the 1px stroke on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    QColor tint = scheme.primary;
    tint.setAlphaF(0.08);
    p.setPen(QPen(on ? scheme.primary : tokens.border, on ? 1.5 : 1));
    p.setBrush(on ? tint : QColor(Qt::transparent));
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);

    const QRectF radio(kOptionPad, kOptionPad + 1, kRadio, kRadio);
    p.setPen(QPen(on ? scheme.primary : tokens.borderStrong, 2));
    p.setBrush(Qt::NoBrush);
    // The ring is inset 1 for its 2px pen. The checked dot is inset 5, which leaves an 8px dot in
    // the 18px radio.
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(radio.adjusted(5, 5, -5, -5));
    }
    if (hasFocus()) {
        p.setPen(QPen(tokens.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme::radius::control - 1, theme::radius::control - 1);
    }

    // width - left - kOptionPad equals heightForWidth's width - 2 * kOptionPad - kRadio -
    // space::md, so the text wraps where it was measured.
    const int left = kOptionPad + kRadio + theme::space::md;
    const int textWidth = width() - left - kOptionPad;
    const QFont lf = labelFont();
    const QFontMetrics lfm(lf);
    p.setFont(lf);
    p.setPen(scheme.onSurface);
    // The title is elided to one line so a long disallowed suffix cannot push the description down
    // past the measured height.
    p.drawText(QRect(left, kOptionPad, textWidth, lfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lfm.elidedText(title(), Qt::ElideRight, textWidth));
    p.setFont(descriptionFont());
    p.setPen(scheme.onSurfaceVariant);
    p.drawText(QRect(left, kOptionPad + lfm.height() + theme::space::xxs, textWidth, height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, roleDescription(m_role));
}

// ---- RoleCard

RoleCard::RoleCard(const QString &role, QWidget *parent) : QWidget(parent), m_role(role)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int RoleCard::heightForWidth(int width) const
{
    // The height is the larger of the chip and the text, so a short description still leaves room
    // for the 40px chip.
    const int textWidth = width - 2 * kCardPad - kCardChip - theme::space::md;
    const int text = QFontMetrics(labelFont()).height() + theme::space::xs
        + wrappedHeight(roleDescription(m_role), descriptionFont(), textWidth);
    return 2 * kCardPad + std::max(kCardChip, text);
}

QSize RoleCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void RoleCard::paintEvent(QPaintEvent *)
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.border, 1));
    p.setBrush(scheme.surfaceContainerLowest);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);

    const QRectF chip(kCardPad, kCardPad, kCardChip, kCardChip);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::toneSolid(roleTone(m_role)));
    p.drawRoundedRect(chip, theme::radius::control, theme::radius::control);
    // The 10px inset leaves a 20px white icon centred on the toned chip.
    kit::paintIcon(&p, chip.adjusted(10, 10, -10, -10), roleIcon(m_role), Qt::white);

    const int left = kCardPad + kCardChip + theme::space::md;
    const int textWidth = width() - left - kCardPad;
    const QFont lf = labelFont();
    const QFontMetrics lfm(lf);
    p.setFont(lf);
    p.setPen(scheme.onSurface);
    p.drawText(QRect(left, kCardPad, textWidth, lfm.height()), Qt::AlignLeft | Qt::AlignVCenter, roleLabel(m_role));
    p.setFont(descriptionFont());
    p.setPen(scheme.onSurfaceVariant);
    p.drawText(QRect(left, kCardPad + lfm.height() + theme::space::xs, textWidth, height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, roleDescription(m_role));
}

// ---- RolesSection

RolesSection::RolesSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"membersRoles"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xs);
    column->addWidget(new kit::Text(u"角色與權限"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, this));
    auto *line = new kit::Text(u"伺服器會依角色把關，沒有權限的功能在 App 中也會隱藏。"_s, theme::TextStyle::bodySmall,
                               theme::Role::onSurfaceVariant, this);
    line->setWrapping(true);
    column->addWidget(line);
    column->addSpacing(theme::space::sm);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(theme::space::md);
    m_grid->setVerticalSpacing(theme::space::md);
    column->addLayout(m_grid);
    // The list order fixes the grid order: owner, manager, frontdesk, staff.
    for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s})
        m_cards.append(new RoleCard(role, this));
    // The cards start in one column until a resize picks otherwise.
    arrange(1);
}

void RolesSection::arrange(int columns)
{
    // An unchanged column count returns early, so ordinary resizes do not rebuild the grid.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (RoleCard *card : m_cards)
        m_grid->removeWidget(card);
    // Cards fill row by row: with two columns, staff (index 3) lands at row 1, column 1.
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], int(i) / columns, int(i) % columns);
    // Both possible columns are reset each time so a second column left over from a two-column
    // layout stops taking space in one-column mode.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void RolesSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= kTwoColumnsFrom ? 2 : 1);
}

} // namespace widgets
