// Loading and saving the settings file: list sections, flags, the bad-settings reset and the file's place.
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "engine/scanner.h"
#include "support/fifo_guard.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FifoGuard;
using test_support::TempDir;
using Strings = std::vector<std::string>;
using namespace std::string_literals;

using test_support::ReadAll;

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &tm);
    return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

TEST(ReadListSectionTest, TakesKeysInOrderAndFlagsMalformedSections) {
    const std::string today = Today();
    struct Case {
        const char* name;
        std::string body;  // lines after "[L]"
        Strings list;
        bool wellFormed;
    } cases[] = {
        {"in order", "0=\"a\"\n1=\"b\"\n", {"a", "b"}, true},
        {"quotes and blanks", "0 =  \" a b \"  \n1=c\n", {" a b ", "c"}, true},
        {"empty section", "", {}, true},
        {"gap keeps both entries", "0=\"a\"\n2=\"b\"\n", {"a", "b"}, false},
        {"out of order", "1=\"a\"\n0=\"b\"\n", {"a", "b"}, false},
        {"leading zero", "00=\"a\"\n", {"a"}, false},
        {"duplicate key reads the first value", "0=\"a\"\n0=\"b\"\n", {"a", "a"}, false},
        {"today's date is not taken", "0=\"a\"\n1=\"" + today + "\"\n2=\"c\"\n", {"a", "c"}, false},
        {"today's date unquoted too", "0=" + today + "\n", {}, false},
        {"other dates are fine", "0=\"01.01.1999\"\n", {"01.01.1999"}, true},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        IniFile ini;
        ASSERT_TRUE(ini.load(tmp.write("l.ini", "[Other]\nx=1\n[l]\n" + c.body)));
        Strings list{"previous"};
        EXPECT_EQ(ReadListSection(ini, "L", list), c.wellFormed) << c.name;
        EXPECT_EQ(list, c.list) << c.name;
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(tmp.write("l.ini", "[Other]\n0=\"a\"\n")));
    Strings untouched{"previous"};
    EXPECT_TRUE(ReadListSection(ini, "L", untouched));
    EXPECT_EQ(untouched, Strings{"previous"});
}

// Suffixes are compared with ASCII letters upper-cased; paths byte for byte, since Linux names
// differing only in case are different folders.
TEST(HasDuplicatesTest, SuffixesIgnoreAsciiCaseAndPathsCompareExactBytes) {
    EXPECT_FALSE(HasDuplicates({}));
    EXPECT_TRUE(HasDuplicates({"*.mp3", "*.ogg", "*.MP3"}));
    EXPECT_FALSE(HasDuplicates({"*.\xc3\xa4", "*.\xc3\x84"}));  // ä and Ä: not ASCII letters
    EXPECT_FALSE(HasDuplicatePaths({}));
    EXPECT_FALSE(HasDuplicatePaths({"/a/Dir", "/a/dir", "/a/DIR"}));
    EXPECT_TRUE(HasDuplicatePaths({"/a", "/b", "/a"}));
}

class SettingsFileTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string path = tmp.at("Dopplix.ini");
    std::string dirA = tmp.mkdir("a");
    std::string dirB = tmp.mkdir("b");

    std::string Expand(const std::string& text) const {
        return Replace(Replace(Replace(text, "{A}", dirA), "{B}", dirB), "{T}", tmp.path());
    }
    void Load(const std::string& text, SearchSettings& s, StoredLists& l) const {
        tmp.write("Dopplix.ini", Expand(text));
        LoadSettings(path, s, l);
    }
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndProtectedDirectories) {
    SearchSettings s;
    s.compareName = true;
    s.excludeSuffixes = {"*.old"};
    StoredLists l{{"stale"}, {"stale"}};
    LoadSettings(path, s, l);

    Strings protectedDirs;
    BuildProtectedDirList(protectedDirs);
    ASSERT_FALSE(protectedDirs.empty());
    EXPECT_EQ(s.excludedDirEntries, protectedDirs);
    const SearchSettings defaults;
    EXPECT_EQ(s.compareName, defaults.compareName);
    EXPECT_EQ(s.compareBinary, defaults.compareBinary);
    EXPECT_EQ(s.recursive, defaults.recursive);
    EXPECT_TRUE(s.includeSuffixEntries.empty());
    EXPECT_TRUE(s.excludeSuffixes.empty());
    EXPECT_TRUE(l.directories.empty());
    EXPECT_TRUE(l.incomingDirectories.empty());
}

