/*
 * Feeds ncdu export text to CNcduReader::Read and checks the tree, the error text and the byte
 * offset that come back. ReadText reads a string into a tree the test owns, and Find then looks up
 * a folder in it by a path written with '/'. Input that never ends comes from OpenEndless, whose
 * EndlessInput also tells how far the reader went. The last test uses the reader only to make two
 * trees for CompareScans.
 */
#include "exchange/NcduReader.h"

#include "exchange/NcduWriter.h"
#include "exchange/ScanCompare.h"
#include "model/PathSeparator.h"
#include "support/MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// The tree belongs to the caller and must outlive any pointer taken from it with Find. The stream
// is closed here, so only the result and the tree are left to check.
ImportResult ReadText(const std::string& text, CSortableTree& tree) {
    std::FILE* in = testfs::ReadingStream(text);
    const ImportResult result = CNcduReader::Read(in, tree);
    std::fclose(in);
    return result;
}

// A path of the tree, written with '/' in the tests: the scan's root keeps
// its own name ("/r"), the folders below it are joined to it with the
// system's separator.
std::string Below(std::string path) {
    // The first character is skipped, so "/r/s" keeps its leading '/' and only the second one
    // becomes the system's separator. The path must not be empty, since begin() + 1 would then lie
    // past the end.
    std::replace(path.begin() + 1, path.end(), '/', kPathSeparator);
    return path;
}

// Walks the tree's flat list and returns the first folder whose path matches, or null. The tests
// check for null first where a missing folder is a likely failure.
const FolderInfo* Find(const CSortableTree& tree, const std::string& path) {
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (it.GetData()->GetPath() == Below(path))
            return it.GetData();
    return nullptr;
}

// A stream that begins with `head` and repeats `body` without end: input
// of any size without memory for it.
struct EndlessInput {
    std::string m_strHead;
    std::string m_strBody;
    // Bytes handed out so far, head included. The test reads it afterwards to see how far the
    // reader went.
    std::size_t m_nAt = 0;
};

#ifdef _WIN32
// Windows has no stream of the program's own making: 3 MB of the text stand
// for its endless kind, beyond where each limit must have stopped the reader.
std::FILE* OpenEndless(EndlessInput& input) {
    std::string text = input.m_strHead;
    while (text.size() < 3'000'000)
        text += input.m_strBody;
    // m_nAt stays 0 on this path; the test sets it from the stream's position after the read.
    return testfs::ReadingStream(text);
}
#else
// The stream keeps a pointer to `input` as its cookie, so `input` must outlive it. The callback
// never reports an end of file, so a read ends only if the reader itself gives up.
std::FILE* OpenEndless(EndlessInput& input) {
    cookie_io_functions_t functions{};
    functions.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
        auto* in = static_cast<EndlessInput*>(cookie);
        // With a head of 3 bytes and the body "ab", position 3 gives 'a', 4 gives 'b' and 5 gives
        // 'a' again. The body must not be empty, as its size is the divisor.
        for (std::size_t i = 0; i < size; ++i, ++in->m_nAt)
            buffer[i] =
                in->m_nAt < in->m_strHead.size()
                    ? in->m_strHead[in->m_nAt]
                    : in->m_strBody[(in->m_nAt - in->m_strHead.size()) % in->m_strBody.size()];
        // The whole request is always filled. The C library asks for a buffer at a time, so m_nAt
        // may run ahead of what the reader has used.
        return static_cast<ssize_t>(size);
    };
    return fopencookie(&input, "r", functions);
}
#endif

// One input that must be refused. m_pAt is searched for in the input itself, so it has to occur
// first at the place of the fault, not earlier in the head.
struct BadCase {
    const char* m_pWhat;
    std::string m_strInput;
    const char* m_pError; // part of the message
    const char* m_pAt;    // the offset lies within (or just after) the first of these
};

