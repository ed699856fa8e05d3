#include "exchange/NcduReader.h"

#include "model/Utf8.h"
#include "scan/TreeBuilder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <vector>

namespace {

using Json = nlohmann::json;

// Bytes 0x80..0xFF that are not part of valid UTF-8 inside a text reach the
// JSON parser, which accepts only UTF-8, as the code points U+10FF80..U+10FFFF
// (written as escapes), and are turned back into the raw byte afterwards.
// Genuine characters of that range are passed the same way, byte by byte, so
// that every name comes back exactly.
constexpr std::uint32_t kRawByteBase = 0x10FF00;

// Feeds the parser from a stream with the checks that the parser does not
// bound: the length of each text and of each bare value. It knows where
// texts begin and end, and hands the parser runs of input bytes straight
// from its buffer as the get area of a stream buffer (the parser's public
// entry takes a std::istream), breaking a run only at a byte that needs a
// stand-in or at a violation, after which the input ends (with a message).
class CInputFilter : public std::streambuf {
public:
    explicit CInputFilter(std::FILE* in) : m_pIn(in) {}

    // Input bytes the parser has taken.
    std::uint64_t Offset() const {
        if (m_bStandIn)
            return m_nRunOffset + (gptr() == egptr() ? 1 : 0);
        return m_nRunOffset + static_cast<std::uint64_t>(gptr() - eback());
    }
    const std::string& Error() const { return m_strError; }
    bool ReadFailed() const { return m_bReadFailed; }

protected:
    int_type underflow() override {
        if (gptr() == egptr() && !Refill())
            return traits_type::eof();
        return traits_type::to_int_type(*gptr());
    }

private:
    // At least `need` unread bytes in the buffer, unless the input ends.
    bool Fill(std::size_t need) {
        if (m_nEnd - m_nPos >= need)
            return true;
        if (m_bEof)
            return false;
        std::memmove(m_Buffer, m_Buffer + m_nPos, m_nEnd - m_nPos);
        m_nEnd -= m_nPos;
        m_nPos = 0;
        while (m_nEnd - m_nPos < need && !m_bEof) {
            const std::size_t got =
                std::fread(m_Buffer + m_nEnd, 1, sizeof m_Buffer - m_nEnd, m_pIn);
            m_nEnd += got;
            if (got == 0) {
                m_bEof = true;
                m_bReadFailed = std::ferror(m_pIn) != 0;
            }
        }
        return m_nEnd - m_nPos >= need;
    }

    // Length of the valid UTF-8 sequence at `p` that stands for itself, or
    // 0 when its first byte is to be passed as a raw byte: the characters
    // that stand in for raw bytes are passed byte by byte too.
    static std::size_t ValidSequence(const char* p, std::size_t have) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(std::string_view(p, have), c);
        return c >= kRawByteBase + 0x80 ? 0 : length;
    }

    // Makes the next run: the longest stretch of buffered bytes that pass as
    // they are, or the stand-in of one raw byte.
    bool Refill() {
        m_nRunOffset = Offset();
        m_bStandIn = false;
        SetRun(m_Buffer + m_nPos, m_Buffer + m_nPos);
        if (!m_strError.empty() || (!Fill(4) && m_nPos == m_nEnd))
            return false;
        char* const start = m_Buffer + m_nPos;
        SetRun(start, start);
        char* p = start;
        const char* const limit = m_Buffer + m_nEnd;
        while (p < limit) {
            const char c = *p;
            const auto byte = static_cast<unsigned char>(c);
            if (m_bInText) {
                if (++m_nTextLength > CNcduReader::kMaxText) {
                    Fail("a text longer than " + std::to_string(CNcduReader::kMaxText) + " bytes");
                    break;
                }
                if (m_bEscape) {
                    m_bEscape = false;
                } else if (c == '\\') {
                    m_bEscape = true;
                } else if (c == '"') {
                    m_bInText = false;
                } else if (byte >= 0x80) {
                    if (m_nValidLeft > 0) {
                        --m_nValidLeft;
                    } else {
                        const std::size_t have = static_cast<std::size_t>(limit - p);
                        if (have < 4 && !m_bEof && p > start) {
                            --m_nTextLength; // looked at again with more input
                            break;
                        }
                        const std::size_t valid = ValidSequence(p, have);
                        if (valid == 0) {
                            if (p > start) {
                                --m_nTextLength;
                                break; // the stand-in comes as a run of its own
                            }
                            StandIn(byte);
                            return true;
                        }
                        m_nValidLeft = valid - 1;
                    }
                }
            } else if (c == '"') {
                m_bInText = true;
                m_nTextLength = 0;
                m_nBareLength = 0;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ',' || c == ':' ||
                       c == '[' || c == ']' || c == '{' || c == '}') {
                m_nBareLength = 0;
            } else if (++m_nBareLength > kMaxBare) {
                Fail("a value longer than " + std::to_string(kMaxBare) + " characters");
                break;
            }
            ++p;
        }
        SetRun(start, p);
        m_nPos += static_cast<std::size_t>(p - start);
        return p != start;
    }