// Each case replaces sections of a good file; a bad file empties the directory, include and
// excluded-directory lists and resets the criteria, but keeps the exclude suffixes, the
// new-files store and the option flags.
TEST_F(SettingsFileTest, BadSettingsAreResetSilently) {
    const std::map<std::string, std::string> good = {
        {"Directory", "0=\"{A}\"\n"},
        {"IncomingDir", "0=\"{B}\"\n"},
        {"IncludeExt", "0=\"*.mp3\"\n"},
        {"ExcludeDir", "0=\"{B}\"\n"},
        {"ExcludeExt", "0=\"*.tmp\"\n1=\"mp3\"\n"},
        {"Compare", "Filename=1\nBinary=1\n"},
        {"Filter", "Type=1\n"},
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;
        bool bad;
    } cases[] = {
        {"good file", {}, false},
        {"gap in directory keys", {{"Directory", "0=\"{A}\"\n2=\"{B}\"\n"}}, true},
        {"gap in new-files store", {{"IncomingDir", "0=\"{B}\"\n2=\"{A}\"\n"}}, true},
        {"gap in exclude suffixes", {{"ExcludeExt", "0=\"*.tmp\"\n2=\"mp3\"\n"}}, true},
        {"binary and checksum", {{"Compare", "Filename=1\nBinary=1\nChecksum=1\n"}}, true},
        {"checksum without binary", {{"Compare", "Filename=1\nBinary=0\nChecksum=1\n"}}, false},
        {"include suffix without *.", {{"IncludeExt", "0=\"*.mp3\"\n1=\"mp3\"\n"}}, true},
        {"empty include suffix", {{"IncludeExt", "0=\"\"\n"}}, true},
        {"duplicate include suffix", {{"IncludeExt", "0=\"*.mp3\"\n1=\"*.mp3\"\n"}}, true},
        {"include suffixes differing in case", {{"IncludeExt", "0=\"*.mp3\"\n1=\"*.MP3\"\n"}}, true},
        // A value holding a NUL byte is malformed; the system would read a path only up to it.
        {"NUL inside a directory", {{"Directory", "0=\"{A}\0x\"\n"s}}, true},
        {"NUL inside an include suffix", {{"IncludeExt", "0=\"*.mp3\0\"\n"s}}, true},
        {"NUL inside an exclude suffix", {{"ExcludeExt", "0=\"*.tmp\"\n1=\"mp3\"\n2=\"\0\"\n"s}}, true},
        {"NUL inside a flag", {{"Compare", "Filename=1\nBinary=1\0\n"s}}, true},
        {"duplicate directory", {{"Directory", "0=\"{A}\"\n1=\"{A}\"\n"}}, true},
        {"duplicate excluded directory", {{"ExcludeDir", "0=\"{B}\"\n1=\"{B}\"\n"}}, true},
        {"duplicates that no longer exist", {{"Directory", "0=\"{A}\"\n1=\"{T}/gone\"\n2=\"{T}/gone\"\n"}}, false},
        {"today's date as a directory", {{"Directory", "0=\"{A}\"\n1=\"" + Today() + "\"\n"}}, true},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> sections = good;
        for (const auto& [name, body] : c.changes) sections[name] = body;
        std::string text;
        for (const auto& [name, body] : sections) text += "[" + name + "]\n" + body;
        SearchSettings s;
        StoredLists l;
        Load(text, s, l);

        SCOPED_TRACE(c.name);
        const bool checksumCase = c.changes.count("Compare") && !c.bad;
        if (c.bad) {
            EXPECT_TRUE(l.directories.empty());
            EXPECT_TRUE(s.includeSuffixEntries.empty());
            EXPECT_TRUE(s.excludedDirEntries.empty());
            EXPECT_FALSE(s.compareName);
            EXPECT_TRUE(s.compareBinary);
            EXPECT_FALSE(s.compareChecksum);
        } else {
            EXPECT_EQ(l.directories, Strings{dirA});
            EXPECT_FALSE(s.includeSuffixEntries.empty());
            EXPECT_EQ(s.excludedDirEntries, Strings{dirB});
            EXPECT_TRUE(s.compareName);
            EXPECT_EQ(s.compareBinary, !checksumCase);
            EXPECT_EQ(s.compareChecksum, checksumCase);
        }
        EXPECT_EQ(s.excludeSuffixes, (Strings{"*.tmp", "mp3"}));  // a gap still loads both entries
        EXPECT_EQ(l.incomingDirectories, c.changes.count("IncomingDir") ? Strings({dirB, dirA}) : Strings{dirB});
        EXPECT_TRUE(s.ignoreType);
        EXPECT_TRUE(s.includeSuffixes.empty());
        EXPECT_TRUE(s.excludedDirs.empty());
    }
}

