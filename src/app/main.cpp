#include "Version.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/SpacewardenApp.h"
#include "views/NameText.h"

#include <QApplication>
#include <QCoreApplication>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral(SPACEWARDEN_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(SPACEWARDEN_VERSION));
    {
        // Help, the version and usage errors need no display: the command
        // line is read once before any window system is started.
        int coreArgc = argc;
        const QCoreApplication core(coreArgc, argv);
        const CommandLine early = ReadCommandLine(
            WithoutToolkitOptions(QCoreApplication::arguments()), {argv, argv + argc});
        if (early.m_nExitCode >= 0)
            return early.m_nExitCode;
    }
    // Without a display Qt would abort while the application is built.
    CDisplayCheck displayCheck;
    QApplication application(argc, argv);
    displayCheck.Release();
    QGuiApplication::setDesktopFileName(QStringLiteral("spacewarden"));

    // What is left in argv once Qt took its own options, as bytes. Windows
    // gives argv in its ANSI code page: there the names come from Qt's own
    // reading of the UTF-16 command line.
#ifdef _WIN32
    std::vector<std::string> raw;
    for (const QString& argument : QApplication::arguments())
        raw.push_back(NameOfText(argument));
#else
    const std::vector<std::string> raw(argv, argv + argc);
#endif
    const CommandLine line = ReadCommandLine(QApplication::arguments(), raw);
    if (line.m_nExitCode >= 0)
        return line.m_nExitCode;
    if (!theApp.InitInstance(line.m_strRoot, line.m_bReadOnly))
        return theApp.ExitInstance();
    const int code = QApplication::exec();
    theApp.ExitInstance();
    return code;
}
