#pragma once

// The schedule editor's cards: a rule set with its period and seven day
// rows, and a special day's row. Each is updated in place from the draft, so
// an edit never takes the focus from its controls.

#include "features/booking/data/booking_schedule.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace kit {
class AppCard;
class Button;
class Callout;
class FlowLayout;
class IconButton;
class SegmentedControl;
class Text;
class ToggleSwitch;
}

namespace booking {

class RangeChip;
class ScheduleEditor;

// Gone from the screen now, deleted once the event that led here is over
// (it may have come from inside the widget).
void retireWidget(QWidget *w);

// One weekday of a rule set. Its switch and buttons live as long as the row,
// so an edit never takes the focus from them.
class ScheduleDayRowView : public QWidget
{
public:
    ScheduleDayRowView(ScheduleEditor *editor, const qsizetype *set, int dow, QWidget *parent = nullptr);

    void show(const QList<models::TimeRange> &ranges, bool editable);

private:
    ScheduleEditor *m_editor;
    const qsizetype *m_set;
    int m_dow;
    std::optional<QList<models::TimeRange>> m_shown;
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
    explicit ScheduleRuleSetView(ScheduleEditor *editor, quint64 tag);

    quint64 tag() const { return m_tag; }

    void show(qsizetype index, const models::ScheduleDraft &d, bool editable, const QDateTime &today);

private:
    void openMenu(ScheduleEditor *editor);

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
    ScheduleSpecialDayView(ScheduleEditor *editor, const QString &key);

    const QString &key() const { return m_key; }

    void show(qsizetype index, const models::ScheduleOverride &o, bool past, bool editable);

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

} // namespace booking
