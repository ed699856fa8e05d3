/*
 * Opens, lists and identifies folders through kernel handles that callers hold as ints. A handle
 * comes from OpenFolder, OpenSubfolder or OpenParent, serves ReadFolder, GetIdentity or
 * GetRootIconKind, and has to go back through CloseFolder. A failed open sets errno and returns
 * NO_DESCRIPTOR for a shortage of handles or memory, NO_FOLDER for the rest. Listings are read
 * into buffers from a pool under a mutex, which is held only while a buffer is taken or returned,
 * so threads can list at the same time.
 */
#include "platform/fs/win32/Win32FileSystem.h"

#include "platform/fs/SystemFileSystem.h"
#include "platform/fs/win32/ErrorCodes.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <winternl.h>

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                               PVOID apcContext, PIO_STATUS_BLOCK status,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass,
                                               BOOLEAN singleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr NTSTATUS kTooManyOpenedFiles = static_cast<NTSTATUS>(0xC000011FL);
constexpr NTSTATUS kInsufficientResources = static_cast<NTSTATUS>(0xC000009AL);
// SYNCHRONIZE has to be asked for because OpenRelative opens with FILE_SYNCHRONOUS_IO_NONALERT,
// which NtCreateFile rejects without it.
constexpr ULONG kReadAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Sharing everything lets other programs write, rename and delete while a walk holds the folder
// open.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(int folder) {
    return LongToHandle(folder);
}

// A handle as the interface's int; kernel handles are small positive values.
int FolderOf(HANDLE handle) {
    const long value = HandleToLong(handle);
    // Values of zero or below would be mistaken for a failure by callers that test the int's sign.
    // The handle is closed here because no caller will ever receive it to close.
    if (value <= 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return CFileSystem::NO_DESCRIPTOR;
    }
    return static_cast<int>(value);
}

int FailureOf(int error) {
    errno = error;
    // ELOOP, for example, gives NO_FOLDER, while EMFILE gives NO_DESCRIPTOR; errno keeps the exact
    // cause in both cases.
    return error == EMFILE || error == ENOMEM ? CFileSystem::NO_DESCRIPTOR : CFileSystem::NO_FOLDER;
}

bool IsDots(const wchar_t* name, std::size_t length) {
    return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

bool InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(handle, &information) != 0;
}

// 100-nanosecond ticks since 1601 to seconds since 1970; 0 for no time.
std::int64_t UnixSeconds(std::int64_t ticks) {
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    if (ticks <= 0)
        return 0;
    // 116444736010000000 ticks are 10000000 past the 1970 mark, which gives 1 second. Times
    // between 1601 and 1970 come out negative or, within the last second, 0.
    return (ticks - kTicksTo1970) / 10000000LL;
}

std::int64_t TicksOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

FolderIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    FolderIdentity identity;
    identity.m_nMtime = UnixSeconds(TicksOf(information.ftLastWriteTime));
    identity.m_nDevice = information.dwVolumeSerialNumber;
    // The two 32-bit halves form one 64-bit file id. It is unique only within a volume, so the
    // volume serial number goes with it.
    identity.m_nInode =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

NTSTATUS OpenRelative(HANDLE parent, const std::wstring& name, ULONG options, HANDLE& opened) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    // UNICODE_STRING counts bytes, not characters: "abc" has length 6. It only points into the
    // name, which therefore has to outlive the call.
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    // Case-sensitive: the name is the one the listing gave, and a folder may
    // hold names that differ only in case.
    InitializeObjectAttributes(&attributes, &text, 0, parent, nullptr);
    IO_STATUS_BLOCK status{};
    // FILE_DIRECTORY_FILE makes the open fail on anything but a directory. The synchronous flag
    // makes later directory queries finish before they return, which is why they pass no event.
    return NtCreateFile(
        &opened, kReadAccess, &attributes, &status, nullptr, 0, kShareAll, FILE_OPEN,
        FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT | options,
        nullptr, 0);
}

int OpenFailureOf(NTSTATUS status) {
    // Both shortages are mapped to EMFILE ahead of the general table, so that FailureOf reports
    // them as NO_DESCRIPTOR and not as a folder that cannot be opened.
    if (status == kTooManyOpenedFiles || status == kInsufficientResources)
        return FailureOf(EMFILE);
    return FailureOf(ErrnoFromNtStatus(status));
}

