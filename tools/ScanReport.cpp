#include "ScanReport.h"

#include "BlockWriter.h"
#include "platform/fs/ScanThreads.h"
#include "views/FolderColumns.h"
#include "views/FolderRows.h"
#include "views/Format.h"
#include "views/UnwalkedText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kColumnCount = FOLDER_COLUMN_COUNT;
constexpr int kIndentPerLevel = 2;

const char* Heading(int column) {
    return GetFolderColumn(column).m_pszTitle;
}

// Levels between a folder and the root of its tree.
std::size_t LevelBelowRoot(const FolderInfo& info) {
    std::size_t level = 0;
    for (const FolderInfo* parent = info.m_pParent; parent != nullptr; parent = parent->m_pParent)
        ++level;
    return level;
}

// Calls `visit` for every row in display order down to the options' depth,
// at most `--top` rows (0: all), until `out` has failed: a reader that has
// gone needs no more rows.
template <typename Visit>
void VisitRows(const CSortableTree& tree, const ScanOptions& options, std::FILE* out,
               Visit&& visit) {
    const std::size_t limit = options.m_nTop;
    std::size_t rows = 0;
    VisitFolderRows(tree, options.m_nLayout, [&](const FolderInfo& info, std::int32_t depth) {
        if ((limit != 0 && rows == limit) || std::ferror(out))
            return false;
        if (options.m_nDepth != kAnyDepth && LevelBelowRoot(info) > options.m_nDepth)
            return true;
        ++rows;
        visit(info, depth);
        return true;
    });
}

