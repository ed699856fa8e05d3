#pragma once

// How often a test repeats a walk to meet more interleavings of its workers.
// Under Wine every open and listing is a request to the one wineserver that
// all the tests running at once share, so a folder costs milliseconds there:
// the Windows build walks once and leaves the repeats to the Linux builds,
// ThreadSanitizer's among them.
inline constexpr int Repeats(int native) {
#ifdef _WIN32
    (void)native;
    return 1;
#else
    return native;
#endif
}
