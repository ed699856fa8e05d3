/*
 * Presents a caller's read function as a read-only stdio stream through fopencookie, with a
 * heap-held Feeder as the cookie.
 */
#include "platform/fs/CallbackStream.h"

#include <sys/types.h>

struct CCallbackStream::Feeder {
    void* m_pContext;
    ReadFunction m_pRead;
};

namespace {

ssize_t ReadThrough(void* cookie, char* buffer, std::size_t size) {
    const auto* feeder = static_cast<const CCallbackStream::Feeder*>(cookie);
    return static_cast<ssize_t>(feeder->m_pRead(feeder->m_pContext, buffer, size));
}

} // namespace

CCallbackStream::CCallbackStream(void* context, ReadFunction read)
    : m_pFeeder(std::make_unique<Feeder>(Feeder{context, read})) {
    m_pStream = fopencookie(m_pFeeder.get(), "r", {&ReadThrough, nullptr, nullptr, nullptr});
}

CCallbackStream::~CCallbackStream() {
    // Closed in the body, before the members are destroyed, so the Feeder outlives the stream;
    // null when fopencookie failed.
    if (m_pStream != nullptr)
        std::fclose(m_pStream);
}