TEST_F(SettingsFileTest, NonExistingDirectoriesAreDroppedSilently) {
    const std::string dirUpper = tmp.mkdir("Case");
    const std::string dirLower = tmp.mkdir("case");
    SearchSettings s;
    StoredLists l;
    Load("[Directory]\n0=\"{T}/deleted\"\n1=\"{A}\"\n2=\"{T}/Dopplix.ini\"\n3=\"" + dirUpper + "\"\n4=\"" + dirLower +
             "\"\n[ExcludeDir]\n0=\"{B}\"\n1=\"{T}/deleted\"\n[Compare]\nFilename=1\n",
         s, l);
    // Paths differing only in case are different folders here, not duplicates.
    EXPECT_EQ(l.directories, (Strings{dirA, dirUpper, dirLower}));
    EXPECT_EQ(s.excludedDirEntries, Strings{dirB});
    EXPECT_TRUE(s.compareName);  // dropping entries alone does not reset anything
}

TEST_F(SettingsFileTest, SectionAndKeyNamesIgnoreCase) {
    SearchSettings s;
    StoredLists l;
    Load("[directory]\n0 = \"{A}\"\n[COMPARE]\nFILENAME=1\nbinary=0\n[empty folder]\nERASE=$1\n[browse]\nrecursiv=0\n", s,
         l);
    EXPECT_EQ(l.directories, Strings{dirA});
    EXPECT_TRUE(s.compareName);
    EXPECT_FALSE(s.compareBinary);
    EXPECT_TRUE(s.eraseEmptyFolders);
    EXPECT_FALSE(s.recursive);
    EXPECT_TRUE(s.excludedDirEntries.empty());  // an existing file without the section
}

TEST_F(SettingsFileTest, FlagValues) {
    struct Case {
        const char* value;
        bool filename;   // default off
        bool recursive;  // default on
    } cases[] = {
        {"1", true, true}, {"0", false, false}, {"0x1", true, true}, {"0X0", false, false},
        {"$A", true, true}, {"yes", false, true}, {"true", false, true}, {"-1", true, true},
    };
    for (const auto& c : cases) {
        SearchSettings s;
        StoredLists l;
        Load(std::string("[Compare]\nFilename=") + c.value + "\n[Browse]\nRecursiv=" + c.value + "\n", s, l);
        EXPECT_EQ(s.compareName, c.filename) << c.value;
        EXPECT_EQ(s.recursive, c.recursive) << c.value;
    }
}

TEST_F(SettingsFileTest, SaveThenLoadRoundTripsEverything) {
    const std::string oddDir = tmp.mkdir("caf\xe9 \xff\"x\"");  // not UTF-8, with quotes inside
    SearchSettings s;
    s.compareName = true;
    s.compareSize = true;
    s.compareBinary = false;
    s.compareChecksum = true;
    s.eraseEmptyFolders = true;
    s.recursive = false;
    s.ignoreType = true;
    s.similarNames = true;
    s.skipListedEntries = true;
    SettingsToSave lists{{dirA, "DXTempFolder", oddDir},
                         {dirB},
                         {"*.mp3", "*.ogg"},
                         {dirB, oddDir},
                         {"*.tmp", "*.bak"}};
    std::string error;
    ASSERT_TRUE(SaveSettings(path, s, lists, error)) << error;

    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[Directory]\n0=\"" + dirA + "\"\n1=\"" + oddDir + "\"\n["), std::string::npos) << text;
    EXPECT_EQ(text.find("DXTempFolder"), std::string::npos);
    EXPECT_NE(text.find("[Compare]\nFilename=1\nFilesize=1\nBinary=0\nChecksum=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Browse]\nRecursiv=0\n"), std::string::npos) << text;

    SearchSettings back;
    StoredLists backLists;
    LoadSettings(path, back, backLists);
    EXPECT_EQ(backLists.directories, (Strings{dirA, oddDir}));
    EXPECT_EQ(backLists.incomingDirectories, Strings{dirB});
    EXPECT_EQ(back.includeSuffixEntries, (Strings{"*.mp3", "*.ogg"}));
    EXPECT_EQ(back.excludedDirEntries, (Strings{dirB, oddDir}));
    EXPECT_EQ(back.excludeSuffixes, (Strings{"*.tmp", "*.bak"}));
    EXPECT_TRUE(back.compareName && back.compareSize && !back.compareBinary && back.compareChecksum);
    EXPECT_TRUE(back.eraseEmptyFolders && !back.recursive && back.ignoreType && back.similarNames &&
                back.skipListedEntries);
}

