/*
 * Small builders shared by the canned-reply views: word-wrapped labels, compact placeholder boxes
 * with an optional action, an error box whose retry button calls back, and swapping one page of a
 * stack for a new widget without shifting the other pages.
 */
#include "features/inbox/canned_parts.h"

#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace widgets::canned {

QString userText(const core::ApiError &error)
{
    return core::errorText(error);
}

kit::Text *label(const QString &text, QWidget *parent, theme::TextStyle style, theme::Role role)
{
    auto *t = new kit::Text(text, style, role, parent);
    t->setWordWrap(true);
    return t;
}

// Every box built here is compact and in the service group; the action widget, if given, is passed
// to the empty state as its button.
QWidget *emptyBox(kit::Icon icon, const QString &title, const QString &text, QWidget *action)
{
    kit::EmptyState::Options o;
    o.compact = true;
    o.group = u"service"_s;
    o.action = action;
    return new kit::EmptyState(icon, title, text, o);
}

QWidget *errorBox(const QString &text, std::function<void()> retry, QWidget *context)
{
    auto *button = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
    // The connection is tied to context, so clicks stop reaching retry once context is destroyed;
    // retry is captured by value.
    QObject::connect(button, &QAbstractButton::clicked, context, [retry] { retry(); });
    kit::EmptyState::Options o;
    o.compact = true;
    o.action = button;
    o.color = theme::AppTheme::scheme().error;
    return new kit::EmptyState(kit::Icon::cloudOff, u"無法載入罐頭回覆"_s, text, o);
}

// Inserting at index pushes the old page to index + 1, so the other pages keep their indexes; the
// old page is then removed and deleted later, which lets a slot of that page that is still running
// return first.
void putPage(QStackedWidget *stack, int index, QWidget *page)
{
    QWidget *old = stack->widget(index);
    stack->insertWidget(index, page);
    if (old) {
        stack->removeWidget(old);
        old->deleteLater();
    }
}


} // namespace widgets::canned
