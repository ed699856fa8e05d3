#include "ScanReport.h"

#include "views/FolderColumns.h"
#include "views/FolderRows.h"
#include "views/Format.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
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

void PrintTsv(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    for (int c = 0; c < kColumnCount; ++c)
        std::fprintf(out, c == 0 ? "%s" : "\t%s", Heading(c));
    std::fputc('\n', out);
    VisitRows(tree, options.m_nLayout, options.m_nTop, out,
              [&](const FolderInfo& info, std::int32_t) {
                  const std::string path = EscapeField(info.GetPath());
                  std::fwrite(path.data(), 1, path.size(), out);
                  std::fprintf(out,
                               "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu32
                               "\t%" PRIu32 "\n",
                               info.m_nSize, info.m_nUsedSize, info.m_nFilesSize,
                               info.m_nFilesUsedSize, info.m_nFolderCount, info.m_nFileCount);
              });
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
    const auto printRow = [&](const std::string(&row)[kColumnCount]) {
        std::fwrite(row[0].data(), 1, row[0].size(), out);
        const std::size_t folderWidth = DisplayWidth(row[0]);
        if (folderWidth < widths[0])
            std::fprintf(out, "%*s", static_cast<int>(widths[0] - folderWidth), "");
        for (int c = 1; c < kColumnCount; ++c)
            std::fprintf(out, "  %*s", static_cast<int>(widths[c]), row[c].c_str());
        std::fputc('\n', out);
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
    SortFolders(tree, options.m_nSortKey, options.m_bLowerFirst);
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
