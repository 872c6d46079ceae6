/*
 * Builds the store editor's labelled profile field, which pairs a text field with an optional
 * enable switch and a hidden error line, and measures text in graphemes. StoreProfileInput keeps
 * the last applied switch state in m_on; setVisibility writes it with the switch's signals
 * blocked, so the toggled handler emits switched only when the user moves the switch away from
 * that state. Typing emits edited, and setText does not. firstLetters cuts text at grapheme
 * boundaries, and letterCounting hands it to the kit's message field.
 */
#include "features/settings/store_inputs.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace settings {

namespace {

// Opacity of the field while it is supported but switched off.
constexpr double kInputOffOpacity = 0.5;

// Tooltip texts for a supported field, one for on and one for off; an unsupported field gets an
// empty tooltip.
const QString kOnTip = u"關閉後不會使用這個欄位（資料仍保留）"_s;
const QString kOffTip = u"已關閉：AI 與通知不會使用這個欄位"_s;

} // namespace

kit::Counting letterCounting()
{
    // Pairs kit::letterCount with firstLetters, so counting and cutting both work in the same
    // letters.
    return {kit::letterCount, firstLetters};
}

QString firstLetters(const QString &text, int letters)
{
    // Grapheme boundaries make a base letter plus combining marks, or a multi-unit emoji, count as
    // one letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Each pass moves one boundary forward. For letters <= 0 the loop never runs and the result is
    // empty. For "abc" with letters 2 the boundaries are 1 and 2, so end is 2 and the result is
    // "ab".
    for (int i = 0; i < letters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // toNextBoundary returns -1 past the end, so text shorter than letters comes back whole:
        // "abc" with 5 gives 1, 2, 3, then -1.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// --- profile input ---

StoreProfileInput::StoreProfileInput(const QString &label, kit::Icon icon, QWidget *parent)
    : QWidget(parent), m_label(label)
{
    // A label row with the switch pushed right by the stretch, then the field, then the error
    // line.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xs);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(theme::space::sm);
    m_labelView = new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, this);
    top->addWidget(m_labelView);
    top->addStretch(1);
    m_switchBox = new QWidget(this);
    auto *switchRow = new QHBoxLayout(m_switchBox);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(theme::space::sm);
    m_enableText = new kit::Text(u"啟用"_s, theme::TextStyle::labelMedium, theme::Role::onSurface, m_switchBox);
    switchRow->addWidget(m_enableText);
    m_switch = new kit::ToggleSwitch(true, m_switchBox);
    m_switch->setAccessibleName(label + u" 啟用"_s);
    switchRow->addWidget(m_switch);
    top->addWidget(m_switchBox);
    column->addLayout(top);
    m_field = new kit::TextField(this);
    m_field->setLeadingIcon(icon);
    m_field->editor()->setAccessibleName(label);
    column->addWidget(m_field);
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setObjectName(u"storeFieldError"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    // Stays hidden until setVisibility reports the Worker supports the switch.
    m_switchBox->hide();

    // textEdited fires only for user edits, so values set by setText never emit edited.
    connect(m_field->editor(), &QLineEdit::textEdited, this, [this] { Q_EMIT edited(); });
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        // Comparing with m_on drops toggles that only echo the applied state.
        if (on != m_on)
            Q_EMIT switched(on);
    });
}

QString StoreProfileInput::text() const
{
    return m_field->text();
}

void StoreProfileInput::setText(const QString &text)
{
    // An unchanged value returns early, so a re-render keeps the user's cursor and selection.
    if (m_field->text() == text)
        return;
    m_field->setText(text);
    // A loaded value reads from its start (a long link or address would
    // otherwise show only its tail).
    m_field->editor()->setCursorPosition(0);
}

void StoreProfileInput::setVisibility(bool supported, bool on)
{
    m_supported = supported;
    m_on = on;
    m_switchBox->setVisible(supported);
    {
        // Blocked so a programmatic set does not reach the toggled handler.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(on);
    }
    // Off only counts when supported; an unsupported field always looks enabled.
    const bool off = supported && !on;
    m_labelView->setText(off ? m_label + u"（已關閉）"_s : m_label);
    m_enableText->setColor(theme::colorOf(off ? theme::Role::onSurfaceVariant : theme::Role::onSurface));
    const QString tip = supported ? (on ? kOnTip : kOffTip) : QString();
    m_labelView->setToolTip(kit::plainToolTip(tip));
    m_switchBox->setToolTip(kit::plainToolTip(tip));
    m_switch->setToolTip(kit::plainToolTip(tip));
    if (off) {
        // Reuses an existing opacity effect rather than adding a second one.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_field->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_field);
            m_field->setGraphicsEffect(effect);
        }
        effect->setOpacity(kInputOffOpacity);
    } else if (m_field->graphicsEffect()) {
        // Removing the effect restores full opacity once the field is on or unsupported.
        m_field->setGraphicsEffect(nullptr);
    }
}

void StoreProfileInput::setError(const std::optional<QString> &error)
{
    // nullopt clears the field's error state and hides the line; any value, even an empty one,
    // shows it.
    m_field->setError(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

QString StoreProfileInput::labelText() const
{
    // Returns the displayed label, which carries the off suffix while switched off.
    return m_labelView->text();
}

QString StoreProfileInput::errorText() const
{
    // A hidden error line reports no error.
    return m_error->isHidden() ? QString() : m_error->text();
}

} // namespace settings
