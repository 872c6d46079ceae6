/*
 * Keeps a short note in a bordered plain-text editor. It caps the text at kMaxLetters grapheme
 * clusters and grows from one to kMaxLines wrapped lines, after which the editor scrolls. Each
 * text change trims the text, then fit() counts the wrapped lines and sets fixed heights on both
 * the editor and this widget. A theme change resets the line count and fits again with the new
 * font metrics. An event filter on the editor repaints the frame on focus changes and refits after
 * resizes, because wrapping depends on the editor's width.
 */
#include "features/shared/addon_description_field.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/field_frame.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// The first `letters` letters as a reader counts them (grapheme clusters).
QString firstLetters(const QString &text, int letters)
{
    // toNextBoundary() returns -1 once past the end, so shorter text comes back whole; for
    // example, "ab" with letters = 3 reaches boundaries 1 and 2, then -1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < letters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace

// A plain-text editor shows its scroll bar unless it has a little more room
// than its lines.
constexpr int kSlack = 4;

AddonDescriptionField::AddonDescriptionField(QWidget *parent) : QWidget(parent), m_edit(new QPlainTextEdit(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setTabChangesFocus(true);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    m_edit->document()->setDocumentMargin(0);
    m_edit->installEventFilter(this);
    auto *box = new QVBoxLayout(this);
    box->addWidget(m_edit);
    const auto applyFont = [this, box] {
        m_edit->setFont(theme::font(theme::TextStyle::bodyMedium));
        const int line = QFontMetrics(m_edit->font()).lineSpacing();
        // One line stands as tall as the kit's single-line fields.
        const int padY = std::max(2, (theme::size::field - line - kSlack) / 2);
        // The bottom margin takes whatever remains after the top, so line, slack and both margins
        // add up to the field height even when the difference is odd; say the field is 40 and the
        // line is 20: the top is max(2, 16 / 2) = 8 and the bottom is 16 - 8 = 8.
        box->setContentsMargins(theme::space::mdLg + 2, padY, 6, std::max(2, theme::size::field - line - kSlack - padY));
        // Zeroing the count makes fit() reapply the heights, because the line spacing may have
        // changed even when the number of lines has not.
        m_lines = 0;
        fit();
        update();
    };
    // Registered for later theme changes, then applied once now so the first drawing already has
    // its font and margins.
    theme::whenThemeChanges(this, applyFont);
    applyFont();
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_edit->toPlainText();
        const QString kept = firstLetters(text, kMaxLetters);
        // Over the cap, the text is replaced with the editor's signals blocked so this handler
        // does not run again on its own change; the cursor goes to the end because setPlainText()
        // moves it to the start.
        if (kept != text) {
            const QSignalBlocker block(m_edit);
            m_edit->setPlainText(kept);
            m_edit->moveCursor(QTextCursor::End);
        }
        fit();
    });
}

QString AddonDescriptionField::text() const
{
    return m_edit->toPlainText();
}

void AddonDescriptionField::setText(const QString &text)
{
    m_edit->setPlainText(firstLetters(text, kMaxLetters));
    fit();
}

void AddonDescriptionField::fit()
{
    // The wrapped lines at the editor's present width.
    int lines = 0;
    auto *layout = m_edit->document()->documentLayout();
    // blockBoundingRect() is called for its side effect of laying the block out, so lineCount()
    // reflects the current width; a block with no layout or no lines still counts as one line.
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next()) {
        layout->blockBoundingRect(b);
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    }
    // More wrapped lines than kMaxLines keep the height at kMaxLines and the editor scrolls
    // instead.
    lines = std::clamp(lines, 1, kMaxLines);
    if (lines == m_lines)
        return;
    m_lines = lines;
    const int line = QFontMetrics(m_edit->font()).lineSpacing();
    m_edit->setFixedHeight(lines * line + kSlack);
    // The widget's height is the editor's plus the widget's and the layout's top and bottom
    // margins, so the frame stays the same distance around the text.
    const QMargins pad = contentsMargins() + this->layout()->contentsMargins();
    setFixedHeight(lines * line + kSlack + pad.top() + pad.bottom());
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool AddonDescriptionField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        else if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void AddonDescriptionField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The frame follows the editor's focus rather than this widget's, which is why focus changes
    // on the editor call update().
    kit::paintFieldFrame(p, rect(), {.focused = m_edit->hasFocus(), .enabled = isEnabled()});
}

} // namespace booking
