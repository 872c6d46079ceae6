/*
 * Builds the dashboard's setup checklist card: a ring meter with a "done/total" label, a wrapped
 * line saying how many items are left, and a grid of clickable rows, one per item from
 * setupItems(). The constructor creates every row once and keys it by the item's key. setFacts
 * then marks each row done or open, hides rows that checklistOrder(view) leaves out, and hands the
 * rows it keeps to the RowGrid in that order. Each SetupRow paints itself and calls the card's go
 * callback with its target only while it is still open.
 */
#include "features/dashboard/dashboard_checklist.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/meters.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"
#include "features/dashboard/public/dashboard_layouts.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace dashboard {

namespace {

// Ring diameter and stroke width handed to the RingMeter; the ring text sits inside it.
constexpr int kRing = 48;
constexpr double kRingStroke = 5;
constexpr int kChip = 36;
constexpr int kPadX = theme::space::md;
// Only a preference: minimumSizeHint reports width 0, so the grid may squeeze rows and the painted
// text elides instead.
constexpr int kPreferredWidth = 320;

} // namespace

// --- SetupRow ---

SetupRow::SetupRow(const SetupItem &item, QWidget *parent) : QAbstractButton(parent), m_item(item)
{
    setObjectName(u"setupRow-"_s + item.key);
    setAccessibleName(item.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
    // Applies the open state's hand cursor and keyboard focus, so a row is usable before setFacts
    // has run.
    setDone(false);
}

void SetupRow::setDone(bool done)
{
    m_done = done;
    // Done rows lose the hand cursor and tab focus; they still emit clicked, but the handler in
    // the card ignores them.
    setCursor(done ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(done ? Qt::NoFocus : Qt::StrongFocus);
    update();
}

QString SetupRow::hint() const
{
    // A done row swaps its item hint for a fixed completed label.
    return m_done ? u"已完成"_s : m_item.hint;
}

QSize SetupRow::sizeHint() const
{
    return {kPreferredWidth, kHeight};
}

QSize SetupRow::minimumSizeHint() const
{
    return {0, kHeight};
}

void SetupRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SetupRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SetupRow::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel inset so the 1px border falls on whole pixels and is not clipped at the widget's
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.border, 1));
    // Hover and press fill only open rows; done rows stay transparent.
    p.setBrush(!m_done && (m_hovered || isDown()) ? t.hover : QColor(Qt::transparent));
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    if (hasFocus()) {
        p.setPen(QPen(t.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme::radius::control, theme::radius::control);
    }
    // Chip centred vertically: at the row's 64 height a 36 chip starts at (64 - 36) / 2 = 14.
    const QRectF chip(kPadX, (height() - kChip) / 2.0, kChip, kChip);
    if (m_done) {
        const kit::ToneColors tone = kit::toneColors(kit::StatusTone::success);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.fill);
        p.drawEllipse(chip);
        const double icon = theme::size::icon;
        kit::paintIcon(&p, QRectF(chip.center().x() - icon / 2, chip.center().y() - icon / 2, icon, icon), Icon::check,
                       tone.text);
    } else {
        const auto tint = t.groupColor(m_item.target);
        kit::IconChip::paint(&p, chip, m_item.icon, {tint.color, tint.soft}, false);
    }
    double x = chip.right() + theme::space::md;
    double right = width() - kPadX;
    // Open rows reserve the forward arrow at the right edge, plus a small gap, out of the text
    // width.
    if (!m_done) {
        const double arrow = theme::size::iconMedium;
        kit::paintIcon(&p, QRectF(right - arrow, (height() - arrow) / 2, arrow, arrow), Icon::arrowForward, s.primary);
        right -= arrow + theme::space::sm;
    }
    // Clamped at 0 so a very narrow row gives an empty text box rather than a negative width to
    // elide to.
    const double w = std::max(0.0, right - x);
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall);
    const QFont hintFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics tf(titleFont);
    const QFontMetrics hf(hintFont);
    // Title, gap and hint are treated as one block and centred vertically as a whole.
    const double total = tf.height() + theme::space::xxs + hf.height();
    const double top = (height() - total) / 2;
    p.setFont(titleFont);
    p.setPen(m_done ? t.textFaint : s.onSurface);
    p.drawText(QRectF(x, top, w, tf.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tf.elidedText(m_item.title, Qt::ElideRight, int(w)));
    p.setFont(hintFont);
    p.setPen(m_done ? t.textFaint : s.onSurfaceVariant);
    p.drawText(QRectF(x, top + tf.height() + theme::space::xxs, w, hf.height()), Qt::AlignLeft | Qt::AlignVCenter,
               hf.elidedText(hint(), Qt::ElideRight, int(w)));
}

