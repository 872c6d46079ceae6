/*
 * Edits a ScheduleDraft held by a core::ScheduleController: weekly rule sets, each with an
 * optional validity period and time ranges per weekday, and special days that are either closed or
 * have their own ranges. Every edit goes through change(), which asks the controller to update the
 * draft only when there is a controller and editing is allowed. The controller's changed signal
 * runs rebuild(), which keeps card views, matches them to rule sets by tag and to special days by
 * a date key, updates them in place and hands the draft to SchedulePreview. SchedulePreview
 * colours a month grid by what each day resolves to. Dialog callbacks hold a QPointer to the
 * editor and find their target by tag or date, not by list position.
 */
#include "widgets/booking/schedule_editor.h"

#include "widgets/booking/booking_month_grid.h"

#include "core/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/booking/booking_dialogs.h"
#include "widgets/booking/booking_status.h"
#include "widgets/booking/schedule_dialogs.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/menu.h"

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

constexpr int kChipHeight = 28;
constexpr int kChipRadius = 8;
// Side of the square hit box for a chip's cross, drawn at the chip's right end.
constexpr int kRemoveBox = 18;
// Width of the weekday label column. The day's issue text is indented by this plus the row spacing
// so that it lines up under the chips.
constexpr int kDayLabelWidth = 36;

// Wrapped small secondary text, used for the editor's explanatory paragraphs and the day sheet's
// text.
kit::Text *help(const QString &text)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    t->setWordWrap(true);
    return t;
}

// Keeps only the calendar date, for the date and range pickers, which work on QDate.
QDate toDate(const QDateTime &d)
{
    return d.date();
}

// Turns a picked QDate back into the draft's date form through models::calendarDate.
QDateTime fromDate(const QDate &d)
{
    return models::calendarDate(d.year(), d.month(), d.day());
}

// A range as a chip: a tap edits it, its cross removes it; an error outline
// when it takes part in the day's problem.
class RangeChip : public QWidget
{
public:
    RangeChip(const TimeRange &range, bool marked, std::function<void()> edit, std::function<void()> remove,
              QWidget *parent = nullptr)
        : QWidget(parent), m_range(range), m_marked(marked), m_edit(std::move(edit)), m_remove(std::move(remove))
    {
        setObjectName(u"scheduleRangeChip"_s);
        setAccessibleName(range.label());
        setCursor(Qt::PointingHandCursor);
        // The chip is fixed to its label's width so the flow layout wraps chips by their real
        // size. set() refits it when the label changes.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        // Label advance plus 20 px of padding, the cross box and a 4 px gap. For example, a label
        // 70 px wide gives 70 + 20 + 18 + 4 = 112 px by 28.
        return {int(QFontMetricsF(font()).horizontalAdvance(m_range.label())) + 20 + kRemoveBox + 4, kChipHeight};
    }
    QFont font() const
    {
        // The chip measures and paints with this style whatever font the widget itself carries, so
        // sizeHint and paintEvent agree.
        QFont f = theme::font(theme::TextStyle::bodyMedium);
        return f;
    }
    bool marked() const { return m_marked; }
    void set(const TimeRange &range, bool marked)
    {
        // Does nothing when range and marking are unchanged, so a rebuild that leaves this chip
        // alone costs no resize or repaint.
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
        // Inset by half of the 1.5 px pen so the outline is not clipped at the widget edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // A marked chip gets a thicker error outline; otherwise a thin border.
        p.setPen(m_marked ? QPen(s.error, 1.5) : QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(isEnabled() ? s.secondaryContainer : theme::AppTheme::tokens().fillMuted);
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
        p.setFont(font());
        p.setPen(isEnabled() ? s.onSecondaryContainer : s.onSurfaceVariant);
        // The text area stops before the cross, so a long label never runs under it.
        p.drawText(QRectF(10, 0, width() - 10 - kRemoveBox - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_range.label());
        const QRectF x = removeBox();
        p.setPen(QPen(s.onSurfaceVariant, 1.4));
        // The cross is drawn 5 px inside the 18 px box, an 8 px glyph.
        const QRectF c = x.adjusted(5, 5, -5, -5);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acts on release only when the pointer is still inside the chip, so a press dragged off
        // the chip does nothing. A disabled chip ignores clicks.
        if (!isEnabled() || e->button() != Qt::LeftButton || !rect().contains(e->pos()))
            return;
        // The cross's hit area is its box widened by 3 px on each side and 5 px above and below. A
        // click anywhere else on the chip edits the range.
        if (removeBox().adjusted(-3, -5, 3, 5).contains(e->pos()))
            m_remove();
        else
            m_edit();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto *h = static_cast<QHelpEvent *>(e);
            // The tooltip depends on where the pointer is and uses the same widened box as the
            // click test, so the hint matches what a click there would do.
            QToolTip::showText(h->globalPos(), removeBox().adjusted(-3, -5, 3, 5).contains(h->pos()) ? u"移除這段"_s
                                                                                                     : u"點擊修改"_s,
                               this);
            return true;
        }
        return QWidget::event(e);
    }

private:
    // Vertically centred, 5 px in from the right edge.
    QRectF removeBox() const { return {width() - kRemoveBox - 5.0, (height() - kRemoveBox) / 2.0, kRemoveBox, kRemoveBox}; }
    TimeRange m_range;
    bool m_marked;
    std::function<void()> m_edit;
    std::function<void()> m_remove;
};

// Gone from the screen now, deleted once the event that led here is over
// (it may have come from inside the widget).
void retire(QWidget *w)
{
    // Clearing the parent also takes the widget out of the parent's children, so findChildren and
    // the parent's own deletion no longer reach it before deleteLater runs.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

} // namespace

// One weekday of a rule set. Its switch and buttons live as long as the row,
// so an edit never takes the focus from them.
class ScheduleDayRowView : public QWidget
{
public:
    // set points at the owning ScheduleRuleSetView's m_index. Each lambda below dereferences it at
    // click time, so a row acts on its rule set's current position in the draft rather than the
    // position it had when it was built.
    ScheduleDayRowView(ScheduleEditor *editor, const qsizetype *set, int dow, QWidget *parent = nullptr)
        : QWidget(parent), m_editor(editor), m_set(set), m_dow(dow)
    {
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
        // Starts off; show() sets the real state from the day's ranges.
        m_toggle = new kit::ToggleSwitch(false);
        m_toggle->setObjectName(u"scheduleDaySwitch"_s);
        // clicked carries the switch's new checked state to toggleDay. The switch shows the draft
        // again on the next show(), which checks it exactly when the day has ranges.
        connect(m_toggle, &QAbstractButton::clicked, editor,
                [editor, set, dow](bool on) { editor->toggleDay(*set, dow, on); });
        h->addWidget(m_toggle, 0, Qt::AlignTop);
        m_chips = new QWidget;
        m_flow = new kit::FlowLayout(m_chips, 6, 6);
        // The add button is parented to the chips area and is re-added to the flow after the chips
        // on each show() of an open day.
        m_add = new kit::IconButton(kit::Icon::add, u"再加一段"_s, m_chips);
        m_add->setObjectName(u"scheduleAddRange"_s);
        connect(m_add, &QAbstractButton::clicked, editor, [editor, set, dow] { editor->addRange(*set, dow); });
        h->addWidget(m_chips, 1);
        // The copy button sits outside the flow, at the row's right end.
        m_copy = new kit::IconButton(kit::Icon::copy, u"套用到其他天"_s);
        m_copy->setObjectName(u"scheduleCopyDay"_s);
        connect(m_copy, &QAbstractButton::clicked, editor, [editor, set, dow] { editor->copyDay(*set, dow); });
        h->addWidget(m_copy, 0, Qt::AlignTop);
        m_column->addLayout(h);
    }

