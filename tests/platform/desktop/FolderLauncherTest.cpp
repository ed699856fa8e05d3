/*
 * Checks starting a program inside a chosen folder, and turning a folder name into a file manager
 * or terminal start. The first test runs a real script through CPosixProgramRunner and reads back
 * the report it wrote. The launcher tests hand a FakeRunner to CFolderLauncher and compare the
 * recorded arguments and folder with the returned code. The launcher owns that runner, so the raw
 * pointer a test keeps is valid only while the launcher lives.
 */
#include "platform/desktop/FolderLauncher.h"

#include "platform/desktop/LinkOpener.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, so a script that never ran shows up as a
// failed comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FolderLauncherTest, RunInStartsTheProgramInTheFolderWithoutAShell) {
    testfs::TempFolder tree;
    const std::string folder = tree / "a b;$(touch x)";
    tree.Folder("a b;$(touch x)");
    const std::string report = tree / "report";
    // The first redirection truncates the report and the second appends, so the working folder
    // comes first and then one line for each argument. The script's own path is $0 and not part of
    // $@.
    const std::string script = tree.Write(
        "show", "#!/bin/sh\npwd > '" + report + "'\nprintf '%s\\n' \"$@\" >> '" + report + "'\n",
        0755);
    // Taken before and after the run, because a runner that changed the folder of the test process
    // itself would disturb whatever runs next.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    CPosixProgramRunner runner;
    const RunOutcome outcome = runner.RunIn(folder, {script, "*", "-x"}, 5s);
    EXPECT_EQ(outcome.m_kind, RunOutcome::EXITED);
    EXPECT_EQ(outcome.m_nValue, 0);
    EXPECT_EQ(ReadAll(report), folder + "\n*\n-x\n");
    EXPECT_FALSE(std::ifstream(tree / "x").good()); // nothing was run by a shell
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);

    // A folder that cannot be entered is a failed start, not a start elsewhere.
    const RunOutcome missing = runner.RunIn(tree / "no such folder", {script}, 5s);
    // For a failed start m_nValue carries an errno value, not an exit status.
    EXPECT_EQ(missing.m_kind, RunOutcome::START_FAILED);
    EXPECT_EQ(missing.m_nValue, ENOENT);
}

// Records what it is asked to run and answers with a given outcome.
class FakeRunner : public CProgramRunner {
public:
    explicit FakeRunner(RunOutcome outcome) : m_outcome(outcome) {}
    RunOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
        m_vArgv = argv;
        // Cleared so that a folder left by an earlier RunIn is not taken for one given to this
        // call.
        m_strFolder.clear();
        return m_outcome;
    }
    RunOutcome RunIn(const std::string& folder, const std::vector<std::string>& argv,
                     std::chrono::milliseconds) override {
        m_vArgv = argv;
        m_strFolder = folder;
        return m_outcome;
    }
    RunOutcome m_outcome;
    std::vector<std::string> m_vArgv;
    std::string m_strFolder;
};

