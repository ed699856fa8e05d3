#include "platform/desktop/KeyFile.h"

#include "platform/desktop/MimeApps.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `check` in a child process that is killed after a few seconds and
// cannot take more than 512 MiB, so a reader that hangs on a FIFO or reads
// /dev/zero without end fails the test instead of holding up or starving the
// machine. True when the child ran to its end, `check` held and the child
// grew by less than 64 MiB.
bool HoldsInABoundedChild(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers reserve terabytes of address space up front; there
        // the growth check below stands alone.
        const rlimit memory{512ul << 20, 512ul << 20};
        setrlimit(RLIMIT_AS, &memory);
#endif
        alarm(5);
        const long before = PeakMemoryKiB();
        const bool held = check();
        _exit(held && PeakMemoryKiB() - before < (64l << 10) ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char kList[] = "[Default Applications]\ntext/html=browser.desktop\n";

class KeyFileTest : public ::testing::Test {
protected:
    testfs::TempFolder m_tree;
};

TEST_F(KeyFileTest, OnlySmallRegularFilesAreRead) {
    const std::string regular = m_tree.Write("regular.list", kList);
    m_tree.Link(regular, "link-to-regular.list");
    ASSERT_EQ(mkfifo((m_tree / "fifo.list").c_str(), 0644), 0);
    m_tree.Link("/dev/zero", "zero.list");
    m_tree.Link("/dev/null", "null.list");
    std::string big(static_cast<std::size_t>(kMaxKeyFileBytes), '#');
    m_tree.Write("big.list", kList + big);
    m_tree.Write("at-cap.list", kList + big.substr(sizeof kList - 1));

    const struct {
        const char* m_pszName;
        bool m_bRead;
    } cases[] = {
        {"regular.list", true}, {"link-to-regular.list", true}, {"at-cap.list", true},
        {"fifo.list", false},   {"zero.list", false},           {"null.list", false},
        {"big.list", false},    {"missing.list", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const std::string path = m_tree / c.m_pszName;
        EXPECT_TRUE(HoldsInABoundedChild([&] {
            const auto entries = ReadKeyFileGroup(path, "Default Applications");
            if (!c.m_bRead)
                return !entries.has_value();
            return entries && *entries == KeyFileEntries{{"text/html", "browser.desktop"}};
        }));
    }
}

TEST_F(KeyFileTest, AFifoOrALinkToADeviceInPlaceOfAListIsPassedOver) {
    m_tree.Write("share/applications/browser.desktop",
                 "[Desktop Entry]\nType=Application\nExec=browser %u\n");
    m_tree.Write("etc/mimeapps.list", kList);
    ScopedEnv configHome("XDG_CONFIG_HOME", m_tree / "config");
    ScopedEnv configDirs("XDG_CONFIG_DIRS", m_tree / "etc");
    ScopedEnv dataHome("XDG_DATA_HOME", m_tree / "data");
    ScopedEnv dataDirs("XDG_DATA_DIRS", m_tree / "share");
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "test");
    m_tree.Folder("config");
    ASSERT_EQ(mkfifo((m_tree / "config/mimeapps.list").c_str(), 0644), 0);
    m_tree.Link("/dev/zero", "config/test-mimeapps.list");
    EXPECT_TRUE(HoldsInABoundedChild([] {
        return DefaultApplicationExec(XdgDirsFromEnvironment(), "text/html") == "browser %u";
    }));
}

} // namespace
