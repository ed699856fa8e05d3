/*
 * Reads the Exec line of a desktop entry and turns it into the argument list that opens one
 * target. ReadDesktopEntry undoes the key-file escapes; BrowserCommand then cuts the line at a
 * placeholder, splits it by the quoting rules, drops leftover field codes and appends the target.
 * The target joins after the split, so spaces or quotes in it are never interpreted.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/desktop/KeyFile.h"

namespace {

// The key-file level escapes of a string value: \s \n \t \r \\.
std::string UnescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not an escape of this level: the quoting rules see it
            out += '\\';
            out += value[i];
            break;
        }
    }
    return out;
}

// Matches a whole argument such as %i; "%%" is a literal percent sign, and a code inside a longer
// argument is left alone.
bool IsFieldCode(std::string_view arg) {
    return arg.size() == 2 && arg[0] == '%' && arg[1] != '%';
}

std::string ReplacePercentPairs(const std::string& arg) {
    std::string out;
    out.reserve(arg.size());
    for (std::size_t i = 0; i < arg.size(); ++i) {
        out += arg[i];
        // Skips the second sign of a pair, so "100%%" gives "100%" while a lone % stays.
        if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%')
            ++i;
    }
    return out;
}

constexpr std::string_view kPlaceholders[] = {"%u", "%U", "%f", "%F"};

std::size_t FindEarliest(std::string_view exec, bool quoted) {
    std::size_t best = std::string_view::npos;
    for (std::string_view code : kPlaceholders) {
        const std::string needle = quoted ? "\"" + std::string(code) + "\"" : std::string(code);
        const std::size_t at = exec.find(needle);
        // npos is the largest size_t, so a code that is not found never wins, and the result stays
        // npos when none is.
        if (at < best)
            best = at;
    }
    return best;
}

} // namespace

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path) {
    const auto entries = ReadKeyFileGroup(path, "Desktop Entry");
    if (!entries)
        return std::nullopt;
    DesktopEntry entry;
    // Entries come in file order, so the last of several Exec lines counts.
    for (const auto& [key, value] : *entries) {
        if (key == "Exec")
            entry.m_strExec = UnescapeValue(value);
        else if (key == "Hidden")
            entry.m_bHidden = value == "true";
    }
    return entry;
}

std::string CutAtPlaceholder(std::string_view exec) {
    // The quoted form is tried first so that the cut falls before the opening quote: app "%u"
    // leaves just app. Cutting at the bare %u would leave a quote open, and SplitExecLine would
    // refuse the line. With no placeholder, npos keeps the whole line.
    std::size_t at = FindEarliest(exec, true);
    if (at == std::string_view::npos)
        at = FindEarliest(exec, false);
    return std::string(exec.substr(0, at));
}

std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // Inside quotes a backslash takes the next character as it is, so \" does not end
                // the quoted part. Outside quotes a backslash is an ordinary character.
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg)
                args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = true;
            // Set at the opening quote already, so that "" yields an empty argument instead of
            // none.
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args.push_back(std::move(current));
    return args;
}

std::optional<std::vector<std::string>> BrowserCommand(std::string_view exec,
                                                       const std::string& target) {
    std::optional<std::vector<std::string>> split = SplitExecLine(CutAtPlaceholder(exec));
    if (!split)
        return std::nullopt;
    std::vector<std::string> command;
    for (const std::string& arg : *split) {
        if (!IsFieldCode(arg))
            command.push_back(ReplacePercentPairs(arg));
    }
    // Without a program name the target would become argv[0] and be run itself.
    if (command.empty())
        return std::nullopt;
    command.push_back(target);
    return command;
}
