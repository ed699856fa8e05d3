#include "app/FrameSettingsStore.h"

#include <windows.h>
#include <QCoreApplication>
#include <QSettings>

namespace {

// HKEY_CURRENT_USER\Software\<organisation>\<application>, the key a
// Windows program registered under that root keeps its profile in: one
// subkey per group, one value per setting.
QSettings RegistrySettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

// Opening QSettings makes its key; a start that only reads must not.
bool KeyExists() {
    const std::wstring subKey =
        QStringLiteral("Software\\%1\\%2")
            .arg(QCoreApplication::organizationName(), QCoreApplication::applicationName())
            .toStdWString();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

QString FrameSettingsPlace() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\") + QCoreApplication::organizationName() +
           QLatin1Char('\\') + QCoreApplication::applicationName();
}

FrameSettings LoadFrameSettings() {
    if (!KeyExists())
        return {}; // a first start
    const QSettings settings = RegistrySettings();
    if (settings.status() != QSettings::NoError) {
        ComplainAboutSettings(QStringLiteral("%1 cannot be read; the window starts as new")
                                  .arg(FrameSettingsPlace()));
        return {};
    }
    return ReadFrameSettings(settings);
}

bool SaveFrameSettings(const FrameSettings& saved) {
    QSettings settings = RegistrySettings();
    // Whatever the key held before goes: only what is written now stays.
    settings.clear();
    WriteFrameSettings(settings, saved);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        ComplainAboutSettings(
            QStringLiteral("cannot write the settings to %1").arg(FrameSettingsPlace()));
        return false;
    }
    return true;
}
