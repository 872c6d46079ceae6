/*
 * Implements MessageField: a plain-text editor with an optional label above it and an error line,
 * help text and counter below. The Counting object measures the text (count) and shortens it
 * (first) against m_max. onChanged cuts back typing or pasting past the limit, and insert refuses
 * a piece that would not fit. The editor's height follows its document, between kMinLines and
 * kMaxLines lines. m_setting marks changes made in code so that onChanged neither cuts nor emits
 * edited. m_focused tells insert whether to use the editor's cursor.
 */
#include "widgets/common/message_field.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kit {

// Counts grapheme clusters, so a letter with combining marks or an emoji made of several code
// points counts once. Empty text gives 0, because the first step already returns −1.
int letterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

namespace {
constexpr int kEditPad = 20; // padding and border
}

MessageField::MessageField(int max, Counting counting, QWidget *parent)
    : QWidget(parent), m_counting(std::move(counting)), m_max(max)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xs);
    m_edit = new QPlainTextEdit(this);
    m_edit->setTabChangesFocus(true);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The look of the kit's text fields: a rounded outline, primary while focused.
    const auto style = [this] {
        const theme::ColorScheme &scheme = theme::AppTheme::scheme();
        m_edit->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: %2px; padding: 6px 8px;"
                              u" background: %3; color: %4; } QPlainTextEdit:focus { border: 2px solid %5; }"_s
                                  .arg(scheme.outline.name())
                                  .arg(theme::radius::control)
                                  .arg(scheme.surface.name(), scheme.onSurface.name(), scheme.primary.name()));
        m_edit->setFont(theme::font(theme::TextStyle::bodyMedium));
        fitHeight();
    };
    style();
    theme::whenThemeChanges(m_edit, style);
    // The filter sees the editor's focus-in events, which set m_focused, and its resizes, which
    // refit the height.
    m_edit->installEventFilter(this);
    column->addWidget(m_edit);
    m_error = new Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"fieldError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto *below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    m_help = new Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_help->setWordWrap(true);
    m_help->hide();
    below->addWidget(m_help, 1);
    m_counter = new Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_counter->setObjectName(u"messageCounter"_s);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    below->addWidget(m_counter, 1, Qt::AlignTop);
    column->addLayout(below);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &MessageField::onChanged);
    // Shows the count of empty text right away, before anything is typed.
    showCount({});
}

void MessageField::setLabel(const QString &label)
{
    if (!m_label) {
        m_label = new Text({}, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
        // Created on the first call only and inserted at index 0, above the editor. Later calls
        // just change the text.
        static_cast<QBoxLayout *>(layout())->insertWidget(0, m_label);
    }
    m_label->setText(label);
    m_edit->setAccessibleName(label);
}

void MessageField::setHelp(const QString &help)
{
    m_help->setText(help);
    // Help shows at most two lines, plus 2 pixels.
    m_help->setMaximumHeight(m_help->fontMetrics().lineSpacing() * 2 + 2);
    m_help->setVisible(!help.isEmpty());
    // Beside help the counter keeps to its text; alone it fills the row.
    auto *below = static_cast<QBoxLayout *>(layout()->itemAt(layout()->count() - 1)->layout());
    // The layout's last item is the row holding help and counter. This holds because the label
    // goes in at index 0 and the row is added last.
    below->setStretchFactor(m_counter, help.isEmpty() ? 1 : 0);
}

void MessageField::setPlaceholder(const QString &hint)
{
    m_edit->setPlaceholderText(hint);
}

QString MessageField::text() const
{
    return m_edit->toPlainText();
}

void MessageField::setText(const QString &text)
{
    // After text is set in code, insert appends at the end until the editor gains focus again.
    m_focused = false;
    // Returning early for identical text keeps the cursor and the undo history.
    if (m_edit->toPlainText() == text)
        return;
    m_setting = true;
    // While m_setting is true, onChanged neither cuts the text nor emits edited, so text set here
    // may exceed m_max. The counter and height still update.
    m_edit->setPlainText(text);
    m_setting = false;
}

QString MessageField::counterText() const
{
    return m_counter->text();
}

void MessageField::setError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QString MessageField::error() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

bool MessageField::insert(const QString &piece)
{
    const QString text = m_edit->toPlainText();
    int from = int(text.size());
    int to = from;
    // If the editor has had focus since the last setText, the piece replaces the selection or goes
    // in at the cursor. Otherwise it goes at the end.
    if (m_focused) {
        const QTextCursor c = m_edit->textCursor();
        from = c.selectionStart();
        to = c.selectionEnd();
    }
    const QString next = text.left(from) + piece + text.mid(to);
    // The limit is checked on the whole result. With max 10, 8 letters present and a 3-letter
    // piece with no selection, the total is 11, so the piece is refused and nothing changes.
    if (m_counting.count(next) > m_max)
        return false;
    // This goes through onChanged with m_setting false, so the counter updates and edited is
    // emitted.
    m_edit->setPlainText(next);
    QTextCursor c = m_edit->textCursor();
    // The cursor ends just after the piece, counted in UTF-16 code units.
    c.setPosition(from + int(piece.size()));
    m_edit->setTextCursor(c);
    m_edit->setFocus(Qt::OtherFocusReason);
    m_focused = true;
    return true;
}

bool MessageField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn)
            m_focused = true;
        else if (event->type() == QEvent::Resize)
            fitHeight();
    }
    // The filter only observes and never consumes an event.
    return QWidget::eventFilter(watched, event);
}

void MessageField::fitHeight()
{
    const int line = m_edit->fontMetrics().lineSpacing();
    // For a plain-text editor, the document's height counts lines. That count is clamped, then
    // multiplied by the line spacing plus kEditPad. For example, 3 lines of 18 give 74.
    const int lines = std::clamp(int(m_edit->document()->size().height()), kMinLines, kMaxLines);
    const int height = line * lines + kEditPad;
    // Equal minimum and maximum fix the height, and the sizes are set only when the height
    // changes.
    if (m_edit->height() != height) {
        m_edit->setMinimumHeight(height);
        m_edit->setMaximumHeight(height);
    }
}

void MessageField::showCount(const QString &text)
{
    m_counter->setText(QString::number(m_counting.count(text)) + u" / "_s + QString::number(m_max));
}

void MessageField::onChanged()
{
    QString text = m_edit->toPlainText();
    if (!m_setting && m_counting.count(text) > m_max) {
        // Typing and pasting stop at the limit.
        const int cursor = m_edit->textCursor().position();
        // first() shortens the text to the limit. The cursor is then clamped to the new length, so
        // a cursor at 12 in text cut to 10 ends at 10.
        text = m_counting.first(text, m_max);
        m_setting = true;
        // This setPlainText calls onChanged again. m_setting makes that inner call skip cutting
        // and emitting, so edited is emitted once, by the outer call.
        m_edit->setPlainText(text);
        m_setting = false;
        QTextCursor c = m_edit->textCursor();
        c.setPosition(std::min(cursor, int(text.size())));
        m_edit->setTextCursor(c);
    }
    showCount(text);
    fitHeight();
    // edited carries the text after any cut. Text set through setText never emits it.
    if (!m_setting)
        Q_EMIT edited(text);
}

} // namespace kit
