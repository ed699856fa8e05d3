/*
 * Checks the way from a link to a started program: the desktop's opener is tried first, then the
 * browser registered for text/html. The early tests cover the pieces one at a time: cutting and
 * splitting Exec lines, reading desktop entries, mapping run outcomes to result codes and
 * searching the mimeapps lists. The later ones put them together in CDesktopOpener, with a
 * FakeRunner giving prepared outcomes or with real scripts that record their arguments. Lookups go
 * through XDG variables that the fixture points at a temporary tree, so they do not depend on the
 * desktop settings of the machine.
 */
#include "platform/desktop/LinkOpener.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/ProgramRunner.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// A file that does not exist yet reads as empty, which lets WaitForFile poll before the program
// has created it.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits a bounded time for a detached program to have written its file.
std::string WaitForFile(const std::string& path) {
    // 500 tries with 10 ms between them give the program about five seconds.
    for (int tries = 0; tries < 500; ++tries) {
        std::string text = ReadAll(path);
        // The file can be seen half written, so text counts as complete only once the closing
        // "end" line is there with its newline.
        if (!text.empty() && text.back() == '\n' && text.find("end\n") != std::string::npos)
            return text;
        std::this_thread::sleep_for(10ms);
    }
    // After the last try whatever is there is returned, so the caller's comparison shows how far
    // the program got.
    return ReadAll(path);
}

// A shell script that records each argument on a line of its own, then a
// closing "end" line, and exits with `status`.
std::string RecorderScript(const std::string& record, int status) {
    // The loop's redirection truncates the record, so it holds the latest run only, and "end" is
    // appended after it. With no arguments the record is just "end". Each argument is passed to
    // printf as data for %s, so a percent sign in a URL is not read as a format.
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
           "'\necho end >> '" + record + "'\nexit " + std::to_string(status) + "\n";
}

struct CutCase {
    const char* exec;
    const char* cut;
};

class CutAtPlaceholderTest : public ::testing::TestWithParam<CutCase> {};

// The cut keeps everything before the placeholder, the blank included: "firefox %u" gives "firefox
// ". What follows the placeholder is lost, and a line without one comes back unchanged.
TEST_P(CutAtPlaceholderTest, CutsWherePlaceholderBegins) {
    EXPECT_EQ(CutAtPlaceholder(GetParam().exec), GetParam().cut);
}

// Only the u and f codes, in either case, end the line; %i is left in place. With "browser %f
// --url %u" the cut falls at %f, the earlier of the two.
INSTANTIATE_TEST_SUITE_P(
    ExecLines, CutAtPlaceholderTest,
    ::testing::Values(CutCase{"firefox %u", "firefox "}, CutCase{"browser %U", "browser "},
                      CutCase{"viewer %f", "viewer "}, CutCase{"viewer %F", "viewer "},
                      CutCase{"browser \"%u\" --tail", "browser "},
                      CutCase{"browser --new-window", "browser --new-window"},
                      CutCase{"browser %f --url %u", "browser "},
                      // The quoted form is looked for first, as a whole.
                      CutCase{"browser %U --x \"%u\"", "browser %U --x "},
                      CutCase{"browser %i %u", "browser %i "}, CutCase{"", ""}));

// An empty command means that no argument list can be built from the Exec line.
struct CommandCase {
    const char* exec;
    std::string target;
    std::optional<Args> command;
};

class BrowserCommandTest : public ::testing::TestWithParam<CommandCase> {};

// The expected list is the part of the line before the placeholder, split into arguments with
// quotes resolved, and then the target as the last one. So "browser \"%u\" --private" loses
// "--private", and a line without a placeholder still gets the target at its end.
TEST_P(BrowserCommandTest, BuildsArgumentList) {
    EXPECT_EQ(BrowserCommand(GetParam().exec, GetParam().target), GetParam().command);
}

const std::string kUrl = "https://spacewarden.example.org/";

