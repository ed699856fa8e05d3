#pragma once

#include "model/Arena.h"
#include "model/FileRecord.h"
#include "platform/fs/FileSystem.h"

#include <cstdint>
#include <span>
#include <string_view>

// A listing's files as the tree keeps them: one piece of `arena` holds the
// records and their names (`fileNames`: each NUL-ended, in the files'
// order). A file with several links starts as not counted; the walk marks
// the one entry whose sizes it counts. Null for a folder without files.
FileRecord* KeepFiles(CArena& arena, std::span<const FileFigures> files,
                      std::string_view fileNames);

// The newest of a folder's own modification time and its files'.
std::int64_t NewestChange(std::int64_t folderMtime, std::span<const FileFigures> files);
