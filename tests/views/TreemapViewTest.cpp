#include "views/TreemapView.h"

#include "TreemapModelTree.h"
#include "commands/CommandIds.h"
#include "model/TreeSource.h"
#include "support/NativePath.h"
#include "views/Format.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TreemapViewTest : public testing::Test {
protected:
    void SetUp() override {
        m_source.ReplaceTree(m_first.Take());
        m_view.resize(200, 100);
        m_view.show();
        ASSERT_TRUE(WaitForPicture());
        ASSERT_EQ(m_view.GetPicture()->m_layout.Width(), 200);
    }

    bool WaitForPicture() {
        QSignalSpy ready(&m_view, &CTreemapView::PictureReady);
        return ready.wait(10000);
    }

    // The middle one of the pixels drawn for file `name`, in the pane.
    QPoint FileTile(std::string_view name) const {
        const TreemapPicture& picture = *m_view.GetPicture();
        const std::vector<TreemapTile>& tiles = picture.m_layout.Tiles();
        std::vector<QPoint> drawn;
        for (int y = 0; y < picture.m_layout.Height(); ++y) {
            for (int x = 0; x < picture.m_layout.Width(); ++x) {
                const TreemapTile* tile = picture.TileAt(x, y);
                if (tile != nullptr && tile->m_nFile != kRemainderTile &&
                    tile->m_pFolder->m_Info.GetFiles()[tile->m_nFile].GetName() == name)
                    drawn.emplace_back(x, y);
            }
        }
        EXPECT_FALSE(drawn.empty()) << "no pixel of " << name << " among " << tiles.size();
        return drawn.empty() ? QPoint() : drawn[drawn.size() / 2];
    }

    bool Enabled(unsigned id) {
        CCmdUI ui(id);
        EXPECT_TRUE(m_view.OnUpdateCmdUI(ui));
        return ui.m_bEnabled;
    }

    CTreemapModelTree m_first;
    CTreemapModelTree m_second;
    CTreeHolder m_source;
    CTreemapView m_view{m_source};
};

// Pointing at a file tells its path, size and group; a click selects its
// folder and the file. The file drawn at a point is the one the point hits.
TEST_F(TreemapViewTest, HoverAndClickName) {
    const struct {
        const char* m_szName;
        const FolderInfo* m_pFolder;
        std::uint32_t m_nIndex;
        const char* m_szText;
    } cases[] = {
        {"big.mkv", m_source.GetTree()->Begin().GetData(), 0, "/r/big.mkv    5.86 KB    Video"},
        {"notes.txt", m_source.GetTree()->Begin().GetData(), 1,
         "/r/notes.txt    1000 bytes    Documents"},
        {"p.jpg", m_first.A().GetData(), 0, "/r/a/p.jpg    1.95 KB    Images"},
    };
    for (const auto& c : cases) {
        const QPoint at = FileTile(c.m_szName);
        QSignalSpy hover(&m_view, &CTreemapView::HoverChanged);
        QTest::mouseMove(&m_view, at);
        ASSERT_FALSE(hover.isEmpty()) << c.m_szName;
        EXPECT_EQ(hover.last().at(0).toString().toStdString(), NativeBelowRoot(c.m_szText));

        QSignalSpy folder(&m_view, &CTreemapView::FolderClicked);
        QSignalSpy file(&m_view, &CTreemapView::FileClicked);
        QTest::mouseClick(&m_view, Qt::LeftButton, {}, at);
        ASSERT_EQ(folder.count(), 1) << c.m_szName;
        EXPECT_EQ(folder.at(0).at(0).value<const FolderInfo*>(), c.m_pFolder);
        ASSERT_EQ(file.count(), 1);
        EXPECT_EQ(file.at(0).at(1).value<std::uint32_t>(), c.m_nIndex);
    }
    // The folder whose files were not kept is one grey remainder; the link,
    // too thin a strip beside p.jpg, is the remainder of its folder.
    std::vector<std::string> remainders;
    for (const TreemapTile& tile : m_view.GetPicture()->m_layout.Tiles()) {
        if (tile.m_nFile == kRemainderTile)
            remainders.push_back(m_view.DescribeTile(tile).toStdString());
    }
    std::sort(remainders.begin(), remainders.end());
    EXPECT_EQ(remainders, (std::vector<std::string>{
                              NativeBelowRoot("/r/a    10 bytes in smaller files and folders"),
                              NativeBelowRoot("/r/b    1000 bytes in smaller files and folders")}));
}

