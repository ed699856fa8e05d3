#include "ScanWatcher.h"

#include "Console.h"
#include "scan/DriveScan.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <utility>

namespace {

// Sent by the main thread to end the watcher's wait at once.
constexpr int kWakeSignal = SIGUSR1;

// The signals waited for: the interrupts the caller has not ignored, and the
// watcher's own wake-up. Asked each time, as nothing here changes them.
sigset_t WatchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            sigaddset(&signals, signal);
    }
    sigaddset(&signals, kWakeSignal);
    return signals;
}

void ClearProgress() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// Waits for the interrupt signals, which every thread keeps blocked, so that
// Ctrl-C becomes an ordinary cancel of the job instead of work in a signal
// handler; draws the progress line meanwhile.
class CWatcher {
public:
    CWatcher(CDriveScan& job, std::string root, bool showProgress)
        : m_Job(job), m_strRoot(std::move(root)), m_bShowProgress(showProgress) {
        m_Thread = std::thread(&CWatcher::Watch, this);
    }
    ~CWatcher() { Finish(); }

    void Finish() {
        if (!m_Thread.joinable())
            return;
        m_bDone = true;
        pthread_kill(m_Thread.native_handle(), kWakeSignal); // no wait for the tick
        m_Thread.join();
        if (m_bShowProgress)
            ClearProgress();
    }
    bool Interrupted() const { return m_bInterrupted; }

private:
    void Watch() {
        const sigset_t signals = WatchedSignals();
        const timespec tick{0, 100'000'000};
        if (m_bShowProgress)
            Draw(0, m_strRoot); // at once, before the walk has reported
        while (!m_bDone) {
            const int signal = sigtimedwait(&signals, nullptr, &tick);
            if (signal > 0 && signal != kWakeSignal) {
                m_bInterrupted = true;
                m_Job.Cancel();
            }
            if (m_bShowProgress && !m_bDone)
                Draw(m_Job);
        }
        // An interrupt that came before the job ended counts, even when the
        // wake-up was taken first (a signal for this thread goes before one
        // for the process): once the watch is over it would end the program.
        const timespec now{0, 0};
        for (int signal; (signal = sigtimedwait(&signals, nullptr, &now)) > 0;)
            if (signal != kWakeSignal)
                m_bInterrupted = true;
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
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bInterrupted{false};
    std::thread m_Thread;
};

} // namespace

bool RunInterruptible(CDriveScan& job, const std::string& root, bool showProgress,
                      bool keepWatching) {
    // Blocked before any thread of the walk starts, so every thread inherits
    // the mask and the watcher alone takes the signals.
    const sigset_t signals = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    bool interrupted;
    {
        CWatcher watcher(job, root, showProgress);
        job.Run();
        watcher.Finish();
        interrupted = watcher.Interrupted();
    }
    if (!keepWatching)
        EndInterruptible();
    return interrupted;
}

bool EndInterruptible() {
    // Nothing waits for the signals any more: while the report is written,
    // Ctrl-C ends the program the ordinary way. The wake signal stays
    // blocked: it is the watcher's alone.
    sigset_t interrupts = WatchedSignals();
    sigdelset(&interrupts, kWakeSignal);
    const timespec now{0, 0};
    bool interrupted = false;
    while (sigtimedwait(&interrupts, nullptr, &now) > 0)
        interrupted = true;
    pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
    return interrupted;
}
