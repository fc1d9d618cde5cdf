// Where the settings file lives, and loading it (with the bad-settings reset) and saving it.
#include "app/settings_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "engine/path_rules.h"
#include "engine/result_list_file.h"
#include "engine/scanner.h"

namespace dopplix {

namespace {

const char* const kDirectorySection = "Directory";
const char* const kIncomingSection = "IncomingDir";
const char* const kIncludeSection = "IncludeExt";
const char* const kExcludeDirSection = "ExcludeDir";
const char* const kExcludeExtSection = "ExcludeExt";
const char* const kReferenceSection = "ReferenceDir";
const char* const kWindowSection = "Window";
const char* const kGeometryKey = "Geometry";
const char* const kMaximizedKey = "Maximized";

struct FlagKey {
    const char* section;
    const char* key;
    bool SearchSettings::*field;
    bool defaultValue;
};

// Read and written in this order.
const FlagKey kFlags[] = {
    {"Compare", "Filename", &SearchSettings::compareName, false},
    {"Compare", "Filesize", &SearchSettings::compareSize, false},
    {"Compare", "Binary", &SearchSettings::compareBinary, true},
    {"Compare", "Checksum", &SearchSettings::compareChecksum, false},
    {"Empty Folder", "Erase", &SearchSettings::eraseEmptyFolders, false},
    {"Browse", "Recursiv", &SearchSettings::recursive, true},
    {"Filter", "Type", &SearchSettings::ignoreType, false},
    {"Filter", "Spaces", &SearchSettings::similarNames, false},
    {"Filter", "Result", &SearchSettings::skipListedEntries, false},
};

// Beyond the flags above: kept only in files whose owner switched them on.
const FlagKey kOptionalFlags[] = {
    {"Compare", "Memo", &SearchSettings::reuseComparisons, false},
    {"Compare", "HardLinks", &SearchSettings::hardLinksAsOneFile, false},
};

// In one pass: erasing the entries one at a time moves the rest of the list each time, which
// kept a settings file of a few hundred thousand entries loading for minutes.
void DropMissingDirectories(std::vector<std::string>& list) {
    std::erase_if(list, [](const std::string& dir) { return !IsExistingDirectory(dir); });
}

bool AllStartWithWildcardDot(const std::vector<std::string>& list) {
    for (const auto& entry : list)
        if (entry.rfind("*.", 0) != 0) return false;
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// "left,top,width,height" in decimal, the size positive.
std::optional<WindowGeometry> ParseGeometry(std::string_view text) {
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const auto comma = text.find(',');
        if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
        const std::string_view part = text.substr(0, comma);
        const char* end = part.data() + part.size();
        const auto [at, ec] = std::from_chars(part.data(), end, values[i]);
        if (part.empty() || ec != std::errc() || at != end) return std::nullopt;
        if (i < 3) text.remove_prefix(comma + 1);
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return WindowGeometry{values[0], values[1], values[2], values[3], false};
}

std::optional<WindowGeometry> ReadWindowGeometry(const IniFile& ini) {
    auto geometry = ParseGeometry(ini.readString(kWindowSection, kGeometryKey, ""));
    if (geometry) geometry->maximized = ini.readFlag(kWindowSection, kMaximizedKey, false);
    return geometry;
}

// Once written, kept: a window moved back to where it opens stays where the user left it.
void WriteWindowGeometry(IniFile& ini, const WindowPlacement& placement) {
    if (placement.atDefault && ini.readString(kWindowSection, kGeometryKey, "").empty()) return;
    const WindowGeometry& g = placement.current;
    ini.writeString(kWindowSection, kGeometryKey,
                    std::to_string(g.left) + "," + std::to_string(g.top) + "," + std::to_string(g.width) + "," +
                        std::to_string(g.height));
    ini.writeString(kWindowSection, kMaximizedKey, g.maximized ? "1" : "0");
}

std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return std::string(home) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
    return ".config";
}

}  // namespace

std::string TodayShortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%d.%m.%Y", &local);
    return std::string(text, n);
}

bool ReadListSection(const IniFile& ini, std::string_view section, std::vector<std::string>& list) {
    const std::string fallback = TodayShortDate();
    if (!ini.hasSection(section)) return true;
    const auto entries = ini.entries(section);
    // Reading a key by name gives its first occurrence's value; one pass instead of a lookup per key.
    std::unordered_map<std::string, const std::string*> firstValue;
    for (const auto& [key, value] : entries) firstValue.emplace(LowerAscii(key), &value);
    list.clear();
    bool wellFormed = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].first;
        const std::string& value = *firstValue.at(LowerAscii(key));
        if (key != std::to_string(i)) wellFormed = false;
        // A value that reads as the fallback cannot be told from an unreadable one; a NUL byte
        // would cut a path short.
        if (value == fallback || HoldsNul(key) || HoldsNul(value)) {
            wellFormed = false;
            continue;
        }
        list.push_back(value);
    }
    return wellFormed;
}

void WriteListSection(IniFile& ini, std::string_view section, const std::vector<std::string>& list) {
    ini.eraseSection(section);
    for (std::size_t i = 0; i < list.size(); ++i) ini.writeString(section, std::to_string(i), "\"" + list[i] + "\"");
}

bool HasDuplicates(const std::vector<std::string>& list) {
    std::unordered_set<std::string> seen;
    seen.reserve(list.size());
    for (const auto& entry : list)
        if (!seen.insert(UpperAscii(entry)).second) return true;
    return false;
}

bool HasDuplicatePaths(const std::vector<std::string>& list) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(list.size());
    for (const auto& entry : list)
        if (!seen.insert(entry).second) return true;
    return false;
}

