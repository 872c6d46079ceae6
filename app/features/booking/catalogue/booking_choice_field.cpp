/*
 * A compact drop-down button that holds text/value entries and a current index, with -1 meaning
 * none. It paints its label, the current entry's text and a chevron, and opens a QMenu of
 * checkable actions on a click or from the keyboard. setEntries and setCurrentIndex change the
 * shown entry without a signal. activated comes only from choose(), which menu actions and arrow
 * keys reach, and only when the index really changes. While a menu exists, m_menu blocks a second
 * one and makes the field paint as focused.
 */
#include "features/booking/catalogue/booking_choice_field.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"
#include "widgets/common/text.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace booking {

namespace {

// Padding and chevron size are shared by sizeHint, minimumSizeHint and paintEvent, so a change
// here moves layout and painting together.
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr int kChevron = 18;

} // namespace

BookingChoiceField::BookingChoiceField(const QString &label, QWidget *parent) : QAbstractButton(parent), m_label(label)
{
    // StrongFocus lets the field take focus by tab or click, so its arrow-key handling in
    // keyPressEvent can be reached.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &BookingChoiceField::openMenu);
    // Colours are read from the theme at paint time, so a repaint is enough to follow a theme
    // change.
    theme::whenThemeChanges(this, [this] { update(); });
}

void BookingChoiceField::setEntries(const QList<Entry> &entries)
{
    m_entries = entries;
    // An index still in range is kept and one past the end is clamped. For example, current 5 with
    // 3 new entries becomes 2. An empty list gives -1, and -1 with a non-empty list clamps to 0,
    // so the first entry becomes current.
    m_current = entries.isEmpty() ? -1 : std::clamp(m_current, 0, int(entries.size()) - 1);
    setAccessibleDescription(currentText());
    // The size hint depends on the widest entry text, so layouts must be told it changed.
    updateGeometry();
    update();
}

QStringList BookingChoiceField::entryTexts() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.text;
    return out;
}

void BookingChoiceField::setCurrentIndex(int index)
{
    // An out-of-range index is turned into -1 (nothing shown), not ignored.
    m_current = index >= 0 && index < m_entries.size() ? index : -1;
    setAccessibleDescription(currentText());
    update();
}

QString BookingChoiceField::currentText() const
{
    return m_current >= 0 ? m_entries.at(m_current).text : QString();
}

QVariant BookingChoiceField::currentValue() const
{
    return m_current >= 0 ? m_entries.at(m_current).value : QVariant();
}

// Compares with QVariant equality and returns the first match, so with duplicate values the
// earliest wins; -1 when none matches.
int BookingChoiceField::indexOfValue(const QVariant &value) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).value == value)
            return i;
    return -1;
}

void BookingChoiceField::choose(int index)
{
    // Repeating the current entry or passing an out-of-range index does nothing, so Up on the
    // first entry emits nothing.
    if (index < 0 || index >= m_entries.size() || index == m_current)
        return;
    setCurrentIndex(index);
    Q_EMIT activated(index);
}

void BookingChoiceField::openMenu()
{
    // There is no menu for an empty list. m_menu stays non-null while a menu is alive, which stops
    // a second popup.
    if (m_entries.isEmpty() || m_menu)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("choiceFieldMenu"));
    // The menu is deleted once closed, and m_menu, being a QPointer, then reads null again.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(width());
    // An action group makes the checks exclusive, so only one entry shows as checked.
    auto *group = new QActionGroup(menu);
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        QAction *action = menu->addAction(kit::menuText(e.text));
        action->setCheckable(true);
        action->setChecked(i == m_current);
        group->addAction(action);
        // Each action captures its own index, and choose() drops a pick of the entry that is
        // already current.
        connect(action, &QAction::triggered, this, [this, i] { choose(i); });
    }
    m_menu = menu;
    connect(menu, &QMenu::aboutToHide, this, [this] { update(); });
    // Action positions match entry indices because only entry actions are added to this menu.
    if (m_current >= 0)
        menu->setActiveAction(menu->actions().at(m_current));
    // The menu opens 2 px below the field's bottom-left corner.
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