    void SetRun(char* start, char* end) { setg(start, start, end); }

    void StandIn(unsigned char byte) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::memcpy(m_StandIn, "\\uDBFF\\uDF", 10);
        m_StandIn[10] = kHex[byte >> 4];
        m_StandIn[11] = kHex[byte & 0xF];
        m_bStandIn = true;
        SetRun(m_StandIn, m_StandIn + sizeof m_StandIn);
        ++m_nPos;
    }

    void Fail(const std::string& message) {
        if (m_strError.empty())
            m_strError = message;
    }

    static constexpr std::size_t kMaxBare = 64; // numbers and true/false/null

    std::FILE* m_pIn;
    char m_Buffer[64 * 1024];
    std::size_t m_nPos = 0; // first byte not yet in a run
    std::size_t m_nEnd = 0;
    bool m_bEof = false;
    bool m_bReadFailed = false;
    // The run the parser reads (the get area) is buffered bytes or a stand-in.
    std::uint64_t m_nRunOffset = 0; // input offset of the run's first byte
    bool m_bStandIn = false;
    char m_StandIn[12];
    bool m_bInText = false;
    bool m_bEscape = false;
    std::size_t m_nTextLength = 0;
    std::size_t m_nBareLength = 0;
    std::size_t m_nValidLeft = 0;
    std::string m_strError;
};

// Turns the stand-ins of raw bytes back into the bytes.
void RestoreRawBytes(std::string& text) {
    std::size_t at = text.find('\xF4');
    if (at == std::string::npos)
        return;
    std::size_t out = at;
    while (at < text.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data() + at);
        if (at + 4 <= text.size() && p[0] == 0xF4 && p[1] == 0x8F &&
            (p[2] == 0xBE || p[2] == 0xBF)) {
            text[out++] = static_cast<char>(0x80 + ((p[2] - 0xBE) << 6) + (p[3] & 0x3F));
            at += 4;
        } else {
            text[out++] = text[at++];
        }
    }
    text.resize(out);
}

// The parser's events handed to the tree builder, which applies the scan's
// rules. Parse state is a stack of the folders open in the document plus
// the info object being read. A folder is begun in the builder at its first
// entry (or at its end): one with a read error or excluded and no entries
// is a subfolder that was not walked, with its mark.
class CImportHandler {
public:
    CImportHandler(CSortableTree& tree, bool keepFiles, std::size_t maxDepth)
        : m_Builder(tree, keepFiles), m_nMaxDepth(maxDepth) {}

    bool null() { return Value(ValueKind::Other); }
    bool boolean(bool value) {
        m_bBool = value;
        return Value(ValueKind::Bool);
    }
    bool number_integer(Json::number_integer_t value) {
        if (value < 0)
            return Fail("a negative number");
        m_nNumber = static_cast<std::uint64_t>(value);
        return Value(ValueKind::Number);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        m_nNumber = value;
        return Value(ValueKind::Number);
    }
    bool number_float(Json::number_float_t, const std::string&) {
        return Fail("a number that is not a whole number from 0 to 18446744073709551615");
    }
    bool string(std::string& value) {
        m_strText.swap(value);
        return Value(ValueKind::Text);
    }
    bool binary(Json::binary_t&) { return Fail("binary data"); }

