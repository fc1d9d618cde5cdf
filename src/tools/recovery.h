// Recovering missing files from a saved result list: each missing member of a duplicate block
// is recreated as a copy of a member that survived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/no_follow_path.h"

namespace dopplix {

struct ParsedListFile;
class ResultList;

// What stands at a member's path now. Every folder on the way is looked up without following a
// link: a member reached through a link is not the file the list names.
enum class MemberState {
    Present,  // a regular file (not a link): may serve as the source of a copy
    Absent,   // nothing there: may be recreated
    Other,    // a folder, a link (at the end or on the way), a device, a line that is no plain
              // absolute path, or nothing to tell: neither copied from nor written to
};
MemberState MemberStateOf(const std::string& line);
// Tests: look paths up folder by folder, as where the kernel cannot do it in one call.
void LookUpByWalkForTesting(bool walk);

// A line from index 2 on that is not empty and names a member whose file is not there (drawn
// grey, stepped to). Empty lines separate the blocks, as everywhere in a result list.
bool IsMissingEntry(const std::vector<std::string>& lines, std::size_t index);
bool IsMissingEntry(const ResultList& list, std::size_t index);

// The recovery list and the directory display taken from a read result list file: the result
// part as the import reads it, except that a later "Folgende Dateien sind identisch:" is kept only
// where an empty line follows it, and that a line of nothing but blanks and control characters
// is read as the empty line that separates two blocks.
struct RecoveryList {
    std::vector<std::string> directories;
    std::vector<std::string> lines;
};
// Nothing when the lines are no result list file (fewer than 5 lines, line 1 not "Dopplix…").
std::optional<RecoveryList> RecoveryListFromFile(const std::vector<std::string>& fileLines);

// How a long recovery step talks to its window, dopplix-cli or a test.
class RecoveryHost {
public:
    virtual ~RecoveryHost() = default;
    // The percentage of the file being copied ("42%"), and of the whole restore; "" clears.
    virtual void showFilePercent(const std::string& /*text*/) {}
    virtual void showTotalPercent(const std::string& /*text*/) {}
    // A moment between two steps (as RunHost::checkpoint): after every line and every chunk copied.
    virtual void checkpoint() {}
    // Whether the user asked to stop (looked at after every line).
    virtual bool cancelRequested() { return false; }
    // A copy that did not come about: the box "Fehler beim Kopieren von...". `reason` says why.
    virtual void copyFailed(const std::string& /*source*/, const std::string& /*target*/,
                            const std::string& /*reason*/) {}
    // A missing file is back: copied, or found already there with the source's content.
    virtual void restored(const std::string& /*source*/, const std::string& /*target*/, bool /*alreadyThere*/) {}
    // A block's copies are done: repaint what changed.
    virtual void blockDone() {}
};

struct RecoveryCounts {
    bool performed = false;  // false for a list of 3 lines or fewer: nothing looked at
    bool cancelled = false;
    std::int64_t missingFiles = 0;
    std::int64_t unusableBlocks = 0;
    std::int64_t restored = 0;
    std::int64_t failed = 0;
};

// Counts the missing members and the blocks without a surviving member. Changes nothing.
RecoveryCounts AnalyseRecoveryList(const std::vector<std::string>& lines, RecoveryHost& host);
RecoveryCounts AnalyseRecoveryList(const ResultList& list, RecoveryHost& host);
// Recreates every absent member of a usable block from the block's last present member.
RecoveryCounts RestoreRecoveryList(const std::vector<std::string>& lines, RecoveryHost& host);
RecoveryCounts RestoreRecoveryList(const ResultList& list, RecoveryHost& host);

// The boxes at the end of an analysis or a restore, in order ("\n" for the line breaks).
std::vector<std::string> RecoveryReport(const RecoveryCounts& counts);

// The reasons a copy fails for, beyond the system's own error texts.
inline constexpr std::string_view kSourceUnreadableReason = "Quelle nicht lesbar";
inline constexpr std::string_view kInvalidTargetReason = "Ungültiger Zielpfad";
inline constexpr std::string_view kLinkInTargetReason = "Verknüpfung im Zielpfad";
inline constexpr std::string_view kTargetExistsReason = "Ziel existiert bereits";

enum class CopyOutcome {
    Copied,        // the target was created with the source's content
    AlreadyThere,  // a file with the source's content appeared at the target meanwhile
    Failed,
};
// Copies `source` to `target`, creating the target's missing folders (no wider than the folder
// each is made in); neither path may lead through a link. The content goes to a temporary file
// beside the target that takes the target's name only once it is complete and on disk, with the
// source's permissions, and never in place of anything that exists there; on any failure nothing
// is left behind. `reason` tells why it failed.
CopyOutcome CopyWithProgress(const std::string& source, const std::string& target, RecoveryHost& host,
                             std::string& reason);
// Removes the temporary file of a copy under way, if any. Safe to call from a signal handler, so
// that a program ended at once leaves no half-written hidden file behind.
void RemoveUnfinishedCopy() noexcept;

}  // namespace dopplix
