/*
 * Turns the program's arguments into either a folder to scan or a status to exit with. One
 * function filters out the toolkit's options and another parses what is left; they do not call
 * each other, so a caller that has toolkit options in its list runs the filter first. The parsing
 * step matches the folder's decoded text to the raw arguments to get its exact bytes back, then
 * has them resolved to a canonical path. Failures are printed here and come back as a status, and
 * nothing in this code ends the process.
 */
#include "app/CommandLine.h"

#include "views/NameText.h"
#include "views/TextEscapes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The options of QGuiApplication and QApplication (and of their X11
// platform), with whether they take a value as the next argument.
struct ToolkitOption {
    // Without dashes, because the filter strips one or two of them before it compares.
    const char* m_pszName;
    bool m_bTakesValue;
};

// The flag has to be right for each name: a wrong true would swallow the argument that follows,
// such as the folder, and a wrong false would leave the value behind to be read as a folder.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"session", true},
    {"display", true},         {"geometry", true},
    {"style", true},           {"stylesheet", true},
    {"title", true},           {"name", true},
    {"visual", true},          {"ncols", true},
    {"cmap", false},           {"im", true},
    {"inputstyle", true},      {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},
};

// Uses fputs and no format string, so a percent sign in the text is printed as it is.
void PrintTo(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

// For example, `app -platform offscreen -style=x /data` becomes `app /data`: the first option
// drops the argument after it, the second carries its value within itself.
QStringList WithoutToolkitOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        if (at == 0 || argument == QLatin1String("--") || !argument.startsWith('-')) {
            if (argument == QLatin1String("--")) {
                // The marker stays in the list, because the parser needs it too to take the
                // arguments after it as names, even those that start with a dash.
                kept.append(arguments.mid(at));
                break;
            }
            kept.append(argument);
            continue;
        }
        // Qt reads both -name and --name, and -name=value.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf('=');
        const bool hasValue = equals >= 0;
        if (hasValue)
            name.truncate(equals);
        const ToolkitOption* option = nullptr;
        for (const ToolkitOption& candidate : kToolkitOptions)
            if (name == QLatin1String(candidate.m_pszName))
                option = &candidate;
        // Options unknown to the table, such as --read-only or a mistyped one, are left for the
        // parser to accept or report. A lone dash has an empty name and ends up here as well.
        if (option == nullptr) {
            kept.append(argument);
            continue;
        }
        if (option->m_bTakesValue && !hasValue)
            ++at; // its value
    }
    return kept;
}

bool ResolveRoot(const std::string& argument, std::string& root, std::string& error) {
    std::error_code code;
    // As UTF-8 (on Linux the bytes as they are), never the ANSI code page.
    const std::filesystem::path resolved =
        std::filesystem::canonical(std::u8string(argument.begin(), argument.end()), code);
    // A path that does not exist already fails here, since canonical resolves only existing ones.
    if (code) {
        error = code.message();
        return false;
    }
    if (!std::filesystem::is_directory(resolved, code)) {
        // The code is set when the check itself failed; without it the path exists but is
        // something else, such as a regular file.
        error = code ? code.message() : "not a folder";
        return false;
    }
    const std::u8string text = resolved.u8string();
    // `root` is written only on success, so a caller's value survives a failure.
    root.assign(text.begin(), text.end());
    return true;
}

CommandLine ReadCommandLine(const QStringList& arguments, const std::vector<std::string>& raw) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine", "Shows which folders take the space on a drive. "
                                                   "Without a folder it asks for a drive."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption readOnly(
        QStringLiteral("read-only"),
        QCoreApplication::translate("CommandLine",
                                    "Turn Move to Trash and Delete Permanently off."));
    parser.addOption(readOnly);
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QCoreApplication::translate("CommandLine", "The folder to scan."),
                                 QStringLiteral("[folder]"));

    CommandLine line;
    // parse() only reports, whereas process() would print and exit by itself, which would take the
    // status out of this function's hands.
    if (!parser.parse(arguments)) {
        // The error quotes the argument, which may hold any byte.
        std::fprintf(stderr, "spacewarden: %s\n",
                     EscapeForTerminal(parser.errorText().toLocal8Bit().toStdString()).c_str());
        line.m_nExitCode = 2;
        return line;
    }
    // Help is tested before the version, so it wins when both are given, and both come before the
    // folder, which is then not looked at.
    if (parser.isSet(help)) {
        PrintTo(stdout, parser.helpText());
        line.m_nExitCode = 0;
        return line;
    }
    if (parser.isSet(version)) {
        PrintTo(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                      QCoreApplication::applicationVersion()));
        line.m_nExitCode = 0;
        return line;
    }
    line.m_bReadOnly = parser.isSet(readOnly);
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1) {
        PrintTo(stderr,
                QStringLiteral("spacewarden: one folder at most, %1 given\n").arg(folders.size()));
        line.m_nExitCode = 2;
        return line;
    }
    // No folder is a valid request: the root stays empty and the exit code stays -1.
    if (folders.isEmpty())
        return line;
    // The bytes of the name as given: text decoding loses bytes that are not
    // valid in the locale's encoding, and the file system has only bytes.
    std::string argument = NameOfText(folders.front());
    // Starts at 1 to pass over the program's name. A name with a byte that is invalid in the
    // locale decodes to a replacement character, yet the raw argument decodes to the same text, so
    // the two match and the original bytes are used. If nothing matches, the name converted back
    // from text remains.
    for (std::size_t at = 1; at < raw.size(); ++at) {
        if (QString::fromLocal8Bit(raw[at].c_str()) == folders.front()) {
            argument = raw[at];
            break;
        }
    }
    std::string error;
    if (!ResolveRoot(argument, line.m_strRoot, error)) {
        std::fprintf(stderr, "spacewarden: cannot scan %s: %s\n",
                     EscapeForTerminal(argument).c_str(), error.c_str());
        line.m_nExitCode = 1;
    }
    return line;
}
