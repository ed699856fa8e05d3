// The file lists of a tree of a million folders and about three million
// files: what the GUI thread pays to start Largest Files and File Types (the
// copy of the folder list), what their worker threads take, and the files
// pane's fill and sort of one folder of 100,000 files.
#include "SyntheticFiles.h"
#include "views/FileFigures.h"
#include "views/FilesModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <deque>
#include <string>
#include <vector>

namespace {

CSyntheticFiles& Tree() {
    static CSyntheticFiles tree(1'000'000);
    return tree;
}

void Count(benchmark::State& state) {
    state.counters["folders"] = double(Tree().Folders());
    state.counters["files"] = double(Tree().Files());
}

// On the GUI thread, before a worker starts.
void BM_CopyFolderList(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ListFolders(Tree().Tree()));
    Count(state);
}

void BM_LargestFiles(benchmark::State& state) {
    const std::vector<const FolderInfo*> folders = ListFolders(Tree().Tree());
    for (auto _ : state)
        benchmark::DoNotOptimize(FindLargestFiles(folders, 1000));
    Count(state);
}

void BM_LargestFilesOfOneExtension(benchmark::State& state) {
    const std::vector<const FolderInfo*> folders = ListFolders(Tree().Tree());
    const std::string extension = "jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(FindLargestFiles(folders, 1000, &extension));
    Count(state);
}

void BM_FileTypes(benchmark::State& state) {
    const std::vector<const FolderInfo*> folders = ListFolders(Tree().Tree());
    for (auto _ : state)
        benchmark::DoNotOptimize(CountFileTypes(folders));
    Count(state);
}

// One folder of 100,000 files: the pane's fill (sorted by used size) and a
// re-sort by name.
struct BigFolder {
    BigFolder() {
        for (std::size_t i = 0; i < 100'000; ++i) {
            const std::string& name =
                m_names.emplace_back("file" + std::to_string(i * 7919 % 100'000) + ".dat");
            const std::uint64_t size = synthetic::Mix(i) % (1u << 24);
            m_vFiles.push_back({name.c_str(), size, size, std::int64_t(i),
                                std::uint32_t(name.size()), EntryKind::Regular, false, true});
        }
        m_folder.SetPath("/big");
        m_folder.m_nFileCount = std::uint32_t(m_vFiles.size());
        m_folder.m_pFiles = m_vFiles.data();
    }
    std::deque<std::string> m_names;
    std::vector<FileRecord> m_vFiles;
    FolderInfo m_folder;
};

void BM_FilesPaneFill(benchmark::State& state) {
    static BigFolder big;
    CFilesModel model;
    for (auto _ : state) {
        model.SetFolder(&big.m_folder);
        model.SetFolder(nullptr);
    }
}

void BM_FilesPaneSortByName(benchmark::State& state) {
    static BigFolder big;
    CFilesModel model;
    model.SetFolder(&big.m_folder);
    bool up = true;
    for (auto _ : state) {
        model.sort(CFilesModel::COLUMN_NAME, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        up = !up;
    }
}

} // namespace

BENCHMARK(BM_CopyFolderList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestFilesOfOneExtension)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesPaneFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesPaneSortByName)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
