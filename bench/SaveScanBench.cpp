// Save Scan against the tool's export: the file written from a tree in memory
// (SendTreeEntries, as File > Save Scan does) next to the file streamed from
// a walk of the same folders (spacewarden-scan --export), on a generated tree
// of 200,000 folders and 1,000,000 files (or ROOT, when given), the disk's
// cache warm. Prints the median of five runs of each, and whether the two
// files are the same bytes.
#include "RunProgram.h"
#include "exchange/NcduWriter.h"
#include "exchange/TreeEntries.h"
#include "platform/fs/ScanThreads.h"
#include "scan/DriveScan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Seconds `write` takes to fill `file`, the median of five runs.
template <typename Write> double Median(const std::string& file, Write write) {
    std::vector<double> seconds;
    for (int run = 0; run < 5; ++run) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr)
            return -1;
        const auto start = std::chrono::steady_clock::now();
        bool written = false;
        {
            CNcduWriter writer(out, 0);
            written = write(writer) && writer.Finish();
        }
        std::fclose(out);
        if (!written)
            return -1;
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string work = std::string(base && base[0] ? base : "/tmp") + "/spacewarden-bench-XXXXXX";
    if (mkdtemp(work.data()) == nullptr)
        return 1;
    std::string root = argc > 1 ? argv[1] : work + "/tree";
    if (argc <= 1 && !RunProgram({SPACEWARDEN_MAKE_TREE, root, "200000", "1000000", "7"}))
        return 1;
    const std::size_t threads = DefaultScanThreads();

    CSortableTree tree;
    CDriveScan scan(root, &tree, nullptr, threads);
    if (scan.Run() != 0 || tree.IsEmpty())
        return 1;
    const double streamed = Median(work + "/streamed.json", [&](CNcduWriter& writer) {
        CSortableTree folders;
        CDriveScan walk(root, &folders, nullptr, threads);
        walk.SetKeepFiles(false);
        walk.SetEntrySink(&writer, work);
        return walk.Run() == 0 && !folders.IsEmpty();
    });
    const double saved = Median(work + "/saved.json", [&](CNcduWriter& writer) {
        return SendTreeEntries(tree, writer, [] { return false; });
    });
    const bool same = Contents(work + "/streamed.json") == Contents(work + "/saved.json");
    std::printf("%zu folders, %zu threads\n", tree.GetNodeCount(), threads);
    std::printf("export streamed from a walk: %.3f s\n", streamed);
    std::printf("export written from the tree: %.3f s\n", saved);
    std::printf("same bytes: %s\n", same ? "yes" : "no");
    RunProgram({"rm", "-rf", work});
    return same ? 0 : 1;
}
