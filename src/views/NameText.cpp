/*
 * Converts names between byte strings and QString in both directions, through UTF-16 on Windows
 * and QFile's file name encoding elsewhere.
 */
#include "views/NameText.h"

#include "platform/fs/Wtf8.h"

#include <QFile>

QString TextOfName(const std::string& name) {
#ifdef _WIN32
    const std::u16string units = Utf16FromWtf8(name);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
#else
    // Reads up to the first null byte, which no file name contains.
    return QFile::decodeName(name.c_str());
#endif
}

std::string NameOfText(const QString& text) {
#ifdef _WIN32
    return Wtf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())));
#else
    return QFile::encodeName(text).toStdString();
#endif
}
