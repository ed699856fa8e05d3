/*
 * Checks the list of files of one folder: the texts of its cells, its sort orders, the mapping
 * between rows and listing positions, and what happens when a file is removed. The fixture builds
 * a tree of a single folder by hand instead of scanning. The records are given pointers into
 * m_names and the folder one into m_vFiles, so both must stay in place while m_holder has the
 * tree. Tests fetch the folder through Root(), again after each change.
 */
#include "views/FilesPane.h"

#include "model/TreeSource.h"
#include "views/FilesModel.h"

#include <cstdlib>
#include <ctime>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One folder of five files, as a scan keeps them (listing order).
class FilesPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dates are shown in local time; a fixed zone makes the expected texts the same on every
        // machine. tzset comes after, so that the runtime takes up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        const struct {
            const char* m_szName;
            std::uint64_t m_nSize, m_nUsed;
            std::int64_t m_nMtime;
            EntryKind m_nKind;
        } specs[] = {
            {"b.mkv", 3000, 4096, 1700000000, EntryKind::Regular},
            {"a\nline.TXT", 10, 4096, 1600000000, EntryKind::Regular},
            {"link.jpg", 20, 0, 1800000000, EntryKind::SymbolicLink},
            {"fifo", 0, 0, 0, EntryKind::Other},
            {"c.jpg", 5000, 8192, 1650000000, EntryKind::Regular},
        };
        for (const auto& spec : specs) {
            // A deque does not move its elements when it grows at the end, so the c_str() given to
            // earlier records stays valid. In a vector, short names stored inside the string
            // objects would move.
            const std::string& name = m_names.emplace_back(spec.m_szName);
            m_vFiles.push_back({name.c_str(), spec.m_nSize, spec.m_nUsed, spec.m_nMtime,
                                static_cast<std::uint32_t>(name.size()), spec.m_nKind, false,
                                true});
        }
        auto tree = std::make_unique<CSortableTree>();
        FolderInfo root;
        root.SetPath("/r");
        root.m_nFileCount = static_cast<std::uint32_t>(m_vFiles.size());
        // Taken only after the last push_back, since a growing vector may move its buffer.
        root.m_pFiles = m_vFiles.data();
        // Adds up to 8030 bytes of size and 16384 of used size. There are no subfolders, so the
        // folder's totals equal those of its own files.
        for (const FileRecord& file : m_vFiles) {
            root.m_nFilesSize += file.m_nSize;
            root.m_nFilesUsedSize += file.m_nUsedSize;
        }
        root.m_nSize = root.m_nFilesSize;
        root.m_nUsedSize = root.m_nFilesUsedSize;
        tree->InsertChild(CTreeIterator(), root);
        m_holder.ReplaceTree(std::move(tree));
    }
    void TearDown() override { unsetenv("TZ"); }

    const FolderInfo* Root() const { return m_holder.GetTree()->Begin().GetData(); }

    // The cell texts of one column from top to bottom, in the current sort order.
    static std::vector<std::string> Column(const CFilesModel& model, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.push_back(model.data(model.index(row, column)).toString().toStdString());
        return texts;
    }

    // Members are destroyed in reverse order: the holder and its tree go first, while the records
    // and names they point to still exist.
    std::deque<std::string> m_names;
    std::vector<FileRecord> m_vFiles;
    CTreeHolder m_holder;
};

