#include "ScanWatcher.h"
#include "views/TextEscapes.h"

#include <algorithm>
#include <cstdio>

namespace {

// Length of the UTF-8 sequence that begins with `lead`.
std::size_t SequenceLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// `lead` and as much of the folder's tail as fits a line of `columns`.
std::string LeadAndFolder(const std::string& lead, const std::string& folder, int columns) {
    const int length = static_cast<int>(lead.size());
    std::string name = EscapeForTerminal(folder);
    // A terminal too narrow for the prefix and "..." gets what fits of the tail.
    const int room = columns - 1 - length;
    const std::size_t fits = room > 0 ? static_cast<std::size_t>(room) : 0;
    std::size_t width = DisplayWidth(name);
    if (width > fits) {
        const std::size_t keep = fits > 3 ? fits - 3 : fits;
        // Whole characters off the front: the escaped name is valid UTF-8,
        // and a cut sequence would reach the terminal as stray bytes.
        std::size_t at = 0;
        while (at < name.size() && width > keep) {
            const std::size_t step =
                std::min(SequenceLength(static_cast<unsigned char>(name[at])), name.size() - at);
            width -= std::min(width, DisplayWidth(std::string_view(name).substr(at, step)));
            at += step;
        }
        name = (fits > 3 ? "..." : "") + name.substr(at);
    }
    return lead + name;
}

} // namespace

std::string ProgressLine(int percent, const std::string& folder, int columns) {
    char prefix[32];
    // The percentage relates the space allocated to the files seen to the
    // volume's bytes in use; it cannot say more than 100.
    std::snprintf(prefix, sizeof prefix, "%3d%% ", std::min(percent, 100));
    return LeadAndFolder(prefix, folder, columns);
}

std::string ProgressLine(const ScanFigures& counted, const std::string& folder, int columns) {
    return LeadAndFolder(FormatScanFigures(counted) + " ", folder, columns);
}
