#pragma once

// A parallel walk run straight, as the scan runs it, for tests that set
// what the scan does not: its settings, or threads that cannot be created.

#include "platform/fs/FileSystem.h"
#include "scan/ParallelWalk.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// A walk whose threads after the first `m_nAllowed` cannot be created.
class CFewThreadsWalk : public CParallelWalk {
public:
    using CParallelWalk::CParallelWalk;
    std::size_t m_nAllowed = 0;

protected:
    std::thread StartThread(std::function<void()> body) override {
        if (m_nStarted++ >= m_nAllowed)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return CParallelWalk::StartThread(std::move(body));
    }

private:
    std::size_t m_nStarted = 0;
};

// Runs a walk of `root` straight on a CParallelWalk, as the scan does.
inline const FolderInfo* WalkDirectly(CParallelWalk& walk, CFileSystem& fileSystem,
                                      const std::string& root, CSortableTree& tree) {
    const int folder = fileSystem.OpenFolder(root);
    FolderIdentity identity;
    EXPECT_TRUE(fileSystem.GetIdentity(folder, identity));
    FolderInfo info;
    info.SetPath(root);
    return walk.Walk(folder, identity, info, &tree, tree.Begin());
}

// Told nothing: for walks that only need their tree.
class CQuietListener : public CWalkListener {
public:
    void FolderStarted(const FolderInfo&) override {}
    void FolderListed(const FolderInfo&, std::uint64_t) override {}
};
