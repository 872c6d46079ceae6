/*
 * Builds the schedule editor's cards: RangeChip draws one time range with a remove cross,
 * ScheduleDayRowView lays out one weekday's switch, chips, add and copy buttons,
 * ScheduleRuleSetView stacks a header, an optional warning and seven day rows, and
 * ScheduleSpecialDayView shows one special day. The owner calls each view's show() again with the
 * current draft; show() updates the existing widgets and adds or retires only chips and the
 * optional labels. No control edits the draft itself: each one calls back into ScheduleEditor with
 * a rule-set or special-day index. That index is read when the click happens, through m_index or a
 * pointer to it, so a card that moved to another position still addresses its own entry.
 */
#include "features/booking/hours/schedule_cards.h"

#include "features/booking/hours/public/schedule_editor.h"

#include "features/booking/kit/booking_month_grid.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/hours/schedule_dialogs.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/menu.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::ScheduleDraft;
using models::ScheduleRuleSet;
using models::TimeRange;
namespace rules = core::schedule;

namespace booking {

namespace {

// Sizes in pixels for a chip's height, corner radius and the square of its remove cross.
// kDayLabelWidth also indents a day row's issue line.
constexpr int kChipHeight = 28;
constexpr int kChipRadius = 8;
constexpr int kRemoveBox = 18;
constexpr int kDayLabelWidth = 36;

} // namespace

// Gone from the screen now, deleted once the event that led here is over
// (it may have come from inside the widget).
void retireWidget(QWidget *w)
{
    // Hiding first makes the widget vanish at once. Dropping the parent takes it out of its
    // parent's children. deleteLater waits until control is back in the event loop, so a chip
    // whose own click led here is not destroyed while its handler still runs.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// A range as a chip: a tap edits it, its cross removes it; an error outline
// when it takes part in the day's problem.
class RangeChip : public QWidget
{
public:
    // Both callbacks are stored as given and run from mouseReleaseEvent. The size is fixed to the
    // label, so the flow layout gives every chip exactly its own width.
    RangeChip(const TimeRange &range, bool marked, std::function<void()> edit, std::function<void()> remove,
              QWidget *parent = nullptr)
        : QWidget(parent), m_range(range), m_marked(marked), m_edit(std::move(edit)), m_remove(std::move(remove))
    {
        setObjectName(u"scheduleRangeChip"_s);
        setAccessibleName(range.label());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        // The width is the label's advance plus 10 px of padding on each side, the 18 px cross box
        // and a 4 px gap. An 80 px label therefore gives 80 + 20 + 18 + 4 = 122 px wide by 28 px
        // high.
        return {int(QFontMetricsF(font()).horizontalAdvance(m_range.label())) + 20 + kRemoveBox + 4, kChipHeight};
    }
    QFont font() const
    {
        QFont f = theme::font(theme::TextStyle::bodyMedium);
        return f;
    }
    bool marked() const { return m_marked; }
    // Returns early when neither the range nor the mark changed, so show() can call it on every
    // chip without repainting. A new range may have a label of a different width, so the size is
    // fixed again.
    void set(const TimeRange &range, bool marked)
    {
        if (range == m_range && marked == m_marked)
            return;
        m_range = range;
        m_marked = marked;
        setAccessibleName(range.label());
        setFixedSize(sizeHint());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 0.75 px inset keeps the 1.5 px error pen, half of which falls outside the path,
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(m_marked ? QPen(s.error, 1.5) : QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(isEnabled() ? s.secondaryContainer : theme::AppTheme::tokens().fillMuted);
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
        p.setFont(font());
        p.setPen(isEnabled() ? s.onSecondaryContainer : s.onSurfaceVariant);
        // The text starts 10 px in and stops before the cross box and its 4 px gap, so a long
        // label never runs under the cross.
        p.drawText(QRectF(10, 0, width() - 10 - kRemoveBox - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_range.label());
        const QRectF x = removeBox();
        p.setPen(QPen(s.onSurfaceVariant, 1.4));
        // The cross is inset 5 px on each side, which leaves an 8 px cross inside the 18 px box.
        const QRectF c = x.adjusted(5, 5, -5, -5);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the chip does nothing, so pressing and dragging off the chip cancels
        // the tap. Disabled chips and buttons other than the left one are ignored as well.
        if (!isEnabled() || e->button() != Qt::LeftButton || !rect().contains(e->pos()))
            return;
        // The hit area reaches 3 px beyond the drawn box sideways and 5 px up and down, so the
        // small cross is easier to hit. The tooltip uses the same rectangle, so the hint always
        // matches what a click would do.
        if (removeBox().adjusted(-3, -5, 3, 5).contains(e->pos()))
            m_remove();
        else
            m_edit();
    }
    bool event(QEvent *e) override
    {
        // The tooltip is chosen from the pointer's position when the event arrives. Returning true
        // stops Qt's default tooltip handling.
        if (e->type() == QEvent::ToolTip) {
            auto *h = static_cast<QHelpEvent *>(e);
            QToolTip::showText(h->globalPos(), removeBox().adjusted(-3, -5, 3, 5).contains(h->pos()) ? u"移除這段"_s
                                                                                                     : u"點擊修改"_s,
                               this);
            return true;
        }
        return QWidget::event(e);
    }

private:
    // The box is an 18 px square sitting 5 px from the right edge and centred vertically. In a 28
    // px chip it starts at y = 5.
    QRectF removeBox() const { return {width() - kRemoveBox - 5.0, (height() - kRemoveBox) / 2.0, kRemoveBox, kRemoveBox}; }
    TimeRange m_range;
    bool m_marked;
    std::function<void()> m_edit;
    std::function<void()> m_remove;
};

// Either end may be missing on its own. A missing start reads "即日起" and a missing end reads "不限";
// only when both are missing is the whole text the unlimited phrase.
QString periodText(const ScheduleRuleSet &set)
{
    if (!set.validFrom && !set.validTo)
        return u"不限期間（長期有效）"_s;
    return (set.validFrom ? fmtDateWithWeekday(*set.validFrom) : u"即日起"_s) + u" – "_s
           + (set.validTo ? fmtDateWithWeekday(*set.validTo) : u"不限"_s);
}

// ---- ScheduleDayRowView

ScheduleDayRowView::ScheduleDayRowView(ScheduleEditor *editor, const qsizetype *set, int dow, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_set(set), m_dow(dow)
{
    // The object name carries the weekday, from 0 to 6, so each row can be found by name.
    setObjectName(u"scheduleDayRow%1"_s.arg(dow));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 2, 0, 2);
    m_column->setSpacing(2);
    auto *h = new QHBoxLayout;
    h->setSpacing(theme::space::sm);
    auto *label = new kit::Text(models::dowLabel(dow), theme::TextStyle::bodyMedium,
                                dow == 0 || dow == 6 ? theme::Role::error : theme::Role::onSurface);
    label->setFixedWidth(kDayLabelWidth);
    h->addWidget(label, 0, Qt::AlignTop);
    m_toggle = new kit::ToggleSwitch(false);
    m_toggle->setObjectName(u"scheduleDaySwitch"_s);
    // The set argument points at the owning card's m_index, and the lambda dereferences it on each
    // click. If the card later shows another index, the switch follows it.
    connect(m_toggle, &QAbstractButton::clicked, editor,
            [editor, set, dow](bool on) { editor->toggleDay(*set, dow, on); });
    h->addWidget(m_toggle, 0, Qt::AlignTop);
    m_chips = new QWidget;
    m_flow = new kit::FlowLayout(m_chips, 6, 6);
    // The add button is parented to the chip area so that it can sit in the same flow layout,
    // after the last chip.
    m_add = new kit::IconButton(kit::Icon::add, u"再加一段"_s, m_chips);
    m_add->setObjectName(u"scheduleAddRange"_s);
    connect(m_add, &QAbstractButton::clicked, editor, [editor, set, dow] { editor->addRange(*set, dow); });
    h->addWidget(m_chips, 1);
    m_copy = new kit::IconButton(kit::Icon::copy, u"套用到其他天"_s);
    m_copy->setObjectName(u"scheduleCopyDay"_s);
    connect(m_copy, &QAbstractButton::clicked, editor, [editor, set, dow] { editor->copyDay(*set, dow); });
    h->addWidget(m_copy, 0, Qt::AlignTop);
    m_column->addLayout(h);
}

// m_shown is empty until the first call, so the first call always runs. After that, an identical
// range list with the same editable flag changes nothing.
void ScheduleDayRowView::show(const QList<TimeRange> &ranges, bool editable)
{
    if (m_shown && *m_shown == ranges && m_editable == editable)
        return;
    m_shown = ranges;
    m_editable = editable;
    // An empty range list is what "closed" means for a day: the switch is off and the row shows
    // "不開放" in place of chips.
    const bool open = !ranges.isEmpty();
    m_toggle->setChecked(open);
    m_toggle->setToolTip(open ? u"開放（點擊改為不開放）"_s : u"不開放（點擊開放）"_s);
    m_toggle->setEnabled(editable);
    m_copy->setEnabled(editable);
    m_add->setEnabled(editable);
    // Chips by position: the i-th chip always edits the i-th range.
    while (m_chipList.size() > ranges.size())
        retireWidget(m_chipList.takeLast());
    // Every chip whose range compares equal to a marked range gets the error outline. The check is
    // by value, not by position.
    const QList<TimeRange> marked = rules::problemRanges(ranges);
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        // A chip is created only when the list is shorter than the ranges. Its lambdas capture
        // position i by value and read the set index through the pointer, so the i-th chip always
        // sends i.
        if (i == m_chipList.size()) {
            ScheduleEditor *editor = m_editor;
            const qsizetype *set = m_set;
            const int dow = m_dow;
            m_chipList << new RangeChip(
                ranges[i], false, [editor, set, dow, i] { editor->editRange(*set, dow, i); },
                [editor, set, dow, i] { editor->removeRange(*set, dow, i); }, m_chips);
        }
        m_chipList[i]->set(ranges[i], marked.contains(ranges[i]));
        m_chipList[i]->setEnabled(editable);
    }
    // Only the layout items are deleted here; the widgets stay children of m_chips. They are then
    // put back in list order, so the flow always matches m_chipList.
    while (QLayoutItem *item = m_flow->takeAt(0))
        delete item;
    if (open) {
        // m_off is a QPointer, so deleting it when it is already null does nothing, and it reads
        // null afterwards. The next close creates the label again.
        delete m_off;
        for (RangeChip *chip : std::as_const(m_chipList)) {
            m_flow->addWidget(chip);
            chip->show();
        }
        m_flow->addWidget(m_add);
        m_add->show();
    } else {
        // The label is made only once per closed spell and is reused when show() runs again with
        // no ranges.
        if (!m_off)
            m_off = new kit::Text(u"不開放"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_chips);
        m_flow->addWidget(m_off);
        m_off->show();
        m_add->hide();
    }
    // rangeIssues gives a message only when the day has a problem. The issue line is appended
    // under the row on first need; after that only its text changes.
    const auto issue = models::rangeIssues(ranges);
    if (!issue) {
        delete m_issue;
    } else {
        if (!m_issue) {
            m_issue = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error);
            m_issue->setObjectName(u"scheduleDayIssue"_s);
            // The left margin equals the day label's width plus the row spacing, so the message
            // starts under the switch rather than under the weekday name.
            m_issue->setContentsMargins(kDayLabelWidth + theme::space::sm, 0, 0, 0);
            m_column->addWidget(m_issue);
        }
        m_issue->setText(*issue);
    }
}

// ---- ScheduleRuleSetView

ScheduleRuleSetView::ScheduleRuleSetView(ScheduleEditor *editor, quint64 tag)
    : m_tag(tag)
{
    // The tag is kept exactly as given. The index is unknown until show() is called, so it starts
    // at 0.
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::xs);
    m_header = new QHBoxLayout;
    m_header->setSpacing(theme::space::sm);
    m_title = new kit::Text(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface);
    m_header->addWidget(m_title);
    m_period = new kit::Button(QString(), kit::Button::Variant::outlined, kit::Icon::eventRepeat);
    m_period->setObjectName(u"schedulePeriod"_s);
    m_period->setToolTip(u"設定有效區間"_s);
    // pickPeriod receives m_index as it is at click time, not at construction.
    connect(m_period, &QAbstractButton::clicked, editor, [editor, this] { editor->pickPeriod(m_index); });
    m_header->addWidget(m_period);
    m_header->addStretch(1);
    m_more = new kit::IconButton(kit::Icon::kbMore, u"更多"_s);
    m_more->setObjectName(u"scheduleRuleSetMenu"_s);
    connect(m_more, &QAbstractButton::clicked, editor, [editor, this] { openMenu(editor); });
    m_header->addWidget(m_more);
    m_column->addLayout(m_header);
    for (int dow = 0; dow <= 6; ++dow) {
        // Each row gets the address of m_index. The rows are children of this view and never
        // outlive it.
        m_days[std::size_t(dow)] = new ScheduleDayRowView(editor, &m_index, dow);
        m_column->addWidget(m_days[std::size_t(dow)]);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new kit::AppCard(body, theme::insets(16, 12));
    m_card->setObjectName(u"scheduleRuleSetCard"_s);
    outer->addWidget(m_card);
}

// Indexes d.ruleSets directly, so the index must be within range. The header, the warning and all
// seven rows are refreshed from that one set.
void ScheduleRuleSetView::show(qsizetype index, const ScheduleDraft &d, bool editable, const QDateTime &today)
{
    m_index = index;
    const ScheduleRuleSet &set = d.ruleSets[index];
    // The title counts from 1, so index 0 reads "週期規則 1".
    m_title->setText(u"週期規則 "_s + QString::number(index + 1));
    const bool bounded = set.validFrom || set.validTo;
    m_period->setText(periodText(set));
    m_period->setLeadingIcon(bounded ? kit::Icon::event : kit::Icon::eventRepeat);
    m_period->setEnabled(editable);
    m_more->setEnabled(editable);
    // Only an end strictly before today counts as expired; a set that ends today is still current.
    const bool expired = set.validTo && *set.validTo < today;
    if (!expired) {
        delete m_expired;
    } else if (!m_expired) {
        m_expired = new kit::Text(u"已過期"_s, theme::TextStyle::labelSmall, theme::Role::error);
        m_expired->setObjectName(u"scheduleExpired"_s);
        m_header->insertWidget(m_header->indexOf(m_period) + 1, m_expired);
    }
    QString warning;
    // A reversed period outranks an overlap, so at most one message is shown. For example, an end
    // before the start hides any overlap warning.
    if (set.validFrom && set.validTo && *set.validTo < *set.validFrom) {
        warning = u"有效區間的結束日早於開始日，請重新設定。"_s;
    } else if (const QList<int> peers = rules::overlappingSets(d, index); !peers.isEmpty()) {
        QStringList numbers;
        for (int n : peers)
            numbers << QString::number(n);
        warning = u"與週期規則 "_s + numbers.join(u"、"_s) + u" 的期間重疊：重疊的日子兩組時段都會生效（合併）。"_s;
    }
    if (warning.isEmpty()) {
        delete m_warning;
    } else if (!m_warning) {
        m_warning = new kit::Callout(warning, kit::StatusTone::warning, kit::Icon::warning);
        m_warning->setObjectName(u"scheduleRuleSetWarning"_s);
        // Position 1 places the callout directly under the header and above the seven day rows.
        m_column->insertWidget(1, m_warning);
    } else {
        m_warning->setMessage(warning);
    }
    for (int dow = 0; dow <= 6; ++dow)
        m_days[std::size_t(dow)]->show(set.days[std::size_t(dow)], editable);
}

void ScheduleRuleSetView::openMenu(ScheduleEditor *editor)
{
    // The menu is not opened when there is no controller, or when m_index no longer names a set in
    // the draft.
    if (!editor->controller() || m_index >= editor->controller()->draft().ruleSets.size())
        return;
    const ScheduleRuleSet &set = editor->controller()->draft().ruleSets[m_index];
    const bool bounded = set.validFrom || set.validTo;
    auto *menu = new kit::Menu(m_more);
    // A fresh menu is built on every click, so "改為不限期間" appears only while the set is bounded.
    // WA_DeleteOnClose frees each popup when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each action sends its value string, together with m_index read when the action fires, to
    // menuAction. That method decides what each value does.
    const auto item = [editor, menu, this](const QString &label, const QString &value) {
        QAction *a = menu->addAction(label);
        QObject::connect(a, &QAction::triggered, editor, [editor, this, value] { editor->menuAction(m_index, value); });
        return a;
    };
    item(u"設定有效區間…"_s, u"period"_s);
    if (bounded)
        item(u"改為不限期間"_s, u"unlimited"_s);
    menu->addSeparator();
    item(u"範本：週一～五 10:00–20:00"_s, u"weekday"_s);
    item(u"範本：每天 10:00–20:00"_s, u"everyday"_s);
    item(u"範本：週一～六 午休（10–12、13–18）"_s, u"split"_s);
    item(u"全部清空"_s, u"clear"_s);
    menu->addSeparator();
    item(u"複製這組"_s, u"dup"_s);
    kit::setDanger(item(u"刪除這組"_s, u"delete"_s));
    // The menu opens at the bottom-left corner of the "更多" button.
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

// ---- ScheduleSpecialDayView

ScheduleSpecialDayView::ScheduleSpecialDayView(ScheduleEditor *editor, const QString &key)
    : m_key(key)
{
    // The key is kept as given. The index is set by show().
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::xs);
    auto *h = new QHBoxLayout;
    h->setSpacing(theme::space::sm);
    // The date and the choice share a line where there is room and wrap
    // in a narrow window; "移除" keeps the end of the row.
    auto *lead = new QWidget;
    auto *leadFlow = new kit::FlowLayout(lead, theme::space::sm, theme::space::xs);
    m_date = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface);
    leadFlow->addWidget(m_date);
    // The two segment ids are "closed" and "custom". Any change calls setSpecialClosed with true
    // only for "closed".
    m_mode = new kit::SegmentedControl({{u"closed"_s, u"公休"_s, std::nullopt, {}},
                                        {u"custom"_s, u"自訂時段"_s, std::nullopt, {}}},
                                       u"closed"_s);
    m_mode->setObjectName(u"specialMode"_s);
    connect(m_mode, &kit::SegmentedControl::changed, editor,
            [editor, this](const QString &id) { editor->setSpecialClosed(m_index, id == "closed"_L1); });
    leadFlow->addWidget(m_mode);
    h->addWidget(lead, 1);
    m_remove = new kit::Button(u"移除"_s, kit::Button::Variant::text);
    m_remove->setObjectName(u"specialRemove"_s);
    m_remove->setAccent([] { return theme::AppTheme::scheme().error; });
    connect(m_remove, &QAbstractButton::clicked, editor, [editor, this] { editor->removeSpecialDay(m_index); });
    h->addWidget(m_remove);
    m_column->addLayout(h);
    m_chips = new QWidget;
    m_flow = new kit::FlowLayout(m_chips, 6, 6);
    m_add = new kit::IconButton(kit::Icon::add, u"再加一段"_s, m_chips);
    connect(m_add, &QAbstractButton::clicked, editor, [editor, this] { editor->addSpecialRange(m_index); });
    m_column->addWidget(m_chips);
    // show() builds its chip lambdas from m_editor, so it has to be set before show() runs.
    m_editor = editor;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The border colour is asked for at paint time. It is red exactly while the issue label
    // exists, which is why show() calls update() on the card.
    m_card = new kit::AppCard(body, theme::insets(12, 10), {}, {}, [this] {
        return m_issue ? theme::AppTheme::scheme().error : theme::AppTheme::tokens().border;
    });
    m_card->setObjectName(u"scheduleSpecialRow"_s);
    outer->addWidget(m_card);
}

void ScheduleSpecialDayView::show(qsizetype index, const models::ScheduleOverride &o, bool past, bool editable)
{
    m_index = index;
    // A past day keeps its date and gets "・已過" appended.
    m_date->setText(fmtDateWithWeekday(o.date) + (past ? u"・已過"_s : QString()));
    m_mode->setCurrent(o.closed ? u"closed"_s : u"custom"_s);
    m_mode->setEnabled(editable);
    m_remove->setEnabled(editable);
    m_add->setEnabled(editable);
    // A closed day hides its chip area. Its ranges count as empty, so any existing chips are
    // retired even though the override may still hold ranges.
    m_chips->setVisible(!o.closed);
    const QList<TimeRange> ranges = o.closed ? QList<TimeRange>() : o.ranges;
    while (m_chipList.size() > ranges.size())
        retireWidget(m_chipList.takeLast());
    const QList<TimeRange> marked = rules::problemRanges(ranges);
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        if (i == m_chipList.size()) {
            ScheduleEditor *editor = m_editor;
            m_chipList << new RangeChip(
                ranges[i], false, [editor, this, i] { editor->editSpecialRange(m_index, i); },
                [editor, this, i] { editor->removeSpecialRange(m_index, i); }, m_chips);
        }
        m_chipList[i]->set(ranges[i], marked.contains(ranges[i]));
        m_chipList[i]->setEnabled(editable);
    }
    while (QLayoutItem *item = m_flow->takeAt(0))
        delete item;
    // Unlike a day row, the add button is always put back. Whether it is seen depends only on
    // whether the chip area is visible.
    for (RangeChip *chip : std::as_const(m_chipList)) {
        m_flow->addWidget(chip);
        chip->show();
    }
    m_flow->addWidget(m_add);
    QString issue;
    // An open day with no ranges is a problem of its own; otherwise rangeIssues decides. A closed
    // day never has an issue.
    if (!o.closed && o.ranges.isEmpty())
        issue = u"請新增時段，或改為公休"_s;
    else if (!o.closed)
        issue = models::rangeIssues(o.ranges).value_or(QString());
    if (issue.isEmpty()) {
        delete m_issue;
    } else {
        if (!m_issue) {
            m_issue = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error);
            m_issue->setObjectName(u"specialIssue"_s);
            m_column->addWidget(m_issue);
        }
        m_issue->setText(issue);
    }
    m_card->setProperty("hasIssue", !issue.isEmpty());
    m_card->update();
    // The effect changes only when "past" disagrees with whether an effect is present, so repeated
    // calls do not replace it. Passing nullptr to setGraphicsEffect deletes the existing effect.
    if (past != bool(m_card->graphicsEffect())) {
        if (past) {
            auto *fade = new QGraphicsOpacityEffect(m_card);
            fade->setOpacity(0.6);
            m_card->setGraphicsEffect(fade);
        } else {
            m_card->setGraphicsEffect(nullptr);
        }
    }
}

} // namespace booking
