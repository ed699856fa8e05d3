/*
 * Lists the fixed and network drives with names to show. ReadLogicalDrives does the asking of
 * Windows, while DrivesFromLogicalDrives only turns records into entries, so it gives the same
 * result for the same input. CSystemDriveSource joins the two and leaves the volume figures to
 * QueryVolume.
 */
#include "platform/fs/DriveList.h"

#include "platform/fs/win32/LogicalDrives.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// These two equal DRIVE_FIXED and DRIVE_REMOTE, as GetDriveTypeW returns them.
constexpr unsigned kDriveFixed = 3;
constexpr unsigned kDriveRemote = 4;

std::vector<LogicalDrive> ReadLogicalDrives() {
    std::vector<LogicalDrive> drives;
    // Room for 26 roots such as "C:\" with their zeros, four characters each, and the zero that
    // ends the list.
    wchar_t strings[26 * 4 + 1] = {};
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(strings)), strings);
    // For a buffer too small the call returns the size it needs, which is larger than the array.
    if (length == 0 || length > std::size(strings))
        return drives;
    for (const wchar_t* root = strings; *root != L'\0'; root += wcslen(root) + 1) {
        LogicalDrive drive;
        drive.m_strRoot = Utf8FromWide(root);
        drive.m_nType = GetDriveTypeW(root);
        if (drive.m_nType != kDriveFixed && drive.m_nType != kDriveRemote) {
            drives.push_back(std::move(drive));
            continue; // not asked further: an empty card reader would wait
        }
        SHFILEINFOW shell{};
        // This and the label query may fail; the text then stays empty and DrivesFromLogicalDrives
        // falls back.
        if (SHGetFileInfoW(root, 0, &shell, sizeof shell, SHGFI_DISPLAYNAME) != 0)
            drive.m_strDisplayName = Utf8FromWide(shell.szDisplayName);
        wchar_t label[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
            drive.m_strLabel = Utf8FromWide(label);
        drives.push_back(std::move(drive));
    }
    return drives;
}

} // namespace

std::vector<DriveEntry> DrivesFromLogicalDrives(const std::vector<LogicalDrive>& drives) {
    std::vector<DriveEntry> result;
    for (const LogicalDrive& drive : drives) {
        if (drive.m_nType != kDriveFixed && drive.m_nType != kDriveRemote)
            continue;
        DriveEntry entry;
        entry.m_strRoot = drive.m_strRoot;
        if (!entry.m_strRoot.empty() && entry.m_strRoot.back() != '\\')
            entry.m_strRoot += '\\';
        // Cuts the backslash ensured above, so "D:\" gives "D:".
        std::string letter = entry.m_strRoot.substr(0, entry.m_strRoot.size() - 1);
        // Without a shell name, label "Data" on D: gives "Data (D:)"; without a label it is
        // "(D:)".
        entry.m_strDisplayName = !drive.m_strDisplayName.empty() ? drive.m_strDisplayName
                                 : !drive.m_strLabel.empty()
                                     ? drive.m_strLabel + " (" + letter + ")"
                                     : "(" + letter + ")";
        entry.m_nIconIndex = drive.m_nType == kDriveRemote ? ICON_NETWORK_DRIVE : ICON_DRIVE;
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<DriveEntry> CSystemDriveSource::ListDrives() const {
    return DrivesFromLogicalDrives(ReadLogicalDrives());
}

VolumeFigures CSystemDriveSource::QueryFigures(const std::string& root) const {
    return QueryVolume(root);
}

std::shared_ptr<const CDriveSource> SystemDriveSource() {
    return std::make_shared<const CSystemDriveSource>();
}
