#pragma once

#include "model/FolderInfo.h"

#include <cstdint>
#include <string>

class CSortableTree;

// Why a folder is in the tree but was not walked, as its tool tip and the
// tool's messages say it: "could not be read: permission denied", "another
// volume: not scanned", "a folder above it again (a loop): not scanned",
// "changed during the scan"; empty for a walked folder.
std::string UnwalkedText(const FolderInfo& folder);

// Whether the folder counts among those that "could not be read": it could
// not be listed, or changed between its listing and its walk. Folders on
// another volume were left alone on purpose.
bool IsUnread(const FolderInfo& folder);

// The folders of a tree that could not be read.
std::uint64_t CountUnreadFolders(const CSortableTree& tree);

// "1 folder could not be read", "12 folders could not be read", with the
// digits grouped by `separator`.
std::string UnreadFoldersText(std::uint64_t count, std::string_view separator = {});
