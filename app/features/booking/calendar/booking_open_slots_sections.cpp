/*
 * Builds the open-slots dialog's widgets and writes its member state back into them. build()
 * stacks four numbered sections and an error box in a left column, places the LINE preview beside
 * or under them, and builds the footer that the frame shows. Each control forwards its change to
 * one of the dialog's setters, such as setDate, toggle, setAudience or setNote; the render methods
 * then read the members and update the widgets. renderAll runs them in a fixed order and emits
 * stateChanged. The service boxes and the audience detail are torn down and made again, while the
 * other widgets are updated in place.
 */
#include "features/booking/calendar/booking_open_slots_dialog.h"

#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "features/customers/data/customer_api.h"
#include "core/workspace_controller.h"
#include "models/workspace.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/shared/broadcast_preview.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/message_field.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"
#include "features/shared/customer_views.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTimeEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace mb = models::broadcast;

// The dialog's sections as widgets, and how they show its state.

namespace booking {

namespace {

// Both limits count letters as kit::letterCount reports them, not QString code units; the title
// field enforces kTitleMax itself, and the note's textChanged handler enforces kNoteMax.
constexpr int kTitleMax = 40;
constexpr int kNoteMax = 300;
constexpr int kFilterWidth = 220;
constexpr int kLabelColumn = 96;
constexpr int kPreviewColumn = 320;
// Compared with the dialog's own width, not the window's: at 440 px or more the audience shows
// segments, below that chips, in both renderAudience and resizeEvent.
constexpr int kSegmentsFrom = 440;
constexpr int kLoadingHeight = 80;
// The recent-visit spans offered as chips; m_recentDays starts at 90, which is one of them, so a
// chip starts selected.
const int kRecentChoices[] = {30, 60, 90, 180, 365};

// Gives the string ids shared by the audience segments and chips; audienceOf is its inverse.
QString audienceId(OpenSlotsAudience a)
{
    switch (a) {
    case OpenSlotsAudience::all:
        return u"all"_s;
    case OpenSlotsAudience::tags:
        return u"tags"_s;
    case OpenSlotsAudience::recent:
        return u"recent"_s;
    case OpenSlotsAudience::services:
        return u"services"_s;
    }
    // Reached only by an enum value outside the four cases, which then reads as the whole
    // audience.
    return u"all"_s;
}

// Any id other than the three named ones, including an empty one, maps to all.
OpenSlotsAudience audienceOf(const QString &id)
{
    if (id == "tags"_L1)
        return OpenSlotsAudience::tags;
    if (id == "recent"_L1)
        return OpenSlotsAudience::recent;
    if (id == "services"_L1)
        return OpenSlotsAudience::services;
    return OpenSlotsAudience::all;
}

// A bordered box per service; the border shows whether it has picks.
class ServiceBox : public QWidget
{
public:
    // The picked state is fixed when the box is made; renderServices makes new boxes whenever it
    // runs, so the box needs no setter.
    ServiceBox(bool picked, QWidget *parent) : QWidget(parent), m_picked(picked) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = theme::AppTheme::tokens().border;
        if (m_picked) {
            // A box with picks takes the bookings colour at 45% alpha in place of the plain
            // border.
            border = theme::AppTheme::tokens().groupColor(u"bookings"_s).color;
            border.setAlphaF(0.45);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px pen on pixel centres, so the rounded border is drawn
        // fully inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
    }

private:
    bool m_picked;
};

// A round badge with the section's number.
class NumberBadge : public QWidget
{
public:
    // The fixed square size makes drawEllipse(rect()) a circle.
    NumberBadge(int number, QWidget *parent) : QWidget(parent), m_number(number) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = theme::AppTheme::tokens().groupColor(u"bookings"_s).color;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(rect());
        p.setPen(Qt::white);
        p.setFont(theme::font(theme::TextStyle::labelMedium, 0, 700));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// A label in a fixed column before its control.
QWidget *labelledLine(const QString &label, QWidget *control, QWidget *parent)
{
    // Every label gets the same 96 px column, so the controls on consecutive lines start at the
    // same x. The label is top-aligned so it stays beside the first row when a control, such as a
    // tags editor, grows taller.
    auto *line = new QWidget(parent);
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::sm);
    auto *text = new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, line);
    text->setFixedWidth(kLabelColumn);
    h->addWidget(text, 0, Qt::AlignTop);
    h->addWidget(control, 1);
    return line;
}

} // namespace

// ---- building

