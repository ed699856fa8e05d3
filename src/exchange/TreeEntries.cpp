/*
 * Flattens a tree into nested begin, file and end calls on a sink: the pre-order walk gives each
 * node's depth, and a count of open folders turns a drop in depth into the ends that are due.
 */
#include "exchange/TreeEntries.h"

namespace {

FileFigures FiguresOf(const FileRecord& file) {
    FileFigures figures;
    figures.m_nSize = file.m_nSize;
    figures.m_nAllocated = file.m_nUsedSize;
    figures.m_bLinked = file.m_bHardLinked;
    figures.m_nInode = file.GetInode();
    figures.m_nLinks = file.GetLinks();
    figures.m_bSpecial = file.m_bNotRegular;
    figures.m_bSymbolicLink = file.m_nKind == EntryKind::SymbolicLink;
    figures.m_bUnreadable = file.m_bUnreadable;
    figures.m_nMtime = file.m_nMtime;
    return figures;
}

} // namespace

bool SendTreeEntries(const CTree& tree, CEntrySink& sink, const std::function<bool()>& stop) {
    // Folders begun and not ended: the depth below which the next node lies.
    std::int32_t open = 0;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        // A stop returns with the folders begun so far left without their ends.
        if (stop())
            return false;
        const FolderInfo& info = *it.GetData();
        if (it.m_nDepth > open)
            continue; // below a mark, which has nothing below it in a scan
        // With folders at depths 0, 1 and 2 open the count is 3; a next node at depth 1 ends two
        // and leaves the root open.
        for (; open > it.m_nDepth; --open)
            sink.EndFolder();
        // A mark leaves the count as it is, so nodes under it lie deeper than `open` and are
        // skipped.
        if (it.m_nDepth > 0 && !info.IsWalked()) {
            sink.AddUnwalkedFolder(info.GetName(), info.m_nUnwalked, info.GetOtherVolumeDevice());
            continue;
        }
        sink.BeginFolder(
            it.m_nDepth == 0 ? std::string_view(info.m_strName) : info.GetName(),
            {info.GetOwnSize(), info.GetOwnAllocated(), info.m_nDevice, info.m_bIncomplete});
        ++open;
        for (const FileRecord& file : info.GetFiles())
            sink.AddFile(file.GetName(), FiguresOf(file));
    }
    for (; open > 0; --open)
        sink.EndFolder();
    return true;
}
