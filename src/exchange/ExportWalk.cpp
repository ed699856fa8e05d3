/*
 * Drives a depth-first walk with an explicit stack of frames instead of recursion, reporting
 * entries to the sink as it goes. Run opens the root and then loops: while the top frame has
 * subfolders left, WalkNextChild takes one and may push a frame through Enter, otherwise the frame
 * is popped and its end reported. Subfolder records and names live in two shared arrays that grow
 * and shrink with the stack, so a frame holds offsets into them rather than pointers. A frame
 * whose descriptor was released keeps its device and inode, which Reopen and IsAncestor rely on.
 */
#include "exchange/ExportWalk.h"

#include <string_view>

namespace {

// Stands for the root in place of a name offset.
constexpr std::size_t kRootName = static_cast<std::size_t>(-1);

} // namespace

bool CExportWalk::Run(const std::string& root, CEntrySink& sink) {
    m_strRoot = root;
    m_nOpenLimit = m_Reader.GetOpenLimit();
    m_vFrames.clear();
    m_vChildren.clear();
    m_strNames.clear();
    m_nOpen = 0;

    const int folder = m_Reader.OpenFolder(root);
    if (folder == CEntryReader::NO_FOLDER)
        return false;
    EntryStatus status;
    if (!m_Reader.GetStatus(folder, status)) {
        m_Reader.CloseFolder(folder);
        return false;
    }
    ++m_nOpen;
    m_nRootDevice = status.m_nDevice;
    Enter(folder, status, kRootName, sink);

    while (!m_vFrames.empty()) {
        Frame& top = m_vFrames.back();
        if (top.m_nNextChild < top.m_nEndChild) {
            WalkNextChild(sink);
            continue;
        }
        Release(top);
        // Cuts both arrays back to where this folder's listing began. Its own name lies before
        // that point, among its parent's names, so it survives for the siblings still to come.
        m_vChildren.resize(top.m_nFirstChild);
        m_strNames.resize(top.m_nNamesBegin);
        m_vFrames.pop_back();
        sink.EndFolder();
    }
    return true;
}

// Lists an open folder, hands it and its files to the sink, and keeps it on
// the stack when it has subfolders to walk.
void CExportWalk::Enter(int folder, const EntryStatus& status, std::size_t ownName,
                        CEntrySink& sink) {
    // One file list serves all folders, which works because Enter delivers the files before any
    // subfolder is entered.
    m_vFiles.clear();
    const std::size_t namesBegin = m_strNames.size();
    m_strFileNames.clear();
    const std::size_t firstChild = m_vChildren.size();
    const bool listed = m_Reader.ReadFolder(
        folder, [this](std::string_view entry, const EntryStatus& entryStatus, bool known) {
            if (entryStatus.m_nKind == EntryStatus::Folder) {
                // The offset is taken before the name is appended: in an empty array, subfolders
                // "a" and "bc" get offsets 0 and 2, the NUL taking one byte each.
                m_vChildren.push_back({m_strNames.size(), entryStatus, known});
                m_strNames.append(entry);
                m_strNames += '\0';
            } else {
                m_vFiles.push_back({m_strFileNames.size(), entry.size(), entryStatus, known});
                m_strFileNames.append(entry);
            }
        });

    // The listing may have moved the names: the own name is taken after it.
    sink.BeginFolder(ownName == kRootName ? std::string_view(m_strRoot)
                                          : std::string_view(m_strNames.data() + ownName),
                     status, !listed);
    for (const File& file : m_vFiles)
        sink.AddFile(std::string_view(m_strFileNames).substr(file.m_nName, file.m_nLength),
                     file.m_Status, file.m_bStatusKnown);

    Frame frame{folder,     status.m_nDevice, status.m_nInode,    ownName,
                namesBegin, firstChild,       m_vChildren.size(), firstChild};
    // A folder without subfolders needs its descriptor no more, but its frame is still pushed so
    // that Run reports its end.
    if (frame.m_nFirstChild == frame.m_nEndChild)
        Release(frame);
    m_vFrames.push_back(frame);
}

