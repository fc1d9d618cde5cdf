// What the facts beside each line cost: the bytes per listed file of a million-line result list
// with and without them, and the one lstat per listed member that takes them.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/line_facts.h"
#include "engine/result_list.h"

namespace {

// Resident memory in bytes.
std::size_t Resident() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Header, then blocks of 2 to 5 files with their blank lines, as the block writer appends them;
// each file with facts when `facts`.
std::size_t Fill(dopplix::ResultList& list, std::size_t lineCount, bool facts) {
    list.append(dopplix::kSearchResultHeader);
    std::size_t files = 0;
    dopplix::LineFacts f;
    f.linkCount = 1;
    for (std::size_t block = 0; list.size() < lineCount; ++block) {
        list.append("");
        for (std::size_t e = 0; e < 2 + block % 4; ++e, ++files) {
            list.append("/home/user/Bilder/Urlaub " + std::to_string(block % 97) + "/IMG_" + std::to_string(files) +
                        ".jpg");
            f.inode = files;
            if (facts) list.setLineFacts(list.size() - 1, f);
        }
    }
    return files;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    constexpr std::size_t kLines = 1'000'000;
    std::size_t before = Resident();
    dopplix::ResultList plain;
    const std::size_t files = Fill(plain, kLines, false);
    const std::size_t plainBytes = Resident() - before;
    before = Resident();
    dopplix::ResultList withFacts;
    Fill(withFacts, kLines, true);
    const std::size_t factBytes = Resident() - before;
    const double lines = double(withFacts.size());
    std::printf("result list of %zu lines, %zu files: %.1f bytes per file without facts, %.1f with them "
                "(+%.1f per file, +%.1f per line; sizeof(LineFacts) = %zu)\n",
                withFacts.size(), files, double(plainBytes) / double(files), double(factBytes) / double(files),
                double(factBytes - plainBytes) / double(files), double(factBytes - plainBytes) / lines,
                sizeof(dopplix::LineFacts));

    // The look that takes a member's facts, on files whose folders and inodes are in the cache as
    // they are right after their comparison.
    constexpr std::size_t kFiles = 20'000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("line_facts_bench." + std::to_string(::getpid()));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kFiles; ++i) {
        const auto folder = dir / std::to_string(i % 100);
        std::filesystem::create_directories(folder);
        paths.push_back((folder / ("file" + std::to_string(i))).string());
        std::ofstream(paths.back()) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t known = 0;
    for (const auto& path : paths) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) known += dopplix::FactsOf(st).known() ? 1 : 0;
    }
    const double seconds = Seconds(start);
    std::printf("lstat per listed member: %.2f us (%zu files), about %.2f s for a million listed files\n",
                seconds * 1e6 / double(kFiles), known, seconds * 1e6 / double(kFiles));
    std::filesystem::remove_all(dir);
    return 0;
}
