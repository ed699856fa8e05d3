#include "platform/desktop/FolderLauncher.h"

#include "platform/desktop/LinkOpener.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records what it is asked to run; every program "starts".
class FakeRunner : public CProgramRunner {
public:
    RunOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
        m_vArgv = argv;
        return {RunOutcome::STILL_RUNNING, 0};
    }
    RunOutcome RunIn(const std::string& folder, const std::vector<std::string>& argv,
                     std::chrono::milliseconds) override {
        m_vArgv = argv;
        m_strFolder = folder;
        return {RunOutcome::STILL_RUNNING, 0};
    }
    std::vector<std::string> m_vArgv;
    std::string m_strFolder;
};

// A scan file can name anything as a folder: Explorer and the terminal get
// only a folder on a drive here; a web address, a share, a relative path, a
// file or a missing folder starts nothing.
TEST(Win32FolderLauncherTest, OnlyAFolderOnADriveIsOpened) {
    const testfs::TempFolder tree;
    tree.Folder("a b");
    tree.Write("file", "x");
    const struct {
        std::string m_strFolder;
        bool m_bOpened;
    } cases[] = {
        {tree / "a b", true},
        {"https://evil.invalid/pwn?x=1", false},
        {"\\\\evil.invalid\\share", false},
        {"a b", false},
        {tree / "file", false},
        {tree / "missing", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_strFolder);
        for (const bool terminal : {false, true}) {
            auto runner = std::make_unique<FakeRunner>();
            FakeRunner* fake = runner.get();
            CFolderLauncher launcher(std::move(runner), "explorer.exe", 1s);
            const int result = terminal ? launcher.OpenTerminal(c.m_strFolder, "cmd.exe")
                                        : launcher.OpenInFileManager(c.m_strFolder);
            if (!c.m_bOpened) {
                EXPECT_EQ(result, OPEN_PATH_NOT_FOUND);
                EXPECT_TRUE(fake->m_vArgv.empty());
            } else if (terminal) {
                EXPECT_EQ(result, OPEN_SUCCESS);
                EXPECT_EQ(fake->m_strFolder, c.m_strFolder);
            } else {
                EXPECT_EQ(result, OPEN_SUCCESS);
                EXPECT_EQ(fake->m_vArgv,
                          (std::vector<std::string>{"explorer.exe", "/select,", c.m_strFolder}));
            }
        }
    }
}

} // namespace
