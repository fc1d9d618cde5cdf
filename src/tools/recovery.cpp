// Analysis and restore of a recovery list, and the copy that restores one file.
#include "tools/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string_view>

#include "engine/file_access.h"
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
    const std::string& operator[](std::size_t i) const { return lines[i]; }
};
struct ListLines {
    const ResultList& list;
    std::size_t size() const { return list.size(); }
    std::string operator[](std::size_t i) const { return list.line(i); }
};

// The members of one block, and what to do at each boundary.
template <typename Lines, typename AtBoundary>
bool WalkBlocks(const Lines& lines, RecoveryHost& host, AtBoundary atBoundary,
                const std::function<void(std::size_t)>& afterLine) {
    std::vector<std::size_t> block;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const bool separator = IsSeparatorLine(lines[i]);
        if (!separator) block.push_back(i);
        if (separator || i + 1 == lines.size()) {
            if (!block.empty()) atBoundary(block);
            block.clear();
        }
        afterLine(i);
        host.processEvents();
        if (host.cancelRequested()) return false;
    }
    return true;
}

// Whether the file at `fd` (read from its start) holds exactly what `path` holds.
bool SameContent(int fd, const std::string& path) {
    const int other = OpenForReading(path);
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

bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new, empty file beside `target` under a name no one else uses; -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath, int& error) {
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".dopplix-restore-%016llx.tmp", static_cast<unsigned long long>(random()));
        tempPath = folder + name;
        // Mode 0666 under the umask: the new file gets the attributes any new file gets.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = errno;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

// Gives the finished file its name unless something took that name meanwhile.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link cannot replace anything either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

MemberState MemberStateOf(const std::string& line) {
    // A line that is no absolute path would be looked up relative to wherever the program runs.
    if (line.empty() || line.front() != '/' || HoldsNul(line)) return MemberState::Other;
    struct stat st;
    if (::lstat(line.c_str(), &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? MemberState::Absent : MemberState::Other;
    return S_ISREG(st.st_mode) ? MemberState::Present : MemberState::Other;
}

bool IsSeparatorLine(std::string_view line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) > ' ' && c != '\x7f') return false;
    return true;
}

bool IsMissingEntry(const std::vector<std::string>& lines, std::size_t index) {
    return index >= 2 && index < lines.size() && !IsSeparatorLine(lines[index]) &&
           MemberStateOf(lines[index]) != MemberState::Present;
}

bool IsMissingEntry(const ResultList& list, std::size_t index) {
    if (index < 2 || index >= list.size()) return false;
    const std::string line = list.line(index);
    return !IsSeparatorLine(line) && MemberStateOf(line) != MemberState::Present;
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
        // drawing, the marks, Delete's block rules) sees the same block boundaries.
        if (i >= 2 && IsSeparatorLine(result[i])) result[i].clear();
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

std::string CopyFailedText(const std::string& source, const std::string& target) {
    return "Fehler beim Kopieren von...\n" + source + "\nnach...\n" + target;
}

CopyOutcome CopyWithProgress(const std::string& source, const std::string& target, RecoveryHost& host,
                             std::string& reason) {
    const int in = OpenForReading(source);
    if (in < 0) {
        reason = "Quelle nicht lesbar";
        return CopyOutcome::Failed;
    }
    struct Closer {
        int fd;
        ~Closer() { CloseFile(fd); }
    } closeIn{in};

    // Whatever stands at the target now is never replaced; a file equal to the source is as
    // good as the copy.
    auto alreadyThere = [&] {
        if (SameContent(in, target)) return CopyOutcome::AlreadyThere;
        reason = "Ziel existiert bereits";
        return CopyOutcome::Failed;
    };
    if (MemberStateOf(target) != MemberState::Absent) return alreadyThere();

    const std::string folder = target.substr(0, target.rfind('/') + 1);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    std::string temp;
    int error = 0;
    const int out = CreateTemporaryBeside(target, temp, error);
    if (out < 0) {
        reason = ErrnoText(error);
        return CopyOutcome::Failed;
    }
    struct stat st;
    const std::int64_t size = ::fstat(in, &st) == 0 ? st.st_size : 0;
    std::vector<char> buffer(kReadBufferSize);
    std::int64_t position = 0;
    bool ok = true;
    for (;;) {
        const std::int64_t got = ReadFull(in, buffer.data(), buffer.size());
        if (got < 0) {
            error = errno ? errno : EIO;
            ok = false;
            break;
        }
        if (got > 0 && !WriteAll(out, buffer.data(), static_cast<std::size_t>(got), error)) {
            ok = false;
            break;
        }
        position += got;
        host.showFilePercent(Percent(size > 0 ? static_cast<double>(position) * 100 / static_cast<double>(size) : 100));
        host.processEvents();
        if (got < static_cast<std::int64_t>(buffer.size())) break;
    }
    if (ok && ::fsync(out) != 0) error = errno, ok = false;
    if (::close(out) != 0 && ok) error = errno, ok = false;
    host.showFilePercent("");
    if (!ok) {
        ::unlink(temp.c_str());
        reason = ErrnoText(error);
        return CopyOutcome::Failed;
    }
    error = RenameWithoutReplacing(temp, target);
    if (error != 0) {
        ::unlink(temp.c_str());
        if (error == EEXIST) return alreadyThere();
        reason = ErrnoText(error);
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

}  // namespace dopplix
