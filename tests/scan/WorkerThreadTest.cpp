/*
 * Drives a CWorkerThread job through start, stop, cancel, restart and destruction, and checks
 * which notifications reach its target and in what state the job is when they arrive. The gated
 * job blocks inside Run until a test opens it or cancellation is seen, so the test decides when a
 * run ends. The target runs on the worker's thread, stores each notification under a lock and can
 * read back or acknowledge the job. Each test declares its target before its job, so the job is
 * destroyed first and a late notification still finds the target alive.
 */
#include "scan/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Waits until `done` holds, for at most a minute, so a hang fails the test
// instead of stalling the run.
template <typename Condition> bool WaitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// One notification with the job's state as read at that moment; without a job attached, the
// stopped flag stays false and the progress -1.
struct Post {
    bool m_bFinished;
    bool m_bStoppedThen;
    int m_nProgressThen;
};

class CGatedJob;

class CCollectingTarget : public CNotifyTarget {
public:
    void NotifyProgress() override { Record(false); }
    void NotifyFinished() override { Record(true); }
    std::chrono::milliseconds ProgressInterval() const override { return m_Interval; }
    void Record(bool finished);
    std::vector<Post> Posts() {
        // The worker may be adding a post while the test reads, so the test gets a copy taken
        // under the lock.
        std::lock_guard guard(m_Lock);
        return m_vPosts;
    }
    std::size_t Count() { return Posts().size(); }

    // Set before Start, because the worker reads it without the lock. Null means that no state is
    // read and nothing is acknowledged.
    CGatedJob* m_pJob = nullptr;
    bool m_bAcknowledge = false;
    std::chrono::milliseconds m_Interval{0};
    std::chrono::milliseconds m_FinishedDelay{0};
    // Raised last in Record, so a test that has seen it also finds the finished post in the list.
    std::atomic<bool> m_bFinishedDone{false};

private:
    std::mutex m_Lock;
    std::vector<Post> m_vPosts;
};

// A job whose Run waits at a gate until released or cancelled, posting a
// given number of progress notifications first.
class CGatedJob : public CWorkerThread {
public:
    int Run() override {
        ++m_nRuns;
        m_bRunning = true;
        // Not zero, so the tests that later read 0 show that the progress was really reset.
        m_nProgress = 40;
        for (int i = 0; i < m_nProgressPosts; ++i)
            NotifyProgress();
        std::unique_lock lock(m_Lock);
        // The cancel flag is not a condition the gate is told about: poll it.
        while (!m_bOpen && !m_bCancel)
            m_Gate.wait_for(lock, std::chrono::milliseconds(2));
        // Kept apart because the cancel flag reads false again once Stop has returned.
        m_bSawCancel = m_bCancel.load();
        m_bRunning = false;
        return 7;
    }
    void Open() {
        {
            std::lock_guard guard(m_Lock);
            // Nothing closes the gate again: later runs of the same job pass straight through.
            m_bOpen = true;
        }
        m_Gate.notify_all();
    }
    bool CancelFlag() const { return m_bCancel; }
    void WaitUntilRunning() {
        // The run count also covers a run that has already ended and lowered m_bRunning.
        EXPECT_TRUE(WaitFor([&] { return m_bRunning || m_nRuns != 0; })) << "never ran";
    }
    void WaitUntilStopped() {
        EXPECT_TRUE(WaitFor([&] { return IsStopped(); })) << "never stopped";
    }

    int m_nProgressPosts = 0;
    std::atomic<int> m_nRuns{0};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bSawCancel{false};

private:
    std::mutex m_Lock;
    std::condition_variable m_Gate;
    bool m_bOpen = false;
};

void CCollectingTarget::Record(bool finished) {
    Post post{finished, false, -1};
    // The job is queried before m_Lock is taken, so no call into it is made with the lock held.
    if (m_pJob != nullptr) {
        post.m_bStoppedThen = m_pJob->IsStopped();
        post.m_nProgressThen = m_pJob->GetProgress();
    }
    {
        std::lock_guard guard(m_Lock);
        m_vPosts.push_back(post);
    }
    if (!finished && m_bAcknowledge && m_pJob != nullptr)
        m_pJob->AcknowledgeProgress();
    if (finished) {
        std::this_thread::sleep_for(m_FinishedDelay);
        m_bFinishedDone = true;
    }
}

// Fails as std::jthread does when the system has no thread to give, so Start has to finish the job
// without one.
class CThreadlessJob : public CGatedJob {
protected:
    std::jthread CreateThread() override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

TEST(WorkerThreadTest, NewJobIsStopped) {
    CGatedJob job;
    EXPECT_TRUE(job.IsStopped());
    EXPECT_EQ(job.GetProgress(), 0);
    EXPECT_FALSE(job.CancelFlag());
}

TEST(WorkerThreadTest, StopCancelsAndWaitsForRun) {
    CCollectingTarget target; // outlives the job
    CGatedJob job;
    target.m_pJob = &job;
    job.Start(&target);
    // Holds even if the new thread has not run yet, so Start itself must mark the job as running.
    EXPECT_FALSE(job.IsStopped());
    job.WaitUntilRunning();
    job.Stop();
    EXPECT_TRUE(job.IsStopped());
    EXPECT_FALSE(job.m_bRunning);
    EXPECT_TRUE(job.m_bSawCancel);
    EXPECT_FALSE(job.CancelFlag());
    EXPECT_EQ(job.GetProgress(), 0);
    // The thread's own finished notification was posted before Stop returned.
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].m_bFinished);
}

