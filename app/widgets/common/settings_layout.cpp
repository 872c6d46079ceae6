/*
 * Builds settings-page widgets out of layouts and Text labels. SettingsBlock keeps its title,
 * description, pill and aside in one text column that sits left of the content when wide and above
 * it when narrow; arrange runs on each resize, flips the outer layout's direction, fixes the
 * column width and moves the pill between the title row and its own slot. SettingsGroup stacks
 * rows with one pixel between them and paints a rule into each gap. SettingsRow, FieldBlock and
 * KeyValueRow each assemble one line or field from an icon, text and caller-supplied widgets.
 */
#include "widgets/common/settings_layout.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace kit {

namespace {

// Vertical padding above and below each KeyValueRow.
constexpr int kRowInsetY = 7;
// Returns a function rather than a colour, so textFaint is read each time the function is called,
// not fixed now.
theme::ColorFn faint()
{
    return [] { return theme::AppTheme::tokens().textFaint; };
}
} // namespace

SettingsBlock::SettingsBlock(const QString &title, const QString &description, QWidget *child, QWidget *aside,
                             StatusPill *pill, bool first, QWidget *parent)
    : QWidget(parent), m_child(child), m_pill(pill), m_first(first)
{
    // m_text holds the whole text column; arrange later fixes its width and turns m_outer around
    // it.
    m_text = new QWidget(this);
    auto *column = new QVBoxLayout(m_text);
    column->setSpacing(0);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(theme::space::sm);
    auto *titleText = new Text(title, theme::TextStyle::titleMedium, theme::Role::onSurface, m_text);
    titleText->setWordWrap(true);
    m_titleRow->addWidget(titleText, 0);
    // The stretch keeps the title at its natural width and leaves index 1 free for the pill in
    // narrow mode.
    m_titleRow->addStretch(1);
    column->addLayout(m_titleRow);
    if (!description.isEmpty()) {
        column->addSpacing(theme::space::xs);
        auto *desc = new Text(description, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_text);
        desc->setWordWrap(true);
        column->addWidget(desc);
    }
    // Stays empty until arrange puts spacing and the pill into it in wide mode.
    m_pillSlot = new QVBoxLayout;
    m_pillSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pillSlot);
    if (aside) {
        column->addSpacing(theme::space::md);
        column->addWidget(aside);
    }
    column->addStretch(1);
    // Only reparented here; arrange decides which layout the pill sits in.
    if (m_pill)
        m_pill->setParent(m_text);

    m_outer = new QBoxLayout(QBoxLayout::TopToBottom, this);
    // The first block has no top margin and, in paintEvent, no rule.
    m_outer->setContentsMargins(0, first ? 0 : theme::space::xxlXxxl, 0, theme::space::xxlXxxl);
    m_outer->addWidget(m_text);
    if (child)
        m_outer->addWidget(child, 1);
    // arrange(0) yields wide false with column 0, which differs from this true, so the early
    // return is skipped and the narrow layout, pill beside the title, is applied at once.
    m_wide = true; // forces the first arrangement
    arrange(0);
    setAccessibleName(title);
}

int SettingsBlock::textColumnWidth() const
{
    return m_wide ? m_columnWidth : 0;
}

bool SettingsBlock::pillBesideTitle() const
{
    // True only after a narrow arrange has put the pill into the title row.
    return m_pill && m_titleRow->indexOf(m_pill) >= 0;
}

void SettingsBlock::arrange(int width)
{
    // Example: 800 wide gives a 240 column, 1000 or more gives 280, and below 760 the block stacks
    // with no fixed column.
    const bool wide = width >= kWideFrom;
    const int columnWidth = wide ? (width >= kWiderFrom ? 280 : 240) : 0;
    // Resizes within the same band change nothing, so layouts are not rebuilt on every resize.
    if (wide == m_wide && columnWidth == m_columnWidth)
        return;
    m_wide = wide;
    m_columnWidth = columnWidth;
    auto *column = static_cast<QVBoxLayout *>(m_text->layout());
    if (wide) {
        m_outer->setDirection(QBoxLayout::LeftToRight);
        m_outer->setSpacing(theme::space::xxl);
        m_text->setFixedWidth(columnWidth);
        column->setContentsMargins(0, theme::space::xs, theme::space::lg, 0);
    } else {
        m_outer->setDirection(QBoxLayout::TopToBottom);
        m_outer->setSpacing(theme::space::md);
        // Both limits are reset to undo the setFixedWidth of wide mode.
        m_text->setMinimumWidth(0);
        m_text->setMaximumWidth(QWIDGETSIZE_MAX);
        column->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_pill)
        return;
    // Narrow blocks show the pill beside the title, wide ones under the text.
    m_titleRow->removeWidget(m_pill);
    m_pillSlot->removeWidget(m_pill);
    while (QLayoutItem *spacer = m_pillSlot->takeAt(0))
        delete spacer;
    if (wide) {
        m_pillSlot->addSpacing(theme::space::md);
        m_pillSlot->addWidget(m_pill, 0, Qt::AlignLeft);
    } else {
        // Index 1 is between the title and the stretch.
        m_titleRow->insertWidget(1, m_pill, 0, Qt::AlignVCenter);
    }
}

