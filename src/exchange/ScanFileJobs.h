#pragma once

#include "exchange/NcduReader.h"
#include "model/Tree.h"
#include "scan/ProgressJob.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// The desktop program's two jobs on scan files, run on a thread of their own
// behind the progress dialog like a scan, cancellable at any point.
//
// Threads: as for every CWorkerThread, the job's thread alone runs Run and
// touches the tree; the owner reads the getters at any time and the outcome
// (GetErrorText, WasCancelled) once the job has ended.

// Reads an export file (ncdu's format, from this program, ncdu or gdu) into
// an empty tree. Progress is the share of the file's bytes read.
class CImportJob final : public CProgressJob {
public:
    // `tree` is borrowed; it ends complete, or empty after a failure or cancel.
    CImportJob(std::string file, CSortableTree* tree);
    ~CImportJob() override;

    int Run() override;
    std::string GetCurrentFolder() const override { return m_strFile; }
    int GetError() const override { return m_nError.load(); }
    std::uint64_t GetFoldersCounted() const override { return m_nFolders.load(); }
    std::uint64_t GetFilesCounted() const override { return m_nFiles.load(); }
    std::uint64_t GetUsedCounted() const override { return m_nUsed.load(); }
    std::uint64_t GetBytesDone() const override { return m_nBytesDone.load(); }
    std::uint64_t GetBytesTotal() const override { return m_nBytesTotal.load(); }

    // Why the read failed, with the byte offset for a damaged file; empty
    // after success or a cancel.
    std::string GetErrorText() const;
    bool WasCancelled() const { return m_bCancelled.load(); }

private:
    // The stream's read function: counts, reports progress, ends on a cancel.
    static long long ReadChunk(void* job, char* buffer, std::size_t size);

    const std::string m_strFile;
    CSortableTree* m_pTree;
    std::FILE* m_pInput = nullptr;
    std::atomic<int> m_nError{0};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<std::uint64_t> m_nFolders{0}, m_nFiles{0}, m_nUsed{0};
    std::atomic<std::uint64_t> m_nBytesDone{0}, m_nBytesTotal{0};
    mutable std::mutex m_mtxErrorText;
    std::string m_strErrorText;
};

// Writes a tree (the shown scan, its files kept, or a tree read from a scan
// file) into `file` in ncdu's export format, the same bytes as
// `spacewarden-scan --export` of the same folders but for the timestamp,
// without reading the disk again. The file is written under a temporary
// name beside it and moved into place only when it is complete, so a cancel
// or a failure leaves any earlier file of that name as it was. Progress is
// the used size written over the tree's.
//
// The tree is borrowed and read on the job's thread: its owner changes
// nothing of it until the job has ended (the program runs no other command
// meanwhile), and the reading steps hold the model's lock.
class CExportJob final : public CProgressJob {
public:
    CExportJob(const CSortableTree& tree, std::string file);
    ~CExportJob() override;

    int Run() override;
    std::string GetCurrentFolder() const override;
    int GetError() const override { return m_nError.load(); }
    std::uint64_t GetFoldersCounted() const override { return m_nFolders.load(); }
    std::uint64_t GetFilesCounted() const override { return m_nFiles.load(); }
    std::uint64_t GetUsedCounted() const override { return m_nUsed.load(); }

    // Why the save failed; empty after success or a cancel.
    std::string GetErrorText() const;
    bool WasCancelled() const { return m_bCancelled.load(); }

private:
    class CCountingSink;

    void Fail(int error, std::string text);

    const CSortableTree& m_Tree;
    const std::string m_strFile;
    std::atomic<int> m_nError{0};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<std::uint64_t> m_nFolders{0}, m_nFiles{0}, m_nUsed{0};
    mutable std::mutex m_mtxState; // the current folder and the error text
    std::string m_strCurrentFolder;
    std::string m_strErrorText;
};
