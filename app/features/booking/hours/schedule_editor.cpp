/*
 * Builds the schedule editor: a left column of weekly rule-set cards and special-day cards, and a
 * month preview beside or below it. Every edit is a function on the ScheduleDraft that change()
 * hands to the controller, and only while a controller is set and the editor is editable. The
 * controller's changed signal then calls rebuild(), which matches existing cards to the draft and
 * refreshes the preview. Dialog-driven edits remember a rule set's tag or an override's date
 * instead of its index, and hold a QPointer to the editor, because the draft or the editor can
 * change while the dialog is open.
 */
#include "features/booking/hours/public/schedule_editor.h"

#include "features/booking/kit/booking_month_grid.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/hours/schedule_cards.h"
#include "features/booking/hours/schedule_dialogs.h"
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

// Drops the time part; it is paired with fromDate to move between the draft's QDateTime days and
// the QDate values the pickers use.
QDate toDate(const QDateTime &d)
{
    return d.date();
}

// Rebuilds a draft-style day through models::calendarDate from the year, month and day, so a
// picked date matches the form the draft's dates are kept in.
QDateTime fromDate(const QDate &d)
{
    return models::calendarDate(d.year(), d.month(), d.day());
}

} // namespace

ScheduleEditor::ScheduleEditor(core::ScheduleController *controller, const Options &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setObjectName(u"scheduleEditor"_s);
    // The preview starts on the month of today(); setToday moves it again.
    m_month = models::monthStartOf(today());
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(theme::space::xl);

    m_left = new QWidget(this);
    auto *left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(theme::space::md);
    left->addWidget(new kit::Text(u"每週時段"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    left->addWidget(mutedText(u"設定每週固定開放的時間，一天可以有多段（例如午休前後）。需要「某段期間用不同時間」時，再新增一組週期規則並設定有效區間；同一天有多組生效時，時段會合併。"_s));
    auto *weekly = new QWidget(m_left);
    m_weekly = new QVBoxLayout(weekly);
    m_weekly->setContentsMargins(0, 0, 0, 0);
    m_weekly->setSpacing(theme::space::md);
    left->addWidget(weekly);
    m_addSet = new kit::Button(u"新增週期規則"_s, kit::Button::Variant::outlined, kit::Icon::add, m_left);
    m_addSet->setObjectName(u"scheduleAddRuleSet"_s);
    connect(m_addSet, &QAbstractButton::clicked, this, &ScheduleEditor::addRuleSet);
    left->addWidget(m_addSet, 0, Qt::AlignLeft);
    m_example = mutedText(u"例如：平日規則 2026/12/01–12/31 只在 12 月生效，其餘日子依「不限期間」的規則。"_s);
    left->addWidget(m_example);
    left->addSpacing(theme::space::xl);
    left->addWidget(new kit::Text(u"特別日"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    left->addWidget(mutedText(u"指定某一天公休，或當天改用其他時段（例如連假延長營業）。設定了特別日的那天會忽略每週時段。全店店休請到「營業時間與店休」。也可以直接點右側月曆上的日期。"_s));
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
    // A step of -1 from any month shows the month before it. showMonth repaints only the preview;
    // the cards are not rebuilt.
    connect(m_preview, &SchedulePreview::monthStep, this, [this](int delta) { showMonth(models::addMonths(m_month, delta)); });
    connect(m_preview, &SchedulePreview::dayTapped, this, [this](const QDateTime &d) {
        // Taps on the calendar do nothing in read-only mode.
        if (m_editable)
            openDaySheet(d);
    });
    m_columns->addWidget(m_left, 1);
    m_columns->addWidget(m_preview, 0, Qt::AlignTop);
    // setController calls rebuild, which uses m_preview, so the preview has to exist before this
    // call. arrange then sets the starting direction from the current width.
    setController(controller);
    arrange();
}

void ScheduleEditor::setController(core::ScheduleController *controller)
{
    // Cuts the old subscription first, so a controller that was swapped out no longer rebuilds
    // this editor. Passing the same controller again still leaves exactly one connection.
    if (m_subscription)
        disconnect(m_subscription);
    m_controller = controller;
    if (controller)
        m_subscription = connect(controller, &core::ScheduleController::changed, this, &ScheduleEditor::rebuild);
    // Runs even for a null controller; rebuild then retires every card.
    rebuild();
}

void ScheduleEditor::setEditable(bool editable)
{
    // Skips the rebuild when nothing changes.
    if (m_editable == editable)
        return;
    m_editable = editable;
    rebuild();
}

void ScheduleEditor::setToday(const QDateTime &today)
{
    // Stored as a date only. The shown month jumps to the new today, so any month the user had
    // paged to is dropped.
    m_today = models::dateOnly(today);
    m_month = models::monthStartOf(*m_today);
    rebuild();
}

QDateTime ScheduleEditor::today() const
{
    // Without a set value, the current day comes from core::taipeiToday() on each call.
    return m_today ? *m_today : core::taipeiToday();
}

void ScheduleEditor::showMonth(const QDateTime &month)
{
    m_month = models::monthStartOf(month);
    // The month is remembered even without a controller, but the preview is only refreshed when
    // there is a draft to show.
    if (m_controller)
        m_preview->setState(m_controller->draft(), m_month, today());
}

void ScheduleEditor::change(const std::function<void(ScheduleDraft &)> &fn)
{
    // All edits pass through here, so a read-only editor or one with no controller ignores them
    // silently.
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
    // At kTwoColumnsFrom or wider the preview sits beside the cards at a fixed kPreviewWidth and
    // is top-aligned. Narrower, it drops below, is capped at kPreviewMaxNarrow and is centred.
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
        // With no controller there is no draft to match cards against, so every card is retired.
        for (auto *v : std::as_const(m_setViews))
            retireWidget(v);
        for (auto *v : std::as_const(m_specialViews))
            retireWidget(v);
        m_setViews.clear();
        m_specialViews.clear();
        return;
    }
    const ScheduleDraft &d = m_controller->draft();
    const QDateTime day = today();

    // The empty-state callout is created once and put at the top of the weekly list. It is retired
    // as soon as a rule set exists.
    if (d.ruleSets.isEmpty() && !m_emptyWeekly) {
        m_emptyWeekly = new kit::Callout(
            m_options.emptyHint.value_or(u"還沒有每週時段。按下方「新增週期規則」開始設定（預設週一到週五 10:00–18:00）。"_s),
            kit::StatusTone::info, kit::Icon::info);
        m_weekly->insertWidget(0, m_emptyWeekly);
    } else if (!d.ruleSets.isEmpty() && m_emptyWeekly) {
        retireWidget(m_emptyWeekly);
        m_emptyWeekly = nullptr;
    }
    QList<ScheduleRuleSetView *> sets;
    // Cards are matched by tag, not position. A matched card is taken out of m_setViews so it
    // cannot match twice, and whatever is left after the loop belongs to sets that are gone. For
    // example, cards A,B,C against a draft of C,A reuse C and A in that order and retire B.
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
        // The card gets its current index, which its controls pass back to the index-based methods
        // below.
        view->show(i, d, m_editable, day);
        sets << view;
    }
    for (auto *v : std::as_const(m_setViews))
        retireWidget(v);
    m_setViews = sets;
    // Reorders the layout only when the card order actually differs.
    placeInOrder(m_weekly, m_emptyWeekly, QList<QWidget *>(sets.begin(), sets.end()));
    m_addSet->setText(d.ruleSets.isEmpty() ? u"新增週期規則"_s : u"新增一組週期規則（指定期間）"_s);
    m_addSet->setEnabled(m_editable);
    m_example->setVisible(!d.ruleSets.isEmpty());

    if (d.overrides.isEmpty() && !m_noSpecial) {
        m_noSpecial = new kit::Text(u"沒有特別日"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
        m_special->insertWidget(0, m_noSpecial);
    } else if (!d.overrides.isEmpty() && m_noSpecial) {
        retireWidget(m_noSpecial);
        m_noSpecial = nullptr;
    }
    QList<ScheduleSpecialDayView *> specials;
    // Counts how many overrides share each date, so that two overrides on one day still get
    // distinct card keys.
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < d.overrides.size(); ++i) {
        const models::ScheduleOverride &o = d.overrides[i];
        // The key is the date's ymd text plus its occurrence number on that date. Dates D, E, D
        // give D#0, E#0, D#1, so a card keeps its key while other dates are added or removed.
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
        // Special days before today are flagged as past.
        view->show(i, o, o.date < day, m_editable);
        specials << view;
    }
    for (auto *v : std::as_const(m_specialViews))
        retireWidget(v);
    m_specialViews = specials;
    placeInOrder(m_special, m_noSpecial, QList<QWidget *>(specials.begin(), specials.end()));
    // The add-special-day button is not kept as a member, so it is found again by its object name
    // to follow the editable state.
    for (QWidget *w : m_left->findChildren<QWidget *>(u"scheduleAddSpecialDay"_s))
        w->setEnabled(m_editable);
    m_preview->setState(d, m_month, day);
}

void ScheduleEditor::placeInOrder(QVBoxLayout *layout, QWidget *lead, const QList<QWidget *> &cards)
{
    // The wanted order is the empty-state widget, when present, followed by the cards. If the
    // layout already holds exactly that list, it is left alone and no relayout happens.
    QList<QWidget *> wanted;
    if (lead)
        wanted << lead;
    wanted += cards;
    QList<QWidget *> now;
    for (int i = 0; i < layout->count(); ++i)
        now << layout->itemAt(i)->widget();
    if (now == wanted)
        return;
    // Deleting the layout items only frees the wrappers; the widgets stay alive and are added back
    // in the wanted order.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    for (QWidget *w : std::as_const(wanted))
        layout->addWidget(w);
}

void ScheduleEditor::addRuleSet()
{
    // Today is taken once, outside the edit, and handed to newRuleSet together with the draft.
    const QDateTime t = today();
    change([t](ScheduleDraft &d) { d.ruleSets << rules::newRuleSet(d, t); });
}

void ScheduleEditor::toggleDay(qsizetype set, int dow, bool on)
{
    change([this, set, dow, on](ScheduleDraft &d) {
        // The index is checked inside the edit, against the draft as it is when the change runs.
        if (set >= 0 && set < d.ruleSets.size())
            m_memory.toggle(d.ruleSets[set], dow, on);
    });
}

void ScheduleEditor::menuAction(qsizetype set, const QString &value)
{
    // A value not listed below is taken as a template name and passed to applyTemplate.
    if (!m_controller || set < 0 || set >= m_controller->draft().ruleSets.size())
        return;
    if (value == "period"_L1) {
        pickPeriod(set);
    } else if (value == "unlimited"_L1) {
        // The comma operator clears both bounds, which makes the set apply with no time limit.
        change([set](ScheduleDraft &d) { d.ruleSets[set].validFrom.reset(), d.ruleSets[set].validTo.reset(); });
    } else if (value == "dup"_L1) {
        // The clone is inserted right after its source.
        change([set](ScheduleDraft &d) { d.ruleSets.insert(set + 1, d.ruleSets[set].clone()); });
    } else if (value == "delete"_L1) {
        change([set](ScheduleDraft &d) { d.ruleSets.removeAt(set); });
    } else {
        change([set, value](ScheduleDraft &d) { rules::applyTemplate(d.ruleSets[set], value); });
    }
}

void ScheduleEditor::pickPeriod(qsizetype set)
{
    // Also stops when the editor has become read-only since the menu was shown.
    if (!m_controller || !m_editable || set >= m_controller->draft().ruleSets.size())
        return;
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    // The picker is pre-filled only when both bounds are set; a set with only one bound opens with
    // no initial range.
    const bool both = s.validFrom && s.validTo;
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    kit::DateRangeOptions o;
    o.help = u"這組規則的有效區間"_s;
    o.confirmLabel = u"套用"_s;
    const QDate day = toDate(today());
    // The range runs from January 1 of the year before today to December 31 three years ahead, so
    // in year Y it covers Y−1 through Y+3.
    o.first = QDate(day.year() - 1, 1, 1);
    o.last = QDate(day.year() + 3, 12, 31);
    o.today = day;
    if (both)
        o.initial = {toDate(*s.validFrom), toDate(*s.validTo)};
    // The result is written by tag, so a set that was moved while the picker was open still gets
    // it. A removed set, a dismissed picker or a destroyed editor changes nothing.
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
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    // The day's ranges are copied, so the dialog keeps this snapshot: proposeRange suggests the
    // new range from it, and it is passed as the other ranges.
    const QList<TimeRange> list = s.days[std::size_t(dow)];
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, rules::proposeRange(list), u"新增時段"_s,
                        [self, tag, dow](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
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
    // The edited range is taken out, so only the remaining ranges go to the dialog as others.
    const TimeRange current = others.takeAt(index);
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, current, u"修改時段"_s,
                        [self, tag, dow, index](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
                            // The dialog is opened with deletion allowed, so the answer may be the
                            // delete marker. Both that and a normal edit are passed with the old
                            // index to applyRangeEdit.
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
    change([set, dow, index](ScheduleDraft &d) {
        auto &day = d.ruleSets[set].days[std::size_t(dow)];
        // Only the range index is bounds-checked here; set and dow are used as given.
        if (index < day.size())
            day.removeAt(index);
    });
}

void ScheduleEditor::copyDay(qsizetype set, int dow)
{
    if (!m_controller || !m_editable)
        return;
    const ScheduleRuleSet &s = m_controller->draft().ruleSets[set];
    // The source ranges are copied when the dialog opens and written to each chosen weekday at
    // commit, replacing that weekday's ranges.
    const QList<TimeRange> source = s.days[std::size_t(dow)];
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    showCopyDaysDialog(this, dow, source, [self, tag, source](std::optional<QList<int>> chosen) {
        // An empty selection is treated like a dismissal, so no edit is made and no snack is
        // shown.
        if (!self || !chosen || chosen->isEmpty())
            return;
        self->change([tag, source, chosen](ScheduleDraft &d) {
            for (ScheduleRuleSet &r : d.ruleSets)
                if (r.tag == tag)
                    for (int day : *chosen)
                        r.days[std::size_t(day)] = source;
        });
        QStringList names;
        for (int day : *chosen)
            names << models::dowLabel(day);
        // Weekday names appear in the order they were chosen, joined with 、.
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
    o.first = QDate(t.date().year() - 1, 1, 1);
    o.last = QDate(t.date().year() + 3, 12, 31);
    kit::pickDate(this, o, [self](std::optional<QDate> picked) {
        if (!self || !self->m_controller || !picked)
            return;
        const QDateTime date = fromDate(*picked);
        // A date that already has an override is not added twice; the user is told to edit it in
        // the list.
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
        // Reopening a day that has no ranges gives it a single TimeRange{600, 1080}, so it is
        // never open with nothing set.
        if (!closed && o.ranges.isEmpty())
            o.ranges = {TimeRange{600, 1080}};
    });
}

void ScheduleEditor::addSpecialRange(qsizetype index)
{
    if (!m_controller || !m_editable)
        return;
    // The date is captured instead of the index; at commit the first override on that same day
    // receives the range.
    const auto &o = m_controller->draft().overrides[index];
    const QDateTime date = o.date;
    const QList<TimeRange> list = o.ranges;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, rules::proposeRange(list), u"新增時段"_s,
                        [self, date](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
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
    // The edited range is removed from the copy, so the dialog checks against the other ranges
    // only.
    const TimeRange current = others.takeAt(range);
    const QDateTime date = o.date;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, current, u"修改時段"_s,
                        [self, date, range](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
                            // Looks the override up by date and stops at the first match, so with
                            // two overrides on one day only the first is edited.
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
        // Both indexes are checked against the draft at the time the change runs.
        if (index < d.overrides.size() && range < d.overrides[index].ranges.size())
            d.overrides[index].ranges.removeAt(range);
    });
}

void ScheduleEditor::removeSpecialDay(qsizetype index)
{
    change([index](ScheduleDraft &d) {
        if (index < d.overrides.size())
            d.overrides.removeAt(index);
    });
}

void ScheduleEditor::openDaySheet(const QDateTime &date)
{
    if (!m_controller)
        return;
    // The body and its buttons are built right away. The option lambda captures by reference only
    // while openDaySheet runs, and each click handler copies what it needs.
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::sm);
    v->addWidget(mutedText(dayScheduleText(m_controller->draft(), date)));
    auto *dialog = new kit::AppDialog(fmtDateWithWeekday(date), kit::Icon::event, body, {}, window());
    dialog->setObjectName(u"scheduleDaySheet"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScheduleEditor> self(this);
    const auto option = [&](const QString &title, const QString &subtitle, const QString &answer, kit::Icon icon) {
        auto *b = new kit::Button(title, kit::Button::Variant::outlined, icon);
        b->setObjectName(u"daySheet_"_s + answer);
        b->setFullWidth(true);
        if (!subtitle.isEmpty())
            b->setToolTip(kit::plainToolTip(subtitle));
        v->addWidget(b);
        if (!subtitle.isEmpty())
            v->addWidget(mutedText(subtitle));
        // The dialog is closed before the answer is applied; WA_DeleteOnClose then deletes it.
        connect(b, &QAbstractButton::clicked, dialog, [self, dialog, date, answer] {
            dialog->accept();
            if (self)
                self->dayAnswer(date, answer);
        });
    };
    option(u"這天公休"_s, u"只影響這一天，每週規則不變"_s, u"closed"_s, kit::Icon::block);
    option(u"這天改用其他時段"_s, QString(), u"custom"_s, kit::Icon::schedule);
    // The remove choice is offered only when the date already has an override.
    if (m_controller->draft().overrideOn(date))
        option(u"移除特別日"_s, u"恢復依每週規則"_s, u"remove"_s, kit::Icon::undo);
    dialog->setMaximumWidth(480);
    dialog->open();
}

void ScheduleEditor::dayAnswer(const QDateTime &date, const QString &answer)
{
    // Checked again because the sheet may have been open while editing was turned off.
    if (!m_controller || !m_editable)
        return;
    if (answer == "closed"_L1) {
        change([date](ScheduleDraft &d) { rules::closeDay(d, date); });
    } else if (answer == "remove"_L1) {
        change([date](ScheduleDraft &d) { rules::removeSpecialDays(d, date); });
    } else if (answer == "custom"_L1) {
        // customBase gives the day's starting ranges. The first one fills the dialog, or the {600,
        // 1080} default when there are none. The rest are passed as the other ranges, and the
        // whole base goes to setCustomDay with the answer.
        const QList<TimeRange> base = rules::customBase(m_controller->draft(), date);
        QPointer<ScheduleEditor> self(this);
        showTimeRangeDialog(this, base.isEmpty() ? TimeRange{600, 1080} : base.first(), fmtMonthDayWithWeekday(date) + u" 的時段"_s,
                            [self, date, base](std::optional<TimeRange> r) {
                                if (!self || !r)
                                    return;
                                self->change([date, r, base](ScheduleDraft &d) { rules::setCustomDay(d, date, *r, base); });
                            },
                            base.mid(1));
    }
}

} // namespace booking