    void show(const QList<TimeRange> &ranges, bool editable)
    {
        // Skips all work when ranges and editability match the previous call. m_shown is empty
        // before the first call, so the first call always runs.
        if (m_shown && *m_shown == ranges && m_editable == editable)
            return;
        m_shown = ranges;
        m_editable = editable;
        // A day counts as open exactly when it has at least one range; there is no separate open
        // flag.
        const bool open = !ranges.isEmpty();
        m_toggle->setChecked(open);
        m_toggle->setToolTip(open ? u"開放（點擊改為不開放）"_s : u"不開放（點擊開放）"_s);
        m_toggle->setEnabled(editable);
        m_copy->setEnabled(editable);
        m_add->setEnabled(editable);
        // Chips by position: the i-th chip always edits the i-th range.
        while (m_chipList.size() > ranges.size())
            retire(m_chipList.takeLast());
        // A chip is marked when its range compares equal to one of the problem ranges, so two
        // equal ranges in one day are marked alike.
        const QList<TimeRange> marked = rules::problemRanges(ranges);
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            // A chip is made only when the list runs short. Its lambdas capture i by value, which
            // stays right because chips are only added or removed at the end of the list.
            if (i == m_chipList.size()) {
                // Copied into locals so the lambdas hold the editor, the shared index pointer and
                // the weekday rather than this row.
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
        // Empties the flow and refills it in list order. Deleting a layout item does not delete
        // its widget.
        while (QLayoutItem *item = m_flow->takeAt(0))
            delete item;
        if (open) {
            // delete on a null QPointer does nothing, and deleting the label sets the QPointer
            // back to null.
            delete m_off;
            for (RangeChip *chip : std::as_const(m_chipList)) {
                m_flow->addWidget(chip);
                chip->show();
            }
            m_flow->addWidget(m_add);
            m_add->show();
        } else {
            // The closed-day label is made on first need and kept while the day stays closed.
            if (!m_off)
                m_off = new kit::Text(u"不開放"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_chips);
            m_flow->addWidget(m_off);
            m_off->show();
            // A closed day has no add button; turning the switch on is how it opens.
            m_add->hide();
        }
        // rangeIssues gives an optional message. The issue label is made once and added under the
        // row, its text is replaced on later issues, and it is deleted when the issue goes away.
        const auto issue = models::rangeIssues(ranges);
        if (!issue) {
            delete m_issue;
        } else {
            if (!m_issue) {
                m_issue = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error);
                m_issue->setObjectName(u"scheduleDayIssue"_s);
                m_issue->setContentsMargins(kDayLabelWidth + theme::space::sm, 0, 0, 0);
                m_column->addWidget(m_issue);
            }
            m_issue->setText(*issue);
        }
    }

private:
    ScheduleEditor *m_editor;
    const qsizetype *m_set;
    int m_dow;
    std::optional<QList<TimeRange>> m_shown;
    bool m_editable = true;
    QVBoxLayout *m_column;
    kit::ToggleSwitch *m_toggle;
    QWidget *m_chips;
    kit::FlowLayout *m_flow;
    QList<RangeChip *> m_chipList;
    kit::IconButton *m_add;
    kit::IconButton *m_copy;
    QPointer<kit::Text> m_off;
    QPointer<kit::Text> m_issue;
};

// A rule set's card: header, warning and seven day rows, updated in place.
class ScheduleRuleSetView : public QWidget
{
public:
    // tag ties the card to one rule set across edits. The card's position in the draft, m_index,
    // is updated by each show().
    explicit ScheduleRuleSetView(ScheduleEditor *editor, quint64 tag) : m_tag(tag)
    {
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
        // Reads m_index at click time, so after sets are inserted or removed before it, the button
        // still acts on the set this card shows.
        connect(m_period, &QAbstractButton::clicked, editor, [editor, this] { editor->pickPeriod(m_index); });
        m_header->addWidget(m_period);
        m_header->addStretch(1);
        m_more = new kit::IconButton(kit::Icon::kbMore, u"更多"_s);
        m_more->setObjectName(u"scheduleRuleSetMenu"_s);
        connect(m_more, &QAbstractButton::clicked, editor, [editor, this] { openMenu(editor); });
        m_header->addWidget(m_more);
        m_column->addLayout(m_header);
        for (int dow = 0; dow <= 6; ++dow) {
            // Each day row gets a pointer to m_index, the same position the header's buttons read.
            m_days[std::size_t(dow)] = new ScheduleDayRowView(editor, &m_index, dow);
            m_column->addWidget(m_days[std::size_t(dow)]);
        }
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_card = new kit::AppCard(body, theme::insets(16, 12));
        m_card->setObjectName(u"scheduleRuleSetCard"_s);
        outer->addWidget(m_card);
    }

    quint64 tag() const { return m_tag; }

