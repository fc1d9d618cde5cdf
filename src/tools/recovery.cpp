// Analysis and restore of a recovery list, and the copy that restores one file.
#include "tools/recovery.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "engine/file_access.h"
#include "engine/file_writing.h"
#include "engine/no_follow_path.h"
#include "engine/result_list.h"
#include "engine/result_list_file.h"

namespace dopplix {

namespace {

bool HoldsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::string Percent(double value) { return std::to_string(std::lround(value)) + "%"; }

std::string ErrnoText(int e) { return std::strerror(e); }

// A recovery list read by index: plain lines (from a file), or the window's result list, whose
// lines are put together when asked for.
struct PlainLines {
    const std::vector<std::string>& lines;
    std::size_t size() const { return lines.size(); }
    bool lineEmpty(std::size_t i) const { return lines[i].empty(); }
    const std::string& operator[](std::size_t i) const { return lines[i]; }
};
struct ListLines {
    const ResultList& list;
    std::size_t size() const { return list.size(); }
    bool lineEmpty(std::size_t i) const { return list.lineEmpty(i); }
    std::string operator[](std::size_t i) const { return list.line(i); }
};

// The members of one block, and what to do at each boundary.
template <typename Lines, typename AtBoundary>
bool WalkBlocks(const Lines& lines, RecoveryHost& host, AtBoundary atBoundary,
                const std::function<void(std::size_t)>& afterLine) {
    std::vector<std::size_t> block;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const bool separator = lines.lineEmpty(i);
        if (!separator) block.push_back(i);
        if (separator || i + 1 == lines.size()) {
            if (!block.empty()) atBoundary(block);
            block.clear();
        }
        afterLine(i);
        host.checkpoint();
        if (host.cancelRequested()) return false;
    }
    return true;
}

// A line that a saved list holds where it means the empty line between two blocks.
bool BlanksOnly(std::string_view line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) > ' ' && c != '\x7f') return false;
    return true;
}

MemberState StateOfEntry(const struct stat& st) { return S_ISREG(st.st_mode) ? MemberState::Present : MemberState::Other; }

// MemberStateOf by walking the folders one by one.
MemberState MemberStateByWalk(const std::string& path) {
    const auto [folder, name] = SplitPath(path);
    UniqueFd dir;
    int error = 0;
    switch (OpenFolderNoFollow(folder, false, dir, error)) {
        case Lookup::Found: break;
        case Lookup::Missing:
        case Lookup::NotAFolder: return MemberState::Absent;
        case Lookup::LinkOnTheWay:
        case Lookup::Failed: return MemberState::Other;
    }
    struct stat st;
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? MemberState::Absent : MemberState::Other;
    return StateOfEntry(st);
}

// Whether the kernel resolves a whole path without links in one call (openat2, Linux 5.6); the
// walk above costs a call per folder, which a list of a million lines feels.
std::atomic<bool> gOneCallLookup{true};

// MemberStateOf in one lookup; nothing when the kernel cannot do it.
std::optional<MemberState> MemberStateInOneCall(const std::string& path) {
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
    if (!fd) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR: return MemberState::Absent;
            case ELOOP: return MemberState::Other;  // a link on the way
            case ENOSYS:
            case EPERM:  // a sandbox that forbids the call
            case EINVAL:
            case E2BIG: gOneCallLookup = false; return std::nullopt;
            default: return MemberState::Other;
        }
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return MemberState::Other;
    return StateOfEntry(st);
}

// Whether the file at `fd` (read from its start) holds exactly what `name` in `folder` holds.
bool SameContent(int fd, int folder, const std::string& name, const std::string& path) {
    const int other = OpenForReadingAt(folder, name.c_str(), path);
    if (other < 0) return false;
    std::vector<char> a(kReadBufferSize), b(kReadBufferSize);
    bool same = ::lseek(fd, 0, SEEK_SET) == 0;
    while (same) {
        const std::int64_t na = ReadFull(fd, a.data(), a.size());
        const std::int64_t nb = ReadFull(other, b.data(), b.size());
        if (na < 0 || nb < 0 || na != nb) same = false;
        else if (na == 0) break;
        else same = std::memcmp(a.data(), b.data(), static_cast<std::size_t>(na)) == 0;
    }
    CloseFile(other);
    return same;
}

}  // namespace

MemberState MemberStateOf(const std::string& line) {
    if (!IsPlainAbsolutePath(line)) return MemberState::Other;
    if (gOneCallLookup)
        if (const auto state = MemberStateInOneCall(line)) return *state;
    return MemberStateByWalk(line);
}

void LookUpByWalkForTesting(bool walk) { gOneCallLookup = !walk; }

bool IsMissingEntry(const std::vector<std::string>& lines, std::size_t index) {
    return index >= 2 && index < lines.size() && !lines[index].empty() &&
           MemberStateOf(lines[index]) != MemberState::Present;
}

