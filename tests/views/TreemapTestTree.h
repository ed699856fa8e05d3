/*
 * Generates a folder tree from a seed and serves it to the layout as its input. The constructor
 * links the folders first, then draws files for each, and last sums the sizes bottom-up, so the
 * totals rest on finished lists. Files and totals are kept in maps keyed by node address, which
 * ties every lookup to the nodes of this one tree. Tests can compare the layout's result with
 * SizeOf() and FilesOf().
 */
#pragma once

#include "model/Tree.h"
#include "views/TreemapLayout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// A random folder tree whose files live beside it, and the treemap's view of
// it: a folder's size is what it holds, so every item's share of the map is
// known without the layout.
class CTreemapTestTree : public CTreemapInput {
public:
    struct File {
        std::string m_strName;
        std::uint64_t m_nSize;
    };

    // `folders` folders, each with up to `maxFiles` files of sizes spread
    // over several orders of magnitude (some empty), or with `uniform` of
    // sizes from 1 to 1000 alike.
    CTreemapTestTree(std::size_t folders, std::uint32_t maxFiles, std::uint32_t seed,
                     bool uniform = false)
        : m_pTree(std::make_unique<CSortableTree>()) {
        // One generator feeds every draw, so an added or reordered draw changes the whole tree for
        // a given seed.
        std::mt19937 random(seed);
        std::vector<CTreeIterator> nodes;
        FolderInfo top;
        top.SetPath("/r");
        nodes.push_back(m_pTree->InsertChild(CTreeIterator(), top));
        // The parent comes from the later half of the folders made so far: folder 5 goes under 2,
        // 3 or 4, and folder 1 can only go under 0.
        for (std::size_t i = 1; i < folders; ++i) {
            // Parents late in the list make deep trees, early ones wide trees.
            const std::size_t parent =
                std::uniform_int_distribution<std::size_t>(i / 2, i - 1)(random);
            FolderInfo info;
            info.m_strName = "d" + std::to_string(i);
            info.m_pParent = nodes[parent].GetData();
            nodes.push_back(m_pTree->InsertChild(nodes[parent], info));
        }
        static const char* const kNames[] = {"a.jpg", "b.mkv", "c.txt", "d.cpp", "e", "f.zip"};
        for (const CTreeIterator& node : nodes) {
            // The lookup makes an entry even when no file follows, so at() also succeeds for a
            // folder without files.
            std::vector<File>& files = m_mapFiles[node.GetNode()];
            const std::uint32_t count =
                std::uniform_int_distribution<std::uint32_t>(0, maxFiles)(random);
            for (std::uint32_t f = 0; f < count; ++f) {
                const int magnitude = std::uniform_int_distribution<int>(0, 6)(random);
                // A digit times a power of ten: digit 7 with magnitude 3 gives 7000, the largest
                // size is 9000000, and digit 0 gives an empty file.
                std::uint64_t size = std::uniform_int_distribution<std::uint64_t>(0, 9)(random);
                for (int m = 0; m < magnitude; ++m)
                    size *= 10;
                if (uniform)
                    size = std::uniform_int_distribution<std::uint64_t>(1, 1000)(random);
                // Names repeat from the seventh file on, so a file is told by its index and not by
                // its name.
                files.push_back({kNames[f % 6], size});
            }
        }
        Total(*nodes.front().GetNode());
    }

    const CTreeNode& Root() const { return *m_pTree->Begin().GetNode(); }
    CSortableTree& Tree() { return *m_pTree; }
    std::uint64_t SizeOf(const CTreeNode& folder) const { return m_mapTotals.at(&folder); }
    std::uint64_t SizeOf(const CTreeNode& folder, std::uint32_t file) const {
        return m_mapFiles.at(&folder)[file].m_nSize;
    }
    const std::vector<File>& FilesOf(const CTreeNode& folder) const {
        return m_mapFiles.at(&folder);
    }

    // Folders come before files, and a null node marks a file; its index is the one GroupOfFile()
    // and FileName() take. Empty items are passed on too.
    void AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const override {
        for (const CTreeNode* child : folder.m_lstChildren)
            out.push_back({SizeOf(*child), child, 0});
        const std::vector<File>& files = m_mapFiles.at(&folder);
        for (std::uint32_t i = 0; i < files.size(); ++i)
            out.push_back({files[i].m_nSize, nullptr, i});
    }
    FileGroup GroupOfFile(const CTreeNode& folder, std::uint32_t index) const override {
        return GroupOfName(m_mapFiles.at(&folder)[index].m_strName);
    }
    // The view points into the stored string, so it holds only as long as this object does.
    std::string_view FileName(const CTreeNode& folder, std::uint32_t index) const override {
        return m_mapFiles.at(&folder)[index].m_strName;
    }

private:
    // Children are summed before their parent is stored, and one call on the root fills the totals
    // of the whole tree.
    std::uint64_t Total(const CTreeNode& folder) {
        std::uint64_t total = 0;
        for (const File& file : m_mapFiles[&folder])
            total += file.m_nSize;
        for (const CTreeNode* child : folder.m_lstChildren)
            total += Total(*child);
        m_mapTotals[&folder] = total;
        return total;
    }

    std::unique_ptr<CSortableTree> m_pTree;
    std::map<const CTreeNode*, std::vector<File>> m_mapFiles;
    std::map<const CTreeNode*, std::uint64_t> m_mapTotals;
};
