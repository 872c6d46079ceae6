/*
 * Builds pill-shaped toggle chips and a wrapping row of them. Each ChoiceChip sizes itself from
 * its label, an optional icon or tick, an optional colour dot and an optional count, and paints
 * those left to right with the same spacing that sizeHint adds up. ChoiceChips keeps m_choices and
 * m_chips in parallel, index for index, so a chip's id is found by position. It makes one chip per
 * choice, keeps single mode to one chosen chip on click, and emits selectionChanged only when a
 * click changes the checked ids, compared against m_last.
 */
#include "widgets/common/choice_chips.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/flow_layout.h"

#include <QPainter>

namespace kit {

namespace {

// Padding inside each end of the pill, counted twice in sizeHint.
constexpr int kPadX = 12;
constexpr int kIcon = 16;
constexpr int kGap = 6;
constexpr int kDot = 10;

// One font for both sizeHint and paintEvent, so measured and painted widths agree.
QFont chipFont()
{
    return theme::font(theme::TextStyle::labelLarge);
}

} // namespace

ChoiceChip::ChoiceChip(const QString &label, std::optional<qint64> count, std::optional<Icon> icon, QWidget *parent)
    : QAbstractButton(parent), m_count(count), m_icon(icon)
{
    setText(label);
    // Checkable, so a click toggles the chip and isChecked drives both its look and its width.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed size means the chip is always its sizeHint, so every change that alters the width must
    // call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

void ChoiceChip::setCount(std::optional<qint64> count)
{
    // An equal count skips the relayout and repaint.
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

void ChoiceChip::setShowsTick(bool shows)
{
    // Unlike the other setters this does not compare first, so every call relayouts; the width
    // changes only while the chip is checked.
    m_showsTick = shows;
    updateGeometry();
    update();
}

void ChoiceChip::setDot(const std::optional<QColor> &dot)
{
    if (dot == m_dot)
        return;
    m_dot = dot;
    updateGeometry();
    update();
}

QString ChoiceChip::countText() const
{
    // No count gives an empty string; a count shows as plain decimal digits, e.g. 1200 as "1200".
    return m_count ? QString::number(*m_count) : QString();
}

// Worked: a 40-pixel label with an icon and count "7" (8 pixels) gives 24 + 40 + (16 + 6) + (6 +
// 8) = 100 wide.
QSize ChoiceChip::sizeHint() const
{
    const QFontMetrics fm(chipFont());
    int w = 2 * kPadX + fm.horizontalAdvance(text());
    // One slot serves the icon or the tick, since the tick replaces the icon; so checking widens a
    // chip that has no icon by 22 pixels.
    if (m_icon || (isChecked() && m_showsTick))
        w += kIcon + kGap;
    if (m_dot)
        w += kDot + kGap;
    if (m_count)
        w += kGap + fm.horizontalAdvance(countText());
    // Height is always kHeight (32), whatever the font.
    return {w, kHeight};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset half a pixel so the 1-pixel border falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    // A checked chip is tinted with the primary colour at 22% alpha in dark themes and 12% in
    // light ones; hover only changes an unchecked chip.
    QColor fill = on ? theme::withAlpha(s.primary, t.dark ? 0.22 : 0.12) : s.surface;
    if (!on && (underMouse() || isDown()) && isEnabled())
        fill = t.hover;
    p.setPen(QPen(on ? theme::withAlpha(s.primary, 0.5) : t.border, 1));
    p.setBrush(fill);
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(t.focusRing, 1.5));
        p.setBrush(Qt::NoBrush);
        // The focus ring sits 1 pixel inside the border and shows for any focus reason.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    QColor ink = on ? s.primary : s.onSurfaceVariant;
    // Disabled overrides both the checked and unchecked ink.
    if (!isEnabled())
        ink = theme::withAlpha(s.onSurface, 0.38);
    double x = kPadX;
    // A chosen chip shows a tick in place of its icon.
    const bool tick = on && m_showsTick;
    if (tick || m_icon) {
        paintIcon(&p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), tick ? Icon::check : *m_icon, ink);
        x += kIcon + kGap;
    }
    if (m_dot) {
        // The colour names the record, so a chosen chip keeps it beside its tick.
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? *m_dot : theme::withAlpha(*m_dot, 0.38));
        p.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
        x += kDot + kGap;
    }
    p.setFont(chipFont());
    const QFontMetrics fm(p.font());
    p.setPen(ink);
    // The text rect is one pixel wider than the advance so rounding does not clip the last glyph.
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(text()) + 1, height()), Qt::AlignVCenter, text());
    if (m_count) {
        // The count starts kGap after the label, matching the gap sizeHint adds.
        x += fm.horizontalAdvance(text()) + kGap;
        // The count uses the label's ink at 75% alpha.
        p.setPen(theme::withAlpha(ink, 0.75));
        p.drawText(QRectF(x, 0, fm.horizontalAdvance(countText()) + 1, height()), Qt::AlignVCenter, countText());
    }
}

ChoiceChips::ChoiceChips(const QList<Choice> &choices, const QStringList &initial, Mode mode, QWidget *parent)
    : QWidget(parent), m_choices(choices), m_mode(mode)
{
    auto *flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Choice &c : choices) {
        auto *chip = new ChoiceChip(c.label, c.count, c.icon, this);
        chip->setObjectName(c.id);
        chip->setDot(c.dot);
        // Chips are checked by id; ids in the initial list that match no choice are ignored.
        chip->setChecked(initial.contains(c.id));
        flow->addWidget(chip);
        m_chips.append(chip);
        // Runs after QAbstractButton has already toggled the clicked chip.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            if (m_mode == Mode::single) {
                // A single choice cannot be cleared by tapping it again.
                for (ChoiceChip *other : std::as_const(m_chips))
                    other->setChecked(other == chip);
            }
            // Checking or unchecking can add or drop the tick slot and change a chip's width, and
            // in single mode other chips may have been unchecked, so every chip relayouts.
            for (ChoiceChip *each : std::as_const(m_chips))
                each->updateGeometry();
            const QStringList now = this->selected();
            // A click that leaves the same ids, such as tapping the chosen chip in single mode,
            // emits nothing.
            if (now == m_last)
                return;
            m_last = now;
            Q_EMIT selectionChanged(now);
        });
    }
    // The baseline the first click is compared against.
    m_last = this->selected();
}

QStringList ChoiceChips::selected() const
{
    QStringList ids;
    // Ids come out in choice order, not in the order they were clicked.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        if (m_chips.at(i)->isChecked())
            ids.append(m_choices.at(i).id);
    return ids;
}

void ChoiceChips::setSelected(const QStringList &ids)
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // setChecked does not emit clicked, so the click handler does not run and relayout is done
        // here instead.
        m_chips.at(i)->setChecked(ids.contains(m_choices.at(i).id));
        m_chips.at(i)->updateGeometry();
    }
    // Storing this selection as m_last means a later click is compared against it, and setSelected
    // itself never emits.
    m_last = selected();
}

void ChoiceChips::setCount(const QString &id, std::optional<qint64> count)
{
    // An id that matches no choice changes nothing.
    if (ChoiceChip *c = chip(id))
        c->setCount(count);
}

ChoiceChip *ChoiceChips::chip(const QString &id) const
{
    // If ids repeat, the first matching choice wins; null when none matches.
    for (qsizetype i = 0; i < m_choices.size(); ++i)
        if (m_choices.at(i).id == id)
            return m_chips.at(i);
    return nullptr;
}

} // namespace kit