    // index must be valid in d.ruleSets. Titles are one-based, so index 0 shows as rule set 1.
    void show(qsizetype index, const ScheduleDraft &d, bool editable, const QDateTime &today)
    {
        m_index = index;
        const ScheduleRuleSet &set = d.ruleSets[index];
        m_title->setText(u"週期規則 "_s + QString::number(index + 1));
        // Bounded when either end is set; the period button's icon shows which.
        const bool bounded = set.validFrom || set.validTo;
        m_period->setText(periodText(set));
        m_period->setLeadingIcon(bounded ? kit::Icon::event : kit::Icon::eventRepeat);
        m_period->setEnabled(editable);
        m_more->setEnabled(editable);
        // Expired only when an end date exists and lies before today; a set without an end never
        // expires.
        const bool expired = set.validTo && *set.validTo < today;
        if (!expired) {
            delete m_expired;
        } else if (!m_expired) {
            m_expired = new kit::Text(u"已過期"_s, theme::TextStyle::labelSmall, theme::Role::error);
            m_expired->setObjectName(u"scheduleExpired"_s);
            // The expired label goes right after the period button. It is made once and deleted
            // when the set is no longer expired.
            m_header->insertWidget(m_header->indexOf(m_period) + 1, m_expired);
        }
        QString warning;
        // An end date before the start date takes precedence; the overlap check runs only when
        // that is not the case, so at most one warning shows.
        if (set.validFrom && set.validTo && *set.validTo < *set.validFrom) {
            warning = u"有效區間的結束日早於開始日，請重新設定。"_s;
        } else if (const QList<int> peers = rules::overlappingSets(d, index); !peers.isEmpty()) {
            QStringList numbers;
            for (int n : peers)
                numbers << QString::number(n);
            // The overlapping sets' numbers are shown as overlappingSets returns them, joined with
            // the ideographic comma.
            warning = u"與週期規則 "_s + numbers.join(u"、"_s) + u" 的期間重疊：重疊的日子兩組時段都會生效（合併）。"_s;
        }
        if (warning.isEmpty()) {
            delete m_warning;
        } else if (!m_warning) {
            m_warning = new kit::Callout(warning, kit::StatusTone::warning, kit::Icon::warning);
            m_warning->setObjectName(u"scheduleRuleSetWarning"_s);
            // Inserted at index 1 of the column, right under the header and above the day rows. An
            // existing callout only has its message replaced.
            m_column->insertWidget(1, m_warning);
        } else {
            m_warning->setMessage(warning);
        }
        // set.days and m_days are both indexed 0 to 6 by weekday.
        for (int dow = 0; dow <= 6; ++dow)
            m_days[std::size_t(dow)]->show(set.days[std::size_t(dow)], editable);
    }

private:
    void openMenu(ScheduleEditor *editor)
    {
        // Returns without a menu when there is no controller or m_index is past the end of the
        // draft's rule sets.
        if (!editor->controller() || m_index >= editor->controller()->draft().ruleSets.size())
            return;
        const ScheduleRuleSet &set = editor->controller()->draft().ruleSets[m_index];
        const bool bounded = set.validFrom || set.validTo;
        // A new menu is built on each click and deleted when it closes. Each action sends a value
        // string to menuAction, which turns it into an edit.
        auto *menu = new kit::Menu(m_more);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const auto item = [editor, menu, this](const QString &label, const QString &value) {
            QAction *a = menu->addAction(label);
            // The action reads m_index when triggered, not when the menu was built.
            QObject::connect(a, &QAction::triggered, editor, [editor, this, value] { editor->menuAction(m_index, value); });
            return a;
        };
        item(u"設定有效區間…"_s, u"period"_s);
        // Offered only when the set has at least one end date.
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
        // Pops up below the more button, aligned to its left edge.
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    }

    quint64 m_tag;
    qsizetype m_index = 0;
    kit::AppCard *m_card;
    QVBoxLayout *m_column;
    QHBoxLayout *m_header;
    kit::Text *m_title;
    kit::Button *m_period;
    kit::IconButton *m_more;
    QPointer<kit::Text> m_expired;
    QPointer<kit::Callout> m_warning;
    std::array<ScheduleDayRowView *, 7> m_days{};
};

// A special day's row, updated in place; its outline turns red while the day
// has a problem.
class ScheduleSpecialDayView : public QWidget
{
public:
    // key is the override's date text plus '#' and a per-date count from rebuild. Views are
    // matched to overrides by it.
    ScheduleSpecialDayView(ScheduleEditor *editor, const QString &key) : m_key(key)
    {
        auto *body = new QWidget;
        m_column = new QVBoxLayout(body);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(theme::space::xs);
        auto *h = new QHBoxLayout;
        h->setSpacing(theme::space::sm);
        // The date and the choice share a line where there is room and wrap
        // in a narrow window; "移除" keeps the end of the row.
        auto *lead = new QWidget;
        // A flow layout lets the date and the mode control wrap onto two lines in a narrow window.
        auto *leadFlow = new kit::FlowLayout(lead, theme::space::sm, theme::space::xs);
        m_date = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface);
        leadFlow->addWidget(m_date);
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
        m_editor = editor;
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        // The outline colour is computed on each paint from whether the issue label exists, so
        // show() only has to call update() on the card.
        m_card = new kit::AppCard(body, theme::insets(12, 10), {}, {}, [this] {
            return m_issue ? theme::AppTheme::scheme().error : theme::AppTheme::tokens().border;
        });
        m_card->setObjectName(u"scheduleSpecialRow"_s);
        outer->addWidget(m_card);
    }

    const QString &key() const { return m_key; }

    void show(qsizetype index, const models::ScheduleOverride &o, bool past, bool editable)
    {
        m_index = index;
        // A past day gets a suffix here and a faded card further down.
        m_date->setText(fmtDateWithWeekday(o.date) + (past ? u"・已過"_s : QString()));
        m_mode->setCurrent(o.closed ? u"closed"_s : u"custom"_s);
        m_mode->setEnabled(editable);
        m_remove->setEnabled(editable);
        m_add->setEnabled(editable);
        // A closed day hides the chips area. Its ranges list is treated as empty, so all its chips
        // are retired, and reopening the day builds fresh chips.
        m_chips->setVisible(!o.closed);
        const QList<TimeRange> ranges = o.closed ? QList<TimeRange>() : o.ranges;
        while (m_chipList.size() > ranges.size())
            retire(m_chipList.takeLast());
        const QList<TimeRange> marked = rules::problemRanges(ranges);
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            if (i == m_chipList.size()) {
                ScheduleEditor *editor = m_editor;
                // Unlike the weekly rows, these lambdas capture this and read m_index at click
                // time. i stays fixed because chips are only added or removed at the end.
                m_chipList << new RangeChip(
                    ranges[i], false, [editor, this, i] { editor->editSpecialRange(m_index, i); },
                    [editor, this, i] { editor->removeSpecialRange(m_index, i); }, m_chips);
            }
            m_chipList[i]->set(ranges[i], marked.contains(ranges[i]));
            m_chipList[i]->setEnabled(editable);
        }
        while (QLayoutItem *item = m_flow->takeAt(0))
            delete item;
        for (RangeChip *chip : std::as_const(m_chipList)) {
            m_flow->addWidget(chip);
            chip->show();
        }
        // The add button stays in the flow even on closed days; hiding the chips area hides it
        // with the chips.
        m_flow->addWidget(m_add);
        QString issue;
        // An open day with no ranges gets its own message before rangeIssues is consulted. A
        // closed day never has an issue.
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
        // Stored as a dynamic property on the card. The red outline itself comes from the colour
        // function given in the constructor.
        m_card->setProperty("hasIssue", !issue.isEmpty());
        m_card->update();
        // The opacity effect is only made or dropped when past changes. setGraphicsEffect takes
        // ownership and deletes the effect it replaces, including when it is passed null.
        if (past != bool(m_card->graphicsEffect())) {
            if (past) {
                auto *fade = new QGraphicsOpacityEffect(m_card);
                // Past special days are drawn at 60% opacity.
                fade->setOpacity(0.6);
                m_card->setGraphicsEffect(fade);
            } else {
                m_card->setGraphicsEffect(nullptr);
            }
        }
    }

