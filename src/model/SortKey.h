#pragma once

// What folders are ordered by: a statistic, largest first, or the name. A
// plain enum on purpose: values outside 0..7 reach the sort functions and are
// ignored there.
enum SortKey {
    SORT_SUBFOLDERS = 0,
    SORT_FILES = 1,
    SORT_SIZE = 2,
    SORT_USED_SIZE = 3,
    SORT_FILES_SIZE = 4,
    SORT_FILES_USED_SIZE = 5,
    SORT_LAST_CHANGE = 6, // the newest first
    SORT_NAME = 7,        // ascending unless asked otherwise (SortByName)
};
