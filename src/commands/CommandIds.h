#pragma once

// Command identifiers. Menu items, toolbar buttons and update handlers name
// commands by these numbers; the frame routes each one to the view, then to
// itself, then to the application object.
enum CommandId : unsigned {
    ID_FILE_OPEN = 57601,
    ID_FILE_OPEN_FOLDER = 32795,        // any folder, chosen in a folder dialog
    ID_FILE_RESCAN = 32796,             // the current root again
    ID_FILE_OPEN_SCAN = 32797,          // a scan saved in a file (ncdu's export format)
    ID_FILE_SAVE_SCAN = 32798,          // the shown tree written into such a file
    ID_EDIT_MOVE_TO_TRASH = 32800,      // the selected folders (or files) to the trash
    ID_EDIT_DELETE_PERMANENTLY = 32801, // the same, for good
    ID_EDIT_READ_ONLY = 32802,          // turns the two off (kept in the settings)
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_TREE = 32771,
    ID_VIEW_SORTED_TREE = 32773,
    ID_VIEW_SORTED_LIST = 32779,
    ID_SORT_SIZE = 32781,
    ID_SORT_USED_SIZE = 32782,
    ID_SORT_FILES_SIZE = 32783,
    ID_SORT_FILES_USED_SIZE = 32784,
    ID_SORT_SUBFOLDERS = 32785,
    ID_SORT_FILES = 32786,
    ID_SORT_LOWER_FIRST = 32787,
    ID_SORT_LAST_CHANGE = 32788,
    ID_VIEW_REFRESH = 34000,
    ID_VIEW_TREEMAP = 34010,       // show or hide the treemap pane
    ID_VIEW_ZOOM_IN = 34011,       // the treemap shows the selected folder alone
    ID_VIEW_ZOOM_OUT = 34012,      // the treemap shows the parent of what it shows
    ID_VIEW_ZOOM_ROOT = 34013,     // the treemap shows the whole tree again
    ID_VIEW_FILES_PANE = 34020,    // show or hide the files of the selected folder
    ID_VIEW_LARGEST_FILES = 34021, // the largest files of the scan, in a window of their own
    ID_VIEW_FILE_TYPES = 34022,    // the figures of each file extension, in a window of their own
                                   // show or hide the files of the selected folder
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};
