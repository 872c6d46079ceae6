/*
 * Three small pieces for forms. CopyField shows the value as selectable, wrapping text (a dash
 * when empty) beside an icon button that puts m_value on the clipboard and shows a floating notice
 * naming m_label, with paintEvent drawing the rounded muted box behind both. AsideTip pairs a
 * faint icon with wrapped small text. InlineHelp paints a help icon and shows its message as a
 * tooltip once the pointer has rested kDelayMs on it, using its own single-shot timer and
 * swallowing Qt's tooltip events.
 */
#include "widgets/common/copy_field.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QClipboard>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {
// The field is at least 44 pixels high even for a single line.
constexpr int kMinHeight = 44;
constexpr int kIconNudge = 1;  // lines the icon up with the text's first line
} // namespace

CopyField::CopyField(const QString &value, const QString &label, QWidget *parent)
    : QWidget(parent), m_value(value), m_label(label)
{
    setMinimumHeight(kMinHeight);
    // Width expands with the layout; the height stays at the hint, which follows the wrapped text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::mdLg, theme::space::xxs, theme::space::xs, theme::space::xxs);
    row->setSpacing(theme::space::sm);
    m_text = new Text(value.isEmpty() ? u"—"_s : value, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long values (tokens, addresses) may break anywhere rather than widen the field.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_copy = new IconButton(Icon::copy, u"複製"_s + label, this, theme::size::iconMedium);
    // An empty value leaves nothing to copy, so the button starts disabled.
    m_copy->setEnabled(!value.isEmpty());
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // Copies m_value, never the dash shown for an empty value.
        QGuiApplication::clipboard()->setText(m_value);
        // Any notice already showing is hidden first, then a new one naming the label is shown.
        hideFloatingNotice(this);
        showFloatingNotice(this, u"已複製"_s + m_label);
    });
    setAccessibleName(label);
    theme::whenThemeChanges(this, [this] { update(); });
}

QString CopyField::shownText() const
{
    return m_text->text();
}

void CopyField::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.fillMuted);
    // A half-pixel inset keeps the 1-pixel border crisp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
}

AsideTip::AsideTip(Icon icon, const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, theme::space::xsSm, 0, 0);
    row->setSpacing(theme::space::sm);
    auto *iconBox = new QVBoxLayout;
    // The icon is pushed down kIconNudge pixels and held at the top by the stretch, so it stays
    // beside the first line however far the text wraps.
    iconBox->setContentsMargins(0, kIconNudge, 0, 0);
    iconBox->addWidget(new IconView(icon, theme::size::iconSmall, theme::colorOf(theme::Role::textFaint), this));
    iconBox->addStretch(1);
    row->addLayout(iconBox);
    auto *label = new Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    label->setWordWrap(true);
    // The text takes all remaining width, aligned to the top to match the icon.
    row->addWidget(label, 1, Qt::AlignTop);
    setAccessibleName(text);
}

InlineHelp::InlineHelp(const QString &message, int size, QWidget *parent) : QWidget(parent), m_message(message)
{
    setFixedSize(size, size);
    setCursor(Qt::WhatsThisCursor);
    setAccessibleDescription(message);
    // Single-shot, so each rest shows the tooltip once; enterEvent restarts it.
    m_rest.setSingleShot(true);
    m_rest.setInterval(kDelayMs);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        // The pointer may have left between the start and the timeout, so it is checked again.
        if (underMouse())
            QToolTip::showText(QCursor::pos(), kit::plainToolTip(m_message), this);
    });
    theme::whenThemeChanges(this, [this] { update(); });
}

void InlineHelp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The help icon fills the whole widget in the faint text colour.
    paintIcon(&p, QRectF(rect()), Icon::help, theme::AppTheme::tokens().textFaint);
}

void InlineHelp::enterEvent(QEnterEvent *event)
{
    // Each entry restarts the full kDelayMs wait.
    m_rest.start();
    QWidget::enterEvent(event);
}

void InlineHelp::leaveEvent(QEvent *event)
{
    m_rest.stop();
    // Leaving cancels a pending show and hides a tooltip already up.
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

bool InlineHelp::event(QEvent *event)
{
    // The rest timer shows the message sooner than Qt's own tooltip delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

} // namespace kit
