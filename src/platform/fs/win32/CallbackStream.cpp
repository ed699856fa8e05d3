#include "platform/fs/CallbackStream.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <thread>

// The C library here has no stream over a function: a thread feeds the
// function's bytes into a pipe that the stream reads. The thread ends at the
// function's end or failure, or when the reader has closed its end.
struct CCallbackStream::Feeder {
    std::thread m_Thread;
};

namespace {

constexpr unsigned kPipeSize = 64 * 1024;

void Feed(void* context, CCallbackStream::ReadFunction read, int out) {
    static thread_local char buffer[kPipeSize];
    for (;;) {
        const long long got = read(context, buffer, sizeof buffer);
        if (got <= 0)
            break;
        long long done = 0;
        while (done < got) {
            const int wrote = _write(out, buffer + done, static_cast<unsigned>(got - done));
            if (wrote <= 0) {
                _close(out);
                return;
            }
            done += wrote;
        }
    }
    _close(out);
}

} // namespace

CCallbackStream::CCallbackStream(void* context, ReadFunction read) {
    int ends[2];
    if (_pipe(ends, kPipeSize, _O_BINARY | _O_NOINHERIT) != 0)
        return;
    m_pStream = _fdopen(ends[0], "rb");
    if (m_pStream == nullptr) {
        _close(ends[0]);
        _close(ends[1]);
        return;
    }
    m_pFeeder = std::make_unique<Feeder>();
    m_pFeeder->m_Thread = std::thread(Feed, context, read, ends[1]);
}

CCallbackStream::~CCallbackStream() {
    if (m_pStream != nullptr)
        std::fclose(m_pStream); // a feeder still writing fails and ends
    if (m_pFeeder && m_pFeeder->m_Thread.joinable())
        m_pFeeder->m_Thread.join();
}
