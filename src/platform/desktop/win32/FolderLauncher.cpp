#include "platform/desktop/FolderLauncher.h"

#include "platform/desktop/LinkOpener.h"
#include "platform/desktop/win32/Win32ProgramRunner.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <cctype>

CFolderLauncher::CFolderLauncher()
    : CFolderLauncher(std::make_unique<CWin32ProgramRunner>(), "explorer.exe", kDefaultWait) {}

bool CFolderLauncher::IsLocalFolder(const std::string& path) {
    // A path on a drive (C:\...): never a relative one, taken from the current
    // folder, nor a share's (\\server\...), which asking about would reach
    // whatever host a scan file names.
    const bool onDrive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!onDrive)
        return false;
    const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int CFolderLauncher::OpenInFileManager(const std::string& folder) {
    if (!IsLocalFolder(folder))
        return OPEN_PATH_NOT_FOUND;
    // Explorer opens the folder above with this one selected. Its exit status
    // says nothing (it is 1 when all went well), so starting is success.
    return ApplicationOutcomeCode(m_pRunner->Run({m_strOpener, "/select,", folder}, m_nWait));
}