// The options beyond the first form of the file ("Frühere Vergleiche wiederverwenden", "Harte
// Links als eine Datei behandeln") are kept under [Compare] once switched on; a file of someone
// who never did keeps its old form, and files without the key read it as off.
TEST_F(SettingsFileTest, OptionsBeyondTheFirstFormAreKeptOnceSwitchedOn) {
    struct Option {
        const char* key;
        bool SearchSettings::*field;
    };
    for (const Option option : {Option{"Memo", &SearchSettings::reuseComparisons},
                                Option{"HardLinks", &SearchSettings::hardLinksAsOneFile}}) {
        SCOPED_TRACE(option.key);
        std::string error;
        ::unlink(path.c_str());
        SearchSettings s;
        ASSERT_TRUE(SaveSettings(path, s, SettingsToSave{}, error)) << error;
        EXPECT_EQ(ReadAll(path).find(option.key), std::string::npos);
        StoredLists lists;
        s.*option.field = true;
        LoadSettings(path, s, lists);
        EXPECT_FALSE(s.*option.field);

        s.*option.field = true;
        ASSERT_TRUE(SaveSettings(path, s, SettingsToSave{}, error)) << error;
        EXPECT_NE(ReadAll(path).find(std::string(option.key) + "=1"), std::string::npos) << ReadAll(path);
        SearchSettings back;
        LoadSettings(path, back, lists);
        EXPECT_TRUE(back.*option.field);
        EXPECT_FALSE(back.reuseComparisons && back.hardLinksAsOneFile);  // each on its own key

        back.*option.field = false;
        ASSERT_TRUE(SaveSettings(path, back, SettingsToSave{}, error)) << error;
        EXPECT_NE(ReadAll(path).find(std::string(option.key) + "=0"), std::string::npos) << ReadAll(path);
        LoadSettings(path, back, lists);
        EXPECT_FALSE(back.*option.field);
    }
}

