/*
 * Builds a centred placeholder: a round badge, a title, an optional message, an optional card of
 * checked points, and optional action buttons. The content sits in a column of capped width,
 * centred by stretches. The compact form uses smaller sizes and sits in place, while the full form
 * is wrapped in a ScrollArea. Badge and the checklist icons call tintFor() when painting, so their
 * colours follow the group and the theme. ForbiddenState is a preset built on EmptyState.
 */
#include "widgets/common/empty_state.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/shadow.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// The round badge: soft tint, a surface disc with a hairline and a small
// shadow, the icon in the colour.
class Badge : public QWidget
{
public:
    // Fixed to a size × size square; every painted radius below is a fraction of that size.
    Badge(Icon icon, int size, QString group, std::optional<QColor> color, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_size(size), m_group(std::move(group)), m_color(color)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The tint is looked up on every paint, so theme changes and the badge's current placement
        // are reflected.
        const Tint tint = tintFor(this, m_group, m_color);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint.soft);
        p.drawEllipse(QRectF(rect()));
        // The inner disc takes 68% of the badge and the icon 34%. Example: a size of 88 gives a
        // disc 59.84 across at an offset of 14.08, and an icon 29.92 across.
        const double inner = 0.68 * m_size;
        const QRectF disc((m_size - inner) / 2, (m_size - inner) / 2, inner, inner);
        paintShadow(&p, disc, inner / 2, theme::AppTheme::tokens().shadowSm());
        p.setBrush(theme::AppTheme::scheme().surface);
        p.setPen(QPen(theme::withAlpha(tint.color, 0.18), 1));
        // Inset by half a pixel so the 1-wide outline stays inside the disc.
        p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        const double icon = 0.34 * m_size;
        paintIcon(&p, QRectF((m_size - icon) / 2, (m_size - icon) / 2, icon, icon), m_icon, tint.color);
    }

private:
    Icon m_icon;
    int m_size;
    QString m_group;
    std::optional<QColor> m_color;
};

} // namespace

EmptyState::EmptyState(Icon icon, const QString &title, const QString &message, QWidget *parent)
    : EmptyState(icon, title, message, Options{}, parent)
{
}

EmptyState::EmptyState(Icon icon, const QString &title, const QString &message, const Options &options,
                       QWidget *parent)
    : QWidget(parent), m_title(title), m_compact(options.compact)
{
    const bool compact = options.compact;
    auto *column = new QWidget;
    // The column is capped at 420 or 520 so text lines stay short. The stretches around it still
    // let it shrink.
    column->setMaximumWidth(compact ? 420 : 520);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The scope group is looked up while painting, so the badge finds the
    // shell once placed.
    col->addWidget(new Badge(icon, compact ? 56 : 88, options.group, options.color, column), 0, Qt::AlignHCenter);
    col->addSpacing(compact ? theme::space::md : theme::space::xxl);
    auto *titleText = new Text(title, compact ? theme::TextStyle::titleMedium : theme::TextStyle::titleLarge,
                               theme::Role::onSurface, column);
    titleText->setAlignment(Qt::AlignHCenter);
    titleText->setWordWrap(true);
    col->addWidget(titleText);
    // An empty message adds neither text nor spacing, so the actions or points sit right under the
    // title.
    if (!message.isEmpty()) {
        col->addSpacing(theme::space::xsSm);
        auto *msg = new Text(message, compact ? theme::TextStyle::bodySmall : theme::TextStyle::bodyMedium,
                             theme::Role::onSurfaceVariant, column);
        msg->setAlignment(Qt::AlignHCenter);
        msg->setWordWrap(true);
        col->addWidget(msg);
    }
    if (!options.points.isEmpty()) {
        const QString group = options.group;
        const std::optional<QColor> color = options.color;
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const QString &point : options.points) {
            auto *line = new QHBoxLayout;
            line->setContentsMargins(0, theme::space::xsSm, 0, theme::space::xsSm);
            line->setSpacing(theme::space::md);
            auto *check = new IconView(Icon::checkCircle, theme::size::iconMedium, {}, list);
            // The colour is a function, so each repaint looks up the tint through tintFor() again,
            // in the same way the badge does.
            check->setColor([check, group, color] { return tintFor(check, group, color).color; });
            auto *checkBox = new QVBoxLayout;
            // The small top margin lines the icon up with the first text line. The stretch keeps
            // it at the top when the point wraps.
            checkBox->setContentsMargins(0, theme::space::xxs, 0, 0);
            checkBox->addWidget(check);
            checkBox->addStretch(1);
            line->addLayout(checkBox);
            auto *text = new Text(point, theme::TextStyle::bodyMedium, theme::Role::onSurface, list);
            text->setWordWrap(true);
            line->addWidget(text, 1);
            rows->addLayout(line);
        }
        m_points = new AppCard(list, theme::insets(theme::space::xl, theme::space::md), {}, {}, {}, column);
        col->addSpacing(theme::space::xxl);
        col->addWidget(m_points);
    }
    if (options.action || options.secondaryAction) {
        col->addSpacing(compact ? theme::space::lg : theme::space::xxl);
        auto *actions = new QWidget(column);
        auto *flow = new FlowLayout(actions, theme::space::sm, theme::space::sm);
        flow->setContentsMargins(0, 0, 0, 0);
        // The secondary action is added first, so it comes before the primary action in the flow.
        if (options.secondaryAction)
            flow->addWidget(options.secondaryAction);
        if (options.action)
            flow->addWidget(options.action);
        col->addWidget(actions, 0, Qt::AlignHCenter);
    }

    // The column sits centred; a full-size state scrolls when it is low.
    auto *centred = new QWidget;
    auto *outer = new QVBoxLayout(centred);
    outer->setContentsMargins(compact ? theme::insets(theme::space::xxl, theme::space::xxxl)
                                      : theme::insets(theme::space::xxxl));
    outer->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    // Stretch factors of 1, 100 and 1 let the column take nearly all the width up to its cap, with
    // the rest split evenly on both sides.
    middle->addWidget(column, 100);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The compact state never scrolls; the full state scrolls when its area is shorter than the
    // content.
    if (compact) {
        centred->setParent(this);
        layout->addWidget(centred);
    } else {
        auto *scroll = new ScrollArea(this);
        scroll->setContent(centred);
        layout->addWidget(scroll);
    }
    // Screen readers get the title as the whole state's name.
    setAccessibleName(title);
}

// Shows the lock icon with a fixed title. Options is built positionally here, so its values must
// follow the order of the members in the Options declaration.
ForbiddenState::ForbiddenState(const QString &message, QWidget *parent)
    : EmptyState(Icon::lock, u"你的帳號沒有這個權限"_s, message, Options{{}, nullptr, nullptr, u"settings"_s, {}, false},
                 parent)
{
}

} // namespace kit
