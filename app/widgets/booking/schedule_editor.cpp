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
constexpr int kRemoveBox = 18;
constexpr int kDayLabelWidth = 36;

kit::Text *help(const QString &text)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    t->setWordWrap(true);
    return t;
}

QDate toDate(const QDateTime &d)
{
    return d.date();
}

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
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        return {int(QFontMetricsF(font()).horizontalAdvance(m_range.label())) + 20 + kRemoveBox + 4, kChipHeight};
    }
    QFont font() const
    {
        QFont f = theme::font(theme::TextStyle::bodyMedium);
        return f;
    }
    bool marked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(m_marked ? QPen(s.error, 1.5) : QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(isEnabled() ? s.secondaryContainer : theme::AppTheme::tokens().fillMuted);
        p.drawRoundedRect(box, kChipRadius, kChipRadius);
        p.setFont(font());
        p.setPen(isEnabled() ? s.onSecondaryContainer : s.onSurfaceVariant);
        p.drawText(QRectF(10, 0, width() - 10 - kRemoveBox - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_range.label());
        const QRectF x = removeBox();
        p.setPen(QPen(s.onSurfaceVariant, 1.4));
        const QRectF c = x.adjusted(5, 5, -5, -5);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!isEnabled() || e->button() != Qt::LeftButton || !rect().contains(e->pos()))
            return;
        if (removeBox().adjusted(-3, -5, 3, 5).contains(e->pos()))
            m_remove();
        else
            m_edit();
    }
    bool event(QEvent *e) override
    {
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
    QRectF removeBox() const { return {width() - kRemoveBox - 5.0, (height() - kRemoveBox) / 2.0, kRemoveBox, kRemoveBox}; }
    TimeRange m_range;
    bool m_marked;
    std::function<void()> m_edit;
    std::function<void()> m_remove;
};

} // namespace

QString periodText(const ScheduleRuleSet &set)
{
    if (!set.validFrom && !set.validTo)
        return u"不限期間（長期有效）"_s;
    return (set.validFrom ? fmtYmdW(*set.validFrom) : u"即日起"_s) + u" – "_s
           + (set.validTo ? fmtYmdW(*set.validTo) : u"不限"_s);
}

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

ScheduleEditor::ScheduleEditor(core::ScheduleController *controller, const Options &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setObjectName(u"scheduleEditor"_s);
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
    connect(m_preview, &SchedulePreview::monthStep, this, [this](int delta) { showMonth(models::addMonths(m_month, delta)); });
    connect(m_preview, &SchedulePreview::dayTapped, this, [this](const QDateTime &d) {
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
    if (m_subscription)
        disconnect(m_subscription);
    m_controller = controller;
    if (controller)
        m_subscription = connect(controller, &core::ScheduleController::changed, this, &ScheduleEditor::rebuild);
    rebuild();
}

void ScheduleEditor::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    rebuild();
}

void ScheduleEditor::setToday(const QDateTime &today)
{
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
    m_month = models::monthStartOf(month);
    if (m_controller)
        m_preview->setState(m_controller->draft(), m_month, today());
}

void ScheduleEditor::change(const std::function<void(ScheduleDraft &)> &fn)
{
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
    const bool wide = width() >= kTwoColumnsFrom;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_preview->setMaximumWidth(wide ? kPreviewWidth : kPreviewMaxNarrow);
    m_preview->setMinimumWidth(wide ? kPreviewWidth : 0);
    m_columns->setAlignment(m_preview, wide ? Qt::AlignTop : Qt::AlignHCenter);
}

void ScheduleEditor::rebuild()
{
    // The cards follow the draft; they are few and change only on a user's
    // action, so they are made afresh.
    const auto clear = [](QVBoxLayout *layout) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
    };
    clear(m_weekly);
    clear(m_special);
    if (!m_controller)
        return;
    const ScheduleDraft &d = m_controller->draft();
    if (d.ruleSets.isEmpty()) {
        m_weekly->addWidget(new kit::Callout(
            m_options.emptyHint.value_or(u"還沒有每週時段。按下方「新增週期規則」開始設定（預設週一到週五 10:00–18:00）。"_s),
            kit::StatusTone::info, kit::Icon::info));
    }
    for (qsizetype i = 0; i < d.ruleSets.size(); ++i)
        m_weekly->addWidget(ruleSetCard(i));
    m_addSet->setText(d.ruleSets.isEmpty() ? u"新增週期規則"_s : u"新增一組週期規則（指定期間）"_s);
    m_addSet->setEnabled(m_editable);
    m_example->setVisible(!d.ruleSets.isEmpty());
    if (d.overrides.isEmpty())
        m_special->addWidget(new kit::Text(u"沒有特別日"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant));
    for (qsizetype i = 0; i < d.overrides.size(); ++i)
        m_special->addWidget(specialRow(i));
    for (QWidget *w : m_left->findChildren<QWidget *>(u"scheduleAddSpecialDay"_s))
        w->setEnabled(m_editable);
    m_preview->setState(d, m_month, today());
}

