#include "platform/desktop/LinkOpener.h"

#include "platform/desktop/DesktopEntry.h"

#include <cerrno>
#include <utility>

CDesktopOpener::CDesktopOpener()
    : CDesktopOpener(std::make_unique<CPosixProgramRunner>(), "xdg-open", kDefaultWait) {}

CDesktopOpener::CDesktopOpener(std::unique_ptr<CProgramRunner> runner, std::string opener,
                               std::chrono::milliseconds wait)
    : m_pRunner(std::move(runner)), m_strOpener(std::move(opener)), m_nWait(wait) {}

CDesktopOpener::~CDesktopOpener() = default;

int CDesktopOpener::Open(const std::string& target) {
    // A leading "-" would reach the opener and the browser as an option;
    // neither takes a marker that ends the options, so such a target is refused.
    if (target.empty() || target.front() == '-')
        return OPEN_FILE_NOT_FOUND;
    const int opened = OpenerOutcomeCode(m_pRunner->Run({m_strOpener, target}, m_nWait));
    if (OpenSucceeded(opened))
        return opened;

    const std::optional<std::string> exec =
        DefaultApplicationExec(XdgDirsFromEnvironment(), "text/html");
    if (!exec)
        return opened;
    const std::optional<std::vector<std::string>> command = BrowserCommand(*exec, target);
    if (!command)
        return OPEN_ASSOCIATION_INCOMPLETE;
    return ApplicationOutcomeCode(m_pRunner->Run(*command, std::chrono::milliseconds{0}));
}
