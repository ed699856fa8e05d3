#pragma once

#include <string>
#include <string_view>

// The tool's output is UTF-8 (names as WTF-8); a Windows console takes
// UTF-16. Output arrives in pieces that may cut a character anywhere: the
// cut end of one piece waits for the next, so every character is whole.
class CConsoleText {
public:
    // The UTF-16 units of what `bytes` completes; a sequence cut at the end
    // is kept for the next call. Bytes that start no valid sequence become
    // U+FFFD, lone surrogates stay lone units, as the names had them.
    std::u16string Take(std::string_view bytes);
    // The end of the output: a sequence still cut becomes U+FFFD.
    std::u16string Finish();

private:
    std::string m_strPending;
};