TEST(NcduReaderTest, DamagedOrHostileInputFailsWithTheOffsetAndAnEmptyTree) {
    // Leaves two arrays open, the document and the root folder, so a case that is otherwise whole
    // ends in "]]".
    const std::string head = "[1,2,{},[{\"name\":\"r\"}";
    const BadCase cases[] = {
        {"empty", "", "unexpected end of input", ""},
        {"not JSON", "hello", "invalid literal", "h"},
        {"invalid UTF-8 outside a text", "[1,2,{},[{\"name\":\"r\"},\xff]]", "invalid literal",
         "\xff"},
        {"wrong major version", "[2,0,{},[{\"name\":\"r\"}]]", "version 1", "2"},
        {"minor version too high", "[1,10001,{},[{\"name\":\"r\"}]]", "minor version", "10001"},
        {"no metadata", "[1,2,[{\"name\":\"r\"}]]", "array where", "[{"},
        {"truncated in a key", head + ",{\"name\":\"f\",\"as", "missing closing quote", "\"as"},
        {"truncated after the tree", head + "]", "unexpected end of input", "]"},
        {"float size", head + ",{\"name\":\"f\",\"asize\":1.5}]]", "whole number", "1.5"},
        {"size beyond 64 bits", head + ",{\"name\":\"f\",\"asize\":18446744073709551616}]]",
         "whole number", "18446744073709551616"},
        {"negative size", head + ",{\"name\":\"f\",\"dsize\":-4096}]]", "negative", "-4096"},
        {"size as text", head + ",{\"name\":\"f\",\"asize\":\"1\"}]]", "\"asize\"", "\"1\""},
        {"name as number", head + ",{\"name\":7}]]", "\"name\" is not a text", "7"},
        {"entry without name", head + ",{\"asize\":1}]]", "without a name", "}]]"},
        {"name with a separator", head + ",{\"name\":\"a/b\"}]]", "holds '/'", "}]]"},
        {"name dot-dot", head + ",[{\"name\":\"..\"}]]]", "\"..\"", "}]]]"},
        {"folder without info", head + ",[]]]", "without its info", "]]]"},
        {"number as entry", head + ",5]]", "does not belong", "5"},
        {"garbage after the document", head + "]]x", "expected end of input", "x"},
        {"control byte in a name", head + ",{\"name\":\"a\x01\"}]]", "invalid string", "\x01"},
        {"long number", head + ",{\"name\":\"f\",\"asize\":" + std::string(100, '1') + "}]]",
         "longer than 64", "11111"},
        {"deep values", head + ",{\"name\":\"f\",\"x\":" + std::string(100, '[') + "}]]",
         "nested deeper than 64", "[[[["},
    };

    for (const BadCase& c : cases) {
        CSortableTree tree;
        const ImportResult result = ReadText(c.m_strInput, tree);
        EXPECT_FALSE(result.m_bOk) << c.m_pWhat;
        EXPECT_NE(result.m_strError.find(c.m_pError), std::string::npos)
            << c.m_pWhat << ": " << result.m_strError;
        // For "float size" the marker "1.5" starts at byte 42, so offsets from 42 to 107 pass. The
        // upper bound is wide because a number or a nest of values is refused only once it has
        // passed its limit of 64. A missing or forbidden name has its marker at the closing brace,
        // where the entry is complete.
        const std::size_t at = c.m_strInput.find(c.m_pAt);
        const std::size_t width = std::strlen(c.m_pAt);
        EXPECT_GE(result.m_nOffset, at) << c.m_pWhat;
        EXPECT_LE(result.m_nOffset, at + std::max<std::size_t>(width, 64) + 1) << c.m_pWhat;
        // In many cases the root folder was already read when the fault came, yet nothing of it
        // may remain in the tree.
        EXPECT_TRUE(tree.IsEmpty()) << c.m_pWhat;
    }
}

