#pragma once

#include "platform/EntryReader.h"

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

// Another reader's entries until `stop` says so: from then on no folder opens
// (errno ECANCELED) and no listing gives an entry, so a walk over it winds up
// at once with what it has. For a cancelled job, or an output that has gone.
class CStoppableReader : public CEntryReader {
public:
    // `reader` is borrowed; `stop` is asked before each open and listing.
    CStoppableReader(CEntryReader& reader, std::function<bool()> stop)
        : m_Reader(reader), m_Stop(std::move(stop)) {}

    int OpenFolder(const std::string& path) override {
        return Stopped() ? NO_FOLDER : m_Reader.OpenFolder(path);
    }
    int OpenSubfolder(int parent, const char* name) override {
        return Stopped() ? NO_FOLDER : m_Reader.OpenSubfolder(parent, name);
    }
    void CloseFolder(int folder) override { m_Reader.CloseFolder(folder); }
    bool GetStatus(int folder, EntryStatus& status) override {
        return m_Reader.GetStatus(folder, status);
    }
    bool ReadFolder(
        int folder,
        const std::function<void(std::string_view, const EntryStatus&, bool)>& entry) override {
        return !Stopped() && m_Reader.ReadFolder(folder, entry);
    }
    std::size_t GetOpenLimit() override { return m_Reader.GetOpenLimit(); }

private:
    bool Stopped() const {
        if (!m_Stop())
            return false;
        errno = ECANCELED;
        return true;
    }

    CEntryReader& m_Reader;
    std::function<bool()> m_Stop;
};
