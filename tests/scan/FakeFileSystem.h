#pragma once

#include "platform/PosixFileSystem.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// The real file system with failures and odd answers injected by folder name
// (the last component; the root's name is its whole path). Safe for the
// workers of a parallel walk: the hooks may run on any of them.
class CFakeFileSystem : public CPosixFileSystem {
public:
    std::set<std::string> m_setUnopenable; // OpenSubfolder fails
    std::set<std::string> m_setUnlistable; // ReadFolder reads no entry
    // May change the identity a folder reports.
    std::function<void(const std::string& name, FolderIdentity& identity)> m_fnIdentity;
    // Runs after a folder has been listed.
    std::function<void(const std::string& name)> m_fnAfterRead;
    std::optional<VolumeFigures> m_Volume; // replaces the real figures
    std::optional<IconKind> m_RootIcon;
    int m_nOpenNow = 0;  // descriptors open at this moment
    int m_nOpenPeak = 0; // the most open at once

    int OpenFolder(const std::string& path) override {
        return Opened(CPosixFileSystem::OpenFolder(path), path);
    }
    int OpenSubfolder(int parent, const char* name) override {
        if (m_setUnopenable.count(name))
            return NO_FOLDER;
        // A walk opens "." for a second descriptor of a folder it holds,
        // and ".." (one or more) to go back up.
        std::string known = name;
        if (known == ".")
            known = NameOf(parent);
        else if (known.rfind("..", 0) == 0)
            known = "..";
        return Opened(CPosixFileSystem::OpenSubfolder(parent, name), known);
    }
    void CloseFolder(int folder) override {
        if (folder != NO_FOLDER) {
            std::lock_guard guard(m_Lock);
            m_mapNames.erase(folder);
            --m_nOpenNow;
        }
        CPosixFileSystem::CloseFolder(folder);
    }
    bool GetIdentity(int folder, FolderIdentity& identity) override {
        if (!CPosixFileSystem::GetIdentity(folder, identity))
            return false;
        if (m_fnIdentity) {
            std::lock_guard guard(m_Lock);
            m_fnIdentity(m_mapNames[folder], identity);
        }
        return true;
    }
    std::size_t ReadFolder(int folder, std::vector<std::uint64_t>& fileSizes,
                           std::string& folderNames, const std::atomic<bool>& cancel) override {
        const std::string name = NameOf(folder);
        if (m_setUnlistable.count(name))
            return 0;
        const std::size_t entries =
            CPosixFileSystem::ReadFolder(folder, fileSizes, folderNames, cancel);
        if (m_fnAfterRead)
            m_fnAfterRead(name);
        return entries;
    }
    VolumeFigures GetVolumeFigures(const std::string& path) override {
        return m_Volume ? *m_Volume : CPosixFileSystem::GetVolumeFigures(path);
    }
    IconKind GetRootIconKind(int folder) override {
        return m_RootIcon ? *m_RootIcon : CPosixFileSystem::GetRootIconKind(folder);
    }

    int OpenNow() {
        std::lock_guard guard(m_Lock);
        return m_nOpenNow;
    }
    int OpenPeak() {
        std::lock_guard guard(m_Lock);
        return m_nOpenPeak;
    }

private:
    std::string NameOf(int folder) {
        std::lock_guard guard(m_Lock);
        const auto found = m_mapNames.find(folder);
        return found != m_mapNames.end() ? found->second : std::string();
    }
    int Opened(int folder, const std::string& name) {
        if (folder != NO_FOLDER) {
            std::lock_guard guard(m_Lock);
            m_mapNames[folder] = name;
            if (++m_nOpenNow > m_nOpenPeak)
                m_nOpenPeak = m_nOpenNow;
        }
        return folder;
    }

    std::mutex m_Lock; // guards the names and the counts
    std::map<int, std::string> m_mapNames;
};

// Volume figures with a fixed cluster size, so that rounding is known.
inline VolumeFigures FixedVolume(std::uint64_t cluster, std::uint64_t total = 1ull << 40,
                                 std::uint64_t freeAvailable = 1ull << 39) {
    VolumeFigures figures;
    figures.m_bValid = true;
    figures.m_nClusterSize = cluster;
    figures.m_nTotal = total;
    figures.m_nFreeAvailable = freeAvailable;
    return figures;
}