private:
    QString m_key;
    qsizetype m_index = 0;
    ScheduleEditor *m_editor = nullptr;
    kit::AppCard *m_card;
    QVBoxLayout *m_column;
    kit::Text *m_date;
    kit::SegmentedControl *m_mode;
    kit::Button *m_remove;
    QWidget *m_chips;
    kit::FlowLayout *m_flow;
    QList<RangeChip *> m_chipList;
    kit::IconButton *m_add;
    QPointer<kit::Text> m_issue;
};


// A missing start reads as from today on and a missing end as open-ended. For example, with only
// an end date set the text is the from-today wording, a dash, then the end date.
QString periodText(const ScheduleRuleSet &set)
{
    if (!set.validFrom && !set.validTo)
        return u"不限期間（長期有效）"_s;
    return (set.validFrom ? fmtDateWithWeekday(*set.validFrom) : u"即日起"_s) + u" – "_s
           + (set.validTo ? fmtDateWithWeekday(*set.validTo) : u"不限"_s);
}

// Takes the day's kind and ranges from the draft's resolve() and joins the range labels with the
// ideographic comma. The closed case lists no ranges, and none leaves the switch and falls through
// to the no-rule text.
QString dayScheduleText(const ScheduleDraft &draft, const QDateTime &date)
{
    const auto [kind, ranges] = draft.resolve(date);
    QStringList labels;
    for (const TimeRange &r : ranges)
        labels << r.label();
    switch (kind) {
    case models::DayScheduleKind::weekly: return u"每週規則："_s + labels.join(u"、"_s);
    case models::DayScheduleKind::special: return u"特別日："_s + labels.join(u"、"_s);
    case models::DayScheduleKind::closed: return u"特別日：公休"_s;
    case models::DayScheduleKind::none: break;
    }
    return u"沒有可預約時段（沒有規則涵蓋這天）"_s;
}

