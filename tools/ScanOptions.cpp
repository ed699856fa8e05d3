/*
 * Turns the command line into a ScanOptions or one usage message, and composes the help and
 * version texts. ParseScanOptions works in two stages: a loop over the arguments fills the options
 * and remembers which were typed, then checks on the finished set refuse combinations that clash
 * or would do nothing. The first error found is the one returned, and the options beside it may be
 * half filled, so m_strError has to be looked at before them. Nothing here prints or touches the
 * disk.
 */
#include "ScanOptions.h"

#include "ScanReport.h"
#include "Version.h"
#include "model/PathSeparator.h"

#include <charconv>
#include <string>

namespace {

// m_pName points at a string literal, so the table can be constexpr and owns nothing.
struct KeyName {
    const char* m_pName;
    SortKey m_nKey;
};

// The accepted --sort names. They are repeated by hand in the help text and in the "unknown sort
// key" message, so a key added here has to be added in both places too.
constexpr KeyName kKeyNames[] = {
    {"size", SORT_SIZE},
    {"used-size", SORT_USED_SIZE},
    {"files-size", SORT_FILES_SIZE},
    {"files-used-size", SORT_FILES_USED_SIZE},
    {"last-change", SORT_LAST_CHANGE},
    {"folders", SORT_SUBFOLDERS},
    {"files", SORT_FILES},
    {"name", SORT_NAME},
};

// Beyond this a thread count is a typing error rather than a wish.
constexpr std::size_t kMaxThreadsOption = 1024;

// Reads the whole text as a decimal count. from_chars takes no leading space or sign for an
// unsigned type, so " 5", "+5" and "-5" fail, as does a number too large for size_t.
bool ParseCount(const std::string& text, std::size_t& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The end check rejects trailing characters: for "12x" the conversion succeeds but stops at
    // the x. By then value already holds 12, so a caller must not use it after a false result.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

} // namespace

// Matches the full name, case included: "Size" is unknown. On false, key keeps the value it had.
bool SortKeyFromName(const std::string& name, SortKey& key) {
    for (const KeyName& entry : kKeyNames) {
        if (name == entry.m_pName) {
            key = entry.m_nKey;
            return true;
        }
    }
    return false;
}

// Drops trailing separators until the text is `top` characters long or ends in something else.
// With top 1, "/home//" becomes "/home" and "///" becomes "/"; with top 3, "C:\\\" becomes "C:\".
// An empty root comes back empty, since the loop never starts.
std::string NormalizeRoot(std::string root) {
    // A drive's top folder keeps its separator: "C:" alone names that
    // drive's current folder.
    const std::size_t top = kPathSeparator == '\\' && root.size() >= 2 && root[1] == ':' ? 3 : 1;
    // The size test comes first and keeps the last protected character from being popped. It also
    // means root is not empty when size() - 1 is computed, so that cannot wrap round to npos.
    while (root.size() > top && root.find_last_of(kPathSeparators) == root.size() - 1)
        root.pop_back();
    return root;
}

// The text ends in a newline already, so it can be written out as it is.
std::string ScanVersion() {
    return std::string("spacewarden-scan ") + SPACEWARDEN_VERSION + "\n";
}

// The column limit is inserted from kMaxFolderColumnWidth, the constant the table layout uses, so
// the two agree. Other figures, such as the default thread limit and the nesting limit, are plain
// text and have to be edited by hand when the code changes.
std::string ScanUsage() {
    return std::string(
               "Usage: spacewarden-scan [options] ROOT\n"
               "       spacewarden-scan --export FILE ROOT\n"
               "       spacewarden-scan [options] --import FILE\n"
               "       spacewarden-scan [--tsv] [--top N] --compare OLD NEW\n"
               "Walks every folder below ROOT on its volume and prints per-folder sizes.\n"
               "Sizes are file lengths, used sizes the space allocated on disk (as du);\n"
               "a file with several hard links counts once, where the walk meets it first.\n"
               "\n"
               "  --export FILE      write every folder and file below ROOT to FILE in ncdu's\n"
               "                     JSON export format (- for standard output), print nothing;\n"
               "                     the file is written in the walk's order as it goes;\n"
               "                     with several threads, folders listed ahead of that wait\n"
               "                     in a nameless temporary file beside FILE (for -, in\n"
               "                     $TMPDIR or /var/tmp) once they take 4 MB\n"
               "  --import FILE      print the scan in FILE (an export of this tool, ncdu -o or\n"
               "                     gdu -o; - for standard input) instead of scanning; any\n"
               "                     file the export writes reads back, and a file whose\n"
               "                     folders nest deeper than 16777216 levels is refused\n"
               "  --compare OLD NEW  print the folders whose figures differ between two scans,\n"
               "                     each an export file or a folder to scan; largest growth\n"
               "                     of the used size first\n"
               "  --list             the sorted list of every folder, full paths (default)\n"
               "  --tree             the tree, each folder's subfolders sorted\n"
               "  --scan-order       the tree in the order the scan found the folders\n"
               "  --sort KEY         size (default), used-size, files-size, files-used-size,\n"
               "                     last-change (the newest change at or below a folder),\n"
               "                     folders or files; largest or newest first; or name\n"
               "                     (A to Z in byte order: the list by path, the tree by\n"
               "                     name within each folder)\n"
               "  --lower-first      in the list, folders with fewer levels below them first\n"
               "                     (refused with --tree and --scan-order, as is --sort with\n"
               "                     --scan-order: there they would do nothing)\n"
               "  --top N            print at most N folders\n"
               "  --depth N          print folders at most N levels below ROOT (0: ROOT only)\n"
               "  --files N          print the N largest files instead of folders: by used size,\n"
               "                     then size, then path; with --tsv Path, Size, Used Size\n"
               "                     and Last Change in seconds since 1970\n"
               "  --types            print each extension's files, size and used size and its\n"
               "                     share of the scan's used size instead of folders\n"
               "  --tsv              tab-separated raw numbers for scripts\n"
               "  --threads N        list folders on N threads (default: one per online core,\n"
               "                     at most 16)\n"
               "  --strict           exit with 1 when a folder could not be read\n"
               "  --no-progress      no progress line, even on a terminal\n"
               "  --stats            print the times of the scan, the sort and the report and\n"
               "                     the peak memory on stderr at the end\n"
               "  --version          print the version\n"
               "  -h, --help         print this help\n"
               "\n"
               "Names are shown safely: in the table a backslash is \\\\, a tab \\t, a newline\n"
               "\\n, any other control byte (below 0x20, 0x7F) \\xNN in hex, and so are bytes\n"
               "that are not valid UTF-8 and the C1 controls U+0080 to U+009F; columns align\n"
               "by display width, the folders padded to at most ") +
           std::to_string(kMaxFolderColumnWidth) +
           " columns. On a terminal the table fits its width: long paths give way in\n"
           "the middle, then the headings take two lines; a pipe gets the full paths.\n"
           "--tsv escapes the same control bytes and backslash and passes every other\n"
           "byte as it is.\n"
           "\n"
           "Folders that were not walked are rows of their own, with a mark after the\n"
           "name in the table: [unreadable] could not be listed (each is also reported\n"
           "on stderr, as du does, with their count at the end), [changed] changed\n"
           "between its listing and its walk, [other volume] a mount point of another\n"
           "volume, [loop] a folder above it again (a bind mount). --tsv has no marks.\n"
           "\n"
           "Exit status: 0 done, also when the reader of the output closes it early (as\n"
           "head does: the tool stops writing quietly); 1 ROOT cannot be listed, the scan\n"
           "failed (out of memory or open files) or the report, the help or the summary\n"
           "cannot be written; 2 usage error; 130 interrupted.\n";
}

// Expects the arguments without the program's name: the loop starts at index 0 and would take that
// name for the root. When an option is repeated, its last value holds.
ParsedOptions ParseScanOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    ScanOptions& options = parsed.m_Options;
    // Kept apart from m_strRoot because an empty argument is also a root given: it must count
    // towards "more than one root" and be refused with --import and --compare.
    bool haveRoot = false;
    bool optionsEnded = false;
    // Options that shape the printed rows, by the name they were given with,
    // so that one which would do nothing can be refused by name.
    std::string layoutGiven, sortGiven, lowerFirstGiven, topGiven, depthGiven, tsvGiven, statsGiven;
    std::string filesGiven, typesGiven;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and is taken as a root. After "--", everything
        // is a root, even a name such as "-old" or a second "--".
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (haveRoot) {
                parsed.m_strError = "more than one root given: '" + argument + "'";
                return parsed;
            }
            options.m_strRoot = argument;
            haveRoot = true;
            continue;
        }
        // Tested before each read of arguments[i + 1], so an option at the end of the line reports
        // its missing value instead of reading past the vector.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            // Returns at once, so later arguments are not read and no root is demanded. An error
            // further left still wins: "--bogus --help" reports the unknown option, "--help
            // --bogus" gives the help.
            options.m_bHelp = true;
            return parsed;
        } else if (argument == "--version") {
            options.m_bVersion = true;
            return parsed;
        } else if (argument == "--list") {
            // Recorded even though the list is the default, so that an explicit --list can be
            // refused with --export or --files. Comparing the layout with its default could not
            // tell the two cases apart.
            layoutGiven = argument;
            options.m_nLayout = ScanLayout::SortedList;
        } else if (argument == "--tree") {
            layoutGiven = argument;
            options.m_nLayout = ScanLayout::SortedTree;
        } else if (argument == "--scan-order") {
            layoutGiven = argument;
            options.m_nLayout = ScanLayout::ScanOrderTree;
        } else if (argument == "--lower-first") {
            lowerFirstGiven = argument;
            options.m_bLowerFirst = true;
        } else if (argument == "--tsv") {
            tsvGiven = argument;
            options.m_bTsv = true;
        } else if (argument == "--strict") {
            options.m_bStrict = true;
        } else if (argument == "--stats") {
            statsGiven = argument;
            options.m_bStats = true;
        } else if (argument == "--no-progress") {
            options.m_bProgress = false;
        } else if (argument == "--sort") {
            sortGiven = argument;
            if (!hasValue) {
                parsed.m_strError = "--sort needs a key";
                return parsed;
            }
            // The increment consumes the key before the message is built, so arguments[i] below is
            // the rejected key and no longer "--sort".
            if (!SortKeyFromName(arguments[++i], options.m_nSortKey)) {
                parsed.m_strError = "unknown sort key '" + arguments[i] +
                                    "' (size, used-size, files-size, files-used-size, "
                                    "last-change, folders, files, name)";
                return parsed;
            }
        } else if (argument == "--export" || argument == "--import") {
            // An empty name is refused because the checks after the loop take an empty string to
            // mean that the option was not given. The next argument is taken whatever it looks
            // like: "--export --tsv" exports to a file named "--tsv".
            if (!hasValue || arguments[i + 1].empty()) {
                parsed.m_strError = argument + " needs a file (- for the standard stream)";
                return parsed;
            }
            (argument == "--export" ? options.m_strExportFile : options.m_strImportFile) =
                arguments[++i];
        } else if (argument == "--compare") {
            // Both names must follow: with three arguments and --compare at index 0, i + 2 is 2
            // and passes; at index 1 it is 3 and fails.
            if (i + 2 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 2].empty()) {
                parsed.m_strError = "--compare needs two scans: OLD NEW";
                return parsed;
            }
            // Two separate statements, so that OLD is read before NEW. The index ends on NEW and
            // the loop's own increment steps past it.
            options.m_strCompareOld = arguments[++i];
            options.m_strCompareNew = arguments[++i];
        } else if (argument == "--top") {
            topGiven = argument;
            // Zero is refused because m_nTop uses it for "every row": "--top 0" would print
            // everything. ParseCount writes straight into the options, which is harmless as a
            // failure returns at once.
            if (!hasValue || !ParseCount(arguments[i + 1], options.m_nTop) || options.m_nTop == 0) {
                parsed.m_strError = "--top needs a number of rows above 0";
                return parsed;
            }
            ++i;
        } else if (argument == "--files") {
            filesGiven = argument;
            if (!hasValue || !ParseCount(arguments[i + 1], options.m_nFiles) ||
                options.m_nFiles == 0) {
                parsed.m_strError = "--files needs a number of files above 0";
                return parsed;
            }
            ++i;
        } else if (argument == "--types") {
            typesGiven = argument;
            options.m_bTypes = true;
        } else if (argument == "--depth") {
            depthGiven = argument;
            // Zero is valid here, unlike for --top, since "no limit" is kAnyDepth and 0 prints the
            // root alone.
            if (!hasValue || !ParseCount(arguments[i + 1], options.m_nDepth)) {
                parsed.m_strError = "--depth needs a number of levels (0: the root only)";
                return parsed;
            }
            ++i;
        } else if (argument == "--threads") {
            // Zero stays reserved for the default number of threads. A number accepted here can
            // still be lowered later: the report clamps it to kMaxScanThreads.
            if (!hasValue || !ParseCount(arguments[i + 1], options.m_nThreads) ||
                options.m_nThreads == 0 || options.m_nThreads > kMaxThreadsOption) {
                parsed.m_strError =
                    "--threads needs a number from 1 to " + std::to_string(kMaxThreadsOption);
                return parsed;
            }
            ++i;
        } else {
            parsed.m_strError = "unknown option '" + argument + "'";
            return parsed;
        }
    }
    // Each comparison yields 0 or 1, so the sum counts the modes in use. Testing m_strCompareOld
    // is enough for --compare, because OLD and NEW are only ever set together.
    const int modes = !options.m_strExportFile.empty() + !options.m_strImportFile.empty() +
                      !options.m_strCompareOld.empty();
    if (modes > 1) {
        parsed.m_strError = "--export, --import and --compare go one at a time";
        return parsed;
    }
    // Records a refusal only if the option was typed and no error stands yet, so the order of the
    // calls below decides which one is reported. For example, --sort with --scan-order gives
    // "--sort does nothing with --scan-order, which keeps the order of the scan".
    const auto refuse = [&](const std::string& given, const char* why) {
        if (given.empty() || !parsed.m_strError.empty())
            return;
        parsed.m_strError = given + " does nothing " + why;
    };
    // Has to come before fileMode is chosen, which can name only one of the two.
    if (!filesGiven.empty() && !typesGiven.empty()) {
        parsed.m_strError = "--files and --types go one at a time";
        return parsed;
    }
    // Both operands are strings of the same type, so this refers to one of them without a copy; it
    // is empty when neither option was given.
    const std::string& fileMode = !filesGiven.empty() ? filesGiven : typesGiven;
    if (!fileMode.empty() && (!options.m_strExportFile.empty() || !options.m_strCompareOld.empty()))
        refuse(fileMode, "with --export or --compare");
    // Only one branch runs, from the mode that overrides most to the plain layouts. --tsv and
    // --stats stay allowed with --files and --types. --import has no branch of its own: its rows
    // are printed like a scan's, so the layout checks apply to it.
    if (!fileMode.empty()) {
        for (const std::string* given :
             {&layoutGiven, &sortGiven, &lowerFirstGiven, &topGiven, &depthGiven})
            refuse(*given, ("with " + fileMode + ", which prints files, not folders").c_str());
    } else if (!options.m_strExportFile.empty()) {
        for (const std::string* given : {&layoutGiven, &sortGiven, &lowerFirstGiven, &topGiven,
                                         &depthGiven, &tsvGiven, &statsGiven})
            refuse(*given, "with --export, which writes every entry and prints no rows");
    } else if (!options.m_strCompareOld.empty()) {
        for (const std::string* given :
             {&layoutGiven, &sortGiven, &lowerFirstGiven, &depthGiven, &statsGiven})
            refuse(*given, "with --compare, which lists by growth (only --tsv and --top apply)");
    } else if (options.m_nLayout == ScanLayout::SortedTree) {
        refuse(lowerFirstGiven, "with --tree: it orders the flat list only");
    } else if (options.m_nLayout == ScanLayout::ScanOrderTree) {
        // With both options given, --lower-first is the one reported, as it is refused first.
        refuse(lowerFirstGiven, "with --scan-order: it orders the flat list only");
        refuse(sortGiven, "with --scan-order, which keeps the order of the scan");
    }
    // A refused option is reported ahead of a missing or surplus root.
    if (!parsed.m_strError.empty())
        return parsed;
    // These modes take no ROOT, so they return before one is required. The names they were given
    // stay as typed and do not pass through NormalizeRoot.
    if (!options.m_strImportFile.empty() || !options.m_strCompareOld.empty()) {
        if (haveRoot)
            parsed.m_strError = "no ROOT with --import or --compare: '" + options.m_strRoot + "'";
        return parsed;
    }
    // The second test catches an empty argument, such as an unset shell variable in quotes, which
    // the loop accepted as a root.
    if (!haveRoot || options.m_strRoot.empty()) {
        parsed.m_strError = "no root folder given";
        return parsed;
    }
    // Reached only by a plain scan and by --export, the two modes that walk ROOT.
    options.m_strRoot = NormalizeRoot(options.m_strRoot);
    return parsed;
}