QWidget *OpenSlotsPushDialog::section(int number, const QString &heading, QWidget *content)
{
    // The box is made without a parent; it is reparented when build() adds it to the left column.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    head->addWidget(new NumberBadge(number, box));
    head->addWidget(new kit::Text(heading, theme::TextStyle::titleSmall, theme::Role::onSurface, box));
    head->addStretch(1);
    column->addLayout(head);
    column->addWidget(content);
    return box;
}

// Order matters: the error box goes after the four sections and before the stretch, and
// placePreview relies on that stretch being the last item when it stacks the preview. The tag
// store connection remakes the audience detail whenever the shared tag list changes.
void OpenSlotsPushDialog::build()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(theme::space::xxl);
    auto *left = new QVBoxLayout;
    left->setSpacing(theme::space::xxl);
    outer->addLayout(left, 1);
    left->addWidget(section(1, u"日期與服務"_s, buildDayBox()));
    left->addWidget(section(2, u"推給誰"_s, buildAudienceBox()));
    left->addWidget(section(3, u"訊息"_s, buildMessageBox()));
    left->addWidget(section(4, u"什麼時候送"_s, buildWhenBox()));
    left->addWidget(buildErrorBox());
    left->addStretch(1);
    placePreview(outer, left);
    buildFooter();
    connect(&core::CustomerTagStore::instance(), &core::CustomerTagStore::changed, this,
            &OpenSlotsPushDialog::renderAudience);
}

// The day with its arrows and picker, the service filter, and a box per
// service with its open times.
QWidget *OpenSlotsPushDialog::buildDayBox()
{
    auto *dayBox = new QWidget;
    auto *dayColumn = new QVBoxLayout(dayBox);
    dayColumn->setContentsMargins(0, 0, 0, 0);
    dayColumn->setSpacing(theme::space::md);
    auto *row = new QHBoxLayout;
    row->setSpacing(theme::space::sm);
    m_prev = new kit::IconButton(kit::Icon::chevronLeft, u"前一天"_s, dayBox);
    m_prev->setObjectName(u"openSlotsPrev"_s);
    // renderDateRow disables this arrow on today and earlier days, so it cannot step into the
    // past.
    connect(m_prev, &QAbstractButton::clicked, this, [this] { setDate(m_date.addDays(-1)); });
    m_dateButton = new kit::Button(QString(), kit::Button::Variant::outlined, kit::Icon::event, dayBox);
    m_dateButton->setObjectName(u"openSlotsDate"_s);
    // The picker allows today up to one year ahead and opens on the current day.
    connect(m_dateButton, &QAbstractButton::clicked, this, [this] {
        kit::DatePickerOptions options;
        options.help = u"推播哪一天的空檔"_s;
        const QDate today = core::taipeiToday(m_clock).date();
        options.first = today;
        options.last = today.addYears(1);
        options.today = today;
        options.initial = m_date;
        // The guard keeps the answer from reaching a dialog that is already deleted; a cancelled
        // pick arrives as nullopt and changes nothing.
        QPointer<OpenSlotsPushDialog> self(this);
        kit::pickDate(this, options, [self](std::optional<QDate> day) {
            if (self && day)
                self->setDate(*day);
        });
    });
    m_next = new kit::IconButton(kit::Icon::chevronRight, u"後一天"_s, dayBox);
    m_next->setObjectName(u"openSlotsNext"_s);
    connect(m_next, &QAbstractButton::clicked, this, [this] { setDate(m_date.addDays(1)); });
    m_filter = new kit::Select(dayBox);
    m_filter->setObjectName(u"openSlotsFilter"_s);
    m_filter->setFixedWidth(kFilterWidth);
    m_filter->setFixedHeight(theme::size::control);
    m_filter->setToolTip(u"服務"_s);
    // The first entry carries no item data, so choosing it clears the filter.
    m_filter->addItem(u"全部服務"_s);
    // Only active services that have an id are listed, each with its id as item data.
    if (m_data)
        for (const models::Service &s : m_data->services())
            if (s.active && s.id)
                m_filter->addItem(s.name, QVariant::fromValue(*s.id));
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant v = m_filter->itemData(index);
        // An invalid variant means the first entry, so the filter becomes nullopt.
        setServiceFilter(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });
    // renderDateRow shows this spinner only while m_loading is set.
    m_loadSpinner = new kit::Spinner(18, [] { return theme::AppTheme::scheme().primary; }, dayBox);
    row->addWidget(m_prev);
    row->addWidget(m_dateButton);
    row->addWidget(m_next);
    row->addSpacing(theme::space::sm);
    row->addWidget(m_filter);
    row->addWidget(m_loadSpinner);
    row->addStretch(1);
    dayColumn->addLayout(row);
    // renderServices empties and refills this column on each call.
    m_servicesBox = new QWidget(dayBox);
    m_servicesColumn = new QVBoxLayout(m_servicesBox);
    m_servicesColumn->setContentsMargins(0, 0, 0, 0);
    m_servicesColumn->setSpacing(theme::space::sm);
    dayColumn->addWidget(m_servicesBox);
    return dayBox;
}

