#pragma once

#include "model/Tree.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Outcome of reading an export: on failure, what was wrong and the byte
// offset in the input where it was found.
struct ImportResult {
    bool m_bOk = false;
    std::string m_strError;
    std::uint64_t m_nOffset = 0;
};

// Reads a file in ncdu's JSON export format (version 1.x, as ncdu, gdu and
// this program write it) into an empty tree, through the tree builder, so
// the figures are those a scan gives: used sizes from the disk usage
// ("dsize"), lengths from "asize", a file with several hard links counted
// once, at its first entry in the scan's order (folders in pre-order, a
// folder's files before its subfolders), wherever it appears in the file.
// Files written by gdu mark only the later entries of a hard-linked file (the
// first one has no inode), so there the unmarked entry is the one counted.
// Folders' own sizes are not counted, as the scan does not count them, but
// kept with the files (when they are kept), as are the marks, the devices
// and the hard-link figures the format holds, so that an export of the tree
// writes what was read. A folder marked excluded (another volume, a kernel
// file system), or with a read error and no entries, is a subfolder that was
// not walked: a node with the mark (another volume, or could not be read)
// and no figures; a read error on a folder with entries marks a listing
// that failed part-way. Files keep their kind ("notreg", or a "mode" that is
// not a regular file), their read error and "mtime" when the file has them.
//
// The input is parsed as a stream (nlohmann-json's SAX interface; simdjson
// would need the whole document in memory): memory is the tree plus the
// hard-linked files and a small record per folder open in the document,
// never the document. Damaged or hostile input (not this format, a number beyond 64
// bits, a text over 64 KiB, folders nested deeper than `maxDepth`, a
// truncated file) ends the read with an error and an empty tree. Names are
// raw bytes: invalid UTF-8 in them is kept byte for byte, as ncdu writes such
// names.
class CNcduReader {
public:
    // The scan has no depth limit; this one is far beyond any tree a scan
    // holds in memory (a chain of folders this deep takes some 7 GB to scan)
    // and keeps a hostile file's depth well within the views' levels.
    static constexpr std::size_t kMaxDepth = std::size_t{1} << 24;
    static constexpr std::size_t kMaxText = 65536;

    // `in` is borrowed and read to the end of the document.
    // The folders' files are kept in the tree when `keepFiles`.
    static ImportResult Read(std::FILE* in, CSortableTree& tree, bool keepFiles = true,
                             std::size_t maxDepth = kMaxDepth);
};
