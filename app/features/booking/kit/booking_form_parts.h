#pragma once

// Small pieces the bookings' editors and dialogs build their fields from.

#include "theme/text_styles.h"
#include "widgets/common/icons.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLayout;
class QWidget;

namespace kit {
class Text;
class TextField;
}

namespace booking {

// Muted help text that wraps.
kit::Text *mutedText(const QString &text, theme::TextStyle style = theme::TextStyle::bodySmall);
// Muted text on one line.
kit::Text *mutedLine(const QString &text, theme::TextStyle style = theme::TextStyle::bodySmall);
// A field's label above it.
kit::Text *fieldLabel(const QString &text, QWidget *parent = nullptr);
// A field's unit or currency: one line, so no height-for-width question.
kit::Text *affix(const QString &text);
// The field takes up to `digits` digits and nothing else.
void digitsOnly(kit::TextField *field, int digits);
// Empties a layout and the layouts in it. The widgets go a turn later and are
// marked "gone" until then: one of them may be sending the signal at hand.
void clearLayout(QLayout *layout);

// A form section's card with the children, filling `host`; returns the card.
QWidget *wrapSection(QWidget *host, const QString &title, const QString &text, kit::Icon icon, QWidget *trailing,
                     const QList<QWidget *> &children);

// Enter in a field runs an action instead of reaching the field.
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject *parent, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
};

} // namespace booking
