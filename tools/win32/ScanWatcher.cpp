/*
 * Runs a scan on the calling thread while a second thread turns console events into a cancel and
 * redraws the progress line on standard error. The console handler sets one global flag, which the
 * watcher takes and clears on its next tick, so a cancel can lag the key press by about 100 ms.
 * RunInterruptible installs the handler before the scan, and EndInterruptible removes it, at once
 * or later when the caller keeps watching.
 */
#include "ScanWatcher.h"

#include "Console.h"
#include "scan/DriveScan.h"

#include <windows.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// The console's Ctrl-C, Ctrl-Break and close arrive on a thread of their
// own; the handler only records them for the watcher.
std::atomic<bool> g_bInterrupt{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_bInterrupt = true;
        return TRUE;
    default:
        // Other events go on to the next handler in the chain.
        return FALSE;
    }
}

void ClearProgress() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// Polls for an interrupt every tick, cancels the job on one, and draws the
// progress line meanwhile.
class CWatcher {
public:
    CWatcher(CDriveScan& job, std::string root, bool showProgress)
        : m_Job(job), m_strRoot(std::move(root)), m_bShowProgress(showProgress) {
        m_Thread = std::thread(&CWatcher::Watch, this);
    }
    ~CWatcher() { Finish(); }

    void Finish() {
        // The destructor calls this again after an explicit Finish; the joined thread makes that
        // second call do nothing.
        if (!m_Thread.joinable())
            return;
        {
            // Set under the mutex so the change cannot fall between the watcher's test of it and
            // its sleep, which would lose the notify and cost a full tick.
            const std::lock_guard lock(m_mtxWake);
            m_bDone = true;
        }
        m_Wake.notify_one();
        m_Thread.join();
        // Only after the join, so that no late draw can put the line back.
        if (m_bShowProgress)
            ClearProgress();
    }
    bool Interrupted() const { return m_bInterrupted; }

private:
    void Watch() {
        if (m_bShowProgress)
            Draw(0, m_strRoot);
        std::unique_lock lock(m_mtxWake);
        // The body runs once more after the wake-up, so an interrupt recorded just before the end
        // is still taken.
        do {
            m_Wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bDone; });
            if (g_bInterrupt.exchange(false)) {
                m_bInterrupted = true;
                m_Job.Cancel();
            }
            if (m_bShowProgress && !m_bDone)
                Draw(m_Job);
        } while (!m_bDone);
    }
    static void Draw(int percent, const std::string& folder) {
        std::fprintf(stderr, "\r\033[K%s", ProgressLine(percent, folder, TerminalWidth()).c_str());
        std::fflush(stderr);
    }
    static void Draw(const CDriveScan& job) {
        if (job.HasProgressTotal()) {
            Draw(job.GetProgress(), job.GetCurrentFolder());
            return;
        }
        const ScanFigures counted{job.GetFoldersCounted(), job.GetFilesCounted(),
                                  job.GetUsedCounted()};
        std::fprintf(stderr, "\r\033[K%s",
                     ProgressLine(counted, job.GetCurrentFolder(), TerminalWidth()).c_str());
        std::fflush(stderr);
    }

    CDriveScan& m_Job;
    const std::string m_strRoot;
    const bool m_bShowProgress;
    std::mutex m_mtxWake;
    std::condition_variable m_Wake;
    bool m_bDone = false; // under m_mtxWake
    std::atomic<bool> m_bInterrupted{false};
    // Declared last: the thread uses the members above, which are thus built before it starts.
    std::thread m_Thread;
};

} // namespace

bool RunInterruptible(CDriveScan& job, const std::string& root, bool showProgress,
                      bool keepWatching) {
    g_bInterrupt = false;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    bool interrupted;
    {
        CWatcher watcher(job, root, showProgress);
        job.Run();
        watcher.Finish();
        // The flag itself is read too, for an event that came after the watcher's last look.
        interrupted = watcher.Interrupted() || g_bInterrupt.load();
    }
    g_bInterrupt = false;
    if (!keepWatching)
        EndInterruptible();
    return interrupted;
}

bool EndInterruptible() {
    // While the report is written, Ctrl-C ends the program the ordinary way.
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    return g_bInterrupt.exchange(false);
}