// Field codes such as %i and %c vanish, while %% becomes a single percent sign. Inside double
// quotes a backslash protects a quote or a dollar sign, so that argument reads a "q" $b. An
// unclosed quote gives no command, and neither does a line with no program before the placeholder,
// as with "%u" alone.
INSTANTIATE_TEST_SUITE_P(
    ExecLines, BrowserCommandTest,
    ::testing::Values(
        CommandCase{"firefox %u", kUrl, Args{"firefox", kUrl}},
        CommandCase{"browser", kUrl, Args{"browser", kUrl}},
        CommandCase{"browser --new-window", kUrl, Args{"browser", "--new-window", kUrl}},
        CommandCase{"browser \"%u\" --private", kUrl, Args{"browser", kUrl}},
        CommandCase{"\"/opt/My Browser/run\" --new %U", kUrl,
                    Args{"/opt/My Browser/run", "--new", kUrl}},
        CommandCase{"env A=1 browser %i %c %u", kUrl, Args{"env", "A=1", "browser", kUrl}},
        CommandCase{"app 100%% %u", kUrl, Args{"app", "100%", kUrl}},
        CommandCase{"app \"a \\\"q\\\" \\$b\" %u", kUrl, Args{"app", "a \"q\" $b", kUrl}},
        // The target stays one argument, blanks and shell characters included.
        CommandCase{"app %u", "x y;$(z)", Args{"app", "x y;$(z)"}},
        CommandCase{"\"unclosed %u", kUrl, std::nullopt}, CommandCase{"%u", kUrl, std::nullopt},
        CommandCase{"", kUrl, std::nullopt}));

// The file text holds run\sit "x\\y" %u. Reading it turns \s into a blank and the double backslash
// into one, but leaves the quotes and %u for the later split into arguments. The Exec key under
// [Other] must not be picked up.
TEST(DesktopEntryTest, ReadsExecWithStringEscapesAndHidden) {
    testfs::TempFolder tree;
    const std::string path = tree.Write("a.desktop", "[Other]\nExec=wrong\n"
                                                     "[Desktop Entry]\n# comment\nName=A\n"
                                                     "Exec=run\\sit \"x\\\\y\" %u\nHidden=true\n");
    const std::optional<DesktopEntry> entry = ReadDesktopEntry(path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->m_strExec, "run it \"x\\y\" %u");
    EXPECT_TRUE(entry->m_bHidden);
    EXPECT_FALSE(ReadDesktopEntry((tree / "missing.desktop")));
    // An Exec key outside a [Desktop Entry] group does not make an entry.
    EXPECT_FALSE(ReadDesktopEntry(tree.Write("b.desktop", "Exec=x\n")));
}

// The same outcome is mapped twice, once as that of the opener and once as that of an application
// started directly.
struct OutcomeCase {
    RunOutcome outcome;
    int opener;
    int application;
};

class OutcomeCodeTest : public ::testing::TestWithParam<OutcomeCase> {};

// The opener's exit status says whether the link was opened, so statuses other than 0 become
// failure codes. An application that started counts as success however it ended, since its status
// says nothing about the link.
TEST_P(OutcomeCodeTest, MapsOntoResultCodes) {
    EXPECT_EQ(OpenerOutcomeCode(GetParam().outcome), GetParam().opener);
    EXPECT_EQ(ApplicationOutcomeCode(GetParam().outcome), GetParam().application);
}

// The two columns also differ for ENOENT: a missing opener is reported as no association, a
// missing application as file not found. The other start failures map to the same code in both.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeCodeTest,
    ::testing::Values(
        OutcomeCase{{RunOutcome::EXITED, 0}, OPEN_SUCCESS, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::EXITED, 1}, OPEN_ASSOCIATION_INCOMPLETE, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::EXITED, 2}, OPEN_FILE_NOT_FOUND, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::EXITED, 3}, OPEN_NO_ASSOCIATION, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::EXITED, 4}, OPEN_NO_ASSOCIATION, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::EXITED, 127}, OPEN_ASSOCIATION_INCOMPLETE, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::SIGNALLED, SIGKILL}, OPEN_ASSOCIATION_INCOMPLETE, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::STILL_RUNNING, 0}, OPEN_SUCCESS, OPEN_SUCCESS},
        OutcomeCase{{RunOutcome::START_FAILED, ENOENT}, OPEN_NO_ASSOCIATION, OPEN_FILE_NOT_FOUND},
        OutcomeCase{{RunOutcome::START_FAILED, ENOTDIR}, OPEN_PATH_NOT_FOUND, OPEN_PATH_NOT_FOUND},
        OutcomeCase{{RunOutcome::START_FAILED, EACCES}, OPEN_ACCESS_DENIED, OPEN_ACCESS_DENIED},
        OutcomeCase{{RunOutcome::START_FAILED, EPERM}, OPEN_ACCESS_DENIED, OPEN_ACCESS_DENIED},
        OutcomeCase{{RunOutcome::START_FAILED, ENOEXEC}, OPEN_BAD_FORMAT, OPEN_BAD_FORMAT},
        OutcomeCase{{RunOutcome::START_FAILED, ENOMEM}, OPEN_OUT_OF_MEMORY, OPEN_OUT_OF_MEMORY},
        OutcomeCase{
            {RunOutcome::START_FAILED, EAGAIN}, OPEN_OUT_OF_RESOURCES, OPEN_OUT_OF_RESOURCES}));

