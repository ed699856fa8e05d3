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
    // Lets the walk's workers take descriptor tables of their own, as the
    // real one does, but keeps the process's one table (so that descriptors
    // keep their names) and counts each use that would be wrong with tables
    // of their own: a thread that took one uses a descriptor that it did not
    // open and that was not open, unclosed since, when it took it.
    bool m_bOwnTables = false;
    int m_nForeignUses = 0;
    int m_nOwnTables = 0;     // threads that took one
    int m_nInheritedUses = 0; // their uses of descriptors their tables kept
    int m_nRefused = 0;       // opens answered NO_DESCRIPTOR by the limits above
    int m_nOpenNow = 0;       // descriptors open at this moment
    int m_nOpenPeak = 0;      // the most open at once
    int m_nOpenCalls = 0;

    int OpenFolder(const std::string& path) override {
        {
            // A walk starts: the threads of an earlier one have ended.
            std::lock_guard guard(m_Lock);
            m_mapOwnTables.clear();
        }
        return Opened(CRealFileSystem::OpenFolder(path), path);
    }
    int OpenSubfolder(int parent, const char* name) override {
        Use(parent);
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
        Use(folder);
        if (m_fnOpenParent)
            return Opened(m_fnOpenParent(folder, NameOf(folder)), "..");
        return Opened(CRealFileSystem::OpenParent(folder), "..");
    }
    void CloseFolder(int folder) override {
        std::string name;
        Use(folder, true);
        if (folder >= 0) {
            std::lock_guard guard(m_Lock);
            for (auto& [thread, inherited] : m_mapOwnTables)
                inherited.erase(folder);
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
    // It names descriptors by their numbers, which threads with tables of
    // their own would share: it only plays them (m_bOwnTables).
    bool CanOwnDescriptors() const override { return m_bOwnTables; }
    bool OwnDescriptors() override {
        if (!m_bOwnTables)
            return false;
        std::lock_guard guard(m_Lock);
        std::set<int>& inherited = m_mapOwnTables[std::this_thread::get_id()];
        for (const auto& [folder, name] : m_mapNames)
            inherited.insert(folder);
        ++m_nOwnTables;
        return true;
    }
    bool GetIdentity(int folder, FolderIdentity& identity) override {
        Use(folder);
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
        Use(folder);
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
    // Counts a use of `folder` that would be wrong on the thread's own table
    // (closing one it did not open would close its copy there, not this one).
    void Use(int folder, bool closing = false) {
        if (folder < 0)
            return;
        std::lock_guard guard(m_Lock);
        const auto own = m_mapOwnTables.find(std::this_thread::get_id());
        if (own == m_mapOwnTables.end())
            return;
        const auto opener = m_mapOpeners.find(folder);
        const bool opened = opener != m_mapOpeners.end() && opener->second == own->first;
        if (opened)
            return;
        if (closing || own->second.count(folder) == 0)
            ++m_nForeignUses;
        else
            ++m_nInheritedUses;
    }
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
    // Threads that took tables of their own, with the descriptors their
    // tables would have kept from the process's (until closed there).
    std::map<std::thread::id, std::set<int>> m_mapOwnTables;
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
