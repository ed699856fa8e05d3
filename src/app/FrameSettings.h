#pragma once

#include "model/SortKey.h"
#include "views/FolderView.h"

#include <QList>
#include <QRect>
#include <QString>

// What the main window keeps between runs. Every member has the value of a
// first start; a value that is missing, damaged or of another program's
// making stays at that default.
struct FrameSettings {
    QRect m_rcPlace; // the window's normal place and size; null: not known
    bool m_bMaximized = false;
    QList<int> m_vTreeColumnWidths; // the tree list's columns; empty: not known
    QList<int> m_vListColumnWidths; // the sorted list's columns; empty: not known
    ViewMode m_nViewMode = VIEW_SORTED_TREE;
    SortKey m_nSortKey = SORT_SIZE;
    bool m_bLowerFirst = false;
    bool m_bToolBar = true;
    bool m_bStatusBar = true;
    bool m_bTreemap = true;   // the treemap pane beside the folder view
    bool m_bFilesPane = true; // the files pane under the folder view
    bool m_bReadOnly = false; // clean-up (trash, delete) turned off
    int m_nScanThreads = 0;   // workers of a scan; 0: one per core (DefaultScanThreads)
};

// Where the settings are kept, as a user would look for them. On Linux the
// file Spacewarden.conf in the organisation's folder of the user's config
// folder ($XDG_CONFIG_HOME, else ~/.config), read from the environment on
// every call; on Windows the registry key
// HKEY_CURRENT_USER\Software\<organisation>\<application name>.
QString FrameSettingsPlace();

// The stored settings; the defaults for anything that cannot be used. A file
// that does not read as ours gives the defaults as a whole (and a line on
// stderr); a path that is not a regular file (a folder, a FIFO, a device) or
// is far too big for a settings file is not read at all. In the registry,
// each value that cannot be used gives its default.
FrameSettings LoadFrameSettings();

// Writes the settings so that they replace all that was stored before; false
// (and a line on stderr) when they cannot be written. On Linux they go to a
// new file that then replaces the old one, never through a path that is not
// a regular file.
bool SaveFrameSettings(const FrameSettings& settings);
