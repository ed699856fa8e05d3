#pragma once

// An independent count of the figures a scan gives for a real folder tree,
// and the comparison of a tree with it.
#include "model/Tree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace exchangetest {

struct Figures {
    std::uint64_t m_nSize = 0, m_nUsed = 0, m_nFilesSize = 0, m_nFilesUsed = 0;
    std::uint32_t m_nFolders = 0, m_nFiles = 0;
    bool operator==(const Figures&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "{size " << f.m_nSize << ", used " << f.m_nUsed << ", files size "
               << f.m_nFilesSize << ", files used " << f.m_nFilesUsed << ", folders "
               << f.m_nFolders << ", files " << f.m_nFiles << "}";
}

#ifndef _WIN32
// Folders by path below the root ("" for the root). Used sizes are blocks x
// 512, a hard-linked file counts at its first entry in pre-order with a
// folder's files first, entries in readdir order; folders' own blocks are
// not counted. `ownBlocks` gets the folders' own allocated bytes and lengths.
class CExpectedScan {
public:
    explicit CExpectedScan(const std::string& root) { Walk(root, ""); }

    std::map<std::string, Figures> m_mapFolders;
    std::uint64_t m_nFolderBlocks = 0;
    std::uint64_t m_nFolderLengths = 0;

private:
    Figures Walk(const std::string& path, const std::string& relative) {
        Figures own;
        struct stat self {};
        lstat(path.c_str(), &self);
        m_nFolderBlocks += static_cast<std::uint64_t>(self.st_blocks) * 512;
        m_nFolderLengths += static_cast<std::uint64_t>(self.st_size);
        std::vector<std::string> folders;
        DIR* dir = opendir(path.c_str());
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat status {};
            lstat((path + "/" + name).c_str(), &status);
            if (S_ISDIR(status.st_mode)) {
                folders.push_back(name);
                continue;
            }
            ++own.m_nFiles;
            if (status.st_nlink > 1 && !m_setLinks.insert({status.st_dev, status.st_ino}).second)
                continue;
            own.m_nFilesSize += static_cast<std::uint64_t>(status.st_size);
            own.m_nFilesUsed += static_cast<std::uint64_t>(status.st_blocks) * 512;
        }
        closedir(dir);
        own.m_nSize = own.m_nFilesSize;
        own.m_nUsed = own.m_nFilesUsed;
        own.m_nFolders = static_cast<std::uint32_t>(folders.size());
        for (const std::string& name : folders) {
            const Figures below =
                Walk(path + "/" + name, relative.empty() ? name : relative + "/" + name);
            own.m_nSize += below.m_nSize;
            own.m_nUsed += below.m_nUsed;
        }
        m_mapFolders[relative] = own;
        return own;
    }

    std::set<std::pair<std::uint64_t, std::uint64_t>> m_setLinks;
};
#endif

// Folders of a tree by path below its root.
inline std::map<std::string, Figures> FiguresOf(const CSortableTree& tree) {
    std::map<std::string, Figures> folders;
    if (tree.IsEmpty())
        return folders;
    const std::string root = tree.Begin().GetData()->GetPath();
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const FolderInfo& info = *it.GetData();
        std::string path = info.GetPath().substr(root.size());
        if (!path.empty() && path.front() == '/')
            path.erase(0, 1);
        folders[path] = {info.m_nSize,          info.m_nUsedSize,    info.m_nFilesSize,
                         info.m_nFilesUsedSize, info.m_nFolderCount, info.m_nFileCount};
    }
    return folders;
}

#ifndef _WIN32
// A tree with what makes export and import differ from a plain count: hard
// links within a folder and across folders (one in a parent listed with a
// subfolder), a sparse file, a symbolic link, odd names, an empty folder and
// a deeper chain.
inline void MakeRichTree(const testfs::TempFolder& root) {
    root.Folder("a");
    root.Folder("a/b");
    root.Folder("a/b/c");
    root.Folder("empty");
    root.Folder("names");
    root.Write("0top", std::string(5000, 'x'));
    root.Write("a/f", std::string(12000, 'y'));
    root.Write("a/b/c/deep", "z");
    root.File("a/sparse", 1ULL << 30);
    link((root / "0top").c_str(), (root / "a/b/link").c_str());
    link((root / "a/f").c_str(), (root / "a/f2").c_str());
    root.Link("0top", "symlink");
    root.Write("names/quote\"back\\slash", "1");
    root.Write("names/tab\tnew\nline", "22");
    root.Write("names/ctl\x01\x1b\x7f", "333");
    root.Write("names/latin1-\xe9\xff", "4444");
    root.Write("names/utf8-\xc3\xa9\xe2\x82\xac", "55555");
}
#endif

} // namespace exchangetest
