#pragma once

#include "platform/EntryStatus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Lists folders entry by entry with each entry's status, for walks that
// write every entry out (the export) rather than sum them. Folders are open
// descriptors, opened relative to their parent so that any depth works.
class CEntryReader {
public:
    static constexpr int NO_FOLDER = -1;

    virtual ~CEntryReader() = default;

    // The folder at `path`; NO_FOLDER when it cannot be opened (see errno).
    virtual int OpenFolder(const std::string& path) = 0;
    // A subfolder of an open folder, never through a symbolic link.
    virtual int OpenSubfolder(int parent, const char* name) = 0;
    virtual void CloseFolder(int folder) = 0;
    virtual bool GetStatus(int folder, EntryStatus& status) = 0;
    // Calls `entry` for every entry but "." and ".." in listing order. False
    // when the listing failed (part-way or at once); what was read was given.
    // An entry whose status cannot be read comes with `statusKnown` false.
    virtual bool ReadFolder(int folder,
                            const std::function<void(std::string_view name, const EntryStatus&,
                                                     bool statusKnown)>& entry) = 0;
    // The most folders a walk should keep open at once.
    virtual std::size_t GetOpenLimit() = 0;
};

// CEntryReader over POSIX: openat, getdents64 and fstatat(AT_SYMLINK_NOFOLLOW).
class CPosixEntryReader : public CEntryReader {
public:
    CPosixEntryReader();
    ~CPosixEntryReader() override;

    int OpenFolder(const std::string& path) override;
    int OpenSubfolder(int parent, const char* name) override;
    void CloseFolder(int folder) override;
    bool GetStatus(int folder, EntryStatus& status) override;
    bool ReadFolder(int folder, const std::function<void(std::string_view name, const EntryStatus&,
                                                         bool statusKnown)>& entry) override;
    std::size_t GetOpenLimit() override;

private:
    std::string m_Buffer; // getdents64 records, kept for the object's life
};
