/*
 * Ties page headers to the shell. A ShellScope is found by walking up parent widgets to a property
 * on the shell area. It carries the current section, its icon, the sibling sections and a
 * navigation callback. ShellHeaderHost holds a header count and reports changes at most once per
 * event-loop turn. PageHeader arranges an icon chip, title, subtitle, actions, optional section
 * pills and a bottom widget in one of three forms: wide, narrow with actions under the title, or
 * compact with only pills and an action strip. sync runs on parent change and show; rebuild
 * follows the scope; applyWidth and arrange follow the width.
 */
#include "widgets/common/page_frame.h"
#include "widgets/common/page_frame_detail.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace kit {

namespace {
// The dynamic property that holds the ShellScope on its area widget. maybeOf reads it.
constexpr const char *kScopeObjectProperty = "ravoskShellScopeObject";

// The header's icon chip by the room it has.
constexpr int kChipNarrow = 34;
constexpr int kChipShort = 38;
constexpr int kChip = 44;
// The least the title block keeps beside the header's actions.
constexpr int kTitleRoom = 320;
} // namespace

using page_frame_detail::kPageBodyProperty;
using page_frame_detail::shortScreen;

// --- ShellHeaderHost ---

ShellHeaderHost::ShellHeaderHost(QObject *parent) : QObject(parent) {}

void ShellHeaderHost::set(int value)
{
    // Calls are coalesced: only the latest count is handled, in a zero-delay timer, and it is
    // emitted only if it differs from the last emitted count. For example, set(2) then set(1) with
    // 1 last emitted emits nothing.
    m_count = value;
    if (m_scheduled || m_disposed)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        // dispose also silences a timer that is already queued.
        if (m_disposed || m_headers == m_count)
            return;
        m_headers = m_count;
        Q_EMIT headersChanged(m_headers);
    });
}

void ShellHeaderHost::dispose()
{
    m_disposed = true;
}

// --- ShellScope ---

ShellScope::ShellScope(QWidget *area, ShellHeaderHost *host) : QObject(area), m_host(host)
{
    // Parented to the area, the scope lives as long as the area does. The property lets the area's
    // descendants find it.
    area->setProperty(kScopeObjectProperty, QVariant::fromValue<QObject *>(this));
}

ShellScope *ShellScope::maybeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kScopeObjectProperty);
        if (v.isValid())
            return qobject_cast<ShellScope *>(v.value<QObject *>());
    }
    return nullptr;
}

void ShellScope::go(const QString &id) const
{
    if (m_go)
        m_go(id);
}

QString ShellScope::currentLabel() const
{
    for (const SubNavItem &item : m_sections) {
        if (item.id == m_currentId)
            return item.label;
    }
    // Empty when the current id is not among the sections.
    return {};
}

void ShellScope::update(const QString &currentId, Icon icon, const QList<SubNavItem> &sections, Go go)
{
    // Compared before assigning, so changed fires only for a visible difference. A new go callback
    // alone does not emit.
    const bool differs = currentId != m_currentId || icon != m_icon || sections != m_sections;
    m_currentId = currentId;
    m_icon = icon;
    m_sections = sections;
    m_go = std::move(go);
    if (auto *area = qobject_cast<QWidget *>(parent()))
        area->setProperty(kShellScopeProperty, currentId);
    if (differs)
        Q_EMIT changed();
}

// --- PageHeader ---

