/*
 * Builds a horizontal row of selectable pills that scrolls sideways when it is wider than its
 * space. Each pill sits in a strip widget, and m_offset slides that strip left, with place()
 * clamping the offset and showing a fading EdgeCue at each end that has more pills. setItems
 * reuses the existing pills for new labels or counts, and only adds or drops pills when the list
 * length changes. A click reports the id of the item that is at that pill's index at that moment.
 */
#include "widgets/common/page_frame.h"
#include "widgets/common/page_frame_detail.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/key_button.h"
#include "widgets/common/marks.h"
#include "widgets/common/shadow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

// --- SubNav ---

namespace {

// A checkable button that paints its own capsule: an optional icon, the label, and a count badge
// when the count is above zero.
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
        // Skipping an unchanged item avoids a relayout on each reload of the same list.
        if (item == m_item && selected == m_selected)
            return;
        m_item = item;
        m_selected = selected;
        setText(item.label);
        apply();
        updateGeometry();
        update();
    }

    // Mirrors what paintEvent draws: a 17 px icon with a 6 px gap, and a 7 px gap before the
    // badge.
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
    // The selected pill uses a heavier weight, so its width changes with selection, which is why
    // set() calls updateGeometry.
    QFont labelFont() const { return theme::font(theme::TextStyle::bodyMedium, 0, m_selected ? 600 : 500); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        // The one-pixel inset keeps the 2 px focus pen inside the widget.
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
        // The keyboard focus ring takes precedence over the selected border.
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
        // The count is appended after a full-width comma, so a screen reader hears it with the
        // label.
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
    // Starts hidden; place() shows it only when there are pills past that end.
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
        // The gradient runs from clear at the inner side to the solid ground over the outer half,
        // so the cut-off pills fade out under the chevron.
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
        // Accepting the press keeps it from reaching the widgets underneath.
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
    // The cues read the canvas colour when they paint, so a theme change only needs a repaint.
    theme::whenThemeChanges(this, [this] {
        m_back->update();
        m_more->update();
        update();
    });
}

void SubNav::setItems(const QList<SubNavItem> &items, const QString &current)
{
    // An empty pill list always goes through so the first call builds the row.
    if (items == m_items && current == m_current && !m_pills.isEmpty())
        return;
    // Read before m_current is overwritten, so a refresh with the same selection leaves the scroll
    // where the user put it.
    const bool moved = current != m_current;
    m_items = items;
    m_current = current;
    rebuild();
    if (moved)
        showPill(pill(current));
}

// Pill x is in strip coordinates, the same space as m_offset. With a row 300 wide and a pill
// spanning 400..480, the offset becomes 480 + cue − 300. A pill at x 0 gets offset 0, with no cue
// margin because nothing lies before it.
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

// Each pill gets this filter in rebuild().
bool SubNav::eventFilter(QObject *watched, QEvent *event)
{
    // A pill reached with Tab scrolls into view.
    if (event->type() == QEvent::FocusIn)
        showPill(qobject_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}

// Pills follow the item order, so an item's index is its pill's index; value() gives null when no
// pill exists there.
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
            // Every pill in m_pills was created as a Pill below, so the cast holds.
            static_cast<Pill *>(m_pills[i])->set(item, item.id == m_current);
            continue;
        }
        auto *pill = new Pill(item, item.id == m_current, m_compact, m_strip);
        pill->installEventFilter(this);
        // The index is looked up at click time because a reused pill can stand for a different
        // item after setItems.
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
    // E.g. pills 900 wide in a row 300 wide keep the offset within 0..600.
    m_offset = std::clamp(m_offset, 0, std::max(0, total - width()));
    // The strip is at least as wide as the row, so a short list still fills it.
    m_strip->setGeometry(-m_offset, 0, std::max(total, width()), height());
    const int cue = theme::space::xxxl;
    // As high as the pills, which sit at the row's top.
    const int high = std::min(height(), sizeHint().height());
    m_back->setGeometry(0, 0, cue, high);
    m_more->setGeometry(width() - cue, 0, cue, high);
    // Each cue shows only when pills lie past its end.
    m_back->setVisible(m_offset > 0);
    m_more->setVisible(m_offset + width() < total);
    // The strip is placed after the cues were created, so raising keeps the cues on top.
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
    // Half the angle delta: one standard 120-unit notch scrolls 60 px, and a wheel turned up
    // (positive y) moves back.
    m_offset -= (d.x() ? d.x() : d.y()) / 2;
    place();
    event->accept();
}


} // namespace kit