    bool start_object(std::size_t) {
        if (m_nSkip > 0 || m_State == State::InInfo)
            return Skip();
        if (m_State == State::Metadata) {
            m_State = State::InMetadata;
            return Skip();
        }
        if (m_State == State::FolderInfo || m_State == State::FolderEntries) {
            m_bFolderInfo = m_State == State::FolderInfo;
            m_Info = {};
            m_State = State::InInfo;
            return true;
        }
        return Fail("an object where it does not belong");
    }
    bool key(std::string& value) {
        if (m_nSkip == 0 || (m_nSkip == 1 && m_State == State::InMetadata))
            m_strKey.swap(value);
        return true;
    }
    bool end_object() {
        if (m_nSkip > 0) {
            if (--m_nSkip == 0 && m_State == State::InMetadata)
                m_State = State::RootFolder;
            return true;
        }
        return EndInfo();
    }
    bool start_array(std::size_t) {
        if (m_nSkip > 0 || m_State == State::InInfo)
            return Skip();
        if (m_State == State::Document) {
            m_State = State::Major;
            return true;
        }
        if (m_State == State::RootFolder || m_State == State::FolderEntries) {
            if (m_vFolders.size() >= m_nMaxDepth)
                return Fail("folders nested deeper than " + std::to_string(m_nMaxDepth) +
                            " levels");
            if (!m_vFolders.empty())
                Begin(m_vFolders.back());
            m_vFolders.push_back({});
            m_State = State::FolderInfo;
            return true;
        }
        return Fail("an array where it does not belong");
    }
    bool end_array() {
        if (m_nSkip > 0) {
            --m_nSkip;
            return true;
        }
        if (m_State == State::FolderInfo)
            return Fail("a folder without its info object");
        if (m_State == State::FolderEntries) {
            Folder& folder = m_vFolders.back();
            if (folder.m_bBegun) {
                m_Builder.EndFolder();
            } else if (folder.m_nUnwalked != UnwalkedReason::None && m_vFolders.size() > 1) {
                m_Builder.AddUnwalked(folder.m_strName, folder.m_nUnwalked, 0, folder.m_nDevice);
            } else if (folder.m_nUnwalked == UnwalkedReason::None) {
                Begin(folder);
                m_Builder.EndFolder();
            }
            if (m_vFolders.size() == 1)
                m_bHaveRoot = folder.m_bBegun;
            m_vFolders.pop_back();
            if (m_vFolders.empty())
                m_State = State::AfterRoot;
            return true;
        }
        if (m_State == State::AfterRoot) {
            m_State = State::Done;
            return true;
        }
        return Fail("the document ends before its folder tree");
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
        if (m_strError.empty()) {
            // The parser's message names its own position; the offset is ours.
            std::string message = error.what();
            if (const std::size_t column = message.find("column "); column != std::string::npos)
                if (const std::size_t colon = message.find(": ", column);
                    colon != std::string::npos)
                    message = message.substr(colon + 2);
            m_strError = message;
        }
        return false;
    }

    bool Finish();
    const std::string& Error() const { return m_strError; }

private:
    enum class State {
        Document,
        Major,
        Minor,
        Metadata,
        InMetadata,
        RootFolder,
        FolderInfo,
        FolderEntries,
        InInfo,
        AfterRoot,
        Done
    };
    enum class ValueKind { Bool, Number, Text, Other };

    struct Info {
        std::string m_strName;
        bool m_bHasName = false;
        std::uint64_t m_nSize = 0;
        std::uint64_t m_nUsed = 0;
        std::uint64_t m_nDevice = 0;
        bool m_bHasDevice = false;
        std::uint64_t m_nInode = 0;
        bool m_bHasInode = false;
        std::uint64_t m_nLinks = 0;
        std::uint64_t m_nMode = 0;
        bool m_bHasMode = false;
        std::uint64_t m_nMtime = 0;
        bool m_bLinked = false;
        bool m_bNotRegular = false;
        bool m_bReadError = false;
        bool m_bExcluded = false;
    };
    // One per folder open in the document, so it is kept small: its name
    // moves into its node when that is made.
    struct Folder {
        std::string m_strName;
        std::uint64_t m_nDevice = 0;
        std::int64_t m_nMtime = 0;
        std::uint64_t m_nOwnSize = 0; // its own entry, kept for an export
        std::uint64_t m_nOwnUsed = 0;
        // Why it was not walked, should it end without entries.
        UnwalkedReason m_nUnwalked = UnwalkedReason::None;
        bool m_bBegun = false;
    };
    static constexpr std::size_t kMaxSkipDepth = 64;

    bool Fail(const std::string& message) {
        if (m_strError.empty())
            m_strError = message;
        return false;
    }

    bool Skip() {
        if (++m_nSkip > kMaxSkipDepth)
            return Fail("values nested deeper than " + std::to_string(kMaxSkipDepth) + " levels");
        return true;
    }

    bool Value(ValueKind kind) {
        if (m_nSkip == 1 && m_State == State::InMetadata && m_strKey == "progname" &&
            kind == ValueKind::Text)
            m_bMarksDuplicates = m_strText == "gdu";
        if (m_nSkip > 0)
            return true;
        switch (m_State) {
        case State::Major:
            if (kind != ValueKind::Number || m_nNumber != 1)
                return Fail("not an export of version 1 (ncdu's JSON format)");
            m_State = State::Minor;
            return true;
        case State::Minor:
            if (kind != ValueKind::Number || m_nNumber > 10000)
                return Fail("a minor version that is not a number from 0 to 10000");
            m_State = State::Metadata;
            return true;
        case State::Metadata:
            return Fail("no metadata object after the version");
        case State::InInfo:
            return InfoValue(kind);
        case State::Document:
            return Fail("not an export (ncdu's JSON format): it does not begin with '['");
        default:
            return Fail("a value where it does not belong");
        }
    }