// The main window's place and size go under [Window] once they differ from where the window opens
// by default, and stay there from then on; the file of a user who never moved or resized it is
// written byte for byte as before. Closing the window adds them only to a file that exists.
TEST_F(SettingsFileTest, WindowGeometryIsKeptOnceItDiffersFromTheDefault) {
    const WindowGeometry byDefault{186, 144, 652, 479, false};
    const WindowGeometry moved{-40, 20, 900, 640, false};
    SettingsToSave lists{{dirA}, {}, {}, {}, {}};
    std::string error;
    // Saved twice: a save over an existing file puts the sections it rewrites at the end.
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, lists, error)) << error;
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, lists, error)) << error;
    const std::string plain = ReadAll(path);
    lists.window = WindowPlacement{byDefault, true};
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, lists, error)) << error;
    ASSERT_TRUE(SaveWindowGeometry(path, {byDefault, true}, error)) << error;
    EXPECT_EQ(ReadAll(path), plain);
    SearchSettings s;
    StoredLists l;
    LoadSettings(path, s, l);
    EXPECT_FALSE(l.windowGeometry);

    lists.window = WindowPlacement{moved, false};
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, lists, error)) << error;
    EXPECT_EQ(ReadAll(path), plain + "[Window]\nGeometry=-40,20,900,640\nMaximized=0\n");
    LoadSettings(path, s, l);
    ASSERT_TRUE(l.windowGeometry);
    EXPECT_EQ(*l.windowGeometry, moved);
    EXPECT_EQ(l.directories, Strings{dirA});

    const WindowGeometry maximizedAtDefault{186, 144, 652, 479, true};
    ASSERT_TRUE(SaveWindowGeometry(path, {maximizedAtDefault, false}, error)) << error;
    EXPECT_EQ(ReadAll(path), plain + "[Window]\nGeometry=186,144,652,479\nMaximized=1\n");
    ASSERT_TRUE(SaveWindowGeometry(path, {byDefault, true}, error)) << error;
    EXPECT_EQ(ReadAll(path), plain + "[Window]\nGeometry=186,144,652,479\nMaximized=0\n");
    LoadSettings(path, s, l);
    EXPECT_EQ(l.windowGeometry, byDefault);

    const std::string none = tmp.at("none.ini");
    ASSERT_TRUE(SaveWindowGeometry(none, {moved, false}, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(none));

    // A value that is no geometry is passed over, and only it.
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "a,2,3,4", "1,2,0,4", "1,2,3,-4", "", "1,,3,4", "1,2,3,4x"}) {
        SCOPED_TRACE(bad);
        Load("[Directory]\n0=\"{A}\"\n[Compare]\nFilesize=1\n[Window]\nGeometry="s + bad + "\nMaximized=1\n", s, l);
        EXPECT_FALSE(l.windowGeometry);
        EXPECT_EQ(l.directories, Strings{dirA});
        EXPECT_TRUE(s.compareSize);
    }
}

TEST_F(SettingsFileTest, EmptyListsRemoveTheirSectionsAndOtherContentStays) {
    tmp.write("Dopplix.ini", Expand("; written by hand\n[Mine]\nkey=value\n[ExcludeDir]\n0=\"{A}\"\n1=\"{B}\"\n"
                                    "[Directory]\n0=\"{A}\"\n1=\"{B}\"\n2=\"{T}\"\n"));
    std::string error;
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, SettingsToSave{{dirB}, {}, {}, {}, {}}, error)) << error;
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.rfind("; written by hand\n[Mine]\nkey=value\n[Directory]\n0=\"" + dirB + "\"\n[Compare]\n", 0), 0u)
        << text;
    for (const char* gone : {"[ExcludeDir]", "[IncludeExt]", "[ExcludeExt]", "[IncomingDir]", "1="})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;

    // The file exists now, so the protected directories do not come back.
    SearchSettings s;
    StoredLists l;
    LoadSettings(path, s, l);
    EXPECT_TRUE(s.excludedDirEntries.empty());
    EXPECT_EQ(l.directories, Strings{dirB});
}

// The reference flags have a section of their own, written only while a folder is flagged: the
// file of a user who never flagged one, or who took every flag off again, is written as before.
TEST_F(SettingsFileTest, ReferenceFoldersHaveTheirOwnSectionOnlyWhileOneIsFlagged) {
    const SettingsToSave plain{{dirA, dirB}, {}, {"*.mp3"}, {}, {}};
    std::string error;
    // Saved twice: a save over an existing file puts the sections it rewrites at the end.
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, plain, error)) << error;
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, plain, error)) << error;
    const std::string before = ReadAll(path);
    EXPECT_EQ(before.find("Reference"), std::string::npos) << before;

    SettingsToSave flagged = plain;
    flagged.referenceFolders = {dirB};
    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, flagged, error)) << error;
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[ReferenceDir]\n0=\"" + dirB + "\"\n"), std::string::npos) << text;
    SearchSettings s;
    StoredLists l;
    LoadSettings(path, s, l);
    EXPECT_EQ(l.directories, (Strings{dirA, dirB}));
    EXPECT_EQ(l.referenceFolders, Strings{dirB});
    EXPECT_EQ(s.includeSuffixEntries, Strings{"*.mp3"});

    ASSERT_TRUE(SaveSettings(path, SearchSettings{}, plain, error)) << error;
    EXPECT_EQ(ReadAll(path), before);
}