void SettingsBlock::resizeEvent(QResizeEvent *event)
{
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void SettingsBlock::paintEvent(QPaintEvent *)
{
    // Every block but the first gets a one-pixel rule along its top, inside its top margin.
    if (m_first)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), theme::AppTheme::tokens().border);
}

SettingsGroup::SettingsGroup(const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent), m_children(children)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1); // room for the rules
    for (QWidget *c : children)
        column->addWidget(c);
    theme::whenThemeChanges(this, [this] { update(); });
}

int SettingsGroup::ruleInset(int index) const
{
    // A SettingsRow gets 54 to clear its icon, anything else 20; value() gives null for an index
    // outside the list, which also yields 20.
    return qobject_cast<SettingsRow *>(m_children.value(index)) ? 54 : 20;
}

void SettingsGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor border = theme::AppTheme::tokens().border;
    for (int i = 1; i < m_children.size(); ++i) {
        // Each rule fills the pixel just above child i, the one-pixel spacing; the first child has
        // none. It relies on the layout having placed the children.
        const int y = m_children[i]->geometry().top() - 1;
        const int x = ruleInset(i);
        p.fillRect(QRect(x, y, width() - x, 1), border);
    }
}

SettingsRow::SettingsRow(const QString &title, Icon icon, const QString &subtitle, const QString &value,
                         QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(theme::size::rowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::insets(theme::space::xl, theme::space::md));
    row->setSpacing(theme::space::mdLg);
    row->addWidget(new IconView(icon, theme::size::icon, faint(), this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleText = new Text(title, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    titleText->setTextStyle(theme::TextStyle::bodyMedium, 0, 500);
    titleText->setWordWrap(true);
    texts->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        auto *sub = new Text(subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 5);
    // A trailing widget wins; the value text appears only without one and when it is non-empty.
    if (trailing) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    } else if (!value.isEmpty()) {
        auto *v = new Text(value, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, this);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // With Ignored width the value can shrink below its text instead of crowding the title;
        // the 5 to 6 stretches then split the row.
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->setObjectName(QStringLiteral("value"));
        row->addWidget(v, 6);
    }
    setAccessibleName(title);
}

FieldBlock::FieldBlock(const QString &title, QWidget *child, const QString &description, std::optional<Icon> icon,
                       StatusPill *pill, bool divider, QWidget *parent)
    : QWidget(parent), m_divider(divider)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(theme::insets(theme::space::xl, theme::space::lgXl));
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::smMd);
    if (icon)
        head->addWidget(new IconChip(*icon, 28, {}, std::nullopt, false, this), 0, Qt::AlignVCenter);
    auto *titleText = new Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    titleText->setWordWrap(true);
    head->addWidget(titleText, 1);
    if (pill)
        head->addWidget(pill, 0, Qt::AlignVCenter);
    column->addLayout(head);
    if (!description.isEmpty()) {
        column->addSpacing(theme::space::xs);
        auto *desc = new Text(description, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        desc->setWordWrap(true);
        // The indent is applied only when the 28-pixel chip occupies the left of the head row.
        desc->setContentsMargins(icon ? 38 : 0, 0, 0, 0);
        column->addWidget(desc);
    }
    if (child) {
        column->addSpacing(theme::space::md);
        column->addWidget(child);
    }
    setAccessibleName(title);
    theme::whenThemeChanges(this, [this] { update(); });
}

void FieldBlock::paintEvent(QPaintEvent *)
{
    // The rule is drawn only when the block was built with divider set.
    if (!m_divider)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), theme::AppTheme::tokens().border);
}

KeyValueRow::KeyValueRow(const QString &label, const QString &value, std::optional<Icon> icon, int labelWidth,
                         QWidget *valueView, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, kRowInsetY, 0, kRowInsetY);
    row->setSpacing(0);
    if (icon) {
        row->addWidget(new IconView(*icon, theme::size::iconMedium, faint(), this), 0, Qt::AlignVCenter);
        row->addSpacing(theme::space::md);
    }
    auto *labelText = new Text(label, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, this);
    // A fixed label width lines up the values of consecutive rows; long labels wrap instead of
    // widening.
    labelText->setFixedWidth(labelWidth);
    labelText->setWordWrap(true);
    row->addWidget(labelText, 0, Qt::AlignVCenter);
    // A supplied valueView replaces the value text entirely, and value is then unused.
    if (valueView) {
        row->addWidget(valueView, 1);
    } else {
        auto *v = new Text(value, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
        v->setTextStyle(theme::TextStyle::bodyMedium, 0, 500);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        v->setObjectName(QStringLiteral("value"));
        row->addWidget(v, 1);
    }
    setAccessibleName(label);
}

} // namespace kit
