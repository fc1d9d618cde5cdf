// The settings file: where it lives, how it is loaded (with the bad-settings rules) and saved.
#pragma once

#include <string>
#include <vector>

#include "engine/search_settings.h"

namespace dopplix {

// Everything the settings file holds besides SearchSettings.
struct StoredLists {
    std::vector<std::string> directories;       // the directory list, all unchecked
    std::vector<std::string> incomingDirectories;  // the new-files directory store
};

// Beside the executable (named after it, ".ini") when that folder is writable, else
// $XDG_CONFIG_HOME/dopplix/ (default ~/.config/dopplix/) with the same file name.
std::string SettingsFilePath(const std::string& executablePath);

// Loads the file into `settings` and `lists`, as at program start: a missing file gives the
// defaults and the protected directories as excluded-directory entries; bad settings are reset
// silently. Never throws.
void LoadSettings(const std::string& path, SearchSettings& settings, StoredLists& lists);

// What "Speichern" writes: the directory list without "DXTempFolder", the new-files store, the
// filter dialog's full lists and the nine flags.
struct SettingsToSave {
    std::vector<std::string> directories;
    std::vector<std::string> incomingDirectories;
    std::vector<std::string> includeEntries;
    std::vector<std::string> excludedDirEntries;
    std::vector<std::string> excludeEntries;
};

// Writes the settings; on failure returns false and sets `error` to a message naming the file.
bool SaveSettings(const std::string& path, const SearchSettings& settings, const SettingsToSave& lists,
                  std::string& error);

}  // namespace dopplix
