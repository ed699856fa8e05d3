#pragma once

#ifdef _WIN32
#include "platform/fs/win32/Win32FileSystem.h"
using CRealFileSystem = CWin32FileSystem;
#else
#include "platform/fs/posix/PosixFileSystem.h"
using CRealFileSystem = CPosixFileSystem;
#endif

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

// The real file system with failures and odd answers injected by folder name
// (the last component; the root's name is its whole path; a folder opened
// through ".." is named "..", through "." like the folder it starts from).
// Safe for the workers of a parallel walk: the hooks may run on any of them,
// and the counts are read with OpenNow and OpenPeak while a walk runs.
class CFakeFileSystem : public CRealFileSystem {
public:
    std::set<std::string> m_setUnopenable;   // OpenSubfolder fails
    std::set<std::string> m_setUnlistable;   // ReadFolder cannot list it
    std::set<std::string> m_setEmptyListing; // listed, with no entry at all
    // May change the identity a folder reports.
    std::function<void(const std::string& name, FolderIdentity& identity)> m_fnIdentity;
    // Runs after a folder has been listed; may change what it found.
    std::function<void(const std::string& name)> m_fnAfterRead;
    std::function<void(const std::string& name, std::vector<FileFigures>& files)> m_fnFiles;
    // Runs after a folder's descriptor was closed.
    std::function<void(const std::string& name)> m_fnAfterClose;
    // Replaces OpenParent; gets the name of the folder it starts from.
    std::function<int(int folder, const std::string& name)> m_fnOpenParent;
    std::optional<VolumeFigures> m_Volume; // replaces the real figures
    std::optional<IconKind> m_RootIcon;
    std::optional<std::size_t> m_nDescriptorLimit; // what GetDescriptorLimit says
    // The most descriptors that can really be open; beyond, opens give NO_DESCRIPTOR.
    std::optional<int> m_nDescriptorsAvailable;
    // The most one thread may hold at once, whatever the others hold and in
    // whatever order the file system lists names; beyond, its opens give
    // NO_DESCRIPTOR (a walk's workers each close what they open).
    std::optional<int> m_nDescriptorsPerThread;
    // When it says so, an open gives NO_DESCRIPTOR: it gets the name of the
    // folder opened in and the name opened ("." for a second descriptor).
    std::function<bool(const std::string& parent, const std::string& name)> m_fnRefuseOpen;
    int m_nRefused = 0;  // opens answered NO_DESCRIPTOR by the limits above
    int m_nOpenNow = 0;  // descriptors open at this moment
    int m_nOpenPeak = 0; // the most open at once
    int m_nOpenCalls = 0;

