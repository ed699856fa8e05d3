/*
 * Runs one job at a time on its own thread and reports to a notify target. Start resets the shared
 * state before creating the thread, ThreadProc wraps Run and posts the finish, and Stop cancels,
 * then joins.
 */
#include "scan/WorkerThread.h"

#include <new>
#include <system_error>

CWorkerThread::~CWorkerThread() {
    if (!IsStopped())
        Stop();
    // A thread that ended by itself may still be between setting the stopped
    // flag and posting its last notification.
    if (m_Thread.joinable())
        m_Thread.join();
}

void CWorkerThread::Start(CNotifyTarget* notifyTarget) {
    if (!IsStopped())
        return;
    // The previous thread may still be posting its finish, so it ends before the target it reads
    // is replaced.
    if (m_Thread.joinable())
        m_Thread.join();
    m_pNotifyTarget = notifyTarget;
    m_bCancel = false;
    m_bProgressPending = false;
    m_tNextProgress = {};
    // Cleared before the thread exists, or a job that ends at once would have its stopped mark
    // overwritten.
    m_bStopped = false;
    m_nProgress = 0;
    try {
        m_Thread = CreateThread();
    } catch (const std::system_error&) {
        m_bStopped = true;
        NotifyFinished();
    }
}

void CWorkerThread::Stop() {
    if (IsStopped())
        return;
    m_bCancel = true;
    if (m_Thread.joinable())
        m_Thread.join();
    m_bStopped = true;
    m_bCancel = false;
    m_nProgress = 0;
}

void CWorkerThread::NotifyProgress() {
    // The exchange lets one caller through until the flag is cleared.
    if (m_pNotifyTarget == nullptr || m_bProgressPending.exchange(true))
        return;
    if (const auto interval = m_pNotifyTarget->ProgressInterval(); interval.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_tNextProgress) {
            // Gives the claim back, since nothing was posted for the receiver to acknowledge. With
            // a 100 ms interval and a post at 0, a call at 40 ends here.
            m_bProgressPending = false;
            return;
        }
        m_tNextProgress = now + interval;
    }
    m_pNotifyTarget->NotifyProgress();
}

void CWorkerThread::NotifyFinished() {
    if (m_pNotifyTarget != nullptr)
        m_pNotifyTarget->NotifyFinished();
}

std::jthread CWorkerThread::CreateThread() {
    return std::jthread(&CWorkerThread::ThreadProc, this);
}

unsigned CWorkerThread::ThreadProc(CWorkerThread* job) {
    int result = -1;
    try {
        result = job->Run();
    } catch (const std::bad_alloc&) {
        // Out of memory ends this job, not the program; the owner still gets
        // the finished notification below.
    }
    // Set before notifying, so the receiver finds the job stopped.
    job->m_bStopped = true;
    job->m_nProgress = 0;
    job->NotifyFinished();
    return static_cast<unsigned>(result);
}
