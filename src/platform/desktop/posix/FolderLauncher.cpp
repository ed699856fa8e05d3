#include "platform/desktop/FolderLauncher.h"

#include "platform/desktop/LinkOpener.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <utility>

CFolderLauncher::CFolderLauncher()
    : CFolderLauncher(std::make_unique<CPosixProgramRunner>(), "xdg-open", kDefaultWait) {}

CFolderLauncher::CFolderLauncher(std::unique_ptr<CProgramRunner> runner, std::string opener,
                                 std::chrono::milliseconds wait)
    : m_pRunner(std::move(runner)), m_strOpener(std::move(opener)), m_nWait(wait) {}

CFolderLauncher::~CFolderLauncher() = default;

namespace {

// Paths come from scans, and a scan file can name anything: only an
// absolute path of a folder that exists here is opened.
bool IsLocalFolder(const std::string& path) {
    struct stat status {};
    return !path.empty() && path.front() == '/' && stat(path.c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

} // namespace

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

int CFolderLauncher::OpenTerminal(const std::string& folder, const std::string& terminal) {
    if (!IsLocalFolder(folder))
        return OPEN_PATH_NOT_FOUND;
    const RunOutcome outcome = m_pRunner->RunIn(folder, {terminal}, m_nWait);
    switch (outcome.m_kind) {
    case RunOutcome::START_FAILED:
        return StartErrorCode(outcome.m_nValue);
    case RunOutcome::STILL_RUNNING:
        return OPEN_SUCCESS;
    case RunOutcome::EXITED:
        return outcome.m_nValue == 0 ? OPEN_SUCCESS : OPEN_ASSOCIATION_INCOMPLETE;
    case RunOutcome::SIGNALLED:
        break;
    }
    return OPEN_ASSOCIATION_INCOMPLETE;
}

std::string CFolderLauncher::TerminalProgram(const char* environment) {
    if (environment == nullptr || environment[0] == '\0')
        return kDefaultTerminal;
    return environment;
}
