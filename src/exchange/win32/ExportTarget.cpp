/*
 * Writes an export into a new file beside its target and renames it over the target once it is
 * complete. Open creates the file and the stream the bytes go through; Commit flushes, closes and
 * renames; Abandon releases whatever is still held, and both Commit and the destructor end in it.
 * The file has two handles, one owned by the stream and one kept in m_nFolderFd, which holds no
 * folder here. A non-empty m_strTemporary means that the file is still to be removed.
 */
#include "exchange/ExportTarget.h"

#include "platform/fs/win32/ErrorCodes.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <vector>

// Windows has no descriptor of a folder to work relative to; instead the
// temporary file is renamed and removed through its own handle, so a name
// changed meanwhile (or a link put in its place) is never what is removed.
namespace {

// Windows handles carry no more than 32 significant bits, so one kept as an int comes back whole
// by sign extension.
HANDLE HandleOf(int value) {
    return LongToHandle(value);
}

int LastErrno() {
    return ErrnoFromWin32(GetLastError());
}

} // namespace

CExportTarget::CExportTarget(std::string path) : m_strPath(std::move(path)) {}

CExportTarget::~CExportTarget() {
    Abandon();
}

int CExportTarget::Open(const std::atomic<bool>* cancel) {
    m_pCancel = cancel;
    const std::wstring target = LongPath(m_strPath);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    // The folder loses its trailing backslash and OpenReplacing puts it back: "C:\x" is cut into
    // "C:" and "x", then joined to the same path. A path that ends in a backslash names no file.
    const std::size_t cut = target.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 == target.size())
        return EISDIR;
    return OpenReplacing(Utf8FromWide(target.substr(0, cut)), Utf8FromWide(target.substr(cut + 1)),
                         0, existed);
}

int CExportTarget::OpenReplacing(const std::string& folder, const std::string& name, mode_t,
                                 bool existed) {
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses a name already taken, so a leftover is never overwritten: the number goes
    // from 0 up to 99, and an error other than a taken name ends the tries. DELETE access is what
    // later allows the rename and the removal through the handle.
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        m_strTemporary =
            name + ".part-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        file =
            CreateFileW(WideFromUtf8(folder + "\\" + m_strTemporary).c_str(),
                        GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        const int error = LastErrno();
        m_strTemporary.clear();
        return error;
    }
    // One handle for the stream, one kept for the rename or the removal.
    HANDLE kept = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &kept, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        const int error = LastErrno();
        // No kept handle exists yet for Abandon to use, so the file is marked for deletion here
        // and goes when its handle closes.
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
        CloseHandle(file);
        m_strTemporary.clear();
        return error;
    }
    m_nFolderFd = static_cast<int>(HandleToLong(kept));
    // The full path, since the rename in Commit is given no root directory.
    m_strName = folder + "\\" + name;
    m_bExisted = existed;
    // From here the descriptor owns `file`, and closing the descriptor or its stream closes the
    // handle; only if this call fails is the handle still to be closed directly.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    m_pStream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (m_pStream == nullptr) {
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        Abandon();
        return ENOMEM;
    }
    return 0;
}

int CExportTarget::OpenInPlace() {
    return EINVAL; // every target is replaced on Windows
}

int CExportTarget::Commit(bool sync, const std::function<bool()>& proceed) {
    if (m_pStream == nullptr)
        return EBADF;
    int error = 0;
    // A write that failed may have left nothing to flush.
    if (std::fflush(m_pStream) != 0 || std::ferror(m_pStream))
        error = errno != 0 ? errno : EIO;
    // Both handles refer to one open file, so this reaches what the stream wrote, but only after
    // fflush has passed it to the system.
    if (error == 0 && sync && !FlushFileBuffers(HandleOf(m_nFolderFd)))
        error = LastErrno();
    const int closed = std::fclose(m_pStream);
    m_pStream = nullptr;
    if (error == 0 && closed != 0)
        error = EIO;
    // Asked last, when the bytes are written and the target is still untouched; an empty function
    // counts as consent.
    if (error == 0 && proceed && !proceed())
        error = ECANCELED;
    if (error == 0) {
        const std::wstring target = WideFromUtf8(m_strName);
        // The length is in bytes without a terminator: a path of 10 characters gives 20. The
        // structure's own first character leaves room for a zero after the name.
        std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        target.copy(rename->FileName, target.size());
        // After the rename the kept handle refers to the finished export, so the name must be
        // cleared or Abandon would delete it.
        if (SetFileInformationByHandle(HandleOf(m_nFolderFd), FileRenameInfo, rename,
                                       static_cast<DWORD>(buffer.size())))
            m_strTemporary.clear();
        else
            error = LastErrno();
    }
    Abandon();
    return error;
}

void CExportTarget::Abandon() {
    if (m_pStream != nullptr) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    // The deletion takes effect once the last handle is closed, hence the stream goes first. The
    // -1 lets a later call, such as the destructor's after Commit, pass over this.
    if (m_nFolderFd > 0) {
        if (!m_strTemporary.empty()) {
            FILE_DISPOSITION_INFO remove{TRUE};
            SetFileInformationByHandle(HandleOf(m_nFolderFd), FileDispositionInfo, &remove,
                                       sizeof remove);
        }
        CloseHandle(HandleOf(m_nFolderFd));
        m_nFolderFd = -1;
    }
    m_strTemporary.clear();
}
