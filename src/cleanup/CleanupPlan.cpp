/*
 * Turns the user's picks into a clean-up plan and words the questions and reports around it;
 * nothing here touches the disk. MakeCleanupPlan drops picks that repeat or lie inside another
 * picked folder, sets refused ones aside with a reason, and totals the rest from the records of
 * the tree. ConfirmationText puts that plan to the user before the removal, and SummaryText words
 * the result from counts and errors handed to it afterwards.
 */
#include "cleanup/CleanupPlan.h"

#include "model/FileRecord.h"
#include "model/PathSeparator.h"
#include "views/Format.h"

#include <algorithm>
#include <unordered_set>

namespace {

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The full path, used both in the messages and as the key that finds a file picked twice. It reads
// the item's folder, so an item with a null folder must be dropped first.
std::string NameOf(const RemovalItem& item) {
    if (!item.m_strFileName.empty())
        return item.m_pFolder->GetPath() + kPathSeparator + item.m_strFileName;
    return item.m_pFolder->GetPath();
}

// Whether a file of `folder` (`name` alone, when given) has other hard
// links; true when the folder has files but keeps no records of them.
bool HasHardLinks(const FolderInfo& folder, std::string_view name) {
    if (folder.m_nFileCount == 0)
        return false;
    if (folder.m_pFiles == nullptr)
        return true;
    return std::any_of(folder.GetFiles().begin(), folder.GetFiles().end(),
                       [&](const FileRecord& file) {
                           // An empty name matches each file, which is how a whole folder is asked
                           // about.
                           return file.m_bHardLinked && (name.empty() || file.GetName() == name);
                       });
}

} // namespace

CleanupPlan MakeCleanupPlan(const CSortableTree& tree, const std::vector<RemovalItem>& picked,
                            bool fromFile) {
    CleanupPlan plan;
    const FolderInfo* root = tree.IsEmpty() ? nullptr : tree.Begin().GetData();
    std::unordered_set<const FolderInfo*> folders;
    for (const RemovalItem& item : picked)
        if (item.m_pFolder != nullptr && item.m_strFileName.empty() && item.m_pFolder != root)
            folders.insert(item.m_pFolder); // the root is refused: it covers nothing
    // Lies strictly below a picked folder (or in it, for a file)?
    const auto covered = [&](const RemovalItem& item) {
        // A folder starts at its parent so that it does not cover itself; a file starts at the
        // folder it is in. With /a, /a/b and the file /a/x picked, only /a stays in the plan, so
        // nothing is counted or removed twice.
        const FolderInfo* above =
            item.m_strFileName.empty() ? item.m_pFolder->m_pParent : item.m_pFolder;
        for (; above != nullptr; above = above->m_pParent)
            if (folders.count(above) != 0)
                return true;
        return false;
    };

    std::vector<const FolderInfo*> records;
    // Null folders go in too: the loop below pairs nodes[at] with picked[at] by position.
    for (const RemovalItem& item : picked)
        records.push_back(item.m_pFolder);
    const std::vector<CTreeIterator> nodes = tree.FindNodes(records); // one pass for all

    std::unordered_set<std::string> seenFiles;
    std::unordered_set<const FolderInfo*> seenFolders;
    for (std::size_t at = 0; at < picked.size(); ++at) {
        const RemovalItem& item = picked[at];
        // A pick with no record, or one not found in the tree, is left out without a refusal
        // message. This test must stay first, since the steps below read the folder and its node.
        if (item.m_pFolder == nullptr || nodes[at].GetNode() == nullptr)
            continue;
        if (fromFile) {
            plan.m_vRefused.push_back(NameOf(item) + ": a scan read from a file is never acted on");
            continue;
        }
        if (item.m_strFileName.empty() && item.m_pFolder == root) {
            plan.m_vRefused.push_back(NameOf(item) +
                                      ": the scanned folder itself is never removed");
            continue;
        }
        if (covered(item))
            continue;
        if (!item.m_strFileName.empty()) {
            // Files are told apart by path, as an item carries only a folder and a name; folders
            // below by the address of their record.
            if (!seenFiles.insert(NameOf(item)).second)
                continue;
            plan.m_nFiles += 1;
            plan.m_nUsedSize += item.m_nFileUsedSize;
            plan.m_bHardLinks =
                plan.m_bHardLinks || HasHardLinks(*item.m_pFolder, item.m_strFileName);
        } else {
            if (!seenFolders.insert(item.m_pFolder).second)
                continue;
            // Added once for the whole subtree, while the file and folder counts are summed node
            // by node below.
            plan.m_nUsedSize += item.m_pFolder->m_nUsedSize;
            // The picked folder itself; the walk adds only the folders under each node. A folder
            // with 2 files and one subfolder holding 3 files comes to 5 files and 2 folders.
            plan.m_nFolders += 1;
            // Its files and every folder below, walked ones or not.
            std::vector<const CTreeNode*> stack{nodes[at].GetNode()};
            while (!stack.empty()) {
                const CTreeNode* node = stack.back();
                stack.pop_back();
                plan.m_nFiles += node->m_Info.m_nFileCount;
                plan.m_nFolders += node->m_Info.m_nFolderCount;
                // Once one hard link is found, the remaining folders' files are not searched.
                plan.m_bHardLinks = plan.m_bHardLinks || HasHardLinks(node->m_Info, {});
                for (const CTreeNode* child : node->m_lstChildren)
                    stack.push_back(child);
            }
        }
        plan.m_vItems.push_back(item);
    }
    return plan;
}