// Text of the "Folder" cell: the program's text, indented by depth in the
// trees, with what a terminal must not get raw escaped; in at most `width`
// columns (0: any), the indent kept and the name cut in the middle.
std::string FolderText(const FolderInfo& info, std::int32_t depth, ScanLayout layout,
                       std::size_t width = 0) {
    return UseFolderCellText(info, depth, layout, [&](std::string_view text) {
        std::string indent(static_cast<std::size_t>(depth) * kIndentPerLevel, ' ');
        std::string name = EscapeForTerminal(text);
        const std::string_view mark = UnwalkedMark(info);
        if (width == 0)
            return indent + name + std::string(mark);
        // The mark stays whole; the name gives way first.
        const std::size_t room = width > mark.size() ? width - mark.size() : 0;
        if (indent.size() + 4 > room) // too deep to show a name: the indent gives way
            return CutInTheMiddle(indent + name, room) + std::string(mark);
        return indent + CutInTheMiddle(name, room - indent.size()) + std::string(mark);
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

// Threads that format the report: those of the scan.
std::size_t ReportThreads(const ScanOptions& options) {
    const std::size_t threads = options.m_nThreads != 0 ? options.m_nThreads : DefaultScanThreads();
    return std::clamp<std::size_t>(threads, 1, kMaxScanThreads);
}

// Calls work(0) .. work(parts - 1), all but the first on helper threads when
// they can be had, and returns once all are done. What a part throws (no
// memory) is thrown here, after the others have ended.
template <typename Work> void RunParts(std::size_t parts, const Work& work) {
    std::vector<std::exception_ptr> errors(parts);
    const auto run = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(parts);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(run, part);
        } catch (const std::system_error&) {
            run(part); // no thread to spare: this one does it
        }
    }
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

const FolderInfo& InfoOf(const FolderInfo* info) {
    return *info;
}
const FolderInfo& InfoOf(const CTreeNode* node) {
    return node->m_Info;
}

// Asks for the memory from `begin` up to the byte before `end`.
void Prefetch(const void* begin, const void* end) {
    __builtin_prefetch(begin);
    __builtin_prefetch(static_cast<const char*>(end) - 1);
}

// Composing a path climbs to the root, and in a sorted list each climb lands
// on records far from the last one's: climbing one path at a time waits for
// memory at every level. This climbs the paths of several rows at once,
// asking for each next record ahead, so that their waits overlap and the
// rows' records and those above them are in the cache when they are
// formatted.
constexpr std::size_t kClimbsAtOnce = 16;

template <typename Row> std::size_t WarmPaths(std::span<const Row> rows) {
    const FolderInfo* at[kClimbsAtOnce];
    std::size_t live = 0;
    std::size_t bytes = 0;
    for (const Row& row : rows) {
        const FolderInfo& info = InfoOf(row);
        Prefetch(&info, &info.m_nFilesUsedSize + 1); // the name, the parent and the figures
        at[live++] = &info;
    }
    while (live > 0) {
        for (std::size_t i = 0; i < live;) {
            __builtin_prefetch(at[i]->m_strName.data()); // a long name's heap block
            bytes += at[i]->m_strName.size() + 1;
            const FolderInfo* parent = at[i]->m_pParent;
            if (parent == nullptr) {
                at[i] = at[--live];
                continue;
            }
            Prefetch(parent, &parent->m_pParent + 1);
            at[i++] = parent;
        }
    }
    return bytes;
}

// Rows [begin, end) of `rows` appended to `text` until it holds `limit`
// bytes; returns the first row not appended.
template <typename Row>
std::size_t AppendTsvRows(std::string& text, std::string& path, std::span<const Row> rows,
                          std::size_t begin, std::size_t end, std::size_t limit) {
    std::size_t row = begin;
    while (row < end) {
        const std::size_t climbs = std::min(end - row, kClimbsAtOnce);
        // The paths' bytes, about, and room for the figures.
        text.reserve(text.size() + WarmPaths(rows.subspan(row, climbs)) + climbs * 128);
        for (const std::size_t group = row + climbs; row < group;) {
            AppendTsvRow(text, InfoOf(rows[row++]), path);
            if (text.size() >= limit)
                return row;
        }
    }
    return row;
}

template <typename Row>
void WriteTsvRows(std::span<const Row> rows, const ScanOptions& options, std::FILE* out) {
    WriteRowsInBlocks(
        rows.size(), ReportThreads(options), out,
        [rows](std::string& text, std::string& path, std::size_t begin, std::size_t end,
               std::size_t limit) { return AppendTsvRows(text, path, rows, begin, end, limit); });
}

void PrintTsv(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    for (int c = 0; c < kColumnCount; ++c)
        std::fprintf(out, c == 0 ? "%s" : "\t%s", Heading(c));
    std::fputc('\n', out);
    // Every folder of the sorted list is a row: its rows are the flat list's.
    if (options.m_nLayout == ScanLayout::SortedList && options.m_nDepth == kAnyDepth) {
        const std::span<CTreeNode* const> list = tree.GetList();
        const std::size_t top = options.m_nTop != 0 ? options.m_nTop : list.size();
        return WriteTsvRows(list.first(std::min(top, list.size())), options, out);
    }
    std::vector<const FolderInfo*> rows;
    // At most a row per folder: reserved once, the list never holds twice
    // its size while it grows.
    rows.reserve(options.m_nTop != 0 ? std::min(options.m_nTop, tree.GetNodeCount())
                                     : tree.GetNodeCount());
    VisitRows(tree, options, out,
              [&](const FolderInfo& info, std::int32_t) { rows.push_back(&info); });
    WriteTsvRows(std::span<const FolderInfo* const>(rows), options, out);
}

struct TableRow {
    const FolderInfo* m_pInfo;
    std::int32_t m_nDepth;
};

// Widths in terminal columns; the cells but the folder's are ASCII.
using ColumnWidths = std::array<std::size_t, kColumnCount>;

// The table needs every row's widths before its first row: a first pass over
// the rows in parts, on helper threads, so that no row text is kept for the
// second. These are the widths of the cells alone, without the headings.
ColumnWidths MeasureCells(const std::vector<TableRow>& rows, ScanLayout layout,
                          std::size_t threads) {
    const std::size_t parts =
        std::clamp<std::size_t>((rows.size() + kBlockRows - 1) / kBlockRows, 1, threads);
    std::vector<ColumnWidths> widths(parts);
    RunParts(parts, [&](std::size_t part) {
        ColumnWidths& mine = widths[part];
        mine.fill(0);
        std::string cells[kColumnCount];
        const std::size_t end = rows.size() * (part + 1) / parts;
        for (std::size_t row = rows.size() * part / parts; row < end; ++row) {
            const FolderInfo& info = *rows[row].m_pInfo;
            cells[0] = FolderText(info, rows[row].m_nDepth, layout);
            CellTexts(info, cells);
            mine[0] = std::max(mine[0], DisplayWidth(cells[0]));
            for (int c = 1; c < kColumnCount; ++c)
                mine[c] = std::max(mine[c], cells[c].size());
        }
    });
    ColumnWidths all = widths[0];
    for (const ColumnWidths& part : widths)
        for (int c = 0; c < kColumnCount; ++c)
            all[c] = std::max(all[c], part[c]);
    return all;
}

// A heading in two lines, split at its first space ("Files" over "Used
// Size"); one word goes on the second line.
std::pair<std::string, std::string> HeadingLines(int column) {
    const std::string heading = Heading(column);
    const std::size_t space = heading.find(' ');
    if (space == std::string::npos)
        return {std::string(), heading};
    return {heading.substr(0, space), heading.substr(space + 1)};
}

// Below this many columns a terminal's folder cells would say too little:
// the headings take two lines first, so that the figure columns narrow to
// their figures.
constexpr std::size_t kFolderColumnsBeforeTwoLines = 32;
// The folder column never gets fewer, even when the row is then wider than
// the terminal.
constexpr std::size_t kFewestFolderColumns = 12;

struct TableLayout {
    ColumnWidths m_Widths{};
    bool m_bTwoLineHeadings = false;
    bool m_bCutFolders = false; // folder cells are cut to m_Widths[0]
};

// The columns for cells of `cells` widths: without a terminal width, the
// folder column padded to at most kMaxFolderColumnWidth (a longer path moves
// only its own row's figures); on a terminal, the figure columns first and
// the folder column in the rest, its paths cut to fit.
TableLayout LayOutTable(const ColumnWidths& cells, std::size_t terminalWidth) {
    TableLayout layout;
    const auto figureSpan = [&](bool twoLines) {
        std::size_t span = 0;
        for (int c = 1; c < kColumnCount; ++c) {
            const auto [top, bottom] = HeadingLines(c);
            const std::size_t heading =
                twoLines ? std::max(top.size(), bottom.size()) : std::string(Heading(c)).size();
            layout.m_Widths[c] = std::max(cells[c], heading);
            span += 2 + layout.m_Widths[c];
        }
        return span;
    };
    const std::size_t folderHeading = std::string(Heading(0)).size();
    const std::size_t folders = std::max(cells[0], folderHeading);
    std::size_t span = figureSpan(false);
    if (terminalWidth == 0) {
        layout.m_Widths[0] = std::max(folderHeading, std::min(cells[0], kMaxFolderColumnWidth));
        return layout;
    }
    const auto room = [&] { return terminalWidth > span ? terminalWidth - span : 0; };
    if (room() < std::min(folders, kFolderColumnsBeforeTwoLines)) {
        layout.m_bTwoLineHeadings = true;
        span = figureSpan(true);
    }
    layout.m_Widths[0] = std::max(std::min(folders, room()), kFewestFolderColumns);
    layout.m_bCutFolders = true;
    return layout;
}

// One table row appended to `line`.
void AppendTableRow(std::string& line, const std::string (&row)[kColumnCount],
                    const ColumnWidths& widths) {
    line += row[0];
    const std::size_t folderWidth = DisplayWidth(row[0]);
    if (folderWidth < widths[0])
        line.append(widths[0] - folderWidth, ' ');
    for (int c = 1; c < kColumnCount; ++c) {
        line.append(2 + widths[c] - std::min(widths[c], row[c].size()), ' ');
        line += row[c];
    }
    line += '\n';
}

// Laid out as the tab-separated rows are, in blocks on helper threads: a
// formatted write per cell, one row after the other, took seconds for a
// million rows.
void PrintTable(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    std::vector<TableRow> rows;
    VisitRows(tree, options, out, [&](const FolderInfo& info, std::int32_t depth) {
        rows.push_back({&info, depth});
    });
    const std::size_t threads = ReportThreads(options);
    const TableLayout layout =
        LayOutTable(MeasureCells(rows, options.m_nLayout, threads), options.m_nWidth);
    const ColumnWidths& widths = layout.m_Widths;
    const std::size_t cutTo = layout.m_bCutFolders ? widths[0] : 0;
    std::string headings[kColumnCount];
    std::string line;
    if (layout.m_bTwoLineHeadings) {
        for (int c = 0; c < kColumnCount; ++c)
            headings[c] = HeadingLines(c).first;
        AppendTableRow(line, headings, widths);
        for (int c = 0; c < kColumnCount; ++c)
            headings[c] = HeadingLines(c).second;
    } else {
        for (int c = 0; c < kColumnCount; ++c)
            headings[c] = Heading(c);
    }
    AppendTableRow(line, headings, widths);
    std::fwrite(line.data(), 1, line.size(), out);
    WriteRowsInBlocks(rows.size(), threads, out,
                      [&](std::string& text, std::string&, std::size_t begin, std::size_t end,
                          std::size_t limit) {
                          std::string cells[kColumnCount];
                          std::size_t row = begin;
                          while (row < end && (row == begin || text.size() < limit)) {
                              const TableRow& at = rows[row++];
                              cells[0] =
                                  FolderText(*at.m_pInfo, at.m_nDepth, options.m_nLayout, cutTo);
                              CellTexts(*at.m_pInfo, cells);
                              AppendTableRow(text, cells, widths);
                          }
                          return row;
                      });
}

} // namespace

void SortForLayout(CSortableTree& tree, const ScanOptions& options) {
    if (tree.IsEmpty())
        return;
    // Only the order that is printed: the scan order needs none.
    const CNameCollation bytes;
    if (options.m_nLayout == ScanLayout::SortedTree) {
        if (options.m_nSortKey == SORT_NAME)
            tree.SortChildrenByName(bytes, false);
        else
            tree.SortChildren(options.m_nSortKey);
    }
    if (options.m_nLayout == ScanLayout::SortedList)
        SortFolderList(tree, options.m_nSortKey, options.m_bLowerFirst, bytes, false);
}

void PrintFolders(const CSortableTree& tree, const ScanOptions& options, std::FILE* out) {
    if (options.m_bTsv)
        PrintTsv(tree, options, out);
    else
        PrintTable(tree, options, out);
}

std::string SummaryLine(const CSortableTree& tree, double seconds) {
    // Walked folders: those that were not are rows, not scanned folders.
    const std::uint64_t folders = tree.GetTotals().m_nWalked;
    const std::uint64_t files = tree.GetTotals().m_nFiles;
    const FolderInfo* root = tree.IsEmpty() ? nullptr : tree.Begin().GetData();
    const std::uint64_t size = root != nullptr ? root->m_nSize : 0;
    const std::uint64_t used = root != nullptr ? root->m_nUsedSize : 0;
    char text[320];
    std::snprintf(text, sizeof text,
                  "%" PRIu64 " %s, %" PRIu64 " %s, %s used (%" PRIu64 " bytes), %s size (%" PRIu64
                  " bytes), %.2f s",
                  folders, folders == 1 ? "folder" : "folders", files,
                  files == 1 ? "file" : "files", FormatSize(used).c_str(), used,
                  FormatSize(size).c_str(), size, seconds);
    return text;
}

std::string_view UnwalkedMark(const FolderInfo& info) {
    switch (info.m_nUnwalked) {
    case UnwalkedReason::None:
        return {};
    case UnwalkedReason::Unreadable:
        return " [unreadable]";
    case UnwalkedReason::OtherVolume:
        return " [other volume]";
    case UnwalkedReason::Loop:
        return " [loop]";
    case UnwalkedReason::Changed:
        return " [changed]";
    }
    return {};
}

std::uint64_t ReportUnreadFolders(const CSortableTree& tree, std::FILE* err) {
    if (CountUnreadFolders(tree) == 0)
        return 0; // no walk over the tree to find none
    std::uint64_t count = 0;
    VisitFolderRows(tree, FolderOrder::ScanOrderTree, [&](const FolderInfo& info, std::int32_t) {
        if (!IsUnread(info))
            return true;
        ++count;
        const std::string path = EscapeForTerminal(info.GetPath());
        if (info.m_nUnwalked == UnwalkedReason::Changed) {
            std::fprintf(err, "spacewarden-scan: '%s' changed during the scan: not read\n",
                         path.c_str());
        } else if (info.m_nUnwalkedError != 0) {
            std::fprintf(err, "spacewarden-scan: cannot read directory '%s': %s\n", path.c_str(),
                         std::strerror(info.m_nUnwalkedError));
        } else {
            std::fprintf(err, "spacewarden-scan: cannot read directory '%s'\n", path.c_str());
        }
        return true;
    });
    return count;
}

OutputEnd FlushOutput(std::FILE* out) {
    if (std::fflush(out) == 0 && !std::ferror(out))
        return OutputEnd::Written;
    return errno == EPIPE ? OutputEnd::ReaderGone : OutputEnd::Failed;
}