PageHeader::PageHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                       QWidget *bottom, std::optional<Icon> icon, bool inShell, QWidget *parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle), m_bottom(bottom), m_icon(icon), m_inShell(inShell)
{
    setObjectName(u"pageHeader"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QWidget *a : actions)
        m_actions.append(a);

    m_outer = new QVBoxLayout(this);
    m_outer->setSpacing(0);

    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::lg);
    m_titleBlock = new QWidget(m_row);
    auto *tb = new QHBoxLayout(m_titleBlock);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(theme::space::mdLg);
    // The chip is always created. rebuild hides it when there is neither an icon nor a scope.
    m_chip = new IconChip(m_icon.value_or(Icon::dashboard), kChip, {}, std::nullopt, false, m_titleBlock);
    tb->addWidget(m_chip, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    m_titleText = new Text(title, theme::TextStyle::headlineSmall, theme::Role::onSurface, m_titleBlock);
    m_titleText->setObjectName(u"pageHeaderTitle"_s);
    // A minimum width of 1 lets the title shrink below its text width instead of widening the row.
    m_titleText->setMinimumWidth(1);
    texts->addWidget(m_titleText);
    m_subtitleText = new Text(subtitle, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_titleBlock);
    m_subtitleText->setWordWrap(true);
    m_subtitleText->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitleText);
    tb->addLayout(texts, 1);
    row->addWidget(m_titleBlock, 1);
    if (!actions.isEmpty()) {
        m_actionBox = new QWidget(this);
        m_actionBox->setObjectName(u"pageHeaderActions"_s);
        // This becomes m_actionBox's layout, which arrange uses as the wrapping row. The
        // constructor adds no buttons to it.
        new FlowLayout(m_actionBox, theme::space::sm, theme::space::sm, Qt::AlignLeft);
        // The compact form's single row of actions: a borderless scroll area with both scroll bars
        // off, hidden until arrange picks compact.
        m_actionScroll = new QScrollArea(this);
        m_actionScroll->setObjectName(u"pageHeaderCompactActions"_s);
        m_actionScroll->setFrameShape(QFrame::NoFrame);
        m_actionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_actionScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_actionScroll->setWidgetResizable(true);
        m_actionScroll->viewport()->setAutoFillBackground(false);
        m_actionStrip = new QWidget;
        m_actionStrip->setAutoFillBackground(false);
        auto *strip = new QHBoxLayout(m_actionStrip);
        strip->setContentsMargins(0, 0, 0, 0);
        strip->setSpacing(theme::space::sm);
        m_actionScroll->setWidget(m_actionStrip);
        m_actionScroll->hide();
    }
    theme::whenThemeChanges(this, [this] { update(); });
    // The first layout has no scope. sync, on parent change or show, attaches the scope and
    // rebuilds.
    rebuild();
}

PageHeader::~PageHeader()
{
    // Takes this header's count out of the host it was added to.
    if (m_host)
        m_host->remove();
}

void PageHeader::setTitle(const QString &title)
{
    m_title = title;
    m_titleText->setText(title);
}

void PageHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    m_subtitleText->setText(subtitle);
    // Re-placed because whether a line is reserved depends on the subtitle being empty.
    placeSubtitle();
}

void PageHeader::placeSubtitle()
{
    // Over the section pills a page without a subtitle keeps the room of one
    // line, so the pills stay put between the sections of a group.
    const bool reserve = m_pills && !m_compact && m_subtitle.isEmpty();
    m_subtitleText->setVisible(!m_subtitle.isEmpty() || reserve);
    // One line as the label lays it out, Chinese and Latin letters alike.
    const int line = QFontMetrics(m_subtitleText->font())
                         .boundingRect(QRect(0, 0, 4000, 4000), Qt::TextWordWrap, u"字 Ag"_s)
                         .height();
    m_subtitleText->setMinimumHeight(reserve ? line : 0);
}

bool PageHeader::insidePageBody() const
{
    // When a PageBody is an ancestor, the body supplies the side and top insets and the header
    // adds none.
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (w->property(kPageBodyProperty).toBool())
            return true;
    }
    return false;
}

void PageHeader::sync()
{
    ShellScope *scope = ShellScope::maybeOf(this);
    // A new scope is reconnected to rebuild and rebuilt once now. The old scope's connections are
    // cut, so it cannot rebuild this header.
    if (scope != m_scope) {
        if (m_scope)
            disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        if (scope)
            connect(scope, &ShellScope::changed, this, [this] { rebuild(); });
        rebuild();
    }
    // Only a header made inShell counts in the scope's host. Before joining a new host it leaves
    // the old one, so it is counted in one host at most.
    ShellHeaderHost *wanted = m_inShell && scope ? scope->headerHost() : nullptr;
    if (wanted == m_host)
        return;
    if (m_host)
        m_host->remove();
    m_host = wanted;
    if (m_host)
        m_host->add();
}