std::string ConfirmationText(const CleanupPlan& plan, CRemover::Mode mode) {
    const std::size_t count = plan.m_vItems.size();
    std::string text =
        mode == CRemover::Mode::Trash
            ? "Move " +
                  std::string(count == 1 ? "this item"
                                         : "these " + std::to_string(count) + " items") +
                  " to the trash?\n\n"
            : "Delete " +
                  std::string(count == 1 ? "this item"
                                         : "these " + std::to_string(count) + " items") +
                  " permanently? This cannot be undone.\n\n";
    // Keeps the question short enough to read: 12 items show ten names and "and 2 more", while
    // exactly 10 show all names and no such line. The totals below still cover the whole plan.
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < count && i < kShown; ++i)
        text += NameOf(plan.m_vItems[i]) + "\n";
    if (count > kShown)
        text += "and " + std::to_string(count - kShown) + " more\n";
    text += "\n" + FormatSize(plan.m_nUsedSize) + " used, " +
            Plural(plan.m_nFiles, "file", "files") + ", " +
            Plural(plan.m_nFolders, "folder", "folders") + ".";
    if (plan.m_bHardLinks)
        text += "\nA file with other hard links elsewhere frees no space until its last name "
                "goes.";
    return text;
}

std::string SummaryText(std::size_t removed, std::size_t failed, bool cancelled,
                        std::uint64_t bytesFreed, std::uint64_t linkedKept,
                        const std::vector<RemovalError>& errors, std::size_t maxErrors) {
    std::string text = Plural(removed, "item", "items") + " removed, " + std::to_string(failed) +
                       " failed" + (cancelled ? " (cancelled)" : "") + "; " +
                       FormatSize(bytesFreed) + " freed.";
    if (linkedKept > 0)
        text += "\n" + Plural(linkedKept, "file keeps", "files keep") +
                " other hard links: their space is not freed.";
    // Lists at most maxErrors errors and then counts the rest: 5 errors with a limit of 3 give
    // three lines and "and 2 more errors". A limit of 0 leaves only the count.
    for (std::size_t i = 0; i < errors.size() && i < maxErrors; ++i)
        text += "\n" + errors[i].m_strPath + ": " + errors[i].m_strReason;
    if (errors.size() > maxErrors)
        text += "\nand " + std::to_string(errors.size() - maxErrors) + " more errors";
    return text;
}
