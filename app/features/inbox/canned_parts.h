#pragma once

#include "core/api_errors.h"
#include "theme/colors.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"

#include <functional>

class QStackedWidget;
class QWidget;

namespace kit {
class Text;
}

// The pieces the canned-reply editor, picker and manager share.
namespace widgets::canned {

kit::Text *label(const QString &text, QWidget *parent, theme::TextStyle style = theme::TextStyle::labelLarge,
                 theme::Role role = theme::Role::onSurface);
QString userText(const core::ApiError &error);
QWidget *emptyBox(kit::Icon icon, const QString &title, const QString &text, QWidget *action);
QWidget *errorBox(const QString &text, std::function<void()> retry, QWidget *context);
// Replaces the page at `index` of a stack with a fresh widget.
void putPage(QStackedWidget *stack, int index, QWidget *page);

} // namespace widgets::canned
