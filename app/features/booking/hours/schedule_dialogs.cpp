/*
 * Builds the schedule's dialogs on kit::AppDialog: a time-range dialog with preset chips, two
 * typed time fields, pick buttons and an error line; a copy-days dialog that picks weekdays; and a
 * small time picker that fills one field. Each dialog opens without blocking through opened(),
 * deletes itself on close, and reports through a done callback hooked to QDialog::finished,
 * passing nullopt unless the dialog was accepted. State that several lambdas share is held in a
 * shared_ptr that each of them captures, so it lasts as long as the dialog's connections.
 */
#include "features/booking/hours/schedule_dialogs.h"

#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/data/schedule_controller.h"
#include "features/booking/data/booking_models.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using models::TimeRange;
namespace rules = core::schedule;

namespace booking {

namespace {

// Dialog widths are in pixels. The error line's height is fixed, so the dialog keeps its size when
// a message appears or clears.
constexpr int kRangeDialogWidth = 380;
constexpr int kCopyDialogWidth = 400;
constexpr int kErrorLine = 20;

// open() returns at once, and WA_DeleteOnClose frees the dialog when it closes. Callers must take
// results from signals, not from a return value.
kit::AppDialog *opened(kit::AppDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

kit::TextField *timeField(const QString &label, const QString &text)
{
    auto *field = new kit::TextField;
    field->setPlaceholder(u"HH:MM"_s);
    field->setText(text);
    field->editor()->setAccessibleName(label);
    field->editor()->setInputMethodHints(Qt::ImhPreferNumbers);
    field->setFontProvider([] {
        QFont f = theme::font(theme::TextStyle::bodyLarge);
        return f;
    });
    // Only digits and ":" pass, at most five; four digits become HH:MM.
    QObject::connect(field->editor(), &QLineEdit::textEdited, field, [field](const QString &typed) {
        // textEdited fires only on the user's edits, so the setText below does not trigger this
        // handler again.
        const QString next = rules::formatTimeInput(rules::filterTimeInput(typed));
        if (next != typed) {
            // When formatting adds a colon the user did not type, the caret jumps to the end. For
            // example, typing "0930" becomes "09:30" with the caret at 5. Otherwise the caret
            // keeps its place, clamped to the new length.
            const bool formatted = next.contains(u':') && !typed.contains(u':');
            const int caret = formatted ? int(next.size()) : std::min(field->editor()->cursorPosition(), int(next.size()));
            field->editor()->setText(next);
            field->editor()->setCursorPosition(caret);
        }
    });
    return field;
}

// A small picker for one field: a time box in 24-hour text input.
void pickTime(QWidget *context, kit::TextField *field, bool asEnd)
{
    auto *edit = new kit::TimeField;
    // The field is read as a start or as an end. Text that cannot be read falls back to 540
    // minutes, which is 09:00. Values are capped at 1439, 23:59, because QTime has no 24:00.
    const auto now = rules::readTimeField(field->text(), asEnd);
    const int minutes = std::min(now.value_or(540), 1439);
    edit->setTime(QTime(minutes / 60, minutes % 60));
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options options;
    options.width = 300;
    options.actions = {cancel, ok};
    options.scrollable = false;
    auto *dialog = new kit::AppDialog(u"選擇時間"_s, kit::Icon::schedule, edit, options, context->window());
    dialog->setObjectName(u"timePickDialog"_s);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QPointer<kit::TextField> target(field);
    // The QPointer leaves the text alone if the field was destroyed while the picker was open.
    // Only an accepted picker writes the time back.
    QObject::connect(dialog, &QDialog::accepted, dialog, [target, edit] {
        if (target)
            target->setText(models::hm(edit->time().hour() * 60 + edit->time().minute()));
    });
    opened(dialog);
}

// The start and end fields side by side, each under its label.
QWidget *startEndRow(kit::TextField *start, kit::TextField *end)
{
    auto *fields = new QWidget;
    auto *row = new QHBoxLayout(fields);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    // Places a label above each field, and a dash between the two fields is aligned to their
    // bottom edge.
    const auto labelled = [](const QString &label, kit::TextField *field) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(theme::space::xs);
        v->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant));
        v->addWidget(field);
        return box;
    };
    row->addWidget(labelled(u"開始"_s, start), 1);
    auto *dash = new kit::Text(u"–"_s, theme::TextStyle::titleMedium, theme::Role::onSurfaceVariant);
    row->addWidget(dash, 0, Qt::AlignBottom);
    row->addWidget(labelled(u"結束"_s, end), 1);
    return fields;
}

// The line under the fields that tells what is wrong with the range.
kit::Text *rangeErrorLine()
{
    auto *error = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error);
    error->setObjectName(u"timeRangeError"_s);
    error->setTextStyle(theme::TextStyle::bodySmall, 13);
    error->setFixedHeight(kErrorLine);
    return error;
}

// The range dialog's buttons: "刪除這段" when the range may go, then cancel and confirm.
struct RangeActions {
    kit::Button *remove = nullptr;
    kit::Button *cancel = nullptr;
    kit::Button *ok = nullptr;
    QList<QWidget *> all;
};

