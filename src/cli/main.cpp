// dopplix-cli: runs one search over the given directories and prints the result list.
#include <getopt.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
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
        "  -c, --crc               same CRC-32 checksum\n"
        "Filters and options:\n"
        "  -i, --include SUFFIX    only files with this suffix (form *.ext; repeatable)\n"
        "  -x, --exclude SUFFIX    skip files with this suffix (form *.ext; repeatable)\n"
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
        "                          the --new directories, the criteria); written also when\n"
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

// Absolute, without "." and ".." components and without a trailing slash.
std::string AbsoluteDirectory(const std::string& arg) {
    std::filesystem::path p(arg);
    if (p.is_relative()) p = std::filesystem::current_path() / p;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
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
        if (std::find(settings.ExcludedDirs.begin(), settings.ExcludedDirs.end(), step) != settings.ExcludedDirs.end())
            return false;
    }
    return true;
}

// The directories as the window's list would hold them: a folder given twice (also through a
// link) once, and, in a recursive search, none that the walk of another one reaches anyway.
// Each one left out is named with the reason, unless `quiet`.
std::vector<std::string> WithoutOverlaps(const std::vector<std::string>& dirs, const SearchSettings& settings,
                                         bool quiet) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::string line;
        for (std::size_t j = 0; j < dirs.size() && line.empty(); ++j) {
            if (j == i) continue;
            if (settings.Recursive && LiesInside(dirs[i], dirs[j]) && WalkReaches(dirs[j], dirs[i], settings))
                line = Format(Tr("skipped: %s (inside %s)"), dirs[i].c_str(), dirs[j].c_str());
            else if (j < i && (dirs[j] == dirs[i] || SameDirectory(dirs[j], dirs[i])))
                line = Format(Tr("skipped: %s (the same directory as %s)"), dirs[i].c_str(), dirs[j].c_str());
        }
        if (line.empty()) {
            kept.push_back(dirs[i]);
        } else if (!quiet) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    return kept;
}

// The rule goes by path text, and the files are listed under the text of the directory that was
// searched: a reference folder given through a link, or given once more under another name, is
// added under the names its files will be listed with, so that its originals are not offered
// as copies.
std::vector<std::string> WithAliases(const std::vector<std::string>& references,
                                     const std::vector<DirectoryEntry>& searched) {
    std::vector<std::string> out = references;
    auto add = [&](const std::string& path) {
        if (!path.empty() && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    };
    for (const auto& r : references) {
        std::error_code ec;
        const auto real = std::filesystem::canonical(r, ec);
        if (!ec) add(real.string());
        for (const auto& d : searched)
            if (SameDirectory(d.path, r)) add(d.path);
    }
    return out;
}

// Standard output is the result: a write that failed (a full disk, a closed pipe) must not end
// in exit status 0. The first failure's reason is kept for the message, which is told once.
int gStdoutError = 0;
bool gStdoutErrorTold = false;

void WriteOut(const char* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size && gStdoutError == 0) gStdoutError = errno ? errno : EIO;
}

