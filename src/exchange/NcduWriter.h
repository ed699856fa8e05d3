#pragma once

#include "scan/EntrySink.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Writes a walk in the JSON export format of ncdu, version 1.2, as the walk
// delivers it: [1, 2, {metadata}, [root info, entries...]], each folder an
// array that begins with its info object, each other entry an object.
// Names are written as their raw bytes with only what JSON needs escaped
// (quote, backslash, bytes below 0x20, and DEL, which ncdu will not read
// raw), as ncdu itself writes them, so a name that is not UTF-8 comes back
// byte for byte.
//
// Output goes through a buffer of its own; a write error is kept and every
// later write is skipped, so the caller checks Finish once.
class CNcduWriter : public CEntrySink {
public:
    // `out` is borrowed; `timestamp` goes into the metadata.
    CNcduWriter(std::FILE* out, std::int64_t timestamp);
    ~CNcduWriter() override;

    void BeginFolder(std::string_view name, const FolderEntry& folder) override;
    void AddFile(std::string_view name, const FileFigures& file) override;
    void AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                           std::uint64_t device) override;
    void EndFolder() override;
    // The folder's text, written ahead on the walk's workers.
    void PrepareFolder(std::string& out, std::string_view name, const FolderEntry& folder,
                       std::span<const FileFigures> files,
                       std::string_view fileNames) const override;
    void AddPreparedFolder(const PreparedFolder& folder) override;

    // Closes the document and flushes it; false when anything failed to write
    // (errno tells why).
    bool Finish();
    // Whether a write has failed already: the rest of a walk is in vain.
    bool Failed() const { return m_bFailed; }

    // `text` as the body of a JSON string in the form above.
    static void AppendEscaped(std::string& out, std::string_view text);

private:
    void FlushIfFull();
    void WriteOut(std::string_view text);
    void Fail();

    std::FILE* m_pOut;
    std::string m_strBuffer;
    bool m_bFailed = false;
    int m_nError = 0; // errno of the first failed write
    bool m_bFinished = false;
    std::size_t m_nDepth = 0;
    std::uint64_t m_nRootDevice = 0;
};

// Hands a walk's entries on to a writer and calls Written after each, where
// a sink that does more beside the writing (counting, stopping the scan once
// a write has failed) adds it.
class CWriterSink : public CEntrySink {
public:
    explicit CWriterSink(CNcduWriter& writer) : m_Writer(writer) {}

    void BeginFolder(std::string_view name, const FolderEntry& folder) override {
        m_Writer.BeginFolder(name, folder);
        Written();
    }
    void AddFile(std::string_view name, const FileFigures& file) override {
        m_Writer.AddFile(name, file);
        Written();
    }
    void AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                           std::uint64_t device) override {
        m_Writer.AddUnwalkedFolder(name, reason, device);
        Written();
    }
    void EndFolder() override {
        m_Writer.EndFolder();
        Written();
    }
    void PrepareFolder(std::string& out, std::string_view name, const FolderEntry& folder,
                       std::span<const FileFigures> files,
                       std::string_view fileNames) const override {
        m_Writer.PrepareFolder(out, name, folder, files, fileNames);
    }
    void AddPreparedFolder(const PreparedFolder& folder) override {
        m_Writer.AddPreparedFolder(folder);
        Written();
    }

protected:
    virtual void Written() {}

    CNcduWriter& m_Writer;
};
