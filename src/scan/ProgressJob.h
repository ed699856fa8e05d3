#pragma once

#include "scan/WorkerThread.h"

#include <cstdint>
#include <string>

// A background job that the progress dialog can show: a scan, or a scan
// read from or written to a file. Every getter may be called from the
// owner's thread while the job runs; each reads atomics or takes the job's
// own lock.
class CProgressJob : public CWorkerThread {
public:
    // The folder (or file) the job is at, for the dialog's label.
    virtual std::string GetCurrentFolder() const = 0;
    // 0, or the errno of what made the job fail; read once it has ended.
    virtual int GetError() const = 0;
    // Folders, files and used size counted so far.
    virtual std::uint64_t GetFoldersCounted() const = 0;
    virtual std::uint64_t GetFilesCounted() const = 0;
    virtual std::uint64_t GetUsedCounted() const = 0;
    // Whether GetProgress measures against a total; without one (a folder
    // below its volume's top) only the counts mean something.
    virtual bool HasProgressTotal() const { return true; }
    // Bytes of input read and the input's size, for a job that reads a file
    // rather than counting folders; 0 of 0 for the others.
    virtual std::uint64_t GetBytesDone() const { return 0; }
    virtual std::uint64_t GetBytesTotal() const { return 0; }
    // The counts line for a job that counts something else than a scan
    // does; empty for the others, which show the counts above.
    virtual std::string GetCountsText() const { return {}; }
};
