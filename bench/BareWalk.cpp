// The floor under any walk of a folder tree: THREADS threads take folders
// from one shared stack, list each with getdents64, stat every entry that is
// not a folder and count it; nothing is kept. The scan's own walk is timed
// against it (bench/compare_peers.sh), on the same number of threads. As the
// scan's workers do, every thread but the first takes a descriptor table of
// its own (unshare(CLONE_FILES)), so that neither walk waits on the lock of
// one table that all threads open and close in, and the comparison stays
// fair.
//
//   spacewarden-bare-walk ROOT [THREADS]
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

class CBareWalk {
public:
    explicit CBareWalk(std::string root) { m_vStack.push_back(std::move(root)); }

    void Work() {
        std::vector<char> buffer(64 * 1024);
        std::vector<std::string> found;
        for (;;) {
            std::string path;
            {
                std::unique_lock lock(m_Lock);
                m_Ready.wait(lock, [&] { return !m_vStack.empty() || m_nBusy == 0; });
                if (m_vStack.empty())
                    return;
                path = std::move(m_vStack.back());
                m_vStack.pop_back();
                ++m_nBusy;
            }
            found.clear();
            List(path, buffer, found);
            {
                std::lock_guard lock(m_Lock);
                for (std::string& child : found)
                    m_vStack.push_back(std::move(child));
                --m_nBusy;
            }
            m_Ready.notify_all();
        }
    }

    std::atomic<std::uint64_t> m_nFolders{0}, m_nFiles{0}, m_nBytes{0};

private:
    void List(const std::string& path, std::vector<char>& buffer, std::vector<std::string>& found) {
        const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return;
        ++m_nFolders;
        struct stat self {};
        fstat(folder, &self);
        std::uint64_t files = 0, bytes = 0;
        for (;;) {
            const long filled = syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
            if (filled <= 0)
                break;
            for (long at = 0; at < filled;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (entry->d_type == DT_DIR) {
                    found.push_back(path + "/" + name);
                    continue;
                }
                struct stat status {};
                if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISDIR(status.st_mode) && status.st_dev == self.st_dev) {
                        found.push_back(path + "/" + name);
                        continue;
                    }
                    ++files;
                    bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
                }
            }
        }
        close(folder);
        m_nFiles += files;
        m_nBytes += bytes;
    }

    std::mutex m_Lock;
    std::condition_variable m_Ready;
    std::vector<std::string> m_vStack;
    int m_nBusy = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: spacewarden-bare-walk ROOT [THREADS]\n", stderr);
        return 2;
    }
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const auto start = std::chrono::steady_clock::now();
    CBareWalk walk(argv[1]);
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
        workers.emplace_back([&walk] {
            if (unshare(CLONE_FILES) != 0)
                std::perror("unshare(CLONE_FILES)"); // walks on in the shared table
            walk.Work();
        });
    walk.Work();
    for (std::thread& worker : workers)
        worker.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu folders, %llu files, %llu bytes, %.3f s\n",
                static_cast<unsigned long long>(walk.m_nFolders.load()),
                static_cast<unsigned long long>(walk.m_nFiles.load()),
                static_cast<unsigned long long>(walk.m_nBytes.load()), seconds);
    return 0;
}
