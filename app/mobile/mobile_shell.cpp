/*
 * Drives the phone layout. Free functions map each tab to its label, icon and navigation id, and
 * back. MobileTabBar paints the destinations and reports taps, and MobileShell stacks the pages
 * above the bar. The shell keeps no tab choice of its own: setInputs stores the caller's inputs,
 * and refresh picks the shown tab, makes its page the first time it is needed, recounts the badges
 * and pushes everything to the bar. A tap only reaches tabSelected, so the page changes only when
 * the caller sends new inputs.
 */
#include "mobile/mobile_shell.h"

#include "core/open_requests.h"
#include "features/shared/mobile_kit.h"
#include "features/inbox/inbox_page.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"
#include "widgets/common/marks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mobile {

namespace {
constexpr int kIconSize = 24;
constexpr int kMarkWidth = 56;
constexpr int kMarkHeight = 30;
constexpr double kMarkOpacity = 0.12;
constexpr double kLabelSize = 12;

kit::Icon iconOf(MobileTab tab)
{
    switch (tab) {
    case MobileTab::today:
        return kit::Icon::dashboard;
    case MobileTab::inbox:
        return kit::Icon::forum;
    case MobileTab::bookings:
        return kit::Icon::event;
    case MobileTab::me:
        return kit::Icon::person;
    }
    return kit::Icon::dashboard;
}
} // namespace

QString tabLabel(MobileTab tab)
{
    switch (tab) {
    case MobileTab::today:
        return u"今天"_s;
    case MobileTab::inbox:
        return u"對話"_s;
    case MobileTab::bookings:
        return u"預約"_s;
    case MobileTab::me:
        return u"我的"_s;
    }
    return {};
}

QString tabNavId(MobileTab tab)
{
    switch (tab) {
    case MobileTab::today:
        return u"dashboard.home"_s;
    case MobileTab::inbox:
        return u"inbox.all"_s;
    case MobileTab::bookings:
        return u"bookings.calendar"_s;
    case MobileTab::me:
        return u"settings.account"_s;
    }
    return {};
}

// Matching is by prefix, so any other id, an empty one included, lands on today; e.g. "inbox.all"
// gives inbox, while "dashboard.home" gives today.
MobileTab tabOfNavId(const QString &id)
{
    if (id.startsWith(u"inbox."_s))
        return MobileTab::inbox;
    if (id.startsWith(u"bookings."_s))
        return MobileTab::bookings;
    if (id.startsWith(u"settings."_s))
        return MobileTab::me;
    return MobileTab::today;
}

QString tabText(MobileTab tab)
{
    return u"MobileTab."_s + core::sectionName(tab);
}

// --- the bar

MobileTabBar::MobileTabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"mobileTabBar"_s);
    setFixedHeight(metric::tabBarHeight);
    setCursor(Qt::PointingHandCursor);
    theme::whenThemeChanges(this, [this] { update(); });
}

void MobileTabBar::setItems(const QList<MobileTab> &tabs, int selected, const QList<qint64> &badges)
{
    // Identical input returns early, so a refresh with unchanged tabs, selection and badges causes
    // no repaint.
    if (tabs == m_tabs && selected == m_selected && badges == m_badges)
        return;
    m_tabs = tabs;
    m_selected = selected;
    m_badges = badges;
    update();
}

QString MobileTabBar::badgeText(int index) const
{
    // value() gives 0 for an index past the badge list, so a missing count shows no badge; 7 reads
    // "7" and 250 reads "99+".
    const qint64 n = m_badges.value(index);
    if (n <= 0)
        return {};
    return n >= 100 ? u"99+"_s : QString::number(n);
}

QRect MobileTabBar::destinationRect(int index) const
{
    if (m_tabs.isEmpty() || index < 0 || index >= m_tabs.size())
        return {};
    // Each boundary is computed separately with integer division, so the slots tile without gaps
    // and the last one ends exactly at width(); e.g. width 361 with four tabs gives edges 0, 90,
    // 180, 270 and 361.
    const int x0 = width() * index / int(m_tabs.size());
    const int x1 = width() * (index + 1) / int(m_tabs.size());
    return {x0, 0, x1 - x0, height()};
}

QSize MobileTabBar::sizeHint() const
{
    return {360, metric::tabBarHeight};
}

void MobileTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    p.fillRect(rect(), scheme.surface);
    for (int i = 0; i < m_tabs.size(); ++i) {
        const QRect box = destinationRect(i);
        const bool selected = i == m_selected;
        // The pill's rectangle is computed for every slot, not only the selected one, because the
        // icon and the label are placed from it.
        const QRectF mark(box.center().x() - kMarkWidth / 2.0 + 0.5, 8, kMarkWidth, kMarkHeight);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(scheme.primary, kMarkOpacity));
            p.drawRoundedRect(mark, kMarkHeight / 2.0, kMarkHeight / 2.0);
        }
        const QRectF icon(mark.center().x() - kIconSize / 2.0, mark.center().y() - kIconSize / 2.0, kIconSize,
                          kIconSize);
        kit::paintIcon(&p, icon, iconOf(m_tabs[i]), selected ? scheme.primary : tokens.textFaint,
                       selected ? kit::IconStyle::filled : kit::IconStyle::outline);
        QFont font = this->font();
        font.setPixelSize(int(kLabelSize));
        font.setWeight(selected ? QFont::Bold : QFont::Medium);
        p.setFont(font);
        p.setPen(selected ? scheme.primary : tokens.textFaint);
        p.drawText(QRectF(box.x(), mark.bottom() + 2, box.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
                   tabLabel(m_tabs[i]));
        const qint64 n = m_badges.value(i);
        if (n > 0) {
            const QSize size = kit::CountBadge::badgeSize(n);
            // The badge's corner sits 6 px inside the icon's right edge and 6 px above its top, so
            // it overlaps the icon's upper right.
            const QRectF badge(icon.right() - 6, icon.top() - 6, size.width(), size.height());
            kit::CountBadge::paintBadge(&p, badge, n, tokens.badge);
        }
    }
    // The line between the page and the bar.
    p.setPen(QPen(tokens.border, 1));
    // At y 0.5 the 1 px pen covers exactly one pixel row instead of blurring across two.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

void MobileTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_tabs.size(); ++i) {
        // The slots tile the whole width, so a release anywhere on the bar hits one slot unless
        // there are no tabs.
        if (destinationRect(i).contains(event->position().toPoint())) {
            Q_EMIT picked(m_tabs[i]);
            return;
        }
    }
}

// --- the shell

MobileShell::MobileShell(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"mobileShell"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(u"mobilePages"_s);
    m_empty = new QWidget(m_stack);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);
    m_bar = new MobileTabBar(this);
    column->addWidget(m_bar);
    // The tap is only forwarded; the shown tab stays the same until the caller calls setInputs
    // with a new current.
    connect(m_bar, &MobileTabBar::picked, this, [this](core::MobileTab tab) {
        if (m_inputs.tabSelected)
            m_inputs.tabSelected(tab);
    });
    // The inbox tells when a conversation covers the whole screen.
    connect(&pages::InboxPage::phoneThreadOpen(), &core::ObservableFlag::changed, this, [this] { refresh(); });
}

MobileShell::~MobileShell()
{
    // Pages go before the shell's own parts, while the inputs they were
    // made with still hold.
    for (const QPointer<QWidget> &page : std::as_const(m_pages))
        delete page.data();
}

MobileTab MobileShell::shownTab() const
{
    if (m_inputs.tabs.isEmpty())
        return MobileTab::today;
    // A tab not offered shows the first slot.
    const qsizetype at = m_inputs.tabs.indexOf(m_inputs.current);
    // indexOf gives -1 for a tab not offered, and the clamp turns that into 0; e.g. tabs {today,
    // inbox} with current bookings shows today.
    return m_inputs.tabs.at(std::clamp<qsizetype>(at, 0, m_inputs.tabs.size() - 1));
}

bool MobileShell::barShown() const
{
    return !m_bar->isHidden();
}

void MobileShell::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    refresh();
}

void MobileShell::refresh()
{
    const MobileTab tab = shownTab();
    // Pages are keyed by the tab's integer value; an entry whose widget was destroyed reads as
    // null, so that page is made again.
    QWidget *page = m_pages.value(int(tab));
    // If pageMaker returns null, the empty placeholder shows and the maker is asked again on the
    // next refresh.
    if (!page && m_inputs.pageMaker && !m_inputs.tabs.isEmpty()) {
        page = m_inputs.pageMaker(tab);
        if (page) {
            page->setParent(m_stack);
            m_stack->addWidget(page);
            m_pages.insert(int(tab), page);
            ++m_made;
        }
    }
    m_stack->setCurrentWidget(page ? page : m_empty);
    QList<qint64> badges;
    for (MobileTab t : std::as_const(m_inputs.tabs))
        badges.append(m_inputs.badgeCounter ? m_inputs.badgeCounter(t) : 0);
    // Badges are counted again on every refresh, one per offered tab in order; with no tabs,
    // indexOf gives -1 and the max makes the selection 0.
    m_bar->setItems(m_inputs.tabs, int(std::max<qsizetype>(0, m_inputs.tabs.indexOf(tab))), badges);
    // Both conditions are needed: a conversation left open in the inbox keeps the bar visible
    // while any other tab shows.
    m_bar->setVisible(!(tab == MobileTab::inbox && pages::InboxPage::phoneThreadOpen().value()));
}

} // namespace mobile