bool IsMissingEntry(const ResultList& list, std::size_t index) {
    return index >= 2 && index < list.size() && !list.lineEmpty(index) &&
           MemberStateOf(list.line(index)) != MemberState::Present;
}

std::optional<RecoveryList> RecoveryListFromFile(const std::vector<std::string>& fileLines) {
    auto parsed = ParseListFile(fileLines, [](const std::string& path) {
        struct stat st;
        return !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    });
    if (!parsed) return std::nullopt;
    RecoveryList list;
    list.directories = std::move(parsed->directories);
    auto& result = parsed->resultLines;
    list.lines.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        const bool laterHeader = i > 0 && result[i] == kSearchResultHeader;
        if (laterHeader && !(i + 1 < result.size() && result[i + 1].empty())) continue;
        // A separator of blanks or tabs is stored empty, so that every reader of the list (the
        // analysis and the restore, the drawing, the marks, Delete's block rules) sees the block
        // boundaries of a result list.
        if (i >= 2 && BlanksOnly(result[i])) result[i].clear();
        list.lines.push_back(std::move(result[i]));
    }
    return list;
}

namespace {

template <typename Lines>
RecoveryCounts Analyse(const Lines& lines, RecoveryHost& host) {
    RecoveryCounts counts;
    if (lines.size() <= 3) return counts;
    counts.performed = true;
    auto atBoundary = [&](const std::vector<std::size_t>& block) {
        bool anyPresent = false;
        for (std::size_t i : block) {
            if (MemberStateOf(lines[i]) == MemberState::Present) anyPresent = true;
            else ++counts.missingFiles;
        }
        if (!anyPresent) ++counts.unusableBlocks;
    };
    counts.cancelled = !WalkBlocks(lines, host, atBoundary, [](std::size_t) {});
    return counts;
}

template <typename Lines>
RecoveryCounts Restore(const Lines& lines, RecoveryHost& host) {
    RecoveryCounts counts;
    if (lines.size() <= 3) return counts;
    counts.performed = true;
    const double total = static_cast<double>(lines.size() - 2);
    auto atBoundary = [&](const std::vector<std::size_t>& block) {
        std::optional<std::string> source;
        std::vector<std::string> targets;
        for (std::size_t i : block) {
            std::string member = lines[i];
            const MemberState state = MemberStateOf(member);
            if (state == MemberState::Present) {
                source = std::move(member);
                continue;
            }
            ++counts.missingFiles;
            // A member that is a folder or a link now is left as it is and stays missing.
            if (state == MemberState::Absent) targets.push_back(std::move(member));
        }
        if (!source) {
            ++counts.unusableBlocks;
            return;
        }
        for (const std::string& target : targets) {
            std::string reason;
            const CopyOutcome outcome = CopyWithProgress(*source, target, host, reason);
            if (outcome == CopyOutcome::Failed) {
                ++counts.failed;
                host.copyFailed(*source, target, reason);
                continue;
            }
            --counts.missingFiles;
            ++counts.restored;
            host.restored(*source, target, outcome == CopyOutcome::AlreadyThere);
        }
        host.blockDone();
    };
    auto afterLine = [&](std::size_t i) { host.showTotalPercent(Percent(static_cast<double>(i - 1) * 100 / total)); };
    counts.cancelled = !WalkBlocks(lines, host, atBoundary, afterLine);
    host.showTotalPercent("");
    return counts;
}

}  // namespace

RecoveryCounts AnalyseRecoveryList(const std::vector<std::string>& lines, RecoveryHost& host) {
    return Analyse(PlainLines{lines}, host);
}

RecoveryCounts AnalyseRecoveryList(const ResultList& list, RecoveryHost& host) { return Analyse(ListLines{list}, host); }

RecoveryCounts RestoreRecoveryList(const std::vector<std::string>& lines, RecoveryHost& host) {
    return Restore(PlainLines{lines}, host);
}

RecoveryCounts RestoreRecoveryList(const ResultList& list, RecoveryHost& host) { return Restore(ListLines{list}, host); }

std::vector<std::string> RecoveryReport(const RecoveryCounts& counts) {
    if (!counts.performed) return {};
    if (counts.cancelled) return {"Vorgang wurde abgebrochen"};
    std::vector<std::string> boxes{"Anzahl der fehlenden Dateien: " + std::to_string(counts.missingFiles)};
    if (counts.unusableBlocks == 0) boxes.emplace_back("Alle Blöcke verwertbar");
    else boxes.push_back(std::to_string(counts.unusableBlocks) + " Block/Blöcke nicht verwertbar");
    return boxes;
}

void RemoveUnfinishedCopy() noexcept { RemoveUnfinishedTemporaryFile(); }