std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        // On success the length leaves out the terminating null, so it is below the buffer size.
        // Otherwise it is the size needed, and the loop tries again, as often as the path outgrows
        // the buffer.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// "\\?\C:\x" to "C:\x", "\\?\UNC\server\share" to "\\server\share".
std::wstring WithoutLongPrefix(std::wstring path) {
    // This test has to come first: the UNC form also starts with the shorter prefix, and cutting
    // only that would leave "UNC\server\share".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

bool IsVolumeRoot(const std::wstring& path) {
    // The two extra characters leave room for a backslash the system may add and for the
    // terminating null: "C:" comes back as "C:\".
    std::wstring root(path.size() + 2, L'\0');
    if (GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())) == 0)
        return false;
    root.resize(std::wcslen(root.c_str()));
    std::wstring self = path;
    if (self.empty() || self.back() != L'\\')
        self += L'\\';
    // For "D:\data" the root is "D:\" and the compared path "D:\data\", so the answer is no. Case
    // is ignored because a drive letter may be written either way.
    return _wcsicmp(root.c_str(), self.c_str()) == 0;
}

} // namespace

bool IsWalkedFolder(unsigned long attributes, unsigned long reparseTag) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    // The tag counts only when the reparse attribute is set; in a listing record the same field
    // otherwise holds the size of the extended attributes.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
           !IsReparseTagNameSurrogate(reparseTag);
}

std::unique_ptr<CFileSystem> MakeSystemFileSystem() {
    return std::make_unique<CWin32FileSystem>();
}

CWin32FileSystem::CWin32FileSystem() = default;

CWin32FileSystem::~CWin32FileSystem() = default;

std::unique_ptr<char[]> CWin32FileSystem::TakeBuffer() {
    {
        std::lock_guard guard(m_mtxBuffers);
        if (!m_vBuffers.empty()) {
            std::unique_ptr<char[]> buffer = std::move(m_vBuffers.back());
            m_vBuffers.pop_back();
            return buffer;
        }
    }
    // Allocated outside the lock, and left uninitialized because the system fills it. The pool
    // thus grows to the largest number of buffers in use at once and keeps them until the object
    // goes.
    return std::unique_ptr<char[]>(new char[kBufferSize]);
}

void CWin32FileSystem::GiveBack(std::unique_ptr<char[]> buffer) {
    std::lock_guard guard(m_mtxBuffers);
    m_vBuffers.push_back(std::move(buffer));
}

int CWin32FileSystem::OpenFolder(const std::string& path) {
    // The starting folder may be reached through a link, as a user who names
    // one expects; below it nothing is followed.
    const HANDLE handle = CreateFileW(LongPath(path).c_str(), kReadAccess, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. With it a plain file
    // opens as well, hence the attribute check further down.
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return FailureOf(error == ERROR_TOO_MANY_OPEN_FILES ? EMFILE : ErrnoFromWin32(error));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!InformationOf(handle, information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return FailureOf(ENOTDIR);
    }
    return FolderOf(handle);
}

int CWin32FileSystem::OpenSubfolder(int parent, const char* name) {
    // NT names no "." entry: a second handle of the folder itself is an open
    // with an empty name relative to it.
    const std::wstring wide = std::strcmp(name, ".") == 0 ? std::wstring() : WideFromUtf8(name);
    HANDLE handle = nullptr;
    // FILE_OPEN_REPARSE_POINT opens the entry itself, so a link can be recognized before anything
    // has followed it.
    NTSTATUS status = OpenRelative(HandleOf(parent), wide, FILE_OPEN_REPARSE_POINT, handle);
    if (!NT_SUCCESS(status))
        return OpenFailureOf(status);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (!IsWalkedFolder(tag.FileAttributes, tag.ReparseTag)) {
            CloseHandle(handle);
            return FailureOf(ELOOP); // a link is never followed
        }
        // A folder whose reparse point only marks its storage (a cloud
        // folder): opened again through its filter, and kept only when it is
        // still the same folder.
        HANDLE through = nullptr;
        // Without the reparse flag this open would follow a link that took the name's place since
        // the first one. The first handle stays open until both identities are compared, so its
        // file id still belongs to that folder.
        status = OpenRelative(HandleOf(parent), wide, 0, through);
        BY_HANDLE_FILE_INFORMATION first{}, second{};
        const bool same = NT_SUCCESS(status) && InformationOf(handle, first) &&
                          InformationOf(through, second) &&
                          IdentityOf(first).SameFolder(IdentityOf(second));
        CloseHandle(handle);
        if (!same) {
            if (NT_SUCCESS(status))
                CloseHandle(through);
            // A failed second open reports its own error; one that succeeded but led elsewhere, or
            // could not be identified, counts as a link.
            return NT_SUCCESS(status) ? FailureOf(ELOOP) : OpenFailureOf(status);
        }
        handle = through;
    }
    return FolderOf(handle);
}

