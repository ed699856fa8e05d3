#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The XDG base folders that the MIME application database is looked up in.
struct XdgDirs {
    std::string m_strConfigHome;
    std::vector<std::string> m_vConfigDirs;
    std::string m_strDataHome;
    std::vector<std::string> m_vDataDirs;
    std::vector<std::string> m_vDesktops; // XDG_CURRENT_DESKTOP, lower case
};

// XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS and
// XDG_CURRENT_DESKTOP, with the documented defaults for unset or empty ones.
XdgDirs XdgDirsFromEnvironment();

// Every mimeapps.list that may hold the user's choices, most important first:
// for the config home, the config dirs, the data home's and the data dirs'
// applications folders in turn, the desktop-specific lists before the plain one.
std::vector<std::string> MimeAppsListPaths(const XdgDirs& dirs);

// The Exec line of the default application for `mimeType`: the first
// installed, visible entry of [Default Applications] in the first list that
// names one. Empty when no list names an installed application.
std::optional<std::string> DefaultApplicationExec(const XdgDirs& dirs, std::string_view mimeType);
