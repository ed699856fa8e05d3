// Test main of the GUI test programs: a QApplication on the offscreen
// platform unless the caller chose another, so the tests need no display,
// and a config folder (on Windows a registry key) of their own, so no test
// reads or writes the user's settings.
#include "support/ScopedEnv.h"
#include "support/ScratchSettingsKey.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir runtimeDir;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && runtimeDir.isValid()) {
        QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()).constData(), 1);
    }
    QTemporaryDir configHome;
    const ScopedEnv configEnv("XDG_CONFIG_HOME",
                              QFile::encodeName(configHome.path()).toStdString());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
#ifdef _WIN32
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    const CScratchSettingsKey settingsKey;
#endif
    return RUN_ALL_TESTS();
}