    bool Number(const char* field, ValueKind kind, std::uint64_t& target) {
        if (kind != ValueKind::Number)
            return Fail(std::string("\"") + field + "\" is not a whole number");
        target = m_nNumber;
        return true;
    }

    bool InfoValue(ValueKind kind) {
        const std::string& key = m_strKey;
        if (key == "name") {
            if (kind != ValueKind::Text)
                return Fail("\"name\" is not a text");
            m_Info.m_strName.swap(m_strText);
            RestoreRawBytes(m_Info.m_strName);
            m_Info.m_bHasName = true;
        } else if (key == "asize") {
            return Number("asize", kind, m_Info.m_nSize);
        } else if (key == "dsize") {
            return Number("dsize", kind, m_Info.m_nUsed);
        } else if (key == "dev") {
            m_Info.m_bHasDevice = true;
            return Number("dev", kind, m_Info.m_nDevice);
        } else if (key == "ino") {
            m_Info.m_bHasInode = true;
            return Number("ino", kind, m_Info.m_nInode);
        } else if (key == "nlink") {
            return Number("nlink", kind, m_Info.m_nLinks);
        } else if (key == "mode") {
            m_Info.m_bHasMode = true;
            return Number("mode", kind, m_Info.m_nMode);
        } else if (key == "mtime") {
            return Number("mtime", kind, m_Info.m_nMtime);
        } else if (key == "notreg") {
            m_Info.m_bNotRegular = kind == ValueKind::Bool && m_bBool;
        } else if (key == "hlnkc") {
            m_Info.m_bLinked = kind == ValueKind::Bool && m_bBool;
        } else if (key == "read_error") {
            m_Info.m_bReadError = kind == ValueKind::Bool && m_bBool;
        } else if (key == "excluded") {
            // A reason in current files, true in early ones. Another volume,
            // a kernel file system or a firmlink is a folder that was not
            // walked; an exclusion by pattern may be a file or a folder, and
            // the scan knows no patterns: it stays an entry of its own kind.
            m_Info.m_bExcluded = (kind == ValueKind::Text && m_strText != "pattern") ||
                                 (kind == ValueKind::Bool && m_bBool);
        }
        return true; // other fields (uid, gid...) are not kept
    }