// Config folders come before data folders, and the home folder before the system ones. Within each
// folder the list named after the desktop comes before the plain one. Data folders hold their
// lists in an "applications" subfolder, config folders directly.
TEST(MimeAppsTest, ListsInDocumentedOrder) {
    XdgDirs dirs;
    dirs.m_strConfigHome = "/ch";
    dirs.m_vConfigDirs = {"/c1", "/c2"};
    dirs.m_strDataHome = "/dh";
    dirs.m_vDataDirs = {"/d1"};
    dirs.m_vDesktops = {"gnome"};
    const std::vector<std::string> expected = {"/ch/gnome-mimeapps.list",
                                               "/ch/mimeapps.list",
                                               "/c1/gnome-mimeapps.list",
                                               "/c1/mimeapps.list",
                                               "/c2/gnome-mimeapps.list",
                                               "/c2/mimeapps.list",
                                               "/dh/applications/gnome-mimeapps.list",
                                               "/dh/applications/mimeapps.list",
                                               "/d1/applications/gnome-mimeapps.list",
                                               "/d1/applications/mimeapps.list"};
    EXPECT_EQ(MimeAppsListPaths(dirs), expected);
}

// A fixture XDG tree in a temp dir, reached through the environment.
class MimeLookupTest : public ::testing::Test {
protected:
    // Must stay the first member: the variables below build their values from it, and as members
    // are destroyed in reverse order, the tree outlives them.
    testfs::TempFolder m_tree;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", (m_tree / "config")};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", (m_tree / "etc")};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_tree / "data")};
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", (m_tree / "share1") + ":" + (m_tree / "share2")};
    // Mixed case on purpose, since list file names use the lower-case form, as in
    // other-mimeapps.list.
    ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", "Test:Other"};

    // The path is relative to the tree and must lie in an "applications" folder of a data folder
    // for the lookup to find it.
    void Entry(const std::string& relative, const std::string& exec, bool hidden = false) {
        m_tree.Write(relative, "[Desktop Entry]\nType=Application\nExec=" + exec + "\n" +
                                   (hidden ? "Hidden=true\n" : ""));
    }
    // The environment is read anew on each call, so files may be written in any order before it.
    std::optional<std::string> Lookup() {
        return DefaultApplicationExec(XdgDirsFromEnvironment(), "text/html");
    }
};

// Colon-separated values become lists in the same order, and the desktop names are lower-cased.
TEST_F(MimeLookupTest, ReadsEnvironment) {
    const XdgDirs dirs = XdgDirsFromEnvironment();
    EXPECT_EQ(dirs.m_strConfigHome, (m_tree / "config"));
    EXPECT_EQ(dirs.m_vDataDirs, (Args{(m_tree / "share1"), (m_tree / "share2")}));
    EXPECT_EQ(dirs.m_vDesktops, (Args{"test", "other"}));
}

TEST_F(MimeLookupTest, NothingRegistered) {
    EXPECT_FALSE(Lookup());
}