int CWin32FileSystem::OpenParent(int folder) {
    std::wstring path = WithoutLongPrefix(FinalPath(HandleOf(folder)));
    if (path.empty())
        return FailureOf(EIO);
    // A volume's top folder is its own parent, as "/" is on POSIX.
    if (!IsVolumeRoot(path)) {
        // The search starts before the last character, so a trailing backslash is not taken for
        // the separator. "C:\Users\me" becomes "C:\Users\" and "C:\Users" becomes "C:\"; the
        // backslash is kept because "C:" alone would mean the drive's current folder.
        const std::size_t cut = path.find_last_of(L'\\', path.size() - 2);
        if (cut != std::wstring::npos)
            path.resize(cut + 1);
    }
    // This class's own open, not a subclass's: a wrapper that counts opens
    // counts this one once, as its OpenParent.
    return CWin32FileSystem::OpenFolder(Utf8FromWide(path));
}

void CWin32FileSystem::CloseFolder(int folder) {
    // The values of a failed open are let through without effect, so a caller may close what it
    // got without testing it first.
    if (folder > 0)
        CloseHandle(HandleOf(folder));
}

bool CWin32FileSystem::GetIdentity(int folder, FolderIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    // On failure the caller's identity is left as it was.
    if (!InformationOf(HandleOf(folder), information))
        return false;
    identity = IdentityOf(information);
    return true;
}

std::size_t CWin32FileSystem::GetDescriptorLimit() {
    return kHandleLimit;
}

// Adds each entry to one of two outputs: walked folders go to folderNames, each name ended by a
// null character, and everything else to files. It returns false only when the very first query
// fails. Both outputs are appended to, not cleared, so earlier contents stay.
bool CWin32FileSystem::ReadFolder(int folder, std::vector<FileFigures>& files,
                                  std::string& folderNames, const std::atomic<bool>& cancel,
                                  ListingDetails* details) {
    const HANDLE handle = HandleOf(folder);
    // Files carry their id; the listing has no link count, so every file is
    // offered to the walk's hard-link set with the folder's volume.
    BY_HANDLE_FILE_INFORMATION own{};
    const std::uint64_t volume = InformationOf(handle, own) ? own.dwVolumeSerialNumber : 0;
    std::unique_ptr<char[]> owned = TakeBuffer();
    char* const buffer = owned.get();
    bool listed = true;
    // The first query restarts the scan, so a handle that was listed before starts from the top
    // again. Later queries continue where the last buffer ended.
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            handle, nullptr, nullptr, nullptr, &io, buffer, static_cast<ULONG>(kBufferSize),
            static_cast<FILE_INFORMATION_CLASS>(FileIdBothDirectoryInformation), FALSE, nullptr,
            first ? TRUE : FALSE);
        // The second status comes when the first query matches nothing at all, as in a volume
        // root, which has no "." entry. It is an empty folder, not an error.
        if (status == kNoMoreFiles || status == kNoSuchFile)
            break;
        if (!NT_SUCCESS(status)) {
            errno = ErrnoFromNtStatus(status);
            listed = !first; // a failure part-way ends the listing like its end
            if (details != nullptr && !first)
                details->m_bIncomplete = true;
            break;
        }
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            // A cancelled listing also returns true, with the entries gathered so far, so the
            // caller has to look at the flag itself. Relaxed order is enough, as no other data
            // depends on the flag.
            if (cancel.load(std::memory_order_relaxed)) {
                GiveBack(std::move(owned));
                return true;
            }
            // The record gives the name's length in bytes and no terminating null: 10 bytes are 5
            // characters.
            const std::size_t length = entry->FileNameLength / sizeof(wchar_t);
            const std::wstring_view name(entry->FileName, length);
            const auto size = static_cast<std::uint64_t>(entry->EndOfFile.QuadPart);
            const auto allocated = static_cast<std::uint64_t>(entry->AllocationSize.QuadPart);
            // The "." record carries the folder's own size; ".." describes the parent and is
            // dropped.
            if (IsDots(entry->FileName, length)) {
                if (length == 1 && details != nullptr) {
                    details->m_nFolderSize = size;
                    details->m_nFolderAllocated = allocated;
                }
            } else if (IsWalkedFolder(entry->FileAttributes, entry->EaSize)) {
                folderNames += Utf8FromWide(name);
                folderNames += '\0';
            } else {
                FileFigures figures;
                figures.m_nSize = size;
                figures.m_nAllocated = allocated;
                const bool reparse = (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                // Any reparse point is special, but only a name surrogate is a link. A cloud
                // placeholder file sets the first flag alone; a junction, which is a directory not
                // walked, lands here and sets both.
                figures.m_bSpecial = reparse;
                figures.m_bSymbolicLink = reparse && IsReparseTagNameSurrogate(entry->EaSize);
                figures.m_nMtime = UnixSeconds(entry->LastWriteTime.QuadPart);
                figures.m_bLinked = true;
                figures.m_nDevice = volume;
                figures.m_nInode = static_cast<std::uint64_t>(entry->FileId.QuadPart);
                files.push_back(figures);
                if (details != nullptr) {
                    // Names are added in step with the figures, so the nth name added belongs to
                    // the nth file added.
                    details->m_strFileNames += Utf8FromWide(name);
                    details->m_strFileNames += '\0';
                }
            }
            // Offsets count from the current record. A 0 marks the last record of this buffer, not
            // of the folder, so the outer loop queries again.
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
    GiveBack(std::move(owned));
    return listed;
}