std::string ProgramFolder(const std::string& executablePath) {
    const auto slash = executablePath.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : executablePath.substr(0, slash);
}

bool ProgramFolderTakesFiles(const std::string& folder) {
    // An installed program shares its folder with every other program: even where root may write
    // there, the files it writes belong to the user.
    static const char* const kSystemFolders[] = {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin", "/sbin"};
    const bool installed =
        std::find(std::begin(kSystemFolders), std::end(kSystemFolders), folder) != std::end(kSystemFolders);
    return !installed && ::access(folder.c_str(), W_OK) == 0;
}

std::string SettingsFilePath(const std::string& executablePath) {
    const auto slash = executablePath.rfind('/');
    std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    name += ".ini";
    if (ProgramFolderTakesFiles(ProgramFolder(executablePath)))
        return slash == std::string::npos ? name : executablePath.substr(0, slash + 1) + name;
    return ConfigHome() + "/dopplix/" + name;
}

void LoadSettings(const std::string& path, SearchSettings& settings, StoredLists& lists) {
    settings = SearchSettings{};
    lists = StoredLists{};

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) BuildProtectedDirList(settings.excludedDirEntries);

    IniFile ini;
    ini.load(path);  // an unreadable file reads as an empty one

    // Every section is read even after a malformed one: the exclude suffixes and the new-files
    // store are kept whatever else is wrong.
    bool bad = false;
    bad = !ReadListSection(ini, kIncludeSection, settings.includeSuffixEntries) || bad;
    bad = !ReadListSection(ini, kExcludeExtSection, settings.excludeSuffixes) || bad;
    bad = !ReadListSection(ini, kExcludeDirSection, settings.excludedDirEntries) || bad;
    bad = !ReadListSection(ini, kDirectorySection, lists.directories) || bad;
    bad = !ReadListSection(ini, kIncomingSection, lists.incomingDirectories) || bad;

    for (const FlagKey& flag : kOptionalFlags)
        settings.*flag.field = ini.readFlag(flag.section, flag.key, flag.defaultValue);
    for (const FlagKey& flag : kFlags) {
        settings.*flag.field = ini.readFlag(flag.section, flag.key, flag.defaultValue);
        // Such a value is no integer and reads as the default, but the file is not what was saved.
        if (HoldsNul(ini.readString(flag.section, flag.key, ""))) bad = true;
    }

    if (settings.compareBinary && settings.compareChecksum) bad = true;
    if (!AllStartWithWildcardDot(settings.includeSuffixEntries)) bad = true;

    DropMissingDirectories(lists.directories);
    DropMissingDirectories(settings.excludedDirEntries);

    if (HasDuplicatePaths(lists.directories) || HasDuplicates(settings.includeSuffixEntries) ||
        HasDuplicatePaths(settings.excludedDirEntries))
        bad = true;

    if (bad) {
        settings.includeSuffixEntries.clear();
        settings.excludedDirEntries.clear();
        lists.directories.clear();
        settings.resetCriteria();
    }

    // The reference flags belong to directory entries: a malformed section, or an entry that is
    // no directory of the list (any more), flags nothing, and nothing else is reset for it.
    if (!ReadListSection(ini, kReferenceSection, lists.referenceFolders)) lists.referenceFolders.clear();
    std::erase_if(lists.referenceFolders, [&](const std::string& r) {
        return std::find(lists.directories.begin(), lists.directories.end(), r) == lists.directories.end();
    });
    // Like the reference flags, a geometry that does not read as one counts against nothing else.
    lists.windowGeometry = ReadWindowGeometry(ini);
}

bool SaveSettings(const std::string& path, const SearchSettings& settings, const SettingsToSave& lists,
                  std::string& error) {
    if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
        std::error_code ec;
        std::filesystem::create_directories(path.substr(0, slash), ec);  // a failure shows at the write
    }
    // Other content of the file is kept, so a file that exists but cannot be read is not replaced.
    IniFile ini;
    if (!ini.load(path)) {
        error = IniWriteErrorMessage(path);
        return false;
    }

    std::vector<std::string> directories;
    directories.reserve(lists.directories.size());
    // The file never holds the single-file list's line: read back, it would be taken for a folder.
    for (const auto& dir : lists.directories)
        if (dir != kSingleFileListLine) directories.push_back(dir);

    WriteListSection(ini, kDirectorySection, directories);
    WriteListSection(ini, kIncomingSection, lists.incomingDirectories);
    WriteListSection(ini, kIncludeSection, lists.includeEntries);
    WriteListSection(ini, kExcludeDirSection, lists.excludedDirEntries);
    WriteListSection(ini, kExcludeExtSection, lists.excludeEntries);
    WriteListSection(ini, kReferenceSection, lists.referenceFolders);
    for (const FlagKey& flag : kFlags) ini.writeString(flag.section, flag.key, settings.*flag.field ? "1" : "0");
    // Written once switched on: a file of someone who never did stays as it always was.
    for (const FlagKey& flag : kOptionalFlags)
        if (settings.*flag.field || !ini.readString(flag.section, flag.key, "").empty())
            ini.writeString(flag.section, flag.key, settings.*flag.field ? "1" : "0");
    if (lists.window) WriteWindowGeometry(ini, *lists.window);

    return ini.save(path, error);
}

bool SaveWindowGeometry(const std::string& path, const WindowPlacement& placement, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;
    IniFile ini;
    if (!ini.load(path)) {
        error = IniWriteErrorMessage(path);
        return false;
    }
    const std::string before = ini.text();
    WriteWindowGeometry(ini, placement);
    // A window closed where it was opened leaves the file untouched, its time stamp included.
    if (ini.text() == before) return true;
    return ini.save(path, error);
}

}  // namespace dopplix