QSize BookingChoiceField::sizeHint() const
{
    const QFontMetrics value(theme::font(theme::TextStyle::bodyMedium));
    int widest = QFontMetrics(theme::font(theme::TextStyle::bodySmall)).horizontalAdvance(m_label);
    for (const Entry &e : m_entries)
        widest = std::max(widest, value.horizontalAdvance(e.text));
    const int h = kPadY + int(std::ceil(theme::lineHeightPx(theme::TextStyle::bodySmall)))
                  + int(std::ceil(theme::lineHeightPx(theme::TextStyle::bodyMedium))) + kPadY;
    // Width is padding, then the widest of the label (small font) and every entry (medium font),
    // an 8 px gap, the chevron and padding. A widest text of 100 gives 12+100+8+18+12 = 150.
    return {kPadX + widest + 8 + kChevron + kPadX, h};
}

QSize BookingChoiceField::minimumSizeHint() const
{
    // Leaves 48 px for text, so the minimum width is 12+48+18+12 = 90, at the full hinted height.
    return {kPadX + 48 + kChevron + kPadX, sizeHint().height()};
}

void BookingChoiceField::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An open menu counts as focus for the border and label colour.
    const bool on = hasFocus() || m_menu;
    const double w = on && isEnabled() ? 2 : 1;
    // The box is inset by half the pen width so that a 2 px focused stroke stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // Border colour priority: disabled, then focused or open, then hover, then the plain outline.
    p.setPen(QPen(!isEnabled() ? t.border : on ? s.primary : m_hover ? s.onSurfaceVariant : s.outline, w));
    p.setBrush(m_hover && isEnabled() ? t.hover : QColor(Qt::transparent));
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    // Dims only what is painted after this point (label, value and chevron), not the box.
    if (!isEnabled())
        p.setOpacity(0.45);

    const double labelHeight = theme::lineHeightPx(theme::TextStyle::bodySmall);
    const double valueHeight = theme::lineHeightPx(theme::TextStyle::bodyMedium);
    // Text stops 8 px before the chevron.
    const int right = width() - kPadX - kChevron - 8;
    p.setFont(theme::font(theme::TextStyle::bodySmall));
    p.setPen(on ? s.primary : s.onSurfaceVariant);
    p.drawText(QRectF(kPadX, kPadY - 1, right - kPadX, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, m_label);

    const double x = kPadX;
    // The value line starts right under the label line.
    const double valueTop = kPadY - 1 + labelHeight;
    const QFont valueFont = theme::font(theme::TextStyle::bodyMedium);
    p.setFont(valueFont);
    p.setPen(s.onSurface);
    p.drawText(QRectF(x, valueTop, right - x, valueHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(valueFont).elidedText(currentText(), Qt::ElideRight, int(right - x)));
    kit::paintIcon(&p, QRectF(width() - kPadX - kChevron, (height() - kChevron) / 2.0, kChevron, kChevron),
                   kit::Icon::expandMore, s.onSurfaceVariant);
}

void BookingChoiceField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        if (event->modifiers() & Qt::AltModifier)
            break;
        // Alt+Up falls through to the base class. With no current entry (-1), Up picks entry 0.
        choose(std::max(0, m_current - 1));
        return;
    case Qt::Key_Down:
        if (event->modifiers() & Qt::AltModifier) {
            openMenu();
            return;
        }
        // Clamped at the last entry. From -1 this goes to 0; with an empty list it yields -1,
        // which choose() ignores.
        choose(std::min(int(m_entries.size()) - 1, m_current + 1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        openMenu();
        return;
    default:
        break;
    }
    // Other keys, Space among them, take the base button path, whose click opens the menu.
    QAbstractButton::keyPressEvent(event);
}

void BookingChoiceField::enterEvent(QEnterEvent *event)
{
    // The hover flag drives the border colour and the fill in paintEvent.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BookingChoiceField::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace booking