void PageHeader::rebuild()
{
    // Icon priority is the header's own icon, then the scope's, then dashboard.
    const Icon shown = m_icon ? *m_icon : (m_scope ? m_scope->icon() : Icon::dashboard);
    m_chip->setIcon(shown);
    m_chip->setGroup(m_scope ? m_scope->currentId() : u"overview"_s);
    m_chip->setVisible(m_icon.has_value() || m_scope);
    // Pills appear only in the shell, with a scope that has two or more sections.
    const bool wantPills = m_inShell && m_scope && m_scope->sections().size() >= 2;
    if (wantPills) {
        if (!m_pills) {
            m_pills = new SubNav({}, {}, [this](const QString &id) {
                if (m_scope)
                    m_scope->go(id);
            }, false, this);
            // Resetting m_mode makes arrange rebuild the layouts, since the pills were added or
            // removed.
            m_mode.reset();
        }
        m_pills->setItems(m_scope->sections(), m_scope->currentId());
    } else if (m_pills) {
        delete m_pills;
        m_pills = nullptr;
        m_mode.reset();
    }
    applyWidth(width());
}

PageHeader::Mode PageHeader::modeFor(int width) const
{
    // Narrow (and, in the shell, compact) by the window's width: with the
    // sidebar's rail beside it the header itself is narrower than 560 from a
    // 640 window on, where no top bar names the page.
    const bool narrow = width > 0 && window()->width() < theme::breakpoint::compactHeader;
    // Compact needs the shell and a scope. Outside them the same width is only narrow.
    if (narrow && m_inShell && m_scope)
        return Mode::compact;
    if (narrow)
        return Mode::narrow;
    // A section narrower than its window (a side panel) stacks its actions
    // under the title once they leave the title too little room beside them;
    // else the wrapped subtitle is cut.
    if (m_actionBox && width > 0) {
        // Sums the action widths with their gaps. For example, a 600-wide header inside a page
        // body with 250 of actions turns narrow once 350 minus space::lg drops below 320.
        int actions = 0;
        for (const auto &a : m_actions)
            if (a)
                actions += a->sizeHint().width() + theme::space::sm;
        // Outside a page body the header pays both side insets itself.
        const int inset = insidePageBody() ? 0 : 2 * PageBody::sideInset(width);
        if (width - inset - actions - theme::space::lg < kTitleRoom)
            return Mode::narrow;
    }
    return Mode::wide;
}

void PageHeader::applyWidth(int width)
{
    // The same window test as in modeFor, reused for the chip, title and gap sizes.
    const bool narrow = width > 0 && window()->width() < theme::breakpoint::compactHeader;
    const bool shortScr = shortScreen(this);
    const Mode mode = modeFor(width);
    m_compact = mode == Mode::compact;
    // The chip is 34 px narrow, 38 px on a short screen and 44 px otherwise.
    const int chip = narrow ? kChipNarrow : (shortScr ? kChipShort : kChip);
    m_chip->setFixedSize(chip, chip);
    const double titleSize =
        narrow ? theme::fontSize::headlineNarrow : (shortScr ? theme::fontSize::headlineCompact : 0);
    m_titleText->setTextStyle(theme::TextStyle::headlineSmall, titleSize);
    m_titleText->setWordWrap(narrow);
    // Called after m_compact is set, because placeSubtitle reads it.
    placeSubtitle();
    arrange(mode);
    if (m_pills) {
        // Pills under the title: 12 narrow or on a short screen, else 18;
        // first in the compact form.
        const int gap = m_compact ? 0 : ((narrow || shortScr) ? theme::space::md : theme::space::lgXl);
        m_pills->setContentsMargins(0, gap, 0, 0);
        // The fixed height includes the top margin just set, so the gap does not squeeze the
        // pills.
        m_pills->setFixedHeight(m_pills->sizeHint().height() + gap);
    }
    if (insidePageBody()) {
        // Inside a page body only a small gap is added, and only under pills with no bottom
        // widget.
        m_outer->setContentsMargins(0, 0, 0, m_pills && !m_bottom ? theme::space::xs : 0);
    } else {
        const int side = PageBody::sideInset(width);
        const int top = m_compact ? theme::space::sm
                                  : (narrow ? theme::space::lg : (shortScr ? theme::space::xl : theme::space::xxlXxxl));
        // With a bottom widget there is no bottom inset here. Otherwise the gap is lg under pills
        // and xxl without them.
        const int bottom = m_bottom ? 0 : (m_pills ? theme::space::lg : theme::space::xxl);
        m_outer->setContentsMargins(side, top, side, bottom);
    }
}

