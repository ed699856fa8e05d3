// spacewarden-scan: the scan job run directly on a root folder, its tree
// sorted and printed; for machines without a display, scripts and benchmarks.
#include "Console.h"
#include "FileReport.h"
#include "ScanExchange.h"
#include "ScanOptions.h"
#include "ScanReport.h"
#include "ScanWatcher.h"
#include "platform/fs/SystemFileSystem.h"
#include "scan/DriveScan.h"
#include "views/TextEscapes.h"
#include "views/UnwalkedText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitUnreadableRoot = 1;
constexpr int kExitFailed = 1; // the scan failed or the report could not be written
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Peak memory of the whole process, and what is left per folder once the
// heap blocks of the folder names are taken off.
void PrintMemoryStats(const CSortableTree& tree) {
    const double peak = static_cast<double>(PeakMemoryKilobytes()) * 1024.0;
    double paths = 0;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const std::size_t capacity = it.GetData()->m_strName.capacity();
        if (capacity > 15) // longer texts live in a heap block of their own
            paths += static_cast<double>((capacity + 1 + 8 + 15) / 16 * 16);
    }
    const double folders = std::max<double>(1, static_cast<double>(tree.GetNodeCount()));
    std::fprintf(stderr,
                 "peak memory: %.0f kB, folder names %.0f kB, %.0f bytes per folder besides "
                 "the names\n",
                 peak / 1024, paths / 1024, (peak - paths) / folders);
}

void ReportUnreadable(const std::string& root, int error) {
    std::fprintf(stderr, "spacewarden-scan: cannot list '%s': %s\n",
                 EscapeForTerminal(root).c_str(), std::strerror(error != 0 ? error : EIO));
}

// Scans the root into `tree` with the progress line and Ctrl-C as a cancel;
// returns kExitDone or the exit status of the failure, already reported.
int ScanRoot(const ScanOptions& options, CSortableTree& tree) {
    const std::unique_ptr<CFileSystem> ownFileSystem = MakeSystemFileSystem();
    CFileSystem& fileSystem = *ownFileSystem;
    if (const int error = fileSystem.ProbeFolder(options.m_strRoot); error != 0) {
        ReportUnreadable(options.m_strRoot, error);
        return kExitUnreadableRoot;
    }

    CDriveScan job(options.m_strRoot, &tree, &fileSystem, options.m_nThreads);
    // Only the file reports need the files; the folders' figures hold the rest.
    job.SetKeepFiles(options.m_nFiles != 0 || options.m_bTypes);
    if (RunInterruptible(job, options.m_strRoot, options.m_bProgress && IsTerminal(stderr))) {
        std::fputs("spacewarden-scan: interrupted\n", stderr);
        return kExitInterrupted;
    }
    if (const int error = job.GetError(); error != 0) {
        std::fprintf(stderr, "spacewarden-scan: the scan of '%s' failed: %s\n",
                     EscapeForTerminal(options.m_strRoot).c_str(), std::strerror(error));
        return kExitFailed;
    }
    if (tree.IsEmpty()) {
        ReportUnreadable(options.m_strRoot, fileSystem.ProbeFolder(options.m_strRoot));
        return kExitUnreadableRoot;
    }

    return kExitDone;
}

