#include "exchange/NcduWriter.h"

#include "Version.h"

#include <cerrno>
#include <charconv>

namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

} // namespace

CNcduWriter::CNcduWriter(std::FILE* out, std::int64_t timestamp) : m_pOut(out) {
    m_strBuffer.reserve(kFlushSize + 4096);
    m_strBuffer +=
        "[1,2,{\"progname\":\"spacewarden\",\"progver\":\"" SPACEWARDEN_VERSION "\",\"timestamp\":";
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
        } else if (byte >= 0x20 && byte != 0x7F) { // ncdu refuses a raw DEL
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

namespace {

void AppendNumber(std::string& out, const char* key, std::uint64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

// Zero sizes are left out, as ncdu leaves them out; readers take 0.
void AppendInfo(std::string& out, std::string_view name, std::uint64_t size,
                std::uint64_t allocated) {
    out += "{\"name\":\"";
    CNcduWriter::AppendEscaped(out, name);
    out += '"';
    if (size != 0)
        AppendNumber(out, "asize", size);
    if (allocated != 0)
        AppendNumber(out, "dsize", allocated);
}

// A folder's opening bracket and info; the device only at the root, since
// entries without one are on their parent's device.
void AppendFolder(std::string& out, std::string_view name, const FolderEntry& folder, bool root) {
    out += ",\n[";
    AppendInfo(out, name, folder.m_nSize, folder.m_nAllocated);
    if (root)
        AppendNumber(out, "dev", folder.m_nDevice);
    if (folder.m_bIncomplete)
        out += ",\"read_error\":true";
    out += '}';
}

void AppendFile(std::string& out, std::string_view name, const FileFigures& file) {
    out += ",\n";
    AppendInfo(out, name, file.m_nSize, file.m_nAllocated);
    if (file.m_bUnreadable)
        out += ",\"read_error\":true";
    if (file.m_bSpecial)
        out += ",\"notreg\":true";
    if (file.m_bLinked) {
        AppendNumber(out, "ino", file.m_nInode);
        out += ",\"hlnkc\":true";
        AppendNumber(out, "nlink", file.m_nLinks);
    }
    out += '}';
}

} // namespace

void CNcduWriter::BeginFolder(std::string_view name, const FolderEntry& folder) {
    if (m_nDepth == 0)
        m_nRootDevice = folder.m_nDevice;
    AppendFolder(m_strBuffer, name, folder, m_nDepth == 0);
    ++m_nDepth;
    FlushIfFull();
}

void CNcduWriter::AddFile(std::string_view name, const FileFigures& file) {
    AppendFile(m_strBuffer, name, file);
    FlushIfFull();
}

// The same text BeginFolder and AddFile write, made on a worker; never the
// root, so no device.
void CNcduWriter::PrepareFolder(std::string& out, std::string_view name, const FolderEntry& folder,
                                std::span<const FileFigures> files,
                                std::string_view fileNames) const {
    AppendFolder(out, name, folder, false);
    std::size_t at = 0;
    for (const FileFigures& file : files)
        AppendFile(out, NextFileName(fileNames, at), file);
}

void CNcduWriter::AddPreparedFolder(const PreparedFolder& folder) {
    ++m_nDepth;
    if (m_strBuffer.size() + folder.m_Bytes.size() <= kFlushSize) {
        m_strBuffer += folder.m_Bytes;
        return;
    }
    // A large folder goes out as it is, without a copy.
    WriteOut(m_strBuffer);
    m_strBuffer.clear();
    WriteOut(folder.m_Bytes);
}

// As ncdu writes them: a folder it could not read (or that changed before it
// could be read) is a folder with a read error and no entries; one on another
// volume is excluded as "otherfs". A loop is excluded the same way: readers
// count it and do not look inside.
void CNcduWriter::AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                                    std::uint64_t device) {
    m_strBuffer += ",\n";
    if (reason == UnwalkedReason::Unreadable || reason == UnwalkedReason::Changed ||
        reason == UnwalkedReason::None) {
        m_strBuffer += '[';
        AppendInfo(m_strBuffer, name, 0, 0);
        m_strBuffer += ",\"read_error\":true}]";
    } else {
        AppendInfo(m_strBuffer, name, 0, 0);
        if (reason == UnwalkedReason::OtherVolume && device != m_nRootDevice)
            AppendNumber(m_strBuffer, "dev", device);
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
    WriteOut(m_strBuffer);
    m_strBuffer.clear();
}

void CNcduWriter::WriteOut(std::string_view text) {
    // A stream of the program's own may take the bytes and only mark the
    // error: both tell.
    if (!m_bFailed &&
        (std::fwrite(text.data(), 1, text.size(), m_pOut) != text.size() || std::ferror(m_pOut)))
        Fail();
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
        WriteOut(m_strBuffer);
        m_strBuffer.clear();
        if (std::fflush(m_pOut) != 0 || std::ferror(m_pOut))
            Fail();
    }
    if (m_bFailed)
        errno = m_nError != 0 ? m_nError : EIO;
    return !m_bFailed;
}
