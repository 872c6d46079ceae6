// Runs the rich-menu editor harness: `richmenu_harness [--dark]`.
#include "richmenu_harness.h"

#include "theme/app_theme.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Dark theme only when --dark is among the arguments.
    theme::AppTheme::instance()->setDark(app.arguments().contains(QStringLiteral("--dark")), false);
    RichMenuHarness harness;
    // Wide enough for canvas and editor side by side.
    harness.resize(1400, 900);
    harness.show();
    return QApplication::exec();
}
