#include "exchange/ScanFileJobs.h"

#include "exchange/ExportTarget.h"
#include "exchange/NcduWriter.h"
#include "exchange/TreeEntries.h"
#include "model/PathSeparator.h"
#include "platform/fs/CallbackStream.h"
#include "platform/fs/InputFile.h"
#include "scan/EntrySink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

int PercentOf(std::uint64_t done, std::uint64_t total) {
    if (total == 0)
        return 0;
    return static_cast<int>(std::min<std::uint64_t>(100, done / (total / 100 + 1)));
}

std::string Reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

} // namespace

CImportJob::CImportJob(std::string file, CSortableTree* tree)
    : m_strFile(std::move(file)), m_pTree(tree) {}

CImportJob::~CImportJob() {
    Stop();
}

std::string CImportJob::GetErrorText() const {
    const std::lock_guard lock(m_mtxErrorText);
    return m_strErrorText;
}

long long CImportJob::ReadChunk(void* cookie, char* buffer, std::size_t size) {
    auto* job = static_cast<CImportJob*>(cookie);
    if (job->m_bCancel.load()) {
        errno = ECANCELED;
        return -1;
    }
    const long long got = ReadInput(job->m_pInput, buffer, size, job->m_bCancel);
    if (got > 0) {
        const std::uint64_t done = job->m_nBytesDone += static_cast<std::uint64_t>(got);
        job->m_nProgress = std::max(1, PercentOf(done, job->m_nBytesTotal.load()));
        job->NotifyProgress();
    }
    return got;
}

int CImportJob::Run() {
    m_pInput = OpenInputFile(m_strFile);
    if (m_pInput == nullptr) {
        const int error = errno;
        {
            const std::lock_guard lock(m_mtxErrorText);
            m_strErrorText = "cannot read '" + m_strFile + "': " + Reason(error);
        }
        m_nError = error != 0 ? error : EIO;
        return 1;
    }
    m_nBytesTotal = RegularFileLength(m_pInput);
    // The reader takes a stream; one of ours sees every read, for the
    // progress and to end at once on a cancel.
    ImportResult result;
    {
        const CCallbackStream in(this, &CImportJob::ReadChunk);
        if (in.Get() == nullptr)
            result.m_strError = "cannot read: " + Reason(errno);
        else
            result = CNcduReader::Read(in.Get(), *m_pTree);
    }
    std::fclose(m_pInput);
    m_pInput = nullptr;
    if (m_bCancel.load()) {
        m_pTree->Clear();
        m_bCancelled = true;
        return 1;
    }
    if (!result.m_bOk) {
        {
            const std::lock_guard lock(m_mtxErrorText);
            m_strErrorText =
                m_strFile + ": byte " + std::to_string(result.m_nOffset) + ": " + result.m_strError;
        }
        m_nError = EINVAL;
        return 1;
    }
    std::uint64_t folders = 0, files = 0;
    for (CVectorIterator it = m_pTree->ListBegin(); it != m_pTree->ListEnd(); ++it) {
        // Folders that were not walked are rows, but not folders read, as in a scan's counts.
        folders += it.GetData()->IsWalked() ? 1 : 0;
        files += it.GetData()->m_nFileCount;
    }
    m_nFolders = folders;
    m_nFiles = files;
    m_nUsed = m_pTree->IsEmpty() ? 0 : m_pTree->Begin().GetData()->m_nUsedSize;
    return 0;
}

// Hands the tree's entries on to the writer, counting for the progress
// display and following the folder being written.
class CExportJob::CCountingSink : public CWriterSink {
public:
    CCountingSink(CExportJob& job, CNcduWriter& out, std::uint64_t expectedUsed)
        : CWriterSink(out), m_Job(job), m_nExpectedUsed(expectedUsed) {}

