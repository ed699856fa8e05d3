#pragma once

#include "model/Arena.h"
#include "model/FileRecord.h"
#include "platform/fs/FileSystem.h"

#include <cstdint>
#include <span>
#include <string_view>

struct FolderEntry;

// A listing's files as the tree keeps them: one piece of `arena` holds the
// folder's own entry (`own`: its length and space, KeptFolderEntry), the
// records and their names (`fileNames`: each NUL-ended, in the files'
// order), each hard-linked file's inode and link count after its name's
// NUL. A file with several links starts as not counted; the walk marks the
// one entry whose sizes it counts. Returns the first record (the place of
// records that a folder without files does not have).
FileRecord* KeepFiles(CArena& arena, const FolderEntry& own, std::span<const FileFigures> files,
                      std::string_view fileNames);
// What a subfolder on another volume keeps: that volume's `device`
// (KeptVolumeMark), before an empty run of records.
FileRecord* KeepVolumeMark(CArena& arena, std::uint64_t device);

// The newest of a folder's own modification time and its files'.
std::int64_t NewestChange(std::int64_t folderMtime, std::span<const FileFigures> files);
