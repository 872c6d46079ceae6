/*
 * Builds the dialog staff fill in when closing a conversation: a heading, one radio row per
 * resolution, an optional note capped at kNoteMax letters with a live counter and, in manual mode
 * only, a box to resume AI replies, followed by a callout saying who answers next. The three body
 * parts are made before the AppDialog base so they can be handed to it, and the delegating
 * constructor then fills the body in. result() reads the widgets back into a CloseResult, whose
 * toPatch() turns it into a ConversationChange. showCloseConversationDialog opens the dialog
 * without blocking, deletes it on close and passes the result, or nullopt, to a callback.
 */
#include "features/inbox/close_dialog.h"

#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/check_box.h"
#include "widgets/common/message_field.h"
#include "widgets/common/text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
constexpr int kNoteMinLines = 2;
constexpr int kNoteMaxLines = 4;

} // namespace

// The status is always "closed". A note made only of whitespace leaves the patch's note unset, and
// the mode is set to "auto" only when AI replies resume; otherwise the patch leaves the mode as it
// is.
models::inbox::ConversationChange CloseResult::toPatch() const
{
    models::inbox::ConversationChange change;
    change.status = u"closed"_s;
    change.resolution = resolution;
    if (const QString trimmed = note.trimmed(); !trimmed.isEmpty())
        change.note = trimmed;
    if (resumeAi)
        change.mode = u"auto"_s;
    return change;
}

// Built once on first use. The list order is the order of the radio rows, and "resolved" matches
// both CloseResult's default and the row the constructor pre-checks.
const QList<Resolution> &resolutions()
{
    static const QList<Resolution> all{
        {u"resolved"_s, u"已解決"_s, u"問題已回答或處理完成"_s},
        {u"booked"_s, u"已預約"_s, u"顧客已完成預約"_s},
        {u"no_action"_s, u"無需處理"_s, u"打招呼、貼圖等不需要回覆的訊息"_s},
        {u"spam"_s, u"垃圾訊息"_s, u"廣告或騷擾訊息"_s},
    };
    return all;
}

namespace {
// The constructor later static_casts this widget's layout to QVBoxLayout, so the layout made here
// has to stay a vertical box.
QWidget *buildBody(QWidget *parent)
{
    auto *body = new QWidget(parent);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    col->setSpacing(theme::space::sm);
    return body;
}

// The customer's name becomes the subtitle after trimming; cancel and submit end up in the
// dialog's action row in the order given.
kit::AppDialog::Options dialogOptions(const QString &name, QList<QWidget *> actions)
{
    kit::AppDialog::Options o;
    o.subtitle = name.trimmed();
    o.group = u"service"_s;
    o.width = CloseConversationDialog::kWidth;
    o.actions = std::move(actions);
    return o;
}
} // namespace

// The parts are created before the base constructor runs, because AppDialog takes the body and the
// action buttons as constructor arguments.
CloseConversationDialog::Parts CloseConversationDialog::makeParts()
{
    return {buildBody(nullptr), new kit::Button(u"取消"_s, kit::Button::Variant::text),
            new kit::Button(u"結案"_s, kit::Button::Variant::filled, kit::Icon::checkCircle)};
}

CloseConversationDialog::CloseConversationDialog(bool manual, const QString &customerName, QWidget *parent)
    : CloseConversationDialog(manual, customerName, makeParts(), parent)
{
}