    bool EndInfo() {
        const bool root = m_bFolderInfo && m_vFolders.size() == 1;
        if (!m_Info.m_bHasName)
            return Fail("an entry without a name");
        if (!root && (m_Info.m_strName.empty() || m_Info.m_strName.find('/') != std::string::npos ||
                      m_Info.m_strName.find('\0') != std::string::npos || m_Info.m_strName == "." ||
                      m_Info.m_strName == ".."))
            return Fail("a name that is empty, \".\", \"..\" or holds '/' or a NUL byte");
        if (root && m_Info.m_strName.empty())
            return Fail("a root without a name");

        m_State = State::FolderEntries;
        if (m_bFolderInfo) {
            Folder& folder = m_vFolders.back();
            folder.m_strName.swap(m_Info.m_strName);
            folder.m_nMtime = ClampedTime(m_Info.m_nMtime);
            folder.m_nOwnSize = m_Info.m_nSize;
            folder.m_nOwnUsed = m_Info.m_nUsed;
            folder.m_nDevice = m_Info.m_bHasDevice     ? m_Info.m_nDevice
                               : m_vFolders.size() > 1 ? m_vFolders[m_vFolders.size() - 2].m_nDevice
                                                       : 0;
            folder.m_nUnwalked = m_Info.m_bExcluded    ? UnwalkedReason::OtherVolume
                                 : m_Info.m_bReadError ? UnwalkedReason::Unreadable
                                                       : UnwalkedReason::None;
            return true;
        }
        Folder& folder = m_vFolders.back();
        Begin(folder);
        // A folder excluded as another volume or a kernel file system may be
        // written as an entry of its own, without brackets.
        if (m_Info.m_bExcluded) {
            m_Builder.AddUnwalked(m_Info.m_strName, UnwalkedReason::OtherVolume, 0,
                                  m_Info.m_bHasDevice ? m_Info.m_nDevice : folder.m_nDevice);
            return true;
        }
        FileFigures file;
        file.m_nSize = m_Info.m_nSize;
        file.m_nAllocated = m_Info.m_nUsed;
        file.m_nMtime = ClampedTime(m_Info.m_nMtime);
        file.m_bUnreadable = m_Info.m_bReadError;
        file.m_bSymbolicLink = m_Info.m_bHasMode && (m_Info.m_nMode & 0170000) == 0120000;
        file.m_bSpecial = m_Info.m_bNotRegular || file.m_bSymbolicLink ||
                          (m_Info.m_bHasMode && (m_Info.m_nMode & 0170000) != 0100000);
        file.m_nLinks = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(m_Info.m_nLinks, 1), UINT32_MAX));
        // gdu marks only the entries after the first of a hard-linked file,
        // and gives no inode for the first: a marked entry is counted elsewhere.
        const bool countedElsewhere = m_bMarksDuplicates && m_Info.m_bLinked;
        if ((m_Info.m_bLinked || m_Info.m_nLinks > 1) && (m_Info.m_bHasInode || countedElsewhere)) {
            file.m_bLinked = true;
            file.m_nDevice = m_Info.m_bHasDevice ? m_Info.m_nDevice : folder.m_nDevice;
            file.m_nInode = m_Info.m_nInode;
        }
        m_Builder.AddFile(m_Info.m_strName, file, countedElsewhere);
        return true;
    }

    // Seconds since 1970 as the model keeps them; a time beyond its range
    // is unknown rather than negative.
    static std::int64_t ClampedTime(std::uint64_t seconds) {
        return seconds > static_cast<std::uint64_t>(INT64_MAX) ? 0
                                                               : static_cast<std::int64_t>(seconds);
    }

    // Begins `folder` in the builder; the folders above it are begun already,
    // since each was begun when an entry of it (a subfolder) began. A read
    // error on a folder with entries is a listing that failed part-way. The
    // root keeps its device, which an export writes.
    void Begin(Folder& folder) {
        if (folder.m_bBegun)
            return;
        FolderInfo record;
        record.m_strName = std::move(folder.m_strName);
        record.m_nIconIndex = 0;
        if (&folder == &m_vFolders.front())
            record.m_nDevice = folder.m_nDevice;
        m_Builder.BeginFolder(record, folder.m_nMtime,
                              {folder.m_nOwnSize, folder.m_nOwnUsed, folder.m_nDevice,
                               folder.m_nUnwalked == UnwalkedReason::Unreadable});
        folder.m_bBegun = true;
    }

    CTreeBuilder m_Builder;
    std::size_t m_nMaxDepth;
    State m_State = State::Document;
    std::size_t m_nSkip = 0;
    bool m_bFolderInfo = false;
    bool m_bMarksDuplicates = false; // written by gdu
    std::string m_strKey;
    std::string m_strText;
    std::uint64_t m_nNumber = 0;
    bool m_bBool = false;
    Info m_Info;
    std::vector<Folder> m_vFolders;
    bool m_bHaveRoot = false; // the root folder was read, not only marked
    std::string m_strError;
};

bool CImportHandler::Finish() {
    if (m_State != State::Done)
        return Fail("the document ends early");
    if (!m_bHaveRoot)
        return Fail("the root folder could not be read when the export was made");
    m_Builder.Finish();
    return true;
}

} // namespace

ImportResult CNcduReader::Read(std::FILE* in, CSortableTree& tree, bool keepFiles,
                               std::size_t maxDepth) {
    ImportResult result;
    CInputFilter filter(in);
    CImportHandler handler(tree, keepFiles, maxDepth);
    bool parsed = false;
    try {
        std::istream stream(&filter);
        parsed = Json::sax_parse(stream, &handler, Json::input_format_t::json, true);
    } catch (const std::bad_alloc&) {
        tree.Clear();
        throw;
    } catch (const std::exception& error) {
        parsed = false;
        if (handler.Error().empty())
            result.m_strError = error.what();
    }
    if (parsed)
        parsed = handler.Finish();
    if (!parsed) {
        result.m_nOffset = filter.Offset();
        if (filter.ReadFailed())
            result.m_strError =
                std::string("cannot read: ") + std::strerror(errno != 0 ? errno : 5);
        else if (!filter.Error().empty())
            result.m_strError = filter.Error();
        else if (result.m_strError.empty())
            result.m_strError = handler.Error();
        if (result.m_strError.empty())
            result.m_strError = "not a valid export";
        // The parser quotes what it last read: bytes of the input, which
        // must not reach a terminal as control codes.
        for (char& c : result.m_strError)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        tree.Clear();
        return result;
    }
    result.m_bOk = true;
    return result;
}
