#include "views/UnwalkedText.h"

#include "model/Tree.h"
#include "views/Format.h"

#include <cctype>
#include <cstring>

std::string UnwalkedText(const FolderInfo& folder) {
    switch (folder.m_nUnwalked) {
    case UnwalkedReason::None:
        return {};
    case UnwalkedReason::Unreadable: {
        if (folder.m_nUnwalkedError == 0)
            return "could not be read";
        std::string reason = std::strerror(folder.m_nUnwalkedError);
        // "Permission denied" reads as part of the sentence.
        if (!reason.empty())
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return "could not be read: " + reason;
    }
    case UnwalkedReason::OtherVolume:
        return "another volume: not scanned";
    case UnwalkedReason::Loop:
        return "a folder above it again (a loop): not scanned";
    case UnwalkedReason::Changed:
        return "changed during the scan";
    }
    return "not scanned";
}

bool IsUnread(const FolderInfo& folder) {
    return folder.m_nUnwalked == UnwalkedReason::Unreadable ||
           folder.m_nUnwalked == UnwalkedReason::Changed;
}

std::uint64_t CountUnreadFolders(const CSortableTree& tree) {
    const TreeTotals& totals = tree.GetTotals();
    return totals.Unwalked(UnwalkedReason::Unreadable) + totals.Unwalked(UnwalkedReason::Changed);
}

std::string UnreadFoldersText(std::uint64_t count, std::string_view separator) {
    return GroupDigits(count, separator) + (count == 1 ? " folder" : " folders") +
           " could not be read";
}
