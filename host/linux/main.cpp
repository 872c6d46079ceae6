// ravosk_app on Linux: the same start sequence as the Windows host, with a
// top-level Qt window in place of the Win32 one.
#include "engine_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // The project folder lies beside the program, never in the working
    // directory, so a planted library there is never loaded.
    const QDir project(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
    EngineProject engineProject;
    engineProject.assetsPath = project.filePath(QStringLiteral("engine_assets")).toUtf8();
    engineProject.icuDataPath = project.filePath(QStringLiteral("icudtl.dat")).toUtf8();
    engineProject.appLibraryPath = project.filePath(QStringLiteral("app.so")).toUtf8();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &a : arguments)
        engineProject.arguments.append(a.toUtf8());

    // The phone layout opens at a phone's size, with no desktop minimum.
    const bool phone = arguments.contains(QStringLiteral("--phone-layout"));
    EngineWindow window(std::move(engineProject));
    if (phone)
        window.setMinimumSize(QSize(0, 0));
    if (!window.create(QStringLiteral("Velmora"), QPoint(80, 60), phone ? QSize(390, 844) : QSize(1280, 820)))
        return 1;
    window.setQuitOnClose(true);
    const int code = QApplication::exec();
    window.destroy();
    return code;
}
