/*
 * Provides the input for LINE user ids: a labelled, bordered box with a monospaced plain-text
 * editor, a live count, an error line and optional help. Every text change, focus change of the
 * editor and setShowAllErrors call runs refresh. refresh asks messageFor for the error, sets the
 * count's text and color, and schedules a repaint. paintEvent then strokes the border in the color
 * that this state picks. Parsing, counting and validating come from LineUserIds; this code decides
 * only when each message shows.
 */
#include "features/booking/kit/booking_line_ids_field.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking {

// Splits by LineUserIds' separators and rejoins with newlines, so an editor opens with each id on
// its own row.
QString lineIdsForEditing(const QString &text)
{
    return LineUserIds::split(text).join(u'\n');
}

std::optional<QString> LineUserIdsField::messageFor(const QString &text, int maximum, bool focused,
                                                    bool showAllErrors)
{
    // The lenient path needs all three: the editor is focused, every error has not been asked for,
    // and the last character is not a separator. Example: "Ua,Ub" while focused drops "Ub",
    // validates only "Ua", then still checks the count of both.
    if (focused && !showAllErrors && !text.isEmpty() && !LineUserIds::isSeparator(text.back())) {
        QStringList ids = LineUserIds::split(text);
        // If nothing parsed, there is nothing to flag yet.
        if (ids.isEmpty())
            return std::nullopt;
        ids.removeLast();
        // The finished ids are rejoined with commas, so validate reads them as an ordinary list.
        if (auto m = LineUserIds::validate(ids.join(u','), maximum))
            return m;
        // The count includes the unfinished id, so a 21st id against a maximum of 20 is flagged
        // while it is still being typed.
        const int n = LineUserIds::count(text);
        if (n > maximum)
            return LineUserIds::tooMany(maximum, n);
        return std::nullopt;
    }
    // In every other case the whole text is validated, the partial last id included.
    return LineUserIds::validate(text, maximum);
}

LineUserIdsField::LineUserIdsField(const Options &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    setObjectName(u"lineUserIdsField"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new kit::Text(options.label, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, this));

    m_box = new QWidget(this);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new kit::IconView(options.icon, 20, theme::colorOf(theme::Role::onSurfaceVariant), m_box), 0,
                   Qt::AlignTop);
    m_editor = new QPlainTextEdit(m_box);
    m_editor->setObjectName(u"lineIdsEditor"_s);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(u"U1234…（多個請用逗號或換行分隔）"_s);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setTabChangesFocus(true);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Both heights add 10 px to the line spacing. With a 16 px line the editor spans 26 to 74 px.
    const int line = m_editor->fontMetrics().lineSpacing();
    // One to four lines.
    m_editor->setMinimumHeight(line + 10);
    m_editor->setMaximumHeight(4 * line + 10);
    // The editor paints no background of its own, so the field's painted border and the parent
    // show through.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    row->addWidget(m_editor, 1);
    m_count = new kit::Text({}, theme::TextStyle::labelMedium, theme::Role::primary, m_box);
    m_count->setObjectName(u"lineIdsCount"_s);
    row->addWidget(m_count, 0, Qt::AlignBottom);
    column->addWidget(m_box);

    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"lineIdsMessage"_s);
    m_error->setWordWrap(true);
    // The error is capped at three bodySmall lines and the help at four. The +1 makes up for int()
    // truncating the fractional line height.
    m_error->setMaximumHeight(int(3 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 1);
    column->addWidget(m_error);
    if (!options.help.isEmpty()) {
        auto *help = new kit::Text(options.help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        help->setWordWrap(true);
        help->setMaximumHeight(int(4 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 1);
        column->addWidget(help);
    }

    // The field watches its editor's focus, so the lenient rule switches on and off as the user
    // enters and leaves.
    m_editor->installEventFilter(this);
    // refresh runs before textChanged is emitted, so listeners that read message() already see the
    // new state.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        refresh();
        Q_EMIT textChanged();
    });
    // This goes through setEnabled, so the editor's read-only and enabled state match the options
    // from the start.
    setEnabled(options.enabled);
    theme::whenThemeChanges(this, [this] { update(); });
    refresh();
}

QString LineUserIdsField::text() const
{
    return m_editor->toPlainText();
}

void LineUserIdsField::setText(const QString &text)
{
    // Skipped when the text is equal, so the cursor stays put and no textChanged fires when an
    // owner writes back what it read.
    if (text != m_editor->toPlainText())
        m_editor->setPlainText(text);
}

void LineUserIdsField::setShowAllErrors(bool show)
{
    m_showAll = show;
    refresh();
}

void LineUserIdsField::setEnabled(bool enabled)
{
    // The flag is stored because paintEvent uses it to fade the border.
    m_options.enabled = enabled;
    m_editor->setReadOnly(!enabled);
    m_editor->setEnabled(enabled);
    update();
}

QString LineUserIdsField::countText() const
{
    const int n = LineUserIds::count(text());
    // Zero ids show 未設定 instead of "0 / 20 個". Three ids with a maximum of 20 give "3 / 20 個".
    return n == 0 ? u"未設定"_s : u"%1 / %2 個"_s.arg(n).arg(m_options.maximum);
}

void LineUserIdsField::refresh()
{
    // hasFocus is read at call time, so refresh must also run on focus changes; the event filter
    // does that.
    m_message = messageFor(text(), m_options.maximum, m_editor->hasFocus(), m_showAll);
    m_error->setText(m_message.value_or(QString()));
    m_error->setVisible(m_message.has_value());
    const int n = LineUserIds::count(text());
    m_count->setText(countText());
    // The count turns the error color whenever there is a message. It is primary when it holds ids
    // and faint when empty.
    if (m_message)
        m_count->setColor(theme::colorOf(theme::Role::error));
    else if (n > 0)
        m_count->setColor(theme::colorOf(theme::Role::primary));
    else
        m_count->setColor(theme::colorOf(theme::Role::textFaint));
    update();
}

bool LineUserIdsField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    // Focus events are only observed here, never consumed.
    return QWidget::eventFilter(watched, event);
}

void LineUserIdsField::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = s.outline;
    double width = 1;
    // An error outranks focus. Focus alone thickens the line to 2 px. Disabled overrides both with
    // a faint onSurface.
    if (m_message) {
        border = s.error;
    } else if (m_editor->hasFocus()) {
        border = s.primary;
        width = 2;
    }
    if (!m_options.enabled)
        border = theme::withAlpha(s.onSurface, 0.12);
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    // The box is inset by half the pen width so the stroke stays inside it: 0.5 px for a 1 px pen,
    // 1 px for 2 px. m_box is a child, so its geometry is already in this widget's coordinates.
    const double in = width / 2;
    p.drawRoundedRect(QRectF(m_box->geometry()).adjusted(in, in, -in, -in), theme::radius::control,
                      theme::radius::control);
}

} // namespace booking