TEST(WorkerThreadTest, StartOnARunningJobChangesNothing) {
    CCollectingTarget first, second; // outlive the job
    CGatedJob job;
    first.m_pJob = &job;
    job.Start(&first);
    job.WaitUntilRunning();
    job.Start(&second);
    job.Open();
    // Waiting before Stop lets the run end through the open gate and not by cancellation.
    ASSERT_TRUE(WaitFor([&] { return first.m_bFinishedDone.load(); }));
    job.Stop();
    EXPECT_EQ(job.m_nRuns, 1);
    EXPECT_EQ(second.Count(), 0u);
    const auto posts = first.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].m_bFinished);
}

TEST(WorkerThreadTest, StopOnAStoppedJobReturnsAtOnce) {
    CGatedJob job;
    job.Stop();
    EXPECT_TRUE(job.IsStopped());
    EXPECT_FALSE(job.CancelFlag());
}

TEST(WorkerThreadTest, FinishedNotificationFollowsTheStoppedFlag) {
    CCollectingTarget target; // outlives the job
    CGatedJob job;
    target.m_pJob = &job;
    job.Start(&target);
    job.Open();
    ASSERT_TRUE(WaitFor([&] { return target.m_bFinishedDone.load(); }));
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].m_bFinished);
    EXPECT_TRUE(posts[0].m_bStoppedThen);
    // Run left the progress at 40; it must be back at 0 before the finished notification goes out.
    EXPECT_EQ(posts[0].m_nProgressThen, 0);
    EXPECT_EQ(job.GetProgress(), 0);
    EXPECT_FALSE(job.m_bSawCancel);
}

TEST(WorkerThreadTest, WithoutATargetNothingIsPosted) {
    CGatedJob job;
    job.m_nProgressPosts = 3;
    job.Start(nullptr);
    job.Open();
    job.WaitUntilStopped();
    job.Stop();
    EXPECT_EQ(job.m_nRuns, 1);
}

TEST(WorkerThreadTest, ThreadThatCannotBeCreatedStillPostsFinished) {
    CCollectingTarget target;
    CThreadlessJob job;
    job.Start(&target);
    EXPECT_TRUE(job.IsStopped());
    EXPECT_EQ(job.m_nRuns, 0);
    // Read without waiting: with no thread, the finished notification must have been posted before
    // Start returned.
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].m_bFinished);
    job.Stop(); // nothing to wait for
    EXPECT_TRUE(job.IsStopped());
}

// One waits until the receiver acknowledges it; a receiver's interval drops
// what comes sooner after the last one.
TEST(WorkerThreadTest, AtMostOneProgressNotificationWaits) {
    struct Case {
        bool m_bAcknowledge;
        std::chrono::milliseconds m_Interval;
        std::size_t m_nProgressPosts;
    };
    // Each run tries 100 progress posts. Unacknowledged, the first stays pending and 99 are
    // dropped: 1 + finished = 2 posts. Acknowledged with no interval, all pass: 101. Acknowledged
    // with an hour's interval, the other 99 come too soon: 2 again.
    for (const Case c :
         {Case{false, {}, 1}, Case{true, {}, 100}, Case{true, std::chrono::hours(1), 1}}) {
        CCollectingTarget target; // outlives the job
        CGatedJob job;
        target.m_pJob = &job;
        target.m_bAcknowledge = c.m_bAcknowledge;
        target.m_Interval = c.m_Interval;
        job.m_nProgressPosts = 100;
        job.Start(&target);
        job.Open();
        // The stopped flag comes before the finished notification: wait for
        // the notification itself before reading what was posted.
        ASSERT_TRUE(WaitFor([&] { return target.m_bFinishedDone.load(); }));
        job.Stop();
        const auto posts = target.Posts();
        ASSERT_EQ(posts.size(), c.m_nProgressPosts + 1);
        EXPECT_TRUE(posts.back().m_bFinished); // finished is never dropped
    }
}

TEST(WorkerThreadTest, AJobCanBeStartedAgainAfterItEnded) {
    CCollectingTarget target; // outlives the job
    CGatedJob job;
    job.Open();
    for (int round = 1; round <= 3; ++round) {
        job.Start(&target);
        job.WaitUntilStopped();
        // No progress is posted here, so the count equals the finished notifications: round 2
        // waits for two.
        ASSERT_TRUE(WaitFor([&] { return target.Count() >= static_cast<std::size_t>(round); }));
    }
    job.Stop();
    EXPECT_EQ(job.m_nRuns, 3);
}

TEST(WorkerThreadTest, DestroyingRightAfterStoppedWaitsForTheLastNotification) {
    CCollectingTarget target;
    // Holds the worker inside the finished notification after the stopped flag is set, so the
    // job's destructor normally starts while that call is still going on.
    target.m_FinishedDelay = std::chrono::milliseconds(50);
    {
        CGatedJob job;
        target.m_pJob = nullptr; // the job is gone while the target still runs
        job.Start(&target);
        job.Open();
        job.WaitUntilStopped();
    }
    // Checked without waiting: it is true only if the destructor waited for the notification to
    // return.
    EXPECT_TRUE(target.m_bFinishedDone);
}

} // namespace