VolumeFigures CWin32FileSystem::GetVolumeFigures(const std::string& path) {
    return QueryVolume(path);
}

IconKind CWin32FileSystem::GetRootIconKind(int folder) {
    const std::wstring path = WithoutLongPrefix(FinalPath(HandleOf(folder)));
    if (!path.empty() && IsVolumeRoot(path)) {
        std::wstring root = path;
        if (root.back() != L'\\')
            root += L'\\';
        // A share's path starts with two backslashes once the long prefix is gone, which marks it
        // as a network drive whatever the drive type says.
        return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE || root.rfind(L"\\\\", 0) == 0
                   ? ICON_NETWORK_DRIVE
                   : ICON_DRIVE;
    }
    FolderIdentity home, self;
    // Home is matched by identity and not by path, so another spelling of the path or a link to it
    // still counts.
    if (GetHomeIdentity(home) && GetIdentity(folder, self) && home.SameFolder(self))
        return ICON_HOME_FOLDER;
    return ICON_FOLDER;
}

bool CWin32FileSystem::GetHomeIdentity(FolderIdentity& identity) {
    wchar_t home[MAX_PATH * 4];
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH * 4);
    // An unset variable gives 0, and one too long for the buffer gives the size needed, which is
    // never below the buffer's.
    if (length == 0 || length >= MAX_PATH * 4)
        return false;
    const int folder = OpenFolder(Utf8FromWide(std::wstring_view(home, length)));
    if (folder < 0)
        return false;
    const bool known = GetIdentity(folder, identity);
    CloseFolder(folder);
    return known;
}

int CWin32FileSystem::ProbeFolder(const std::string& path) {
    const int folder = OpenFolder(path);
    // The result is an error number with 0 for success, so a failed open must not return a zero
    // errno.
    if (folder < 0)
        return errno != 0 ? errno : EIO;
    std::unique_ptr<char[]> buffer = TakeBuffer();
    IO_STATUS_BLOCK io{};
    // One batch is read because a folder that opens may still fail to list. The records are
    // ignored; only the status counts, and an empty folder passes.
    const NTSTATUS status = NtQueryDirectoryFile(
        HandleOf(folder), nullptr, nullptr, nullptr, &io, buffer.get(),
        static_cast<ULONG>(kBufferSize),
        static_cast<FILE_INFORMATION_CLASS>(FileIdBothDirectoryInformation), FALSE, nullptr, TRUE);
    GiveBack(std::move(buffer));
    CloseFolder(folder);
    return NT_SUCCESS(status) || status == kNoMoreFiles || status == kNoSuchFile
               ? 0
               : ErrnoFromNtStatus(status);
}

std::string CWin32FileSystem::PathOf(int folder) {
    return Utf8FromWide(WithoutLongPrefix(FinalPath(HandleOf(folder))));
}
