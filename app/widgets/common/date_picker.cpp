/*
 * Lets the user pick one day in a dialog. DateGrid extends MonthGrid with a selection: clicks and
 * arrow keys both go through select, which ignores days MonthGrid calls unselectable, turns to the
 * day's month when needed and emits picked. pickDate wraps a grid in an AppDialog with cancel and
 * confirm buttons and calls done at most once, with the day or with none. A test hook held in a
 * function-local static replaces the whole dialog while it is set.
 */
#include "widgets/common/date_picker.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// One hook for every call, empty until a test sets it.
DatePickerHook &hook()
{
    static DatePickerHook h;
    return h;
}

} // namespace

void setDatePickerHookForTests(DatePickerHook h)
{
    hook() = std::move(h);
}

// The shown month comes from the initial day, else today, else the system date, but the selection
// is only the initial day, so it may be invalid, meaning nothing is chosen yet.
DateGrid::DateGrid(const DatePickerOptions &options, QWidget *parent)
    : MonthGrid(options.first, options.last, options.today,
                options.initial.isValid() ? options.initial
                : options.today.isValid() ? options.today
                                          : QDate::currentDate(),
                parent),
      m_selected(options.initial)
{
    // Strong focus lets the grid take arrow and page keys.
    setFocusPolicy(Qt::StrongFocus);
}

bool DateGrid::chosen(const QDate &day) const
{
    // An invalid selection matches no day, so nothing is marked chosen.
    return day == m_selected;
}

void DateGrid::dayPressed(const QDate &day)
{
    select(day);
}

void DateGrid::select(const QDate &day)
{
    // Days MonthGrid rejects are dropped silently, with no signal.
    if (!selectable(day))
        return;
    m_selected = day;
    // Moving onto a day outside the shown month turns the grid to that day.
    if (!inMonth(day))
        setMonth(day);
    update();
    // Emitted even when the day was already selected.
    Q_EMIT picked(day);
}

void DateGrid::keyPressEvent(QKeyEvent *event)
{
    // With no selection, steps start from month().
    const QDate from = m_selected.isValid() ? m_selected : month();
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    // Page keys turn the month but leave the selection as it was.
    case Qt::Key_PageUp: setMonth(month().addMonths(-1)); return;
    case Qt::Key_PageDown: setMonth(month().addMonths(1)); return;
    default: QWidget::keyPressEvent(event); return;
    }
    // Worked: from 31 January, Down selects 7 February and turns the grid to February.
    select(from.addDays(step));
}

void DateGrid::paintOver(QPainter &p) const
{
    // The ring shows only with focus and only when the selected day is in the shown month.
    if (!hasFocus() || !inMonth(m_selected))
        return;
    p.setPen(QPen(theme::AppTheme::tokens().focusRing, 1.5));
    p.setBrush(Qt::NoBrush);
    const QRectF box = dayRect(m_selected);
    // The ring's radius is 1 pixel inside half the cell's shorter side.
    const double r = std::min(box.width(), box.height()) / 2 - 1;
    p.drawEllipse(box.center(), r, r);
}

AppDialog *pickDate(QWidget *context, const DatePickerOptions &options, std::function<void(std::optional<QDate>)> done)
{
    // With a hook set, no dialog is made: the hook's answer goes straight to done.
    if (hook()) {
        const std::optional<QDate> answer = hook()(options);
        if (done)
            done(answer);
        return nullptr;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *grid = new DateGrid(options, body);
    grid->setObjectName(u"dateGrid"_s);
    column->addWidget(grid);
    auto *cancel = new Button(u"取消"_s, Button::Variant::text);
    cancel->setObjectName(u"datePickerCancel"_s);
    auto *ok = new Button(options.confirmLabel, Button::Variant::filled);
    ok->setObjectName(u"datePickerOk"_s);
    // Confirm stays disabled until a day is picked, unless an initial day is already chosen.
    ok->setEnabled(options.initial.isValid());
    AppDialog::Options o;
    o.actions = {cancel, ok};
    o.width = 380;
    o.scrollable = false;
    auto *dialog = new AppDialog(options.help.isEmpty() ? u"選擇日期"_s : options.help, Icon::event, body, o, context);
    dialog->setObjectName(u"datePickerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared by the confirm and rejected handlers so that only one of them reports to done.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(grid, &DateGrid::picked, ok, [ok] { ok->setEnabled(true); });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // Set first, so the rejected handler reports nothing once confirm has answered.
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, grid, done, answered] {
        *answered = true;
        const QDate day = grid->selected();
        // The day is read before accept closes the dialog.
        dialog->accept();
        if (done)
            done(day.isValid() ? std::optional<QDate>(day) : std::nullopt);
    });
    // Cancel and any other rejection end here and report none, unless confirm already answered.
    QObject::connect(dialog, &QDialog::rejected, dialog, [done, answered] {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(std::nullopt);
    });
    // open() returns at once; the answer arrives later through done.
    dialog->open();
    // Focus goes to the grid so the keys move the selection right away.
    grid->setFocus();
    return dialog;
}

} // namespace kit
