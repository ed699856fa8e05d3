#pragma once

// Windows keeps the program's settings in the registry, below
// HKEY_CURRENT_USER\Software\<organisation>\<application name>. A test
// gives itself an application name of its own for the life of this object,
// so that it never reads or writes the user's real key, and removes that
// key (and the organisation's, when nothing else is left in it) at the end.
#ifdef _WIN32
#include <windows.h>
#include <QCoreApplication>
#include <QString>
#include <atomic>

class CScratchSettingsKey {
public:
    CScratchSettingsKey() : m_strOldName(QCoreApplication::applicationName()) {
        static std::atomic<unsigned> s_nMade{0};
        QCoreApplication::setApplicationName(
            QStringLiteral("Spacewarden test %1-%2").arg(GetCurrentProcessId()).arg(s_nMade++));
        m_strName = QCoreApplication::applicationName();
    }
    CScratchSettingsKey(const CScratchSettingsKey&) = delete;
    CScratchSettingsKey& operator=(const CScratchSettingsKey&) = delete;
    ~CScratchSettingsKey() {
        Remove();
        QCoreApplication::setApplicationName(m_strOldName);
    }

    // The key below HKEY_CURRENT_USER that the settings go to now.
    std::wstring SubKey() const {
        return (QStringLiteral("Software\\") + OrganisationKey() + QLatin1Char('\\') + m_strName)
            .toStdWString();
    }
    // Removes the key with all it holds; the next save makes it again.
    void Remove() const {
        RegDeleteTreeW(HKEY_CURRENT_USER, SubKey().c_str());
        // Fails, as it should, while another program's key is in there.
        RegDeleteKeyW(HKEY_CURRENT_USER,
                      (QStringLiteral("Software\\") + OrganisationKey()).toStdWString().c_str());
    }

private:
    static QString OrganisationKey() { return QCoreApplication::organizationName(); }

    QString m_strOldName;
    QString m_strName;
};
#endif
