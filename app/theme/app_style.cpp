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
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace theme
