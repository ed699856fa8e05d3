#pragma once

#include "SyntheticTree.h"
#include "views/ModelTreemapInput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace synthetic {

inline std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

} // namespace synthetic

// The synthetic folder tree with files of its own, kept as the scan keeps
// them (file records in the tree's arena, read through the model's input):
// 0 to 6 per folder, of sizes from bytes to gigabytes (most small, as on a
// real disk), and folder sizes that are what they hold.
class CSyntheticFiles {
    static constexpr const char* kNames[] = {"a.jpg", "b.mkv",   "c.flac",   "d.tar.gz", "e.pdf",
                                             "f.cpp", "libg.so", "Makefile", "h.json",   "i.JPEG"};

public:
    explicit CSyntheticFiles(std::size_t folders) : m_pTree(BuildSyntheticTree(folders)) {
        std::vector<CTreeNode*> nodes;
        for (CVectorIterator it = m_pTree->ListBegin(); it != m_pTree->ListEnd(); ++it)
            nodes.push_back(it.GetNode());
        std::uint64_t seed = 1;
        for (CTreeNode* node : nodes) {
            FolderInfo& info = node->m_Info;
            info.m_nFileCount = std::uint32_t(synthetic::Mix(seed++) % 7);
            info.m_nUsedSize = 0;
            info.m_nFilesUsedSize = 0;
            auto* files = static_cast<FileRecord*>(m_pTree->GetFileArena().Allocate(
                sizeof(FileRecord) * std::max(info.m_nFileCount, 1u), alignof(FileRecord)));
            for (std::uint32_t i = 0; i < info.m_nFileCount; ++i) {
                const std::uint64_t bits = synthetic::Mix(seed++);
                const std::uint64_t size = (bits & 0xfff) << ((bits >> 12) % 19);
                const char* name = kNames[(bits >> 20) % std::size(kNames)];
                files[i] = {
                    name,  size, size, 0, std::uint32_t(std::strlen(name)), EntryKind::Regular,
                    false, true};
                info.m_nFilesUsedSize += size;
            }
            info.m_pFiles = files;
            m_nFiles += info.m_nFileCount;
        }
        // Pre-order: children come after their parent, so a backward pass sums them.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            CTreeNode* node = *it;
            node->m_Info.m_nUsedSize += node->m_Info.m_nFilesUsedSize;
            if (node->m_pParent != nullptr)
                node->m_pParent->m_Info.m_nUsedSize += node->m_Info.m_nUsedSize;
        }
    }

    const CTreeNode& Root() const { return *m_pTree->Begin().GetNode(); }
    const CSortableTree& Tree() const { return *m_pTree; }
    // Hands the tree over (to a tree holder); the records go with it.
    std::unique_ptr<CSortableTree> Take() { return std::move(m_pTree); }
    const CTreemapInput& Input() const { return m_input; }
    std::size_t Files() const { return m_nFiles; }
    std::size_t Folders() const { return m_pTree->GetNodeCount(); }

private:
    std::unique_ptr<CSortableTree> m_pTree;
    CModelTreemapInput m_input;
    std::size_t m_nFiles = 0;
};