// The audience's choice, its detail, the excluded tags and the count.
QWidget *OpenSlotsPushDialog::buildAudienceBox()
{
    auto *whoBox = new QWidget;
    auto *whoColumn = new QVBoxLayout(whoBox);
    whoColumn->setContentsMargins(0, 0, 0, 0);
    whoColumn->setSpacing(theme::space::md);
    // These ids match audienceId's strings, and the same list builds the chips, so both controls
    // speak the same ids.
    const QList<kit::SegmentedControl::Segment> segments = {
        {u"all"_s, u"所有好友"_s, std::nullopt, {}},
        {u"tags"_s, u"有標籤"_s, std::nullopt, {}},
        {u"recent"_s, u"最近來過"_s, std::nullopt, {}},
        {u"services"_s, u"做過服務"_s, std::nullopt, {}},
    };
    m_audienceSegments = new kit::SegmentedControl(segments, u"all"_s, whoBox);
    m_audienceSegments->setObjectName(u"openSlotsAudience"_s);
    connect(m_audienceSegments, &kit::SegmentedControl::changed, this,
            [this](const QString &id) { setAudience(audienceOf(id)); });
    QList<kit::ChoiceChips::Choice> choices;
    for (const auto &s : segments)
        choices << kit::ChoiceChips::Choice{s.id, s.label, std::nullopt, std::nullopt};
    // Single-choice chips that start on all, the same default as the segments.
    m_audienceChips = new kit::ChoiceChips(choices, {u"all"_s}, kit::ChoiceChips::Mode::single, whoBox);
    m_audienceChips->setObjectName(u"openSlotsAudienceChips"_s);
    connect(m_audienceChips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
        // An empty selection is ignored, so the audience never changes to nothing.
        if (!ids.isEmpty())
            setAudience(audienceOf(ids.first()));
    });
    whoColumn->addWidget(m_audienceSegments, 0, Qt::AlignLeft);
    whoColumn->addWidget(m_audienceChips);
    // renderAudience refills this column with the controls of the current audience.
    m_audienceDetail = new QWidget(whoBox);
    m_audienceDetailColumn = new QVBoxLayout(m_audienceDetail);
    m_audienceDetailColumn->setContentsMargins(0, 0, 0, 0);
    m_audienceDetailColumn->setSpacing(theme::space::sm);
    whoColumn->addWidget(m_audienceDetail);

    m_excludeEditor = new widgets::CustomerTagsEditor(whoBox);
    m_excludeEditor->setObjectName(u"openSlotsExclude"_s);
    // The editor is handed its new list before setExcludeTags stores it; renderAudience also
    // pushes m_excludeTags back into it on every run.
    connect(m_excludeEditor, &widgets::CustomerTagsEditor::tagsChanged, this, [this](const QStringList &tags) {
        m_excludeEditor->setTags(tags);
        setExcludeTags(tags);
    });
    whoColumn->addWidget(labelledLine(u"排除標籤"_s, m_excludeEditor, whoBox));

    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(theme::space::sm);
    auto *people = new QLabel(whoBox);
    people->setTextFormat(Qt::PlainText);
    // The icon pixmap is drawn at the widget's device pixel ratio, so it stays sharp on
    // high-density screens.
    people->setPixmap(kit::iconPixmap(kit::Icon::people, theme::size::iconSmall,
                                      theme::AppTheme::scheme().onSurfaceVariant, devicePixelRatioF()));
    m_countText = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface, whoBox);
    m_countText->setObjectName(u"openSlotsCount"_s);
    m_countText->setWordWrap(true);
    // renderCount shows this spinner only while m_counting is set.
    m_countSpinner = new kit::Spinner(14, [] { return theme::AppTheme::scheme().primary; }, whoBox);
    countRow->addWidget(people);
    countRow->addWidget(m_countText, 1);
    countRow->addWidget(m_countSpinner);
    whoColumn->addLayout(countRow);
    return whoBox;
}

