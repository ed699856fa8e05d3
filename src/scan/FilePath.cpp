/*
 * Keeps the four path fields in step, whether the path is joined from its parts or split at its
 * last separator.
 */
#include "scan/FilePath.h"

#include "model/PathSeparator.h"

void CFilePath::Combine(std::string_view directory, std::string_view name) {
    m_strName = name;
    m_strDirectory = directory;
    m_strFullPath.assign(directory);
    // An empty directory also gets a separator, so "" and "a" give "/a".
    if (m_strFullPath.empty() || m_strFullPath.back() != kPathSeparator)
        m_strFullPath += kPathSeparator;
    m_strFullPath += name;
    SetExtension();
}

void CFilePath::SetFullPath(std::string_view fullPath) {
    m_strFullPath = fullPath;
    SetExtension();
    const auto slash = m_strFullPath.find_last_of(kPathSeparators);
    if (slash == std::string::npos) {
        m_strDirectory.clear();
        m_strName = m_strFullPath;
    } else {
        // The separator itself goes to neither part: "/usr/a" gives "/usr" and "a", while "/a"
        // leaves the directory empty.
        m_strDirectory = m_strFullPath.substr(0, slash);
        m_strName = m_strFullPath.substr(slash + 1);
    }
}

void CFilePath::SetExtension() {
    const auto dot = m_strFullPath.rfind('.');
    if (dot == std::string::npos)
        m_strExtension.clear();
    else
        m_strExtension = m_strFullPath.substr(dot + 1);
}
