// dopplix-cli: runs one search over the given directories and prints the result list.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/new_files.h"
#include "cli/cli_messages.h"
#include "cli/recovery_command.h"
#include "cli/empty_entries_mode.h"
#include "cli/link_command.h"
#include "cli/result_output.h"
#include "cli/run_summary.h"
#include "cli/terminal_host.h"
#include "dopplix_version.h"
#include "engine/comparison_memo.h"
#include "engine/file_access.h"
#include "engine/file_checksum.h"
#include "engine/result_list.h"
#include "engine/result_list_file.h"
#include "engine/scanner.h"
#include "engine/search_run.h"

namespace {

using namespace dopplix;

const char* UsageText() {
    return Tr(
        "Usage: dopplix-cli [options] DIR...\n"
        "Finds duplicate files below the given directories and prints the result list.\n"
        "\n"
        "Criteria (default: content only):\n"
        "  -n, --name              same file name (letter case ignored)\n"
        "  -s, --size              same size\n"
        "  -b, --binary            same content, compared byte by byte\n"
        "  -c, --crc               same CRC-32 checksum (not with -b)\n"
        "Filters and options:\n"
        "  -i, --include SUFFIX    only files with this suffix (form *.ext; repeatable)\n"
        "  -x, --exclude SUFFIX    skip files with this suffix (form *.ext; repeatable;\n"
        "                          not with -i)\n"
        "  -X, --exclude-dir DIR   skip this directory below a searched one (repeatable)\n"
        "  -R, --no-recursive      do not descend into subdirectories\n"
        "      --ignore-type       compare names without their extension\n"
        "      --similar-names     compare names without spaces\n"
        "      --mp3-audio         compare MP3 files by their audio data only\n"
        "                          (needs -i '*.mp3' alone, content comparison, no -n, no -c)\n"
        "      --new DIR           new-files check: report only duplicates that involve a file\n"
        "                          below DIR (repeatable)\n"
        "      --reference DIR     search DIR too, as a folder of originals: a group whose files\n"
        "                          all lie below reference folders is not listed (repeatable)\n"
        "  -H, --hard-links        count the names of one file (hard links) as one file,\n"
        "                          listed under one of them: never as each other's copies\n"
        "      --memo              reuse what earlier runs with --memo learnt of unchanged files\n"
        "                          (content comparison): equal files are still only listed when\n"
        "                          they were compared byte by byte, in this run or an earlier one\n"
        "      --memo-file FILE    the memo file (implies --memo; default\n"
        "                          $XDG_CACHE_HOME/dopplix/memo)\n"
        "Output:\n"
        "      --format FORMAT     plain: the result list (the default); json: one JSON\n"
        "                          document with every block, for scripts\n"
        "  -0, --null              each path ended by a NUL byte and each block by one\n"
        "                          more, for xargs -0 (no header)\n"
        "  -o, --export FILE       also write the result list as a result list file that the\n"
        "                          window's \"Importieren\" reads (the directories searched,\n"
        "                          the --new directories, the criteria; FILE - is standard\n"
        "                          output, in place of the result list); written also when\n"
        "                          no duplicates were found (empty result part), never\n"
        "                          after a refused or failed run\n"
        "  -q, --quiet             no progress line and no summary\n"
        "Replacing copies:\n"
        "      --link KIND         after the search, replace every copy by a hard link to\n"
        "                          (KIND hard) or a copy-on-write clone of (KIND reflink)\n"
        "                          the first file of its block, after comparing the two\n"
        "                          byte by byte once more; each change and each refusal is\n"
        "                          a line on standard error (content comparison only)\n"
        "      --dry-run           with --link: look at and compare every copy, say what\n"
        "                          would be done, change nothing\n"
        "Other modes:\n"
        "      --checksum FILE     print the CRC-32 checksum text of FILE and exit\n"
        "      --check-list FILE   print how many files of the saved result list FILE are\n"
        "                          missing and how many blocks kept no copy; changes nothing\n"
        "      --restore FILE      recreate the missing files of FILE from a surviving copy\n"
        "                          of their block, print what was copied, then the analysis\n"
        "      --empty-folders DIR print the top-most empty folders below DIR (DIR itself\n"
        "                          when nothing below it holds a file) and exit\n"
        "      --empty-files DIR   print the files of 0 bytes below DIR (hidden folders\n"
        "                          not searched) and exit\n"
        "  -h, --help              show this help\n"
        "      --version           print the version and exit\n"
        "\n"
        "Messages are in German where the locale asks for it (LANG, LC_MESSAGES, LC_ALL,\n"
        "LANGUAGE), in English otherwise.\n"
        "Exit status: 0 finished, 1 refused or failed, 2 usage error, 130 cancelled.\n");
}

volatile std::sig_atomic_t gInterrupted = 0;
// A first Ctrl+C stops the run at its next poll and prints what was found; a second one ends
// the program at once.
extern "C" void OnInterrupt(int) {
    if (gInterrupted) {
        if (auto cleanUp = gBeforeImmediateExit) cleanUp();
        if (const char* tail = UnfinishedJsonTail()) {
            [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, tail, std::strlen(tail));
        }
        ::_exit(130);
    }
    gInterrupted = 1;
}

int UsageError(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "dopplix-cli: %s\n", message.c_str());
    std::fputs(UsageText(), stderr);
    return 2;
}