// The card's title and note, each with its count of letters.
QWidget *OpenSlotsPushDialog::buildMessageBox()
{
    auto *msgBox = new QWidget;
    auto *msgColumn = new QVBoxLayout(msgBox);
    msgColumn->setContentsMargins(0, 0, 0, 0);
    msgColumn->setSpacing(theme::space::xs);
    msgColumn->addWidget(new kit::Text(u"卡片標題"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, msgBox));
    m_titleField = new kit::TextField(msgBox);
    m_titleField->setObjectName(u"openSlotsTitle"_s);
    // The field caps input at 40 letters; renderMessage writes the counter from
    // letterCount(m_titleText).
    m_titleField->setMaxLetters(kTitleMax);
    // Made without a parent; addTrailingWidget places it in the field. renderMessage shows it only
    // once m_titleEdited is set.
    m_titleReset = new kit::IconButton(kit::Icon::undo, u"用預設標題"_s);
    m_titleReset->setObjectName(u"openSlotsTitleReset"_s);
    connect(m_titleReset, &QAbstractButton::clicked, this, &OpenSlotsPushDialog::resetTitle);
    m_titleField->addTrailingWidget(m_titleReset);
    // textEdited fires only for the user's edits, not for setText, so renderMessage writing the
    // title back does not call setTitleText again.
    connect(m_titleField->editor(), &QLineEdit::textEdited, this, &OpenSlotsPushDialog::setTitleText);
    msgColumn->addWidget(m_titleField);
    m_titleCounter = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, msgBox);
    m_titleCounter->setAlignment(Qt::AlignRight);
    msgColumn->addWidget(m_titleCounter);
    msgColumn->addWidget(
        new kit::Text(u"補充說明（選填）"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, msgBox));
    m_noteField = new QPlainTextEdit(msgBox);
    m_noteField->setObjectName(u"openSlotsNote"_s);
    m_noteField->setPlaceholderText(u"例如：臨時有人取消，名額有限，先約先贏！"_s);
    // The note stays between two and four lines tall, plus 16 px for the frame's padding.
    const int line = QFontMetrics(m_noteField->font()).lineSpacing();
    m_noteField->setMinimumHeight(line * 2 + 16);
    m_noteField->setMaximumHeight(line * 4 + 16);
    connect(m_noteField, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_noteField->toPlainText();
        // The cut is found at grapheme boundaries, so an emoji or a combined character is never
        // split. With 305 letters pasted, the loop stops at the 300th boundary, its position
        // becomes the cut, and the last five letters are dropped.
        if (kit::letterCount(text) > kNoteMax) {
            // Typing stops at the limit.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            int n = 0;
            qsizetype cut = text.size();
            while (finder.toNextBoundary() != -1)
                if (++n == kNoteMax) {
                    cut = finder.position();
                    break;
                }
            text = text.left(cut);
            // The blocker stops setPlainText from firing textChanged and re-entering this handler;
            // setPlainText puts the cursor at the start, so it is moved back to the end.
            const QSignalBlocker block(m_noteField);
            m_noteField->setPlainText(text);
            m_noteField->moveCursor(QTextCursor::End);
        }
        setNote(text);
    });
    msgColumn->addWidget(m_noteField);
    m_noteCounter = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, msgBox);
    m_noteCounter->setAlignment(Qt::AlignRight);
    msgColumn->addWidget(m_noteCounter);
    return msgBox;
}

// Now or at a chosen time.
QWidget *OpenSlotsPushDialog::buildWhenBox()
{
    auto *whenBox = new QWidget;
    auto *whenColumn = new QVBoxLayout(whenBox);
    whenColumn->setContentsMargins(0, 0, 0, 0);
    whenColumn->setSpacing(theme::space::sm);
    auto *whenRow = new QHBoxLayout;
    // The ids "now" and "schedule" are also the values renderSchedule selects from m_schedule.
    m_when = new kit::SegmentedControl({{u"now"_s, u"立即傳送"_s, kit::Icon::bolt, {}},
                                        {u"schedule"_s, u"排程傳送"_s, kit::Icon::schedule, {}}},
                                       u"now"_s, whenBox);
    m_when->setObjectName(u"openSlotsWhen"_s);
    connect(m_when, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        const bool scheduled = id == "schedule"_L1;
        setSchedule(scheduled);
        // Choosing schedule while no time is set yet opens the time picker at once.
        if (scheduled && !m_scheduledAt)
            pickSchedule();
    });
    m_scheduleButton = new kit::Button(u"選擇時間"_s, kit::Button::Variant::outlined, kit::Icon::event, whenBox);
    m_scheduleButton->setObjectName(u"openSlotsScheduleTime"_s);
    connect(m_scheduleButton, &QAbstractButton::clicked, this, &OpenSlotsPushDialog::pickSchedule);
    whenRow->addWidget(m_when);
    whenRow->addWidget(m_scheduleButton);
    whenRow->addStretch(1);
    whenColumn->addLayout(whenRow);
    whenColumn->addWidget(new kit::Text(u"送出後可在「顧客 › 群發訊息」查看進度。"_s, theme::TextStyle::bodySmall,
                                        theme::Role::onSurfaceVariant, whenBox));
    return whenBox;
}