TEST(NcduReaderTest, EndlessTextsAndNestingStopAtTheirLimits) {
    // The depth limit is far beyond what a test can afford to build: folders
    // without end are stopped at a limit of the test's own.
    struct Endless {
        const char* m_pWhat;
        EndlessInput m_Input;
        const char* m_pError;
        // Only the case of endless folders sets its own limit; the others keep the reader's
        // default.
        std::size_t m_nMaxDepth = CNcduReader::kMaxDepth;
    } cases[] = {
        {"a name without end (a 2 GB string)", {"[1,2,{},[{\"name\":\"", "a"}, "longer than 65536"},
        {"a key without end", {"[1,2,{},[{\"", "k"}, "longer than 65536"},
        {"folders without end",
         {"[1,2,{},", "[{\"name\":\"d\"},"},
         "deeper than 1000 levels",
         1000},
        {"whitespace without end", {"[1,2,{},[{\"name\":\"d\"}", " "}, ""},
    };
    // Taken by reference and not const, since reading the stream moves m_nAt inside the case.
    for (Endless& c : cases) {
        if (c.m_pError[0] == '\0')
            continue; // an endless stream of blanks cannot end: its memory is checked by hand
        CSortableTree tree;
        std::FILE* in = OpenEndless(c.m_Input);
        const ImportResult result = CNcduReader::Read(in, tree, true, c.m_nMaxDepth);
#ifdef _WIN32
        // Has to come before fclose, after which the position can no longer be asked for.
        c.m_Input.m_nAt = static_cast<std::size_t>(std::ftell(in));
#endif
        std::fclose(in);
        EXPECT_FALSE(result.m_bOk) << c.m_pWhat;
        EXPECT_NE(result.m_strError.find(c.m_pError), std::string::npos)
            << c.m_pWhat << ": " << result.m_strError;
        // One folder of the endless chain takes 14 bytes, so 1000 levels are about 14,000 bytes,
        // and a name or key stops near 65,536. The bound leaves ample room for buffering and still
        // fails a reader that goes on.
        EXPECT_LT(c.m_Input.m_nAt, 2'000'000u) << c.m_pWhat << ": read too far";
        EXPECT_TRUE(tree.IsEmpty());
    }
}

// A reader or a summing pass that called itself once per level would need 100,000 nested calls
// here, so the depth tests the tree's own handling as well as the parser's.
TEST(NcduReaderTest, AChainOfAHundredThousandFoldersReadsWhole) {
    constexpr std::size_t kDepth = 100'000;
    std::string document = "[1,2,{},[{\"name\":\"/r\"}";
    for (std::size_t level = 0; level < kDepth; ++level)
        document += ",[{\"name\":\"d\"}";
    document += ",{\"name\":\"f\",\"asize\":7,\"dsize\":4096}";
    // One bracket for each folder of the chain, then two for the root folder and the document. The
    // file before them therefore lies in the deepest folder.
    document += std::string(kDepth, ']') + "]]";
    CSortableTree tree;
    const ImportResult result = ReadText(document, tree);
    ASSERT_TRUE(result.m_bOk) << result.m_strError << " at " << result.m_nOffset;
    ASSERT_EQ(tree.GetNodeCount(), kDepth + 1);
    std::int32_t deepest = 0;
    const FolderInfo* bottom = nullptr;
    // In a chain, preorder visits each folder after its parent, so the last one visited is the
    // deepest, and both variables end up describing it.
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        deepest = it.m_nDepth;
        bottom = it.GetData();
    }
    EXPECT_EQ(deepest, static_cast<std::int32_t>(kDepth));
    EXPECT_EQ(bottom->m_nFileCount, 1u);
    EXPECT_EQ(tree.Begin().GetData()->m_nSize, 7u);
    EXPECT_EQ(tree.Begin().GetData()->m_nUsedSize, 4096u);
    // The sizes have climbed through all the levels, but the folder count covers direct subfolders
    // only: 1, not 100,000.
    EXPECT_EQ(tree.Begin().GetData()->m_nFolderCount, 1u);
}

// The bytes after the document are a terminal sequence that sets a window title. A message that
// repeated them raw would act on the terminal it is printed to.
TEST(NcduReaderTest, ErrorMessagesCarryNoControlBytes) {
    CSortableTree tree;
    const ImportResult result = ReadText("[1,2,{},[{\"name\":\"r\"}]]\x1b]0;title\x07", tree);
    ASSERT_FALSE(result.m_bOk);
    // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20 without
    // the cast.
    for (const char c : result.m_strError)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << result.m_strError;
}