// The JSON and NUL outputs go out at once, each piece whole (see result_output.h), never held in
// a buffer that an immediate end would cut short.
void WriteOutAtOnce(std::string_view text) {
    while (!text.empty() && gStdoutError == 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            gStdoutError = n < 0 ? errno : EIO;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

int FinishStdout(int status) {
    if (std::fflush(stdout) != 0 && gStdoutError == 0) gStdoutError = errno ? errno : EIO;
    if (gStdoutError == 0 && std::ferror(stdout)) gStdoutError = EIO;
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
    std::vector<std::string> newDirs;
    std::string exportFile;
    std::string memoPath;  // empty: no memo of earlier comparisons
    std::vector<std::string> referenceDirs;
    std::vector<std::string> directoryArgs;
    // --link: replace the copies of every block after the search.
    std::optional<LinkKind> link;
    bool dryRun = false;  // --dry-run: look and compare, change nothing
    // Which files are reference files that --link keeps and never replaces.
    ReferenceTest isReference;
};

// Runs the search and prints its blocks through `output`, which it finishes once the run is over.
int Search(SearchRequest& request, TerminalHost& host, RunState& state, ResultOutput& output) {
    SearchSettings& settings = request.settings;
    if (request.mp3 && !IsMp3Eligible(settings)) {
        std::fprintf(stderr, "dopplix-cli: %s\n",
                     Tr("--mp3-audio needs -i '*.mp3' as the only include suffix, content comparison, and "
                        "neither --name nor --crc"));
        return 1;
    }

    RaiseOpenFileLimit(UINT64_MAX);

    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < request.directoryArgs.size(); ++i) {
        const std::string what = Format(Tr("directory argument %zu"), i + 1);
        if (!CheckPathArgument(what, request.directoryArgs[i])) return 1;
        dirs.push_back(AbsoluteDirectory(request.directoryArgs[i]));
    }
    // A reference folder is searched as well; given also as a directory, it is that one.
    for (const auto& r : request.referenceDirs)
        if (std::find(dirs.begin(), dirs.end(), r) == dirs.end()) dirs.push_back(r);
    SearchRunInput input;
    for (auto& d : WithoutOverlaps(dirs, settings, request.quiet)) input.directories.push_back({std::move(d), true});
    const std::vector<std::string> referenceDirs = WithAliases(request.referenceDirs, input.directories);
    input.referenceFolders = referenceDirs;
    // The link replacement keeps a block's original where it has one.
    if (!referenceDirs.empty())
        request.isReference = [folders = ReferenceFolders(referenceDirs)](const std::string& path) {
            return folders.covers(path);
        };
    input.mp3AudioOnly = request.mp3;
    input.memoPath = request.memoPath;
    input.keepLineChecks = !request.exportFile.empty() || request.link.has_value();
    if (!request.newDirs.empty()) {
        input.newFilesMode = true;
        input.checkedNewFilesDirectories = request.newDirs;
        input.incomingFiles = CollectIncomingFiles(host, request.newDirs, &input.passedOver);
        if (input.incomingFiles.empty()) {
            std::fprintf(stderr, "%s\n", NoNewFilesText().c_str());
            return 1;
        }
    }

    ResultList results;
    host.printResultsAsTheyGrow(&results, &output);
    RunReport report = StartAuslagerung(settings, input, results, state, host);
    host.printResultsAsTheyGrow(nullptr, nullptr);
    host.finishProgressLine();
    // Too few files to compare is a search that found no duplicates, not a failure.
    const bool failed = report.refused || report.failed;
    const bool cancelled = report.cancelled || report.scanCancelled || gInterrupted;
    output.finish(!failed && !cancelled);
    const bool outputLost = FinishStdout(0) != 0;

    if (!failed && !request.quiet) PrintRunSummary(SummaryOfRun(report, results, gInterrupted));
    host.printAccessDenied(report.accessDenied);
    if (failed) return 1;
    if (!request.exportFile.empty()) {
        // The run may have taken long: a block compared minutes ago must not name a file that
        // has gone or changed since it was printed.
        LookAgainBeforeOutput(results, report.lineChecks, host, ReferenceFolders(referenceDirs));
        // Every given directory counts as checked, so the window checks them all again.
        ListFileContent content;
        for (const auto& d : input.directories) content.directories.push_back(d.path);
        content.newFilesDirectories = request.newDirs;
        content.runDirectories = state.runDirectories;
        content.criteriaCode = state.criteriaCode;
        content.resultLines = results.lines();
        content.referenceFolders = referenceDirs;
        std::string error;
        // A device, FIFO or terminal is written into (-o /dev/stdout), never replaced by a file.
        if (!WriteResultListFile(request.exportFile, content, error, NonRegularTarget::WriteThrough)) {
            std::fprintf(stderr, "dopplix-cli: %s\n",
                         Format(Tr("cannot write %s: %s"), request.exportFile.c_str(), ReasonText(error).c_str())
                             .c_str());
            return 1;
        }
    }
    if (outputLost) return 1;
    if (report.cancelled || report.scanCancelled || gInterrupted) return 130;
    if (request.link) {
        std::vector<std::uint64_t> stamps;
        if (report.lineChecks.size() == results.size())
            for (const LineCheck& check : report.lineChecks) stamps.push_back(check.stamp);
        return RunLinkCommand(results, stamps, *request.link, request.dryRun, request.isReference, &gInterrupted);
    }
    return 0;
}

int Run(int argc, char** argv) {
    enum {
        kIgnoreType = 256, kSimilarNames, kMp3Audio, kNew, kChecksum, kCheckList, kRestore, kEmptyFolders,
        kEmptyFiles, kFormat, kVersion, kMemo, kMemoFile, kReference, kLink, kDryRun
    };
    static const option kOptions[] = {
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

    SearchRequest request;
    SearchSettings& settings = request.settings;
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

    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, ":nsbci:x:X:Ro:0qhH", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'n': name = anyCriterion = true; break;
            case 's': size = anyCriterion = true; break;
            case 'b': binary = anyCriterion = true; break;
            case 'c': crc = anyCriterion = true; break;
            case 'i':
            case 'x': {
                std::string suffix = optarg;
                if (!NormaliseSuffix(suffix))
                    return UsageError(Format(Tr("suffix must have the form *.ext (4 to 9 characters): %s"), optarg));
                auto& list = opt == 'i' ? settings.IncludeSuffixes : settings.ExcludeSuffixes;
                list.push_back(suffix);
                break;
            }
            case 'X':
                if (!CheckPathArgument("--exclude-dir", optarg)) return 1;
                settings.ExcludedDirs.push_back(AbsoluteDirectory(optarg));
                break;
            case 'R': settings.Recursive = false; break;
            case 'H': settings.HardLinksAsOneFile = true; break;
            case kIgnoreType: settings.IgnoreType = true; break;
            case kSimilarNames: settings.SimilarNames = true; break;
            case kMp3Audio: request.mp3 = true; break;
            case kNew:
                if (!CheckPathArgument("--new", optarg)) return 1;
                request.newDirs.push_back(AbsoluteDirectory(optarg));
                break;
            case kReference:
                if (!CheckPathArgument("--reference", optarg)) return 1;
                request.referenceDirs.push_back(AbsoluteDirectory(optarg));
                break;
            case kChecksum: checksumFile = optarg, checksumAsked = true; break;
            case kCheckList:
            case kRestore:
                if (recoveryAsked) return UsageError(Tr("--check-list and --restore take one file, once"));
                recoveryFile = optarg, recoveryAsked = true, restore = opt == kRestore;
                break;
            case kEmptyFolders:
            case kEmptyFiles:
                if (emptyMode) return UsageError(Tr("--empty-folders and --empty-files take one directory, once"));
                emptyMode = opt, emptyDir = optarg;
                break;
            case 'o': request.exportFile = optarg; break;
            case kMemo:
                if (request.memoPath.empty()) request.memoPath = DefaultMemoPath();
                break;
            case kMemoFile:
                if (!CheckPathArgument("--memo-file", optarg)) return 1;
                request.memoPath = optarg;
                break;
            case kFormat:
                if (std::strcmp(optarg, "plain") == 0) format = OutputFormat::Plain;
                else if (std::strcmp(optarg, "json") == 0) format = OutputFormat::Json;
                else return UsageError(Format(Tr("unknown output format: %s (plain or json)"), optarg));
                formatGiven = true;
                break;
            case kLink:
                if (std::strcmp(optarg, "hard") == 0) request.link = LinkKind::Hard;
                else if (std::strcmp(optarg, "reflink") == 0) request.link = LinkKind::Reflink;
                else return UsageError(Format(Tr("unknown kind of link: %s (hard or reflink)"), optarg));
                break;
            case kDryRun: request.dryRun = true; break;
            case '0': nullGiven = true; break;
            case 'q': request.quiet = true; break;
            case 'h': {
                const char* usage = UsageText();
                WriteOut(usage, std::strlen(usage));
                return FinishStdout(0);
            }
            case kVersion: {
                const std::string version = "dopplix-cli " + std::string(kDopplixVersion) + "\n";
                WriteOut(version.data(), version.size());
                return FinishStdout(0);
            }
            case ':': return UsageError(Format(Tr("option needs an argument: %s"), argv[optind - 1]));
            default: return UsageError(Format(Tr("unknown option: %s"), argv[optind - 1]));
        }
    }
    if (anyCriterion) {
        settings.CompareName = name;
        settings.CompareSize = size;
        settings.CompareBinary = binary;
        settings.CompareChecksum = crc;
    }
    if (formatGiven && nullGiven) return UsageError(Tr("--format and -0 exclude each other"));
    if (request.dryRun && !request.link) return UsageError(Tr("--dry-run needs --link"));
    if (request.link && (checksumAsked || recoveryAsked || emptyMode)) return UsageError(Tr("--link applies to a search only"));
    // Only a comparison byte by byte proves that a copy may become a name of the kept file.
    if (request.link && !BlockFactsOf(settings, request.mp3).comparedByteByByte)
        return UsageError(Tr("--link needs the content comparison (-b, alone or with -n)"));
    if (nullGiven) format = OutputFormat::Null;
    if (format == OutputFormat::Json && (checksumAsked || recoveryAsked || emptyMode))
        return UsageError(Tr("--format json applies to a search only"));
    if (format == OutputFormat::Null && (checksumAsked || recoveryAsked))
        return UsageError(Tr("-0 applies to a search, --empty-folders and --empty-files only"));

    TerminalHost host(::isatty(STDERR_FILENO), request.quiet, &gInterrupted);
    RunState state;
    host.attachCancelFlag(&state.flags.cancelRequested);

    if (checksumAsked) {
        ResultList unused;
        RunContext ctx(host, settings, unused, state.flags);
        ctx.progressBasis = FileSize(checksumFile);
        std::string text = FileChecksum(ctx, checksumFile);
        host.finishProgressLine();
        text += '\n';
        WriteOut(text.data(), text.size());
        return FinishStdout(text == "-1\n" ? 1 : 0);
    }
    if (recoveryAsked) {
        if (optind < argc) return UsageError(Tr("--check-list and --restore take no directory"));
        std::signal(SIGINT, OnInterrupt);
        return FinishStdout(RunRecoveryCommand(recoveryFile, restore, &gInterrupted));
    }
    if (emptyMode) {
        if (optind < argc) return UsageError(Tr("--empty-folders and --empty-files take one directory, once"));
        if (!CheckPathArgument(emptyMode == kEmptyFolders ? "--empty-folders" : "--empty-files", emptyDir)) return 1;
        std::signal(SIGINT, OnInterrupt);
        std::vector<std::string> paths;
        switch (ListEmptyEntries(emptyMode == kEmptyFiles, AbsoluteDirectory(emptyDir), &gInterrupted, paths, host)) {
            case EmptyEntriesOutcome::NotFound: std::fprintf(stderr, "%s\n", DirectoryNotFoundLine().c_str()); return 1;
            case EmptyEntriesOutcome::Cancelled: return 130;
            case EmptyEntriesOutcome::Done: break;
        }
        if (format == OutputFormat::Null) {
            WriteNulTerminated(paths, WriteOutAtOnce);
            return FinishStdout(0);
        }
        std::string out;
        for (const auto& p : paths) out.append(p).push_back('\n');
        WriteOut(out.data(), out.size());
        return FinishStdout(0);
    }
    if (optind >= argc && request.referenceDirs.empty()) return UsageError(Tr("no directory given"));
    request.directoryArgs.assign(argv + optind, argv + argc);

    std::unique_ptr<ResultOutput> output;
    switch (format) {
        case OutputFormat::Plain:
            output = MakePlainOutput([](std::string_view text) { WriteOut(text.data(), text.size()); });
            break;
        case OutputFormat::Null: output = MakeNullOutput(WriteOutAtOnce); break;
        case OutputFormat::Json:
            output = MakeJsonOutput(WriteOutAtOnce, BlockFactsOf(settings, request.mp3));
            break;
    }
    // A JSON document is begun before anything may go wrong, and finished however it ends.
    std::signal(SIGINT, OnInterrupt);
    output->begin();
    const int status = Search(request, host, state, *output);
    output->finish(false);
    return FinishStdout(status);
}

}  // namespace

int main(int argc, char** argv) {
    UseUserLanguage();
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