// The delete button is added first, so in the action row it comes before cancel and confirm.
RangeActions rangeActions(bool allowDelete)
{
    RangeActions out;
    if (allowDelete) {
        out.remove = new kit::Button(u"刪除這段"_s, kit::Button::Variant::text);
        out.remove->setObjectName(u"timeRangeDelete"_s);
        out.remove->setAccent([] { return theme::AppTheme::scheme().error; });
        out.all << out.remove;
    }
    out.cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    out.cancel->setObjectName(u"timeRangeCancel"_s);
    out.ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    out.ok->setObjectName(u"timeRangeOk"_s);
    out.all << out.cancel << out.ok;
    return out;
}

} // namespace

// Returns nullptr without a context, and done is then never called. The dialog is parented to the
// context's window.
kit::AppDialog *showTimeRangeDialog(QWidget *context, const TimeRange &initial, const QString &title,
                                    std::function<void(std::optional<TimeRange>)> done,
                                    const QList<TimeRange> &others, bool allowDelete)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);

    auto *chips = new QWidget;
    auto *presetGrid = new QGridLayout(chips);
    presetGrid->setContentsMargins(0, 0, 0, 0);
    presetGrid->setSpacing(theme::space::sm);
    column->addWidget(chips);

    // startFieldText and endFieldText turn stored minutes into the text each field shows.
    auto *start = timeField(u"開始"_s, rules::startFieldText(initial.start));
    start->setObjectName(u"timeRangeStart"_s);
    // A stored end at midnight shows as 24:00 and reads back as such.
    auto *end = timeField(u"結束"_s, rules::endFieldText(initial.end));
    end->setObjectName(u"timeRangeEnd"_s);
    column->addWidget(startEndRow(start, end));

    auto *error = rangeErrorLine();
    column->addWidget(error);

    const RangeActions buttons = rangeActions(allowDelete);
    kit::Button *remove = buttons.remove;
    kit::Button *cancel = buttons.cancel;
    kit::Button *ok = buttons.ok;

    kit::AppDialog::Options options;
    options.width = kRangeDialogWidth;
    options.actions = buttons.all;
    options.scrollable = false;
    auto *dialog = new kit::AppDialog(title, kit::Icon::schedule, body, options, context->window());
    dialog->setObjectName(u"timeRangeDialog"_s);
    dialog->setPrimaryAction(ok);

    // attempted becomes true on the first confirm. answer holds what done receives on accept: a
    // range, or kDeleteRange.
    struct State {
        bool attempted = false;
        std::optional<TimeRange> answer;
    };
    auto state = std::make_shared<State>();
    // Confirm is disabled whenever there is any problem. The message itself shows only when
    // showTimeRangeError allows it, which depends on whether a confirm was tried and on the two
    // texts.
    const auto redraw = [state, start, end, error, ok, others] {
        const auto problem = rules::timeRangeError(start->text(), end->text(), others);
        const bool show = problem && rules::showTimeRangeError(state->attempted, start->text(), end->text());
        error->setText(show ? *problem : QString());
        ok->setEnabled(!problem);
    };
    // attempted is set before redraw so that a failed confirm shows its message. An invalid range
    // leaves the dialog open.
    const auto confirm = [state, start, end, dialog, redraw, others] {
        state->attempted = true;
        redraw();
        if (rules::timeRangeError(start->text(), end->text(), others))
            return;
        // Both reads are dereferenced only after timeRangeError found no problem. The end is read
        // as an end, so a typed 24:00 stays the end of the day.
        state->answer = TimeRange{*rules::readTimeField(start->text(), false), *rules::readTimeField(end->text(), true)};
        dialog->accept();
    };
    int presetIndex = 0;
    for (const rules::TimePreset &preset : rules::timePresets()) {
        auto *chip = new kit::Button(preset.name + u' ' + preset.range.label(), kit::Button::Variant::outlined);
        chip->setObjectName(u"timeRangePreset"_s);
        // A preset writes both fields and then redraws right away, so confirm is enabled at once
        // for a valid preset.
        QObject::connect(chip, &QAbstractButton::clicked, dialog, [start, end, preset, redraw] {
            start->setText(models::hm(preset.range.start));
            end->setText(models::hm(preset.range.end));
            redraw();
        });
        // Presets are laid out two to a row: the fourth preset, index 3, goes to row 1, column 1.
        presetGrid->addWidget(chip, presetIndex / 2, presetIndex % 2);
        ++presetIndex;
    }
    // Each field gets its own pick button, which opens pickTime reading that field as a start or
    // as an end.
    for (auto [field, asEnd] : {std::pair{start, false}, std::pair{end, true}}) {
        auto *pick = new kit::IconButton(kit::Icon::schedule, u"選擇時間"_s);
        pick->setObjectName(asEnd ? u"timeRangePickEnd"_s : u"timeRangePickStart"_s);
        field->addTrailingWidget(pick);
        QObject::connect(pick, &QAbstractButton::clicked, dialog,
                         [dialog, f = field, e = asEnd] { pickTime(dialog, f, e); });
        QObject::connect(field->editor(), &QLineEdit::textChanged, dialog, [redraw] { redraw(); });
        // Each field's editor gets an EnterFilter that holds the field and confirm.
        field->editor()->installEventFilter(new EnterFilter(field, confirm));
    }
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [confirm] { confirm(); });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    if (remove) {
        QObject::connect(remove, &QAbstractButton::clicked, dialog, [state, dialog] {
            // Delete closes the dialog as accepted, with kDeleteRange as the answer, and skips
            // range validation.
            state->answer = rules::kDeleteRange;
            dialog->accept();
        });
    }
    // finished fires on accept, on reject and on closing the window. Only an accepted result
    // passes the answer on.
    QObject::connect(dialog, &QDialog::finished, dialog, [state, done](int result) {
        if (done)
            done(result == QDialog::Accepted ? state->answer : std::nullopt);
    });
    // The first redraw sets confirm's state for the initial text before any edit.
    redraw();
    return opened(dialog);
}