QWidget *OpenSlotsPushDialog::buildErrorBox()
{
    // renderFooter shows this box only while m_error holds a value.
    m_errorBox = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorText = new kit::Text(QString(), theme::TextStyle::bodyMedium, [] { return theme::AppTheme::scheme().error; },
                                m_errorBox);
    m_errorText->setObjectName(u"openSlotsError"_s);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    return m_errorBox;
}

void OpenSlotsPushDialog::placePreview(QHBoxLayout *outer, QVBoxLayout *left)
{
    // The preview: beside the sections in a wide window, under them otherwise.
    auto *previewBox = new QWidget;
    previewBox->setObjectName(u"openSlotsPreviewBox"_s);
    auto *previewColumn = new QVBoxLayout(previewBox);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(theme::space::xs);
    previewColumn->addWidget(new kit::Text(u"預覽"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, previewBox));
    previewColumn->addWidget(new kit::Text(u"顧客在 LINE 看到的卡片"_s, theme::TextStyle::bodySmall,
                                           theme::Role::onSurfaceVariant, previewBox));
    m_preview = new broadcast::BroadcastLinePreview({}, QString(), u"王小明"_s, previewBox);
    m_preview->setObjectName(u"openSlotsPreview"_s);
    previewColumn->addWidget(m_preview);
    previewColumn->addStretch(1);
    // The layout is decided once, from the parent window's width when the dialog is built; later
    // resizes do not move the preview. Without a parent window it is stacked.
    const QWidget *win = parentWidget() ? parentWidget()->window() : nullptr;
    if (win && win->width() >= kWideFrom) {
        // The announcement's bubble at its whole width beside the avatar.
        previewBox->setFixedWidth(
            std::max(kPreviewColumn, broadcast::BroadcastLinePreview::widthFor(broadcast::BroadcastLinePreview::kSlotsWidth)));
        outer->addWidget(previewBox);
    } else {
        // count() - 1 inserts before the stretch that build() added last, so the preview follows
        // the error box.
        left->insertWidget(left->count() - 1, previewBox);
    }

}

// The summary of the picks, cancel and send; the frame shows it.
void OpenSlotsPushDialog::buildFooter()
{
    // The footer has no parent here; actions() hands it to the frame to place.
    m_actions = new QWidget;
    auto *footer = new QHBoxLayout(m_actions);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(theme::space::sm);
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_actions);
    m_summary->setObjectName(u"openSlotsSummary"_s);
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, m_actions);
    m_cancel->setObjectName(u"openSlotsCancel"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    m_send = new kit::Button(u"立即推播"_s, kit::Button::Variant::filled, kit::Icon::send, m_actions);
    m_send->setObjectName(u"openSlotsSend"_s);
    connect(m_send, &QAbstractButton::clicked, this, &OpenSlotsPushDialog::submit);
    footer->addWidget(m_summary, 1);
    footer->addWidget(m_cancel);
    footer->addWidget(m_send);
}

// ---- rendering

void OpenSlotsPushDialog::renderDateRow()
{
    // While sending, every date control is locked. The previous arrow also needs m_date to be
    // after today; the next arrow has no upper bound here, though the picker stops at one year
    // ahead.
    const QDate today = core::taipeiToday(m_clock).date();
    m_prev->setEnabled(!m_sending && m_date > today);
    m_next->setEnabled(!m_sending);
    m_dateButton->setEnabled(!m_sending);
    m_filter->setEnabled(!m_sending);
    // The button shows the month and day with the weekday, then the day's relation to today.
    m_dateButton->setText(fmtMonthDayWithWeekday(dayOf(m_date)) + u"・"_s + fmtRelativeDay(dayOf(m_date), dayOf(today)));
    m_loadSpinner->setVisible(m_loading);
}

