#pragma once

#include "platform/fs/FileSystem.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// CFileSystem over the NT calls: each subfolder opened relative to its
// parent's handle (NtCreateFile with RootDirectory, so no path is resolved
// again and no length limit applies), listed with NtQueryDirectoryFile in the
// FileIdBothDirectoryInformation class, which gives each entry's length,
// allocated size and file id: no file is ever opened, so a cloud placeholder
// is never downloaded. Links (symbolic links, junctions, mount points) are
// entries of their own, never entered. Folder handles pass through the int
// interface as their 32-bit values, which Windows keeps significant for
// every kernel handle. Safe to call from several threads at once.
class CWin32FileSystem : public CFileSystem {
public:
    // Far above what a walk holds; Windows has no per-process descriptor limit
    // short of millions of handles.
    static constexpr std::size_t kHandleLimit = 1 << 20;

    CWin32FileSystem();
    ~CWin32FileSystem() override;

    int OpenFolder(const std::string& path) override;
    int OpenSubfolder(int parent, const char* name) override;
    int OpenParent(int folder) override;
    void CloseFolder(int folder) override;
    bool GetIdentity(int folder, FolderIdentity& identity) override;
    std::size_t GetDescriptorLimit() override;
    bool ReadFolder(int folder, std::vector<FileFigures>& files, std::string& folderNames,
                    const std::atomic<bool>& cancel, ListingDetails* details) override;
    VolumeFigures GetVolumeFigures(const std::string& path) override;
    IconKind GetRootIconKind(int folder) override;
    bool GetHomeIdentity(FolderIdentity& identity) override;
    int ProbeFolder(const std::string& path) override;

    // The path the system gives for an open folder ("C:\Users", without the
    // \\?\ prefix); empty when it cannot tell.
    static std::string PathOf(int folder);

private:
    std::unique_ptr<char[]> TakeBuffer();
    void GiveBack(std::unique_ptr<char[]> buffer);

    std::mutex m_mtxBuffers;
    std::vector<std::unique_ptr<char[]>> m_vBuffers; // listing records, one per lister
};

// Whether a directory entry with these attributes and reparse tag is a folder
// the walk enters: a directory that is not a link. Reparse points that only
// mark a file's storage (cloud placeholders, deduplicated or compressed
// folders) are folders like others; name surrogates (symbolic links,
// junctions, mount points) are links.
bool IsWalkedFolder(unsigned long attributes, unsigned long reparseTag);
