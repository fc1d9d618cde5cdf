// Fuzz target: a saved result list read as the recovery window and `dopplix-cli --check-list`
// read it, then analysed. Only the analysis runs: a restore would create files wherever the
// input's paths point. The member paths are looked up on the real disk, which the analysis only
// reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_list.h"
#include "engine/result_list_file.h"
#include "fuzz_support.h"
#include "tools/recovery.h"

namespace {

using namespace dopplix;
using fuzz::Require;

bool SameCounts(const RecoveryCounts& a, const RecoveryCounts& b) {
    return a.performed == b.performed && a.cancelled == b.cancelled && a.missingFiles == b.missingFiles &&
           a.unusableBlocks == b.unusableBlocks && a.restored == b.restored && a.failed == b.failed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fileLines = SplitListFileLines(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto list = RecoveryListFromFile(fileLines);
    if (!list) return 0;

    RecoveryHost host;
    const RecoveryCounts counts = AnalyseRecoveryList(list->lines, host);
    (void)RecoveryReport(counts);
    for (std::size_t i = 0; i < list->lines.size(); ++i) (void)IsMissingEntry(list->lines, i);

    // The window keeps the lines in its result list, which must give back every byte; its
    // analysis must then count what the command line counts.
    ResultList window;
    window.assign(list->lines);
    Require(window.lines() == list->lines, "the window's list holds the lines byte for byte");
    Require(SameCounts(AnalyseRecoveryList(window, host), counts), "the window counts what the command line counts");
    return 0;
}