// Builds the left column, with weekly rule sets above special days, and the preview beside it.
// setController then fills both through rebuild, and arrange picks the layout direction.
ScheduleEditor::ScheduleEditor(core::ScheduleController *controller, const Options &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setObjectName(u"scheduleEditor"_s);
    // The preview opens on the month that contains today.
    m_month = models::monthStartOf(today());
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(theme::space::xl);

    m_left = new QWidget(this);
    auto *left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(theme::space::md);
    left->addWidget(new kit::Text(u"每週時段"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    left->addWidget(help(u"設定每週固定開放的時間，一天可以有多段（例如午休前後）。需要「某段期間用不同時間」時，再新增一組週期規則並設定有效區間；同一天有多組生效時，時段會合併。"_s));
    auto *weekly = new QWidget(m_left);
    m_weekly = new QVBoxLayout(weekly);
    m_weekly->setContentsMargins(0, 0, 0, 0);
    m_weekly->setSpacing(theme::space::md);
    left->addWidget(weekly);
    m_addSet = new kit::Button(u"新增週期規則"_s, kit::Button::Variant::outlined, kit::Icon::add, m_left);
    m_addSet->setObjectName(u"scheduleAddRuleSet"_s);
    connect(m_addSet, &QAbstractButton::clicked, this, &ScheduleEditor::addRuleSet);
    left->addWidget(m_addSet, 0, Qt::AlignLeft);
    m_example = help(u"例如：平日規則 2026/12/01–12/31 只在 12 月生效，其餘日子依「不限期間」的規則。"_s);
    left->addWidget(m_example);
    left->addSpacing(theme::space::xl);
    left->addWidget(new kit::Text(u"特別日"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    left->addWidget(help(u"指定某一天公休，或當天改用其他時段（例如連假延長營業）。設定了特別日的那天會忽略每週時段。全店店休請到「營業時間與店休」。也可以直接點右側月曆上的日期。"_s));
    auto *special = new QWidget(m_left);
    m_special = new QVBoxLayout(special);
    m_special->setContentsMargins(0, 0, 0, 0);
    m_special->setSpacing(theme::space::sm);
    left->addWidget(special);
    auto *addSpecial = new kit::Button(u"新增特別日"_s, kit::Button::Variant::outlined, kit::Icon::add, m_left);
    addSpecial->setObjectName(u"scheduleAddSpecialDay"_s);
    connect(addSpecial, &QAbstractButton::clicked, this, &ScheduleEditor::addSpecialDay);
    left->addWidget(addSpecial, 0, Qt::AlignLeft);
    left->addStretch(1);

    m_preview = new SchedulePreview(m_options.previewTitle, m_options.emptyMeansUnlimited, this);
    // Month arrows only move m_month and redraw the preview; the cards are left alone.
    connect(m_preview, &SchedulePreview::monthStep, this, [this](int delta) { showMonth(models::addMonths(m_month, delta)); });
    connect(m_preview, &SchedulePreview::dayTapped, this, [this](const QDateTime &d) {
        // Tapping a day opens the day sheet only while editable.
        if (m_editable)
            openDaySheet(d);
    });
    m_columns->addWidget(m_left, 1);
    m_columns->addWidget(m_preview, 0, Qt::AlignTop);
    setController(controller);
    arrange();
}

void ScheduleEditor::setController(core::ScheduleController *controller)
{
    // Drops the old controller's connection first, so changes from it no longer rebuild this
    // editor.
    if (m_subscription)
        disconnect(m_subscription);
    m_controller = controller;
    if (controller)
        m_subscription = connect(controller, &core::ScheduleController::changed, this, &ScheduleEditor::rebuild);
    // Rebuilds at once. With a null controller this retires all cards.
    rebuild();
}

void ScheduleEditor::setEditable(bool editable)
{
    // Unchanged editability returns early to avoid a full rebuild.
    if (m_editable == editable)
        return;
    m_editable = editable;
    rebuild();
}

void ScheduleEditor::setToday(const QDateTime &today)
{
    // Pins today to the given date's day and jumps the preview to its month. Until this is called,
    // today() asks core::taipeiToday() on each use.
    m_today = models::dateOnly(today);
    m_month = models::monthStartOf(*m_today);
    rebuild();
}

QDateTime ScheduleEditor::today() const
{
    return m_today ? *m_today : core::taipeiToday();
}

void ScheduleEditor::showMonth(const QDateTime &month)
{
    // Only the preview depends on the shown month, so the cards are not rebuilt.
    m_month = models::monthStartOf(month);
    if (m_controller)
        m_preview->setState(m_controller->draft(), m_month, today());
}

void ScheduleEditor::change(const std::function<void(ScheduleDraft &)> &fn)
{
    // Nothing is changed without a controller or while read-only. The screen update comes through
    // the controller's changed signal, which is connected to rebuild.
    if (m_controller && m_editable)
        m_controller->update(fn);
}

void ScheduleEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ScheduleEditor::arrange()
{
    // From kTwoColumnsFrom wide up, the preview sits beside the lists at a fixed kPreviewWidth.
    // Below that it stacks under them, centred, at most kPreviewMaxNarrow wide.
    const bool wide = width() >= kTwoColumnsFrom;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_preview->setMaximumWidth(wide ? kPreviewWidth : kPreviewMaxNarrow);
    m_preview->setMinimumWidth(wide ? kPreviewWidth : 0);
    m_columns->setAlignment(m_preview, wide ? Qt::AlignTop : Qt::AlignHCenter);
}

void ScheduleEditor::rebuild()
{
    // Cards are kept and updated in place: a control in use keeps its focus
    // and the page its scroll position. Only cards of rule sets or special
    // days that came or went are made or dropped.
    if (!m_controller) {
        // Without a controller every card is retired and both view lists are emptied.
        for (auto *v : std::as_const(m_setViews))
            retire(v);
        for (auto *v : std::as_const(m_specialViews))
            retire(v);
        m_setViews.clear();
        m_specialViews.clear();
        return;
    }
    const ScheduleDraft &d = m_controller->draft();
    const QDateTime day = today();

    // The empty-weekly callout is made when the draft has no sets and retired once sets exist.
    // placeInOrder keeps it first in m_weekly.
    if (d.ruleSets.isEmpty() && !m_emptyWeekly) {
        m_emptyWeekly = new kit::Callout(
            m_options.emptyHint.value_or(u"還沒有每週時段。按下方「新增週期規則」開始設定（預設週一到週五 10:00–18:00）。"_s),
            kit::StatusTone::info, kit::Icon::info);
        m_weekly->insertWidget(0, m_emptyWeekly);
    } else if (!d.ruleSets.isEmpty() && m_emptyWeekly) {
        retire(m_emptyWeekly);
        m_emptyWeekly = nullptr;
    }
    QList<ScheduleRuleSetView *> sets;
    // Each rule set takes the card with its tag out of m_setViews, so cards left over afterwards
    // belong to removed sets. For example, deleting set 2 of 3 reuses the cards of sets 1 and 3,
    // and the latter is now shown at index 1.
    for (qsizetype i = 0; i < d.ruleSets.size(); ++i) {
        ScheduleRuleSetView *view = nullptr;
        for (qsizetype k = 0; k < m_setViews.size(); ++k) {
            if (m_setViews[k]->tag() == d.ruleSets[i].tag) {
                view = m_setViews.takeAt(k);
                break;
            }
        }
        if (!view)
            view = new ScheduleRuleSetView(this, d.ruleSets[i].tag);
        // show() runs for reused and new cards alike, and it also updates the position their
        // buttons read.
        view->show(i, d, m_editable, day);
        sets << view;
    }
    for (auto *v : std::as_const(m_setViews))
        retire(v);
    m_setViews = sets;
    placeInOrder(m_weekly, m_emptyWeekly, QList<QWidget *>(sets.begin(), sets.end()));
    // The button text changes once at least one set exists.
    m_addSet->setText(d.ruleSets.isEmpty() ? u"新增週期規則"_s : u"新增一組週期規則（指定期間）"_s);
    m_addSet->setEnabled(m_editable);
    // The period example is shown only when there is at least one set.
    m_example->setVisible(!d.ruleSets.isEmpty());

    if (d.overrides.isEmpty() && !m_noSpecial) {
        m_noSpecial = new kit::Text(u"沒有特別日"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
        m_special->insertWidget(0, m_noSpecial);
    } else if (!d.overrides.isEmpty() && m_noSpecial) {
        retire(m_noSpecial);
        m_noSpecial = nullptr;
    }
    QList<ScheduleSpecialDayView *> specials;
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < d.overrides.size(); ++i) {
        const models::ScheduleOverride &o = d.overrides[i];
        // Overrides have no tag, so the key is the date plus a running count per date. Two
        // overrides on one date get '#0' and '#1' in list order, and a card survives edits that
        // keep that order.
        const QString key = models::ymd(o.date) + u'#' + QString::number(seen[models::ymd(o.date)]++);
        ScheduleSpecialDayView *view = nullptr;
        for (qsizetype k = 0; k < m_specialViews.size(); ++k) {
            if (m_specialViews[k]->key() == key) {
                view = m_specialViews.takeAt(k);
                break;
            }
        }
        if (!view)
            view = new ScheduleSpecialDayView(this, key);
        // An override counts as past when its date is before today.
        view->show(i, o, o.date < day, m_editable);
        specials << view;
    }
    for (auto *v : std::as_const(m_specialViews))
        retire(v);
    m_specialViews = specials;
    placeInOrder(m_special, m_noSpecial, QList<QWidget *>(specials.begin(), specials.end()));
    // Found by object name, since the add-special button is not kept in a member.
    for (QWidget *w : m_left->findChildren<QWidget *>(u"scheduleAddSpecialDay"_s))
        w->setEnabled(m_editable);
    // The preview gets the whole draft on every rebuild, along with the kept month and today.
    m_preview->setState(d, m_month, day);
}

void ScheduleEditor::placeInOrder(QVBoxLayout *layout, QWidget *lead, const QList<QWidget *> &cards)
{
    // The wanted order is the lead widget, if any, then the cards.
    QList<QWidget *> wanted;
    if (lead)
        wanted << lead;
    wanted += cards;
    QList<QWidget *> now;
    for (int i = 0; i < layout->count(); ++i)
        now << layout->itemAt(i)->widget();
    // An unchanged order leaves the layout untouched. Otherwise every item is removed, which keeps
    // the widgets, and they are added back in order.
    if (now == wanted)
        return;
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    for (QWidget *w : std::as_const(wanted))
        layout->addWidget(w);
}

void ScheduleEditor::addRuleSet()
{
    const QDateTime t = today();
    // The new set is built by rules::newRuleSet from the current draft and today.
    change([t](ScheduleDraft &d) { d.ruleSets << rules::newRuleSet(d, t); });
}

void ScheduleEditor::toggleDay(qsizetype set, int dow, bool on)
{
    change([this, set, dow, on](ScheduleDraft &d) {
        // The bounds check runs inside the edit, against the draft being changed; m_memory.toggle
        // applies the switch to the set.
        if (set >= 0 && set < d.ruleSets.size())
            m_memory.toggle(d.ruleSets[set], dow, on);
    });
}

void ScheduleEditor::menuAction(qsizetype set, const QString &value)
{
    // Checked against the live draft first. Any value not named below goes to applyTemplate, which
    // covers weekday, everyday, split and clear from the menu.
    if (!m_controller || set < 0 || set >= m_controller->draft().ruleSets.size())
        return;
    if (value == "period"_L1) {
        pickPeriod(set);
    } else if (value == "unlimited"_L1) {
        // The comma operator resets both ends in one statement, leaving the set unbounded.
        change([set](ScheduleDraft &d) { d.ruleSets[set].validFrom.reset(), d.ruleSets[set].validTo.reset(); });
    } else if (value == "dup"_L1) {
        // The copy is inserted right after the original.
        change([set](ScheduleDraft &d) { d.ruleSets.insert(set + 1, d.ruleSets[set].clone()); });
    } else if (value == "delete"_L1) {
        change([set](ScheduleDraft &d) { d.ruleSets.removeAt(set); });
    } else {
        change([set, value](ScheduleDraft &d) { rules::applyTemplate(d.ruleSets[set], value); });
    }
}

void ScheduleEditor::pickPeriod(qsizetype set)
{
    if (!m_controller || !m_editable || set >= m_controller->draft().ruleSets.size())
        return;
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    // The picker preselects the current period only when both ends are set.
    const bool both = s.validFrom && s.validTo;
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    kit::DateRangeOptions o;
    o.help = u"這組規則的有效區間"_s;
    o.confirmLabel = u"套用"_s;
    const QDate day = toDate(today());
    // The picker spans 1 January of last year to 31 December three years ahead. For example, a
    // current year Y gives Y−1-01-01 to Y+3-12-31.
    o.first = QDate(day.year() - 1, 1, 1);
    o.last = QDate(day.year() + 3, 12, 31);
    o.today = day;
    if (both)
        o.initial = {toDate(*s.validFrom), toDate(*s.validTo)};
    // The result is applied by tag, so it lands on the right set even if sets moved while the
    // picker was open. A cancel, or an editor that is gone by then, does nothing. A picked range
    // always sets both ends.
    kit::pickDateRange(this, o, [self, tag](std::optional<kit::DateRange> range) {
        if (!self || !range)
            return;
        self->change([tag, from = fromDate(range->from), to = fromDate(range->to)](ScheduleDraft &d) {
            for (ScheduleRuleSet &r : d.ruleSets) {
                if (r.tag == tag) {
                    r.validFrom = from;
                    r.validTo = to;
                }
            }
        });
    });
}

void ScheduleEditor::addRange(qsizetype set, int dow)
{
    if (!m_controller || !m_editable)
        return;
    // The day's current ranges are passed to the dialog, and a proposed new range is made from
    // them.
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    const QList<TimeRange> list = s.days[std::size_t(dow)];
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, rules::proposeRange(list), u"新增時段"_s,
                        [self, tag, dow](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
                            // The answer is appended to that weekday of the set with this tag.
                            self->change([tag, dow, answer](ScheduleDraft &d) {
                                for (ScheduleRuleSet &r : d.ruleSets)
                                    if (r.tag == tag)
                                        r.days[std::size_t(dow)] << *answer;
                            });
                        },
                        list);
}

void ScheduleEditor::editRange(qsizetype set, int dow, qsizetype index)
{
    if (!m_controller || !m_editable)
        return;
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    QList<TimeRange> others = s.days[std::size_t(dow)];
    // The edited range is taken out of the copy, so the dialog gets it as its start value and the
    // rest of the day separately.
    const TimeRange current = others.takeAt(index);
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, current, u"修改時段"_s,
                        [self, tag, dow, index](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
                            // rules::applyRangeEdit puts the answer at the remembered index of the
                            // set found by tag.
                            self->change([tag, dow, index, answer](ScheduleDraft &d) {
                                for (ScheduleRuleSet &r : d.ruleSets)
                                    if (r.tag == tag)
                                        rules::applyRangeEdit(r.days[std::size_t(dow)], index, *answer);
                            });
                        },
                        others, true);
}

void ScheduleEditor::removeRange(qsizetype set, int dow, qsizetype index)
{
    // Works by position. A range index past the end of the day is ignored.
    change([set, dow, index](ScheduleDraft &d) {
        auto &day = d.ruleSets[set].days[std::size_t(dow)];
        if (index < day.size())
            day.removeAt(index);
    });
}

void ScheduleEditor::copyDay(qsizetype set, int dow)
{
    if (!m_controller || !m_editable)
        return;
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    const QList<TimeRange> source = s.days[std::size_t(dow)];
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    // Copies the day's ranges as they are when the dialog opens. A cancelled or empty choice does
    // nothing.
    showCopyDaysDialog(this, dow, source, [self, tag, source](std::optional<QList<int>> chosen) {
        if (!self || !chosen || chosen->isEmpty())
            return;
        // Each chosen day of the set with this tag gets the source ranges, replacing whatever it
        // had.
        self->change([tag, source, chosen](ScheduleDraft &d) {
            for (ScheduleRuleSet &r : d.ruleSets)
                if (r.tag == tag)
                    for (int day : *chosen)
                        r.days[std::size_t(day)] = source;
        });
        QStringList names;
        for (int day : *chosen)
            names << models::dowLabel(day);
        // The snack names the chosen days in the order the dialog returned them.
        showBookingSnack(self, u"已套用到 "_s + names.join(u"、"_s));
    });
}

void ScheduleEditor::addSpecialDay()
{
    if (!m_controller || !m_editable)
        return;
    QPointer<ScheduleEditor> self(this);
    const QDateTime t = today();
    kit::DatePickerOptions o;
    o.help = u"選擇特別日"_s;
    o.initial = t.date();
    o.today = t.date();
    // Same span as the period picker, opening on today.
    o.first = QDate(t.date().year() - 1, 1, 1);
    o.last = QDate(t.date().year() + 3, 12, 31);
    kit::pickDate(this, o, [self](std::optional<QDate> picked) {
        if (!self || !self->m_controller || !picked)
            return;
        const QDateTime date = fromDate(*picked);
        // Checked against the draft when the date comes back, not when the picker opened. A date
        // that already has a special day only gets a snack.
        if (self->m_controller->draft().overrideOn(date)) {
            showBookingSnack(self, fmtDateWithWeekday(date) + u" 已經是特別日，可直接在清單中修改"_s);
            return;
        }
        self->change([date](ScheduleDraft &d) { rules::addSpecialDay(d, date); });
    });
}

void ScheduleEditor::setSpecialClosed(qsizetype index, bool closed)
{
    change([index, closed](ScheduleDraft &d) {
        if (index >= d.overrides.size())
            return;
        auto &o = d.overrides[index];
        o.closed = closed;
        // Switching to custom with no ranges seeds one default range, so the day does not open on
        // the no-ranges issue.
        if (!closed && o.ranges.isEmpty())
            o.ranges = {TimeRange{600, 1080}};
    });
}

void ScheduleEditor::addSpecialRange(qsizetype index)
{
    if (!m_controller || !m_editable)
        return;
    const auto &o = m_controller->draft().overrides[index];
    const QDateTime date = o.date;
    const QList<TimeRange> list = o.ranges;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, rules::proposeRange(list), u"新增時段"_s,
                        [self, date](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
                            // Overrides have no tag, so the answer goes to the first override on
                            // the same day as the one the dialog was opened for.
                            self->change([date, answer](ScheduleDraft &d) {
                                for (auto &x : d.overrides)
                                    if (models::sameDay(x.date, date)) {
                                        x.ranges << *answer;
                                        break;
                                    }
                            });
                        },
                        list);
}

void ScheduleEditor::editSpecialRange(qsizetype index, qsizetype range)
{
    if (!m_controller || !m_editable)
        return;
    const auto &o = m_controller->draft().overrides[index];
    QList<TimeRange> others = o.ranges;
    // The edited range is taken out of the copy and the remaining ranges are passed to the dialog,
    // as in editRange.
    const TimeRange current = others.takeAt(range);
    const QDateTime date = o.date;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, current, u"修改時段"_s,
                        [self, date, range](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
                            // The edit is applied by date and remembered range index to the first
                            // override on that day.
                            self->change([date, range, answer](ScheduleDraft &d) {
                                for (auto &x : d.overrides)
                                    if (models::sameDay(x.date, date)) {
                                        rules::applyRangeEdit(x.ranges, range, *answer);
                                        break;
                                    }
                            });
                        },
                        others, true);
}