TEST(NcduReaderTest, EveryByteOfANameComesBackAsWritten) {
    // Every byte but NUL and '/', raw UTF-8 that is valid, invalid, overlong,
    // a surrogate, and the characters that stand in for raw bytes inside.
    std::string odd;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '/')
            odd += static_cast<char>(byte);
    const std::string names[] = {
        odd,
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "\xc0\xaf overlong \xe0\x80\xaf",
        "\xed\xa0\x80 surrogate",
        "\xf4\x8f\xbe\x80\xf4\x8f\xbf\xbf near the top",
        "cut \xe2\x82",
    };
    for (const std::string& name : names) {
        // The name is given to a folder, not a file, so that it comes back as the last part of a
        // path in the tree's list.
        std::string document = "[1,2,{},[{\"name\":\"/r\"},[{\"name\":\"";
        CNcduWriter::AppendEscaped(document, name);
        document += "\"}]]]";
        CSortableTree tree;
        const ImportResult result = ReadText(document, tree);
        ASSERT_TRUE(result.m_bOk) << result.m_strError << " at " << result.m_nOffset;
        const std::string path = "/r" + std::string(1, kPathSeparator) + name;
        bool found = false;
        for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
            found = found || it.GetData()->GetPath() == path;
        EXPECT_TRUE(found) << name;
    }
}

TEST(NcduReaderTest, AHardLinkCountsOnceAtItsFirstEntryInScanOrder) {
    // The root's file is listed after its subfolder, but the scan counts a
    // folder's files first: the root carries the size, s only the name.
    CSortableTree tree;
    // Entries without a "dev" take the root's device 7, so l and k are the same file, device 7 and
    // inode 5. The third has the same inode on device 8 and is another file.
    const ImportResult result = ReadText(
        "[1,2,{},[{\"name\":\"/r\",\"dev\":7},"
        "[{\"name\":\"s\"},{\"name\":\"l\",\"asize\":10,\"dsize\":4096,\"ino\":5,\"nlink\":2}],"
        "{\"name\":\"k\",\"asize\":10,\"dsize\":4096,\"ino\":5,\"nlink\":2},"
        "{\"name\":\"other-device\",\"asize\":10,\"dsize\":4096,\"dev\":8,\"ino\":5,\"nlink\":2}]]",
        tree);
    ASSERT_TRUE(result.m_bOk) << result.m_strError;
    const FolderInfo* root = Find(tree, "/r");
    const FolderInfo* sub = Find(tree, "/r/s");
    ASSERT_TRUE(root && sub);
    // k and other-device give 10 each, and 4096 each of used space. The total below is also 8192,
    // so s adds nothing to it.
    EXPECT_EQ(root->m_nFilesSize, 20u);
    EXPECT_EQ(root->m_nFilesUsedSize, 8192u);
    EXPECT_EQ(root->m_nUsedSize, 8192u);
    EXPECT_EQ(root->m_nFileCount, 2u);
    EXPECT_EQ(sub->m_nFilesSize, 0u);
    // A link whose size is counted elsewhere is still a file of its folder.
    EXPECT_EQ(sub->m_nFileCount, 1u);
}

// The first entry, f, bears neither inode nor link count, so g cannot be matched to it. The
// "hlnkc" mark alone has to make g count for nothing.
TEST(NcduReaderTest, GduMarksOnlyTheLaterEntriesOfAHardLink) {
    CSortableTree tree;
    const ImportResult result =
        ReadText("[1,2,{\"progname\":\"gdu\"},[{\"name\":\"/r\"},"
                 "[{\"name\":\"a\"},{\"name\":\"f\",\"asize\":10,\"dsize\":4096}],"
                 "[{\"name\":\"b\"},{\"name\":\"g\",\"asize\":10,\"dsize\":4096,\"ino\":5,"
                 "\"hlnkc\":true}]]]",
                 tree);
    ASSERT_TRUE(result.m_bOk) << result.m_strError;
    EXPECT_EQ(Find(tree, "/r")->m_nUsedSize, 4096u);
    EXPECT_EQ(Find(tree, "/r/a")->m_nUsedSize, 4096u);
    EXPECT_EQ(Find(tree, "/r/b")->m_nUsedSize, 0u);
    EXPECT_EQ(Find(tree, "/r/b")->m_nFileCount, 1u);
}

