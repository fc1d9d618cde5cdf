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
#include <string>
#include <vector>

#include "app/run_messages.h"
#include "cli/recovery_command.h"
#include "cli/empty_entries_mode.h"
#include "cli/terminal_host.h"
#include "engine/file_access.h"
#include "engine/file_checksum.h"
#include "engine/result_list_file.h"
#include "engine/scanner.h"
#include "engine/search_run.h"

namespace {

using namespace dopplix;

const char* const kUsage =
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
    "  -o, --export FILE       also write the result list as a result list file that the\n"
    "                          window's \"Importieren\" reads (the directories searched,\n"
    "                          the --new directories, the criteria); written also when\n"
    "                          no duplicates were found (empty result part), never\n"
    "                          after a refused or failed run\n"
    "      --checksum FILE     print the CRC-32 checksum text of FILE and exit\n"
    "      --check-list FILE   print how many files of the saved result list FILE are\n"
    "                          missing and how many blocks kept no copy; changes nothing\n"
    "      --restore FILE      recreate the missing files of FILE from a surviving copy\n"
    "                          of their block, print what was copied, then the analysis\n"
    "      --empty-folders DIR print the top-most empty folders below DIR (DIR itself\n"
    "                          when nothing below it holds a file) and exit\n"
    "      --empty-files DIR   print the files of 0 bytes below DIR (hidden folders\n"
    "                          not searched) and exit\n"
    "  -q, --quiet             no progress display\n"
    "  -h, --help              show this help\n"
    "\n"
    "Exit status: 0 finished, 1 refused or failed, 2 usage error, 130 cancelled.\n";

volatile std::sig_atomic_t gInterrupted = 0;
// A first Ctrl+C stops the run at its next poll and prints what was found; a second one ends
// the program at once.
extern "C" void OnInterrupt(int) {
    if (gInterrupted) {
        if (auto cleanUp = gBeforeImmediateExit) cleanUp();
        ::_exit(130);
    }
    gInterrupted = 1;
}

int UsageError(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "dopplix-cli: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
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
bool CheckPathArgument(const char* what, const std::string& arg) {
    if (arg.empty()) {
        std::fprintf(stderr, "dopplix-cli: %s is empty (\"\"): no such directory\n", what);
        return false;
    }
    if (IsUnlistableName(arg)) {
        std::string shown;
        for (char c : arg) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
        std::fprintf(stderr, "dopplix-cli: %s holds a line break, which no result list can hold: %s\n", what,
                     shown.c_str());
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
        std::string reason;
        for (std::size_t j = 0; j < dirs.size() && reason.empty(); ++j) {
            if (j == i) continue;
            if (settings.Recursive && LiesInside(dirs[i], dirs[j]) && WalkReaches(dirs[j], dirs[i], settings))
                reason = "liegt in " + dirs[j];
            else if (j < i && (dirs[j] == dirs[i] || SameDirectory(dirs[j], dirs[i])))
                reason = "dasselbe Verzeichnis wie " + dirs[j];
        }
        if (reason.empty()) {
            kept.push_back(dirs[i]);
        } else if (!quiet) {
            std::fprintf(stderr, "übergangen: %s (%s)\n", dirs[i].c_str(), reason.c_str());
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
// in exit status 0. The first failure's reason is kept for the message.
int gStdoutError = 0;

void WriteOut(const char* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size && gStdoutError == 0) gStdoutError = errno ? errno : EIO;
}

int FinishStdout(int status) {
    if (std::fflush(stdout) != 0 && gStdoutError == 0) gStdoutError = errno ? errno : EIO;
    if (gStdoutError == 0 && std::ferror(stdout)) gStdoutError = EIO;
    if (gStdoutError != 0) {
        std::fprintf(stderr, "dopplix-cli: cannot write to standard output: %s\n", std::strerror(gStdoutError));
        return 1;
    }
    return status;
}

int Run(int argc, char** argv) {
    enum { kIgnoreType = 256, kSimilarNames, kMp3Audio, kNew, kChecksum, kCheckList, kRestore, kEmptyFolders, kEmptyFiles, kReference };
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
        {"checksum", required_argument, nullptr, kChecksum},
        {"check-list", required_argument, nullptr, kCheckList},
        {"restore", required_argument, nullptr, kRestore},
        {"empty-folders", required_argument, nullptr, kEmptyFolders},
        {"empty-files", required_argument, nullptr, kEmptyFiles},
        {"export", required_argument, nullptr, 'o'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };

    SearchSettings settings;
    bool anyCriterion = false, quiet = false, mp3 = false;
    bool name = false, size = false, binary = false, crc = false;
    std::vector<std::string> newDirs;
    std::vector<std::string> referenceDirs;
    std::string checksumFile;
    std::string exportFile;
    bool checksumAsked = false;
    std::string recoveryFile;
    bool recoveryAsked = false, restore = false;
    std::string emptyDir;
    int emptyMode = 0;  // kEmptyFolders or kEmptyFiles

    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, ":nsbci:x:X:Ro:qh", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'n': name = anyCriterion = true; break;
            case 's': size = anyCriterion = true; break;
            case 'b': binary = anyCriterion = true; break;
            case 'c': crc = anyCriterion = true; break;
            case 'i':
            case 'x': {
                std::string suffix = optarg;
                if (!NormaliseSuffix(suffix))
                    return UsageError("suffix must have the form *.ext (4 to 9 characters): " + std::string(optarg));
                auto& list = opt == 'i' ? settings.IncludeSuffixes : settings.ExcludeSuffixes;
                list.push_back(suffix);
                break;
            }
            case 'X':
                if (!CheckPathArgument("--exclude-dir", optarg)) return 1;
                settings.ExcludedDirs.push_back(AbsoluteDirectory(optarg));
                break;
            case 'R': settings.Recursive = false; break;
            case kIgnoreType: settings.IgnoreType = true; break;
            case kSimilarNames: settings.SimilarNames = true; break;
            case kMp3Audio: mp3 = true; break;
            case kNew:
                if (!CheckPathArgument("--new", optarg)) return 1;
                newDirs.push_back(AbsoluteDirectory(optarg));
                break;
            case kReference:
                if (!CheckPathArgument("--reference", optarg)) return 1;
                referenceDirs.push_back(AbsoluteDirectory(optarg));
                break;
            case kChecksum: checksumFile = optarg, checksumAsked = true; break;
            case kCheckList:
            case kRestore:
                if (recoveryAsked) return UsageError("--check-list and --restore take one file, once");
                recoveryFile = optarg, recoveryAsked = true, restore = opt == kRestore;
                break;
            case kEmptyFolders:
            case kEmptyFiles:
                if (emptyMode) return UsageError("--empty-folders and --empty-files take one directory, once");
                emptyMode = opt, emptyDir = optarg;
                break;
            case 'o': exportFile = optarg; break;
            case 'q': quiet = true; break;
            case 'h': WriteOut(kUsage, std::strlen(kUsage)); return FinishStdout(0);
            case ':': return UsageError(std::string("option needs an argument: ") + argv[optind - 1]);
            default: return UsageError(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    if (anyCriterion) {
        settings.CompareName = name;
        settings.CompareSize = size;
        settings.CompareBinary = binary;
        settings.CompareChecksum = crc;
    }

    TerminalHost host(::isatty(STDERR_FILENO), quiet, &gInterrupted);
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
        if (optind < argc) return UsageError("--check-list and --restore take no directory");
        std::signal(SIGINT, OnInterrupt);
        return FinishStdout(RunRecoveryCommand(recoveryFile, restore, &gInterrupted));
    }
    if (emptyMode) {
        if (optind < argc) return UsageError("--empty-folders and --empty-files take one directory, once");
        if (!CheckPathArgument(emptyMode == kEmptyFolders ? "--empty-folders" : "--empty-files", emptyDir)) return 1;
        std::signal(SIGINT, OnInterrupt);
        std::vector<std::string> paths;
        switch (ListEmptyEntries(emptyMode == kEmptyFiles, AbsoluteDirectory(emptyDir), &gInterrupted, paths, host)) {
            case EmptyEntriesOutcome::NotFound: std::fputs("Verzeichnis nicht gefunden\n", stderr); return 1;
            case EmptyEntriesOutcome::Cancelled: return 130;
            case EmptyEntriesOutcome::Done: break;
        }
        std::string out;
        for (const auto& p : paths) out.append(p).push_back('\n');
        WriteOut(out.data(), out.size());
        return FinishStdout(0);
    }
    if (optind >= argc && referenceDirs.empty()) return UsageError("no directory given");

    if (mp3 && !IsMp3Eligible(settings)) {
        std::fputs("dopplix-cli: --mp3-audio needs -i '*.mp3' as the only include suffix, content "
                   "comparison, and neither --name nor --crc\n",
                   stderr);
        return 1;
    }

    RaiseOpenFileLimit(UINT64_MAX);
    std::signal(SIGINT, OnInterrupt);

    std::vector<std::string> dirs;
    for (int i = optind; i < argc; ++i) {
        const std::string what = "directory argument " + std::to_string(i - optind + 1);
        if (!CheckPathArgument(what.c_str(), argv[i])) return 1;
        dirs.push_back(AbsoluteDirectory(argv[i]));
    }
    // A reference folder is searched as well; given also as a directory, it is that one.
    for (const auto& r : referenceDirs)
        if (std::find(dirs.begin(), dirs.end(), r) == dirs.end()) dirs.push_back(r);
    SearchRunInput input;
    for (auto& d : WithoutOverlaps(dirs, settings, quiet)) input.directories.push_back({std::move(d), true});
    referenceDirs = WithAliases(referenceDirs, input.directories);
    input.referenceFolders = referenceDirs;
    input.mp3AudioOnly = mp3;
    input.keepLineChecks = !exportFile.empty();
    if (!newDirs.empty()) {
        input.newFilesMode = true;
        input.checkedNewFilesDirectories = newDirs;
        for (const auto& d : newDirs) CollectNewFiles(host, d, "*.*", true, input.incomingFiles);
        if (input.incomingFiles.empty()) {
            std::fputs("Das Verzeichnis der \"Neuen Dateien\" existiert nicht\noder enthält keine Dateien.\n",
                       stderr);
            return 1;
        }
    }

    ResultList results;
    host.printResultsAsTheyGrow(&results, [](std::string_view text) { WriteOut(text.data(), text.size()); });
    RunReport report = StartAuslagerung(settings, input, results, state, host);
    host.printResultsAsTheyGrow(nullptr, {});
    host.finishProgressLine();
    const bool outputLost = FinishStdout(0) != 0;

    if (!report.refused && !report.noFiles && !report.failed && !report.scanCancelled)
        std::fprintf(stderr, "%s\n", ElapsedTimeText(report.elapsedMs).c_str());
    host.printAccessDenied(report.accessDenied);
    if (report.refused || report.noFiles || report.failed) return 1;
    if (!exportFile.empty()) {
        // The run may have taken long: a block compared minutes ago must not name a file that
        // has gone or changed since it was printed.
        LookAgainBeforeOutput(results, report.lineChecks, host, ReferenceFolders(referenceDirs));
        // Every given directory counts as checked, so the window checks them all again.
        ListFileContent content;
        for (const auto& d : input.directories) content.directories.push_back(d.path);
        content.newFilesDirectories = newDirs;
        content.runDirectories = state.runDirectories;
        content.criteriaCode = state.criteriaCode;
        content.resultLines = results.lines();
        content.referenceFolders = referenceDirs;
        std::string error;
        // A device, FIFO or terminal is written into (-o /dev/stdout), never replaced by a file.
        if (!WriteResultListFile(exportFile, content, error, NonRegularTarget::WriteThrough)) {
            std::fprintf(stderr, "dopplix-cli: cannot write %s: %s\n", exportFile.c_str(), error.c_str());
            return 1;
        }
    }
    if (outputLost) return 1;
    if (report.cancelled || report.scanCancelled || gInterrupted) return 130;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // What no mode expects (no memory left, no descriptor coming back) ends the program with its
    // reason, never as a run that found nothing.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dopplix-cli: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "dopplix-cli: unexpected failure\n");
    }
    return 1;
}
