#include "BlockWriter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Block {
    std::string m_strText;
    std::string m_strScratch;
    std::size_t m_nNumber = 0; // which block of rows the text holds
    std::size_t m_nDone = 0;   // the first row not in the text
    std::size_t m_nEnd = 0;    // the block's end
    bool m_bReady = false;     // formatted and not written yet
};

std::size_t BlockBegin(std::size_t number) {
    return number * kBlockRows;
}

// Formats what is left of rows [row, end) a limit at a time, each piece
// written as soon as it is formatted.
void FormatAndWrite(std::size_t row, std::size_t end, Block& block, std::FILE* out,
                    const FormatRows& format) {
    while (row < end && !std::ferror(out)) {
        block.m_strText.clear();
        row = format(block.m_strText, block.m_strScratch, row, end, kBlockBytes);
        std::fwrite(block.m_strText.data(), 1, block.m_strText.size(), out);
    }
}

// Threads that format the blocks in turn into a ring of buffers, each block
// at most a ring's length ahead of the one being written.
class CFormattingCrew {
public:
    CFormattingCrew(std::size_t rows, std::size_t threads, const FormatRows& format)
        : m_nRows(rows), m_nBlocks((rows + kBlockRows - 1) / kBlockRows), m_Format(format) {
        // The buffers are made here: a helper's own allocations would stay
        // in its own heap and add to the peak memory.
        m_vRing.resize(std::min(m_nBlocks, threads * 2));
        for (Block& block : m_vRing) {
            block.m_strText.reserve(kBlockBytes + 4096);
            block.m_strScratch.reserve(4096);
        }
        m_vThreads.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            try {
                m_vThreads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                break; // the threads there are do the rest
            }
        }
    }
    CFormattingCrew(const CFormattingCrew&) = delete;
    CFormattingCrew& operator=(const CFormattingCrew&) = delete;
    ~CFormattingCrew() { Stop(); }

    bool IsStaffed() const { return !m_vThreads.empty(); }
    std::size_t GetBlockCount() const { return m_nBlocks; }

    // Block `number` once it is formatted; null when formatting failed.
    Block* WaitFor(std::size_t number) {
        Block& block = m_vRing[number % m_vRing.size()];
        std::unique_lock lock(m_Mutex);
        m_bWriterWaits = true;
        m_cvReady.wait(lock,
                       [&] { return m_bStop || (block.m_bReady && block.m_nNumber == number); });
        m_bWriterWaits = false;
        return m_bStop ? nullptr : &block;
    }

    // Block `number` is written: its buffer takes the next one. Waking a
    // thread costs more than formatting a few rows, so only a thread that
    // waits for a buffer is woken, and only one.
    void Release(std::size_t number) {
        bool wake = false;
        {
            std::lock_guard lock(m_Mutex);
            m_vRing[number % m_vRing.size()].m_bReady = false;
            m_nWritten = number + 1;
            wake = m_nWaiting != 0;
        }
        if (wake)
            m_cvFree.notify_one();
    }

    // Ends the crew, blocks formatted or not, and throws what a thread threw.
    void Finish() {
        Stop();
        if (m_pError)
            std::rethrow_exception(m_pError);
    }

private:
    void Stop() {
        {
            std::lock_guard lock(m_Mutex);
            m_bStop = true;
        }
        m_cvFree.notify_all();
        for (std::thread& thread : m_vThreads)
            if (thread.joinable())
                thread.join();
    }

    void Run() {
        std::unique_lock lock(m_Mutex);
        for (;;) {
            ++m_nWaiting;
            m_cvFree.wait(lock, [&] {
                return m_bStop || m_nNext >= m_nBlocks || m_nNext < m_nWritten + m_vRing.size();
            });
            --m_nWaiting;
            if (m_bStop || m_nNext >= m_nBlocks)
                return;
            const std::size_t number = m_nNext++;
            Block& block = m_vRing[number % m_vRing.size()];
            lock.unlock();
            try {
                block.m_strText.clear();
                block.m_nEnd = std::min(m_nRows, BlockBegin(number + 1));
                block.m_nDone = m_Format(block.m_strText, block.m_strScratch, BlockBegin(number),
                                         block.m_nEnd, kBlockBytes);
            } catch (...) {
                lock.lock();
                m_pError = std::current_exception();
                m_bStop = true;
                m_cvReady.notify_all();
                m_cvFree.notify_all();
                return;
            }
            lock.lock();
            block.m_nNumber = number;
            block.m_bReady = true;
            if (m_bWriterWaits && number == m_nWritten)
                m_cvReady.notify_one();
        }
    }

    const std::size_t m_nRows;
    const std::size_t m_nBlocks;
    const FormatRows& m_Format;
    std::vector<Block> m_vRing;
    std::mutex m_Mutex;
    std::condition_variable m_cvReady; // a block is formatted, or the crew stops
    std::condition_variable m_cvFree;  // a block is written, or the crew stops
    std::size_t m_nNext = 0;           // the next block to format
    std::size_t m_nWritten = 0;        // blocks written
    std::size_t m_nWaiting = 0;        // threads waiting for a free buffer
    bool m_bWriterWaits = false;
    bool m_bStop = false;
    std::exception_ptr m_pError;
    std::vector<std::thread> m_vThreads;
};

void WriteOnThisThread(std::size_t rows, std::FILE* out, const FormatRows& format) {
    Block block;
    block.m_strText.reserve(kBlockBytes + 4096);
    FormatAndWrite(0, rows, block, out, format);
}

} // namespace

void WriteRowsInBlocks(std::size_t rows, std::size_t threads, std::FILE* out,
                       const FormatRows& format) {
    const std::size_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    if (threads <= 1 || blocks <= 1)
        return WriteOnThisThread(rows, out, format);
    CFormattingCrew crew(rows, std::min(threads, blocks), format);
    if (!crew.IsStaffed())
        return WriteOnThisThread(rows, out, format);
    for (std::size_t number = 0; number < blocks && !std::ferror(out); ++number) {
        Block* block = crew.WaitFor(number);
        if (block == nullptr)
            break;
        std::fwrite(block->m_strText.data(), 1, block->m_strText.size(), out);
        FormatAndWrite(block->m_nDone, block->m_nEnd, *block, out, format);
        crew.Release(number);
    }
    crew.Finish();
}
