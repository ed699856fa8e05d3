#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

// The file an export is written to, opened so that a failed or cancelled
// export never costs the user what was there before. A regular file, or a
// name not taken yet, is written under a temporary name in the same folder
// and renamed over the name only once it is complete (Commit); a failure
// removes the temporary file (Abandon) and leaves an earlier file as it was.
// Anything else (a character device, a FIFO) is written in place and never
// removed or replaced. A symbolic link is written through, as a shell's
// redirection would: the file it names is the one replaced.
//
// The temporary file is made, renamed and removed relative to a descriptor of
// its folder and never through a link, so nothing but the file this object
// made is ever removed.
class CExportTarget {
public:
    explicit CExportTarget(std::string path);
    ~CExportTarget(); // abandons an open target that was not committed
    CExportTarget(const CExportTarget&) = delete;
    CExportTarget& operator=(const CExportTarget&) = delete;

    // Opens the target for writing; 0, or the errno of the failure.
    // With `cancel` (a job's flag), a FIFO is waited for in steps that end,
    // with ECANCELED, once it is set: for its reader at the open and for room
    // at each write, so a job writing to it can always be stopped.
    int Open(const std::atomic<bool>* cancel = nullptr);
    // The stream to write to, once Open has succeeded.
    std::FILE* Stream() const { return m_pStream; }
    // Whether the target is written under a temporary name and replaced.
    bool Replaces() const { return m_strTemporary.size() != 0; }
    // Whether a file of that name was there before (one replaced).
    bool Existed() const { return m_bExisted; }

    // Flushes and closes the stream, and for a replaced file syncs it (when
    // `sync`) and renames it over the target; 0, or the errno of the first
    // step that failed, in which case the temporary file is removed.
    // `proceed`, when given, is asked once the file is complete, just before
    // the rename: false abandons it (ECANCELED), as an interrupt must.
    int Commit(bool sync, const std::function<bool()>& proceed = {});
    // Closes the stream; removes the temporary file, if there is one.
    void Abandon();

private:
    int OpenReplacing(const std::string& folder, const std::string& name, mode_t mode,
                      bool existed);
    int OpenInPlace();
    int OpenFifo();
    void DropReplacedPages(dev_t device, ino_t inode);

    std::string m_strPath;
    std::string m_strName;      // of the file replaced, in m_nFolderFd
    std::string m_strTemporary; // in m_nFolderFd; empty when written in place
    const std::atomic<bool>* m_pCancel = nullptr;
    int m_nFolderFd = -1;
    int m_nFile = -1; // the temporary file, written through m_pStream
    bool m_bExisted = false;
    std::FILE* m_pStream = nullptr;
    std::thread m_Dropping; // of the replaced file's cached pages
};