// In the first list missing.desktop is not installed and hidden.desktop is marked hidden, so the
// third name wins. The [Added Associations] group and the text/plain key name later.desktop, which
// must not count here, and the list in share1 comes too late to matter.
TEST_F(MimeLookupTest, FirstInstalledVisibleEntryOfFirstListThatNamesOne) {
    Entry("share2/applications/good.desktop", "good %u");
    Entry("share1/applications/hidden.desktop", "hidden %u", true);
    Entry("share1/applications/later.desktop", "later %u");
    m_tree.Write("config/mimeapps.list",
                 "[Added Associations]\ntext/html=later.desktop;\n"
                 "[Default Applications]\ntext/plain=later.desktop\n"
                 "text/html=missing.desktop;hidden.desktop;good.desktop;\n");
    m_tree.Write("share1/applications/mimeapps.list",
                 "[Default Applications]\ntext/html=later.desktop\n");
    EXPECT_EQ(Lookup(), "good %u");
}

// A list whose names all lead nowhere does not end the search; it goes on to the next list, here
// the one in the config folders.
TEST_F(MimeLookupTest, LaterListWhenEarlierNamesNothingInstalled) {
    Entry("share1/applications/later.desktop", "later %u");
    m_tree.Write("config/mimeapps.list", "[Default Applications]\ntext/html=missing.desktop\n");
    m_tree.Write("etc/mimeapps.list", "[Default Applications]\ntext/html=later.desktop\n");
    EXPECT_EQ(Lookup(), "later %u");
}

TEST_F(MimeLookupTest, DesktopListBeforePlainListAndDataHomeBeforeDataDirs) {
    Entry("data/applications/mine.desktop", "mine %u");
    Entry("share1/applications/mine.desktop", "system %u");
    Entry("share1/applications/plain.desktop", "plain %u");
    m_tree.Write("config/mimeapps.list", "[Default Applications]\ntext/html=plain.desktop\n");
    m_tree.Write("config/other-mimeapps.list", "[Default Applications]\ntext/html=mine.desktop\n");
    EXPECT_EQ(Lookup(), "mine %u");
}

// The id has no file of its own name. Its first dash stands for a folder separator, so
// vendor-web-browser.desktop is found as vendor/web-browser.desktop, while the second dash stays.
TEST_F(MimeLookupTest, IdWithDashFindsEntryInSubfolder) {
    Entry("share2/applications/vendor/web-browser.desktop", "vendor %u");
    m_tree.Write("config/mimeapps.list",
                 "[Default Applications]\ntext/html=vendor-web-browser.desktop\n");
    EXPECT_EQ(Lookup(), "vendor %u");
}

TEST(ProgramRunnerTest, RunsArgumentListWithoutShellAndReadsExitStatus) {
    testfs::TempFolder tree;
    const std::string record = (tree / "args");
    const std::string script = tree.Write("bin/recorder", RecorderScript(record, 3), 0755);
    CPosixProgramRunner runner;
    // The blank, the dollar sign, the semicolon and the star would each mean something to a shell;
    // the record must show them unchanged.
    const RunOutcome outcome = runner.Run({script, "a b", "$HOME;touch x", "*", "-x"}, 5s);
    EXPECT_EQ(outcome.m_kind, RunOutcome::EXITED);
    EXPECT_EQ(outcome.m_nValue, 3);
    EXPECT_EQ(ReadAll(record), "a b\n$HOME;touch x\n*\n-x\nend\n");
}

// A program started from here must not wait for or swallow input meant for its parent. The
// readlink process inherits descriptor 0 from the script, so the link it prints is the input the
// runner set up.
TEST(ProgramRunnerTest, ProgramReadsFromNullDevice) {
    testfs::TempFolder tree;
    const std::string record = (tree / "stdin");
    const std::string script =
        tree.Write("bin/stdin", "#!/bin/sh\nreadlink /proc/self/fd/0 > '" + record + "'\n", 0755);
    CPosixProgramRunner runner;
    EXPECT_EQ(runner.Run({script}, 5s).m_kind, RunOutcome::EXITED);
    EXPECT_EQ(ReadAll(record), "/dev/null\n");
}