void CExportWalk::WalkNextChild(CEntrySink& sink) {
    const std::size_t index = m_vFrames.size() - 1;
    Frame& top = m_vFrames[index];
    const Child child = m_vChildren[top.m_nNextChild++];
    // Points into m_strNames, which Enter may move by appending; that is why Enter gets the offset
    // instead.
    const char* name = m_strNames.data() + child.m_nName;
    const bool last = top.m_nNextChild == top.m_nEndChild;

    if (child.m_bStatusKnown &&
        (child.m_Status.m_nDevice != m_nRootDevice || IsAncestor(child.m_Status))) {
        sink.AddExcludedFolder(name, child.m_Status);
        if (last)
            Release(top);
        return;
    }

    const int parent = Reopen(index);
    const int folder = parent == CEntryReader::NO_FOLDER ? CEntryReader::NO_FOLDER
                                                         : m_Reader.OpenSubfolder(parent, name);
    // The parent is released only after the subfolder is open, since the subfolder is opened
    // relative to it. With a limit of 2 and root and parent open, the subfolder is briefly a third
    // descriptor, then the parent's release and the count below bring m_nOpen back to 2.
    if (last || m_nOpen >= m_nOpenLimit)
        Release(m_vFrames[index]);
    EntryStatus status = child.m_Status;
    // The folder opened must be the one listed: a swap in between, or a
    // status that could not be read before, is checked here.
    if (folder != CEntryReader::NO_FOLDER &&
        (!m_Reader.GetStatus(folder, status) || status.m_nKind != EntryStatus::Folder ||
         (child.m_bStatusKnown && (status.m_nDevice != child.m_Status.m_nDevice ||
                                   status.m_nInode != child.m_Status.m_nInode)))) {
        m_Reader.CloseFolder(folder);
        sink.BeginFolder(name, child.m_Status, true);
        sink.EndFolder();
        return;
    }
    if (folder == CEntryReader::NO_FOLDER) {
        sink.BeginFolder(name, child.m_Status, true);
        sink.EndFolder();
        return;
    }
    // Matters for a child whose status was unknown when listed; one with a known status passed
    // this test before it was opened.
    if (status.m_nDevice != m_nRootDevice || IsAncestor(status)) {
        m_Reader.CloseFolder(folder);
        sink.AddExcludedFolder(name, status);
        return;
    }
    ++m_nOpen;
    Enter(folder, status, child.m_nName, sink);
}

// The descriptor of frame `index`, opened again when it was released.
int CExportWalk::Reopen(std::size_t index) {
    if (m_vFrames[index].m_nFolder != CEntryReader::NO_FOLDER)
        return m_vFrames[index].m_nFolder;
    // Climbs to the topmost of the consecutive released frames, so reopening starts from an open
    // ancestor, or from the root path when there is none.
    std::size_t first = index;
    while (first > 0 && m_vFrames[first - 1].m_nFolder == CEntryReader::NO_FOLDER)
        --first;
    int folder = CEntryReader::NO_FOLDER;
    for (std::size_t at = first; at <= index; ++at) {
        const int above = at == 0       ? CEntryReader::NO_FOLDER
                          : at == first ? m_vFrames[at - 1].m_nFolder
                                        : folder;
        const int opened =
            at == 0 ? m_Reader.OpenFolder(m_strRoot)
                    : m_Reader.OpenSubfolder(above, m_strNames.data() + m_vFrames[at].m_nOwnName);
        if (at > first)
            m_Reader.CloseFolder(folder); // opened only to reach the next one
        folder = opened;
        EntryStatus status;
        if (folder == CEntryReader::NO_FOLDER)
            return CEntryReader::NO_FOLDER;
        // On a mismatch the frame stays released and the child is reported with a read error; the
        // next sibling tries again.
        if (!m_Reader.GetStatus(folder, status) || status.m_nDevice != m_vFrames[at].m_nDevice ||
            status.m_nInode != m_vFrames[at].m_nInode) {
            m_Reader.CloseFolder(folder);
            return CEntryReader::NO_FOLDER;
        }
    }
    m_vFrames[index].m_nFolder = folder;
    ++m_nOpen;
    return folder;
}

void CExportWalk::Release(Frame& frame) {
    if (frame.m_nFolder == CEntryReader::NO_FOLDER)
        return;
    m_Reader.CloseFolder(frame.m_nFolder);
    frame.m_nFolder = CEntryReader::NO_FOLDER;
    --m_nOpen;
}

bool CExportWalk::IsAncestor(const EntryStatus& status) const {
    for (const Frame& frame : m_vFrames)
        if (frame.m_nDevice == status.m_nDevice && frame.m_nInode == status.m_nInode)
            return true;
    return false;
}