void ScheduleEditor::removeSpecialRange(qsizetype index, qsizetype range)
{
    change([index, range](ScheduleDraft &d) {
        // Both indexes are checked against the draft being edited.
        if (index < d.overrides.size() && range < d.overrides[index].ranges.size())
            d.overrides[index].ranges.removeAt(range);
    });
}

void ScheduleEditor::removeSpecialDay(qsizetype index)
{
    change([index](ScheduleDraft &d) {
        // Removes by position; an index past the end is ignored.
        if (index < d.overrides.size())
            d.overrides.removeAt(index);
    });
}

void ScheduleEditor::openDaySheet(const QDateTime &date)
{
    // The sheet shows what the day resolves to now. It offers closed and custom, and also remove
    // when the day already has an override.
    if (!m_controller)
        return;
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::sm);
    v->addWidget(help(dayScheduleText(m_controller->draft(), date)));
    auto *dialog = new kit::AppDialog(fmtDateWithWeekday(date), kit::Icon::event, body, {}, window());
    dialog->setObjectName(u"scheduleDaySheet"_s);
    // The dialog deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScheduleEditor> self(this);
    // Captures by reference only for use during this call; the click handlers copy what they need.
    const auto option = [&](const QString &title, const QString &subtitle, const QString &answer, kit::Icon icon) {
        auto *b = new kit::Button(title, kit::Button::Variant::outlined, icon);
        b->setObjectName(u"daySheet_"_s + answer);
        b->setFullWidth(true);
        // A subtitle appears both as the button's tooltip and as help text under it.
        if (!subtitle.isEmpty())
            b->setToolTip(kit::plainToolTip(subtitle));
        v->addWidget(b);
        if (!subtitle.isEmpty())
            v->addWidget(help(subtitle));
        // The dialog is the connection's context, so the handler goes away with the dialog. self
        // guards against the editor being gone when the click comes.
        connect(b, &QAbstractButton::clicked, dialog, [self, dialog, date, answer] {
            dialog->accept();
            if (self)
                self->dayAnswer(date, answer);
        });
    };
    option(u"這天公休"_s, u"只影響這一天，每週規則不變"_s, u"closed"_s, kit::Icon::block);
    option(u"這天改用其他時段"_s, QString(), u"custom"_s, kit::Icon::schedule);
    if (m_controller->draft().overrideOn(date))
        option(u"移除特別日"_s, u"恢復依每週規則"_s, u"remove"_s, kit::Icon::undo);
    dialog->setMaximumWidth(480);
    dialog->open();
}

