#include "app/CommandLine.h"

#include "Version.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, AFolderArgumentBecomesAnAbsoluteFolderPath) {
#ifdef _WIN32
    GTEST_SKIP() << "the table spells Linux paths (/, /tmp) and a symbolic link to a folder, "
                    "which this Windows cannot make without a privilege";
#endif
    const testfs::TempFolder root;
    root.Folder("a");
    root.Folder("a/b");
    root.File("file");
    root.Link(root / "a/b", "link");
    const struct {
        std::string m_strArgument;
        std::string m_strRoot; // empty: refused
    } cases[] = {
        {"/", "/"},
        {root / "a", root / "a"},
        {root / "a/", root / "a"},
        {root / "a/./b/../b", root / "a/b"},
        {root / "link", root / "a/b"}, // the folder itself, whatever the way to it
        {root / "file", ""},
        {root / "missing", ""},
        {"", ""},
    };
    for (const auto& test : cases) {
        std::string resolved;
        std::string error;
        EXPECT_EQ(ResolveRoot(test.m_strArgument, resolved, error), !test.m_strRoot.empty())
            << test.m_strArgument;
        if (!test.m_strRoot.empty())
            EXPECT_EQ(resolved, test.m_strRoot) << test.m_strArgument;
        else
            EXPECT_FALSE(error.empty()) << test.m_strArgument;
    }
}

TEST(CommandLineTest, AFolderNameThatIsNotTextKeepsItsBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows gives the command line as UTF-16: no name is bytes that are not text";
#endif
    const testfs::TempFolder root;
    const std::string name = "caf\xe9-\xff"; // Latin-1 bytes, not UTF-8
    root.Folder(name);
    const std::string raw = root / name;
    const CommandLine line =
        ReadCommandLine({"spacewarden", QString::fromLocal8Bit(raw.c_str())}, {"spacewarden", raw});
    EXPECT_EQ(line.m_nExitCode, -1);
    EXPECT_EQ(line.m_strRoot, raw);

    // Without it, nothing else changes: a text folder and no folder.
    EXPECT_EQ(ReadCommandLine({"spacewarden", QString::fromStdString(root.Path())}, {}).m_strRoot,
              root.Path());
    EXPECT_EQ(ReadCommandLine({"spacewarden"}, {"spacewarden"}).m_strRoot, "");
    EXPECT_EQ(ReadCommandLine({"spacewarden"}, {"spacewarden"}).m_nExitCode, -1);
}

TEST(CommandLineTest, ReadOnlyTurnsCleanUpOffWithOrWithoutAFolder) {
    const testfs::TempFolder root;
    const QString folder = QString::fromStdString(root.Path());
    const struct {
        QStringList m_vArguments;
        bool m_bReadOnly;
    } cases[] = {
        {{"spacewarden"}, false},
        {{"spacewarden", folder}, false},
        {{"spacewarden", "--read-only"}, true},
        {{"spacewarden", "--read-only", folder}, true},
        {{"spacewarden", folder, "--read-only"}, true},
    };
    for (const auto& c : cases) {
        const CommandLine line = ReadCommandLine(c.m_vArguments, {});
        EXPECT_EQ(line.m_nExitCode, -1) << c.m_vArguments.join(' ').toStdString();
        EXPECT_EQ(line.m_bReadOnly, c.m_bReadOnly) << c.m_vArguments.join(' ').toStdString();
        EXPECT_EQ(line.m_strRoot.empty(), !c.m_vArguments.contains(folder));
    }
}

struct ProgramRun {
    int m_nCode;
    QString m_strOut;
    QString m_strErr;
};