// A suffix entry: "*." and an extension, lower case, 4 to 9 characters, no "*" third.
bool NormaliseSuffix(std::string& s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s.size() >= 4 && s.size() <= 9 && s.compare(0, 2, "*.") == 0 && s[2] != '*';
}

// A path with a line break would split into two lines of the result list (and of an export
// that the window later acts on), so it is refused where it comes in.
bool CheckPathArgument(const std::string& what, const std::string& arg) {
    if (arg.empty()) {
        std::fprintf(stderr, "dopplix-cli: %s\n",
                     Format(Tr("%s is empty (\"\"): no such directory"), what.c_str()).c_str());
        return false;
    }
    if (IsUnlistableName(arg)) {
        std::string shown;
        for (char c : arg) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
        std::fprintf(stderr, "dopplix-cli: %s\n",
                     Format(Tr("%s holds a line break, which no result list can hold: %s"), what.c_str(), shown.c_str())
                         .c_str());
        return false;
    }
    return true;
}

// "dopplix-cli: --reference ARG: reason": the argument as the user wrote it, after its option.
void TellUnusable(const std::string& option, const std::string& arg, const std::string& reason) {
    const std::string named = option.empty() ? arg : option + " " + arg;
    std::fprintf(stderr, "dopplix-cli: %s: %s\n", named.c_str(), reason.c_str());
}

// A path argument as the kernel resolves it: the links and ".." in it are followed here, once,
// and the run lists its files under the path it leads to. The walk follows no link, so below it
// the run meets none: --link, which refuses a link on a copy's path, acts on the folder the user
// meant, -X and --reference match the paths the files are listed with, "LINK/.." is the folder
// above the link's target as for every other program, and an export names folders the window
// finds again without a link. Empty, with the argument and the reason named, when it names
// nothing.
std::string ResolvedPath(const std::string& option, const std::string& arg) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(arg.c_str(), nullptr), &std::free);
    if (!real) {
        TellUnusable(option, arg, std::strerror(errno));
        return {};
    }
    return real.get();
}

