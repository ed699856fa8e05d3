#pragma once

#include <QString>
#include <string>

// File and folder names between the core (bytes: on Linux as the file system
// has them, on Windows WTF-8) and Qt's text. QFile's own conversion takes the
// ANSI code page on Windows, which would garble every name outside it.
QString TextOfName(const std::string& name);
std::string NameOfText(const QString& text);
