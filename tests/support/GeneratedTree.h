#pragma once

#include "support/TempFolder.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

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