// The same for an argument that must name a folder.
std::string ResolvedDirectory(const std::string& option, const std::string& arg) {
    std::string path = ResolvedPath(option, arg);
    struct stat st;
    if (!path.empty() && (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        TellUnusable(option, arg, std::strerror(ENOTDIR));
        return {};
    }
    return path;
}

// Why `path` (resolved) has no content to read, in the system's words where it has them; empty
// when it can be read. Only a regular file is opened: opening a device may act on it.
std::string UnreadableFileReason(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return ReasonText(std::string(kNotRegularFileReason));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

bool LiesInside(const std::string& inner, const std::string& outer) {
    if (outer == "/") return inner != "/";
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the walk of `outer` reaches `inner`, which lies inside it: only through real folders
// (the walk follows no link) that are not excluded.
bool WalkReaches(const std::string& outer, const std::string& inner, const SearchSettings& settings) {
    std::size_t end = outer == "/" ? 0 : outer.size();
    while (end < inner.size()) {
        end = inner.find('/', end + 1);
        if (end == std::string::npos) end = inner.size();
        const std::string step = inner.substr(0, end);
        struct stat st;
        if (::lstat(step.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (std::find(settings.excludedDirs.begin(), settings.excludedDirs.end(), step) != settings.excludedDirs.end())
            return false;
    }
    return true;
}

// A folder of the run: its resolved path, and the argument it was given as, for the messages.
struct GivenDirectory {
    std::string path;
    std::string given;
};

// The directories as the window's list would hold them: a folder given twice (also through a
// link or a bind mount) once, and, in a recursive search, none that the walk of another one
// reaches anyway. Each one left out is named with the reason, unless `quiet`.
std::vector<std::string> WithoutOverlaps(const std::vector<GivenDirectory>& dirs, const SearchSettings& settings,
                                         bool quiet) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::string line;
        const std::string& path = dirs[i].path;
        for (std::size_t j = 0; j < dirs.size() && line.empty(); ++j) {
            if (j == i) continue;
            const std::string& other = dirs[j].path;
            if (settings.recursive && LiesInside(path, other) && WalkReaches(other, path, settings))
                line = Format(Tr("skipped: %s (inside %s)"), dirs[i].given.c_str(), dirs[j].given.c_str());
            else if (j < i && (other == path || SameDirectory(other, path)))
                line = Format(Tr("skipped: %s (the same directory as %s)"), dirs[i].given.c_str(),
                              dirs[j].given.c_str());
        }
        if (line.empty()) {
            kept.push_back(path);
        } else if (!quiet) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    return kept;
}

// Standard output is the result: a write that failed (a full disk, a closed pipe) must not end
// in exit status 0. The first failure's reason is kept for the message, which is told once.
int gStdoutError = 0;
bool gStdoutErrorTold = false;

// Nobody reads what the run would still find: it stops as after Ctrl+C, and the status says that
// the output was lost.
void StdoutFailed(int error) {
    if (gStdoutError != 0) return;
    gStdoutError = error ? error : EIO;
    gInterrupted = 1;
}

void WriteOut(const char* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size) StdoutFailed(errno);
}

// The JSON and NUL outputs go out at once, each piece whole (see result_output.h), never held in
// a buffer that an immediate end would cut short.
void WriteOutAtOnce(std::string_view text) {
    while (!text.empty() && gStdoutError == 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            StdoutFailed(n < 0 ? errno : EIO);
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

int FinishStdout(int status) {
    if (std::fflush(stdout) != 0) StdoutFailed(errno);
    if (std::ferror(stdout)) StdoutFailed(EIO);
    if (gStdoutError != 0) {
        if (!gStdoutErrorTold)
            std::fprintf(stderr, "dopplix-cli: %s\n",
                         Format(Tr("cannot write to standard output: %s"), std::strerror(gStdoutError)).c_str());
        gStdoutErrorTold = true;
        return 1;
    }
    return status;
}

// What a search was asked for on the command line.
struct SearchRequest {
    SearchSettings settings;
    bool mp3 = false;
    bool quiet = false;
    std::string exportFile;  // "-": standard output
    std::string memoPath;  // empty: no memo of earlier comparisons
    // The path arguments as given; resolved when the search begins.
    std::vector<std::string> directoryArgs, referenceArgs, newArgs, excludeArgs;
    std::vector<std::string> referenceDirs, newDirs;
    // --link: replace the copies of every block after the search.
    std::optional<LinkKind> link;
    bool dryRun = false;  // --dry-run: look and compare, change nothing
    // Which files are reference files that --link keeps and never replaces.
    ReferenceTest isReference;
};

// Resolves the path arguments of a search; false when one names no folder. Each one that does not
// is named, so that one run tells of every mistyped path.
bool ResolveArguments(SearchRequest& request, std::vector<GivenDirectory>& dirs) {
    bool usable = true;
    auto resolve = [&](const std::string& option, const std::string& what, const std::string& arg) {
        std::string path;
        if (CheckPathArgument(what, arg)) path = ResolvedDirectory(option, arg);
        if (path.empty()) usable = false;
        return path;
    };
    for (std::size_t i = 0; i < request.directoryArgs.size(); ++i) {
        const std::string& arg = request.directoryArgs[i];
        dirs.push_back({resolve("", Format(Tr("directory argument %zu"), i + 1), arg), arg});
    }
    // A reference folder is searched as well; given also as a directory, it is that one.
    for (const auto& arg : request.referenceArgs) {
        std::string path = resolve("--reference", "--reference", arg);
        const bool given = std::any_of(dirs.begin(), dirs.end(), [&](const GivenDirectory& d) { return d.path == path; });
        if (!given) dirs.push_back({path, arg});
        request.referenceDirs.push_back(std::move(path));
    }
    for (const auto& arg : request.newArgs) request.newDirs.push_back(resolve("--new", "--new", arg));
    for (const auto& arg : request.excludeArgs)
        request.settings.excludedDirs.push_back(resolve("--exclude-dir", "--exclude-dir", arg));
    return usable;
}

// Fills the run's input from the request: the resolved folders, the reference and new-files
// folders and the files that came in below the latter. False when the search cannot begin, with
// the reason told.
bool PrepareRunInput(SearchRequest& request, TerminalHost& host, SearchRunInput& input) {
    std::vector<GivenDirectory> dirs;
    if (!ResolveArguments(request, dirs)) return false;
    for (auto& d : WithoutOverlaps(dirs, request.settings, request.quiet))
        input.directories.push_back({std::move(d), true});
    const std::vector<std::string>& referenceDirs = request.referenceDirs;
    input.referenceFolders = referenceDirs;
    // The link replacement keeps a block's original where it has one.
    if (!referenceDirs.empty())
        request.isReference = [folders = ReferenceFolders(referenceDirs)](const std::string& path) {
            return folders.mightCover(path);
        };
    input.mp3AudioOnly = request.mp3;
    input.memoPath = request.memoPath;
    input.keepLineChecks = !request.exportFile.empty() || request.link.has_value();
    input.keepOtherNames = request.link.has_value();
    if (!request.newDirs.empty()) {
        input.newFilesMode = true;
        input.checkedNewFilesDirectories = request.newDirs;
        input.incomingFiles = CollectIncomingFiles(host, request.newDirs, &input.passedOver);
        if (input.incomingFiles.empty()) {
            std::fprintf(stderr, "%s\n", NoNewFilesText().c_str());
            return false;
        }
    }
    return true;
}

// Writes the result list file that -o asks for; false, with the reason told, when it cannot be
// written. `outputLost` is set again when the file went to standard output.
bool ExportResultList(const SearchRequest& request, const SearchRunInput& input, const RunState& state,
                      ResultList& results, RunReport& report, TerminalHost& host, bool& outputLost) {
    // The run may have taken long: a block compared minutes ago must not name a file that
    // has gone or changed since it was printed.
    LookAgainBeforeOutput(results, report.lineChecks, host, ReferenceFolders(request.referenceDirs));
    // Every given directory counts as checked, so the window checks them all again.
    ListFileContent content;
    for (const auto& d : input.directories) content.directories.push_back(d.path);
    content.newFilesDirectories = request.newDirs;
    content.runDirectories = state.runDirectories;
    content.criteriaCode = state.criteriaCode;
    content.resultLines = results.lines();
    content.referenceFolders = request.referenceDirs;
    std::string error;
    // "-" is standard output, as for every tool; a device, FIFO or terminal is written into
    // (-o /dev/stdout), never replaced by a file.
    if (request.exportFile == "-") {
        const std::string text = ListFileText(content);
        WriteOut(text.data(), text.size());
        outputLost = FinishStdout(0) != 0;
    } else if (!WriteResultListFile(request.exportFile, content, error, NonRegularTarget::WriteThrough)) {
        std::fprintf(stderr, "dopplix-cli: %s\n",
                     Format(Tr("cannot write %s: %s"), request.exportFile.c_str(), ReasonText(error).c_str())
                         .c_str());
        return false;
    }
    return true;
}

// --link: replaces the copies of every block found, each checked against what the run saw.
int ReplaceCopiesByLinks(const SearchRequest& request, const ResultList& results, const RunReport& report) {
    std::vector<std::uint64_t> stamps;
    if (report.lineChecks.size() == results.size())
        for (const LineCheck& check : report.lineChecks) stamps.push_back(check.stamp);
    return RunLinkCommand(results, stamps, report.otherNames, *request.link, request.dryRun, request.isReference,
                          &gInterrupted);
}

// Runs the search and prints its blocks through `output`, which it finishes once the run is over.
int Search(SearchRequest& request, TerminalHost& host, RunState& state, ResultOutput& output) {
    const SearchSettings& settings = request.settings;
    if (request.mp3 && !IsMp3Eligible(settings)) {
        std::fprintf(stderr, "dopplix-cli: %s\n",
                     Tr("--mp3-audio needs -i '*.mp3' as the only include suffix, content comparison, and "
                        "neither --name nor --crc"));
        return 1;
    }

    RaiseOpenFileLimit(UINT64_MAX);

    SearchRunInput input;
    if (!PrepareRunInput(request, host, input)) return 1;

    ResultList results;
    host.printBlocksAsFound(&output);
    RunReport report = RunSearch(settings, input, results, state, host);
    host.printBlocksAsFound(nullptr);
    host.finishProgressLine();
    // Too few files to compare is a search that found no duplicates, not a failure.
    const bool failed = report.refused || report.failed;
    const bool cancelled = report.cancelled || report.scanCancelled || gInterrupted;
    output.finish(!failed && !cancelled);
    bool outputLost = FinishStdout(0) != 0;

    if (!failed && !request.quiet) PrintRunSummary(SummaryOfRun(report, results, gInterrupted));
    host.printAccessDenied(report.accessDenied);
    if (failed) return 1;
    if (!request.exportFile.empty() && !ExportResultList(request, input, state, results, report, host, outputLost))
        return 1;
    if (outputLost) return 1;
    if (report.cancelled || report.scanCancelled || gInterrupted) return 130;
    if (request.link) return ReplaceCopiesByLinks(request, results, report);
    return 0;
}

// The options without a short form.
enum LongOnlyOption {
    kIgnoreType = 256, kSimilarNames, kMp3Audio, kNew, kChecksum, kCheckList, kRestore, kEmptyFolders,
    kEmptyFiles, kFormat, kVersion, kMemo, kMemoFile, kReference, kLink, kDryRun
};

const option kOptions[] = {
    {"name", no_argument, nullptr, 'n'},
    {"size", no_argument, nullptr, 's'},
    {"binary", no_argument, nullptr, 'b'},
    {"crc", no_argument, nullptr, 'c'},
    {"include", required_argument, nullptr, 'i'},
    {"exclude", required_argument, nullptr, 'x'},
    {"exclude-dir", required_argument, nullptr, 'X'},
    {"no-recursive", no_argument, nullptr, 'R'},
    {"ignore-type", no_argument, nullptr, kIgnoreType},
    {"similar-names", no_argument, nullptr, kSimilarNames},
    {"mp3-audio", no_argument, nullptr, kMp3Audio},
    {"new", required_argument, nullptr, kNew},
    {"reference", required_argument, nullptr, kReference},
    {"hard-links", no_argument, nullptr, 'H'},
    {"checksum", required_argument, nullptr, kChecksum},
    {"check-list", required_argument, nullptr, kCheckList},
    {"restore", required_argument, nullptr, kRestore},
    {"empty-folders", required_argument, nullptr, kEmptyFolders},
    {"empty-files", required_argument, nullptr, kEmptyFiles},
    {"export", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, kFormat},
    {"null", no_argument, nullptr, '0'},
    {"memo", no_argument, nullptr, kMemo},
    {"memo-file", required_argument, nullptr, kMemoFile},
    {"link", required_argument, nullptr, kLink},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

const int kSearchOnly[] = {'n', 's', 'b', 'c', 'i', 'x', 'X', 'R', 'H', 'o', kIgnoreType,
                           kSimilarNames, kMp3Audio, kNew, kReference, kMemo, kMemoFile, kLink, kDryRun};

const char kShortOptions[] = ":nsbci:x:X:Ro:0qhH";

// What the command line asks for: a search, or one of the other modes.
struct CommandLine {
    SearchRequest request;
    bool anyCriterion = false;
    bool name = false, size = false, binary = false, crc = false;
    std::string checksumFile;
    bool checksumAsked = false;
    std::string recoveryFile;
    bool recoveryAsked = false, restore = false;
    std::string emptyDir;
    int emptyMode = 0;  // kEmptyFolders or kEmptyFiles
    OutputFormat format = OutputFormat::Plain;
    bool formatGiven = false, nullGiven = false;
    // The mode other than the search, and the first option that only a search takes: the other
    // modes would pass over it without a word.
    const char* mode = nullptr;
    std::string searchOption;
};

// The criteria, filters and folders of a search; the exit status when the option is refused.
std::optional<int> TakeSearchOption(int opt, CommandLine& commandLine) {
    SearchRequest& request = commandLine.request;
    SearchSettings& settings = request.settings;
    switch (opt) {
        case 'n': commandLine.name = commandLine.anyCriterion = true; break;
        case 's': commandLine.size = commandLine.anyCriterion = true; break;
        case 'b': commandLine.binary = commandLine.anyCriterion = true; break;
        case 'c': commandLine.crc = commandLine.anyCriterion = true; break;
        case 'i':
        case 'x': {
            std::string suffix = optarg;
            if (!NormaliseSuffix(suffix))
                return UsageError(Format(Tr("suffix must have the form *.ext (4 to 9 characters): %s"), optarg));
            auto& list = opt == 'i' ? settings.includeSuffixes : settings.excludeSuffixes;
            list.push_back(suffix);
            break;
        }
        case 'X': request.excludeArgs.emplace_back(optarg); break;
        case 'R': settings.recursive = false; break;
        case 'H': settings.hardLinksAsOneFile = true; break;
        case kIgnoreType: settings.ignoreType = true; break;
        case kSimilarNames: settings.similarNames = true; break;
        case kMp3Audio: request.mp3 = true; break;
        case kNew: request.newArgs.emplace_back(optarg); break;
        case kReference: request.referenceArgs.emplace_back(optarg); break;
        case kMemo:
            if (request.memoPath.empty()) request.memoPath = DefaultMemoPath();
            break;
        case kMemoFile:
            if (!CheckPathArgument("--memo-file", optarg)) return 1;
            request.memoPath = optarg;
            break;
    }
    return std::nullopt;
}

// What becomes of the result: the export, the output's form, quiet, and the link replacement;
// the exit status when the option is refused.
std::optional<int> TakeResultOption(int opt, CommandLine& commandLine) {
    SearchRequest& request = commandLine.request;
    switch (opt) {
        case 'o': request.exportFile = optarg; break;
        case kFormat:
            if (std::strcmp(optarg, "plain") == 0) commandLine.format = OutputFormat::Plain;
            else if (std::strcmp(optarg, "json") == 0) commandLine.format = OutputFormat::Json;
            else return UsageError(Format(Tr("unknown output format: %s (plain or json)"), optarg));
            commandLine.formatGiven = true;
            break;
        case kLink:
            if (std::strcmp(optarg, "hard") == 0) request.link = LinkKind::Hard;
            else if (std::strcmp(optarg, "reflink") == 0) request.link = LinkKind::Reflink;
            else return UsageError(Format(Tr("unknown kind of link: %s (hard or reflink)"), optarg));
            break;
        case kDryRun: request.dryRun = true; break;
        case '0': commandLine.nullGiven = true; break;
        case 'q': request.quiet = true; break;
    }
    return std::nullopt;
}

// A mode other than the search; the exit status when it is given twice or beside another one.
std::optional<int> TakeModeOption(int opt, CommandLine& commandLine) {
    const char*& mode = commandLine.mode;
    switch (opt) {
        case kChecksum:
            if (commandLine.checksumAsked) return UsageError(Tr("--checksum takes one file, once"));
            if (mode) return UsageError(Format(Tr("%s and %s exclude each other"), mode, "--checksum"));
            mode = "--checksum", commandLine.checksumFile = optarg, commandLine.checksumAsked = true;
            break;
        case kCheckList:
        case kRestore: {
            if (commandLine.recoveryAsked) return UsageError(Tr("--check-list and --restore take one file, once"));
            const char* option = opt == kRestore ? "--restore" : "--check-list";
            if (mode) return UsageError(Format(Tr("%s and %s exclude each other"), mode, option));
            mode = option;
            commandLine.recoveryFile = optarg, commandLine.recoveryAsked = true, commandLine.restore = opt == kRestore;
            break;
        }
        case kEmptyFolders:
        case kEmptyFiles: {
            if (commandLine.emptyMode)
                return UsageError(Tr("--empty-folders and --empty-files take one directory, once"));
            const char* option = opt == kEmptyFolders ? "--empty-folders" : "--empty-files";
            if (mode) return UsageError(Format(Tr("%s and %s exclude each other"), mode, option));
            mode = option;
            commandLine.emptyMode = opt, commandLine.emptyDir = optarg;
            break;
        }
    }
    return std::nullopt;
}

// Prints `text` to standard output as the whole answer of the program.
int PrintOnly(std::string_view text) {
    WriteOut(text.data(), text.size());
    return FinishStdout(0);
}

// The usage error for an option that getopt_long does not know, or that was given a value it
// takes none.
int UnknownOptionError(char** argv) {
    // An unknown short option may sit inside a cluster (-qZ), in no word of its own.
    const bool shortOption = optopt > 0 && optopt < 256;
    if (shortOption && (optopt == ':' || !std::strchr(kShortOptions, optopt)))
        return UsageError(Format(Tr("unknown option: %s"), ("-" + std::string(1, char(optopt))).c_str()));
    // getopt_long puts the long option it knows in optopt when "--name=x" gave it a value.
    const std::string given = argv[optind - 1];
    if (optopt != 0)
        return UsageError(Format(Tr("option takes no value: %s"), given.substr(0, given.find('=')).c_str()));
    return UsageError(Format(Tr("unknown option: %s"), given.c_str()));
}

// Takes one option into `commandLine`; the exit status when the program ends with it.
std::optional<int> TakeOption(int opt, CommandLine& commandLine, char** argv) {
    switch (opt) {
        case 'n': case 's': case 'b': case 'c': case 'i': case 'x': case 'X': case 'R': case 'H':
        case kIgnoreType: case kSimilarNames: case kMp3Audio: case kNew: case kReference: case kMemo: case kMemoFile:
            return TakeSearchOption(opt, commandLine);
        case 'o': case kFormat: case kLink: case kDryRun: case '0': case 'q':
            return TakeResultOption(opt, commandLine);
        case kChecksum: case kCheckList: case kRestore: case kEmptyFolders: case kEmptyFiles:
            return TakeModeOption(opt, commandLine);
        case 'h': return PrintOnly(UsageText());
        case kVersion: return PrintOnly("dopplix-cli " + std::string(kDopplixVersion) + "\n");
        case ':': return UsageError(Format(Tr("option needs an argument: %s"), argv[optind - 1]));
        default: return UnknownOptionError(argv);
    }
}

// Reads the options into `commandLine`; the exit status when the program ends while reading them.
std::optional<int> ReadOptions(int argc, char** argv, CommandLine& commandLine) {
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1) {
        if (commandLine.searchOption.empty() &&
            std::find(std::begin(kSearchOnly), std::end(kSearchOnly), opt) != std::end(kSearchOnly))
            for (const option& o : kOptions)
                if (o.name && o.val == opt) commandLine.searchOption = std::string("--") + o.name;
        if (std::optional<int> status = TakeOption(opt, commandLine, argv)) return status;
    }
    return std::nullopt;
}

// Applies the criteria given and refuses options that exclude each other; the exit status of
// a refusal.
std::optional<int> SettleOptions(CommandLine& commandLine) {
    SearchRequest& request = commandLine.request;
    SearchSettings& settings = request.settings;
    OutputFormat& format = commandLine.format;
    const char* mode = commandLine.mode;
    if (commandLine.anyCriterion) {
        settings.compareName = commandLine.name;
        settings.compareSize = commandLine.size;
        settings.compareBinary = commandLine.binary;
        settings.compareChecksum = commandLine.crc;
    }
    // As the comparison dialog refuses them together: the checksum adds nothing to the bytes.
    if (commandLine.binary && commandLine.crc)
        return UsageError(Format(Tr("%s and %s exclude each other"), "-b (--binary)", "-c (--crc)"));
    // With an include suffix, the exclusions are not looked at.
    if (!settings.includeSuffixes.empty() && !settings.excludeSuffixes.empty())
        return UsageError(Tr("-x and -i exclude each other: with -i, only files with an included suffix are searched"));
    if (commandLine.formatGiven && commandLine.nullGiven) return UsageError(Tr("--format and -0 exclude each other"));
    if (request.dryRun && !request.link) return UsageError(Tr("--dry-run needs --link"));
    if (mode && !commandLine.searchOption.empty())
        return UsageError(Format(Tr("%s applies to a search only"), commandLine.searchOption.c_str()));
    // Only a comparison byte by byte proves that a copy may become a name of the kept file.
    if (request.link && !BlockFactsOf(settings, request.mp3).comparedByteByByte)
        return UsageError(Tr("--link needs the content comparison (-b, alone or with -n)"));
    if (commandLine.nullGiven) format = OutputFormat::Null;
    if (format == OutputFormat::Json && mode) return UsageError(Tr("--format json applies to a search only"));
    if (format == OutputFormat::Null && (commandLine.checksumAsked || commandLine.recoveryAsked))
        return UsageError(Tr("-0 applies to a search, --empty-folders and --empty-files only"));
    // The blocks take standard output already.
    if (request.exportFile == "-" && format != OutputFormat::Plain)
        return UsageError(Format(Tr("%s and %s exclude each other"), "-o -",
                                 format == OutputFormat::Json ? "--format json" : "-0"));
    return std::nullopt;
}

// --checksum FILE: prints the file's CRC-32 checksum text.
int PrintChecksum(CommandLine& commandLine, int argc, TerminalHost& host, RunState& state) {
    const std::string& checksumFile = commandLine.checksumFile;
    if (optind < argc) return UsageError(Tr("--checksum takes one file, once"));
    // Through a link too: the file meant is the one it leads to.
    const std::string file = ResolvedPath("--checksum", checksumFile);
    if (file.empty()) return 1;
    if (const std::string reason = UnreadableFileReason(file); !reason.empty()) {
        TellUnusable("--checksum", checksumFile, reason);
        return 1;
    }
    ResultList unused;
    RunContext ctx(host, commandLine.request.settings, unused, state.flags);
    ctx.progressBasis = FileSize(file);
    std::string text = FileChecksum(ctx, file);
    host.finishProgressLine();
    // "-1" stands for no checksum in the window's list, never on standard output.
    if (text == "-1") {
        TellUnusable("--checksum", checksumFile, Tr("read error"));
        return 1;
    }
    text += '\n';
    WriteOut(text.data(), text.size());
    return FinishStdout(0);
}

// --check-list and --restore FILE.
int RunRecoveryMode(const CommandLine& commandLine, int argc) {
    if (optind < argc) return UsageError(Tr("--check-list and --restore take no directory"));
    std::signal(SIGINT, OnInterrupt);
    return FinishStdout(RunRecoveryCommand(commandLine.recoveryFile, commandLine.restore, &gInterrupted));
}

// --empty-folders and --empty-files DIR: prints what they find, a line or a NUL-ended path each.
int PrintEmptyEntries(const CommandLine& commandLine, int argc, TerminalHost& host) {
    const char* mode = commandLine.mode;
    const std::string& emptyDir = commandLine.emptyDir;
    if (optind < argc) return UsageError(Tr("--empty-folders and --empty-files take one directory, once"));
    if (!CheckPathArgument(mode, emptyDir)) return 1;
    const std::string folder = ResolvedDirectory(mode, emptyDir);
    if (folder.empty()) return 1;
    std::signal(SIGINT, OnInterrupt);
    std::vector<std::string> paths;
    switch (ListEmptyEntries(commandLine.emptyMode == kEmptyFiles, folder, &gInterrupted, paths, host)) {
        case EmptyEntriesOutcome::NotFound: TellUnusable(mode, emptyDir, DirectoryNotFoundLine()); return 1;
        case EmptyEntriesOutcome::Cancelled: return 130;
        case EmptyEntriesOutcome::Done: break;
    }
    if (commandLine.format == OutputFormat::Null) {
        WriteNulTerminated(paths, WriteOutAtOnce);
        return FinishStdout(0);
    }
    std::string out;
    for (const auto& p : paths) out.append(p).push_back('\n');
    WriteOut(out.data(), out.size());
    return FinishStdout(0);
}

// Where the blocks of a search go, in the form asked for.
std::unique_ptr<ResultOutput> MakeOutput(OutputFormat format, const SearchRequest& request) {
    switch (format) {
        case OutputFormat::Plain:
            // With -o - the result list file takes standard output, and it holds the same lines.
            if (request.exportFile == "-") return MakePlainOutput([](std::string_view) {});
            return MakePlainOutput([](std::string_view text) { WriteOut(text.data(), text.size()); });
        case OutputFormat::Null: return MakeNullOutput(WriteOutAtOnce);
        case OutputFormat::Json: return MakeJsonOutput(WriteOutAtOnce, BlockFactsOf(request.settings, request.mp3));
    }
    return nullptr;
}

// The search over the directory arguments left after the options.
int RunSearchMode(CommandLine& commandLine, int argc, char** argv, TerminalHost& host, RunState& state) {
    SearchRequest& request = commandLine.request;
    if (optind >= argc && request.referenceArgs.empty()) return UsageError(Tr("no directory given"));
    request.directoryArgs.assign(argv + optind, argv + argc);

    std::unique_ptr<ResultOutput> output = MakeOutput(commandLine.format, request);
    // A JSON document is begun before anything may go wrong, and finished however it ends.
    std::signal(SIGINT, OnInterrupt);
    output->begin();
    const int status = Search(request, host, state, *output);
    output->finish(false);
    return FinishStdout(status);
}

int Run(int argc, char** argv) {
    CommandLine commandLine;
    if (std::optional<int> status = ReadOptions(argc, argv, commandLine)) return *status;
    if (std::optional<int> status = SettleOptions(commandLine)) return *status;

    TerminalHost host(::isatty(STDERR_FILENO), commandLine.request.quiet, &gInterrupted);
    RunState state;
    host.attachCancelFlag(&state.flags.cancelRequested);

    if (commandLine.checksumAsked) return PrintChecksum(commandLine, argc, host, state);
    if (commandLine.recoveryAsked) return RunRecoveryMode(commandLine, argc);
    if (commandLine.emptyMode) return PrintEmptyEntries(commandLine, argc, host);
    return RunSearchMode(commandLine, argc, argv, host, state);
}

}  // namespace

int main(int argc, char** argv) {
    UseUserLanguage();
    // A reader that goes away (dopplix-cli | head) makes the next write fail with EPIPE instead
    // of ending the program wherever it is: the run stops at a point where no temporary file is
    // left behind (an export, a link, a restored copy), and the status is the documented 1.
    std::signal(SIGPIPE, SIG_IGN);
    // What no mode expects (no memory left, no descriptor coming back) ends the program with its
    // reason, never as a run that found nothing.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dopplix-cli: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "dopplix-cli: %s\n", Tr("unexpected failure"));
    }
    return 1;
}