void OpenSlotsPushDialog::renderServices()
{
    // takeAt(0) empties the column one item at a time. Widgets go through deleteLater, so a chip
    // or button whose click led here is not destroyed while its own signal is still running; the
    // layout item itself is deleted at once.
    while (QLayoutItem *item = m_servicesColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // A load error shows with a retry button that calls load. Services from an earlier load, if
    // any, still render below it; without them, rendering stops here.
    if (m_loadError) {
        auto *line = new QWidget(m_servicesBox);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto *text = new kit::Text(bookingErrorText(*m_loadError), theme::TextStyle::bodyMedium,
                                   [] { return theme::AppTheme::scheme().error; }, line);
        text->setObjectName(u"openSlotsLoadError"_s);
        text->setWordWrap(true);
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text, std::nullopt, line);
        retry->setObjectName(u"openSlotsRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, &OpenSlotsPushDialog::load);
        h->addWidget(text, 1);
        h->addWidget(retry);
        m_servicesColumn->addWidget(line);
        if (!m_services)
            return;
    }
    // Before the first answer, an 80 px tall spinner holds the place of the boxes.
    if (!m_services) {
        auto *waiting = new QWidget(m_servicesBox);
        waiting->setFixedHeight(kLoadingHeight);
        auto *h = new QHBoxLayout(waiting);
        h->addWidget(new kit::Spinner(24, [] { return theme::AppTheme::scheme().primary; }, waiting), 0, Qt::AlignCenter);
        m_servicesColumn->addWidget(waiting);
        return;
    }
    // Services with no open times are left out; when none are left, only the warning callout is
    // shown.
    QList<const models::OpenSlotService *> open;
    for (const models::OpenSlotService &s : *m_services)
        if (!s.times.isEmpty())
            open << &s;
    if (open.isEmpty()) {
        auto *hint = new kit::Callout(fmtMonthDayWithWeekday(dayOf(m_date)) + u" 已經沒有空檔了（已額滿、店休，或時間已過）。"_s,
                                      kit::StatusTone::warning, kit::Icon::eventBusy, {}, nullptr, m_servicesBox);
        hint->setObjectName(u"openSlotsNone"_s);
        m_servicesColumn->addWidget(hint);
        return;
    }
    m_servicesColumn->addWidget(new kit::Text(u"每項服務最多選 10 個時段、一次最多 3 項服務。有方案的服務以第一個方案、不加選計算。"_s,
                                              theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_servicesBox));
    for (const models::OpenSlotService *s : open) {
        const qint64 id = s->serviceId;
        const QSet<QString> picked = m_picks.value(id);
        // The border shows whether the service had picks at this render.
        auto *box = new ServiceBox(!picked.isEmpty(), m_servicesBox);
        box->setObjectName(u"openSlotsService"_s + QString::number(id));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(theme::space::md, theme::space::sm, theme::space::sm, theme::space::md);
        column->setSpacing(theme::space::sm);
        auto *head = new QHBoxLayout;
        auto *name = new kit::Text(s->name, theme::TextStyle::titleSmall, theme::Role::onSurface, box);
        name->setTextStyle(theme::TextStyle::titleSmall, 0, 700);
        auto *meta = new kit::Text(u"  "_s + metaOf(*s) + u"・"_s + QString::number(s->times.size()) + u" 個空檔"_s,
                                   theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, box);
        // The meta text may shrink below its preferred width, so a long line does not widen the
        // box.
        meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // One button, three labels, all calling pickFirst(id): clear when the service has picks,
        // select all when it has ten times or fewer, otherwise select the first ten. For example,
        // 14 times and no picks gives the first-ten label.
        const QString label = !picked.isEmpty() ? u"清除"_s : (s->times.size() <= 10 ? u"全選"_s : u"選前 10 個"_s);
        auto *all = new kit::Button(label, kit::Button::Variant::text, std::nullopt, box);
        all->setObjectName(u"openSlotsPickAll"_s + QString::number(id));
        all->setEnabled(!m_sending);
        connect(all, &QAbstractButton::clicked, this, [this, id] { pickFirst(id); });
        head->addWidget(name);
        head->addWidget(meta, 1);
        head->addWidget(all);
        column->addLayout(head);
        auto *chips = new QWidget(box);
        // The chips wrap onto new rows with 6 px between them.
        auto *flow = new kit::FlowLayout(chips, 6, 6);
        for (const QString &t : s->times) {
            auto *chip = new kit::ChoiceChip(t, std::nullopt, std::nullopt, chips);
            // The object name joins the service id and the time, so each chip is unique across all
            // boxes.
            chip->setObjectName(u"openSlotsTime"_s + QString::number(id) + u'_' + t);
            chip->setCheckable(true);
            // A tick would widen a picked chip and move the ones after it.
            chip->setShowsTick(false);
            chip->setChecked(picked.contains(t));
            chip->setEnabled(!m_sending);
            // id and t are captured by value, so the handler does not depend on m_services staying
            // unchanged.
            connect(chip, &QAbstractButton::clicked, this, [this, id, t] { toggle(id, t); });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
        m_servicesColumn->addWidget(box);
    }
}

void OpenSlotsPushDialog::renderAudience()
{
    // The same threshold as resizeEvent. Both controls are kept in sync below, whichever one is
    // visible.
    const bool wide = width() >= kSegmentsFrom;
    m_audienceSegments->setVisible(wide);
    m_audienceChips->setVisible(!wide);
    m_audienceSegments->setEnabled(!m_sending);
    m_audienceChips->setEnabled(!m_sending);
    m_audienceSegments->setCurrent(audienceId(m_audience));
    m_audienceChips->setSelected({audienceId(m_audience)});

    while (QLayoutItem *item = m_audienceDetailColumn->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old detail widgets are only scheduled for deletion, so the pointers are cleared; the
    // tags handler checks m_tagsEditor before using it.
    m_tagsEditor = nullptr;
    m_daysChips = nullptr;
    m_serviceChips = nullptr;
    const auto labelled = [this](const QString &label, QWidget *control) {
        m_audienceDetailColumn->addWidget(labelledLine(label, control, m_audienceDetail));
    };
    switch (m_audience) {
    case OpenSlotsAudience::all:
        m_audienceDetailColumn->addWidget(new kit::Text(u"所有已加好友、綁定 LINE 的顧客。"_s,
                                                        theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant,
                                                        m_audienceDetail));
        break;
    case OpenSlotsAudience::tags:
        // Made without a parent; labelledLine's layout reparents it into the detail line.
        m_tagsEditor = new widgets::CustomerTagsEditor;
        m_tagsEditor->setObjectName(u"openSlotsTags"_s);
        m_tagsEditor->setTags(m_tags);
        connect(m_tagsEditor, &widgets::CustomerTagsEditor::tagsChanged, this, [this](const QStringList &tags) {
            if (m_tagsEditor)
                m_tagsEditor->setTags(tags);
            setTags(tags);
        });
        labelled(u"有任一標籤"_s, m_tagsEditor);
        break;
    case OpenSlotsAudience::recent: {
        QList<kit::ChoiceChips::Choice> days;
        for (const int d : kRecentChoices)
            days << kit::ChoiceChips::Choice{QString::number(d), QString::number(d) + u" 天內"_s, std::nullopt,
                                             std::nullopt};
        // The chip for m_recentDays starts selected; the ticks are hidden so a picked chip keeps
        // its width.
        m_daysChips = new kit::ChoiceChips(days, {QString::number(m_recentDays)});
        m_daysChips->setObjectName(u"openSlotsDays"_s);
        for (const int d : kRecentChoices)
            if (auto *chip = m_daysChips->chip(QString::number(d)))
                chip->setShowsTick(false);
        connect(m_daysChips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
            if (!ids.isEmpty())
                setRecentDays(ids.first().toInt());
        });
        labelled(u"最近來過"_s, m_daysChips);
        break;
    }
    case OpenSlotsAudience::services: {
        QList<kit::ChoiceChips::Choice> list;
        QStringList chosen;
        // Every service with an id is offered here, inactive ones included, unlike the filter,
        // which lists only active ones.
        if (m_data)
            for (const models::Service &s : m_data->services())
                if (s.id)
                    list << kit::ChoiceChips::Choice{QString::number(*s.id), s.name, std::nullopt, std::nullopt};
        // The current m_serviceIds become the initial selection, as strings matching the choice
        // ids.
        for (const qint64 id : m_serviceIds)
            chosen << QString::number(id);
        m_serviceChips = new kit::ChoiceChips(list, chosen, kit::ChoiceChips::Mode::multiple);
        m_serviceChips->setObjectName(u"openSlotsServices"_s);
        connect(m_serviceChips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
            QSet<qint64> set;
            // The ids were built from numbers above, so toLongLong turns them back into the same
            // values.
            for (const QString &id : ids)
                set.insert(id.toLongLong());
            setAudienceServices(set);
        });
        labelled(u"做過其中一項"_s, m_serviceChips);
        break;
    }
    }
    // The exclude editor lives outside the detail column, so it survives the rebuild and only has
    // its tags set again.
    m_excludeEditor->setTags(m_excludeTags);
}

void OpenSlotsPushDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Segments from 440 wide, chips below.
    const bool wide = width() >= kSegmentsFrom;
    if (m_audienceSegments->isVisibleTo(this) != wide)
        renderAudience();
}