TEST_F(TreemapViewTest, ZoomInOutAndToRoot) {
    const CTreeNode* root = m_source.GetTree()->Begin().GetNode();
    EXPECT_FALSE(Enabled(ID_VIEW_ZOOM_IN)) << "nothing selected";
    EXPECT_FALSE(Enabled(ID_VIEW_ZOOM_OUT));
    EXPECT_FALSE(Enabled(ID_VIEW_ZOOM_ROOT));

    m_view.SetSelectedFolder(m_first.A().GetData());
    ASSERT_TRUE(Enabled(ID_VIEW_ZOOM_IN));
    ASSERT_TRUE(m_view.OnCmdMsg(ID_VIEW_ZOOM_IN));
    EXPECT_EQ(m_view.ShownFolder(), m_first.A().GetNode());
    ASSERT_TRUE(WaitForPicture());
    EXPECT_EQ(m_view.GetPicture()->m_pRoot, m_first.A().GetNode());
    for (const TreemapTile& tile : m_view.GetPicture()->m_layout.Tiles())
        EXPECT_EQ(tile.m_pFolder, m_first.A().GetNode());
    EXPECT_FALSE(Enabled(ID_VIEW_ZOOM_IN)) << "the selected folder is shown";
    EXPECT_TRUE(Enabled(ID_VIEW_ZOOM_OUT));

    ASSERT_TRUE(m_view.OnCmdMsg(ID_VIEW_ZOOM_OUT));
    EXPECT_EQ(m_view.ShownFolder(), root);
    EXPECT_FALSE(Enabled(ID_VIEW_ZOOM_ROOT));
    ASSERT_TRUE(WaitForPicture());

    // A double click shows the folder of the file under the pointer.
    QTest::mouseDClick(&m_view, Qt::LeftButton, {}, FileTile("p.jpg"));
    EXPECT_EQ(m_view.ShownFolder(), m_first.A().GetNode());
    ASSERT_TRUE(m_view.OnCmdMsg(ID_VIEW_ZOOM_ROOT));
    EXPECT_EQ(m_view.ShownFolder(), root);
}

// A new tree drops the picture of the old one at once; the zoomed folder is
// found again by its path in the new tree.
TEST_F(TreemapViewTest, NewTreeKeepsTheZoomedPath) {
    m_view.ZoomTo(m_first.A().GetNode());
    ASSERT_TRUE(WaitForPicture());
    m_source.ReplaceTree(m_second.Take());
    EXPECT_EQ(m_view.GetPicture(), nullptr);
    ASSERT_TRUE(WaitForPicture());
    EXPECT_EQ(m_view.ShownFolder(), m_second.A().GetNode());
    EXPECT_EQ(m_view.GetPicture()->m_pRoot, m_second.A().GetNode());
}

// A resize waits until the size settles; meanwhile the old picture is shown
// scaled and still answers for the points of the pane.
TEST_F(TreemapViewTest, ResizeWaitsForTheSizeToSettle) {
    const QPoint before = FileTile("big.mkv");
    m_view.resize(400, 200);
    QTest::qWait(CTreemapView::kSettleMilliseconds / 4);
    ASSERT_NE(m_view.GetPicture(), nullptr);
    EXPECT_EQ(m_view.GetPicture()->m_layout.Width(), 200);
    const TreemapTile* scaled = m_view.TileAt(before * 2);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->m_nFile, 0u);
    ASSERT_TRUE(WaitForPicture());
    EXPECT_EQ(m_view.GetPicture()->m_layout.Width(), 400);
    EXPECT_EQ(m_view.GetPicture()->m_layout.Height(), 200);
}

// The selected folder is outlined over the picture.
TEST_F(TreemapViewTest, SelectedFolderIsOutlined) {
    const TreemapFolder* folder = m_view.GetPicture()->m_layout.FindFolder(m_first.A().GetNode());
    ASSERT_NE(folder, nullptr);
    const QPoint edge(int(folder->m_rc.m_dLeft) + 1,
                      int((folder->m_rc.m_dTop + folder->m_rc.m_dBottom) / 2));
    const QRgb plain = m_view.grab().toImage().pixel(edge);
    m_view.SetSelectedFolder(m_first.A().GetData());
    const QRgb outlined = m_view.grab().toImage().pixel(edge);
    EXPECT_NE(plain, outlined);
    EXPECT_TRUE(outlined == qRgb(255, 255, 255) || outlined == qRgb(0, 0, 0))
        << std::hex << outlined;
}

} // namespace

namespace {

// Removing the shown folder redraws the map of what is left, from the top.
TEST_F(TreemapViewTest, RemovalRedrawsWithoutTheFolder) {
    m_view.ZoomTo(m_first.A().GetNode());
    ASSERT_TRUE(WaitForPicture());
    ASSERT_TRUE(m_source.RemoveSubtree(m_first.A()));
    EXPECT_EQ(m_view.GetPicture(), nullptr);
    ASSERT_TRUE(WaitForPicture());
    EXPECT_EQ(m_view.ShownFolder(), m_source.GetTree()->Begin().GetNode());
    for (const TreemapTile& tile : m_view.GetPicture()->m_layout.Tiles())
        EXPECT_NE(tile.m_pFolder->m_Info.GetName(), "a");
}

} // namespace
