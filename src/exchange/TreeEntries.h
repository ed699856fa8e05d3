#pragma once

#include "model/Tree.h"
#include "scan/EntrySink.h"

#include <functional>

// Hands a tree to an entry sink as the walk that made it would have: a
// folder (the root by its path), its files in listing order, then its
// subfolders in listing order, each walked one in pre-order and each that was
// not walked as a mark, then the folder's end. A tree scanned with its files
// kept, or read from a scan file the same way, thus writes the export that
// the walk would have written of the same folders. The child lists keep the
// order of insertion whatever the views' sorting does, and each step of the
// pre-order iterator holds the model's lock, as every reader's does.
//
// `stop` is asked before each folder; true ends the entries there (a
// cancel, or a sink that cannot take more), and the result is false.
bool SendTreeEntries(const CTree& tree, CEntrySink& sink, const std::function<bool()>& stop);
