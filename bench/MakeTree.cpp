// Makes a synthetic folder tree for scan benchmarks: FOLDERS folders below
// ROOT (each under a random earlier one, so depths grow like a real tree's)
// and FILES sparse files spread over them. The same seed gives the same tree.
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "Usage: spacewarden-make-tree ROOT FOLDERS FILES [SEED]\n");
        return 2;
    }
    const std::size_t folders = std::strtoull(argv[2], nullptr, 10);
    const std::size_t files = std::strtoull(argv[3], nullptr, 10);
    const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
    return MakeTree(argv[1], folders, files, seed) ? 0 : 1;
}
