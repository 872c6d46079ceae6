/*
 * Builds the small pieces booking forms share: muted and label texts in the onSurfaceVariant role,
 * a digits-only setup for text fields, a layout emptier, a section card wrapper, and an event
 * filter that turns Return or Enter into a callback. The helpers hold no state of their own. Each
 * one either returns a new widget or changes the widget or layout it is given.
 */
#include "features/booking/kit/booking_form_parts.h"

#include "theme/colors.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;

namespace booking {

kit::Text *mutedText(const QString &text, theme::TextStyle style)
{
    auto *t = new kit::Text(text, style, theme::Role::onSurfaceVariant);
    t->setWordWrap(true);
    return t;
}

kit::Text *mutedLine(const QString &text, theme::TextStyle style)
{
    return new kit::Text(text, style, theme::Role::onSurfaceVariant);
}

kit::Text *fieldLabel(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, parent);
}

kit::Text *affix(const QString &text)
{
    return new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
}

void digitsOnly(kit::TextField *field, int digits)
{
    // The pattern allows zero digits, so an empty field stays acceptable. With digits = 4 it reads
    // [0-9]{0,4}. The validator is parented to the field, so it is deleted with it.
    field->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,%1}"_s.arg(digits)), field));
    // The same count also caps the length, and the hint asks input methods for a digit keyboard.
    field->editor()->setMaxLength(digits);
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
}

void clearLayout(QLayout *layout)
{
    // takeAt(0) is repeated until it returns null, so items leave front to back. Each taken item
    // belongs to this loop and is deleted at its end.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setProperty("gone", true);
            // hide() takes the widget off screen now, because deleteLater leaves it alive until
            // control returns to the event loop.
            w->hide();
            w->deleteLater();
        }
        // Nested layouts are emptied recursively before the item holding them is deleted.
        if (QLayout *l = item->layout())
            clearLayout(l);
        delete item;
    }
}

QWidget *wrapSection(QWidget *host, const QString &title, const QString &text, kit::Icon icon, QWidget *trailing,
                     const QList<QWidget *> &children)
{
    // The host gets a margin-free column that holds only the card, so the card fills it. The host
    // must not already have a layout, since Qt keeps the first one.
    auto *box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    auto *card = new BookingFormSection(title, text, icon, trailing, children);
    box->addWidget(card);
    return card;
}

EnterFilter::EnterFilter(QObject *parent, std::function<void()> action) : QObject(parent), m_action(std::move(action))
{
}

bool EnterFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return and Enter key presses are taken: the action runs, and returning true stops the
    // event so the field never sees it. All other events go on as usual.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_action();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace booking