void PageHeader::arrange(Mode mode)
{
    // The same form leaves the layouts untouched. Callers reset m_mode to force a rebuild.
    if (m_mode == mode)
        return;
    m_mode = mode;
    // The outer layout is emptied and refilled below in the order the form needs.
    while (QLayoutItem *item = m_outer->takeAt(0))
        delete item;  // widgets stay; only the slots go
    auto *rowLayout = static_cast<QHBoxLayout *>(m_row->layout());
    if (m_actionBox) {
        // Actions move between the wrapping row (given order) and the
        // compact strip (primary buttons first).
        auto *flow = m_actionBox->layout();
        auto *strip = static_cast<QHBoxLayout *>(m_actionStrip->layout());
        while (QLayoutItem *item = flow->takeAt(0))
            delete item;
        while (QLayoutItem *item = strip->takeAt(0))
            delete item;
        // Taken out of the row because narrow stacks it under the title and compact hides it. Wide
        // adds it back below.
        rowLayout->removeWidget(m_actionBox);
        QList<QWidget *> ordered;
        for (const auto &a : m_actions)
            if (a)
                ordered.append(a);
        if (mode == Mode::compact) {
            // Filled buttons move first and all else keeps its order. For example, [A, B filled,
            // C] becomes [B, A, C].
            std::stable_partition(ordered.begin(), ordered.end(), [](QWidget *w) {
                const auto *b = qobject_cast<const Button *>(w);
                return b && b->variant() == Button::Variant::filled;
            });
            for (QWidget *w : ordered)
                strip->addWidget(w);
            strip->addStretch(1);
            // Fixed to the strip's height, so the scroll area takes no extra height.
            m_actionScroll->setFixedHeight(m_actionStrip->sizeHint().height());
        } else {
            for (QWidget *w : ordered)
                flow->addWidget(w);
            if (mode == Mode::wide)
                rowLayout->addWidget(m_actionBox, 0, Qt::AlignVCenter);
        }
        m_actionScroll->setVisible(mode == Mode::compact);
    }
    m_titleBlock->setVisible(mode != Mode::compact);
    m_row->setVisible(mode != Mode::compact);
    if (mode == Mode::compact) {
        if (m_pills)
            m_outer->addWidget(m_pills);
        if (m_actionScroll) {
            if (m_pills)
                m_outer->addSpacing(theme::space::smMd);
            m_outer->addWidget(m_actionScroll);
        }
    } else {
        m_outer->addWidget(m_row);
        if (m_actionBox && mode == Mode::narrow) {
            m_outer->addSpacing(theme::space::md);
            m_outer->addWidget(m_actionBox);
            // The pills' own gap does not clear the buttons above them.
            if (m_pills)
                m_outer->addSpacing(theme::space::md);
        }
        if (m_pills)
            m_outer->addWidget(m_pills);
    }
    if (m_actionBox)
        m_actionBox->setVisible(mode != Mode::compact);
    if (m_bottom) {
        m_outer->addSpacing(theme::space::lg);
        m_outer->addWidget(m_bottom);
    }
}

bool PageHeader::event(QEvent *event)
{
    // A parent change can bring another scope. Show is when the header first joins a shell.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        sync();
    return QWidget::event(event);
}

QSize PageHeader::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // Reports the height for the current width, so wrapped title and subtitle lines count.
    if (width() > 0 && hasHeightForWidth())
        hint.setHeight(heightForWidth(width()));
    return hint;
}

void PageHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another width may want another height: ask the layout above again.
    if (event->size().width() != event->oldSize().width() && hasHeightForWidth()
        && heightForWidth(width()) != height())
        updateGeometry();
    // Another form moves widgets between layouts: never inside the layout
    // pass that resized the header (a layout above may be going through its
    // items), but right after it.
    if (m_mode && modeFor(width()) != *m_mode) {
        // Several resizes in one pass collapse into one queued call, which reads the width at the
        // time it runs.
        if (!m_formQueued) {
            m_formQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_formQueued = false;
                const bool wasCompact = m_compact;
                applyWidth(width());
                // Geometry is refreshed only when the compact form flips.
                if (wasCompact != m_compact)
                    updateGeometry();
            }, Qt::QueuedConnection);
        }
        return;
    }
    // A resize that keeps the form applies the new sizes at once.
    applyWidth(width());
}

} // namespace kit
