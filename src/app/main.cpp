#include "Version.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/SpacewardenApp.h"

#include <QApplication>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Without a display Qt would abort while the application is built.
    CDisplayCheck displayCheck;
    QApplication application(argc, argv);
    displayCheck.Release();
    QApplication::setApplicationName(QStringLiteral(SPACEWARDEN_NAME));
    QApplication::setApplicationVersion(QStringLiteral(SPACEWARDEN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("spacewarden"));

    // What is left in argv once Qt took its own options, as bytes.
    const std::vector<std::string> raw(argv, argv + argc);
    const CommandLine line = ReadCommandLine(QApplication::arguments(), raw);
    if (line.m_nExitCode >= 0)
        return line.m_nExitCode;
    if (!theApp.InitInstance(line.m_strRoot, line.m_bReadOnly))
        return theApp.ExitInstance();
    const int code = QApplication::exec();
    theApp.ExitInstance();
    return code;
}