namespace {

// The source opened for reading, each folder on its way looked up without following a link; -1
// when it cannot be read.
int OpenSourceNoFollow(const std::string& source) {
    if (!IsPlainAbsolutePath(source)) return -1;
    const auto [folder, name] = SplitPath(source);
    UniqueFd sourceFolder;
    int error = 0;
    if (OpenFolderNoFollow(folder, false, sourceFolder, error) != Lookup::Found) return -1;
    return OpenForReadingAt(sourceFolder.get(), name.c_str(), source);
}

// Copies what `in` holds into `out`, showing how much of `size` is done; the error that stopped
// it, or 0.
int CopyBytes(int in, int out, std::int64_t size, RecoveryHost& host) {
    std::vector<char> buffer(kReadBufferSize);
    std::int64_t position = 0;
    for (;;) {
        const std::int64_t got = ReadFull(in, buffer.data(), buffer.size());
        if (got < 0) return errno ? errno : EIO;
        if (got > 0)
            if (const int error = WriteAll(out, buffer.data(), static_cast<std::size_t>(got)); error != 0) return error;
        position += got;
        host.showFilePercent(Percent(size > 0 ? static_cast<double>(position) * 100 / static_cast<double>(size) : 100));
        host.checkpoint();
        if (got < static_cast<std::int64_t>(buffer.size())) return 0;
    }
}

// Fills the temporary file with the source's content and closes it; the error that stopped it,
// or 0.
int WriteTemporaryCopy(int in, const struct stat& sourceStat, TemporaryFile& temp, RecoveryHost& host) {
    int error = CopyBytes(in, temp.fd(), sourceStat.st_size, host);
    bool ok = error == 0;
    // The copy gets the source's permissions, without set-user-ID and the like. Where the file
    // system cannot set them, it keeps 0600: narrower, never wider.
    if (ok) (void)::fchmod(temp.fd(), sourceStat.st_mode & 0777);
    if (ok && (error = temp.sync()) != 0) ok = false;
    if (const int closeError = temp.close(); closeError != 0 && ok) error = closeError, ok = false;
    host.showFilePercent("");
    return ok ? 0 : error;
}

}  // namespace

CopyOutcome CopyWithProgress(const std::string& source, const std::string& target, RecoveryHost& host,
                             std::string& reason) {
    // Both paths are looked up folder by folder without following a link: a link on the way
    // would read another file than the list names, or write where it points.
    const int in = OpenSourceNoFollow(source);
    if (in < 0) {
        reason = kSourceUnreadableReason;
        return CopyOutcome::Failed;
    }
    struct Closer {
        int fd;
        ~Closer() { CloseFile(fd); }
    } closeIn{in};
    struct stat sourceStat;
    if (::fstat(in, &sourceStat) != 0) {
        reason = ErrnoText(errno);
        return CopyOutcome::Failed;
    }

    if (!IsPlainAbsolutePath(target)) {
        reason = kInvalidTargetReason;
        return CopyOutcome::Failed;
    }
    // Not a structured binding: clang before 16 cannot capture one in the lambda below.
    const auto targetSplit = SplitPath(target);
    const std::string_view targetFolderPath = targetSplit.first;
    const std::string& targetName = targetSplit.second;
    UniqueFd folder;
    int error = 0;
    switch (OpenFolderNoFollow(targetFolderPath, true, folder, error)) {
        case Lookup::Found: break;
        case Lookup::LinkOnTheWay: reason = kLinkInTargetReason; return CopyOutcome::Failed;
        default: reason = ErrnoText(error); return CopyOutcome::Failed;
    }

    // Whatever stands at the target now is never replaced; a file equal to the source is as
    // good as the copy.
    auto alreadyThere = [&] {
        if (SameContent(in, folder.get(), targetName, target)) return CopyOutcome::AlreadyThere;
        reason = kTargetExistsReason;
        return CopyOutcome::Failed;
    };
    struct stat st;
    if (::fstatat(folder.get(), targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return alreadyThere();

    // Readable by no one else until it has the source's permissions.
    TemporaryFile temp(folder.get(), kRestoreTemporaryPrefix, kRestoreTemporarySuffix,
                       TemporaryFile::Removal::AlsoFromSignalHandler);
    if (!temp.valid()) {
        reason = ErrnoText(temp.error());
        return CopyOutcome::Failed;
    }
    if ((error = WriteTemporaryCopy(in, sourceStat, temp, host)) != 0) {
        reason = ErrnoText(error);
        return CopyOutcome::Failed;
    }
    error = temp.publish(targetName);
    if (error == EEXIST) return alreadyThere();
    if (error != 0) {
        reason = ErrnoText(error);
        return CopyOutcome::Failed;
    }
    // The new name must reach the disk as the content did, or a crash could take the copy back.
    SyncFolder(folder.get());
    return CopyOutcome::Copied;
}

}  // namespace dopplix
