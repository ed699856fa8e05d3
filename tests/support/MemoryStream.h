#pragma once

// Streams over text in memory, for code that reads or writes a FILE*. Linux
// has them in the C library (fmemopen, open_memstream); on Windows they are
// temporary files that the system removes when they are closed.
#include <cstdio>
#include <string>

namespace testfs {

// A stream to read `text` from; closed by the caller. `text` must outlive
// it on Linux.
inline std::FILE* ReadingStream(const std::string& text) {
#ifdef _WIN32
    std::FILE* in = std::tmpfile();
    if (in != nullptr && (std::fwrite(text.data(), 1, text.size(), in) != text.size() ||
                          std::fseek(in, 0, SEEK_SET) != 0)) {
        std::fclose(in);
        in = nullptr;
    }
    return in;
#else
    if (text.empty())
        return std::fopen("/dev/null", "rb"); // fmemopen refuses an empty buffer
    return fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
#endif
}

// A stream to write to; Text gives what was written once it is closed.
class CWritingStream {
public:
    CWritingStream() {
#ifdef _WIN32
        m_pStream = std::tmpfile();
#else
        m_pStream = open_memstream(&m_pText, &m_nSize);
#endif
    }
    CWritingStream(const CWritingStream&) = delete;
    CWritingStream& operator=(const CWritingStream&) = delete;
    ~CWritingStream() {
        Close();
        std::free(m_pText);
    }

    std::FILE* Stream() const {
        return m_pStream;
    }
    // Closes the stream (when still open) and returns all it was given.
    std::string Text() {
        Close();
        return m_strText;
    }

private:
    void Close() {
        if (m_pStream == nullptr)
            return;
#ifdef _WIN32
        std::fflush(m_pStream);
        std::fseek(m_pStream, 0, SEEK_SET);
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, m_pStream)) > 0;)
            m_strText.append(buffer, got);
        std::fclose(m_pStream);
#else
        std::fclose(m_pStream);
        m_strText.assign(m_pText, m_nSize);
#endif
        m_pStream = nullptr;
    }

    std::FILE* m_pStream = nullptr;
    char* m_pText = nullptr;
    std::size_t m_nSize = 0;
    std::string m_strText;
};

} // namespace testfs