void OpenSlotsPushDialog::renderCount()
{
    // An error wins over everything else, then a missing count reads as counting; a count of zero
    // is shown in the error colour, since no one would receive the message.
    QString text;
    bool bad = false;
    if (m_countError) {
        text = u"無法計算人數："_s + *m_countError;
        bad = true;
    } else if (!m_count) {
        text = u"計算人數中…"_s;
    } else {
        text = u"預計推播給 "_s + kit::fmtInt(double(*m_count)) + u" 位顧客（每位計 1 則 LINE 額度）"_s;
        bad = *m_count == 0;
    }
    m_countText->setText(text);
    m_countText->setColor(bad ? theme::ColorFn([] { return theme::AppTheme::scheme().error; })
                              : theme::ColorFn([] { return theme::AppTheme::scheme().onSurface; }));
    m_countSpinner->setVisible(m_counting);
}

void OpenSlotsPushDialog::renderMessage()
{
    // The text is written only when it differs, so a user's own edit, which already set
    // m_titleText, does not reset the cursor.
    if (m_titleField->text() != m_titleText)
        m_titleField->setText(m_titleText);
    m_titleReset->setVisible(m_titleEdited);
    m_titleCounter->setText(QString::number(kit::letterCount(m_titleText)) + u" / "_s + QString::number(kTitleMax));
    m_noteCounter->setText(QString::number(kit::letterCount(m_note)) + u" / "_s + QString::number(kNoteMax));
    m_titleField->setEnabled(!m_sending);
    m_noteField->setEnabled(!m_sending);
}

