#include "exchange/NcduReader.h"

#include "model/Saturating.h"
#include "model/Utf8.h"

#include <cstring>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <unordered_map>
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

struct LinkedFile {
    std::size_t m_nFolder; // pre-order index of the folder of its first entry
    std::uint64_t m_nSize;
    std::uint64_t m_nUsed;
};

struct InodeKey {
    std::uint64_t m_nDevice;
    std::uint64_t m_nInode;
    bool operator==(const InodeKey& other) const = default;
};

struct InodeHash {
    std::size_t operator()(const InodeKey& key) const {
        return std::hash<std::uint64_t>()(key.m_nInode * 0x9E3779B97F4A7C15ULL ^ key.m_nDevice);
    }
};

// The parser's events turned into the tree. Parse state is a stack of the
// folders open in the document plus the info object being read.
class CImportHandler {
public:
    CImportHandler(CSortableTree& tree, std::size_t maxDepth)
        : m_Tree(tree), m_nMaxDepth(maxDepth) {}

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
            if (!m_vFolders.empty()) {
                if (!EnsureNode(m_vFolders.back()))
                    return false;
                SaturatingIncrement(NodeOf(m_vFolders.back()).m_nFolderCount);
            }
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
            if (!folder.m_bReadError && !EnsureNode(folder))
                return false;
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
        bool m_bLinked = false;
        bool m_bReadError = false;
        bool m_bExcluded = false;
    };
    // One per folder open in the document, so it is kept small: its name
    // moves into its node when that is made.
    struct Folder {
        std::string m_strName;
        std::uint64_t m_nDevice = 0;
        bool m_bReadError = false;
        std::size_t m_nNode = kNoNode;
    };
    static constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);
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
        return true; // other fields (mode, mtime, notreg...) do not change the figures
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

        if (m_bFolderInfo) {
            Folder& folder = m_vFolders.back();
            folder.m_strName.swap(m_Info.m_strName);
            folder.m_bReadError = m_Info.m_bReadError;
            folder.m_nDevice = m_Info.m_bHasDevice     ? m_Info.m_nDevice
                               : m_vFolders.size() > 1 ? m_vFolders[m_vFolders.size() - 2].m_nDevice
                                                       : 0;
            // A folder the scan did not walk counts in its parent only.
            if (m_Info.m_bExcluded) {
                folder.m_bReadError = true;
            }
            m_State = State::FolderEntries;
            return true;
        }
        m_State = State::FolderEntries;
        Folder& folder = m_vFolders.back();
        if (!EnsureNode(folder))
            return false;
        FolderInfo& info = NodeOf(folder);
        if (m_Info.m_bExcluded) {
            SaturatingIncrement(info.m_nFolderCount);
            return true;
        }
        SaturatingIncrement(info.m_nFileCount);
        // gdu marks only the entries after the first of a hard-linked file,
        // and gives no inode for the first: a marked entry is counted elsewhere.
        if (m_bMarksDuplicates && m_Info.m_bLinked)
            return true;
        if ((m_Info.m_bLinked || m_Info.m_nLinks > 1) && m_Info.m_bHasInode) {
            const InodeKey key{m_Info.m_bHasDevice ? m_Info.m_nDevice : folder.m_nDevice,
                               m_Info.m_nInode};
            const auto [at, added] = m_mapLinked.try_emplace(
                key, LinkedFile{folder.m_nNode, m_Info.m_nSize, m_Info.m_nUsed});
            // A later entry in a folder met earlier in the walk (a parent's
            // file listed after one of its subfolders) is the first entry.
            if (!added && folder.m_nNode < at->second.m_nFolder)
                at->second = LinkedFile{folder.m_nNode, m_Info.m_nSize, m_Info.m_nUsed};
            return true;
        }
        info.m_nFilesSize = SaturatingAdd(info.m_nFilesSize, m_Info.m_nSize);
        info.m_nFilesUsedSize = SaturatingAdd(info.m_nFilesUsedSize, m_Info.m_nUsed);
        return true;
    }

    bool EnsureNode(Folder& folder) {
        if (folder.m_nNode != kNoNode)
            return true;
        FolderInfo record;
        CTreeIterator parent;
        if (&folder == &m_vFolders.front()) {
            record.SetPath(std::move(folder.m_strName));
        } else {
            const Folder& above =
                m_vFolders[static_cast<std::size_t>(&folder - m_vFolders.data()) - 1];
            parent = CTreeIterator(m_vNodes[above.m_nNode]);
            record.m_strName = std::move(folder.m_strName);
            record.m_pParent = &m_vNodes[above.m_nNode]->m_Info;
        }
        record.m_nIconIndex = 0;
        const CTreeIterator node = m_Tree.InsertChild(parent, record);
        folder.m_nNode = m_vNodes.size();
        m_vNodes.push_back(node.GetNode());
        return true;
    }

    FolderInfo& NodeOf(const Folder& folder) { return m_vNodes[folder.m_nNode]->m_Info; }

    CSortableTree& m_Tree;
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
    std::vector<CTreeNode*> m_vNodes; // in pre-order, as inserted
    std::unordered_map<InodeKey, LinkedFile, InodeHash> m_mapLinked;
    std::string m_strError;
};

// Adds the hard-linked files at their first entries, then sums every
// folder's totals into its parent, children before parents.
bool CImportHandler::Finish() {
    if (m_State != State::Done)
        return Fail("the document ends early");
    if (m_vNodes.empty())
        return Fail("the root folder could not be read when the export was made");
    for (const auto& [key, file] : m_mapLinked) {
        FolderInfo& info = m_vNodes[file.m_nFolder]->m_Info;
        info.m_nFilesSize = SaturatingAdd(info.m_nFilesSize, file.m_nSize);
        info.m_nFilesUsedSize = SaturatingAdd(info.m_nFilesUsedSize, file.m_nUsed);
    }
    for (CTreeNode* node : m_vNodes) {
        node->m_Info.m_nSize = node->m_Info.m_nFilesSize;
        node->m_Info.m_nUsedSize = node->m_Info.m_nFilesUsedSize;
    }
    for (std::size_t i = m_vNodes.size(); i-- > 1;) {
        const FolderInfo& info = m_vNodes[i]->m_Info;
        FolderInfo& parent = m_vNodes[i]->m_pParent->m_Info;
        parent.m_nSize = SaturatingAdd(parent.m_nSize, info.m_nSize);
        parent.m_nUsedSize = SaturatingAdd(parent.m_nUsedSize, info.m_nUsedSize);
    }
    return true;
}

} // namespace

ImportResult CNcduReader::Read(std::FILE* in, CSortableTree& tree, std::size_t maxDepth) {
    ImportResult result;
    CInputFilter filter(in);
    CImportHandler handler(tree, maxDepth);
    bool parsed = false;
    tree.DeferBranchCounts(); // one pass at the end keeps deep trees linear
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
    if (parsed)
        tree.CountBranches();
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