void ScheduleEditor::dayAnswer(const QDateTime &date, const QString &answer)
{
    // Ignored without a controller or while read-only, since the sheet may be answered after
    // editing was turned off.
    if (!m_controller || !m_editable)
        return;
    if (answer == "closed"_L1) {
        change([date](ScheduleDraft &d) { rules::closeDay(d, date); });
    } else if (answer == "remove"_L1) {
        change([date](ScheduleDraft &d) { rules::removeSpecialDays(d, date); });
    } else if (answer == "custom"_L1) {
        // The custom day starts from rules::customBase. Its first range seeds the dialog, or a
        // default range when base is empty, and the rest are passed alongside it.
        const QList<TimeRange> base = rules::customBase(m_controller->draft(), date);
        QPointer<ScheduleEditor> self(this);
        showTimeRangeDialog(this, base.isEmpty() ? TimeRange{600, 1080} : base.first(), fmtMonthDayWithWeekday(date) + u" 的時段"_s,
                            [self, date, base](std::optional<TimeRange> r) {
                                if (!self || !r)
                                    return;
                                // setCustomDay receives the answer together with the whole base it
                                // was derived from.
                                self->change([date, r, base](ScheduleDraft &d) { rules::setCustomDay(d, date, *r, base); });
                            },
                            base.mid(1));
    }
}

// ---- preview

