#include "platform/desktop/FolderLauncher.h"

#include "platform/desktop/LinkOpener.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

CFolderLauncher::CFolderLauncher()
    : CFolderLauncher(std::make_unique<CPosixProgramRunner>(), "xdg-open", kDefaultWait) {}

bool CFolderLauncher::IsLocalFolder(const std::string& path) {
    struct stat status {};
    // The cheap checks come first, so a relative path never reaches the file system. stat follows
    // links, so a link to a folder passes.
    return !path.empty() && path.front() == '/' && stat(path.c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

std::string CFolderLauncher::FileUrl(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

int CFolderLauncher::OpenInFileManager(const std::string& folder) {
    if (!IsLocalFolder(folder))
        return OPEN_PATH_NOT_FOUND;
    // A URL of our making: the opener can take it for nothing but the folder.
    return OpenerOutcomeCode(m_pRunner->Run({m_strOpener, FileUrl(folder)}, m_nWait));
}
