#pragma once

#include <string>
#include <string_view>

// Composes a path from a directory and a name, or splits a full path into
// directory, name and extension. Paths are raw file-system bytes; in UTF-8 no
// byte of a multibyte character is a '/' or a '.', so byte searches are safe.
class CFilePath {
public:
    CFilePath(std::string_view directory, std::string_view name) { Combine(directory, name); }
    // A null pointer gives four empty fields.
    explicit CFilePath(const char* fullPath) { SetFullPath(fullPath); }
    explicit CFilePath(std::string_view fullPath) { SetFullPath(fullPath); }
    virtual ~CFilePath() = default;

    // directory + "/" + name; no second separator when the directory ends with one.
    void Combine(std::string_view directory, std::string_view name);
    void SetFullPath(const char* fullPath) {
        SetFullPath(fullPath ? std::string_view(fullPath) : std::string_view());
    }
    void SetFullPath(std::string_view fullPath);

    std::string m_strFullPath;
    std::string m_strName;      // text after the last separator
    std::string m_strExtension; // text after the last dot of the whole path
    std::string m_strDirectory; // text before the last separator

private:
    void SetExtension();
};