namespace {

// A day of the preview: its fill by what the day resolves to, today ringed.
class PreviewDay : public QAbstractButton
{
public:
    // day is the day-of-month number to draw. kind, unlimited and today choose the fill and the
    // ring.
    PreviewDay(int day, models::DayScheduleKind kind, bool unlimited, bool today)
        : m_day(day), m_kind(kind), m_unlimited(unlimited), m_today(today)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void set(models::DayScheduleKind kind, bool unlimited, bool today)
    {
        // No repaint when nothing changed, so setState can call this for every cell on each edit.
        if (kind == m_kind && unlimited == m_unlimited && today == m_today)
            return;
        m_kind = kind;
        m_unlimited = unlimited;
        m_today = today;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        QColor bg;
        QColor ink = s.onSurface;
        bool bold = false, strike = false;
        // unlimited overrides the kind. A none day leaves bg invalid, which paints no fill.
        if (m_unlimited) {
            bg = t.surfaceRaised;
        } else if (m_kind == models::DayScheduleKind::weekly) {
            bg = s.primaryContainer;
            ink = s.onPrimaryContainer;
            bold = true;
        } else if (m_kind == models::DayScheduleKind::special) {
            bg = s.tertiaryContainer;
            ink = s.onTertiaryContainer;
            bold = true;
        } else if (m_kind == models::DayScheduleKind::closed) {
            bg = theme::withAlpha(s.errorContainer, 0.6);
            ink = s.onErrorContainer;
            // A closed day has its number both bold and struck out.
            bold = strike = true;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF cell = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(bg.isValid() ? QBrush(bg) : Qt::NoBrush);
        p.drawRoundedRect(cell, 8, 8);
        // Keyboard focus and today both draw a ring; focus takes precedence for its colour.
        if (m_today || hasFocus()) {
            p.setPen(QPen(hasFocus() ? t.focusRing : s.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        QFont f = theme::font(theme::TextStyle::bodySmall);
        f.setBold(bold);
        f.setStrikeOut(strike);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(cell, Qt::AlignCenter, QString::number(m_day));
    }

private:
    int m_day;
    models::DayScheduleKind m_kind;
    bool m_unlimited;
    bool m_today;
};

class LegendSwatch : public QWidget
{
public:
    // A 10 px square whose colour is asked from the function at paint time, not stored.
    explicit LegendSwatch(theme::ColorFn color) : m_color(std::move(color)) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(m_color());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }

private:
    theme::ColorFn m_color;
};

} // namespace

SchedulePreview::SchedulePreview(const QString &title, bool emptyMeansUnlimited, QWidget *parent)
    : QWidget(parent), m_title(title), m_emptyMeansUnlimited(emptyMeansUnlimited)
{
    setObjectName(u"schedulePreview"_s);
    // A fixed vertical policy together with heightForWidth makes the preview take the height its
    // width needs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 12);
    v->setSpacing(theme::space::xs);
    v->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_summary->setWordWrap(true);
    v->addWidget(m_summary);
    // The grid asks dayCell for each day's widget, and its arrows emit monthStep. setState moves
    // it to the real month.
    m_grid = new BookingMonthGrid(
        models::calendarDate(2026, 1, 1), [this](const QDateTime &date) { return dayCell(date); },
        [this] { Q_EMIT monthStep(-1); }, [this] { Q_EMIT monthStep(1); }, kRowHeight, false, this);
    m_grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    v->addWidget(m_grid);
    m_legendHost = new QWidget(this);
    m_legendHost->setObjectName(u"schedulePreviewLegend"_s);
    // The flow layout is owned by m_legendHost, and setState fills it.
    new kit::FlowLayout(m_legendHost, 12, 4);
    v->addWidget(m_legendHost);
}

QWidget *SchedulePreview::dayCell(const QDateTime &date)
{
    // Reads m_draft, m_today and unlimited() as last set by setState. Each cell is recorded in
    // m_cells so that setState can update it in place.
    const bool open = unlimited();
    auto *cell = new PreviewDay(date.date().day(), m_draft.resolve(date).first, open, models::sameDay(date, m_today));
    cell->setToolTip(kit::plainToolTip(tooltipFor(date)));
    cell->setAccessibleName(tooltipFor(date));
    connect(cell, &QAbstractButton::clicked, this, [this, date] { Q_EMIT dayTapped(date); });
    m_cells << cell;
    return cell;
}

void SchedulePreview::setState(const ScheduleDraft &draft, const QDateTime &month, const QDateTime &today)
{
    m_draft = draft;
    m_month = models::monthStartOf(month);
    m_today = today;
    m_summary->setText(summary());
    const int days = models::monthEndOf(m_month).date().day();
    // Cells are reused only when the grid already shows this month, m_cells holds one per day (for
    // example, 31 for a 31-day month) and none has been deleted.
    const bool sameCells = m_grid->month() == m_month && m_cells.size() == days
                           && std::all_of(m_cells.begin(), m_cells.end(), [](const auto &c) { return !c.isNull(); });
    if (sameCells) {
        // An edit changes what the days resolve to, not the month: the cells stay.
        const bool open = unlimited();
        for (int d = 1; d <= days; ++d) {
            const QDateTime date = models::addDays(m_month, d - 1);
            auto *cell = static_cast<PreviewDay *>(m_cells[d - 1].data());
            // Cell d−1 is updated for day d, counting from the month's first day.
            cell->set(m_draft.resolve(date).first, open, models::sameDay(date, m_today));
            const QString tip = tooltipFor(date);
            // The tooltip and accessible name are set again only when the text differs.
            if (cell->toolTip() != tip) {
                cell->setToolTip(kit::plainToolTip(tip));
                cell->setAccessibleName(tip);
            }
        }
    } else {
        // Otherwise m_cells is emptied and the grid builds new cells, calling dayCell for each
        // day: through setMonth for a new month, through rebuildCells for the same one.
        m_cells.clear();
        if (m_grid->month() != m_month)
            m_grid->setMonth(m_month);
        else
            m_grid->rebuildCells();
    }
    const QStringList labels = legend();
    // The legend is rebuilt only when its labels change. Swatch i goes with label i, so the four
    // limited labels take primary, tertiary, faded error and muted colours in that order.
    if (labels != m_legendShown) {
        m_legendShown = labels;
        // Only direct children are deleted: the legend items, whose swatches and texts go with
        // them.
        qDeleteAll(m_legendHost->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        const QList<theme::ColorFn> swatches =
            unlimited() ? QList<theme::ColorFn>{[] { return theme::AppTheme::tokens().surfaceRaised; }}
                        : QList<theme::ColorFn>{[] { return theme::AppTheme::scheme().primaryContainer; },
                                                [] { return theme::AppTheme::scheme().tertiaryContainer; },
                                                [] { return theme::withAlpha(theme::AppTheme::scheme().errorContainer, 0.6); },
                                                [] { return theme::AppTheme::tokens().fillMuted; }};
        for (int i = 0; i < labels.size(); ++i) {
            auto *item = new QWidget(m_legendHost);
            auto *h = new QHBoxLayout(item);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            h->addWidget(new LegendSwatch(swatches.value(i)), 0, Qt::AlignVCenter);
            h->addWidget(new kit::Text(labels[i], theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant));
            m_legendHost->layout()->addWidget(item);
        }
    }
    // Invalidated so the new summary and legend heights are used by heightForWidth.
    layout()->invalidate();
    updateGeometry();
}

int SchedulePreview::heightForWidth(int width) const
{
    // A centred preview is asked with the whole row's width; it is never
    // wider than its maximum, and its summary and legend wrap at that.
    return layout()->totalHeightForWidth(std::min(width, maximumWidth()));
}

QSize SchedulePreview::sizeHint() const
{
    // As wide as it may be (300 beside the editor, up to 420 under it).
    const int w = std::min(maximumWidth(), ScheduleEditor::kPreviewMaxNarrow);
    return {w, heightForWidth(w)};
}

bool SchedulePreview::unlimited() const
{
    // Unlimited only when the editor treats an empty draft as no limit and the draft is in fact
    // empty.
    return m_emptyMeansUnlimited && m_draft.isEmpty();
}

QString SchedulePreview::summary() const
{
    if (unlimited())
        return u"目前沒有設定＝不限制。點日期可設為特別日（不含店休）。"_s;
    // The open-day count is for the shown month and comes from rules::openDays.
    return u"這個月有 "_s + QString::number(rules::openDays(m_draft, m_month)) + u" 天開放。點日期可設為特別日（不含店休）。"_s;
}

QString SchedulePreview::tooltipFor(const QDateTime &date) const
{
    return fmtMonthDayWithWeekday(date) + u"："_s + (unlimited() ? u"不限制"_s : dayScheduleText(m_draft, date));
}

QStringList SchedulePreview::legend() const
{
    if (unlimited())
        return {u"不限制（依資源與服務各自的時段）"_s};
    // The four labels follow the swatch order in setState. The last label's wording depends on
    // emptyMeansUnlimited.
    return {u"每週規則"_s, u"特別時段"_s, u"特別日公休"_s, m_emptyMeansUnlimited ? u"不開放"_s : u"未開放"_s};
}

void SchedulePreview::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(s.surface);
    // Draws the card's background and border under the child widgets.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
}

} // namespace booking
