/*
 * A QTimeEdit restyled as a kit field. Its own spin buttons are turned off; the widget paints the
 * field frame and two chevrons in a column at its right end, and steps the value itself when one
 * of them is pressed. stepRect gives both chevron areas and, through placeEditor, the right edge
 * of the inner line edit. event() places the editor again after every resize, show, style or font
 * change. A wheel turn reaches the base class only while the field has focus.
 */
#include "widgets/common/time_field.h"
#include "widgets/common/field_frame.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "widgets/common/icons.h"

#include <QLineEdit>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace kit {

namespace {
constexpr int kChevron = theme::size::iconTiny;
// Width of the chevron column; kStepInset keeps it off the right edge, the top and the bottom.
constexpr int kStepWidth = 24;
constexpr int kStepInset = theme::space::xs;
} // namespace

TimeField::TimeField(QTime time, QWidget *parent) : QTimeEdit(time, parent)
{
    setDisplayFormat(u"HH:mm"_s);
    // Strong, not wheel focus: a turn of the wheel over it must not take
    // focus (and the value) from a page being scrolled.
    setFocusPolicy(Qt::StrongFocus);
    setFrame(false);
    // The field draws its own step chevrons and takes their presses.
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAttribute(Qt::WA_Hover);
    lineEdit()->setObjectName(u"kitFieldEditor"_s);
    theme::whenThemeChanges(this, [this] {
        setFont(theme::font(theme::TextStyle::bodyMedium));
        update();
    });
}

QSize TimeField::sizeHint() const
{
    // The base hint covers the time text, and space::xxl adds room for the chevron column. The
    // width is never under 120.
    return {std::max(QTimeEdit::sizeHint().width() + theme::space::xxl, 120), kHeight};
}

QSize TimeField::minimumSizeHint() const
{
    return {QTimeEdit::minimumSizeHint().width() + theme::space::xxl, kHeight};
}

QRect TimeField::stepRect(bool up) const
{
    // The up half runs from kStepInset down to the middle, and the down half from the middle to
    // kStepInset above the bottom. For a height of 40 and an inset of 4, half is 20: up covers
    // rows 4 to 19 and down covers rows 20 to 35.
    const int half = height() / 2;
    const QRect column(width() - kStepInset - kStepWidth, 0, kStepWidth, height());
    return up ? column.adjusted(0, kStepInset, 0, -(height() - half)) : column.adjusted(0, half, 0, -kStepInset);
}

void TimeField::placeEditor()
{
    // The editor ends a small gap left of the chevrons and starts at the field's horizontal
    // padding. It is held 2 pixels from the top and 3 from the bottom, inside the frame.
    const int right = stepRect(true).left() - theme::space::xs;
    lineEdit()->setGeometry(QRect(QPoint(theme::space::mdLg, 2), QPoint(right, height() - 3)));
}

bool TimeField::event(QEvent *event)
{
    // The base class handles the event first and may lay out its line edit on these events itself,
    // so the editor is placed after it, not before.
    const bool done = QTimeEdit::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        placeEditor();
        break;
    default:
        break;
    }
    return done;
}

void TimeField::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    paintFieldFrame(p, rect(), {.focused = hasFocus(), .enabled = isEnabled()});
    p.setRenderHint(QPainter::Antialiasing);

    const QColor ink = isEnabled() ? s.onSurfaceVariant : t.textFaint;
    for (bool up : {true, false}) {
        const QRect r = stepRect(up);
        // Each chevron is centred in its half, then moved 2 pixels towards the middle, so the pair
        // sits close together.
        const QRectF icon(r.center().x() + 0.5 - kChevron / 2.0, r.center().y() + 0.5 - kChevron / 2.0 + (up ? 2 : -2),
                          kChevron, kChevron);
        paintIcon(&p, icon, up ? Icon::expandLess : Icon::expandMore, ink);
    }
}

void TimeField::mousePressEvent(QMouseEvent *event)
{
    for (bool up : {true, false}) {
        // Only a left press inside a chevron of an enabled, editable field steps the value; stepBy
        // changes the section the caret is in. Any other press, such as one on the text, goes to
        // QTimeEdit.
        if (event->button() == Qt::LeftButton && isEnabled() && !isReadOnly()
            && stepRect(up).contains(event->position().toPoint())) {
            setFocus(Qt::MouseFocusReason);
            stepBy(up ? 1 : -1);
            event->accept();
            return;
        }
    }
    QTimeEdit::mousePressEvent(event);
}

void TimeField::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel event goes on to the parent, so a scroll area around the field keeps
    // scrolling.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QTimeEdit::wheelEvent(event);
}

} // namespace kit
