/*
 * Holds the commands' texts, icons, keyboard shortcuts and toolbar order as constant tables,
 * joined only by the command id. The lookups walk a table from the front and return the first
 * match, so a second entry with the same id would never be found. What they return points into
 * static data that callers neither own nor free and that stays valid for the whole run. The array
 * sizes are written out and have to change with the entries: one entry too many does not compile,
 * while one too few leaves a zeroed element at the end.
 */
#include "app/Commands.h"

#include "commands/CommandIds.h"

#include <algorithm>
#include <array>

namespace {

// The prompts and tips are the program's own texts, kept exactly as shipped.
constexpr std::array<CommandText, 30> kCommands{{
    {ID_FILE_OPEN, "Open Drive...", "Open Drive", "Open Drive", ":/spacewarden/open.xpm"},
    {ID_FILE_OPEN_FOLDER, "Open &Folder...", "Choose a folder and check the size of its folders",
     "Open Folder", nullptr},
    {ID_FILE_RESCAN, "&Rescan", "Check the shown folder again", "Rescan", nullptr},
    {ID_FILE_OPEN_SCAN, "Open Sc&an File...",
     "Show a scan saved in a file (by this program, spacewarden-scan, ncdu or gdu)",
     "Open Scan File", nullptr},
    {ID_FILE_SAVE_SCAN, "&Save Scan...",
     "Save the shown scan into a file that this program, ncdu and gdu open", "Save Scan", nullptr},
    {ID_EDIT_MOVE_TO_TRASH, "Move to &Trash", "Move the selected folders to the trash",
     "Move to Trash", nullptr},
    {ID_EDIT_DELETE_PERMANENTLY, "&Delete Permanently",
     "Delete the selected folders for good, without the trash", "Delete Permanently", nullptr},
    {ID_EDIT_READ_ONLY, "&Read-Only", "Turn moving to the trash and deleting off or on",
     "Read-Only", nullptr},
    {ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents", "Exit", nullptr},
    {ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar", nullptr},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar", "Toggle StatusBar", nullptr},
    {ID_VIEW_TREE, "As a &tree", "View te contents as a tree", "View as a tree",
     ":/spacewarden/tree.xpm"},
    {ID_VIEW_SORTED_TREE, "As a sorted tree", "View the contents as a sorted tree",
     "View as a sorted tree", ":/spacewarden/sorted_tree.xpm"},
    {ID_VIEW_SORTED_LIST, "As a sorted list", "View the contents as a sorted list",
     "View as sorted list", ":/spacewarden/sorted_list.xpm"},
    {ID_SORT_SUBFOLDERS, "By subfolders", "Sort by subfolders", "sort by subfolders",
     ":/spacewarden/sort_subfolders.xpm"},
    {ID_SORT_FILES, "By files", "Sort by files", "Sort by files", ":/spacewarden/sort_files.xpm"},
    {ID_SORT_SIZE, "By size", "Sort by folder size", "Sort by folder size",
     ":/spacewarden/sort_size.xpm"},
    {ID_SORT_USED_SIZE, "By used size", "Sort by folder used size", "Sort by folder used size",
     ":/spacewarden/sort_used_size.xpm"},
    {ID_SORT_FILES_SIZE, "By files size", "Sort by files size", "Sort by files size",
     ":/spacewarden/sort_files_size.xpm"},
    {ID_SORT_FILES_USED_SIZE, "By files used size", "Sort by files used size",
     "Sort by files used size", ":/spacewarden/sort_files_used_size.xpm"},
    {ID_SORT_LAST_CHANGE, "By last change", "Sort by the newest change at or below each folder",
     "Sort by last change", nullptr},
    {ID_SORT_LOWER_FIRST, "Lower folders first", "Show folders with less level of subfolders first",
     "Show folders with less level of subfolders first", ":/spacewarden/lower_first.xpm"},
    {ID_VIEW_FILES_PANE, "&Files Pane", "Show or hide the files of the selected folder",
     "Files Pane", nullptr},
    {ID_VIEW_LARGEST_FILES, "&Largest Files...", "Show the largest files of the scan",
     "Largest Files", ":/spacewarden/largest_files.xpm"},
    {ID_VIEW_FILE_TYPES, "File T&ypes...", "Show how much space each kind of file takes",
     "File Types", nullptr},
    {ID_VIEW_TREEMAP, "Tree&map", "Show or hide the treemap of the files", "Treemap", nullptr},
    {ID_VIEW_ZOOM_IN, "Zoom &In", "Show the selected folder alone in the treemap", "Zoom In",
     nullptr},
    {ID_VIEW_ZOOM_OUT, "Zoom &Out", "Show the folder around the shown one in the treemap",
     "Zoom Out", nullptr},
    {ID_VIEW_ZOOM_ROOT, "Zoom to &Root", "Show the whole scan in the treemap", "Zoom to Root",
     nullptr},
    {ID_APP_ABOUT, "&About Spacewarden...", "Display program information and version number",
     "About", nullptr},
}};

// Kept apart from the texts because few commands have a key; a command without one simply has no
// entry here.
struct CommandShortcut {
    unsigned m_nID;
    // The key as text, with modifiers joined by a plus sign, so that the table can be built at
    // compile time without a toolkit type.
    const char* m_szKey;
};

// Two entries must not share a key, or it would no longer name a single command. Del and Shift+Del
// differ only by the modifier, and they separate moving to the trash from deleting for good.
constexpr std::array<CommandShortcut, 6> kShortcuts{{
    {ID_FILE_OPEN, "Ctrl+O"},
    {ID_FILE_RESCAN, "F5"},
    {ID_VIEW_TREEMAP, "F9"},
    {ID_EDIT_MOVE_TO_TRASH, "Del"},
    {ID_EDIT_DELETE_PERMANENTLY, "Shift+Del"},
    {ID_APP_EXIT, "Ctrl+Q"},
}};

// The order here is the order in which the ids are handed out. The four zeros are not commands;
// they part the twelve ids into groups of 1, 3, 6, 1 and 1. Each of the twelve has an icon path in
// kCommands, while many other commands have a null there, so an id added here calls for an icon
// there too. A size larger than the list would add a further zero at the end.
constexpr std::array<unsigned, 16> kToolBarItems{ID_FILE_OPEN,
                                                 0,
                                                 ID_VIEW_TREE,
                                                 ID_VIEW_SORTED_TREE,
                                                 ID_VIEW_SORTED_LIST,
                                                 0,
                                                 ID_SORT_SUBFOLDERS,
                                                 ID_SORT_FILES,
                                                 ID_SORT_SIZE,
                                                 ID_SORT_USED_SIZE,
                                                 ID_SORT_FILES_SIZE,
                                                 ID_SORT_FILES_USED_SIZE,
                                                 0,
                                                 ID_SORT_LOWER_FIRST,
                                                 0,
                                                 ID_VIEW_LARGEST_FILES};

} // namespace

// An id without an entry gives null, so the result has to be checked before its texts are read.
// That matters when going through the toolbar's items, where a zero has to be told apart from a
// command before it is looked up.
const CommandText* FindCommandText(unsigned id) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [id](const CommandText& text) { return text.m_nID == id; });
    // The iterator is dereferenced and its address taken to get a plain pointer to the table's own
    // element, not to a copy. The test against end() has to come first, as end() must not be
    // dereferenced.
    return found != kCommands.end() ? &*found : nullptr;
}

// For ID_FILE_RESCAN the second entry matches and the result is "F5". ID_VIEW_TREE matches none of
// the six and ends at the null below.
const char* FindCommandShortcut(unsigned id) {
    for (const CommandShortcut& shortcut : kShortcuts)
        if (shortcut.m_nID == id)
            return shortcut.m_szKey;
    // Null covers both a command that has no key and an id that is no command at all;
    // FindCommandText can tell the two apart.
    return nullptr;
}

// A view of the static array and not a copy, so it can be kept as long as the program runs. Its
// length of 16 counts the zeros as well, which makes it larger than the number of buttons.
std::span<const unsigned> ToolBarItems() {
    return kToolBarItems;
}
