// Times the refresh pass on a million-line result list with every other entry marked, next to
// the literal line-by-line pass on a list small enough for it.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "oracle/literal_refresh_pass.h"
#include "results/refresh_pass.h"

namespace {

// Header, then blocks of 2 to 5 entries with their blank lines, every other entry marked.
void Build(std::size_t lineCount, std::vector<std::string>& lines, std::vector<char>& marks) {
    lines.assign(1, std::string(dopplix::kSearchResultHeader));
    marks.assign(1, 0);
    std::size_t entry = 0;
    for (std::size_t block = 0; lines.size() < lineCount; ++block) {
        lines.emplace_back();
        marks.push_back(0);
        for (std::size_t e = 0; e < 2 + block % 4; ++e, ++entry) {
            lines.push_back("/home/user/Bilder/Urlaub " + std::to_string(block % 97) + "/IMG_" + std::to_string(entry) +
                            ".jpg");
            marks.push_back(entry % 2);
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    std::vector<std::string> lines;
    std::vector<char> marks;
    Build(1'000'000, lines, marks);
    dopplix::ResultList list;
    list.assign(lines);
    for (std::size_t i = 0; i < marks.size(); ++i) list.setMarked(i, marks[i] != 0);
    const std::size_t before = list.size();
    auto start = std::chrono::steady_clock::now();
    dopplix::RefreshPass(list, [&](std::size_t i) { return list.marked(i); });
    std::printf("RefreshPass, %zu lines, every other entry marked: %.3f s, %zu lines left\n", before,
                Seconds(start), list.size());

    Build(20'000, lines, marks);
    const std::size_t small = lines.size();
    std::vector<char> original = marks;
    start = std::chrono::steady_clock::now();
    dopplix::oracle::LiteralRefreshPass(lines, marks, [&](std::size_t i) { return original[i] != 0; });
    std::printf("literal line-by-line pass, %zu lines: %.3f s, %zu lines left\n", small, Seconds(start),
                lines.size());
    return 0;
}
