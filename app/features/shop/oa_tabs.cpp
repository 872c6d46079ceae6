/*
 * Draws the sideways strip of shop tabs. OaTabsBar fills a horizontal QScrollArea, whose scroll
 * bars stay hidden, with one OaTabShell per entry and, when enabled, an add tab. Each shell wraps
 * a TabContent, which holds an OaAvatar, an elided name and an OaBadge, or wraps an AddContent.
 * The Arrow buttons scroll with an animation and the wheel filter jumps at once. The scroll bar's
 * value and range signals drive updateArrows, which shows the arrows and resizes the side spacers.
 * setEntries updates badges, tooltips and labels in place when only badge or pulse changed;
 * otherwise it rebuilds the row and keeps the scroll offset.
 */
#include "features/shop/oa_tabs.h"

#include "core/net/http_client.h"
#include "core/net/picture_loader.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icons.h"
#include "widgets/common/marks.h"
#include "widgets/common/shadow.h"
#include "widgets/common/text.h"
#include "widgets/common/tokens.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace widgets {

namespace {

// Side of each square arrow button, in pixels.
constexpr int kScrollButton = 32;
// Also the fixed size of AddContent, the box that holds the plus or the lock.
constexpr QSize kFadeSize(20, 36);  // the fade at a scrolled edge

// A round-cornered chevron button at the ends of the strip.
class Arrow : public QAbstractButton
{
public:
    Arrow(Icon icon, const QString &tip, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
    {
        setToolTip(kit::plainToolTip(tip));
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kScrollButton, kScrollButton);
        // The arrows never take keyboard focus, so the tab chain passes only through enabled tabs.
        setFocusPolicy(Qt::NoFocus);
        // WA_Hover makes the button repaint on enter and leave, so the hover circle drawn in
        // paintEvent appears and disappears.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover background is a circle inset 1 pixel from the button's edge.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(currentTokens().hover);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // The chevron is drawn in the faint text colour at a fixed offset, whether hovered or not.
        kit::paintIcon(&p, QRectF(theme::space::xsSm, theme::space::xsSm, theme::size::icon, theme::size::icon), m_icon, currentTokens().textFaint);
    }

private:
    Icon m_icon;
};

// The content of one shop tab: avatar, name and badge.
class TabContent : public QWidget
{
public:
    // The created OaBadge is written through badge so rebuild can store it in m_badges and later
    // update it in place.
    TabContent(const OaTabEntry &e, OaBadge **badge, QWidget *parent) : QWidget(parent)
    {
        // Clicks pass through the content to the enclosing OaTabShell, which owns the tap action.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(new OaAvatar(e.pictureUrl, 22, this));
        row->addSpacing(theme::space::sm);
        auto *name = new kit::ElidedText(e.name, theme::TextStyle::labelLarge,
                                         e.current ? theme::Role::onSurface : theme::Role::onSurfaceVariant, this);
        // The current shop's name is weight 600 in onSurface; the others are 500 in
        // onSurfaceVariant.
        name->setTextStyle(theme::TextStyle::labelLarge, theme::fontSize::compact, e.current ? 600 : 500);
        // As wide as the name needs, at most 180; longer names end in an ellipsis.
        const QFontMetricsF fm(theme::font(theme::TextStyle::labelLarge, theme::fontSize::compact, e.current ? 600 : 500));
        name->setFixedWidth(std::min(180, int(std::ceil(fm.horizontalAdvance(e.name))) + 2));
        name->setObjectName(u"oaTabName"_s);
        row->addWidget(name);
        // The badge's own margin holds its pulse ring; the gap is 8 to the
        // bubble, and the ring may spill past the end. Without a badge its
        // box is hidden and nothing follows the name; a badge that comes or
        // goes shows or hides the box in place, so the strip stays where it is.
        auto *box = new QWidget(this);
        box->setObjectName(u"oaTabBadgeBox"_s);
        auto *boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(0, 0, 0, 0);
        boxRow->setSpacing(0);
        // kPad is 7, so this spacing is sm minus 7, which the badge's own 7-pixel left margin
        // makes up to sm.
        boxRow->addSpacing(theme::space::sm - OaBadge::kPad);
        *badge = new OaBadge(e.badge, e.pulse, false, box);
        boxRow->addWidget(*badge);
        boxRow->addSpacing(-OaBadge::kPad);
        // setEntries toggles this same box through the badge's parentWidget, so the badge must
        // stay a direct child of box.
        box->setVisible(e.badge > 0);
        row->addWidget(box);
    }
};

// The content of the add tab: a plus, or a lock while the maximum is reached.
class AddContent : public QWidget
{
public:
    explicit AddContent(bool maxed, QWidget *parent) : QWidget(parent), m_maxed(maxed)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kFadeSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The lock is drawn at 17 pixels and the plus at icon size, both centred in the 20×36 box.
        const int s = m_maxed ? 17 : theme::size::icon;
        kit::paintIcon(&p, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), m_maxed ? Icon::lock : Icon::add,
                       m_maxed ? currentTokens().textFaint : theme::AppTheme::scheme().primary);
    }

