#pragma once

#include "views/TreemapLayout.h"

// The treemap's view of the model: a folder holds its subfolders (in the
// order of the scan, from the child lists, which sorting leaves alone) and
// its file records. A file counts with its used size, a hard-linked file's
// later names with none, as in the folders' figures; a folder whose files
// were not kept offers their used size as one grey remainder. A folder that
// was not walked has no figures and so no area.
class CModelTreemapInput : public CTreemapInput {
public:
    void AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const override;
    // By the name's extension; a link or another entry that is not a regular
    // file is "other" whatever its name.
    FileGroup GroupOfFile(const CTreeNode& folder, std::uint32_t index) const override;
    std::string_view FileName(const CTreeNode& folder, std::uint32_t index) const override;
};
