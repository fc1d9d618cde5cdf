// The settings file: where it lives, how it is loaded (with the bad-settings rules) and saved.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"
#include "engine/search_settings.h"

namespace dopplix {

// The main window's place and size in its normal state: its inside's top-left corner in screen
// coordinates (the frame is the window manager's), its inside's size, and whether it is maximised.
struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

// The main window's geometry as it is, and whether it is where and as large as the window opens
// without a stored one.
struct WindowPlacement {
    WindowGeometry current;
    bool atDefault = false;
};

// Everything the settings file holds besides SearchSettings.
struct StoredLists {
    std::vector<std::string> directories;       // the directory list, all unchecked
    std::vector<std::string> incomingDirectories;  // the new-files directory store
    std::vector<std::string> referenceFolders{};   // the directory entries flagged as reference folders
    // The main window's geometry; nothing when the file holds none, or none that reads as one.
    std::optional<WindowGeometry> windowGeometry{};
};

// The folder an executable path lies in ("." for a bare name).
std::string ProgramFolder(const std::string& executablePath);
// Whether the program's own folder takes the files it writes for the user (its settings, the
// task list's result files): it is writable and no system folder of installed programs
// (/usr/bin and the like).
bool ProgramFolderTakesFiles(const std::string& folder);

// Beside the executable (named after it, ".ini") when its folder takes files
// (ProgramFolderTakesFiles), else $XDG_CONFIG_HOME/dopplix/ (default ~/.config/dopplix/) with
// the same file name.
std::string SettingsFilePath(const std::string& executablePath);

// Loads the file into `settings` and `lists`, as at program start: a missing file gives the
// defaults and the protected directories as excluded-directory entries; bad settings are reset
// silently. Never throws.
void LoadSettings(const std::string& path, SearchSettings& settings, StoredLists& lists);

// What "Speichern" writes: the directory list without the single-file list's line, the new-files
// store, the filter dialog's full lists and the nine flags.
struct SettingsToSave {
    std::vector<std::string> directories;
    std::vector<std::string> incomingDirectories;
    std::vector<std::string> includeEntries;
    std::vector<std::string> excludedDirEntries;
    std::vector<std::string> excludeEntries;
    // Written as its own section only when there is one: a file of a user who never flagged a
    // folder is written as before, and older readers pass over a section they do not know.
    std::vector<std::string> referenceFolders{};
    // Written under [Window] once it differs from the default, and from then on (nothing: left as
    // the file has it).
    std::optional<WindowPlacement> window{};
};

// Today's date as "dd.MM.yyyy", the fallback value that marks a list entry as unreadable.
std::string TodayShortDate();

// Reads the numbered list section into `list`: a missing section leaves the list untouched and
// counts as well-formed; otherwise the list gets the section's values and the result says whether
// every key was the decimal text of its position and every value was readable. A key or value
// holding a NUL byte is malformed and its value is not taken.
bool ReadListSection(const IniFile& ini, std::string_view section, std::vector<std::string>& list);

// Replaces the section with keys "0", "1", ... and the entries in double quotes; an empty list
// leaves no section.
void WriteListSection(IniFile& ini, std::string_view section, const std::vector<std::string>& list);

// Whether two entries are equal with the ASCII letters upper-cased (the include suffixes: "*.mp3"
// and "*.MP3" select the same files).
bool HasDuplicates(const std::vector<std::string>& list);
// Whether two entries are equal byte for byte: for the lists of paths, since Linux paths
// differing only in case name different folders.
bool HasDuplicatePaths(const std::vector<std::string>& list);

// Writes the settings; on failure returns false and sets `error` to a message naming the file.
bool SaveSettings(const std::string& path, const SearchSettings& settings, const SettingsToSave& lists,
                  std::string& error);

// The main window's geometry alone, as SaveSettings writes it, into a settings file that exists;
// every other line stays as it is. No file is made for it: a file holding nothing else would make
// the next start go without the protected directories that a missing file brings. True when
// there was nothing to write; on failure false with `error` set as by SaveSettings.
bool SaveWindowGeometry(const std::string& path, const WindowPlacement& placement, std::string& error);

}  // namespace dopplix