private:
    bool m_maxed;
};

} // namespace

// --- OaBadge ---

OaBadge::OaBadge(qint64 count, int pulse, bool dot, QWidget *parent)
    : QWidget(parent), m_count(count), m_pulse(pulse), m_dot(dot)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A count below 1 gives a 0×0 size, so a hidden badge takes no room.
    setFixedSize(sizeHint());
    // Repaints on a theme change because the colours come from the current tokens at paint time.
    theme::whenThemeChanges(this, [this] { update(); });
}

OaBadge::~OaBadge() = default;

QSize OaBadge::sizeHint() const
{
    // Below 1 the badge has no size at all; paintEvent also draws nothing in this case.
    if (m_count < 1)
        return {0, 0};
    const QSize inner = m_dot ? QSize(kDot, kDot) : kit::CountBadge::badgeSize(m_count);
    // A dot is 10 plus 7 on each side, giving 24×24; a count bubble grows by 14 in each direction
    // around CountBadge's size.
    return inner + QSize(2 * kPad, 2 * kPad);
}

void OaBadge::set(qint64 count, int pulse)
{
    const bool wasShown = m_count >= 1;
    // The pulse restarts only when a count was already showing, still shows, and the pulse number
    // differs. A badge that appears from 0 or drops to 0 does not pulse.
    const bool restart = count >= 1 && wasShown && pulse != m_pulse;
    m_count = count;
    m_pulse = pulse;
    // The size is refreshed because the number of digits can change the bubble's width.
    setFixedSize(sizeHint());
    if (restart) {
        // The animation is created lazily on the first pulse and, being parented to the badge, is
        // deleted with it.
        if (!m_anim) {
            m_anim = new QVariantAnimation(this);
            m_anim->setDuration(kPulseMs);
            m_anim->setStartValue(0.0);
            m_anim->setEndValue(1.0);
            connect(m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
        }
        // Stopping first makes a pulse that is already running start again from 0.
        m_anim->stop();
        m_anim->start();
    }
    update();
}

bool OaBadge::pulsing() const
{
    // Once the animation finishes this returns false, and paintEvent draws at rest (v = 1).
    return m_anim && m_anim->state() == QAbstractAnimation::Running;
}

double OaBadge::scaleAt(double v)
{
    // The result is three triangular bumps over v from 0 to 1, with p the fractional part of 3v.
    // At v = 1/6, p = 0.5 and the scale peaks at 1.22; at v = 1/3, p = 0 and the scale is 1.
    if (v >= 1)
        return 1;
    const double p = 3 * v - std::floor(3 * v);
    return 1 + 0.22 * (1 - std::abs(2 * p - 1));
}

double OaBadge::ringAt(double v)
{
    // A sawtooth that runs 0 to 1 three times. At v = 0.5, 3v is 1.5 and the ring is 0.5. From v =
    // 1 on, there is no ring.
    if (v >= 1)
        return 0;
    return 3 * v - std::floor(3 * v);
}

void OaBadge::paintEvent(QPaintEvent *)
{
    if (m_count < 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bubble's box, without the kPad margin that leaves room for the ring.
    const QRectF box = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
    // At rest v is 1, which skips the scaling and the ring.
    const double v = pulsing() ? m_anim->currentValue().toDouble() : 1.0;
    if (v < 1) {
        const double phase = ringAt(v);
        const double scale = scaleAt(v);
        // The translate, scale and translate steps scale the badge about its own centre, not about
        // the widget's corner.
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
        // A ring that widens and fades around the rounded outline.
        const double spread = 6 * phase / scale;
        const double alpha = 0.45 * (1 - phase);
        // Three overlapping layers at spread −0.7, spread and spread +0.7, each at a third of
        // alpha, soften the ring's edge.
        for (int i = 0; i < 3; ++i) {
            const double grow = spread + (i - 1) * 0.7;
            // Early in each cycle the inner layer's growth is negative, and that layer is skipped.
            if (grow < 0)
                continue;
            const QRectF ring = box.adjusted(-grow, -grow, grow, grow);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(currentTokens().badge, alpha / 3));
            // A corner radius of half the height makes a pill shape.
            p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        }
    }
    if (m_dot) {
        p.setPen(QPen(currentTokens().sidebar, 1.5));
        p.setBrush(currentTokens().badge);
        // Insetting by half the 1.5 stroke keeps the outline inside the box.
        p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        return;
    }
    kit::CountBadge::paintBadge(&p, box, m_count, currentTokens().badge);
}

// --- OaAvatar ---

OaAvatar::OaAvatar(const std::optional<QString> &url, int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An absent or empty URL leaves the pixmap null, so paintEvent draws the brand mark.
    if (url && !url->isEmpty()) {
        // The returned image is shown right away. The callback replaces the pixmap and repaints
        // when the loader delivers a picture.
        const QImage ready = core::net::PictureLoader::instance().get(
            *url, core::net::kAccountPictureCap, this, [this](const QImage &image) {
                m_picture = QPixmap::fromImage(image);
                update();
            });
        m_picture = QPixmap::fromImage(ready);
    }
}

void OaAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_size, m_size);
    // A null pixmap, whether still loading, absent or failed, is painted as the brand mark.
    if (m_picture.isNull()) {
        kit::BrandMark::paintMark(&p, square);
        return;
    }
    QPainterPath clip;
    // Corner radius is 0.235 of the side; a 22-pixel avatar gets about 5.17.
    const double r = 0.235 * m_size;
    clip.addRoundedRect(square, r, r);
    p.setClipPath(clip);
    // Cover the square, cropping the longer side.
    const QSizeF src = m_picture.size() / m_picture.devicePixelRatio();
    // Cover scaling: a 44×30 logical image in 22 uses max(0.5, 0.733), drawn as 32.3×22 at x −5.1,
    // and the clip crops the sides.
    const double scale = std::max(m_size / src.width(), m_size / src.height());
    const QSizeF drawn = src * scale;
    p.drawPixmap(QRectF((m_size - drawn.width()) / 2, (m_size - drawn.height()) / 2, drawn.width(), drawn.height()),
                 m_picture, QRectF(QPointF(0, 0), m_picture.size()));
}

