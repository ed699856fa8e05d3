/*
 * Scans a small folder tree through the global theApp and checks two list dialogs of the main
 * frame, one with a row per file and one with a row per extension. SetUp scans before each test
 * body, so a tree is there when the commands are sent. A test opens a dialog by command, waits
 * until its model is filled and compares columns of it. Activating a row is then followed to its
 * effect, in the folder view and files pane or in the other dialog.
 */
#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "dialogs/FileTypesDlg.h"
#include "dialogs/LargestFilesDlg.h"
#include "support/NativePath.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "views/FilesPane.h"
#include "views/FolderView.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Largest Files and File Types over a scanned tree, and how a chosen row
// leads to its file.
class FileListsTest : public ::testing::Test {
protected:
    // By size the files go big.mkv, photo.JPG, small.jpg, notes.txt, which is neither their order
    // by path nor the order of writing. The jpg names differ in case, so they also show that
    // extensions are counted without regard to it.
    FileListsTest() {
        m_temp.Write("root/a/big.mkv", std::string(90000, 'v'));
        m_temp.Write("root/a/small.jpg", std::string(3000, 'j'));
        m_temp.Write("root/b/c/photo.JPG", std::string(40000, 'p'));
        m_temp.Write("root/notes.txt", std::string(100, 't'));
    }
    void SetUp() override {
        ASSERT_TRUE(theApp.InitInstance());
        theApp.ScanRoot(m_temp / "root");
        ASSERT_NE(theApp.GetTree(), nullptr);
    }
    // This body runs before the members are destroyed, so the program ends while XDG_CONFIG_HOME
    // still names the test's folder.
    ~FileListsTest() override { theApp.ExitInstance(); }

    static std::vector<std::string> Column(const QAbstractItemModel& model, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.push_back(model.data(model.index(row, column)).toString().toStdString());
        return texts;
    }
    // A filled but empty list counts as a failure too, so this fits only where rows are expected.
    // ASSERT_TRUE needs a void function and leaves only this one, not the calling test.
    template <typename Dialog> static void WaitFilled(Dialog& dialog) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.IsFilled(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.GetModel().rowCount() > 0; }));
    }

    // The folder must be declared before m_configEnv, which takes its path while the members are
    // initialized.
    testfs::TempFolder m_configHome;
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_configHome.Path()};
    testfs::TempFolder m_temp;
};

TEST_F(FileListsTest, LargestFilesListsTheScanLargestFirstAndLeadsToTheFile) {
    CMainFrame& frame = *theApp.GetMainWnd();
    ASSERT_TRUE(frame.Action(ID_VIEW_LARGEST_FILES)->isEnabled());
    frame.SendCommand(ID_VIEW_LARGEST_FILES);
    CLargestFilesDlg& dialog = *frame.LargestFiles();
    WaitFilled(dialog);
    const std::string root = m_temp / "root";
    EXPECT_EQ(
        Column(dialog.GetModel(), CLargestFilesModel::COLUMN_PATH),
        (std::vector<std::string>{root + Native("/a/big.mkv"), root + Native("/b/c/photo.JPG"),
                                  root + Native("/a/small.jpg"), root + Native("/notes.txt")}));
    dialog.GetModel().sort(CLargestFilesModel::COLUMN_PATH, Qt::AscendingOrder);
    EXPECT_EQ(Column(dialog.GetModel(), CLargestFilesModel::COLUMN_PATH).front(),
              root + Native("/a/big.mkv"));
    EXPECT_EQ(Column(dialog.GetModel(), CLargestFilesModel::COLUMN_PATH).back(),
              root + Native("/notes.txt"));

    // Enter on a row selects the file's folder and the file itself.
    dialog.GetTable().setCurrentIndex(dialog.GetModel().index(1, 0)); // a/small.jpg by path
    emit dialog.GetTable().activated(dialog.GetTable().currentIndex());
    const FolderInfo* folder = frame.View()->GetSelectedFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetPath(), root + Native("/a"));
    CFilesPane& pane = *frame.FilesPane();
    EXPECT_EQ(pane.GetFolder(), folder);
    ASSERT_EQ(pane.GetSelectedFiles().size(), 1u);
    EXPECT_EQ(folder->GetFiles()[pane.GetSelectedFiles()[0]].GetName(), "small.jpg");

    // A new scan empties the list before the old tree goes, then lists the new one.
    m_temp.Write("root/b/new.iso", std::string(200000, 'i'));
    theApp.ScanRoot(root);
    EXPECT_EQ(dialog.GetModel().rowCount(), 0);
    WaitFilled(dialog);
    // By path new.iso would come after the files in a. With 200000 bytes against 90000 it is
    // first, so the refilled list is ordered by size again.
    EXPECT_EQ(Column(dialog.GetModel(), CLargestFilesModel::COLUMN_PATH).front(),
              root + Native("/b/new.iso"));
}

TEST_F(FileListsTest, FileTypesCountEachExtensionAndOpenItsLargestFiles) {
    CMainFrame& frame = *theApp.GetMainWnd();
    frame.SendCommand(ID_VIEW_FILE_TYPES);
    CFileTypesDlg& types = *frame.FileTypes();
    WaitFilled(types);
    // The order agrees with the total sizes: 90000 for mkv, 40000 + 3000 = 43000 for jpg, 100 for
    // txt.
    EXPECT_EQ(Column(types.GetModel(), CFileTypesModel::COLUMN_EXTENSION),
              (std::vector<std::string>{"mkv", "jpg", "txt"}));
    EXPECT_EQ(Column(types.GetModel(), CFileTypesModel::COLUMN_FILES),
              (std::vector<std::string>{"1", "2", "1"}));
    EXPECT_EQ(Column(types.GetModel(), CFileTypesModel::COLUMN_KIND),
              (std::vector<std::string>{"Video", "Images", "Documents"}));

    emit types.GetTable().activated(types.GetModel().index(1, 0));
    CLargestFilesDlg& largest = *frame.LargestFiles();
    EXPECT_TRUE(largest.isVisible());
    WaitFilled(largest);
    const std::string root = m_temp / "root";
    EXPECT_EQ(
        Column(largest.GetModel(), CLargestFilesModel::COLUMN_PATH),
        (std::vector<std::string>{root + Native("/b/c/photo.JPG"), root + Native("/a/small.jpg")}));
}

} // namespace