    void BeginFolder(std::string_view name, const FolderEntry& folder) override {
        CWriterSink::BeginFolder(name, folder);
        EnterFolder(name);
    }
    void AddFile(std::string_view name, const FileFigures& file) override {
        CWriterSink::AddFile(name, file);
        ++m_Job.m_nFiles;
        if (!file.m_bUnreadable)
            m_Job.m_nUsed += file.m_nAllocated;
    }
    void EndFolder() override {
        CWriterSink::EndFolder();
        const std::lock_guard lock(m_Job.m_mtxState);
        m_Job.m_strCurrentFolder.resize(m_vLengths.back());
        m_vLengths.pop_back();
    }

private:
    void EnterFolder(std::string_view name) {
        ++m_Job.m_nFolders;
        {
            const std::lock_guard lock(m_Job.m_mtxState);
            std::string& path = m_Job.m_strCurrentFolder;
            m_vLengths.push_back(path.size());
            // The first folder is the root, with its whole path.
            if (m_vLengths.size() > 1 && !path.ends_with(kPathSeparator))
                path += kPathSeparator;
            path.append(name);
        }
        m_Job.m_nProgress = PercentOf(m_Job.m_nUsed.load(), m_nExpectedUsed);
        m_Job.NotifyProgress();
    }

    CExportJob& m_Job;
    const std::uint64_t m_nExpectedUsed;
    std::vector<std::size_t> m_vLengths; // of the current path before each folder
};

CExportJob::CExportJob(const CSortableTree& tree, std::string file)
    : m_Tree(tree), m_strFile(std::move(file)) {}

CExportJob::~CExportJob() {
    Stop();
}

std::string CExportJob::GetCurrentFolder() const {
    const std::lock_guard lock(m_mtxState);
    return m_strCurrentFolder;
}

std::string CExportJob::GetErrorText() const {
    const std::lock_guard lock(m_mtxState);
    return m_strErrorText;
}

void CExportJob::Fail(int error, std::string text) {
    {
        const std::lock_guard lock(m_mtxState);
        m_strErrorText = std::move(text);
    }
    m_nError = error != 0 ? error : EIO;
}

int CExportJob::Run() {
    // A tree that kept no files would make a file without them, which reads
    // back as folders of nothing.
    if (m_Tree.IsEmpty() || m_Tree.Begin().GetData()->m_pFiles == nullptr) {
        Fail(EINVAL,
             m_Tree.IsEmpty() ? "there is no scan to save" : "the scan kept no files to save");
        return 1;
    }
    // A regular file is written under a name of its own beside it and moved
    // into place when complete; a device or a FIFO is written in place.
    CExportTarget target(m_strFile);
    if (const int error = target.Open(&m_bCancel); error != 0) {
        if (error == ECANCELED) {
            m_bCancelled = true;
            return 1;
        }
        Fail(error, "cannot write '" + m_strFile + "': " + Reason(error));
        return 1;
    }

    CNcduWriter writer(target.Stream(), static_cast<std::int64_t>(std::time(nullptr)));
    CCountingSink sink(*this, writer, m_Tree.Begin().GetData()->m_nUsedSize);
    // A failed write ends the entries: the rest would be written in vain.
    SendTreeEntries(m_Tree, sink, [&] { return m_bCancel.load() || writer.Failed(); });
    int error = 0;
    bool written = !m_bCancel.load();
    // Each step only after the ones before it succeeded; errno of the first
    // that failed.
    const auto step = [&](const auto& action) {
        if (written && !action()) {
            written = false;
            error = errno;
        }
    };
    step([&] { return writer.Finish(); });
    // A saved scan survives a crash after it: synced before the rename.
    step([&] {
        errno = target.Commit(true);
        return errno == 0;
    });
    if (written)
        return 0;
    target.Abandon();
    if (m_bCancel.load()) {
        m_bCancelled = true;
        return 1;
    }
    Fail(error, "cannot write '" + m_strFile + "': " + Reason(error));
    return 1;
}
