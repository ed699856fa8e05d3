#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An unnamed temporary file of this process, read and written at offsets
// from any thread; it is gone when closed, and when the process ends however
// it ends.
class CTempFile {
public:
    CTempFile() = default;
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    // Makes the file in `folder`; false when it cannot be made.
    bool Create(const std::string& folder);
    // Bytes written or read at `offset`, fewer at the end of the file; -1 on
    // a failure.
    long long WriteAt(const char* bytes, std::size_t size, std::uint64_t offset);
    long long ReadAt(char* bytes, std::size_t size, std::uint64_t offset);
    // Gives the disk space of a range whose bytes are no longer wanted back
    // to the file system (reads of it then give zeros); false where the
    // system cannot, and the bytes keep their space.
    bool Release(std::uint64_t offset, std::uint64_t size);
    // The bytes free for this process on the file's disk; 0 when not known
    // or where ranges cannot be given back (Release).
    std::uint64_t FreeSpace() const;

    // Where temporary files go when no folder is named: TMPDIR, else /var/tmp
    // (kept on disk where /tmp is in memory); on Windows the user's temporary
    // folder.
    static std::string DefaultFolder();

private:
    std::intptr_t m_nFile = -1;
};