// --- SetupChecklist ---

SetupChecklist::SetupChecklist(std::function<void(const QString &id)> go, QWidget *parent)
    : kit::AppCard(new QWidget, QMargins(theme::space::xl, theme::space::lgXl, theme::space::xl, theme::space::xl), {},
                   {}, {}, parent)
{
    setObjectName(u"setupChecklist"_s);
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(theme::space::mdLg);
    m_ringText = new kit::Text({}, theme::TextStyle::labelLarge, theme::Role::onSurface);
    m_ringText->setTextStyle(theme::TextStyle::labelLarge, 0, 700);
    m_ringText->setObjectName(u"checklistRingText"_s);
    m_ring = new kit::RingMeter(0, kRing, kRingStroke, std::nullopt, std::nullopt, m_ringText, child());
    m_ring->setColor([] { return theme::AppTheme::scheme().primary; });
    header->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(theme::space::xxs);
    titles->addWidget(new kit::Text(u"完成設定"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, child()));
    m_remaining = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, child());
    m_remaining->setWordWrap(true);
    m_remaining->setObjectName(u"checklistRemaining"_s);
    titles->addWidget(m_remaining);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(theme::space::lg);
    column->addWidget(new kit::Rule(0, child()));
    column->addSpacing(theme::space::lg);
    // One column below kChecklistTwoFrom, two from that width up; the second argument is ignored.
    m_grid = new RowGrid([](int width, int) { return width >= kChecklistTwoFrom ? 2 : 1; }, true, child());
    for (const SetupItem &item : setupItems()) {
        auto *row = new SetupRow(item, m_grid);
        // Checks done at click time, not at connect time, so a row marked done later stops
        // navigating.
        connect(row, &QAbstractButton::clicked, this, [row, go] {
            if (!row->done() && go)
                go(row->item().target);
        });
        m_rows.insert(item.key, row);
    }
    column->addWidget(m_grid);
}

void SetupChecklist::setFacts(const Facts &view)
{
    const int done = doneCount(view);
    const int total = int(view.size());
    // Example: 5 facts with 3 done gives 60%, "3/5" and 2 remaining; with no facts the ring shows
    // 0 instead of dividing by zero.
    m_ring->setPercent(total > 0 ? 100.0 * done / total : 0);
    m_ringText->setText(QString::number(done) + u"/"_s + QString::number(total));
    m_remaining->setText(u"還差 "_s + QString::number(total - done) + u" 項，全部完成後顧客就能在 LINE 上順利詢問與預約。"_s);
    m_order.clear();
    for (const SetupItem &item : checklistOrder(view)) {
        SetupRow *row = m_rows.value(item.key);
        // A key that view lacks reads as false, so its row shows as open.
        row->setDone(view.value(item.key));
        m_order.append(row);
    }
    QList<QWidget *> order;
    // Rows that checklistOrder did not return are hidden, so only the listed rows take space in
    // the grid.
    for (const SetupItem &item : setupItems()) {
        SetupRow *row = m_rows.value(item.key);
        row->setVisible(m_order.contains(row));
    }
    for (SetupRow *row : m_order)
        order.append(row);
    // The grid receives plain widget pointers in checklist order, which is also what shownRows
    // reports.
    m_grid->setOrder(order);
}

QString SetupChecklist::ringText() const
{
    return m_ringText->text();
}

QString SetupChecklist::remainingText() const
{
    return m_remaining->text();
}

QList<SetupRow *> SetupChecklist::shownRows() const
{
    return m_order;
}

} // namespace dashboard