TEST(ProgramRunnerTest, StartFailuresAndSignalsAndBoundedWait) {
    testfs::TempFolder tree;
    CPosixProgramRunner runner;
    RunOutcome outcome = runner.Run({(tree / "no-such-program")}, 1s);
    EXPECT_EQ(outcome.m_kind, RunOutcome::START_FAILED);
    EXPECT_EQ(outcome.m_nValue, ENOENT);

    // The file exists but has no execute permission, which must be told apart from a missing
    // program.
    outcome = runner.Run({tree.Write("plain", "#!/bin/sh\nexit 0\n", 0644)}, 1s);
    EXPECT_EQ(outcome.m_kind, RunOutcome::START_FAILED);
    EXPECT_EQ(outcome.m_nValue, EACCES);

    // $$ is the shell's own process id, so the script ends itself by a signal instead of exiting,
    // and m_nValue then holds the signal number.
    outcome = runner.Run({tree.Write("killer", "#!/bin/sh\nkill -TERM $$\n", 0755)}, 5s);
    EXPECT_EQ(outcome.m_kind, RunOutcome::SIGNALLED);
    EXPECT_EQ(outcome.m_nValue, SIGTERM);

    // With exec the sleep takes the place of the shell, so the process that is waited for is the
    // one sleeping. It lasts 2 s against a wait of 50 ms, so the wait has to give up first.
    outcome = runner.Run({tree.Write("sleeper", "#!/bin/sh\nexec sleep 2\n", 0755)}, 50ms);
    EXPECT_EQ(outcome.m_kind, RunOutcome::STILL_RUNNING);
}

// Records the argument lists and answers with canned outcomes.
class FakeRunner : public CProgramRunner {
public:
    explicit FakeRunner(std::vector<RunOutcome> outcomes) : m_vOutcomes(std::move(outcomes)) {}
    RunOutcome Run(const Args& argv, std::chrono::milliseconds) override {
        m_vCalls.push_back(argv);
        // Calls beyond the prepared outcomes act as if the program did not exist. A runner given
        // an empty list therefore fails each start with ENOENT.
        if (m_vCalls.size() > m_vOutcomes.size())
            return {RunOutcome::START_FAILED, ENOENT};
        return m_vOutcomes[m_vCalls.size() - 1];
    }
    std::vector<RunOutcome> m_vOutcomes;
    std::vector<Args> m_vCalls;
};

// Derives from the lookup fixture because a failed opener leads to a search for the registered
// browser, which must see the test's tree only.
class DesktopOpenerTest : public MimeLookupTest {};

// One recorded call is the proof that success ends the work: a fallback would have added a second.
TEST_F(DesktopOpenerTest, OpenerFirstAndNoFallbackAfterSuccess) {
    auto runner = std::make_unique<FakeRunner>(std::vector<RunOutcome>{{RunOutcome::EXITED, 0}});
    FakeRunner* calls = runner.get();
    CDesktopOpener opener(std::move(runner), "xdg-open", 1s);
    EXPECT_EQ(opener.Open(kUrl), OPEN_SUCCESS);
    EXPECT_EQ(calls->m_vCalls, (std::vector<Args>{{"xdg-open", kUrl}}));
}

// Exit status 4 of the opener means no association, so the registered browser is tried. Its Exec
// line is cut at the quoted placeholder, which drops "--ignored", and the target with its blank
// goes last as one argument. A browser still running when the wait ends counts as opened.
TEST_F(DesktopOpenerTest, FallbackToRegisteredBrowserWithTargetAsOneArgument) {
    Entry("share1/applications/web.desktop", "web --new-window \"%u\" --ignored");
    m_tree.Write("config/mimeapps.list", "[Default Applications]\ntext/html=web.desktop\n");
    auto runner = std::make_unique<FakeRunner>(
        std::vector<RunOutcome>{{RunOutcome::EXITED, 4}, {RunOutcome::STILL_RUNNING, 0}});
    FakeRunner* calls = runner.get();
    CDesktopOpener opener(std::move(runner), "xdg-open", 1s);
    EXPECT_EQ(opener.Open("https://x/a b"), OPEN_SUCCESS);
    EXPECT_EQ(calls->m_vCalls, (std::vector<Args>{{"xdg-open", "https://x/a b"},
                                                  {"web", "--new-window", "https://x/a b"}}));
}

// Status 2 becomes file not found. The tree holds no list, so there is no browser whose own result
// could replace that code.
TEST_F(DesktopOpenerTest, OpenerCodeStandsWhenNothingIsRegistered) {
    auto runner = std::make_unique<FakeRunner>(std::vector<RunOutcome>{{RunOutcome::EXITED, 2}});
    CDesktopOpener opener(std::move(runner), "xdg-open", 1s);
    EXPECT_EQ(opener.Open(kUrl), OPEN_FILE_NOT_FOUND);
}

