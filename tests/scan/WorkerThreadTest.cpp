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

struct Post {
    std::uint32_t m_nMessage;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
    bool m_bStoppedThen;
    int m_nProgressThen;
};

class CGatedJob;

class CCollectingTarget : public CNotifyTarget {
public:
    void PostNotify(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    std::vector<Post> Posts() {
        std::lock_guard guard(m_Lock);
        return m_vPosts;
    }
    std::size_t Count() { return Posts().size(); }

    CGatedJob* m_pJob = nullptr;
    bool m_bAcknowledge = false;
    std::chrono::milliseconds m_FinishedDelay{0};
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
        m_nProgress = 40;
        for (int i = 0; i < m_nProgressPosts; ++i)
            Notify(static_cast<std::uintptr_t>(i + 1), 0);
        std::unique_lock lock(m_Lock);
        // The cancel flag is not a condition the gate is told about: poll it.
        while (!m_bOpen && !m_bCancel)
            m_Gate.wait_for(lock, std::chrono::milliseconds(2));
        m_bSawCancel = m_bCancel.load();
        m_bRunning = false;
        return 7;
    }
    void Open() {
        {
            std::lock_guard guard(m_Lock);
            m_bOpen = true;
        }
        m_Gate.notify_all();
    }
    bool CancelFlag() const { return m_bCancel; }
    void WaitUntilRunning() {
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

void CCollectingTarget::PostNotify(std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
    Post post{message, wParam, lParam, false, -1};
    if (m_pJob != nullptr) {
        post.m_bStoppedThen = m_pJob->IsStopped();
        post.m_nProgressThen = m_pJob->GetProgress();
    }
    {
        std::lock_guard guard(m_Lock);
        m_vPosts.push_back(post);
    }
    if (wParam != 0 && m_bAcknowledge && m_pJob != nullptr)
        m_pJob->AcknowledgeProgress();
    if (wParam == 0 && lParam == 0) {
        std::this_thread::sleep_for(m_FinishedDelay);
        m_bFinishedDone = true;
    }
}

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
    job.Start(&target, 77);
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
    EXPECT_EQ(posts[0].m_nMessage, 77u);
    EXPECT_EQ(posts[0].m_wParam, 0u);
}

TEST(WorkerThreadTest, StartOnARunningJobChangesNothing) {
    CCollectingTarget first, second; // outlive the job
    CGatedJob job;
    first.m_pJob = &job;
    job.Start(&first, 10);
    job.WaitUntilRunning();
    job.Start(&second, 20);
    job.Open();
    ASSERT_TRUE(WaitFor([&] { return first.m_bFinishedDone.load(); }));
    job.Stop();
    EXPECT_EQ(job.m_nRuns, 1);
    EXPECT_EQ(second.Count(), 0u);
    const auto posts = first.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].m_nMessage, 10u);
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
    job.Start(&target, 5);
    job.Open();
    ASSERT_TRUE(WaitFor([&] { return target.m_bFinishedDone.load(); }));
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].m_wParam, 0u);
    EXPECT_EQ(posts[0].m_lParam, 0);
    EXPECT_TRUE(posts[0].m_bStoppedThen);
    EXPECT_EQ(posts[0].m_nProgressThen, 0);
    EXPECT_EQ(job.GetProgress(), 0);
    EXPECT_FALSE(job.m_bSawCancel);
}

TEST(WorkerThreadTest, NoTargetOrNoMessagePostsNothing) {
    for (const bool noTarget : {true, false}) {
        CCollectingTarget target; // outlives the job
        CGatedJob job;
        job.m_nProgressPosts = 3;
        job.Start(noTarget ? nullptr : &target, noTarget ? 9 : 0);
        job.Open();
        job.WaitUntilStopped();
        job.Stop();
        EXPECT_EQ(job.m_nRuns, 1);
        EXPECT_EQ(target.Count(), 0u);
    }
}

TEST(WorkerThreadTest, ThreadThatCannotBeCreatedStillPostsFinished) {
    CCollectingTarget target;
    CThreadlessJob job;
    job.Start(&target, 3);
    EXPECT_TRUE(job.IsStopped());
    EXPECT_EQ(job.m_nRuns, 0);
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].m_nMessage, 3u);
    EXPECT_EQ(posts[0].m_wParam, 0u);
    job.Stop(); // nothing to wait for
    EXPECT_TRUE(job.IsStopped());
}

TEST(WorkerThreadTest, AtMostOneProgressNotificationWaits) {
    struct Case {
        bool m_bAcknowledge;
        std::size_t m_nProgressPosts;
    };
    for (const Case c : {Case{false, 1}, Case{true, 100}}) {
        CCollectingTarget target; // outlives the job
        CGatedJob job;
        target.m_pJob = &job;
        target.m_bAcknowledge = c.m_bAcknowledge;
        job.m_nProgressPosts = 100;
        job.Start(&target, 1);
        job.Open();
        // The stopped flag comes before the finished notification: wait for
        // the notification itself before reading what was posted.
        ASSERT_TRUE(WaitFor([&] { return target.m_bFinishedDone.load(); }));
        job.Stop();
        const auto posts = target.Posts();
        ASSERT_EQ(posts.size(), c.m_nProgressPosts + 1);
        EXPECT_EQ(posts.back().m_wParam, 0u); // finished is never dropped
    }
}

TEST(WorkerThreadTest, AJobCanBeStartedAgainAfterItEnded) {
    CCollectingTarget target; // outlives the job
    CGatedJob job;
    job.Open();
    for (int round = 1; round <= 3; ++round) {
        job.Start(&target, 2);
        job.WaitUntilStopped();
        ASSERT_TRUE(WaitFor([&] { return target.Count() >= static_cast<std::size_t>(round); }));
    }
    job.Stop();
    EXPECT_EQ(job.m_nRuns, 3);
}

TEST(WorkerThreadTest, DestroyingRightAfterStoppedWaitsForTheLastNotification) {
    CCollectingTarget target;
    target.m_FinishedDelay = std::chrono::milliseconds(50);
    {
        CGatedJob job;
        target.m_pJob = nullptr; // the job is gone while the target still runs
        job.Start(&target, 4);
        job.Open();
        job.WaitUntilStopped();
    }
    EXPECT_TRUE(target.m_bFinishedDone);
}

} // namespace
