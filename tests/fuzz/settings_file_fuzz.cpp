// Fuzz target: the settings file loaded as at program start, and a list section written back
// into the same document and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "fuzz_support.h"

namespace {

using namespace dopplix;
using fuzz::Require;

const char* const kListSections[] = {"Directory", "IncomingDir", "IncludeExt", "ExcludeDir", "ExcludeExt"};
const char* const kFlagKeys[][2] = {{"Compare", "Filename"}, {"Compare", "Filesize"},  {"Compare", "Binary"},
                                    {"Compare", "Checksum"}, {"Empty Folder", "Erase"}, {"Browse", "Recursiv"},
                                    {"Filter", "Type"},      {"Filter", "Spaces"},      {"Filter", "Result"}};

// Writing a section costs a pass over the document per entry; longer lists add nothing here.
constexpr std::size_t kRewrittenEntries = 256;

IniFile SavedAndLoaded(const IniFile& ini, std::string_view name) {
    IniFile copy;
    Require(copy.load(fuzz::Folder().write(name, ini.text())), "a written settings file can be loaded");
    return copy;
}

// A well-formed list section, written back as "Speichern" writes it, reads back the same and
// leaves every other value of the file as it was.
void CheckListSectionsReadBack(const IniFile& ini) {
    for (const char* section : kListSections) {
        std::vector<std::string> list;
        if (!ReadListSection(ini, section, list) || list.size() > kRewrittenEntries) continue;
        IniFile rewritten = ini;
        WriteListSection(rewritten, section, list);
        const IniFile again = SavedAndLoaded(rewritten, "again.ini");
        std::vector<std::string> back;
        Require(ReadListSection(again, section, back) && back == list, "a written list section reads back");
        for (const auto& [flagSection, key] : kFlagKeys)
            Require(again.readString(flagSection, key, "\n") == ini.readString(flagSection, key, "\n"),
                    "writing a list section leaves the flags as they were");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteInput("dopplix.ini", data, size);

    SearchSettings settings;
    StoredLists lists;
    LoadSettings(path, settings, lists);
    Require(!(settings.compareBinary && settings.compareChecksum), "loaded criteria never contradict each other");
    for (const auto& entry : settings.includeSuffixEntries)
        Require(entry.starts_with("*."), "every loaded include suffix begins with \"*.\"");

    IniFile ini;
    Require(ini.load(path), "the settings file can be loaded");
    CheckListSectionsReadBack(ini);
    return 0;
}