// Only an absolute path of a folder that exists here is opened, and it
// reaches the opener as a file:// URL of our making; anything else a scan
// file may name (a web address, a relative path, a file, a missing folder)
// starts nothing, for the file manager and the terminal alike.
TEST(FolderLauncherTest, OnlyALocalFolderIsOpenedAndAsAFileUrl) {
    testfs::TempFolder tree;
    tree.Folder("a b");
    tree.Folder("-rf");
    tree.Folder("100%#?x=1");
    tree.Folder("caf\xc3\xa9\xff");
    tree.Write("file", "x");
    // The link is accepted because it leads to a folder, and the expected URL keeps the link's own
    // name, not that of its target.
    tree.Link(tree / "a b", "link");
    const std::string url = "file://" + tree.Path();
    struct Case {
        std::string m_strFolder;
        std::string m_strArgument; // empty: refused
    };
    // Escaping works byte by byte: in "100%#?x=1" the characters % # ? = become %25 %23 %3F %3D,
    // and the lone byte 0xff becomes %FF although it is not valid UTF-8. "-rf" is refused as a
    // relative path but accepted below the tree, where the full path begins with a slash.
    const Case cases[] = {
        {tree / "a b", url + "/a%20b"},
        {tree / "-rf", url + "/-rf"},
        {tree / "100%#?x=1", url + "/100%25%23%3Fx%3D1"},
        {tree / "caf\xc3\xa9\xff", url + "/caf%C3%A9%FF"},
        {tree / "link", url + "/link"},
        {"https://evil.invalid/pwn?x=1", ""},
        {"-rf", ""},
        {"rel/dir", ""},
        {tree / "file", ""},
        {tree / "missing", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_strFolder);
        for (const bool terminal : {false, true}) {
            // A new runner for each round, so an empty m_vArgv proves that this very call started
            // nothing.
            auto runner = std::make_unique<FakeRunner>(RunOutcome{RunOutcome::EXITED, 0});
            FakeRunner* fake = runner.get();
            CFolderLauncher launcher(std::move(runner), "opener", 1s);
            const int result = terminal ? launcher.OpenTerminal(c.m_strFolder, "term")
                                        : launcher.OpenInFileManager(c.m_strFolder);
            if (c.m_strArgument.empty()) {
                EXPECT_EQ(result, OPEN_PATH_NOT_FOUND);
                // The message is evaluated only when the check fails, so front() is not called on
                // an empty list.
                EXPECT_TRUE(fake->m_vArgv.empty()) << "started " << fake->m_vArgv.front();
            } else if (terminal) {
                EXPECT_EQ(result, OPEN_SUCCESS);
                // The terminal gets the folder as its working folder, unescaped, and not as an
                // argument.
                EXPECT_EQ(fake->m_strFolder, c.m_strFolder);
            } else {
                EXPECT_EQ(result, OPEN_SUCCESS);
                EXPECT_EQ(fake->m_vArgv, (std::vector<std::string>{"opener", c.m_strArgument}));
            }
        }
    }
}

TEST(FolderLauncherTest, TerminalOutcomes) {
    struct Case {
        RunOutcome m_outcome;
        int m_nCode;
    };
    // A terminal still open when the wait ends counts as success. A start that failed is told
    // apart by its errno, while a bad exit and a signal share one code.
    const Case cases[] = {
        {{RunOutcome::STILL_RUNNING, 0}, OPEN_SUCCESS},
        {{RunOutcome::EXITED, 0}, OPEN_SUCCESS}, // handed its window to a server
        {{RunOutcome::EXITED, 1}, OPEN_ASSOCIATION_INCOMPLETE},
        {{RunOutcome::SIGNALLED, 9}, OPEN_ASSOCIATION_INCOMPLETE},
        {{RunOutcome::START_FAILED, ENOENT}, OPEN_FILE_NOT_FOUND},
        {{RunOutcome::START_FAILED, EACCES}, OPEN_ACCESS_DENIED},
    };
    testfs::TempFolder tree;
    tree.Folder("x y");
    for (const Case& c : cases) {
        auto runner = std::make_unique<FakeRunner>(c.m_outcome);
        FakeRunner* fake = runner.get();
        CFolderLauncher launcher(std::move(runner), "opener", 1s);
        EXPECT_EQ(launcher.OpenTerminal(tree / "x y", "my term"), c.m_nCode);
        // The program name holds a blank and must still arrive as a single argument.
        EXPECT_EQ(fake->m_vArgv, (std::vector<std::string>{"my term"}));
        EXPECT_EQ(fake->m_strFolder, tree / "x y");
    }
}

// Null and empty both select the default. A value with options is not split, so "xterm -e rm -rf
// ~" stands for one program name and not for a command with arguments.
TEST(FolderLauncherTest, TerminalProgramComesFromTheEnvironmentWhole) {
    EXPECT_EQ(CFolderLauncher::TerminalProgram(nullptr), "x-terminal-emulator");
    EXPECT_EQ(CFolderLauncher::TerminalProgram(""), "x-terminal-emulator");
    EXPECT_EQ(CFolderLauncher::TerminalProgram("kitty"), "kitty");
    EXPECT_EQ(CFolderLauncher::TerminalProgram("xterm -e rm -rf ~"), "xterm -e rm -rf ~");
}

} // namespace