TEST(NcduReaderTest, FoldersNotWalkedAreMarkedNodesWithoutFigures) {
    CSortableTree tree;
    // The nested metadata must be skipped without upsetting what follows. "otherfs" marks a folder
    // whether it stands as a plain entry or inside an array, while "pattern" leaves a file. A read
    // error marks a folder as unreadable only if nothing was listed in it: "locked" is marked,
    // "partial" is not.
    const ImportResult result =
        ReadText("[1,0,{\"any\":{\"deep\":[1,{\"x\":null}]}},[{\"name\":\"/r\",\"asize\":4096},"
                 "{\"name\":\"mnt\",\"excluded\":\"otherfs\"},"
                 "{\"name\":\"skipped\",\"excluded\":\"pattern\"},"
                 "[{\"name\":\"loop\",\"excluded\":\"otherfs\"}],"
                 "[{\"name\":\"locked\",\"read_error\":true}],"
                 "[{\"name\":\"partial\",\"read_error\":true},{\"name\":\"f\",\"asize\":3}],"
                 "[{\"name\":\"empty\"}],"
                 "{\"name\":\"fifo\",\"notreg\":true,\"mode\":4480,\"mtime\":1}]]",
                 tree);
    ASSERT_TRUE(result.m_bOk) << result.m_strError;
    EXPECT_EQ(tree.GetNodeCount(), 6u);
    const FolderInfo* root = Find(tree, "/r");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_nFolderCount, 5u);
    EXPECT_EQ(root->m_nFileCount, 2u); // the fifo and the file excluded by a pattern
    EXPECT_EQ(root->m_nSize, 3u);      // a folder's own size is not counted
    const struct {
        const char* m_pPath;
        UnwalkedReason m_nMark;
        std::uint64_t m_nFilesSize;
    } folders[] = {
        {"/r/mnt", UnwalkedReason::OtherVolume, 0},   {"/r/loop", UnwalkedReason::OtherVolume, 0},
        {"/r/locked", UnwalkedReason::Unreadable, 0}, {"/r/partial", UnwalkedReason::None, 3},
        {"/r/empty", UnwalkedReason::None, 0},
    };
    for (const auto& folder : folders) {
        const FolderInfo* info = Find(tree, folder.m_pPath);
        ASSERT_NE(info, nullptr) << folder.m_pPath;
        EXPECT_EQ(info->m_nUnwalked, folder.m_nMark) << folder.m_pPath;
        EXPECT_EQ(info->m_nFilesSize, folder.m_nFilesSize) << folder.m_pPath;
        // Only "partial" has a size, and it holds one file; the marked folders and the empty one
        // hold nothing.
        EXPECT_EQ(info->m_nFileCount + info->m_nFolderCount, folder.m_nFilesSize != 0 ? 1u : 0u)
            << folder.m_pPath;
    }
    // Kinds and times kept with the files.
    ASSERT_EQ(root->GetFiles().size(), 2u);
    EXPECT_EQ(root->GetFiles()[0].GetName(), "skipped");
    EXPECT_EQ(root->GetFiles()[0].m_nKind, EntryKind::Regular);
    EXPECT_EQ(root->GetFiles()[1].GetName(), "fifo");
    EXPECT_EQ(root->GetFiles()[1].m_nKind, EntryKind::Other);
    EXPECT_EQ(root->GetFiles()[1].m_nMtime, 1);
}