// --- OaTabShell ---

OaTabShell::OaTabShell(QWidget *content, bool selected, std::function<void()> onTap, const QString &tooltip,
                       const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_content(content), m_selected(selected)
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setToolTip(kit::plainToolTip(tooltip));
    setAccessibleName(label);
    setCheckable(false);
    // A tab is enabled exactly when it has a tap action. The property set below is what event,
    // keyPressEvent and paintEvent read.
    const bool enabled = bool(onTap);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setProperty("oaTabEnabled", enabled);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::insets(theme::space::smMd, theme::space::sm));
    row->addWidget(content);
    content->setParent(this);
    if (enabled)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize OaTabShell::sizeHint() const
{
    // The width is the content plus the smMd horizontal margin on each side; the height is fixed.
    return {m_content->sizeHint().width() + 2 * theme::space::smMd, kHeight};
}

bool OaTabShell::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
        m_hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        m_hovered = false;
        update();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // An inert tab (the current shop, the locked add tab) ignores clicks.
        if (!property("oaTabEnabled").toBool()) {
            e->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void OaTabShell::keyPressEvent(QKeyEvent *e)
{
    // Return, Enter and Space click an enabled tab; every other key goes to the base class.
    if (property("oaTabEnabled").toBool()
        && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void OaTabShell::focusInEvent(QFocusEvent *e)
{
    // This flag selects the 2-pixel focus ring in paintEvent.
    m_focused = true;
    QAbstractButton::focusInEvent(e);
    update();
}

void OaTabShell::focusOutEvent(QFocusEvent *e)
{
    m_focused = false;
    QAbstractButton::focusOutEvent(e);
    update();
}

void OaTabShell::paintEvent(QPaintEvent *)
{
    const auto &t = currentTokens();
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.5 offsets put 1-pixel strokes on pixel centres. The box runs from y 8.5 to 43.5 in the
    // 52-high cell, leaving the bottom for the bar.
    const QRectF box(0.5, 8.5, width() - 1, 35);
    const bool enabled = property("oaTabEnabled").toBool();
    // The shadow is drawn only for the selected tab in the light theme.
    if (m_selected && !t.dark)
        kit::paintShadow(&p, box, theme::radius::control, t.shadowCard());
    QColor fill = Qt::transparent;
    // Fill precedence: selected uses surface, then an enabled hovered tab gets a faint tint;
    // otherwise the tab is transparent.
    if (m_selected)
        fill = s.surface;
    else if (m_hovered && enabled)
        fill = theme::withAlpha(s.onSurface, t.dark ? 0.07 : 0.05);
    QPen pen(Qt::NoPen);
    // The focus ring takes precedence over the selected border.
    if (m_focused)
        pen = QPen(t.focusRing, 2);
    else if (m_selected)
        pen = QPen(t.borderStrong, 1);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    if (m_selected) {
        QPainterPath bar;
        const QRectF r(theme::space::smMd, kHeight - 3, width() - 2 * theme::space::smMd, 3);
        // The rounded rect extends 3 pixels below r, and clipping to r keeps only its rounded top
        // corners. The result is a 3-pixel bar flat along the bottom edge.
        bar.addRoundedRect(r.adjusted(0, 0, 0, 3), 3, 3);
        p.setClipRect(r);
        p.fillPath(bar, s.primary);
    }
}

// --- OaTabsBar ---

QString OaTabsBar::badgeText(qint64 badge)
{
    // Below 1 the text is empty, so tooltipOf and labelOf add nothing for it.
    return badge >= 1 ? u"有 "_s + QString::number(badge) + u" 則新訊息與待確認預約"_s : QString();
}

QString OaTabsBar::tooltipOf(const OaTabEntry &e)
{
    QStringList lines{e.name};
    if (!e.subtitle.isEmpty())
        lines << e.subtitle;
    if (const QString b = badgeText(e.badge); !b.isEmpty())
        lines << b;
    // The tooltip lines are the name, then the subtitle if any, then the badge sentence if any,
    // separated by newlines.
    return lines.join(u'\n');
}

QString OaTabsBar::labelOf(const OaTabEntry &e)
{
    QStringList parts{e.name};
    if (e.current)
        parts << u"目前"_s;
    if (const QString b = badgeText(e.badge); !b.isEmpty())
        parts << b;
    // The accessible name is joined with a full-width comma and adds a current marker for the
    // selected shop.
    return parts.join(u"，"_s);
}

OaTabsBar::OaTabsBar(const QList<OaTabEntry> &entries, std::function<void(const QString &)> choose,
                     AddOaState addState, const QString &addSubtitle, std::function<void()> onAdd, QWidget *parent)
    : QWidget(parent), m_entries(entries), m_choose(std::move(choose)), m_addState(addState),
      m_addSubtitle(addSubtitle), m_onAdd(std::move(onAdd))
{
    setObjectName(u"oaTabsBar"_s);
    setAccessibleName(u"LINE 官方帳號分頁"_s);
    setFixedHeight(kHeight);
    m_outer = new QHBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_leftSpace = new QWidget(this);
    m_left = new Arrow(Icon::chevronLeft, u"向左捲動"_s, this);
    m_left->setObjectName(u"oaTabsLeft"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel events on the viewport are caught in eventFilter and turned into sideways scrolling.
    m_scroll->viewport()->installEventFilter(this);
    m_right = new Arrow(Icon::chevronRight, u"向右捲動"_s, this);
    m_right->setObjectName(u"oaTabsRight"_s);
    m_rightSpace = new QWidget(this);
    m_outer->addWidget(m_leftSpace);
    m_outer->addSpacing(0);
    m_outer->addWidget(m_left, 0, Qt::AlignVCenter);
    m_outer->addWidget(m_scroll, 1);
    m_outer->addWidget(m_right, 0, Qt::AlignVCenter);
    m_outer->addWidget(m_rightSpace);
    m_left->hide();
    m_right->hide();

    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(kScrollMs);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->horizontalScrollBar()->setValue(v.toInt()); });
    connect(m_left, &QAbstractButton::clicked, this, [this] { scrollBy(-kArrowStep); });
    connect(m_right, &QAbstractButton::clicked, this, [this] { scrollBy(kArrowStep); });
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { updateArrows(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { updateArrows(); });

    // m_row must be null before the first rebuild so that it keeps offset 0 instead of reading an
    // empty scroll area.
    m_row = nullptr;
    rebuild();
    // Both scroll flags start false, so the arrows start hidden and the spacers take the full
    // gutter.
    placeSides();
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize OaTabsBar::sizeHint() const
{
    return {400, kHeight};
}

int OaTabsBar::sideSpace() const
{
    // The side space follows the page gutter for the bar's current width, so it changes on resize.
    return theme::pageGutter(width());
}

void OaTabsBar::placeSides()
{
    const int side = sideSpace() - 4;
    // A side that can scroll shrinks its spacer to 4 and shows its arrow; otherwise the spacer
    // takes the gutter minus 4.
    m_leftSpace->setFixedWidth(m_canLeft ? 4 : side);
    m_rightSpace->setFixedWidth(m_canRight ? 4 : side);
    m_left->setVisible(m_canLeft);
    m_right->setVisible(m_canRight);
}

void OaTabsBar::rebuild()
{
    // The offset is read before the old row is replaced.
    const int keep = m_row ? offset() : 0;
    m_tabs.clear();
    m_badges.clear();
    m_addTab = nullptr;
    // The row is created without a parent; setWidget below gives the scroll area ownership of it.
    m_row = new QWidget;
    m_row->setObjectName(u"oaTabsRow"_s);
    m_row->setAutoFillBackground(false);
    // The row is filtered too, because wheel events over the tabs reach the row.
    m_row->installEventFilter(this);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(theme::space::xs, 0, theme::space::xs, 0);
    m_rowLayout->setSpacing(0);
    for (const OaTabEntry &e : m_entries) {
        OaBadge *badge = nullptr;
        auto *content = new TabContent(e, &badge, nullptr);
        std::function<void()> tap;
        // The current shop gets no tap, which makes its shell inert.
        if (!e.current) {
            const QString id = e.id;
            // Copies of the callback are captured so the tap does not depend on this bar's
            // members.
            auto choose = m_choose;
            tap = [choose, id] {
                if (choose)
                    choose(id);
            };
        }
        auto *tab = new OaTabShell(content, e.current, tap, tooltipOf(e), labelOf(e), m_row);
        tab->setObjectName(e.current ? u"oaTabs.current"_s : u"tab:"_s + e.id);
        // Both hashes are keyed by id. With duplicate ids the later entry replaces the earlier
        // one, so tab(id) and badge updates reach only the last tab.
        m_tabs.insert(e.id, tab);
        m_badges.insert(e.id, badge);
        m_rowLayout->addWidget(tab);
        m_rowLayout->addSpacing(theme::space::xs);
    }
    if (m_addState != AddOaState::hidden) {
        const bool maxed = m_addState == AddOaState::maxed;
        const QString title = u"新增 LINE 官方帳號"_s;
        std::function<void()> tap;
        if (!maxed) {
            auto onAdd = m_onAdd;
            tap = [onAdd] {
                if (onAdd)
                    onAdd();
            };
        }
        // When the maximum is reached the add tab has no tap, and its subtitle is appended to both
        // the tooltip and the label.
        m_addTab = new OaTabShell(new AddContent(maxed, nullptr), false, tap,
                                  maxed ? title + u'\n' + m_addSubtitle : title,
                                  maxed ? title + u"，"_s + m_addSubtitle : title, m_row);
        m_addTab->setObjectName(u"oaTabsAdd"_s);
        m_rowLayout->addWidget(m_addTab);
    }
    // The stretch packs the tabs to the start when they are narrower than the viewport.
    m_rowLayout->addStretch(1);
    // takeWidget hands back the old row without deleting it; deleteLater removes it once control
    // returns to the event loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(m_row);
    m_row->setStyleSheet(u"background: transparent;"_s);
    if (old)
        old->deleteLater();
    // The new row keeps the old offset from the start (and again once it is
    // laid out), so it never shows from its beginning in between.
    if (keep > 0) {
        jumpTo(keep);
        // The second jump runs after layout, when maxOffset is final; the first one may be clamped
        // to a smaller range.
        QTimer::singleShot(0, this, [this, keep] { jumpTo(keep); });
    }
}

void OaTabsBar::setEntries(const QList<OaTabEntry> &entries, AddOaState addState, const QString &addSubtitle)
{
    // Only the badges changed: update them in place so their pulse runs.
    bool sameTabs = entries.size() == m_entries.size() && addState == m_addState && addSubtitle == m_addSubtitle;
    for (qsizetype i = 0; sameTabs && i < entries.size(); ++i) {
        OaTabEntry a = entries[i], b = m_entries[i];
        a.badge = b.badge = 0;
        a.pulse = b.pulse = 0;
        sameTabs = a == b;
    }
    if (sameTabs) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const OaTabEntry &e = entries[i];
            // Unchanged entries keep their badge, which lets a running pulse continue.
            if (e == m_entries[i])
                continue;
            if (OaBadge *b = m_badges.value(e.id)) {
                // set starts the pulse when the pulse number changed while a count shows.
                b->set(e.badge, e.pulse);
                // The parent is the badge box from TabContent, shown only while there is a count.
                b->parentWidget()->setVisible(e.badge > 0);
            }
            if (OaTabShell *t = m_tabs.value(e.id)) {
                t->setToolTip(kit::plainToolTip(tooltipOf(e)));
                t->setAccessibleName(labelOf(e));
            }
        }
        m_entries = entries;
        return;
    }
    m_entries = entries;
    m_addState = addState;
    m_addSubtitle = addSubtitle;
    // Any change to ids, names, current shop, pictures or add state rebuilds the row, and rebuild
    // restores the scroll offset.
    rebuild();
}

OaTabShell *OaTabsBar::tab(const QString &id) const
{
    return m_tabs.value(id);
}

int OaTabsBar::offset() const
{
    return m_scroll->horizontalScrollBar()->value();
}

int OaTabsBar::maxOffset() const
{
    return m_scroll->horizontalScrollBar()->maximum();
}

void OaTabsBar::scrollBy(int distance)
{
    // The target is clamped to the range. From 100 with a maximum of 300, a step of 240 stops at
    // 300.
    const int target = std::clamp(offset() + distance, 0, maxOffset());
    m_anim->stop();
    m_anim->setStartValue(offset());
    m_anim->setEndValue(target);
    // The animation restarts from the live offset, so repeated clicks do not jump back.
    m_anim->start();
}

void OaTabsBar::jumpTo(int value)
{
    // Stopping the animation keeps a running arrow scroll from overwriting this value.
    m_anim->stop();
    m_scroll->horizontalScrollBar()->setValue(std::clamp(value, 0, maxOffset()));
}

void OaTabsBar::revealCurrent()
{
    for (OaTabShell *t : std::as_const(m_tabs)) {
        if (!t->selected())
            continue;
        // The geometry is in row coordinates, which match the scroll offset. A centre at 700 in a
        // 400-wide viewport jumps to 500, clamped to the range.
        const int centre = t->geometry().center().x();
        jumpTo(centre - m_scroll->viewport()->width() / 2);
        break;
    }
    updateArrows();
}

void OaTabsBar::updateArrows()
{
    const int max = maxOffset();
    const int off = offset();
    // A 1-pixel tolerance at both ends: at offset 1 the left arrow stays hidden.
    const bool left = off > 1;
    const bool right = off < max - 1;
    // With no change there is no relayout of the sides.
    if (left == m_canLeft && right == m_canRight)
        return;
    m_canLeft = left;
    m_canRight = right;
    placeSides();
}

void OaTabsBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The current tab is revealed only on the first show, never again.
    if (m_revealed)
        return;
    m_revealed = true;
    QPointer<OaTabsBar> self(this);
    // The reveal waits one event-loop turn so geometry is laid out, and it is skipped if the bar
    // was deleted or hidden meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->revealCurrent();
    });
}

void OaTabsBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The gutter depends on the width, and a resize can also change the scroll range.
    placeSides();
    updateArrows();
}

bool OaTabsBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && (watched == m_scroll->viewport() || watched == m_row)) {
        auto *we = static_cast<QWheelEvent *>(event);
        // With nothing to scroll the event is not consumed and propagates as usual.
        if (maxOffset() <= 0)
            return false;
        // Pixel deltas from touchpads, else about 60 pixels per wheel notch.
        QPoint d = we->pixelDelta();
        if (d.isNull())
            d = we->angleDelta() / 2;
        // The dominant axis wins and the sign flips. An angleDelta of (0, −120) gives a distance
        // of 60, which scrolls right.
        const int distance = std::abs(d.x()) > std::abs(d.y()) ? -d.x() : -d.y();
        // Wheel scrolling jumps directly, without the arrow animation.
        jumpTo(offset() + distance);
        we->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OaTabsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), currentTokens().canvas);
    // A 1-pixel border line along the bottom edge, over the canvas fill.
    p.fillRect(QRect(0, height() - 1, width(), 1), currentTokens().border);
}

} // namespace widgets
