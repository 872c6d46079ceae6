/*
 * Builds the small views of the phone pages and the pull-down gesture. MobileCard puts its child
 * in a padded column and paints a rounded surface with a faint border. Given a tap action, it
 * takes focus and runs that action on a left click released inside it, or on Return, Enter or
 * Space. MobilePageTitle, MobileSectionTitle and MobileDesktopNote only arrange text, buttons and
 * a MobileIcon in box layouts. MobileCard and MobileIcon read theme colours while painting and
 * repaint when the theme changes. PullGesture is a small state machine fed the press, move and
 * release events of a scroll area's viewport.
 */
#include "features/shared/mobile_kit.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mobile {

MobileCard::MobileCard(QWidget *child, int padding, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(padding, padding, padding, padding);
    box->setSpacing(0);
    // A null child leaves the card as bare padding.
    if (child)
        box->addWidget(child);
    // Only a tappable card gets the hand cursor and keyboard focus, and paintEvent draws its focus
    // ring only in that case too.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Colours are looked up at paint time, so a repaint is all a theme change needs.
    theme::whenThemeChanges(this, [this] { update(); });
}

void MobileCard::tap()
{
    // Calling tap() on a card without an action does nothing.
    if (m_onTap)
        m_onTap();
}

void MobileCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px stroke on whole pixels inside the widget; a path on the
    // exact edge would lose half the border to clipping.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, metric::cardRadius, metric::cardRadius);
    p.fillPath(path, theme::AppTheme::scheme().surface);
    // The hover colour is laid over the surface, so the pressed card is tinted rather than
    // recoloured.
    if (m_pressed)
        p.fillPath(path, theme::AppTheme::tokens().hover);
    p.setPen(QPen(theme::withAlpha(theme::AppTheme::tokens().border, metric::cardBorderOpacity), 1));
    p.drawPath(path);
    if (hasFocus() && m_onTap) {
        p.setPen(QPen(theme::AppTheme::tokens().focusRing, 2));
        p.drawPath(path);
    }
}

void MobileCard::mousePressEvent(QMouseEvent *event)
{
    // The press is consumed here and goes no further; a non-left button, or a card without an
    // action, falls through to QWidget.
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MobileCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release that ends a press this card consumed can tap it.
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    // A finger that slides off the card before release cancels the tap, but the pressed look is
    // still cleared above.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void MobileCard::keyPressEvent(QKeyEvent *event)
{
    // Other keys go to QWidget, so Tab and the like keep working.
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

MobilePageTitle::MobilePageTitle(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"mobilePageTitle"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    m_title = new kit::Text(title, theme::TextStyle::headlineMedium, theme::Role::onSurface, this);
    m_title->setObjectName(u"mobilePageTitleText"_s);
    // The explicit size (28) and weight (700) override what headlineMedium gives.
    m_title->setTextStyle(theme::TextStyle::headlineMedium, metric::pageTitle, 700);
    texts->addWidget(m_title);
    m_subtitle = new kit::Text(subtitle, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
    m_subtitle->setObjectName(u"mobilePageSubtitle"_s);
    m_subtitle->setTextStyle(theme::TextStyle::bodySmall, metric::pageSubtitle);
    // An empty subtitle is hidden, so it takes no row and no spacing; setSubtitle keeps the same
    // rule.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (trailing) {
        // Reparenting makes the title own the trailing widget.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

QString MobilePageTitle::title() const
{
    return m_title->text();
}

QString MobilePageTitle::subtitle() const
{
    return m_subtitle->text();
}

void MobilePageTitle::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

MobileSectionTitle::MobileSectionTitle(const QString &title, const QString &buttonText,
                                       std::function<void()> onButton, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    auto *text = new kit::Text(title, theme::TextStyle::titleMedium, theme::Role::onSurface, this);
    text->setTextStyle(theme::TextStyle::titleMedium, metric::sectionTitle, 700);
    row->addWidget(text, 1);
    if (!buttonText.isEmpty()) {
        auto *button = new kit::Button(buttonText, kit::Button::Variant::text, std::nullopt, this);
        // Without onButton the button still shows but does nothing; m_button is set either way.
        if (onButton)
            connect(button, &QAbstractButton::clicked, this, [onButton] { onButton(); });
        m_button = button;
        row->addWidget(button);
    }
    // Titles keep a button's height even without one, so sections with and without buttons line
    // up.
    setMinimumHeight(kit::Button::kHeight);
}

MobileDesktopNote::MobileDesktopNote(const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
    row->setSpacing(theme::space::xsSm);
    // The stretches on both sides centre the icon and label as one group.
    row->addStretch(1);
    row->addWidget(new MobileIcon(kit::Icon::desktop, theme::size::iconSmall,
                                  [] { return theme::AppTheme::tokens().textFaint; }, this));
    auto *label = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
    label->setTextStyle(theme::TextStyle::bodySmall, metric::note);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    row->addWidget(label, 0);
    row->addStretch(1);
}

MobileIcon::MobileIcon(kit::Icon icon, int size, std::function<QColor()> color, QWidget *parent,
                       std::function<QColor()> background, int box)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color)), m_background(std::move(background))
{
    // A positive box makes a larger square around the icon; for example, size 16 in box 32 leaves
    // 8 px on each side once paintEvent centres it.
    setFixedSize(box > 0 ? box : size, box > 0 ? box : size);
    theme::whenThemeChanges(this, [this] { update(); });
}

void MobileIcon::setIcon(kit::Icon icon)
{
    m_icon = icon;
    update();
}

void MobileIcon::setColors(std::function<QColor()> color, std::function<QColor()> background)
{
    m_color = std::move(color);
    m_background = std::move(background);
    update();
}

void MobileIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_background) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_background());
        // Half the width gives a circle because the widget is always a fixed square.
        const qreal r = m_round ? width() / 2.0 : theme::radius::control;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    const QRectF icon((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    // Without a colour function the icon takes onSurface.
    kit::paintIcon(&p, icon, m_icon, m_color ? m_color() : theme::AppTheme::scheme().onSurface);
}

PullGesture::Step PullGesture::feed(const QEvent *event, const QAbstractScrollArea *view)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A pull can begin only if the view is scrolled to the very top at the press; otherwise -1
        // blocks the moves below until the next press.
        m_startY = view->verticalScrollBar()->value() == 0
                       ? int(static_cast<const QMouseEvent *>(event)->position().y())
                       : -1;
        m_pulling = false;
        return Step::none;
    case QEvent::MouseMove:
        // m_pulling makes pulled fire once per press. For example, a press at y 100 that moves to
        // y 173 is 73 past the start, over 72, so it fires.
        if (m_startY >= 0 && !m_pulling
            && static_cast<const QMouseEvent *>(event)->position().y() - m_startY > metric::pullDistance) {
            m_pulling = true;
            return Step::pulled;
        }
        return Step::none;
    case QEvent::MouseButtonRelease: {
        // Every release resets the state; pullReleased lets the caller swallow this release so it
        // does not also count as a tap on a row.
        m_startY = -1;
        const bool pulled = m_pulling;
        m_pulling = false;
        return pulled ? Step::pullReleased : Step::none;
    }
    default:
        return Step::none;
    }
}

} // namespace mobile
