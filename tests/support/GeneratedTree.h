#pragma once

#include "support/TempFolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A folder tree in a fresh temporary folder: `breadth` subfolders per level,
// `depth` levels, one small file in every folder. Removed with the object.
class CGeneratedTree {
public:
    CGeneratedTree(int breadth, int depth, std::string name = "folder") {
        Fill(m_root.Path(), breadth, depth, name);
    }
    CGeneratedTree(const CGeneratedTree&) = delete;
    CGeneratedTree& operator=(const CGeneratedTree&) = delete;

    const std::string& Root() const { return m_root.Path(); }
    // Folders below the root, the root itself not counted.
    std::size_t FolderCount() const { return m_nFolders; }

private:
    void Fill(const std::filesystem::path& folder, int breadth, int depth,
              const std::string& name) {
        std::ofstream(folder / "file.bin") << std::string(100, 'x');
        if (depth == 0)
            return;
        for (int i = 0; i < breadth; ++i) {
            const std::filesystem::path child = folder / (name + std::to_string(i));
            std::filesystem::create_directory(child);
            ++m_nFolders;
            Fill(child, breadth, depth - 1, name);
        }
    }

    testfs::TempFolder m_root;
    std::size_t m_nFolders = 0;
};

// A tree of irregular shape in a fresh temporary folder, as real trees are:
// `folders` folders, each below a recent one half of the time (so chains
// grow) and below any earlier one else (so some folders get many
// subfolders), with a few files of scattered sizes (sparse beyond a few
// bytes) in most of them and now and then a hard link to an earlier file.
// The same seed gives the same tree. Removed with the object.
class CIrregularTree {
public:
    explicit CIrregularTree(std::size_t folders, std::uint64_t seed = 1) {
        std::mt19937_64 random(seed);
        std::vector<std::string> paths = {m_root.Path()};
        std::vector<std::string> files;
        for (std::size_t i = 1; i <= folders; ++i) {
            const std::size_t recent = std::min<std::size_t>(paths.size(), 8);
            const std::size_t parent =
                random() % 2 == 0 ? paths.size() - 1 - random() % recent : random() % paths.size();
            paths.push_back(paths[parent] + "/f" + std::to_string(i));
            std::filesystem::create_directory(paths.back());
            for (std::uint64_t k = random() % 4; k > 0; --k) {
                files.push_back(paths.back() + "/file" + std::to_string(k));
                const std::uint64_t size = random() % (1u << 20);
                std::ofstream(files.back(), std::ios::binary | std::ios::trunc) << "data";
                std::error_code ignored;
                std::filesystem::resize_file(files.back(), std::max<std::uint64_t>(size, 4),
                                             ignored);
            }
            if (random() % 16 == 0 && !files.empty()) {
                std::error_code ignored;
                std::filesystem::create_hard_link(files[random() % files.size()],
                                                  paths.back() + "/linked", ignored);
            }
        }
    }
    CIrregularTree(const CIrregularTree&) = delete;
    CIrregularTree& operator=(const CIrregularTree&) = delete;

    const std::string& Root() const { return m_root.Path(); }

private:
    testfs::TempFolder m_root;
};
