#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes a file's bytes on a thread of its own, in the order they come, so
// that whoever makes them goes on while the system copies them into its
// cache; the thread also starts the writing out of what it has written, so
// that a sync at the end has little left to do. A few large buffers in turn:
// a writer that gets ahead waits for one.
//
// Without a thread (none could be started) the bytes are written at once.
class CWriteBehind {
public:
    explicit CWriteBehind(int fd); // borrowed
    ~CWriteBehind();               // what was not written yet is dropped
    CWriteBehind(const CWriteBehind&) = delete;
    CWriteBehind& operator=(const CWriteBehind&) = delete;

    // Takes the bytes; false once a write has failed, with errno telling why.
    bool Write(const char* bytes, std::size_t size);
    // Waits until everything taken is written: 0, or the errno of the first
    // write that failed.
    int Drain();

    // A stream whose writes go through one of these to `fd` (borrowed);
    // closing it waits for the writes and fails as the first of them did.
    // Null, with errno, when it cannot be made.
    static std::FILE* OpenStream(int fd);

private:
    void Run();
    void Hand(); // the buffer being filled, to the thread (under no lock)
    bool WriteNow(const std::string& bytes);

    const int m_nFd;
    std::string m_strFilling;
    std::mutex m_Lock;
    std::condition_variable m_cvWork; // a buffer to write, or the end
    std::condition_variable m_cvDone; // a buffer written
    std::deque<std::string> m_Queue;  // full, in order; the front is being written
    std::vector<std::string> m_vSpare;
    bool m_bStop = false;
    int m_nError = 0;             // of the first failed write, under m_Lock
    std::uint64_t m_nOffset = 0;  // of the thread's next write
    std::uint64_t m_nStarted = 0; // the bytes before this are being written out
    std::thread m_Thread;
};
