#include "ScanExchange.h"

#include "ScanReport.h"
#include "ScanWatcher.h"
#include "exchange/ExportTarget.h"
#include "exchange/NcduReader.h"
#include "exchange/NcduWriter.h"
#include "exchange/ScanCompare.h"
#include "platform/fs/SpillFile.h"
#include "platform/fs/SystemFileSystem.h"
#include "scan/DriveScan.h"
#include "views/Format.h"
#include "views/TextEscapes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 130;

// `what` holds names already escaped for the terminal; `after` follows the reason.
void ReportError(const std::string& what, int error, const std::string& after = {}) {
    std::fprintf(stderr, "spacewarden-scan: %s: %s%s\n", what.c_str(),
                 std::strerror(error != 0 ? error : EIO), after.c_str());
}

// A folder to scan or an export to read, into `tree`.
bool LoadScan(const std::string& source, CSortableTree& tree) {
    struct stat status {};
    if (source == "-" || stat(source.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return ImportScan(source, tree);
    const std::unique_ptr<CFileSystem> ownFileSystem = MakeSystemFileSystem();
    CFileSystem& fileSystem = *ownFileSystem;
    const std::string root = NormalizeRoot(source);
    if (const int error = fileSystem.ProbeFolder(root); error != 0) {
        ReportError("cannot list '" + EscapeForTerminal(root) + "'", error);
        return false;
    }
    CDriveScan scan(root, &tree, &fileSystem);
    scan.SetKeepFiles(false); // compared folder by folder
    scan.Run();
    if (const int error = scan.GetError(); error != 0) {
        ReportError("the scan of '" + EscapeForTerminal(root) + "' failed", error);
        return false;
    }
    if (tree.IsEmpty()) {
        ReportError("cannot list '" + EscapeForTerminal(root) + "'", fileSystem.ProbeFolder(root));
        return false;
    }
    return true;
}

std::string SignedSize(const CompareRow& row, bool raw) {
    const std::uint64_t difference = row.Difference();
    const char* sign = difference == 0 ? "" : row.Grew() ? "+" : "-";
    return sign + (raw ? std::to_string(difference) : FormatSize(difference));
}

void PrintCompare(const std::vector<CompareRow>& rows, const ScanOptions& options, std::FILE* out) {
    const std::size_t count =
        options.m_nTop != 0 ? std::min(options.m_nTop, rows.size()) : rows.size();
    if (options.m_bTsv) {
        std::fputs("Change\tOld Used Size\tNew Used Size\tState\tFolder\n", out);
        for (std::size_t i = 0; i < count; ++i) {
            const CompareRow& row = rows[i];
            std::fprintf(out, "%s\t%llu\t%llu\t%s\t%s\n", SignedSize(row, true).c_str(),
                         static_cast<unsigned long long>(row.m_nOldUsed),
                         static_cast<unsigned long long>(row.m_nNewUsed),
                         CompareStateName(row.m_nState), EscapeField(row.m_strPath).c_str());
        }
        return;
    }
    std::fprintf(out, "%12s  %14s  %14s  %-8s  %s\n", "Change", "Old Used Size", "New Used Size",
                 "State", "Folder");
    for (std::size_t i = 0; i < count; ++i) {
        const CompareRow& row = rows[i];
        const bool appeared = row.m_nState == CompareRow::Appeared;
        const bool vanished = row.m_nState == CompareRow::Vanished;
        std::fprintf(out, "%12s  %14s  %14s  %-8s  %s\n", SignedSize(row, false).c_str(),
                     appeared ? "-" : FormatSize(row.m_nOldUsed).c_str(),
                     vanished ? "-" : FormatSize(row.m_nNewUsed).c_str(),
                     CompareStateName(row.m_nState), EscapeForTerminal(row.m_strPath).c_str());
    }
}

// Folders of a scan file that share their path with a sibling: compared by
// the first only, so the figures of the others are left out, which is said.
void WarnOfDuplicates(const std::vector<std::string>& paths, const std::string& source) {
    constexpr std::size_t kShown = 10; // a hostile file may hold millions
    const std::string from =
        source == "-" ? "standard input" : "'" + EscapeForTerminal(source) + "'";
    for (std::size_t i = 0; i < std::min(paths.size(), kShown); ++i)
        std::fprintf(stderr,
                     "spacewarden-scan: warning: %s holds more than one folder '%s'; only the "
                     "first is compared\n",
                     from.c_str(), EscapeForTerminal(paths[i]).c_str());
    if (paths.size() > kShown)
        std::fprintf(stderr, "spacewarden-scan: warning: %s holds %zu more repeated folders\n",
                     from.c_str(), paths.size() - kShown);
}

// Cancels the scan once a write has failed: a full disk or a reader that
// went away ends the walk as well.
class CStoppingSink : public CWriterSink {
public:
    CStoppingSink(CNcduWriter& writer, CDriveScan& scan) : CWriterSink(writer), m_Scan(scan) {}

private:
    void Written() override {
        if (m_Writer.Failed())
            m_Scan.Cancel();
    }

    CDriveScan& m_Scan;
};

} // namespace

int RunExport(const ScanOptions& options) {
    // Before the output is opened, so that an earlier file of that name is
    // not touched for a root that cannot be read.
    const std::unique_ptr<CFileSystem> ownFileSystem = MakeSystemFileSystem();
    CFileSystem& fileSystem = *ownFileSystem;
    if (const int error = fileSystem.ProbeFolder(options.m_strRoot); error != 0) {
        ReportError("cannot list '" + EscapeForTerminal(options.m_strRoot) + "'", error);
        return kExitFailed;
    }
    const std::string& file = options.m_strExportFile;
    const bool toStdout = file == "-";
    const std::string shownFile = EscapeForTerminal(file);
    CExportTarget target(file);
    if (!toStdout)
        if (const int error = target.Open(); error != 0) {
            ReportError("cannot write '" + shownFile + "'", error);
            return kExitFailed;
        }
    std::FILE* out = toStdout ? stdout : target.Stream();
    // What a failure leaves behind, for its message.
    const std::string left = toStdout ? "; what reached standard output is incomplete"
                             : target.Replaces()
                                 ? (target.Existed() ? "; '" + shownFile + "' is left as it was"
                                                     : "; no '" + shownFile + "' was made")
                                 : "; what reached '" + shownFile + "' is incomplete";

    // The scan's own walk feeds the writer, one folder at a time; the tree
    // it builds keeps the root's totals alone, so that memory goes to what
    // waits for the file, not to folders and files nobody reads.
    CSortableTree tree;
    CNcduWriter writer(out, static_cast<std::int64_t>(std::time(nullptr)));
    CDriveScan scan(options.m_strRoot, &tree, &fileSystem, options.m_nThreads);
    CStoppingSink sink(writer, scan);
    scan.SetKeepFiles(false);
    scan.SetKeepFolders(false);
    // Folders listed ahead of the file's order wait beside the file itself,
    // on its disk, rather than in a temporary folder that may be in memory.
    scan.SetEntrySink(&sink, toStdout ? std::string() : CSpillFile::FolderOf(file));
    // The interrupts stay watched up to the rename: one that comes while the
    // last bytes are written and synced removes the temporary file too.
    if (RunInterruptible(scan, options.m_strRoot, false, true)) {
        target.Abandon();
        std::fprintf(stderr, "spacewarden-scan: interrupted%s\n", left.c_str());
        return kExitInterrupted;
    }
    const int scanError = scan.GetError();
    // A failed write is told below; the walk it cancelled left no tree.
    if (!writer.Failed() && (scanError != 0 || tree.IsEmpty())) {
        target.Abandon();
        const std::string root = EscapeForTerminal(options.m_strRoot);
        if (scanError != 0)
            ReportError("the scan of '" + root + "' failed", scanError, left);
        else
            ReportError("cannot list '" + root + "'", fileSystem.ProbeFolder(options.m_strRoot),
                        left);
        return kExitFailed;
    }
    // Standard output has nothing to take back: its last bytes go out as a
    // report's do, Ctrl-C ending the program the ordinary way.
    if (toStdout && EndInterruptible()) {
        std::fprintf(stderr, "spacewarden-scan: interrupted%s\n", left.c_str());
        return kExitInterrupted;
    }
    errno = 0;
    int error = writer.Finish() ? 0 : (errno != 0 ? errno : EIO);
    bool interrupted = false;
    if (toStdout) {
        if (error == 0 && std::fflush(stdout) != 0)
            error = errno != 0 ? errno : EIO;
    } else if (error == 0) {
        // An interrupt while the last bytes were written and synced still
        // takes the file back, up to the rename.
        error = target.Commit(true, [&] { return !(interrupted = EndInterruptible()); });
    } else {
        target.Abandon();
    }
    if (interrupted) {
        std::fprintf(stderr, "spacewarden-scan: interrupted%s\n", left.c_str());
        return kExitInterrupted;
    }
    if (error == EPIPE && toStdout)
        return kExitDone; // the reader took what it wanted and closed the pipe
    if (error != 0) {
        ReportError("cannot write '" + (toStdout ? std::string("standard output") : shownFile) +
                        "'",
                    error, left);
        return kExitFailed;
    }
    return kExitDone;
}

bool ImportScan(const std::string& file, CSortableTree& tree) {
    const bool fromStdin = file == "-";
    std::FILE* in = fromStdin ? stdin : std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        ReportError("cannot read '" + EscapeForTerminal(file) + "'", errno);
        return false;
    }
    // As with a scan, no report of the tool lists files.
    const ImportResult result = CNcduReader::Read(in, tree, false);
    if (!fromStdin)
        std::fclose(in);
    if (!result.m_bOk) {
        std::fprintf(stderr, "spacewarden-scan: %s: byte %llu: %s\n",
                     fromStdin ? "standard input" : EscapeForTerminal(file).c_str(),
                     static_cast<unsigned long long>(result.m_nOffset),
                     EscapeForTerminal(result.m_strError).c_str());
        return false;
    }
    return true;
}

int RunCompare(const ScanOptions& options) {
    CSortableTree oldScan;
    CSortableTree newScan;
    if (options.m_strCompareOld == "-" && options.m_strCompareNew == "-") {
        std::fputs("spacewarden-scan: only one of the two scans can be standard input\n", stderr);
        return kExitFailed;
    }
    if (!LoadScan(options.m_strCompareOld, oldScan) || !LoadScan(options.m_strCompareNew, newScan))
        return kExitFailed;
    std::vector<std::string> oldDuplicates, newDuplicates;
    const std::vector<CompareRow> rows =
        CompareScans(oldScan, newScan, &oldDuplicates, &newDuplicates);
    WarnOfDuplicates(oldDuplicates, options.m_strCompareOld);
    WarnOfDuplicates(newDuplicates, options.m_strCompareNew);
    errno = 0;
    PrintCompare(rows, options, stdout);
    if (FlushOutput(stdout) == OutputEnd::Failed) {
        ReportError("cannot write the report", errno);
        return kExitFailed;
    }
    return kExitDone;
}