QWidget *ScheduleEditor::ruleSetCard(qsizetype index)
{
    const ScheduleDraft &d = m_controller->draft();
    const ScheduleRuleSet &set = d.ruleSets[index];
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::xs);

    auto *header = new QHBoxLayout;
    header->setSpacing(theme::space::sm);
    header->addWidget(new kit::Text(u"週期規則 "_s + QString::number(index + 1), theme::TextStyle::titleSmall,
                                    theme::Role::onSurface));
    const bool bounded = set.validFrom || set.validTo;
    auto *period = new kit::Button(periodText(set), kit::Button::Variant::outlined,
                                   bounded ? kit::Icon::event : kit::Icon::eventRepeat);
    period->setObjectName(u"schedulePeriod"_s);
    period->setToolTip(u"設定有效區間"_s);
    period->setEnabled(m_editable);
    connect(period, &QAbstractButton::clicked, this, [this, index] { pickPeriod(index); });
    header->addWidget(period);
    if (set.validTo && *set.validTo < today()) {
        auto *expired = new kit::Text(u"已過期"_s, theme::TextStyle::labelSmall, theme::Role::error);
        expired->setObjectName(u"scheduleExpired"_s);
        header->addWidget(expired);
    }
    header->addStretch(1);
    auto *more = new kit::IconButton(kit::Icon::kbMore, u"更多"_s);
    more->setObjectName(u"scheduleRuleSetMenu"_s);
    more->setEnabled(m_editable);
    connect(more, &QAbstractButton::clicked, this, [this, index, more, bounded] {
        auto *menu = new QMenu(more);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const auto item = [this, menu, index](const QString &label, const QString &value) {
            QAction *a = menu->addAction(label);
            connect(a, &QAction::triggered, this, [this, index, value] { menuAction(index, value); });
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
        item(u"刪除這組"_s, u"delete"_s);
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    header->addWidget(more);
    v->addLayout(header);

    QString warning;
    if (set.validFrom && set.validTo && *set.validTo < *set.validFrom) {
        warning = u"有效區間的結束日早於開始日，請重新設定。"_s;
    } else if (const QList<int> peers = rules::overlappingSets(d, index); !peers.isEmpty()) {
        QStringList numbers;
        for (int n : peers)
            numbers << QString::number(n);
        warning = u"與週期規則 "_s + numbers.join(u"、"_s) + u" 的期間重疊：重疊的日子兩組時段都會生效（合併）。"_s;
    }
    if (!warning.isEmpty()) {
        auto *w = new kit::Callout(warning, kit::StatusTone::warning, kit::Icon::warning);
        w->setObjectName(u"scheduleRuleSetWarning"_s);
        v->addWidget(w);
    }
    for (int dow = 0; dow <= 6; ++dow)
        v->addWidget(dayRow(index, dow));
    auto *card = new kit::AppCard(body, theme::insets(16, 12));
    card->setObjectName(u"scheduleRuleSetCard"_s);
    return card;
}

QWidget *ScheduleEditor::dayRow(qsizetype setIndex, int dow)
{
    const ScheduleRuleSet &set = m_controller->draft().ruleSets[setIndex];
    const QList<TimeRange> &ranges = set.days[std::size_t(dow)];
    auto *row = new QWidget;
    row->setObjectName(u"scheduleDayRow%1"_s.arg(dow));
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(2);
    auto *h = new QHBoxLayout;
    h->setSpacing(theme::space::sm);
    auto *label = new kit::Text(models::dowLabel(dow), theme::TextStyle::bodyMedium,
                                dow == 0 || dow == 6 ? theme::Role::error : theme::Role::onSurface);
    label->setFixedWidth(kDayLabelWidth);
    h->addWidget(label, 0, Qt::AlignTop);
    auto *toggle = new kit::ToggleSwitch(!ranges.isEmpty());
    toggle->setObjectName(u"scheduleDaySwitch"_s);
    toggle->setToolTip(ranges.isEmpty() ? u"不開放（點擊開放）"_s : u"開放（點擊改為不開放）"_s);
    toggle->setEnabled(m_editable);
    connect(toggle, &QAbstractButton::clicked, this, [this, setIndex, dow](bool on) { toggleDay(setIndex, dow, on); });
    h->addWidget(toggle, 0, Qt::AlignTop);
    auto *chips = new QWidget;
    auto *flow = new kit::FlowLayout(chips, 6, 6);
    if (ranges.isEmpty()) {
        flow->addWidget(new kit::Text(u"不開放"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant));
    } else {
        const QList<TimeRange> marked = rules::problemRanges(ranges);
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            auto *chip = new RangeChip(
                ranges[i], marked.contains(ranges[i]), [this, setIndex, dow, i] { editRange(setIndex, dow, i); },
                [this, setIndex, dow, i] { removeRange(setIndex, dow, i); });
            chip->setEnabled(m_editable);
            flow->addWidget(chip);
        }
        auto *add = new kit::IconButton(kit::Icon::add, u"再加一段"_s);
        add->setObjectName(u"scheduleAddRange"_s);
        add->setEnabled(m_editable);
        connect(add, &QAbstractButton::clicked, this, [this, setIndex, dow] { addRange(setIndex, dow); });
        flow->addWidget(add);
    }
    h->addWidget(chips, 1);
    auto *copy = new kit::IconButton(kit::Icon::copy, u"套用到其他天"_s);
    copy->setObjectName(u"scheduleCopyDay"_s);
    copy->setEnabled(m_editable);
    connect(copy, &QAbstractButton::clicked, this, [this, setIndex, dow] { copyDay(setIndex, dow); });
    h->addWidget(copy, 0, Qt::AlignTop);
    v->addLayout(h);
    if (const auto issue = models::rangeIssues(ranges)) {
        auto *t = new kit::Text(*issue, theme::TextStyle::bodySmall, theme::Role::error);
        t->setObjectName(u"scheduleDayIssue"_s);
        t->setContentsMargins(kDayLabelWidth + theme::space::sm, 0, 0, 0);
        v->addWidget(t);
    }
    return row;
}

QWidget *ScheduleEditor::specialRow(qsizetype index)
{
    const models::ScheduleOverride &o = m_controller->draft().overrides[index];
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::xs);
    auto *h = new QHBoxLayout;
    h->setSpacing(theme::space::sm);
    const bool past = o.date < today();
    h->addWidget(new kit::Text(fmtYmdW(o.date) + (past ? u"・已過"_s : QString()), theme::TextStyle::bodyMedium,
                               theme::Role::onSurface));
    auto *mode = new kit::SegmentedControl({{u"closed"_s, u"公休"_s, std::nullopt, {}},
                                            {u"custom"_s, u"自訂時段"_s, std::nullopt, {}}},
                                           o.closed ? u"closed"_s : u"custom"_s);
    mode->setObjectName(u"specialMode"_s);
    mode->setEnabled(m_editable);
    connect(mode, &kit::SegmentedControl::changed, this,
            [this, index](const QString &id) { setSpecialClosed(index, id == "closed"_L1); });
    h->addWidget(mode);
    h->addStretch(1);
    auto *remove = new kit::Button(u"移除"_s, kit::Button::Variant::text);
    remove->setObjectName(u"specialRemove"_s);
    remove->setAccent([] { return theme::AppTheme::scheme().error; });
    remove->setEnabled(m_editable);
    connect(remove, &QAbstractButton::clicked, this, [this, index] { removeSpecialDay(index); });
    h->addWidget(remove);
    v->addLayout(h);
    if (!o.closed) {
        auto *chips = new QWidget;
        auto *flow = new kit::FlowLayout(chips, 6, 6);
        const QList<TimeRange> marked = rules::problemRanges(o.ranges);
        for (qsizetype i = 0; i < o.ranges.size(); ++i) {
            auto *chip = new RangeChip(
                o.ranges[i], marked.contains(o.ranges[i]), [this, index, i] { editSpecialRange(index, i); },
                [this, index, i] { removeSpecialRange(index, i); });
            chip->setEnabled(m_editable);
            flow->addWidget(chip);
        }
        auto *add = new kit::IconButton(kit::Icon::add, u"再加一段"_s);
        add->setEnabled(m_editable);
        connect(add, &QAbstractButton::clicked, this, [this, index] { addSpecialRange(index); });
        flow->addWidget(add);
        v->addWidget(chips);
    }
    QString issue;
    if (!o.closed && o.ranges.isEmpty())
        issue = u"請新增時段，或改為公休"_s;
    else if (!o.closed)
        issue = models::rangeIssues(o.ranges).value_or(QString());
    if (!issue.isEmpty()) {
        auto *t = new kit::Text(issue, theme::TextStyle::bodySmall, theme::Role::error);
        t->setObjectName(u"specialIssue"_s);
        v->addWidget(t);
    }
    // The row's outline turns red while the day has a problem.
    theme::ColorFn outline;
    if (!issue.isEmpty())
        outline = [] { return theme::AppTheme::scheme().error; };
    auto *card = new kit::AppCard(body, theme::insets(12, 10), {}, {}, outline);
    card->setObjectName(u"scheduleSpecialRow"_s);
    card->setProperty("hasIssue", !issue.isEmpty());
    if (past) {
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.6);
        card->setGraphicsEffect(fade);
    }
    return card;
}

