#include "widgets/common/text_field.h"
#include "widgets/common/field_frame.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/icon_view.h"

#include <algorithm>
#include <memory>

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace kit {

TextField::TextField(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    m_editor = new QLineEdit(this);
    m_editor->setObjectName(u"kitFieldEditor"_s);
    m_editor->setFrame(false);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->installEventFilter(this);
    theme::whenThemeChanges(m_editor, [this] { applyFont(); });
    setFocusProxy(m_editor);
    // The box draws the hint of centred editors itself.
    connect(m_editor, &QLineEdit::textChanged, this, [this] { update(); });

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(kPadX, 0, theme::space::xsSm, 0);
    m_row->setSpacing(theme::space::smMd);
    m_row->addWidget(m_editor, 1);
}

QString TextField::text() const
{
    return m_editor->text();
}

void TextField::setText(const QString &text)
{
    m_editor->setText(text);
}

namespace {

// The number of letters (grapheme clusters) in text, counting no further than `stop`.
int lettersIn(const QString &text, int stop)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (n < stop && finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

} // namespace

void TextField::setMaxLetters(int letters)
{
    const bool connectNow = m_maxLetters == 0 && letters > 0;
    m_maxLetters = letters;
    if (!connectNow)
        return;
    // textEdited comes before textChanged: while it runs, `shown` still
    // holds the text from before the edit.
    auto shown = std::make_shared<QString>(m_editor->text());
    // Read back from the editor: a cut made inside textEdited is followed by
    // the edit's own textChanged, which still carries the uncut text.
    connect(m_editor, &QLineEdit::textChanged, this, [this, shown] { *shown = m_editor->text(); });
    connect(m_editor, &QLineEdit::textEdited, this, [this, shown](const QString &text) {
        if (m_maxLetters <= 0)
            return;
        const int count = lettersIn(text, m_maxLetters + 1);
        if (count <= m_maxLetters)
            return;
        const int cursor = m_editor->cursorPosition();
        // A text set from outside may be longer than the limit: it stays
        // whole and can be shortened, but typing cannot make it longer.
        const QString before = *shown;
        const int beforeCount = lettersIn(before, int(text.size()) + 1);
        if (beforeCount > m_maxLetters) {
            if (lettersIn(text, beforeCount + 1) <= beforeCount)
                return;
            m_editor->setText(before);
            const int back = cursor - int(text.size() - before.size());
            m_editor->setCursorPosition(std::clamp(back, 0, int(before.size())));
            return;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype end = 0;
        for (int i = 0; i < m_maxLetters; ++i)
            end = finder.toNextBoundary();
        m_editor->setText(text.left(end));
        m_editor->setCursorPosition(std::min<int>(cursor, int(end)));
    });
}

void TextField::setPlaceholder(const QString &hint)
{
    m_editor->setPlaceholderText(hint);
}

void TextField::setLeadingIcon(std::optional<Icon> icon)
{
    if (!icon) {
        delete m_leading;
        m_leading = nullptr;
        m_row->setContentsMargins(kPadX, 0, theme::space::xsSm, 0);
        return;
    }
    if (!m_leading) {
        m_leading = new IconView(*icon, kIconSize, theme::colorOf(theme::Role::textFaint), this);
        m_row->insertWidget(0, m_leading);
    }
    m_leading->setIcon(*icon);
    m_row->setContentsMargins(theme::space::md, 0, theme::space::xsSm, 0);
}

void TextField::addTrailingWidget(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void TextField::addLeadingWidget(QWidget *widget)
{
    widget->setParent(this);
    m_row->insertWidget(m_row->indexOf(m_editor), widget, 0, Qt::AlignVCenter);
}

void TextField::setLatinFirst(bool latinFirst)
{
    m_latinFirst = latinFirst;
    applyFont();
}

void TextField::setFontProvider(std::function<QFont()> provider)
{
    m_fontProvider = std::move(provider);
    applyFont();
}

void TextField::applyFont()
{
    QFont f = m_fontProvider ? m_fontProvider() : theme::font(theme::TextStyle::bodyMedium);
    if (m_latinFirst) {
        QStringList families = theme::fontFamilies();
        const QString latin = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        families.removeAll(latin);
        families.prepend(latin);
        f.setFamilies(families);
    }
    if (m_editor->font() != f)
        m_editor->setFont(f);
}

void TextField::setError(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    update();
}

QSize TextField::sizeHint() const
{
    return {240, kHeight};
}

QSize TextField::minimumSizeHint() const
{
    return {80, kHeight};
}

void TextField::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    const bool focused = m_editor->hasFocus();
    // Read-only: the muted ground and no editing ring, so it does not pass
    // for a field that takes typing; a thin tint still shows keyboard focus.
    paintFieldFrame(p, rect(), {.focused = focused, .enabled = isEnabled(), .readOnly = m_editor->isReadOnly(), .error = m_error});

    // Qt hides the hint of a centred, focused editor; codes keep showing it.
    if (focused && m_editor->text().isEmpty() && m_editor->alignment().testFlag(Qt::AlignHCenter)
        && !m_editor->placeholderText().isEmpty()) {
        p.setFont(m_editor->font());
        p.setPen(t.textFaint);
        p.drawText(m_editor->geometry(), Qt::AlignCenter | Qt::TextSingleLine, m_editor->placeholderText());
    }
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    m_editor->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == m_editor && event->type() == QEvent::ReadOnlyChange) {
        setCursor(m_editor->isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor);
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace kit
