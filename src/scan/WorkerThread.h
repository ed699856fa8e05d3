#pragma once

#include "scan/NotifyTarget.h"

#include <atomic>
#include <chrono>
#include <thread>

// A cancellable job on a thread of its own. The owner's thread calls the
// constructor, Start, Stop, IsStopped, GetProgress, AcknowledgeProgress and the
// destructor; the job's thread runs ThreadProc, Run and Notify. They share only
// the atomic cancel, stopped, progress and pending flags; the time of the
// last progress notification belongs to whichever job thread posts one. The job only posts to
// its owner and never waits for it; the owner waits for the job only in Stop
// and in the destructor.
class CWorkerThread {
public:
    CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    virtual ~CWorkerThread();

    // The job's body, on the job's thread; it reads m_bCancel often and ends
    // soon after it is set. Its result is the thread's exit code.
    virtual int Run() = 0;

    // Starts the job on a new thread, unless it is running already. When no
    // thread can be created the job stays stopped and the finished
    // notification is still posted, so the owner never waits for it forever.
    void Start(CNotifyTarget* notifyTarget);
    // Cancels a running job and waits until its thread has ended.
    void Stop();
    // Asks a running job (or a direct Run) to end soon; does not wait.
    void Cancel() { m_bCancel.store(true); }
    bool IsStopped() const { return m_bStopped.load(); }
    int GetProgress() const { return m_nProgress.load(); }

    // The receiver calls this when it handles a progress notification, before
    // it reads the job's state. Until then further progress notifications are
    // dropped, so at most one waits in the receiver's queue; the finished
    // notification is always posted.
    void AcknowledgeProgress() { m_bProgressPending.store(false); }

protected:
    // Tells the notify target, if there is one, that the figures moved on:
    // dropped while one waits or sooner than the target's interval after the
    // last one. Never waits.
    void NotifyProgress();
    // Tells the notify target that the job has ended; never dropped.
    void NotifyFinished();
    // Creates the job's thread; throws std::system_error when it cannot.
    virtual std::jthread CreateThread();

    std::atomic<int> m_nProgress{0};
    std::atomic<bool> m_bCancel{false};

private:
    static unsigned ThreadProc(CWorkerThread* job);

    // Joins on destruction whatever path leads there, so the thread never
    // outlives the job object; a derived job with members of its own still
    // stops in its own destructor, before those members go.
    std::jthread m_Thread;
    CNotifyTarget* m_pNotifyTarget = nullptr;
    std::atomic<bool> m_bStopped{true};
    std::atomic<bool> m_bProgressPending{false};
    // Read and written only by the thread that has just set m_bProgressPending.
    std::chrono::steady_clock::time_point m_tNextProgress;
};
