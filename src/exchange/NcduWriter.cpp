#include "exchange/NcduWriter.h"

#include <cerrno>
#include <charconv>

namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

} // namespace

CNcduWriter::CNcduWriter(std::FILE* out, std::int64_t timestamp) : m_pOut(out) {
    m_strBuffer.reserve(kFlushSize + 4096);
    m_strBuffer += "[1,2,{\"progname\":\"spacewarden\",\"progver\":\"1.0.0.1\",\"timestamp\":";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, timestamp < 0 ? 0 : timestamp);
    m_strBuffer.append(digits, end.ptr);
    m_strBuffer += '}';
}

CNcduWriter::~CNcduWriter() = default;

void CNcduWriter::AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20) {
            out += c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

void CNcduWriter::BeginEntry() {
    m_strBuffer += ",\n";
}

void CNcduWriter::AppendNumber(const char* key, std::uint64_t value) {
    m_strBuffer += ",\"";
    m_strBuffer += key;
    m_strBuffer += "\":";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    m_strBuffer.append(digits, end.ptr);
}

// Zero sizes are left out, as ncdu leaves them out; readers take 0.
void CNcduWriter::AppendInfo(std::string_view name, const EntryStatus& status) {
    m_strBuffer += "{\"name\":\"";
    AppendEscaped(m_strBuffer, name);
    m_strBuffer += '"';
    if (status.m_nSize != 0)
        AppendNumber("asize", status.m_nSize);
    if (status.m_nAllocated != 0)
        AppendNumber("dsize", status.m_nAllocated);
}

void CNcduWriter::BeginFolder(std::string_view name, const EntryStatus& status, bool readError) {
    BeginEntry();
    m_strBuffer += '[';
    AppendInfo(name, status);
    // The device is given at the root; entries without one are on their
    // parent's device.
    if (m_nDepth == 0) {
        m_nRootDevice = status.m_nDevice;
        AppendNumber("dev", status.m_nDevice);
    }
    if (readError)
        m_strBuffer += ",\"read_error\":true";
    m_strBuffer += '}';
    ++m_nDepth;
    FlushIfFull();
}

void CNcduWriter::AddFile(std::string_view name, const EntryStatus& status, bool statusKnown) {
    BeginEntry();
    AppendInfo(name, statusKnown ? status : EntryStatus{});
    if (!statusKnown)
        m_strBuffer += ",\"read_error\":true";
    if (status.m_nKind != EntryStatus::Regular)
        m_strBuffer += ",\"notreg\":true";
    if (statusKnown && status.m_nLinks > 1) {
        AppendNumber("ino", status.m_nInode);
        m_strBuffer += ",\"hlnkc\":true";
        AppendNumber("nlink", status.m_nLinks);
    }
    m_strBuffer += '}';
    FlushIfFull();
}

void CNcduWriter::AddExcludedFolder(std::string_view name, const EntryStatus& status) {
    BeginEntry();
    AppendInfo(name, status);
    if (status.m_nDevice != m_nRootDevice)
        AppendNumber("dev", status.m_nDevice);
    m_strBuffer += ",\"excluded\":\"otherfs\"}";
    FlushIfFull();
}

void CNcduWriter::EndFolder() {
    if (m_nDepth == 0)
        return;
    --m_nDepth;
    m_strBuffer += ']';
    FlushIfFull();
}

void CNcduWriter::FlushIfFull() {
    if (m_strBuffer.size() < kFlushSize)
        return;
    if (!m_bFailed &&
        std::fwrite(m_strBuffer.data(), 1, m_strBuffer.size(), m_pOut) != m_strBuffer.size())
        Fail();
    m_strBuffer.clear();
}

void CNcduWriter::Fail() {
    // The walk's own calls go on changing errno: the cause is kept here.
    if (!m_bFailed)
        m_nError = errno != 0 ? errno : EIO;
    m_bFailed = true;
}

bool CNcduWriter::Finish() {
    if (!m_bFinished) {
        m_bFinished = true;
        while (m_nDepth > 0)
            EndFolder();
        m_strBuffer += "]\n";
        if (!m_bFailed &&
            std::fwrite(m_strBuffer.data(), 1, m_strBuffer.size(), m_pOut) != m_strBuffer.size())
            Fail();
        m_strBuffer.clear();
        if (std::fflush(m_pOut) != 0 || std::ferror(m_pOut))
            Fail();
    }
    if (m_bFailed)
        errno = m_nError;
    return !m_bFailed;
}
