#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "support/NativePath.h"
#include "views/FolderView.h"
#include "views/TreemapModelTree.h"
#include "views/TreemapView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The treemap and the folder view in the main window follow each other.
class TreemapLinkTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame.resize(900, 500);
        m_frame.show();
        QSignalSpy ready(m_frame.Treemap(), &CTreemapView::PictureReady);
        theApp.ReplaceTree(m_tree.Take());
        m_frame.SendCommand(ID_VIEW_REFRESH);
        ASSERT_TRUE(ready.wait(10000));
    }
    void TearDown() override { theApp.ReplaceTree(nullptr); }

    // A pixel of the map that shows file `name`.
    QPoint PixelOf(std::string_view name) const {
        const TreemapPicture& picture = *m_frame.Treemap()->GetPicture();
        for (int y = 0; y < picture.m_layout.Height(); ++y) {
            for (int x = 0; x < picture.m_layout.Width(); ++x) {
                const TreemapTile* tile = picture.TileAt(x, y);
                if (tile != nullptr && tile->m_nFile != kRemainderTile &&
                    tile->m_pFolder->m_Info.GetFiles()[tile->m_nFile].GetName() == name)
                    return {x, y};
            }
        }
        ADD_FAILURE() << "no pixel of " << name;
        return {};
    }

    CTreemapModelTree m_tree; // outlives the application's tree, which borrows its files
    CMainFrame m_frame;
};

TEST_F(TreemapLinkTest, ClickSelectsHoverTellsAndZoomFollowsTheSelection) {
    CTreemapView* map = m_frame.Treemap();
    const QPoint photo = PixelOf("p.jpg");
    QTest::mouseMove(map, photo);
    EXPECT_TRUE(m_frame.statusBar()->currentMessage().startsWith(
        QString::fromStdString(NativeBelowRoot("/r/a/p.jpg"))))
        << m_frame.statusBar()->currentMessage().toStdString();
    QTest::mouseClick(map, Qt::LeftButton, {}, photo);
    EXPECT_EQ(m_frame.View()->GetSelectedFolder(), m_tree.A().GetData());

    // A right click offers the folder's menu, the folder selected.
    m_frame.View()->SelectFolder(nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, photo, map->mapToGlobal(photo));
    QApplication::sendEvent(map, &menu);
    EXPECT_EQ(m_frame.View()->GetSelectedFolder(), m_tree.A().GetData());
    EXPECT_TRUE(m_frame.View()->GetFolderMenu().GetMenu().isVisible());
    m_frame.View()->GetFolderMenu().Forget();

    // A folder selected in the list is the one Zoom In shows.
    m_frame.View()->SelectFolder(m_tree.B().GetData());
    m_frame.UpdateCommandUI();
    ASSERT_TRUE(m_frame.Action(ID_VIEW_ZOOM_IN)->isEnabled());
    m_frame.SendCommand(ID_VIEW_ZOOM_IN);
    EXPECT_EQ(map->ShownFolder(), m_tree.B().GetNode());
    EXPECT_TRUE(m_frame.Action(ID_VIEW_ZOOM_ROOT)->isEnabled());
    m_frame.SendCommand(ID_VIEW_ZOOM_ROOT);
    EXPECT_EQ(map->ShownFolder(), theApp.GetTree()->Begin().GetNode());

    // F9's command hides the pane, and with it the zoom commands.
    m_frame.SendCommand(ID_VIEW_TREEMAP);
    EXPECT_TRUE(m_frame.TreemapPane()->isHidden());
    EXPECT_FALSE(m_frame.Action(ID_VIEW_TREEMAP)->isChecked());
    EXPECT_FALSE(m_frame.Action(ID_VIEW_ZOOM_IN)->isEnabled());
    EXPECT_EQ(m_frame.Action(ID_VIEW_TREEMAP)->shortcut(), QKeySequence(Qt::Key_F9));
}

} // namespace