TEST(NcduReaderTest, SumsStopAtTheLargestValue) {
    // A drive's root, which ends in the separator itself.
#ifdef _WIN32
    const std::string top = "C:\\", named = "C:\\\\";
#else
    // `named` is `top` as written inside a JSON text: a backslash has to be doubled there, a '/'
    // does not.
    const std::string top = "/", named = "/";
#endif
    CSortableTree tree;
    const ImportResult result =
        ReadText("[1,2,{},[{\"name\":\"" + named +
                     "\"},{\"name\":\"a\",\"asize\":18446744073709551615},"
                     "[{\"name\":\"d\"},{\"name\":\"b\",\"asize\":9223372036854775808,"
                     "\"dsize\":9223372036854775808},{\"name\":\"c\",\"asize\":9223372036854775808,"
                     "\"dsize\":9223372036854775808}]]]",
                 tree);
    ASSERT_TRUE(result.m_bOk) << result.m_strError;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    ASSERT_NE(Find(tree, top), nullptr);
    ASSERT_NE(Find(tree, top + "d"), nullptr);
    // b and c are 2^63 each, and their sum of 2^64 would wrap to 0. The root adds a further 2^64 -
    // 1 from a, so the limit must hold within a folder and again when sums pass upwards.
    EXPECT_EQ(Find(tree, top)->m_nSize, kMax);
    EXPECT_EQ(Find(tree, top + "d")->m_nFilesUsedSize, kMax);
    EXPECT_EQ(Find(tree, top)->m_nUsedSize, kMax);
}

TEST(ScanCompareTest, ChangedAppearedAndVanishedFoldersByGrowth) {
    // Different roots: the folders are matched below them.
    CSortableTree before, after;
    ASSERT_TRUE(ReadText("[1,2,{},[{\"name\":\"/old\"},{\"name\":\"f\",\"dsize\":100},"
                         "[{\"name\":\"same\"},{\"name\":\"f\",\"dsize\":5}],"
                         "[{\"name\":\"shrinks\"},{\"name\":\"f\",\"dsize\":900}],"
                         "[{\"name\":\"renamed-file\"},{\"name\":\"f\",\"dsize\":7}],"
                         "[{\"name\":\"gone\"},{\"name\":\"f\",\"dsize\":50}]]]",
                         before)
                    .m_bOk);
    ASSERT_TRUE(ReadText("[1,2,{},[{\"name\":\"/new\"},{\"name\":\"f\",\"dsize\":100},"
                         "[{\"name\":\"same\"},{\"name\":\"f\",\"dsize\":5}],"
                         "[{\"name\":\"shrinks\"},{\"name\":\"f\",\"dsize\":300}],"
                         "[{\"name\":\"renamed-file\"},{\"name\":\"f\",\"dsize\":7},"
                         "{\"name\":\"g\"}],"
                         "[{\"name\":\"grows\"},{\"name\":\"f\",\"dsize\":2000}]]]",
                         after)
                    .m_bOk);
    // A scan compared with itself yields no rows, as unchanged folders are left out.
    EXPECT_TRUE(CompareScans(after, after).empty());
    const std::vector<CompareRow> rows = CompareScans(before, after);
    // Rows are ordered by growth, largest first: +2000, +1350, 0, -50, -600. The root's 1062 is
    // 100 + 5 + 900 + 7 + 50, and its 2412 is 100 + 5 + 300 + 7 + 2000. "same" has no row, and the
    // vanished folder is shown below the new root.
    struct Expected {
        const char* m_pPath;
        std::uint64_t m_nOld, m_nNew;
        CompareRow::State m_nState;
    } const expected[] = {
        {"/new/grows", 0, 2000, CompareRow::Appeared},
        {"/new", 1062, 2412, CompareRow::Changed},
        {"/new/renamed-file", 7, 7, CompareRow::Changed}, // one more file, same size
        {"/new/gone", 50, 0, CompareRow::Vanished},
        {"/new/shrinks", 900, 300, CompareRow::Changed},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].m_strPath, Below(expected[i].m_pPath)) << i;
        EXPECT_EQ(rows[i].m_nOldUsed, expected[i].m_nOld) << i;
        EXPECT_EQ(rows[i].m_nNewUsed, expected[i].m_nNew) << i;
        EXPECT_EQ(rows[i].m_nState, expected[i].m_nState) << i;
    }
}

} // namespace