void OpenSlotsPushDialog::renderSchedule()
{
    m_when->setCurrent(m_schedule ? u"schedule"_s : u"now"_s);
    m_when->setEnabled(!m_sending);
    m_scheduleButton->setVisible(m_schedule);
    m_scheduleButton->setEnabled(!m_sending);
    // The chosen time is shown in Taiwanese Chinese format with a short weekday and a 24-hour
    // clock.
    m_scheduleButton->setText(m_scheduledAt ? QLocale(QLocale::Chinese, QLocale::Taiwan)
                                                  .toString(*m_scheduledAt, u"M/d（ddd）HH:mm"_s)
                                            : u"選擇時間"_s);
}

void OpenSlotsPushDialog::renderFooter()
{
    // The summary appears only once something is picked; the number of services comes from
    // messages().size(), and the audience reads "?" until a count arrives.
    const int picked = pickedCount();
    m_summary->setVisible(picked > 0);
    if (picked > 0)
        m_summary->setText(u"已選 "_s + QString::number(messages().size()) + u" 項服務、"_s + QString::number(picked)
                           + u" 個時段・約 "_s + (m_count ? QString::number(*m_count) : u"?"_s) + u" 位顧客"_s);
    m_cancel->setEnabled(!m_sending);
    m_send->setText(m_schedule ? u"排程推播"_s : u"立即推播"_s);
    m_send->setLeadingIcon(m_schedule ? kit::Icon::schedule : kit::Icon::send);
    // Send needs at least one pick and no send in progress; validate() is not consulted here.
    m_send->setEnabled(!m_sending && picked > 0);
    m_send->setBusy(m_sending);
    m_errorBox->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
}

void OpenSlotsPushDialog::renderPreview()
{
    // With nothing picked, one placeholder card is shown, using the default title for the date
    // when the title is blank, plus the current note.
    QList<mb::BroadcastMessage> list = messages();
    if (list.isEmpty()) {
        mb::BroadcastMessage placeholder;
        placeholder.type = u"open_slots"_s;
        placeholder.title = m_titleText.trimmed().isEmpty()
                                ? mb::openSlotsDefaultTitle(m_date, core::taipeiToday(m_clock).date())
                                : m_titleText;
        placeholder.text = m_note;
        placeholder.serviceName = u"選擇時段後顯示"_s;
        list << placeholder;
    }
    // The account name is the catalogue's shop name, then the workspace's shop name, and empty
    // when neither is available.
    QString account = m_data ? m_data->catalogue().shopName() : QString();
    if (account.isEmpty() && m_data && m_data->ws() && m_data->ws()->workspace())
        account = m_data->ws()->workspace()->shopName;
    m_preview->setInputs(list, account, u"王小明"_s);
}

// Every part is rendered in this order; the service boxes are rebuilt only when asked.
// stateChanged fires after the widgets match the state.
void OpenSlotsPushDialog::renderAll(bool services)
{
    renderDateRow();
    if (services)
        renderServices();
    renderCount();
    renderMessage();
    renderSchedule();
    renderFooter();
    renderPreview();
    Q_EMIT stateChanged();
}

} // namespace booking
