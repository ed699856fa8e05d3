#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// A stdio stream for reading whose bytes come from a function, for readers
// that take a FILE* while the caller follows every read (for a progress
// display, or to end at once on a cancel). The function returns the bytes it
// put in the buffer, 0 at the end, or -1 on a failure (errno set).
class CCallbackStream {
public:
    using ReadFunction = long long (*)(void* context, char* buffer, std::size_t size);

    CCallbackStream(void* context, ReadFunction read);
    ~CCallbackStream(); // closes the stream
    CCallbackStream(const CCallbackStream&) = delete;
    CCallbackStream& operator=(const CCallbackStream&) = delete;

    // The stream; null when it could not be made (errno set).
    std::FILE* Get() const { return m_pStream; }

    struct Feeder; // what serves the stream, the system's own

private:
    std::FILE* m_pStream = nullptr;
    std::unique_ptr<Feeder> m_pFeeder;
};