void ScheduleEditor::addRuleSet()
{
    const QDateTime t = today();
    change([t](ScheduleDraft &d) { d.ruleSets << rules::newRuleSet(d, t); });
}

void ScheduleEditor::toggleDay(qsizetype set, int dow, bool on)
{
    change([this, set, dow, on](ScheduleDraft &d) {
        if (set >= 0 && set < d.ruleSets.size())
            m_memory.toggle(d.ruleSets[set], dow, on);
    });
}

void ScheduleEditor::menuAction(qsizetype set, const QString &value)
{
    if (!m_controller || set < 0 || set >= m_controller->draft().ruleSets.size())
        return;
    if (value == "period"_L1) {
        pickPeriod(set);
    } else if (value == "unlimited"_L1) {
        change([set](ScheduleDraft &d) { d.ruleSets[set].validFrom.reset(), d.ruleSets[set].validTo.reset(); });
    } else if (value == "dup"_L1) {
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
    const bool both = s.validFrom && s.validTo;
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    kit::DateRangeOptions o;
    o.help = u"這組規則的有效區間"_s;
    o.confirmLabel = u"套用"_s;
    const QDate day = toDate(today());
    o.first = QDate(day.year() - 1, 1, 1);
    o.last = QDate(day.year() + 3, 12, 31);
    o.today = day;
    if (both)
        o.initial = {toDate(*s.validFrom), toDate(*s.validTo)};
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
    const TimeRange current = others.takeAt(index);
    const quint64 tag = s.tag;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, current, u"修改時段"_s,
                        [self, tag, dow, index](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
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
    showCopyDaysDialog(this, dow, source, [self, tag, source](std::optional<QList<int>> chosen) {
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
        if (self->m_controller->draft().overrideOn(date)) {
            showBookingSnack(self, fmtYmdW(date) + u" 已經是特別日，可直接在清單中修改"_s);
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
    const TimeRange current = others.takeAt(range);
    const QDateTime date = o.date;
    QPointer<ScheduleEditor> self(this);
    showTimeRangeDialog(this, current, u"修改時段"_s,
                        [self, date, range](std::optional<TimeRange> answer) {
                            if (!self || !answer)
                                return;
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
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::sm);
    v->addWidget(help(dayScheduleText(m_controller->draft(), date)));
    auto *dialog = new kit::AppDialog(fmtYmdW(date), kit::Icon::event, body, {}, window());
    dialog->setObjectName(u"scheduleDaySheet"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScheduleEditor> self(this);
    const auto option = [&](const QString &title, const QString &subtitle, const QString &answer, kit::Icon icon) {
        auto *b = new kit::Button(title, kit::Button::Variant::outlined, icon);
        b->setObjectName(u"daySheet_"_s + answer);
        b->setFullWidth(true);
        if (!subtitle.isEmpty())
            b->setToolTip(subtitle);
        v->addWidget(b);
        if (!subtitle.isEmpty())
            v->addWidget(help(subtitle));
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
    if (!m_controller || !m_editable)
        return;
    if (answer == "closed"_L1) {
        change([date](ScheduleDraft &d) { rules::closeDay(d, date); });
    } else if (answer == "remove"_L1) {
        change([date](ScheduleDraft &d) { rules::removeSpecialDays(d, date); });
    } else if (answer == "custom"_L1) {
        const QList<TimeRange> base = rules::customBase(m_controller->draft(), date);
        QPointer<ScheduleEditor> self(this);
        showTimeRangeDialog(this, base.isEmpty() ? TimeRange{600, 1080} : base.first(), fmtMdW(date) + u" 的時段"_s,
                            [self, date, base](std::optional<TimeRange> r) {
                                if (!self || !r)
                                    return;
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
    PreviewDay(int day, models::DayScheduleKind kind, bool unlimited, bool today)
        : m_day(day), m_kind(kind), m_unlimited(unlimited), m_today(today)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        QColor bg;
        QColor ink = s.onSurface;
        bool bold = false, strike = false;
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
            bold = strike = true;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF cell = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(bg.isValid() ? QBrush(bg) : Qt::NoBrush);
        p.drawRoundedRect(cell, 8, 8);
        if (m_today || hasFocus()) {
            p.setPen(QPen(hasFocus() ? t.focusRing : s.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        QFont f = theme::font(theme::TextStyle::bodySmall, 12.5);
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
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 12);
    v->setSpacing(theme::space::xs);
    v->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_summary->setWordWrap(true);
    v->addWidget(m_summary);
    m_grid = new BookingMonthGrid(
        models::calendarDate(2026, 1, 1), [this](const QDateTime &date) { return dayCell(date); },
        [this] { Q_EMIT monthStep(-1); }, [this] { Q_EMIT monthStep(1); }, kRowHeight, false, this);
    m_grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    v->addWidget(m_grid);
    m_legendHost = new QWidget(this);
    m_legendHost->setObjectName(u"schedulePreviewLegend"_s);
    new kit::FlowLayout(m_legendHost, 12, 4);
    v->addWidget(m_legendHost);
}

QWidget *SchedulePreview::dayCell(const QDateTime &date)
{
    const bool open = unlimited();
    auto *cell = new PreviewDay(date.date().day(), m_draft.resolve(date).first, open, models::sameDay(date, m_today));
    cell->setToolTip(tooltipFor(date));
    cell->setAccessibleName(tooltipFor(date));
    connect(cell, &QAbstractButton::clicked, this, [this, date] { Q_EMIT dayTapped(date); });
    return cell;
}

void SchedulePreview::setState(const ScheduleDraft &draft, const QDateTime &month, const QDateTime &today)
{
    m_draft = draft;
    m_month = models::monthStartOf(month);
    m_today = today;
    m_summary->setText(summary());
    if (m_grid->month() != m_month)
        m_grid->setMonth(m_month);
    else
        m_grid->rebuildCells();
    const QStringList labels = legend();
    if (labels != m_legendShown) {
        m_legendShown = labels;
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
    return m_emptyMeansUnlimited && m_draft.isEmpty();
}

QString SchedulePreview::summary() const
{
    if (unlimited())
        return u"目前沒有設定＝不限制。點日期可設為特別日（不含店休）。"_s;
    return u"這個月有 "_s + QString::number(rules::openDays(m_draft, m_month)) + u" 天開放。點日期可設為特別日（不含店休）。"_s;
}

QString SchedulePreview::tooltipFor(const QDateTime &date) const
{
    return fmtMdW(date) + u"："_s + (unlimited() ? u"不限制"_s : dayScheduleText(m_draft, date));
}

QStringList SchedulePreview::legend() const
{
    if (unlimited())
        return {u"不限制（依資源與服務各自的時段）"_s};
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
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
}

} // namespace booking