kit::AppDialog *showCopyDaysDialog(QWidget *context, int sourceDow, const QList<TimeRange> &ranges,
                                   std::function<void(std::optional<QList<int>>)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    QStringList labels;
    for (const TimeRange &r : ranges)
        labels << r.label();
    // The note lists the source day's ranges, or "不開放" when it has none, above the warning that
    // the chosen days' ranges will be replaced.
    auto *note = new kit::Text((labels.isEmpty() ? u"不開放"_s : labels.join(u"、"_s)) + u"\n選中的日子原本的時段會被取代。"_s,
                               theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    note->setWordWrap(true);
    column->addWidget(note);

    auto *dayRow = new QWidget;
    auto *dayFlow = new kit::FlowLayout(dayRow, 8, 8);
    column->addWidget(dayRow);
    auto *quickRow = new QWidget;
    auto *quickFlow = new kit::FlowLayout(quickRow, 8, 8);
    column->addWidget(quickRow);

    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"copyDaysCancel"_s);
    auto *ok = new kit::Button(u"套用"_s, kit::Button::Variant::filled);
    ok->setObjectName(u"copyDaysOk"_s);
    kit::AppDialog::Options options;
    options.width = kCopyDialogWidth;
    options.actions = {cancel, ok};
    options.scrollable = false;
    auto *dialog = new kit::AppDialog(u"把"_s + models::dowLabel(sourceDow) + u"套用到…"_s, kit::Icon::copy, body,
                                      options, context->window());
    dialog->setObjectName(u"copyDaysDialog"_s);

    auto chosen = std::make_shared<QList<int>>();
    auto chips = std::make_shared<QList<kit::Button *>>();
    // chips is indexed by weekday because the loop below appends them from 0 to 6.
    const auto redraw = [chosen, chips, ok, sourceDow] {
        for (int dow = 0; dow < chips->size(); ++dow) {
            kit::Button *chip = (*chips)[dow];
            // The source day is always drawn checked, and disabled, even though it is not in
            // chosen. The count on confirm covers only chosen, so picking days 1 and 2 reads "套用到
            // 2 天".
            const bool on = dow == sourceDow || chosen->contains(dow);
            chip->setChecked(on);
            chip->setLeadingIcon(on ? std::optional<kit::Icon>(kit::Icon::check) : std::nullopt);
        }
        ok->setEnabled(!chosen->isEmpty());
        ok->setText(chosen->isEmpty() ? u"套用"_s : u"套用到 "_s + QString::number(chosen->size()) + u" 天"_s);
    };
    for (int dow = 0; dow <= 6; ++dow) {
        auto *chip = new kit::Button(models::dowLabel(dow), kit::Button::Variant::outlined);
        chip->setObjectName(u"copyDay%1"_s.arg(dow));
        chip->setCheckable(true);
        chip->setEnabled(dow != sourceDow);
        chips->append(chip);
        dayFlow->addWidget(chip);
        // A click toggles its weekday in chosen. New picks go to the end, so the list keeps the
        // order of clicking.
        QObject::connect(chip, &QAbstractButton::clicked, dialog, [chosen, dow, redraw] {
            if (chosen->contains(dow))
                chosen->removeAll(dow);
            else
                chosen->append(dow);
            redraw();
        });
    }
    for (const QString &which : {u"平日"_s, u"週末"_s, u"全部"_s, u"清除"_s}) {
        auto *quick = new kit::Button(which, kit::Button::Variant::text);
        quick->setObjectName(u"copyDaysQuick"_s);
        quick->setAccessibleName(which);
        quickFlow->addWidget(quick);
        // A quick button replaces the whole selection with quickDays for that label and the source
        // day.
        QObject::connect(quick, &QAbstractButton::clicked, dialog, [chosen, which, sourceDow, redraw] {
            *chosen = rules::quickDays(which, sourceDow);
            redraw();
        });
    }
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen, done](int result) {
        if (done)
            done(result == QDialog::Accepted ? std::optional<QList<int>>(*chosen) : std::nullopt);
    });
    // The first redraw leaves confirm disabled, since nothing is chosen yet.
    redraw();
    return opened(dialog);
}

} // namespace booking
