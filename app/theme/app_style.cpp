#include "theme/app_style.h"

#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace theme {

namespace {
constexpr int kTooltipDelayMs = 400;
}

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return kTooltipDelayMs;
    // The default black circle is full-width (and huge) in CJK faces.
    if (hint == SH_LineEdit_PasswordCharacter)
        return 0x2022;
    // Selectors open a list under the field that keeps to their row limit
    // and scrolls, not a menu as tall as every choice.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace theme
