#pragma once

// The tests' oracle for a scan: a plain recursive walk with opendir, readdir
// and lstat that applies the figures' rules in the most direct way there is,
// and gives one row per folder in pre-order (a folder before its subfolders,
// in listing order): path, size, used size, files size, files used size,
// folders count, files count. One volume; a symbolic link is a file of its
// own size; a file with several links counts its sizes at its first entry in
// that order (a folder's files before its subfolders); a subfolder that
// cannot be opened, or lies on another device, is a row of zeros.
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testfs {

struct ReferenceRow {
    std::string m_strPath;
    std::uint64_t m_nSize = 0, m_nUsed = 0, m_nFilesSize = 0, m_nFilesUsed = 0;
    std::uint64_t m_nFolders = 0, m_nFiles = 0;
    bool operator==(const ReferenceRow&) const = default;
};

class CReferenceWalk {
public:
    std::vector<ReferenceRow> Walk(const std::string& root) {
        m_vRows.clear();
        m_setLinks.clear();
        struct stat status {};
        if (lstat(root.c_str(), &status) == 0) {
            m_nDevice = status.st_dev;
            Folder(root);
        }
        return m_vRows;
    }

private:
    // Returns the folder's size and used size.
    std::pair<std::uint64_t, std::uint64_t> Folder(const std::string& path) {
        const std::size_t at = m_vRows.size();
        m_vRows.push_back({path});
        std::vector<std::string> subfolders;
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return {0, 0};
        ReferenceRow row{path};
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat status {};
            if (lstat((path + "/" + name).c_str(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode)) {
                subfolders.push_back(name);
                continue;
            }
            ++row.m_nFiles;
            if (status.st_nlink > 1 && !m_setLinks.insert({status.st_dev, status.st_ino}).second)
                continue;
            row.m_nFilesSize += static_cast<std::uint64_t>(status.st_size);
            row.m_nFilesUsed += static_cast<std::uint64_t>(status.st_blocks) * 512;
        }
        closedir(dir);
        row.m_nFolders = subfolders.size();
        row.m_nSize = row.m_nFilesSize;
        row.m_nUsed = row.m_nFilesUsed;
        m_vRows[at] = row;
        for (const std::string& name : subfolders) {
            const std::string child = path + "/" + name;
            struct stat status {};
            const int fd = open(child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool walk = fd >= 0 && fstat(fd, &status) == 0 && status.st_dev == m_nDevice;
            if (fd >= 0)
                close(fd);
            if (!walk) {
                m_vRows.push_back({child});
                continue;
            }
            const auto [size, used] = Folder(child);
            m_vRows[at].m_nSize += size;
            m_vRows[at].m_nUsed += used;
        }
        return {m_vRows[at].m_nSize, m_vRows[at].m_nUsed};
    }

    std::uint64_t m_nDevice = 0;
    std::vector<ReferenceRow> m_vRows;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_setLinks;
};

} // namespace testfs
