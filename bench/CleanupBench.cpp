// Removing a large generated folder behind the progress dialog: how long it
// takes, how long the user-interface thread is ever kept from its events
// meanwhile (a 1 ms timer's largest gap), and what the tree's update costs
// on that thread afterwards; `rm -rf` on the same tree as the peer. Shapes:
// 100,000 files in one folder, and 100 folders of 1,000 files. Run with
// QT_QPA_PLATFORM=offscreen; SPACEWARDEN_BENCH_FILES changes the count.
#include "SyntheticTree.h"
#include "cleanup/CleanupJob.h"
#include "dialogs/ScanProgressDlg.h"
#include "model/Tree.h"
#include "platform/fs/posix/PosixFileSystem.h"
#include "scan/DriveScan.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// `files` files of 100 bytes under root/pick, in `folders` folders (0: all
// directly in it).
void Fill(const std::string& root, int files, int folders) {
    const std::string pick = root + "/pick";
    mkdir(pick.c_str(), 0755);
    const std::string block(100, 'x');
    for (int i = 0; i < files; ++i) {
        std::string folder = pick;
        if (folders > 0) {
            folder += "/f" + std::to_string(i % folders);
            mkdir(folder.c_str(), 0755);
        }
        const std::string path = folder + "/file" + std::to_string(i);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, block.data(), block.size()) < 0)
                std::perror("write");
            close(fd);
        }
    }
}

struct Figures {
    double m_nTotal = 0;  // from the dialog's start to its end
    double m_nMaxGap = 0; // the longest the event loop went without a timer tick
    double m_nUpdate = 0; // the tree losing the node, on this thread
    std::uint64_t m_nFiles = 0;
};

Figures RemoveBehindTheDialog(const std::string& root, CRemover::Mode mode,
                              const std::string& trash) {
    CSortableTree tree;
    CPosixFileSystem fileSystem;
    CDriveScan scan(root, &tree, &fileSystem, 1);
    scan.Run();
    const FolderInfo* pick = nullptr;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (it.GetData()->GetPath() == root + "/pick")
            pick = it.GetData();

    Figures figures;
    CCleanupJob job(mode, {{pick, {}, 0, 0}}, trash);
    CScanProgressDlg dialog;
    dialog.SetJob(&job, QStringLiteral("Deleting"), QStringLiteral("Benchmark"));
    QTimer ticker;
    Clock::time_point last = Clock::now();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        figures.m_nMaxGap = std::max(figures.m_nMaxGap, Millis(now - last));
        last = now;
    });
    ticker.start(1);
    const Clock::time_point start = Clock::now();
    last = start;
    dialog.exec();
    figures.m_nTotal = Millis(Clock::now() - start);
    ticker.stop();
    figures.m_nFiles = job.GetRemover().GetFilesRemoved();

    const Clock::time_point update = Clock::now();
    tree.RemoveSubtree(tree.FindNode(pick));
    figures.m_nUpdate = Millis(Clock::now() - update);
    return figures;
}

double RemoveWithRm(const std::string& root) {
    const Clock::time_point start = Clock::now();
    testfs::RunProgram({"rm", "-rf", root + "/pick"});
    return Millis(Clock::now() - start);
}

// The tree's side alone on a large scan: `picked` folders spread over a
// synthetic tree of `folders` leave it in one update, as after a clean-up.
void TreeUpdate(std::size_t folders, std::size_t picked) {
    const std::unique_ptr<CSortableTree> tree = BuildSyntheticTree(folders);
    tree->SortChildren(SORT_SIZE);
    tree->SortList(SORT_SIZE, false);
    std::vector<const FolderInfo*> records;
    const std::size_t step = tree->GetNodeCount() / picked;
    std::size_t index = 0;
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it, ++index)
        if (index % step == step / 2 && records.size() < picked)
            records.push_back(it.GetData());
    const Clock::time_point start = Clock::now();
    const std::size_t removed = tree->RemoveSubtrees(tree->FindNodes(records));
    std::printf("tree update: %zu of %zu picked folders (with what lies below) leave a tree of "
                "%zu folders in %.1f ms\n",
                removed, records.size(), folders, Millis(Clock::now() - start));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* count = std::getenv("SPACEWARDEN_BENCH_FILES");
    const int files = count != nullptr ? std::max(1, std::atoi(count)) : 100000;
    std::printf("%-28s %10s %10s %12s %12s %10s\n", "case", "files", "total ms", "max gap ms",
                "update ms", "rm -rf ms");
    for (const int folders : {0, 100}) {
        for (const CRemover::Mode mode : {CRemover::Mode::Delete, CRemover::Mode::Trash}) {
            testfs::TempFolder temp;
            Fill(temp.Path(), files, folders);
            const Figures ours = RemoveBehindTheDialog(temp.Path(), mode, temp / "Trash");
            std::string rm = "-";
            if (mode == CRemover::Mode::Delete) {
                Fill(temp.Path(), files, folders);
                char text[32];
                std::snprintf(text, sizeof text, "%.0f", RemoveWithRm(temp.Path()));
                rm = text;
            }
            const std::string name =
                std::string(mode == CRemover::Mode::Delete ? "delete" : "trash") +
                (folders == 0 ? ", one folder" : ", 100 folders");
            std::printf("%-28s %10llu %10.0f %12.1f %12.2f %10s\n", name.c_str(),
                        static_cast<unsigned long long>(ours.m_nFiles), ours.m_nTotal,
                        ours.m_nMaxGap, ours.m_nUpdate, rm.c_str());
        }
    }
    TreeUpdate(1000000, 1000);
    return 0;
}
