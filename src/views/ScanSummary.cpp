/*
 * Gathers the totals of a scanned tree and words them, along with durations and failures, for the
 * user. CountScanFigures takes the numbers from the tree and FormatScanFigures makes a sentence of
 * them. The unread count travels in the figures but is not part of that sentence.
 */
#include "views/ScanSummary.h"

#include "model/Tree.h"
#include "views/Format.h"
#include "views/UnwalkedText.h"

#include <cstdio>
#include <cstring>

namespace {

// Only exactly 1 takes the singular, so zero reads "0 files".
std::string Counted(std::uint64_t count, const char* one, const char* many,
                    std::string_view separator) {
    return GroupDigits(count, separator) + ' ' + (count == 1 ? one : many);
}

} // namespace

ScanFigures CountScanFigures(const CSortableTree& tree) {
    // Folders that were not walked are rows of their own, but not scanned folders.
    const TreeTotals& totals = tree.GetTotals();
    ScanFigures figures;
    figures.m_nFolders = totals.m_nWalked;
    figures.m_nFiles = totals.m_nFiles;
    figures.m_nUnread = CountUnreadFolders(tree);
    // An empty tree has no first node to read, so the size keeps its 0. Otherwise the first node
    // is the root, whose used size stands for the whole scan.
    if (!tree.IsEmpty())
        figures.m_nUsedSize = tree.Begin().GetData()->m_nUsedSize;
    return figures;
}

std::string FormatScanFigures(const ScanFigures& figures, std::string_view separator) {
    return Counted(figures.m_nFolders, "folder", "folders", separator) + ", " +
           Counted(figures.m_nFiles, "file", "files", separator) + ", " +
           FormatSize(figures.m_nUsedSize) + " used";
}

std::string FormatDuration(std::chrono::milliseconds elapsed) {
    // A negative duration reads as "0.0 s".
    const long long ms = elapsed.count() < 0 ? 0 : elapsed.count();
    char text[48];
    if (ms < 60'000) {
        // Tenths, rounded down, so a scan never reads as longer than it took;
        // integer arithmetic keeps the point whatever the locale.
        std::snprintf(text, sizeof text, "%lld.%lld s", ms / 1000, ms % 1000 / 100);
    } else if (ms < 3'600'000) {
        // Whole units are cut, not rounded, here and below: 245,900 ms gives "4 min 05 s", and
        // 3,599,999 ms still gives "59 min 59 s".
        const long long seconds = ms / 1000;
        std::snprintf(text, sizeof text, "%lld min %02lld s", seconds / 60, seconds % 60);
    } else {
        const long long minutes = ms / 60'000;
        std::snprintf(text, sizeof text, "%lld h %02lld min", minutes / 60, minutes % 60);
    }
    return text;
}

// `error` is an errno value, as strerror expects.
std::string ScanFailureText(const std::string& root, int error) {
    return "The scan of " + root + " failed: " + std::strerror(error) +
           ". The folders shown before are kept.";
}
