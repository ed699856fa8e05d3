/*
 * Prints two reports on a tree's files to a stream the caller owns, each as tab-separated rows or
 * as an aligned table. Both functions first collect all their rows from the tree, then print a
 * heading and one line per row in the order received. The tab-separated branch writes raw numbers
 * and returns early. The table branch goes over the rows twice, since column widths must be known
 * before the heading goes out. Write errors are not checked here and stay in the stream's error
 * flag.
 */
#include "FileReport.h"

#include "views/FileFigures.h"
#include "views/FolderColumns.h"
#include "views/Format.h"
#include "views/TextEscapes.h"

#include <algorithm>
#include <cinttypes>
#include <string>
#include <vector>

namespace {

// Pads `text` on the left to `width` characters (ASCII texts only).
std::string PadLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

} // namespace

void PrintLargestFiles(const CSortableTree& tree, std::size_t count, bool tsv, std::FILE* out) {
    const std::vector<FileRef> files = FindLargestFiles(tree, count);
    if (tsv) {
        std::fputs("Path\tSize\tUsed Size\tLast Change\n", out);
        for (const FileRef& file : files) {
            const FileRecord& record = file.Record();
            // The time is signed, so a change before 1970 prints as a negative number.
            std::fprintf(out, "%s\t%" PRIu64 "\t%" PRIu64 "\t%" PRId64 "\n",
                         EscapeField(file.GetPath()).c_str(), record.m_nSize, record.m_nUsedSize,
                         record.m_nMtime);
        }
        return;
    }
    // The starting widths are the lengths of the headings "Size" and "Used Size". If the longest
    // size takes 8 characters, "Size" gets four spaces in front.
    std::size_t sizeWidth = 4, usedWidth = 9;
    for (const FileRef& file : files) {
        sizeWidth = std::max(sizeWidth, FormatSize(file.Record().m_nSize).size());
        usedWidth = std::max(usedWidth, FormatSize(file.Record().m_nUsedSize).size());
    }
    std::fprintf(out, "%s  %s  %-16s  Path\n", PadLeft("Size", sizeWidth).c_str(),
                 PadLeft("Used Size", usedWidth).c_str(), "Last Change");
    for (const FileRef& file : files) {
        const FileRecord& record = file.Record();
        std::fprintf(
            out, "%s  %s  %-16s  %s\n", PadLeft(FormatSize(record.m_nSize), sizeWidth).c_str(),
            PadLeft(FormatSize(record.m_nUsedSize), usedWidth).c_str(),
            FormatLastChange(record.m_nMtime).c_str(), EscapeForTerminal(file.GetPath()).c_str());
    }
}

void PrintFileTypes(const CSortableTree& tree, bool tsv, std::FILE* out) {
    const std::vector<FileTypeFigures> rows = CountFileTypes(tree);
    // The first node's used size is what each share is measured against; an empty tree has no node
    // to read, so 0 stands in.
    const std::uint64_t whole = tree.IsEmpty() ? 0 : tree.Begin().GetData()->m_nUsedSize;
    if (tsv) {
        std::fputs("Extension\tKind\tFiles\tSize\tUsed Size\tShare\n", out);
        for (const FileTypeFigures& row : rows)
            std::fprintf(out, "%s\t%s\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%d\n",
                         EscapeField(row.m_strExtension).c_str(),
                         std::string(FileGroupName(row.m_nGroup)).c_str(), row.m_nFiles,
                         row.m_nSize, row.m_nUsedSize, ShareInTenths(row.m_nUsedSize, whole));
        return;
    }
    std::size_t nameWidth = 9, kindWidth = 4;
    for (const FileTypeFigures& row : rows) {
        // Measured on the escaped text, the same that is printed below, or the columns would
        // drift.
        nameWidth = std::max(nameWidth, DisplayWidth(EscapeForTerminal(row.m_strExtension)));
        kindWidth = std::max(kindWidth, FileGroupName(row.m_nGroup).size());
    }
    // Pads by display columns because printf widths count bytes: "é" is two bytes but one column,
    // so a width of 9 adds eight spaces.
    const auto pad = [](const std::string& shown, std::size_t columns) {
        const std::size_t width = DisplayWidth(shown);
        return width < columns ? shown + std::string(columns - width, ' ') : shown;
    };
    // The number columns have fixed minimum widths, which must match those of the rows below; a
    // longer value is not cut but shifts the rest of its line.
    std::fprintf(out, "%s  %s  %10s  %12s  %12s  %7s\n", pad("Extension", nameWidth).c_str(),
                 pad("Kind", kindWidth).c_str(), "Files", "Size", "Used Size", "Share");
    for (const FileTypeFigures& row : rows)
        std::fprintf(out, "%s  %s  %10s  %12s  %12s  %7s\n",
                     pad(EscapeForTerminal(row.m_strExtension), nameWidth).c_str(),
                     pad(std::string(FileGroupName(row.m_nGroup)), kindWidth).c_str(),
                     GroupDigits(row.m_nFiles, {}).c_str(), FormatSize(row.m_nSize).c_str(),
                     FormatSize(row.m_nUsedSize).c_str(),
                     FormatShare(ShareInTenths(row.m_nUsedSize, whole)).c_str());
}
