// The result list as a run fills it: blocks after a last look at their files, counted, with the
// checks a later look needs; and that later look before a list is printed or written.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/duplicate_block.h"
#include "engine/file_access.h"
#include "engine/file_list.h"
#include "engine/line_facts.h"
#include "engine/reference_folders.h"
#include "engine/result_list.h"
#include "engine/run_host.h"
#include "engine/search_settings.h"

namespace dopplix {

struct LineCheck {
    std::uint64_t stamp = 0;     // FileStampOf as the run saw the file, or 0
    bool checked = false;        // a member of a block that was checked before it was listed
    bool incoming = false;       // one of the new files of the new-files check
    bool needsIncoming = false;  // its block is listed only while it holds a new file
};

// Looks at every checked member of the result list again, as before it entered the list: members
// that vanished or changed are named to the host and left out, and so is every block left with
// fewer than two members, or without a new file where it needs one, or with only members below
// reference folders. Lines without a check stay.
// `checks` is kept in step with the list. False (and nothing changed) when it does not fit it.
bool LookAgainBeforeOutput(ResultList& results, std::vector<LineCheck>& checks, RunHost& host,
                           const ReferenceFolders& references = {});

// Appends the comparators' blocks to the result list.
class BlockWriter {
public:
    BlockWriter(RunHost& host, ResultList& results) : host_(host), results_(results) {}

    ResultList& results() { return results_; }

    // Appends a blank line and the block to the result list and counts its file lines.
    void appendBlock(const std::vector<std::string>& block);
    // The same for entries of the run's file list, without building their paths. `incoming`, when
    // not empty, tells per member whether it is one of the new files (for blockFound only).
    void appendBlock(const FileList& files, const std::vector<std::int32_t>& members,
                     const std::vector<char>& incoming = {});

    struct BlockMember {
        const std::string* path;
        std::uint64_t stamp;  // FileStampOf as the comparator saw the file, or 0
        bool incoming;        // one of the new files of the new-files check
        // The last look, when the caller took it itself (relative to a folder it holds open);
        // else the path is looked at.
        std::optional<FileCheck> verdict = std::nullopt;
    };
    // Appends the block after a last look at the disk: a member that vanished or changed since it
    // was compared is left out (and reported), and the block only when at least two members
    // remain, one of them a new file when `needsIncoming`. Files that changed under a run must
    // not be listed as copies, or "Löschen" would act on what nobody compared.
    void appendCheckedBlock(const std::vector<BlockMember>& members, bool needsIncoming = false);
    std::int64_t duplicateCount = 0;

    // The comparator whose blocks these are, as blockFound names it.
    ComparatorKind comparator = ComparatorKind::None;

    // A block whose members all lie below these folders is neither listed nor counted: it holds
    // originals only, and nothing in it is to be cleaned.
    ReferenceFolders references;

    // What a last look at the files (LookAgainBeforeOutput) needs of each line, kept while
    // keepLineChecks is set: lines of blocks that were checked before they entered the list are
    // checked again by the same rule before the list is printed or written.
    bool keepLineChecks = false;
    std::vector<LineCheck> lineChecks;  // per line of the result list, once any was kept

    // One look at a member without following a link: what its line keeps of it (LineFacts) and
    // its block hands on.
    struct MemberLook {
        struct stat st {};
        bool found = false;
    };

private:
    // Whether members are looked at as they are listed, for their facts (RunHost::takesLineFacts).
    bool looksAtMembers() const;
    static MemberLook lookAt(const std::string& path);
    // Appends a blank line and the lines with their checks (when kept) and their looks (when
    // taken: one per line).
    void appendLines(const std::vector<std::string>& block, const std::vector<LineCheck>* checks,
                     std::vector<MemberLook> looks);
    void keepChecks(std::size_t lines, const LineCheck* checks);
    // After the block's lines are appended: keeps each member's facts beside its line, from
    // `looks` or from a look taken now (one lstat per member: what a command checks before it
    // acts on the file), and hands the block to the host as a value when it takes blocks.
    // `paths(k)` is member k's path, `incoming(k)` whether it is one of the new files.
    template <typename Paths, typename Incoming>
    void finishBlock(std::size_t count, Paths paths, Incoming incoming, std::vector<MemberLook> looks);

    RunHost& host_;
    ResultList& results_;
    // The result list's folder number for each folder of the file list, while the list is not
    // rebuilt (0: not looked up yet, since a listed file's folder is never the empty one).
    std::vector<std::uint32_t> folderNumbers_;
    const FileList* numberedFiles_ = nullptr;
    std::uint64_t numberedRebuilds_ = 0;
};

}  // namespace dopplix