// Runs the program with `arguments` in an environment of only `variables`
// (and a config folder of its own).
ProgramRun RunProgram(const QStringList& arguments, const QStringList& variables) {
    const testfs::TempFolder config;
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(config.Path()));
    for (const QString& variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(SPACEWARDEN_PROGRAM, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLineTest, WithoutADisplayTheProgramSaysSoInOneLine) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows program always has the desktop to open its window on: there is "
                    "no display to be missing";
#endif
    const QStringList ways[] = {
        {},                                     // no DISPLAY at all
        {"DISPLAY=:64999"},                     // a display nobody serves
        {"QT_QPA_PLATFORM=xcb", "DISPLAY="},    // the X11 platform asked for by name
        {"QT_QPA_PLATFORM=wayland-or-nothing"}, // a platform that does not exist
    };
    for (const QStringList& variables : ways) {
        const ProgramRun run = RunProgram({}, variables);
        const QString way = variables.join(' ');
        EXPECT_EQ(run.m_nCode, 1) << way.toStdString(); // not the abort of a failed start
        EXPECT_EQ(run.m_strErr.count('\n'), 1) << run.m_strErr.toStdString();
        EXPECT_TRUE(run.m_strErr.startsWith("spacewarden: ")) << run.m_strErr.toStdString();
        EXPECT_TRUE(run.m_strErr.contains("display")) << run.m_strErr.toStdString();
        EXPECT_TRUE(run.m_strErr.contains("spacewarden-scan")) << run.m_strErr.toStdString();
        EXPECT_TRUE(run.m_strOut.isEmpty()) << way.toStdString();
    }
}

TEST(CommandLineTest, ToolkitOptionsAreLeftAsQtLeavesThem) {
    const struct {
        QStringList m_given;
        QStringList m_kept;
    } cases[] = {
        {{"spacewarden", "-platform", "offscreen", "/x"}, {"spacewarden", "/x"}},
        {{"spacewarden", "--style=Fusion", "-reverse", "--help"}, {"spacewarden", "--help"}},
        {{"spacewarden", "-stylesheet", "a.qss", "--bogus"}, {"spacewarden", "--bogus"}},
        {{"spacewarden", "--", "-platform"}, {"spacewarden", "--", "-platform"}},
        {{"spacewarden", "-plat", "/x"}, {"spacewarden", "-plat", "/x"}}, // not one of Qt's
    };
    for (const auto& test : cases)
        EXPECT_EQ(WithoutToolkitOptions(test.m_given), test.m_kept)
            << test.m_given.join(' ').toStdString();
}

// Help, the version and usage errors are the same with a display and
// without one: only the window needs it.
TEST(CommandLineTest, UsageErrorsAndFoldersThatCannotBeScanned) {
    const testfs::TempFolder root;
    root.File("file");
    const struct {
        QStringList m_arguments;
        int m_nCode;
        const char* m_szSaid; // in stdout for status 0, else in stderr
    } cases[] = {
        {{"--help"}, 0, "[folder]"},
        {{"--version"}, 0, "Spacewarden " SPACEWARDEN_VERSION},
        {{"-platform", "offscreen", "--version"}, 0, "Spacewarden " SPACEWARDEN_VERSION},
        {{"-style=Fusion", "-h"}, 0, "[folder]"},
        {{"--bogus"}, 2, "bogus"},
        {{"/", "/tmp"}, 2, "one folder at most"},
        {{QString::fromStdString(root / "missing")}, 1, "cannot scan"},
        {{QString::fromStdString(root / "file")}, 1, "not a folder"},
        // Names that would retitle a terminal reach it escaped.
        {{QString::fromStdString(root / "gone\x1b]0;T\x07")}, 1, "gone\\x1B]0;T\\x07"},
        // On Windows the message reaches stderr in the ANSI code page, which
        // has the control as one byte.
        {{QString::fromUtf8("--bogus\xc2\x9d"
                            "0;T\x07")},
         2,
#ifdef _WIN32
         "bogus\\x9D0;T"},
#else
         "bogus\\xC2\\x9D0;T"},
#endif
    };
    const QStringList environments[] = {
        {"QT_QPA_PLATFORM=offscreen"},
        {},                                  // no display at all
        {"QT_QPA_PLATFORM=xcb", "DISPLAY="}, // the X11 platform, and no display for it
    };
    for (const QStringList& variables : environments) {
        for (const auto& test : cases) {
            const ProgramRun run = RunProgram(test.m_arguments, variables);
            const std::string name =
                (variables.join(' ') + ": " + test.m_arguments.join(' ')).toStdString();
            EXPECT_EQ(run.m_nCode, test.m_nCode) << name;
            const QString& said = test.m_nCode == 0 ? run.m_strOut : run.m_strErr;
            EXPECT_TRUE(said.contains(test.m_szSaid)) << name << ": " << said.toStdString();
            QString err = run.m_strErr;
#ifdef _WIN32
            err.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // a text stream's line end
#endif
            for (const QChar c : err)
                EXPECT_FALSE((c.unicode() < 0x20 && c != u'\n') ||
                             (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
                    << name << ": raw control " << int{c.unicode()};
        }
    }
}

} // namespace
