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
void CNcduWriter::AppendInfo(std::string_view name, std::uint64_t size, std::uint64_t allocated) {
    m_strBuffer += "{\"name\":\"";
    AppendEscaped(m_strBuffer, name);
    m_strBuffer += '"';
    if (size != 0)
        AppendNumber("asize", size);
    if (allocated != 0)
        AppendNumber("dsize", allocated);
}

void CNcduWriter::BeginFolder(std::string_view name, const FolderEntry& folder) {
    BeginEntry();
    m_strBuffer += '[';
    AppendInfo(name, folder.m_nSize, folder.m_nAllocated);
    // The device is given at the root; entries without one are on their
    // parent's device.
    if (m_nDepth == 0) {
        m_nRootDevice = folder.m_nDevice;
        AppendNumber("dev", folder.m_nDevice);
    }
    if (folder.m_bIncomplete)
        m_strBuffer += ",\"read_error\":true";
    m_strBuffer += '}';
    ++m_nDepth;
    FlushIfFull();
}

void CNcduWriter::AddFile(std::string_view name, const FileFigures& file) {
    BeginEntry();
    AppendInfo(name, file.m_nSize, file.m_nAllocated);
    if (file.m_bUnreadable)
        m_strBuffer += ",\"read_error\":true";
    if (file.m_bSpecial)
        m_strBuffer += ",\"notreg\":true";
    if (file.m_bLinked) {
        AppendNumber("ino", file.m_nInode);
        m_strBuffer += ",\"hlnkc\":true";
        AppendNumber("nlink", file.m_nLinks);
    }
    m_strBuffer += '}';
    FlushIfFull();
}

// As ncdu writes them: a folder it could not read is a folder with a read
// error and no entries; one on another volume is excluded as "otherfs". A
// loop is excluded the same way: readers count it and do not look inside.
void CNcduWriter::AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                                    std::uint64_t device) {
    BeginEntry();
    if (reason == UnwalkedReason::Unreadable) {
        m_strBuffer += '[';
        AppendInfo(name, 0, 0);
        m_strBuffer += ",\"read_error\":true}]";
    } else {
        AppendInfo(name, 0, 0);
        if (reason == UnwalkedReason::OtherVolume && device != m_nRootDevice)
            AppendNumber("dev", device);
        m_strBuffer += ",\"excluded\":\"otherfs\"}";
    }
    FlushIfFull();
}

void CNcduWriter::EndFolder() {
    if (m_nDepth == 0)
        return;
    --m_nDepth;
    m_strBuffer += ']';
    FlushIfFull();
}

// Keeps the reason of the first failed write for Finish to tell.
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
        errno = m_nError != 0 ? m_nError : EIO;
    return !m_bFailed;
}
