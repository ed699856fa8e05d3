#pragma once

#include "model/Tree.h"
#include "platform/fs/posix/Remover.h"

#include <cstdint>
#include <string>
#include <vector>

// What a clean-up command will remove, worked out from the tree before
// anything is touched: the items, each once (an item below another picked
// one goes with it), and the figures the confirmation shows.
struct CleanupPlan {
    std::vector<RemovalItem> m_vItems;
    std::vector<std::string> m_vRefused; // why a picked row cannot be removed
    std::uint64_t m_nUsedSize = 0;
    std::uint64_t m_nFiles = 0;
    std::uint64_t m_nFolders = 0;
    // Some file has other hard links (or the tree keeps no file records to tell).
    bool m_bHardLinks = false;
};

// The plan for `picked`, records and files of `tree`. The scanned root is
// refused, and so is every item of a tree read from a file (`fromFile`).
CleanupPlan MakeCleanupPlan(const CSortableTree& tree, const std::vector<RemovalItem>& picked,
                            bool fromFile);

// The confirmation's text: the items (up to ten names, then "and N more"),
// their used size, files and folders, and where they go.
std::string ConfirmationText(const CleanupPlan& plan, CRemover::Mode mode);

// The summary after the job: how many items went and failed, and each error
// with its path and reason (up to `maxErrors`, then how many more).
std::string SummaryText(std::size_t removed, std::size_t failed, bool cancelled,
                        std::uint64_t bytesFreed, std::uint64_t linkedKept,
                        const std::vector<RemovalError>& errors, std::size_t maxErrors = 20);
