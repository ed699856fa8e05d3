#pragma once

#include <cstdint>

// Why a subfolder is in the tree but was not walked. Such a folder is a node
// of its own, without children and with all figures zero; its parent's
// folder count includes it as it includes every subfolder.
enum class UnwalkedReason : std::uint8_t {
    None,        // walked: its figures are its own
    OtherVolume, // it lies on another device (a mount point)
    Loop,        // it is one of its own ancestors (a bind mount loop)
    Unreadable,  // it cannot be opened or listed (the errno says why, when known)
    Changed,     // it went, or became something else, between listing and walking
};