// With no prepared outcomes the opener already fails to start, so both halves reach the fallback.
// The unclosed quote leaves no command to run, which is reported as an incomplete association
// rather than as the opener's code.
TEST_F(DesktopOpenerTest, BrokenExecLineAndMissingBrowser) {
    Entry("share1/applications/web.desktop", "\"web %u");
    m_tree.Write("config/mimeapps.list", "[Default Applications]\ntext/html=web.desktop\n");
    CDesktopOpener broken(std::make_unique<FakeRunner>(std::vector<RunOutcome>{}), "xdg-open", 1s);
    EXPECT_EQ(broken.Open(kUrl), OPEN_ASSOCIATION_INCOMPLETE);

    // The entry is now well formed, so the browser is started, and its own ENOENT gives file not
    // found.
    Entry("share1/applications/web.desktop", "web %u");
    CDesktopOpener missing(std::make_unique<FakeRunner>(std::vector<RunOutcome>{}), "xdg-open", 1s);
    EXPECT_EQ(missing.Open(kUrl), OPEN_FILE_NOT_FOUND);
}

// A target beginning with a dash would be read by the opener as an option. It is refused before
// the runner is called, as is an empty target, although the prepared outcome would have reported
// success.
TEST_F(DesktopOpenerTest, TargetThatLooksLikeAnOptionIsRefused) {
    auto runner = std::make_unique<FakeRunner>(std::vector<RunOutcome>{{RunOutcome::EXITED, 0}});
    FakeRunner* calls = runner.get();
    CDesktopOpener opener(std::move(runner), "xdg-open", 1s);
    EXPECT_EQ(opener.Open("--help"), OPEN_FILE_NOT_FOUND);
    EXPECT_EQ(opener.Open(""), OPEN_FILE_NOT_FOUND);
    EXPECT_TRUE(calls->m_vCalls.empty());
}

TEST_F(DesktopOpenerTest, RealOpenerScriptAndRealBrowserScript) {
    const std::string openerRecord = (m_tree / "opener-args");
    const std::string fakeOpener =
        m_tree.Write("bin/fake-open", RecorderScript(openerRecord, 0), 0755);
    CDesktopOpener opens(std::make_unique<CPosixProgramRunner>(), fakeOpener, 5s);
    // The ampersand and "$x" must reach the script literally.
    EXPECT_EQ(opens.Open(kUrl + "?a=1&b=$x"), OPEN_SUCCESS);
    EXPECT_EQ(ReadAll(openerRecord), kUrl + "?a=1&b=$x\nend\n");

    // The opener fails for want of a tool; the registered browser takes over.
    const std::string browserRecord = (m_tree / "browser-args");
    const std::string fakeBrowser =
        m_tree.Write("bin/fake browser", RecorderScript(browserRecord, 0), 0755);
    // The script's path contains a blank, so it is quoted in the Exec line to stay one argument.
    Entry("share1/applications/web.desktop", "\"" + fakeBrowser + "\" --new-window %U");
    m_tree.Write("config/mimeapps.list", "[Default Applications]\ntext/html=web.desktop\n");
    const std::string failingOpener =
        m_tree.Write("bin/failing-open", RecorderScript(openerRecord, 3), 0755);
    CDesktopOpener fallsBack(std::make_unique<CPosixProgramRunner>(), failingOpener, 5s);
    EXPECT_EQ(fallsBack.Open(kUrl), OPEN_SUCCESS);
    // Open can return before the browser script has finished writing, so its record is polled for,
    // unlike the opener's above.
    EXPECT_EQ(WaitForFile(browserRecord), "--new-window\n" + kUrl + "\nend\n");
}

// The opener's path does not exist, which maps to no association, and the empty tree offers no
// browser, so that code is the final answer.
TEST_F(DesktopOpenerTest, NoOpenerAndNoBrowserGivesAFailureCode) {
    CDesktopOpener opener(std::make_unique<CPosixProgramRunner>(), (m_tree / "bin/none"), 5s);
    EXPECT_EQ(opener.Open(kUrl), OPEN_NO_ASSOCIATION);
}

} // namespace