CloseConversationDialog::CloseConversationDialog(bool manual, const QString &customerName, const Parts &parts,
                                                 QWidget *parent)
    : kit::AppDialog(u"結案"_s, kit::Icon::checkCircle, parts.body,
                     dialogOptions(customerName, {parts.cancel, parts.submit}), parent),
      m_manual(manual)
{
    QWidget *body = parts.body;
    QAbstractButton *cancel = parts.cancel;
    m_submit = parts.submit;
    setObjectName(u"closeDialog"_s);
    cancel->setObjectName(u"closeCancel"_s);
    m_submit->setObjectName(u"closeSubmit"_s);
    // Cancel rejects and submit accepts, and showCloseConversationDialog maps these two outcomes
    // to nullopt and to a result.
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QAbstractButton::clicked, this, &QDialog::accept);

    auto *col = static_cast<QVBoxLayout *>(body->layout());
    auto *heading = new kit::Text(u"處理結果"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, body);
    heading->setTextStyle(theme::TextStyle::titleSmall, 0, 600);
    col->addWidget(heading);
    // A QButtonGroup is exclusive by default, so exactly one resolution stays checked after the
    // "resolved" row is pre-checked.
    m_choices = new QButtonGroup(this);
    for (const Resolution &r : resolutions()) {
        auto *row = new QWidget(body);
        auto *rowCol = new QVBoxLayout(row);
        rowCol->setContentsMargins(0, 0, 0, theme::space::xs);
        rowCol->setSpacing(0);
        auto *radio = new QRadioButton(r.label, row);
        radio->setObjectName(u"resolution_"_s + r.value);
        // setResolution() and result() map buttons back to resolution values through this
        // property, not through the visible label.
        radio->setProperty("resolution", r.value);
        radio->setChecked(r.value == u"resolved"_s);
        m_choices->addButton(radio);
        auto *desc = new kit::Text(r.description, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, row);
        desc->setContentsMargins(theme::space::xxl, 0, 0, 0);
        rowCol->addWidget(radio);
        rowCol->addWidget(desc);
        col->addWidget(row);
    }

    col->addSpacing(theme::space::sm);
    col->addWidget(new kit::Text(u"備註（選填）"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, body));
    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(u"closeNote"_s);
    m_note->setPlaceholderText(u"例如：已告知停車資訊、改約下週"_s);
    // The note grows from two to four lines before it scrolls. With a line spacing of 18, for
    // instance, its height stays between 36 and 72 plus the lg padding.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(line * kNoteMinLines + theme::space::lg);
    m_note->setMaximumHeight(line * kNoteMaxLines + theme::space::lg);
    col->addWidget(m_note);
    auto *helpRow = new QHBoxLayout;
    helpRow->addWidget(new kit::Text(u"會附加到這位顧客的備註，方便下次查看"_s, theme::TextStyle::bodySmall,
                                     theme::Role::onSurfaceVariant, body),
                       1);
    m_counter = new kit::Text(u"0/%1"_s.arg(kNoteMax), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, body);
    helpRow->addWidget(m_counter);
    col->addLayout(helpRow);
    // Each edit passes through limitNote, which trims overlong text and updates the counter.
    connect(m_note, &QPlainTextEdit::textChanged, this, &CloseConversationDialog::limitNote);

    // m_resume exists only in manual mode. In auto mode it stays null, which is why
    // updateCallout() and result() check it before use.
    if (manual) {
        m_resume = new kit::CheckBox(u"同時恢復 AI 自動回覆"_s, body);
        m_resume->setObjectName(u"closeResumeAi"_s);
        m_resume->setChecked(true);
        connect(m_resume, &QCheckBox::toggled, this, &CloseConversationDialog::updateCallout);
        col->addWidget(m_resume);
    }
    // Fusion draws the radio marks from the palette: take the theme's colours.
    const auto paintMarks = [this] {
        const theme::ColorScheme &scheme = theme::AppTheme::scheme();
        for (QAbstractButton *w : m_choices->buttons()) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, scheme.onSurfaceVariant);
            pal.setColor(QPalette::Base, scheme.surface);
            pal.setColor(QPalette::Text, scheme.primary);
            pal.setColor(QPalette::WindowText, scheme.onSurface);
            w->setPalette(pal);
        }
    };
    // The marks are painted once now and again on every theme change, so they follow light and
    // dark schemes.
    paintMarks();
    theme::whenThemeChanges(this, paintMarks);
    // This empty callout is only a placeholder; updateCallout() swaps it right away for one with
    // the proper tone, icon and text.
    m_callout = new kit::Callout(QString(), kit::StatusTone::info, kit::Icon::robot, {}, nullptr, body);
    col->addWidget(m_callout);
    updateCallout();
}