    int OpenFolder(const std::string& path) override {
        return Opened(CRealFileSystem::OpenFolder(path), path);
    }
    int OpenSubfolder(int parent, const char* name) override {
        if (m_setUnopenable.count(name)) {
            errno = EACCES;
            return NO_FOLDER;
        }
        const std::string known = std::string(name) == "." ? NameOf(parent) : std::string(name);
        if (m_fnRefuseOpen && m_fnRefuseOpen(NameOf(parent), name)) {
            std::lock_guard guard(m_Lock);
            ++m_nRefused;
            errno = EMFILE;
            return NO_DESCRIPTOR;
        }
        return Opened(CRealFileSystem::OpenSubfolder(parent, name), known);
    }
    int OpenParent(int folder) override {
        if (m_fnOpenParent)
            return Opened(m_fnOpenParent(folder, NameOf(folder)), "..");
        return Opened(CRealFileSystem::OpenParent(folder), "..");
    }
    void CloseFolder(int folder) override {
        std::string name;
        if (folder >= 0) {
            std::lock_guard guard(m_Lock);
            name = m_mapNames[folder];
            m_mapNames.erase(folder);
            --m_nOpenNow;
            if (const auto opener = m_mapOpeners.find(folder); opener != m_mapOpeners.end()) {
                --m_mapHeld[opener->second];
                m_mapOpeners.erase(opener);
            }
        }
        CRealFileSystem::CloseFolder(folder);
        if (folder >= 0 && m_fnAfterClose)
            m_fnAfterClose(name);
    }
    bool GetIdentity(int folder, FolderIdentity& identity) override {
        if (!CRealFileSystem::GetIdentity(folder, identity))
            return false;
        if (m_fnIdentity)
            m_fnIdentity(NameOf(folder), identity);
        return true;
    }
    std::size_t GetDescriptorLimit() override {
        return m_nDescriptorLimit ? *m_nDescriptorLimit : CRealFileSystem::GetDescriptorLimit();
    }
    bool ReadFolder(int folder, std::vector<FileFigures>& files, std::string& folderNames,
                    const std::atomic<bool>& cancel, ListingDetails* details) override {
        const std::string name = NameOf(folder);
        if (m_setUnlistable.count(name)) {
            errno = EIO;
            return false;
        }
        const bool listed =
            m_setEmptyListing.count(name) ||
            CRealFileSystem::ReadFolder(folder, files, folderNames, cancel, details);
        if (m_fnFiles)
            m_fnFiles(name, files);
        if (m_fnAfterRead)
            m_fnAfterRead(name);
        return listed;
    }
    VolumeFigures GetVolumeFigures(const std::string& path) override {
        return m_Volume ? *m_Volume : CRealFileSystem::GetVolumeFigures(path);
    }
    IconKind GetRootIconKind(int folder) override {
        return m_RootIcon ? *m_RootIcon : CRealFileSystem::GetRootIconKind(folder);
    }

    int OpenNow() {
        std::lock_guard guard(m_Lock);
        return m_nOpenNow;
    }
    // From a hook, while a walk runs: no more descriptors than are open now
    // (`block`), or as many as the process has again.
    void BlockDescriptors(bool block) {
        std::lock_guard guard(m_Lock);
        m_nDescriptorsAvailable = block ? std::optional<int>(m_nOpenNow) : std::nullopt;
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
        std::lock_guard guard(m_Lock);
        ++m_nOpenCalls;
        const std::thread::id self = std::this_thread::get_id();
        if (folder >= 0 &&
            ((m_nDescriptorsAvailable && m_nOpenNow >= *m_nDescriptorsAvailable) ||
             (m_nDescriptorsPerThread && m_mapHeld[self] >= *m_nDescriptorsPerThread))) {
            CRealFileSystem::CloseFolder(folder);
            ++m_nRefused;
            errno = EMFILE;
            return NO_DESCRIPTOR;
        }
        if (folder >= 0) {
            m_mapNames[folder] = name;
            m_mapOpeners[folder] = self;
            ++m_mapHeld[self];
            if (++m_nOpenNow > m_nOpenPeak)
                m_nOpenPeak = m_nOpenNow;
        }
        return folder;
    }

    std::mutex m_Lock; // guards the names and the counts
    std::map<int, std::string> m_mapNames;
    std::map<int, std::thread::id> m_mapOpeners; // the thread that opened each descriptor
    std::map<std::thread::id, int> m_mapHeld;    // descriptors each thread holds
};

// Volume figures with a fixed cluster size and bytes in use.
// Nothing is reserved unless `used` says otherwise.
inline VolumeFigures FixedVolume(std::uint64_t cluster, std::uint64_t total = 1ull << 40,
                                 std::uint64_t freeAvailable = 1ull << 39,
                                 std::uint64_t used = ~0ull) {
    VolumeFigures figures;
    figures.m_bValid = true;
    figures.m_nClusterSize = cluster;
    figures.m_nTotal = total;
    figures.m_nFreeAvailable = freeAvailable;
    figures.m_nUsed = used != ~0ull ? used : total > freeAvailable ? total - freeAvailable : 0;
    return figures;
}