TEST_F(FilesPaneTest, RowsShowEveryFileOnOneLineWithItsFigures) {
    CFilesModel model;
    model.SetFolder(Root());
    model.sort(CFilesModel::COLUMN_NAME, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, CFilesModel::COLUMN_NAME),
              (std::vector<std::string>{"a\u240Aline.TXT", "b.mkv", "c.jpg", "fifo", "link.jpg"}));
    // Units step by 1024: 3000 / 1024 is 2.93 and 5000 / 1024 is 4.88.
    EXPECT_EQ(Column(model, CFilesModel::COLUMN_SIZE),
              (std::vector<std::string>{"10 bytes", "2.93 KB", "4.88 KB", "0 bytes", "20 bytes"}));
    // A time of 0, as the fifo has, shows as an empty cell and not as a date in 1970.
    EXPECT_EQ(Column(model, CFilesModel::COLUMN_LAST_CHANGE),
              (std::vector<std::string>{"2020-09-13 12:26", "2023-11-14 22:13", "2022-04-15 05:20",
                                        "", "2027-01-15 08:00"}));
    // The kind of entry goes before the extension: link.jpg is a symbolic link here and not an
    // image.
    EXPECT_EQ(Column(model, CFilesModel::COLUMN_TYPE),
              (std::vector<std::string>{"Documents", "Video", "Images", "Special file",
                                        "Symbolic link"}));
    model.SetFolder(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(FilesPaneTest, SortsByEveryColumnBothWaysEqualRowsInListingOrder) {
    // Rows with equal values keep the listing order in both directions. Files 0 and 1 both use
    // 4096 bytes and come as 0, 1 whether sorted up or down, so one order is not simply the other
    // reversed. The type column does not sort by its text: images come before video and documents,
    // then the link and the fifo.
    const struct {
        int m_nColumn;
        Qt::SortOrder m_nOrder;
        std::vector<std::uint32_t> m_vIndexes; // into the listing order
    } cases[] = {
        {CFilesModel::COLUMN_NAME, Qt::AscendingOrder, {1, 0, 4, 3, 2}},
        {CFilesModel::COLUMN_NAME, Qt::DescendingOrder, {2, 3, 4, 0, 1}},
        {CFilesModel::COLUMN_SIZE, Qt::DescendingOrder, {4, 0, 2, 1, 3}},
        {CFilesModel::COLUMN_USED_SIZE, Qt::DescendingOrder, {4, 0, 1, 2, 3}},
        {CFilesModel::COLUMN_USED_SIZE, Qt::AscendingOrder, {2, 3, 0, 1, 4}},
        {CFilesModel::COLUMN_LAST_CHANGE, Qt::DescendingOrder, {2, 0, 4, 1, 3}},
        {CFilesModel::COLUMN_TYPE, Qt::AscendingOrder, {4, 0, 1, 2, 3}},
    };
    CFilesModel model;
    model.SetFolder(Root());
    for (const auto& test : cases) {
        model.sort(test.m_nColumn, test.m_nOrder);
        std::vector<std::uint32_t> got;
        for (int row = 0; row < model.rowCount(); ++row)
            got.push_back(model.FileIndexOfRow(row));
        EXPECT_EQ(got, test.m_vIndexes) << test.m_nColumn << " " << test.m_nOrder;
        // The two mappings must undo each other after every sort, for all five files.
        for (std::uint32_t index = 0; index < 5; ++index)
            EXPECT_EQ(model.FileIndexOfRow(model.RowOfFileIndex(index)), index);
    }
}

// A removed file leaves the list (the others in their order) and the figures.
TEST_F(FilesPaneTest, ARemovedFileLeavesThePaneAndTheFigures) {
    CFilesPane pane(m_holder);
    // Index 4 is c.jpg in listing order. The call also makes the pane show the folder, which had
    // not been set before.
    pane.SelectFile(Root(), 4);
    ASSERT_EQ(pane.GetSelectedFiles(), std::vector<std::uint32_t>{4});
    // An unknown name is refused, and the removal after it still finds the list as it was.
    EXPECT_FALSE(m_holder.RemoveFile(m_holder.GetTree()->Begin(), "missing", 0, 0));
    ASSERT_TRUE(m_holder.RemoveFile(m_holder.GetTree()->Begin(), "b.mkv", 0, 0));
    EXPECT_EQ(pane.GetFolder(), nullptr); // let go before the list changed
    pane.SetFolder(Root());
    pane.GetModel().sort(CFilesModel::COLUMN_NAME, Qt::AscendingOrder);
    EXPECT_EQ(Column(pane.GetModel(), CFilesModel::COLUMN_NAME),
              (std::vector<std::string>{"a\u240Aline.TXT", "c.jpg", "fifo", "link.jpg"}));
    EXPECT_EQ(Root()->m_nFileCount, 4u);
    // The listing closes up: the former second file is now first, and c.jpg moves from index 4 to
    // 3, so an index kept from before no longer fits. The stored name still has its line break;
    // only the display replaces it.
    EXPECT_EQ(Root()->GetFiles()[0].GetName(), "a\nline.TXT");
    EXPECT_EQ(Root()->m_nFilesUsedSize, 4096u + 8192u);
    EXPECT_EQ(Root()->m_nSize, 10u + 20u + 5000u);
}

} // namespace
