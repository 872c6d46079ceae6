#include "widgets/common/page_frame.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/key_button.h"
#include "widgets/common/marks.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/shadow.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

namespace {
constexpr const char *kScopeObjectProperty = "ravoskShellScopeObject";
constexpr const char *kPageBodyProperty = "ravoskPageBody";

// The header's icon chip by the room it has.
constexpr int kChipNarrow = 34;
constexpr int kChipShort = 38;
constexpr int kChip = 44;
// The least the title block keeps beside the header's actions.
constexpr int kTitleRoom = 320;
// Room under the last card of a page body.
constexpr int kBodyBottom = 48;

bool shortScreen(const QWidget *w)
{
    const QScreen *screen = w->screen();
    return screen && screen->availableGeometry().height() < theme::breakpoint::shortScreen;
}
} // namespace

// --- ShellHeaderHost ---

ShellHeaderHost::ShellHeaderHost(QObject *parent) : QObject(parent) {}

void ShellHeaderHost::set(int value)
{
    m_count = value;
    if (m_scheduled || m_disposed)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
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
    return {};
}

void ShellScope::update(const QString &currentId, Icon icon, const QList<SubNavItem> &sections, Go go)
{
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

// --- SubNav ---

namespace {

class Pill : public KeyButton
{
public:
    Pill(const SubNavItem &item, bool selected, bool compact, QWidget *parent)
        : KeyButton(parent), m_item(item), m_selected(selected), m_compact(compact)
    {
        setCheckable(true);
        setText(item.label);
        apply();
    }

    // A new label, count or selection in the same place.
    void set(const SubNavItem &item, bool selected)
    {
        if (item == m_item && selected == m_selected)
            return;
        m_item = item;
        m_selected = selected;
        setText(item.label);
        apply();
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const int pad = m_compact ? 12 : 14;
        const double label = QFontMetricsF(labelFont()).horizontalAdvance(m_item.label);
        double w = 2 * pad + label;
        if (m_item.icon)
            w += 17 + 6;
        if (m_item.count > 0)
            w += 7 + CountBadge::badgeSize(m_item.count).width();
        return {int(std::ceil(w)) + 1, m_compact ? 32 : 36};
    }

protected:
    QFont labelFont() const { return theme::font(theme::TextStyle::bodyMedium, 0, m_selected ? 600 : 500); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double r = box.height() / 2;
        if (m_selected && !t.dark)
            paintShadow(&p, box, r, t.shadowCard());
        QColor fill = Qt::transparent;
        if (m_selected)
            fill = s.surface;
        else if (underMouse())
            fill = theme::withAlpha(s.onSurface, t.dark ? 0.07 : 0.05);
        p.setBrush(fill);
        if (keyboardFocus())
            p.setPen(QPen(t.focusRing, 2));
        else if (m_selected)
            p.setPen(QPen(theme::withAlpha(t.borderStrong, t.dark ? 1.0 : 0.9), 1));
        else
            p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, r, r);
        double x = box.left() + (m_compact ? 11 : 13);
        if (m_item.icon) {
            paintIcon(&p, QRectF(x, box.center().y() - 8.5, 17, 17), *m_item.icon,
                      m_selected ? s.onSurface : t.textFaint);
            x += 23;
        }
        p.setFont(labelFont());
        p.setPen(m_selected ? s.onSurface : s.onSurfaceVariant);
        const double lw = QFontMetricsF(p.font()).horizontalAdvance(m_item.label);
        p.drawText(QRectF(x, box.top(), lw + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, m_item.label);
        x += lw + 7;
        if (m_item.count > 0) {
            const QSize b = CountBadge::badgeSize(m_item.count);
            CountBadge::paintBadge(&p, QRectF(x, box.center().y() - b.height() / 2.0, b.width(), b.height()),
                                   m_item.count, t.badge);
        }
    }


private:
    void apply()
    {
        setChecked(m_selected);
        setAccessibleName(m_item.count >= 1 ? m_item.label + u"，"_s + QString::number(m_item.count) : m_item.label);
    }

    SubNavItem m_item;
    bool m_selected;
    bool m_compact;
};

// The end of a pill row that does not fit: the row fades into the ground
// under a chevron, so the user sees there is more; clicking scrolls that way.
class EdgeCue : public QWidget
{
public:
    EdgeCue(bool forward, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_forward(forward), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(forward ? u"後面的分頁"_s : u"前面的分頁"_s);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor ground = theme::AppTheme::tokens().canvas;
        QColor clear = ground;
        clear.setAlpha(0);
        QLinearGradient fade(m_forward ? rect().topLeft() : rect().topRight(),
                             m_forward ? rect().topRight() : rect().topLeft());
        fade.setColorAt(0, clear);
        fade.setColorAt(0.5, ground);
        fade.setColorAt(1, ground);
        p.fillRect(rect(), fade);
        const int icon = theme::size::iconSmall;
        const int x = m_forward ? width() - icon : 0;
        paintIcon(&p, QRectF(x, (height() - icon) / 2.0, icon, icon),
                  m_forward ? Icon::chevronRight : Icon::chevronLeft, theme::roleColor(theme::Role::onSurfaceVariant));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        event->accept();
    }

private:
    bool m_forward;
    std::function<void()> m_onClick;
};

} // namespace

SubNav::SubNav(const QList<SubNavItem> &items, const QString &current, OnSelect onSelect, bool compact,
               QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_compact(compact)
{
    setObjectName(u"subNav"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_strip = new QWidget(this);
    // Most of the row's width per click, so a pill half in view stays in view.
    const auto by = [this](int sign) {
        m_offset += sign * width() * 2 / 3;
        place();
    };
    m_back = new EdgeCue(false, [by] { by(-1); }, this);
    m_more = new EdgeCue(true, [by] { by(1); }, this);
    setItems(items, current);
    theme::whenThemeChanges(this, [this] {
        m_back->update();
        m_more->update();
        update();
    });
}

void SubNav::setItems(const QList<SubNavItem> &items, const QString &current)
{
    if (items == m_items && current == m_current && !m_pills.isEmpty())
        return;
    const bool moved = current != m_current;
    m_items = items;
    m_current = current;
    rebuild();
    if (moved)
        showPill(pill(current));
}

void SubNav::showPill(QWidget *pill)
{
    if (!pill)
        return;
    // Clear of the cues at both ends, which cover a pill's edge.
    const int cue = theme::space::xxxl;
    const int left = pill->x();
    const int right = left + pill->width();
    if (left - cue < m_offset)
        m_offset = left - (left > 0 ? cue : 0);
    else if (right + cue > m_offset + width())
        m_offset = right + cue - width();
    place();
}

bool SubNav::eventFilter(QObject *watched, QEvent *event)
{
    // A pill reached with Tab scrolls into view.
    if (event->type() == QEvent::FocusIn)
        showPill(qobject_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}

QAbstractButton *SubNav::pill(const QString &id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id)
            return m_pills.value(i);
    }
    return nullptr;
}

void SubNav::rebuild()
{
    // Pills in place take the new sections, counts and labels (a list that
    // counts in its labels changes on every load); only a longer or shorter
    // list makes or drops pills.
    while (m_pills.size() > m_items.size()) {
        // Later: the click on it may be what changed the list.
        QAbstractButton *gone = m_pills.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const SubNavItem &item = m_items[i];
        if (i < m_pills.size()) {
            static_cast<Pill *>(m_pills[i])->set(item, item.id == m_current);
            continue;
        }
        auto *pill = new Pill(item, item.id == m_current, m_compact, m_strip);
        pill->installEventFilter(this);
        connect(pill, &QAbstractButton::clicked, this, [this, pill] {
            const qsizetype at = m_pills.indexOf(pill);
            if (m_onSelect && at >= 0 && at < m_items.size())
                m_onSelect(m_items[at].id);
        });
        m_pills.append(pill);
        pill->show();
    }
    place();
    updateGeometry();
}

QSize SubNav::sizeHint() const
{
    int w = 0;
    for (auto *p : m_pills)
        w += p->sizeHint().width() + 4;
    return {std::max(0, w - 4), m_compact ? 32 : 36};
}

void SubNav::place()
{
    int x = 0;
    for (auto *p : m_pills) {
        const QSize s = p->sizeHint();
        p->setGeometry(x, 0, s.width(), s.height());
        x += s.width() + 4;
    }
    const int total = std::max(0, x - 4);
    m_offset = std::clamp(m_offset, 0, std::max(0, total - width()));
    m_strip->setGeometry(-m_offset, 0, std::max(total, width()), height());
    const int cue = theme::space::xxxl;
    // As high as the pills, which sit at the row's top.
    const int high = std::min(height(), sizeHint().height());
    m_back->setGeometry(0, 0, cue, high);
    m_more->setGeometry(width() - cue, 0, cue, high);
    m_back->setVisible(m_offset > 0);
    m_more->setVisible(m_offset + width() < total);
    m_back->raise();
    m_more->raise();
}

void SubNav::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SubNav::wheelEvent(QWheelEvent *event)
{
    // Sideways scrolling with either wheel axis.
    const QPoint d = event->angleDelta();
    m_offset -= (d.x() ? d.x() : d.y()) / 2;
    place();
    event->accept();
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
    m_chip = new IconChip(m_icon.value_or(Icon::dashboard), kChip, {}, std::nullopt, false, m_titleBlock);
    tb->addWidget(m_chip, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    m_titleText = new Text(title, theme::TextStyle::headlineSmall, theme::Role::onSurface, m_titleBlock);
    m_titleText->setObjectName(u"pageHeaderTitle"_s);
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
        new FlowLayout(m_actionBox, theme::space::sm, theme::space::sm, Qt::AlignLeft);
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
    rebuild();
}

PageHeader::~PageHeader()
{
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
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (w->property(kPageBodyProperty).toBool())
            return true;
    }
    return false;
}

void PageHeader::sync()
{
    ShellScope *scope = ShellScope::maybeOf(this);
    if (scope != m_scope) {
        if (m_scope)
            disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        if (scope)
            connect(scope, &ShellScope::changed, this, [this] { rebuild(); });
        rebuild();
    }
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
    const Icon shown = m_icon ? *m_icon : (m_scope ? m_scope->icon() : Icon::dashboard);
    m_chip->setIcon(shown);
    m_chip->setGroup(m_scope ? m_scope->currentId() : u"overview"_s);
    m_chip->setVisible(m_icon.has_value() || m_scope);
    const bool wantPills = m_inShell && m_scope && m_scope->sections().size() >= 2;
    if (wantPills) {
        if (!m_pills) {
            m_pills = new SubNav({}, {}, [this](const QString &id) {
                if (m_scope)
                    m_scope->go(id);
            }, false, this);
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
    if (narrow && m_inShell && m_scope)
        return Mode::compact;
    if (narrow)
        return Mode::narrow;
    // A section narrower than its window (a side panel) stacks its actions
    // under the title once they leave the title too little room beside them;
    // else the wrapped subtitle is cut.
    if (m_actionBox && width > 0) {
        int actions = 0;
        for (const auto &a : m_actions)
            if (a)
                actions += a->sizeHint().width() + theme::space::sm;
        const int inset = insidePageBody() ? 0 : 2 * PageBody::sideInset(width);
        if (width - inset - actions - theme::space::lg < kTitleRoom)
            return Mode::narrow;
    }
    return Mode::wide;
}

void PageHeader::applyWidth(int width)
{
    const bool narrow = width > 0 && window()->width() < theme::breakpoint::compactHeader;
    const bool shortScr = shortScreen(this);
    const Mode mode = modeFor(width);
    m_compact = mode == Mode::compact;
    const int chip = narrow ? kChipNarrow : (shortScr ? kChipShort : kChip);
    m_chip->setFixedSize(chip, chip);
    const double titleSize =
        narrow ? theme::fontSize::headlineNarrow : (shortScr ? theme::fontSize::headlineCompact : 0);
    m_titleText->setTextStyle(theme::TextStyle::headlineSmall, titleSize);
    m_titleText->setWordWrap(narrow);
    placeSubtitle();
    arrange(mode);
    if (m_pills) {
        // Pills under the title: 12 narrow or on a short screen, else 18;
        // first in the compact form.
        const int gap = m_compact ? 0 : ((narrow || shortScr) ? theme::space::md : theme::space::lgXl);
        m_pills->setContentsMargins(0, gap, 0, 0);
        m_pills->setFixedHeight(m_pills->sizeHint().height() + gap);
    }
    if (insidePageBody()) {
        m_outer->setContentsMargins(0, 0, 0, m_pills && !m_bottom ? theme::space::xs : 0);
    } else {
        const int side = PageBody::sideInset(width);
        const int top = m_compact ? theme::space::sm
                                  : (narrow ? theme::space::lg : (shortScr ? theme::space::xl : theme::space::xxlXxxl));
        const int bottom = m_bottom ? 0 : (m_pills ? theme::space::lg : theme::space::xxl);
        m_outer->setContentsMargins(side, top, side, bottom);
    }
}

void PageHeader::arrange(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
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
        rowLayout->removeWidget(m_actionBox);
        QList<QWidget *> ordered;
        for (const auto &a : m_actions)
            if (a)
                ordered.append(a);
        if (mode == Mode::compact) {
            std::stable_partition(ordered.begin(), ordered.end(), [](QWidget *w) {
                const auto *b = qobject_cast<const Button *>(w);
                return b && b->variant() == Button::Variant::filled;
            });
            for (QWidget *w : ordered)
                strip->addWidget(w);
            strip->addStretch(1);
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
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        sync();
    return QWidget::event(event);
}

QSize PageHeader::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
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
        if (!m_formQueued) {
            m_formQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_formQueued = false;
                const bool wasCompact = m_compact;
                applyWidth(width());
                if (wasCompact != m_compact)
                    updateGeometry();
            }, Qt::QueuedConnection);
        }
        return;
    }
    applyWidth(width());
}

// --- PageBody ---

namespace {

constexpr int kIndicatorBox = 96;     // the circle and room for its shadow
constexpr int kIndicatorCircle = 40;
constexpr int kIndicatorRest = 12;    // the circle's top while it turns
constexpr double kIndicatorStroke = 2.5;
constexpr double kShrinkSeconds = 0.18;
constexpr int kWheelRestMs = 250;

// The round refresh indicator over the top of a page body: it follows a
// pull with a growing arc, turns while the refresh runs and shrinks away.
// Its timer runs only while it turns or shrinks and it is shown.
class PullIndicator : public QWidget
{
public:
    enum class State { idle, pulling, turning, shrinking };

    explicit PullIndicator(QWidget *parent) : QWidget(parent), m_ticker(new FrameTicker(this))
    {
        setObjectName(u"pageRefreshIndicator"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kIndicatorBox, kIndicatorBox);
        hide();
    }

    State state() const { return m_state; }
    bool animating() const { return m_ticker->running(); }

    void pull(double progress)
    {
        m_state = State::pulling;
        m_progress = progress;
        show();
        raise();
        m_ticker->setRunning(false);
        update();
    }
    void turn()
    {
        m_state = State::turning;
        m_progress = 1;
        show();
        raise();
        m_ticker->setRunning(isVisible());
        update();
    }
    void shrink()
    {
        if (m_state == State::idle || !isVisible()) {
            stop();
            return;
        }
        m_state = State::shrinking;
        m_shrinkFrom = m_ticker->seconds();
        m_ticker->setRunning(true);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        double scale = 1;
        if (m_state == State::shrinking) {
            scale = 1 - (m_ticker->seconds() - m_shrinkFrom) / kShrinkSeconds;
            if (scale <= 0) {
                // Not from inside the paint: hiding repaints what lies under.
                QTimer::singleShot(0, this, [this] {
                    if (m_state == State::shrinking)
                        stop();
                });
                return;
            }
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        const double d = kIndicatorCircle * scale;
        const QRectF circle(width() / 2.0 - d / 2, (kIndicatorBox - kIndicatorCircle) / 2.0 + (kIndicatorCircle - d) / 2,
                            d, d);
        paintShadow(&p, circle, d / 2, t.shadowMd(), true);
        p.setPen(t.dark ? QPen(t.border, 1) : Qt::NoPen);
        p.setBrush(t.dark ? s.surfaceContainerHigh : s.surface);
        p.drawEllipse(circle);
        const QRectF ring = circle.adjusted(d * 0.25, d * 0.25, -d * 0.25, -d * 0.25);
        if (m_state == State::pulling) {
            // The arc grows with the pull and turns a little with it.
            p.setOpacity(0.4 + 0.6 * std::min(1.0, m_progress));
            QPen pen(s.primary, kIndicatorStroke);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const double span = 20 + 250 * std::min(1.0, m_progress);
            p.drawArc(ring, int((90 - 120 * m_progress) * 16), int(-span * 16));
            return;
        }
        paintSpinner(&p, ring, s.primary, kIndicatorStroke * std::max(scale, 0.4), m_ticker->seconds());
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_ticker->setRunning(m_state == State::turning || m_state == State::shrinking);
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_ticker->setRunning(false);
        if (m_state == State::shrinking)
            m_state = State::idle;
    }

private:
    void stop()
    {
        m_state = State::idle;
        m_ticker->setRunning(false);
        hide();
    }

    FrameTicker *m_ticker;
    State m_state = State::idle;
    double m_progress = 0;
    double m_shrinkFrom = 0;
};

} // namespace

int PageBody::sideInset(int width)
{
    return theme::pageGutter(width);
}

PageBody::PageBody(PageHeader *header, const QList<QWidget *> &children, int maxWidth, QWidget *parent)
    : QWidget(parent), m_header(header), m_maxWidth(maxWidth)
{
    setObjectName(u"pageBody"_s);
    setProperty(kPageBodyProperty, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new ScrollArea(this);
    outer->addWidget(m_scroll);
    m_content = new QWidget;
    auto *row = new QHBoxLayout(m_content);
    m_columnWidget = new QWidget(m_content);
    m_columnWidget->setMaximumWidth(maxWidth);
    m_column = new QVBoxLayout(m_columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::lg);
    m_column->addWidget(header);
    m_column->addSpacing(theme::space::xxl - theme::space::lg);
    for (QWidget *child : children)
        m_column->addWidget(child);
    m_column->addStretch(1);
    row->addWidget(m_columnWidget, 1);
    row->addStretch(0);
    m_scroll->setContent(m_content);
    applyInsets();
}

void PageBody::addChild(QWidget *child)
{
    m_column->insertWidget(m_column->count() - 1, child);
}

void PageBody::applyInsets()
{
    const int w = width();
    const int side = sideInset(w);
    const int top = w < theme::breakpoint::medium ? theme::space::lg
                                                : (shortScreen(this) ? theme::space::xl : theme::space::xxlXxxl);
    m_content->layout()->setContentsMargins(side, top, side, kBodyBottom);
}

void PageBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyInsets();
    placeIndicator();
}

void PageBody::setRefreshAction(std::function<void()> action)
{
    m_refreshAction = std::move(action);
    if (!m_refreshAction || m_indicator)
        return;
    m_indicator = new PullIndicator(this);
    m_wheelRest = new QTimer(this);
    m_wheelRest->setSingleShot(true);
    m_wheelRest->setInterval(kWheelRestMs);
    connect(m_wheelRest, &QTimer::timeout, this, [this] { letGo(); });
    // Wheel turns and drags that the content leaves alone come up here.
    m_scroll->viewport()->installEventFilter(this);
    placeIndicator();
}

QWidget *PageBody::refreshIndicator() const
{
    return m_indicator;
}

bool PageBody::refreshAnimating() const
{
    return m_indicator && static_cast<PullIndicator *>(m_indicator)->animating();
}

bool PageBody::atTop() const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void PageBody::placeIndicator()
{
    if (!m_indicator)
        return;
    // Slides down from above the page as the pull grows; rests while turning.
    const double travel = kIndicatorRest + kIndicatorBox;
    const double shown = m_refreshing ? 1.0 : std::min(1.0, m_pull / kPullThreshold);
    const int top = int(std::lround(-kIndicatorBox + travel * shown - (kIndicatorBox - kIndicatorCircle) / 2.0));
    m_indicator->move((width() - kIndicatorBox) / 2, top);
}

void PageBody::pullTo(double distance)
{
    m_pull = std::max(0.0, distance);
    auto *indicator = static_cast<PullIndicator *>(m_indicator);
    placeIndicator();
    if (m_pull > 0)
        indicator->pull(m_pull / kPullThreshold);
    else
        indicator->shrink();
}

void PageBody::letGo()
{
    if (m_refreshing || m_pull <= 0)
        return;
    if (m_pull >= kPullThreshold) {
        startRefresh();
        return;
    }
    m_pull = 0;
    static_cast<PullIndicator *>(m_indicator)->shrink();
}

void PageBody::startRefresh()
{
    if (m_refreshing || !m_refreshAction)
        return;
    m_refreshing = true;
    m_pull = 0;
    m_dragFrom.reset();
    placeIndicator();
    static_cast<PullIndicator *>(m_indicator)->turn();
    // A copy: the action may set another one.
    const std::function<void()> action = m_refreshAction;
    action();
}

void PageBody::refreshDone()
{
    if (!m_refreshing)
        return;
    m_refreshing = false;
    m_pull = 0;
    static_cast<PullIndicator *>(m_indicator)->shrink();
}

bool PageBody::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_scroll->viewport() || !m_refreshAction)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                     : wheel->angleDelta().y() / kWheelPullDivisor;
        if (!m_wheelRest->isActive())
            m_wheelScrolled = !atTop() || dy < 0;
        m_wheelRest->start();
        // Sideways turns, the page's own scrolling and the glide after a
        // flick on a touchpad never pull.
        if (m_refreshing || m_wheelScrolled || !atTop() || wheel->phase() == Qt::ScrollMomentum
            || wheel->angleDelta().x() != 0 || dy == 0 || (dy < 0 && m_pull <= 0))
            return false;
        pullTo(m_pull + dy);
        if (m_pull >= kPullThreshold)
            startRefresh();
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_refreshing && atTop())
            m_dragFrom = mouse->position();
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragFrom || !(mouse->buttons() & Qt::LeftButton) || m_refreshing)
            return false;
        const double dy = mouse->position().y() - m_dragFrom->y();
        if (dy <= 0 && m_pull <= 0)
            return false;
        pullTo(dy * kDragResistance);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragFrom && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_dragFrom.reset();
            const bool pulling = m_pull > 0;
            letGo();
            return pulling;
        }
        return false;
    default:
        return false;
    }
}

} // namespace kit