// The exit status once the report has been written to `out`: a reader that
// went away ends the run quietly, any other failure is reported.
int ReportWritten(std::FILE* out) {
    switch (FlushOutput(out)) {
    case OutputEnd::Written:
    case OutputEnd::ReaderGone:
        return kExitDone;
    case OutputEnd::Failed:
        break;
    }
    std::fprintf(stderr, "spacewarden-scan: cannot write the report: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return kExitFailed;
}

int Main(int argc, char** argv) {
    // A closed pipe becomes a failed write, which the report checks, instead
    // of a signal that ends the process in the middle of a row.
    PrepareStreams();
    const ParsedOptions parsed = ParseScanOptions(ToolArguments(argc, argv));
    ScanOptions options = parsed.m_Options;
    options.m_nWidth = options.m_bTsv ? 0 : TerminalColumns(fileno(stdout));
    if (options.m_bHelp) {
        errno = 0;
        std::fputs(ScanUsage().c_str(), stdout);
        return ReportWritten(stdout);
    }
    if (options.m_bVersion) {
        errno = 0;
        std::fputs(ScanVersion().c_str(), stdout);
        return ReportWritten(stdout);
    }
    if (!parsed.m_strError.empty()) {
        std::fprintf(stderr, "spacewarden-scan: %s\nTry 'spacewarden-scan --help'.\n",
                     parsed.m_strError.c_str());
        return kExitUsage;
    }

    if (!options.m_strExportFile.empty())
        return RunExport(options);
    if (!options.m_strCompareOld.empty())
        return RunCompare(options);

    const auto started = std::chrono::steady_clock::now();
    auto tree = std::make_unique<CSortableTree>();
    if (!options.m_strImportFile.empty()) {
        if (!ImportScan(options.m_strImportFile, *tree))
            return kExitFailed;
    } else if (const int status = ScanRoot(options, *tree); status != kExitDone) {
        return status;
    }
    const auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    const double scanned = since(started);
    // Before the table, as du reports them while it walks.
    const std::uint64_t unread = ReportUnreadFolders(*tree, stderr);
    const auto sorting = std::chrono::steady_clock::now();
    const bool fileReport = options.m_nFiles != 0 || options.m_bTypes;
    if (!fileReport)
        SortForLayout(*tree, options);
    const double sorted = since(sorting);
    const auto printing = std::chrono::steady_clock::now();
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    errno = 0;
    if (options.m_nFiles != 0)
        PrintLargestFiles(*tree, options.m_nFiles, options.m_bTsv, stdout);
    else if (options.m_bTypes)
        PrintFileTypes(*tree, options.m_bTsv, stdout);
    else
        PrintFolders(*tree, options, stdout);
    const double printed = since(printing);
    const double seconds = since(started);
    const std::string summary = SummaryLine(*tree, seconds) + "\n";
    if (options.m_bTsv) {
        // The rows first, whole; then the summary, which is part of the
        // run's outcome: when it cannot be written the run has failed.
        if (FlushOutput(stdout) != OutputEnd::Written)
            return ReportWritten(stdout);
        if (std::fputs(summary.c_str(), stderr) < 0 || std::fflush(stderr) != 0)
            return kExitFailed; // nowhere left to say so
    } else if (!std::ferror(stdout)) {
        std::fputs(summary.c_str(), stdout);
    }
    // A full disk must not pass for a finished report.
    if (const int status = ReportWritten(stdout); status != kExitDone)
        return status;
    if (options.m_bStats) {
        std::fprintf(stderr, "scan %.3f s, sort %.3f s, report %.3f s\n", scanned, sorted, printed);
        PrintMemoryStats(*tree);
    }
    // The scan did its job all the same, unless the caller asked for every
    // folder (--strict, as du's status says it).
    if (unread != 0)
        std::fprintf(stderr, "spacewarden-scan: %s\n", UnreadFoldersText(unread).c_str());
        // The process ends here: its memory goes back in one piece, faster than
        // freeing a large tree node by node. Under the leak checker the tree is
        // freed, as it would take the dropped tree for a leak.
#if defined(__SANITIZE_ADDRESS__)
    tree.reset();
#else
    (void)tree.release();
#endif
    return unread != 0 && options.m_bStrict ? kExitFailed : kExitDone;
}
} // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // Nothing is left to report but this: no tree, no partial figures.
        // Rows of a report that ran out of memory half-way may wait in the
        // output's buffer: the process ends without writing them.
        std::fputs("spacewarden-scan: out of memory\n", stderr);
        std::fflush(stderr);
        std::_Exit(kExitFailed);
    } catch (const std::system_error& error) {
        // The watcher's thread could not be made (out of threads or memory).
        std::fprintf(stderr, "spacewarden-scan: %s\n", error.what());
        return kExitFailed;
    }
}
