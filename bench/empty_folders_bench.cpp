// Times the empty-folder search on a generated tree of 100,000 folders on disk, and its ordering
// and test steps next to the literal pair-by-pair steps on a 5,000-folder tree:
//   empty_folders_bench [WORK_FOLDER]     (default: $TMPDIR or /tmp; the tree is removed after)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <unordered_map>
#include <vector>

#include "oracle/literal_empty_folders.h"
#include "tools/empty_entries.h"

namespace {

class QuietHost : public dopplix::EmptySearchHost {
public:
    void setStatus(const std::string&) override {}
    void checkpoint() override {}
    bool cancelled() override { return false; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Up to `count` folders below `top`, ten per folder ("d1", "d10" and the like, so that names
// begin with others), breadth first; every third folder gets a file, every seventh is left out
// so that empty branches of several sizes remain.
void BuildTree(const std::string& top, std::size_t count) {
    std::vector<std::string> level{top};
    std::size_t made = 0, serial = 0;
    std::filesystem::create_directories(top);
    while (made < count && !level.empty()) {
        std::vector<std::string> next;
        for (const auto& parent : level) {
            if (++serial % 3 == 0) std::ofstream(parent + "/file.txt") << "x";
            for (int i = 1; i <= 10 && made < count; ++i) {
                if ((serial + static_cast<std::size_t>(i)) % 7 == 0) continue;
                next.push_back(parent + "/d" + std::to_string(i * (i % 3 == 0 ? 10 : 1)));
                std::filesystem::create_directory(next.back());
                ++made;
            }
        }
        level = std::move(next);
    }
}

void Measure(const std::string& top, std::size_t folders, bool literal) {
    BuildTree(top, folders);
    QuietHost host;
    auto start = std::chrono::steady_clock::now();
    const auto collected = dopplix::CollectFolders(host, top, true);
    const double collect = Seconds(start);
    start = std::chrono::steady_clock::now();
    const auto fast = dopplix::TopMostEmptyFolders(host, collected);
    const double steps = Seconds(start);
    std::printf("%zu folders: collection %.3f s, ordering and test steps %.3f s, %zu top-most empty folders\n",
                collected.size(), collect, steps, fast.size());
    start = std::chrono::steady_clock::now();
    const auto whole = dopplix::FindEmptyFolders(host, top);
    std::printf("%zu folders: FindEmptyFolders as a whole %.3f s\n", collected.size(), Seconds(start));
    if (literal) {
        std::vector<std::string> paths;
        std::unordered_map<std::string, bool> files;
        for (const auto& f : collected) paths.push_back(f.path), files[f.path] = f.hasOwnFiles;
        start = std::chrono::steady_clock::now();
        const auto slow = dopplix::oracle::LiteralTopMostEmptyFolders(paths, [&](const std::string& p) { return files.at(p); });
        std::printf("%zu folders: literal ordering and test steps %.3f s, %s\n", collected.size(), Seconds(start),
                    slow == fast ? "same list, same order" : "DIFFERENT RESULT");
    }
    std::filesystem::remove_all(top);
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string work = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    const std::string base = work + "/dopplix-empty-bench-" + std::to_string(::getpid());
    Measure(base + "/large", 100'000, false);
    Measure(base + "/small", 5'000, true);
    std::filesystem::remove_all(base);
    return 0;
}
