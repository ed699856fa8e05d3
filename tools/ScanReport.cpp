#include "ScanReport.h"

#include "platform/ScanThreads.h"
#include "views/FolderColumns.h"
#include "views/FolderRows.h"
#include "views/Format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <functional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kColumnCount = FOLDER_COLUMN_COUNT;
constexpr int kIndentPerLevel = 2;

const char* Heading(int column) {
    return GetFolderColumn(column).m_pszTitle;
}

// Calls `visit` for every row in display order, at most `limit` rows (0: all),
// until `out` has failed: a reader that has gone needs no more rows.
template <typename Visit>
void VisitRows(const CSortableTree& tree, ScanLayout layout, std::size_t limit, std::FILE* out,
               Visit&& visit) {
    std::size_t rows = 0;
    VisitFolderRows(tree, layout, [&](const FolderInfo& info, std::int32_t depth) {
        if ((limit != 0 && rows == limit) || std::ferror(out))
            return false;
        ++rows;
        visit(info, depth);
        return true;
    });
}

// Text of the "Folder" cell: the program's text, indented by depth in the
// trees, with what a terminal must not get raw escaped.
std::string FolderText(const FolderInfo& info, std::int32_t depth, ScanLayout layout) {
    return UseFolderCellText(info, depth, layout, [&](std::string_view text) {
        return std::string(static_cast<std::size_t>(depth) * kIndentPerLevel, ' ') +
               EscapeForTerminal(text);
    });
}

void CellTexts(const FolderInfo& info, std::string (&cells)[kColumnCount]) {
    for (int c = 1; c < kColumnCount; ++c)
        cells[c] = FolderCellText(info, c);
}

void AppendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out += '\t';
    out.append(digits, end);
}

// One --tsv row appended to `out`, which the caller reuses: no text per row.
void AppendTsvRow(std::string& out, const FolderInfo& info, std::string& path) {
    path.clear();
    info.AppendPath(path);
    AppendEscapedField(out, path);
    for (const std::uint64_t value :
         {info.m_nSize, info.m_nUsedSize, info.m_nFilesSize, info.m_nFilesUsedSize,
          std::uint64_t{info.m_nFolderCount}, std::uint64_t{info.m_nFileCount}})
        AppendNumber(out, value);
    out += '\n';
}

// Rows are formatted in blocks, several blocks at once on helper threads
// (composing the paths of a sorted list reaches all over the tree), and
// written in order. A block stops at kBlockBytes and the rest of its rows
// are written as they are formatted, so that very long paths (a deep chain)
// cost no more memory than one block.
void PrintTsv(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    for (int c = 0; c < kColumnCount; ++c)
        std::fprintf(out, c == 0 ? "%s" : "\t%s", Heading(c));
    std::fputc('\n', out);
    std::vector<const FolderInfo*> rows;
    VisitRows(tree, options.m_nLayout, options.m_nTop, out,
              [&](const FolderInfo& info, std::int32_t) { rows.push_back(&info); });

    // Small blocks, their buffers made here: the helpers' own allocations
    // would stay in per-thread heaps and add to the peak memory.
    constexpr std::size_t kBlockRows = 4096;
    constexpr std::size_t kBlockBytes = kBlockRows * 160;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t threads =
        options.m_nThreads != 0
            ? options.m_nThreads
            : ScanThreadsFor(cores > 0 ? static_cast<std::size_t>(cores) : 1, false);
    const std::size_t blocks = std::max<std::size_t>(1, std::min(threads, kMaxScanThreads));
    struct Block {
        std::string m_strText;
        std::string m_strPath;
        std::size_t m_nBegin = 0, m_nEnd = 0, m_nDone = 0; // rows; [begin, done) in the text
    };
    std::vector<Block> parts(blocks);
    for (std::size_t block = 0; block < blocks && block * kBlockRows < rows.size(); ++block) {
        parts[block].m_strText.reserve(kBlockBytes + 4096);
        parts[block].m_strPath.reserve(4096);
    }
    for (std::size_t first = 0; first < rows.size() && !std::ferror(out);
         first += blocks * kBlockRows) {
        const std::size_t used =
            std::min(blocks, (rows.size() - first + kBlockRows - 1) / kBlockRows);
        const auto format = [&](std::size_t block) {
            Block& part = parts[block];
            part.m_strText.clear();
            part.m_nBegin = first + block * kBlockRows;
            part.m_nEnd = std::min(rows.size(), part.m_nBegin + kBlockRows);
            part.m_nDone = part.m_nBegin;
            while (part.m_nDone < part.m_nEnd && part.m_strText.size() < kBlockBytes)
                AppendTsvRow(part.m_strText, *rows[part.m_nDone++], part.m_strPath);
        };
        std::vector<std::thread> helpers;
        for (std::size_t block = 1; block < used; ++block) {
            try {
                helpers.emplace_back(format, block);
            } catch (const std::system_error&) {
                format(block); // no thread to spare: this one does it
            }
        }
        format(0);
        for (std::thread& helper : helpers)
            helper.join();
        for (std::size_t block = 0; block < used; ++block) {
            Block& part = parts[block];
            std::fwrite(part.m_strText.data(), 1, part.m_strText.size(), out);
            for (std::size_t row = part.m_nDone; row < part.m_nEnd; ++row) {
                part.m_strText.clear();
                AppendTsvRow(part.m_strText, *rows[row], part.m_strPath);
                std::fwrite(part.m_strText.data(), 1, part.m_strText.size(), out);
            }
        }
    }
}

