#pragma once

// A tmpfs the test mounts on a folder of its own temporary tree, unmounted
// when the object goes (declare it after the TempFolder, so it goes first).
// Mounting needs root; without it the object is empty and the test skips.
#include <string>
#include <sys/mount.h>

class CScratchMount {
public:
    explicit CScratchMount(std::string path) : m_strPath(std::move(path)) {
        m_bMounted = mount("tmpfs", m_strPath.c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
    }
    CScratchMount(const CScratchMount&) = delete;
    CScratchMount& operator=(const CScratchMount&) = delete;
    ~CScratchMount() {
        if (m_bMounted && umount2(m_strPath.c_str(), 0) != 0)
            umount2(m_strPath.c_str(), MNT_DETACH);
    }

    explicit operator bool() const { return m_bMounted; }
    // Makes the mounted volume read-only (or writable again).
    bool SetReadOnly(bool readOnly) const {
        return mount(nullptr, m_strPath.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                     nullptr) == 0;
    }

private:
    std::string m_strPath;
    bool m_bMounted = false;
};
