#pragma once

#include <QProxyStyle>

namespace theme {

// Fusion with the product's timings (tooltips after 400 ms), a password
// bullet that suits CJK faces, and selector lists that drop down.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    AppStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace theme
