#include "platform/fs/ScanThreads.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int NiceOf(pid_t thread) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// Lowered: the calling thread and the threads it starts later; the rest of
// the process runs as before.
TEST(ThreadPriorityTest, LowersTheCallingThreadAndWhatItStarts) {
    const int before = NiceOf(gettid());
    int lowered = 0;
    int inherited = 0;
    std::thread([&] {
        LowerCurrentThreadPriority();
        lowered = NiceOf(gettid());
        std::thread([&] { inherited = NiceOf(gettid()); }).join();
    }).join();
    EXPECT_EQ(lowered, std::min(before + 10, 19));
    EXPECT_EQ(inherited, lowered);
    EXPECT_EQ(NiceOf(gettid()), before);
}

} // namespace