void CloseConversationDialog::updateCallout()
{
    // In auto mode the AI always answers after closing; in manual mode it does so only when the
    // resume box is checked.
    const bool aiAnswers = !m_manual || (m_resume && m_resume->isChecked());
    // The callout's tone and icon are fixed at construction: swap it.
    auto *col = static_cast<QVBoxLayout *>(m_callout->parentWidget()->layout());
    // The new callout goes in at the old one's index, so it keeps its place in the column.
    const int at = col->indexOf(m_callout);
    auto *next = aiAnswers ? new kit::Callout(u"結案後顧客再傳訊息會由 AI 接手回覆。"_s, kit::StatusTone::info,
                                              kit::Icon::robot, {}, nullptr, m_callout->parentWidget())
                           : new kit::Callout(u"仍維持人工模式：顧客再傳訊息時 AI 不會回覆，需要你處理。"_s,
                                              kit::StatusTone::warning, kit::Icon::person, {}, nullptr,
                                              m_callout->parentWidget());
    next->setObjectName(u"closeCallout"_s);
    col->insertWidget(at, next);
    // The old callout is hidden at once so it leaves the layout, and its deletion waits until
    // control returns to the event loop.
    m_callout->hide();
    m_callout->deleteLater();
    m_callout = next;
}

void CloseConversationDialog::limitNote()
{
    // Past the limit, the text is cut after kNoteMax grapheme boundaries so combined characters
    // are not split. A paste that brings it to 305 letters is cut back to the first 300, and the
    // counter shows 300/300.
    const QString text = m_note->toPlainText();
    int n = kit::letterCount(text);
    if (n > kNoteMax) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (int i = 0; i < kNoteMax; ++i)
            finder.toNextBoundary();
        // The blocker stops setPlainText from firing textChanged and calling this method again.
        // Moving the cursor afterwards puts the caret back at the end, since setPlainText resets
        // it.
        const QSignalBlocker block(m_note);
        m_note->setPlainText(text.left(finder.position()));
        m_note->moveCursor(QTextCursor::End);
        n = kNoteMax;
    }
    m_counter->setText(u"%1/%2"_s.arg(n).arg(kNoteMax));
}

// A value that matches no button leaves the current choice unchanged.
void CloseConversationDialog::setResolution(const QString &value)
{
    for (QAbstractButton *b : m_choices->buttons())
        if (b->property("resolution").toString() == value)
            b->setChecked(true);
}

void CloseConversationDialog::setNote(const QString &note)
{
    m_note->setPlainText(note);
}

CloseResult CloseConversationDialog::result() const
{
    CloseResult r;
    // The note is passed back untrimmed; toPatch() does the trimming. resumeAi can only be true
    // for a manual conversation whose box is checked.
    if (QAbstractButton *chosen = m_choices->checkedButton())
        r.resolution = chosen->property("resolution").toString();
    r.note = m_note->toPlainText();
    r.resumeAi = m_manual && m_resume && m_resume->isChecked();
    return r;
}

void showCloseConversationDialog(QWidget *parent, bool manual, const QString &customerName,
                                 std::function<void(const std::optional<CloseResult> &)> done, const QString &initialNote)
{
    // WA_DeleteOnClose frees the dialog once it closes. The finished handler reads result() before
    // that deletion, while the widgets still exist.
    auto *dialog = new CloseConversationDialog(manual, customerName, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!initialNote.isEmpty())
        dialog->setNote(initialNote);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int code) {
        if (done)
            done(code == QDialog::Accepted ? std::optional<CloseResult>(dialog->result()) : std::nullopt);
    });
    // open() shows the dialog window-modal and returns at once, so the caller learns the outcome
    // only through done.
    dialog->open();
}

} // namespace widgets