// The section flags directory entries only; what does not fit is dropped without touching the rest.
TEST_F(SettingsFileTest, ReferenceFlagsThatFitNoEntryAreDroppedSilently) {
    struct Case {
        const char* section;
        Strings flagged;
    };
    const Case cases[] = {
        {"[ReferenceDir]\n0=\"{B}\"\n1=\"{T}/gone\"\n2=\"{T}\"\n", Strings{dirB}},  // not listed, or gone
        {"[ReferenceDir]\n0=\"{A}\"\n5=\"{B}\"\n", Strings{}},                          // malformed
        {"", Strings{}},                                                                // today's files
    };
    for (const auto& c : cases) {
        SearchSettings s;
        StoredLists l;
        Load(std::string("[Directory]\n0=\"{A}\"\n1=\"{B}\"\n[IncludeExt]\n0=\"*.txt\"\n") + c.section, s, l);
        EXPECT_EQ(l.referenceFolders, c.flagged) << c.section;
        EXPECT_EQ(l.directories, (Strings{dirA, dirB})) << c.section;
        EXPECT_EQ(s.includeSuffixEntries, Strings{"*.txt"}) << c.section;
    }
}

TEST_F(SettingsFileTest, SaveCreatesMissingFoldersAndReportsFailureNamingTheFile) {
    std::string error;
    const std::string nested = tmp.at("config/dopplix/Dopplix.ini");
    EXPECT_TRUE(SaveSettings(nested, SearchSettings{}, SettingsToSave{}, error)) << error;
    EXPECT_NE(ReadAll(nested).find("[Compare]"), std::string::npos);

    const std::string blocker = tmp.write("blocker", "a file, not a folder");
    const std::string underFile = blocker + "/Dopplix.ini";
    EXPECT_FALSE(SaveSettings(underFile, SearchSettings{}, SettingsToSave{}, error));
    EXPECT_EQ(error, "Die Datei " + underFile + " konnte nicht geschrieben werden.");
    EXPECT_EQ(ReadAll(blocker), "a file, not a folder");
}

// A named pipe in the settings file's place: the start neither waits for a writer nor reads
// anything from it, and "Speichern" reports the write error instead of replacing it.
TEST_F(SettingsFileTest, AFifoIsNeitherReadNorReplaced) {
    std::filesystem::remove(path);
    FifoGuard fifo(path);
    SearchSettings s;
    s.compareName = true;
    StoredLists l{{"stale"}, {"stale"}};
    LoadSettings(path, s, l);
    const SearchSettings defaults;
    EXPECT_EQ(s.compareName, defaults.compareName);
    EXPECT_EQ(s.compareBinary, defaults.compareBinary);
    EXPECT_TRUE(s.excludedDirEntries.empty());  // it exists, so no protected directories
    EXPECT_TRUE(l.directories.empty());

    std::string error;
    EXPECT_FALSE(SaveSettings(path, SearchSettings{}, SettingsToSave{{dirA}, {}, {}, {}, {}}, error));
    EXPECT_EQ(error, "Die Datei " + path + " konnte nicht geschrieben werden.");
    EXPECT_TRUE(fifo.stillFifo());
    EXPECT_FALSE(fifo.fired());
}

TEST(SettingsFilePathTest, BesideAWritableExecutableElseInTheConfigFolder) {
    TempDir tmp;
    const std::string dir = tmp.path();
    struct Case {
        std::string exe;
        std::string ini;
    } beside[] = {
        {dir + "/dopplix", dir + "/dopplix.ini"},
        {dir + "/x.exe", dir + "/x.ini"},
        {dir + "/a.b.c", dir + "/a.b.ini"},
        {dir + "/.hidden", dir + "/.hidden.ini"},
    };
    for (const auto& c : beside) EXPECT_EQ(SettingsFilePath(c.exe), c.ini);

    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> savedXdg = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::string notThere = dir + "/missing/bin/dopplix.bin";
    ::setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
    EXPECT_EQ(SettingsFilePath(notThere), dir + "/xdg/dopplix/dopplix.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(SettingsFilePath(notThere), home + "/.config/dopplix/dopplix.ini");
        // Installed, the program keeps no settings in /usr/bin, even when root may write there.
        EXPECT_EQ(SettingsFilePath("/usr/bin/dopplix"), home + "/.config/dopplix/dopplix.ini");
    }
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
}

}  // namespace
}  // namespace dopplix
