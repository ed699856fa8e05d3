#include "app/SpacewardenApp.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Records the tree that is still current when the application says it goes.
class CRecordingObserver : public CTreeObserver {
public:
    CRecordingObserver() { theApp.AddTreeObserver(this); }
    ~CRecordingObserver() override { theApp.RemoveTreeObserver(this); }
    void OnTreeReplacing() override { m_vSeen.push_back(theApp.GetTree()); }
    std::vector<const CSortableTree*> m_vSeen;
};

TEST(TreeObserverTest, IsToldWhileTheOldTreeStillExists) {
    CRecordingObserver observer;
    theApp.ReplaceTree(std::make_unique<CSortableTree>());
    const CSortableTree* first = theApp.GetTree();
    theApp.ReplaceTree(std::make_unique<CSortableTree>());
    const CSortableTree* second = theApp.GetTree();
    theApp.ExitInstance();
    EXPECT_EQ(observer.m_vSeen, (std::vector<const CSortableTree*>{nullptr, first, second}));
    EXPECT_EQ(theApp.GetTree(), nullptr);
    theApp.ExitInstance(); // without a tree there is nothing to announce
    EXPECT_EQ(observer.m_vSeen.size(), 3u);
}

} // namespace
