#pragma once

// The one weekly-schedule editor: rule sets with their periods and day rows,
// special days, and a month preview of what each day resolves to. It knows
// nothing of whose schedule it edits and sends nothing: every change goes
// through the controller it is given.

#include "features/booking/data/schedule_controller.h"
#include "features/booking/hours/schedule_preview.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace kit {
class Button;
class Text;
}

namespace booking {

class ScheduleRuleSetView;
class ScheduleSpecialDayView;

class ScheduleEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTwoColumnsFrom = 920;
    static constexpr int kPreviewWidth = 300;
    static constexpr int kPreviewMaxNarrow = 420;

    struct Options {
        QString previewTitle = QStringLiteral("月曆預覽");
        std::optional<QString> emptyHint;
        bool emptyMeansUnlimited = false;
    };

    explicit ScheduleEditor(core::ScheduleController *controller, const Options &options, QWidget *parent = nullptr);

    void setController(core::ScheduleController *controller);
    core::ScheduleController *controller() const { return m_controller; }
    // Off while the owner saves.
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    // Taipei's date; the system's unless set.
    void setToday(const QDateTime &today);
    QDateTime today() const;
    QDateTime shownMonth() const { return m_month; }
    void showMonth(const QDateTime &month);
    core::schedule::DaySwitchMemory &memory() { return m_memory; }
    SchedulePreview *preview() const { return m_preview; }

    // The editor's actions, reachable for tests as the controls call them.
    void addRuleSet();
    void toggleDay(qsizetype set, int dow, bool on);
    void menuAction(qsizetype set, const QString &value);
    void addRange(qsizetype set, int dow);
    void editRange(qsizetype set, int dow, qsizetype index);
    void removeRange(qsizetype set, int dow, qsizetype index);
    void copyDay(qsizetype set, int dow);
    void pickPeriod(qsizetype set);
    void addSpecialDay();
    void setSpecialClosed(qsizetype index, bool closed);
    void addSpecialRange(qsizetype index);
    void editSpecialRange(qsizetype index, qsizetype range);
    void removeSpecialRange(qsizetype index, qsizetype range);
    void removeSpecialDay(qsizetype index);
    void openDaySheet(const QDateTime &date);
    void dayAnswer(const QDateTime &date, const QString &answer);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void change(const std::function<void(models::ScheduleDraft &)> &fn);
    static void placeInOrder(QVBoxLayout *layout, QWidget *lead, const QList<QWidget *> &cards);
    void arrange();

    QPointer<core::ScheduleController> m_controller;
    QMetaObject::Connection m_subscription;
    Options m_options;
    bool m_editable = true;
    std::optional<QDateTime> m_today;
    QDateTime m_month;
    core::schedule::DaySwitchMemory m_memory;

    QBoxLayout *m_columns = nullptr;
    QWidget *m_left = nullptr;
    QVBoxLayout *m_weekly = nullptr;
    QVBoxLayout *m_special = nullptr;
    kit::Button *m_addSet = nullptr;
    kit::Text *m_example = nullptr;
    QWidget *m_emptyWeekly = nullptr;
    QWidget *m_noSpecial = nullptr;
    QList<ScheduleRuleSetView *> m_setViews;
    QList<ScheduleSpecialDayView *> m_specialViews;
    SchedulePreview *m_preview = nullptr;
};

// "不限期間（長期有效）" or the period's two ends.
QString periodText(const models::ScheduleRuleSet &set);

} // namespace booking
