/*
 * Finds the command line of the default application for a MIME type in the XDG folders.
 * XdgDirsFromEnvironment collects the folders, MimeAppsListPaths turns them into an ordered set of
 * lists, and DefaultApplicationExec walks these, resolves each desktop id to a file and returns
 * the first usable Exec line. Order carries the priority throughout: earlier lists, ids and
 * folders win. Nothing is cached, so each lookup reads the files again.
 */
#include "platform/desktop/MimeApps.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/KeyFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Bounds the names tried for one id: 8 dashes give 2^8 = 256 of them per applications folder.
// Above the limit only the id as written is tried.
constexpr long kMaxNestingDashes = 8;

// An unset variable reads as an empty one, so callers apply the same default to both.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        // Empty parts are dropped: "a;;b;" gives a and b. After the last part, start ends up past
        // the text's size, which stops the loop.
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> ApplicationFolders(const XdgDirs& dirs) {
    std::vector<std::string> folders;
    if (!dirs.m_strDataHome.empty())
        folders.push_back(dirs.m_strDataHome + "/applications");
    for (const std::string& dir : dirs.m_vDataDirs)
        folders.push_back(dir + "/applications");
    return folders;
}

// A desktop file id names a file below an applications folder with "/"
// written as "-": "vendor-app.desktop" may be vendor/app.desktop.
void CollectRelativePaths(const std::string& id, std::size_t from, std::vector<std::string>& out) {
    // Each call records the name as it stands, then turns one dash at or after `from` into "/" and
    // recurses beyond it, so each combination comes up once: "a-b-c" gives a-b-c, a/b-c, a/b/c and
    // a-b/c, in this order.
    out.push_back(id);
    for (std::size_t dash = id.find('-', from); dash != std::string::npos;
         dash = id.find('-', dash + 1)) {
        std::string nested = id;
        nested[dash] = '/';
        CollectRelativePaths(nested, dash + 1, out);
    }
}

std::optional<std::string> FindDesktopFile(const XdgDirs& dirs, const std::string& id) {
    // An id writes its folders with dashes, so a value that holds a slash is not an id.
    if (id.empty() || id.find('/') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> relative;
    // Every dash doubles the candidates; real ids have a handful of dashes.
    if (std::count(id.begin(), id.end(), '-') <= kMaxNestingDashes)
        CollectRelativePaths(id, 0, relative);
    else
        relative.push_back(id);
    // Folders are the outer loop, so a nested spelling in the data home beats the plain name in a
    // later data dir.
    for (const std::string& folder : ApplicationFolders(dirs)) {
        for (const std::string& name : relative) {
            const std::string path = folder + "/" + name;
            if (IsRegularFile(path))
                return path;
        }
    }
    return std::nullopt;
}

// The desktop ids that a list's [Default Applications] gives for a type.
std::vector<std::string> DefaultsInList(const std::string& path, std::string_view mimeType) {
    const auto entries = ReadKeyFileGroup(path, "Default Applications");
    if (!entries)
        return {};
    for (const auto& [key, value] : *entries) {
        // The first line for the type settles it, even if its value is empty. The value may name
        // several ids, tried from left to right.
        if (key == mimeType)
            return SplitList(value, ';');
    }
    return {};
}

} // namespace

XdgDirs XdgDirsFromEnvironment() {
    const std::string home = Env("HOME");
    XdgDirs dirs;
    dirs.m_strConfigHome = Env("XDG_CONFIG_HOME");
    // Without HOME the config home stays empty, and MimeAppsListPaths then skips it instead of
    // looking in the root folder.
    if (dirs.m_strConfigHome.empty() && !home.empty())
        dirs.m_strConfigHome = home + "/.config";
    dirs.m_vConfigDirs = SplitList(Env("XDG_CONFIG_DIRS"), ':');
    // Tests the split list, not the variable, so a value of nothing but colons gets the default
    // too.
    if (dirs.m_vConfigDirs.empty())
        dirs.m_vConfigDirs = {"/etc/xdg"};
    dirs.m_strDataHome = Env("XDG_DATA_HOME");
    if (dirs.m_strDataHome.empty() && !home.empty())
        dirs.m_strDataHome = home + "/.local/share";
    dirs.m_vDataDirs = SplitList(Env("XDG_DATA_DIRS"), ':');
    if (dirs.m_vDataDirs.empty())
        dirs.m_vDataDirs = {"/usr/local/share", "/usr/share"};
    for (std::string desktop : SplitList(Env("XDG_CURRENT_DESKTOP"), ':')) {
        // The lambda takes an unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        dirs.m_vDesktops.push_back(desktop);
    }
    return dirs;
}

std::vector<std::string> MimeAppsListPaths(const XdgDirs& dirs) {
    std::vector<std::string> paths;
    const auto addFolder = [&](const std::string& folder) {
        if (folder.empty())
            return;
        // For the desktops ubuntu and gnome, /etc/xdg gives ubuntu-mimeapps.list,
        // gnome-mimeapps.list and then mimeapps.list.
        for (const std::string& desktop : dirs.m_vDesktops)
            paths.push_back(folder + "/" + desktop + "-mimeapps.list");
        paths.push_back(folder + "/mimeapps.list");
    };
    addFolder(dirs.m_strConfigHome);
    for (const std::string& dir : dirs.m_vConfigDirs)
        addFolder(dir);
    if (!dirs.m_strDataHome.empty())
        addFolder(dirs.m_strDataHome + "/applications");
    for (const std::string& dir : dirs.m_vDataDirs)
        addFolder(dir + "/applications");
    return paths;
}

std::optional<std::string> DefaultApplicationExec(const XdgDirs& dirs, std::string_view mimeType) {
    for (const std::string& list : MimeAppsListPaths(dirs)) {
        for (const std::string& id : DefaultsInList(list, mimeType)) {
            const std::optional<std::string> path = FindDesktopFile(dirs, id);
            if (!path)
                continue;
            const std::optional<DesktopEntry> entry = ReadDesktopEntry(*path);
            // A hidden entry, or one without an Exec line, is passed over like an application that
            // is not installed: the next id is tried, then the next list.
            if (entry && !entry->m_bHidden && !entry->m_strExec.empty())
                return entry->m_strExec;
        }
    }
    return std::nullopt;
}
