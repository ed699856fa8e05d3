#include "Version.h"
#include "app/SpacewardenApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(SPACEWARDEN_NAME));
    QApplication::setApplicationVersion(QStringLiteral(SPACEWARDEN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("spacewarden"));
    // The program reads no command line and keeps no settings.
    if (!theApp.InitInstance())
        return theApp.ExitInstance();
    const int code = QApplication::exec();
    theApp.ExitInstance();
    return code;
}