void PrintTable(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    // Widths in terminal columns; the cells but the folder's are ASCII.
    std::size_t widths[kColumnCount];
    for (int c = 0; c < kColumnCount; ++c)
        widths[c] = std::char_traits<char>::length(Heading(c));
    std::string cells[kColumnCount];
    // First pass: the widths, so that no row text is kept for the second.
    VisitRows(tree, options.m_nLayout, options.m_nTop, out,
              [&](const FolderInfo& info, std::int32_t depth) {
                  cells[0] = FolderText(info, depth, options.m_nLayout);
                  CellTexts(info, cells);
                  widths[0] =
                      std::max(widths[0], std::min(DisplayWidth(cells[0]), kMaxFolderColumnWidth));
                  for (int c = 1; c < kColumnCount; ++c)
                      widths[c] = std::max(widths[c], cells[c].size());
              });
    // Each row is laid out in one reused buffer and written at once: a
    // formatted write per cell cost half the report's time on a million rows.
    std::string line;
    const auto printRow = [&](const std::string(&row)[kColumnCount]) {
        line.assign(row[0]);
        const std::size_t folderWidth = DisplayWidth(row[0]);
        if (folderWidth < widths[0])
            line.append(widths[0] - folderWidth, ' ');
        for (int c = 1; c < kColumnCount; ++c) {
            line.append(2 + widths[c] - std::min(widths[c], row[c].size()), ' ');
            line += row[c];
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    };
    std::string headings[kColumnCount];
    for (int c = 0; c < kColumnCount; ++c)
        headings[c] = Heading(c);
    printRow(headings);
    VisitRows(tree, options.m_nLayout, options.m_nTop, out,
              [&](const FolderInfo& info, std::int32_t depth) {
                  cells[0] = FolderText(info, depth, options.m_nLayout);
                  CellTexts(info, cells);
                  printRow(cells);
              });
}

} // namespace

void SortForLayout(CSortableTree& tree, const ScanOptions& options) {
    if (tree.IsEmpty())
        return;
    // Only the order that is printed: the scan order needs none.
    if (options.m_nLayout == ScanLayout::SortedTree)
        tree.SortChildren(options.m_nSortKey);
    if (options.m_nLayout == ScanLayout::SortedList)
        tree.SortList(options.m_nSortKey, options.m_bLowerFirst);
}

void PrintFolders(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    if (options.m_bTsv)
        PrintTsv(tree, options, out);
    else
        PrintTable(tree, options, out);
}

std::string SummaryLine(const CSortableTree& tree, double seconds) {
    std::uint64_t files = 0;
    VisitFolderRows(tree, FolderOrder::SortedList, [&](const FolderInfo& info, std::int32_t) {
        files += info.m_nFileCount;
        return true;
    });
    const std::uint64_t size = tree.IsEmpty() ? 0 : tree.Begin().GetData()->m_nSize;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu folders, %" PRIu64 " files, %s (%" PRIu64 " bytes), %.2f s",
                  tree.GetNodeCount(), files, FormatSize(size).c_str(), size, seconds);
    return text;
}

OutputEnd FlushOutput(std::FILE* out) {
    if (std::fflush(out) == 0 && !std::ferror(out))
        return OutputEnd::Written;
    return errno == EPIPE ? OutputEnd::ReaderGone : OutputEnd::Failed;
}
