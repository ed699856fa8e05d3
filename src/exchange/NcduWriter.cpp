#include "exchange/NcduWriter.h"

#include "Version.h"

#include <cerrno>
#include <charconv>
#include <cstring>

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

namespace {

// Entries are made through a pointer into room for the longest text they
// can take, then appended at once: an append for each part of an entry, and
// one for each byte of a name, made the text the export's costliest part.
// kEntryRoom is what an entry takes but for its name, each of whose bytes
// takes six at most.
constexpr std::size_t kEntryRoom = 256;
constexpr std::size_t kStackRoom = 2048;

template <std::size_t N> char* Put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

char* PutNumber(char* at, std::uint64_t value) {
    return std::to_chars(at, at + 20, value).ptr;
}

char* PutEscaped(char* at, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7F) { // ncdu refuses a raw DEL
            *at++ = c;
        } else if (byte == '"' || byte == '\\') {
            *at++ = '\\';
            *at++ = c;
        } else if (byte == '\n') {
            at = Put(at, "\\n");
        } else if (byte == '\t') {
            at = Put(at, "\\t");
        } else if (byte == '\r') {
            at = Put(at, "\\r");
        } else {
            at = Put(at, "\\u00");
            *at++ = kHex[byte >> 4];
            *at++ = kHex[byte & 0xF];
        }
    }
    return at;
}

// `put` writes an entry named `name` from the pointer it is given and
// returns where it ended.
template <class Putter>
void AppendEntry(std::string& out, std::string_view name, const Putter& put) {
    const std::size_t room = kEntryRoom + 6 * name.size();
    if (room <= kStackRoom) {
        char text[kStackRoom];
        out.append(text, put(text));
    } else {
        std::string text(room, '\0');
        out.append(text.data(), put(text.data()));
    }
}

// Zero sizes are left out, as ncdu leaves them out; readers take 0.
char* PutInfo(char* at, std::string_view name, std::uint64_t size, std::uint64_t allocated) {
    at = Put(at, "{\"name\":\"");
    at = PutEscaped(at, name);
    *at++ = '"';
    if (size != 0)
        at = PutNumber(Put(at, ",\"asize\":"), size);
    if (allocated != 0)
        at = PutNumber(Put(at, ",\"dsize\":"), allocated);
    return at;
}

// A folder's opening bracket and info; the device only at the root, since
// entries without one are on their parent's device.
void AppendFolder(std::string& out, std::string_view name, const FolderEntry& folder, bool root) {
    AppendEntry(out, name, [&](char* text) {
        char* at = PutInfo(Put(text, ",\n["), name, folder.m_nSize, folder.m_nAllocated);
        if (root)
            at = PutNumber(Put(at, ",\"dev\":"), folder.m_nDevice);
        if (folder.m_bIncomplete)
            at = Put(at, ",\"read_error\":true");
        *at++ = '}';
        return at;
    });
}

void AppendFile(std::string& out, std::string_view name, const FileFigures& file) {
    AppendEntry(out, name, [&](char* text) {
        char* at = PutInfo(Put(text, ",\n"), name, file.m_nSize, file.m_nAllocated);
        if (file.m_bUnreadable)
            at = Put(at, ",\"read_error\":true");
        if (file.m_bSpecial)
            at = Put(at, ",\"notreg\":true");
        if (file.m_bLinked) {
            at = PutNumber(Put(at, ",\"ino\":"), file.m_nInode);
            at = Put(at, ",\"hlnkc\":true");
            at = PutNumber(Put(at, ",\"nlink\":"), file.m_nLinks);
        }
        *at++ = '}';
        return at;
    });
}

} // namespace

void CNcduWriter::AppendEscaped(std::string& out, std::string_view text) {
    AppendEntry(out, text, [&](char* at) { return PutEscaped(at, text); });
}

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
    const bool unreadable = reason == UnwalkedReason::Unreadable ||
                            reason == UnwalkedReason::Changed || reason == UnwalkedReason::None;
    AppendEntry(m_strBuffer, name, [&](char* text) {
        if (unreadable)
            return Put(PutInfo(Put(text, ",\n["), name, 0, 0), ",\"read_error\":true}]");
        char* at = PutInfo(Put(text, ",\n"), name, 0, 0);
        if (reason == UnwalkedReason::OtherVolume && device != m_nRootDevice)
            at = PutNumber(Put(at, ",\"dev\":"), device);
        return Put(at, ",\"excluded\":\"otherfs\"}");
    });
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
