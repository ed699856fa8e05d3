#pragma once

#include "platform/fs/FileSystem.h"

#include <cstddef>
#include <utility>

// Owns one open folder descriptor of a CFileSystem and closes it when it goes.
// It keeps `openCount` (when given) equal to the number of such handles that
// hold a descriptor, so a walk knows how many it holds without counting by hand.
class CFolderHandle {
public:
    CFolderHandle() = default;
    // Takes `folder` when it is a descriptor; a failed open gives an empty handle.
    CFolderHandle(CFileSystem& fileSystem, int folder, std::size_t* openCount = nullptr)
        : m_pFileSystem(&fileSystem), m_nFolder(folder < 0 ? CFileSystem::NO_FOLDER : folder),
          m_pOpenCount(openCount) {
        if (m_nFolder != CFileSystem::NO_FOLDER && m_pOpenCount != nullptr)
            ++*m_pOpenCount;
    }
    CFolderHandle(CFolderHandle&& other) noexcept
        : m_pFileSystem(other.m_pFileSystem),
          m_nFolder(std::exchange(other.m_nFolder, CFileSystem::NO_FOLDER)),
          m_pOpenCount(other.m_pOpenCount) {}
    CFolderHandle& operator=(CFolderHandle&& other) noexcept {
        if (this != &other) {
            Close();
            m_pFileSystem = other.m_pFileSystem;
            m_nFolder = std::exchange(other.m_nFolder, CFileSystem::NO_FOLDER);
            m_pOpenCount = other.m_pOpenCount;
        }
        return *this;
    }
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;
    ~CFolderHandle() { Close(); }

    explicit operator bool() const { return m_nFolder != CFileSystem::NO_FOLDER; }
    int Get() const { return m_nFolder; }

    // Hands the descriptor to the caller, who closes it from then on.
    int Release() {
        if (m_nFolder != CFileSystem::NO_FOLDER && m_pOpenCount != nullptr)
            --*m_pOpenCount;
        return std::exchange(m_nFolder, CFileSystem::NO_FOLDER);
    }

    void Close() {
        if (m_nFolder == CFileSystem::NO_FOLDER)
            return;
        m_pFileSystem->CloseFolder(m_nFolder);
        m_nFolder = CFileSystem::NO_FOLDER;
        if (m_pOpenCount != nullptr)
            --*m_pOpenCount;
    }

private:
    CFileSystem* m_pFileSystem = nullptr; // borrowed
    int m_nFolder = CFileSystem::NO_FOLDER;
    std::size_t* m_pOpenCount = nullptr; // borrowed
};
