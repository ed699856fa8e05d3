// Makes a synthetic folder tree for scan benchmarks: FOLDERS folders below
// ROOT (each under a random earlier one, so depths grow like a real tree's)
// and FILES sparse files spread over them. The same seed gives the same tree.
// Two more shapes for the walk's worst cases: --deep, a chain DEPTH folders
// deep with a leaf sibling at every level, and --chain, a bare chain whose
// names are NAME_LENGTH bytes long. Both are made with openat, at any depth.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint64_t FileSize(std::mt19937_64& random) {
    const std::uint64_t kind = random() % 100;
    if (kind < 70)
        return random() % 16384; // most files are small
    if (kind < 95)
        return 16384 + random() % (1u << 20);
    return (1u << 20) + random() % (100u << 20);
}

bool Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "make-tree: %s '%s': %s\n", what, path.c_str(), std::strerror(errno));
    return false;
}

bool MakeTree(const std::string& root, std::size_t folders, std::size_t files, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::string> paths = {root};
    paths.reserve(folders + 1);
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail("cannot make", root);
    for (std::size_t i = 1; i <= folders; ++i) {
        const std::size_t parent = random() % paths.size();
        paths.push_back(paths[parent] + "/folder-" + std::to_string(i));
        if (mkdir(paths.back().c_str(), 0755) != 0)
            return Fail("cannot make", paths.back());
    }
    std::vector<std::uint32_t> perFolder(paths.size());
    for (std::size_t i = 0; i < files; ++i)
        ++perFolder[random() % paths.size()];
    std::size_t number = 0;
    for (std::size_t folder = 0; folder < paths.size(); ++folder) {
        if (perFolder[folder] == 0)
            continue;
        const int dir = open(paths[folder].c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0)
            return Fail("cannot open", paths[folder]);
        for (std::uint32_t k = 0; k < perFolder[folder]; ++k) {
            const std::string name = "file-" + std::to_string(++number) + ".dat";
            const int file = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || ftruncate(file, static_cast<off_t>(FileSize(random))) != 0)
                return Fail("cannot make", paths[folder] + "/" + name);
            close(file);
        }
        close(dir);
    }
    return true;
}

// A chain `depth` folders deep below `root`; with `sibling`, every level also
// holds a leaf folder next to the way down, named so that the way down is
// listed first at some levels and last at others.
bool MakeChain(const std::string& root, std::size_t depth, std::size_t nameLength, bool sibling) {
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail("cannot make", root);
    int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0)
        return Fail("cannot open", root);
    for (std::size_t level = 0; level < depth; ++level) {
        std::string down = sibling ? "d" + std::to_string(level) : std::string();
        down.resize(std::max<std::size_t>(down.size(), nameLength), 'n');
        if (mkdirat(dir, down.c_str(), 0755) != 0)
            return Fail("cannot make a level of", root);
        if (sibling && mkdirat(dir, ("s" + std::to_string(level)).c_str(), 0755) != 0)
            return Fail("cannot make a sibling in", root);
        const int next = openat(dir, down.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        if (next < 0)
            return Fail("cannot open a level of", root);
        dir = next;
    }
    close(dir);
    return true;
}

int Usage() {
    std::fprintf(stderr, "Usage: spacewarden-make-tree ROOT FOLDERS FILES [SEED]\n"
                         "       spacewarden-make-tree --deep ROOT DEPTH\n"
                         "       spacewarden-make-tree --chain ROOT DEPTH NAME_LENGTH\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--deep") == 0)
        return MakeChain(argv[2], std::strtoull(argv[3], nullptr, 10), 1, true) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "--chain") == 0) {
        const std::size_t length = std::strtoull(argv[4], nullptr, 10);
        if (length == 0 || length > 255)
            return Usage();
        return MakeChain(argv[2], std::strtoull(argv[3], nullptr, 10), length, false) ? 0 : 1;
    }
    if (argc < 4 || argc > 5)
        return Usage();
    const std::size_t folders = std::strtoull(argv[2], nullptr, 10);
    const std::size_t files = std::strtoull(argv[3], nullptr, 10);
    const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
    return MakeTree(argv[1], folders, files, seed) ? 0 : 1;
}
