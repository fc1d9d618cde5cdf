// The INI reader and writer: profile-file reading rules, content-keeping writes, atomic saves.
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fifo_guard.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FifoGuard;
using test_support::TempDir;

using test_support::ReadAll;

// Exercises IniFile from parsing text to replacing the file on disk. Most tests write a small
// document into a temporary directory, load it, change it through writeString or eraseSection, and
// compare text() or the saved bytes exactly. Lookups ignore the case of section and key names,
// while writes must leave unrelated lines as they were. The save and load tests use real modes,
// links, folders and named pipes, because those decide whether a file may be replaced or read.
IniFile LoadText(const TempDir& tmp, const std::string& text) {
    IniFile ini;
    // An ASSERT cannot be used in a function that returns a value, so a failed load is recorded
    // and the test goes on.
    EXPECT_TRUE(ini.load(tmp.write("t.ini", text)));
    return ini;
}

// Sorted because directory iteration has no defined order.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ParseProfileIntegerTest, AcceptsDecimalAndHexWithinThirtyTwoBits) {
    // Hex digits are taken as a 32-bit pattern, so "$FFFFFFFF" is -1 and the nine digits of
    // "$100000000" are too many. Decimals must fit the signed range: -2147483648 passes and
    // 2147483648 does not. A sign may stand before the "$" but not after it, and trailing
    // characters spoil the whole number.
    struct Case {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"0", 0},          {"1", 1},           {"-1", -1},          {"+7", 7},
        {"$1F", 31},       {"$1f", 31},        {"0x1", 1},          {"0X1F", 31},
        {"-$10", -16},     {"-0x10", -16},     {"$FFFFFFFF", -1},   {"-2147483648", -2147483648LL},
        {"2147483647", 2147483647LL},          {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},          {"yes", std::nullopt},
        {"", std::nullopt}, {"$", std::nullopt}, {"0x", std::nullopt}, {"-", std::nullopt},
        {"1 2", std::nullopt}, {"1.0", std::nullopt}, {"12a", std::nullopt}, {"x1", std::nullopt},
        {"--1", std::nullopt}, {"$-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseProfileInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(IniFileTest, ReadFlagTakesNonZeroIntegersAsOnAndAnythingElseAsDefault) {
    TempDir tmp;
    // Both defaults are tried for each line. Equal results mean that the value decided, as with
    // "k=0"; differing results mean that the default was used, as with "k=yes".
    struct Case {
        const char* line;  // in section [F], key k
        bool withDefaultOff;
        bool withDefaultOn;
    } cases[] = {
        {"k=1", true, true},       {"k=0", false, false},   {"k=0x1", true, true},  {"k=$0", false, false},
        {"k=-1", true, true},      {"k=  1  ", true, true}, {"k=\"1\"", true, true}, {"k=yes", false, true},
        {"k=", false, true},       {"other=1", false, true}, {"k 1", false, true},  {";k=1", false, true},
    };
    for (const auto& c : cases) {
        IniFile ini = LoadText(tmp, std::string("[F]\n") + c.line + "\n");
        EXPECT_EQ(ini.readFlag("F", "k", false), c.withDefaultOff) << c.line;
        // Asks with the other case for section and key, so it also checks that lookups ignore
        // case.
        EXPECT_EQ(ini.readFlag("f", "K", true), c.withDefaultOn) << c.line;
    }
}

// The parameter is the line end that is put after each line of the test document.
class IniReadTest : public ::testing::TestWithParam<const char*> {};

// The same document with LF and with CR LF line ends must read alike.
TEST_P(IniReadTest, FollowsProfileFileRules) {
    const std::string eol = GetParam();
    const std::string lines[] = {
        "; a comment line",
        "stray=outside any section",
        "[Sec]",
        "  Key1  =  value with blanks  ",
        "key2=\"quoted\"",
        "key3=\"\"x\"\"",
        "key4=\"unbalanced",
        "key5=  \" inner blanks \"  ",
        "a line without equals sign",
        ";key6=commented out",
        "KEY1=second wins never",
        "empty=",
        "  [ Other ]  ",
        "a=b=c",
    };
    std::string text;
    for (const auto& l : lines) text += l + eol;
    TempDir tmp;
    IniFile ini = LoadText(tmp, text);

    // Blanks around the header and inside its brackets are dropped, so "  [ Other ]  " is named
    // "Other".
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Sec", "Other"}));
    EXPECT_TRUE(ini.hasSection("sEC"));
    EXPECT_TRUE(ini.hasSection("OTHER"));
    EXPECT_FALSE(ini.hasSection("Se"));
    // Names keep their spelling and file order. Repeated keys are all listed, while comments and
    // lines without an equals sign are not.
    EXPECT_EQ(ini.keyNames("SEC"), (std::vector<std::string>{"Key1", "key2", "key3", "key4", "key5", "KEY1", "empty"}));

    // One matching pair of quotes is removed, so ""x"" becomes "x" and an unbalanced quote stays.
    // Blanks are trimmed outside the quotes but kept inside them. The first equals sign splits the
    // line, which gives "b=c" for key a. An empty value is a value, so it does not bring up the
    // fallback.
    struct Expect {
        const char* section;
        const char* key;
        const char* value;
    } expects[] = {
        {"sec", "key1", "value with blanks"},
        {"Sec", "KEY2", "quoted"},
        {"Sec", "key3", "\"x\""},
        {"Sec", "key4", "\"unbalanced"},
        {"Sec", "key5", " inner blanks "},
        {"Sec", "empty", ""},
        {"Sec", "key6", "<fallback>"},
        {"Sec", "stray", "<fallback>"},
        {"Sec", "a line without equals sign", "<fallback>"},
        {"other", "A", "b=c"},
        {"Missing", "a", "<fallback>"},
    };
    for (const auto& e : expects)
        EXPECT_EQ(ini.readString(e.section, e.key, "<fallback>"), e.value) << e.section << "/" << e.key;
}

INSTANTIATE_TEST_SUITE_P(LineEnds, IniReadTest, ::testing::Values("\n", "\r\n"));

TEST(IniFileTest, WritesKeepOtherContentAndPlaceNewSectionsAtTheEnd) {
    TempDir tmp;
    IniFile ini = LoadText(tmp,
                           "; keep me\n"
                           "[A]\n"
                           "x=1\n"
                           "y=2\n"
                           "\n"
                           "[Gone]\n"
                           "0=\"p\"\n"
                           "; belongs to Gone\n"
                           "[B]\n"
                           "z=3\n");
    ini.writeString("a", "Y", "20");     // existing key, other case: replaced in place
    ini.writeString("A", "w", "new");    // new key: after the section's last line, before the blank
    // A section reaches to the next header, so the comment line inside it goes as well.
    ini.eraseSection("GONE");
    ini.writeString("C", "0", "\"q\"");  // missing section: appended
    // The replaced key takes the caller's spelling "Y", while the header keeps the file's "[A]".
    // The quotes written for section C are stored as given.
    EXPECT_EQ(ini.text(),
              "; keep me\n"
              "[A]\n"
              "x=1\n"
              "Y=20\n"
              "w=new\n"
              "\n"
              "[B]\n"
              "z=3\n"
              "[C]\n"
              "0=\"q\"\n");
}

TEST(IniFileTest, LineEndsFollowTheLoadedFile) {
    TempDir tmp;
    IniFile crlf = LoadText(tmp, "[A]\r\nx=1\r\n");
    // The added line must take CR LF from the loaded text, or the file would end up with mixed
    // line ends.
    crlf.writeString("A", "y", "2");
    EXPECT_EQ(crlf.text(), "[A]\r\nx=1\r\ny=2\r\n");

    IniFile fresh;
    // A missing file loads successfully as an empty document, and new lines then end in LF.
    EXPECT_TRUE(fresh.load(tmp.at("missing.ini")));
    fresh.writeString("A", "x", "1");
    EXPECT_EQ(fresh.text(), "[A]\nx=1\n");
}

// A CR that ends a line's own text (CR CR LF in the file) must survive a save, or a save could
// turn the header "[Directory\r" into the Directory section, or the value "1\r" into a flag that
// is on. The first line's end decides how the file's lines end.
TEST(IniFileTest, ACarriageReturnEndingALineSurvivesASave) {
    TempDir tmp;
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        // One CR belongs to the line end and the other to the text, so the value reads as "1\r"
        // whether the first line ends in LF or CR LF.
        const IniFile ini = LoadText(tmp, "[A]" + eol + "k=1\r\r\n[Directory\r\r\n0=\"/tmp\"" + eol);
        const IniFile again = LoadText(tmp, ini.text());
        EXPECT_EQ(again.readString("A", "k", ""), "1\r");
        // A trailing CR makes the value no integer, so the flag falls back to off. If a save lost
        // the CR, the value would become 1 and turn it on.
        EXPECT_FALSE(again.readFlag("A", "k", false));
        EXPECT_FALSE(again.hasSection("Directory"));
        // Saving what was just loaded again must change nothing, or the text would drift with each
        // save.
        EXPECT_EQ(again.text(), ini.text());
    }
}

TEST(IniFileTest, DuplicateKeyFirstWinsAndWriteReplacesThatOne) {
    TempDir tmp;
    IniFile ini = LoadText(tmp, "[A]\nk=first\nk=second\n");
    EXPECT_EQ(ini.readString("A", "k", ""), "first");
    ini.writeString("A", "k", "new");
    EXPECT_EQ(ini.readString("A", "k", ""), "new");
    // The second line stays in the file but remains hidden behind the first.
    EXPECT_EQ(ini.text(), "[A]\nk=new\nk=second\n");
}

TEST(IniFileTest, SavesRawBytesAtomicallyAndKeepsTheFileMode) {
    TempDir tmp;
    const std::string path = tmp.write("s.ini", "[Old]\nv=1\n");
    // Owner-only access differs from the mode a new file usually gets, so a replacement that did
    // not copy the mode would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    // These bytes are not valid UTF-8. Paths may contain such bytes, so they have to pass through
    // without conversion.
    const std::string raw = "\"/x/\xff\xfe caf\xe9\"";
    ini.writeString("Dir", "0", raw);
    std::string error;
    ASSERT_TRUE(ini.save(path, error)) << error;

    EXPECT_EQ(ReadAll(path), "[Old]\nv=1\n[Dir]\n0=" + raw + "\n");
    EXPECT_EQ(FolderEntries(tmp.path()), (std::vector<std::string>{"s.ini"}));  // no temp file left
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    IniFile back;
    ASSERT_TRUE(back.load(path));
    // The quotes are in the file but are stripped on reading, so the raw path comes back.
    EXPECT_EQ(back.readString("dir", "0", ""), "/x/\xff\xfe caf\xe9");
}

// Renaming a new file onto the link's own path would replace the link and leave the target with
// its old content, so the save has to act on the target.
TEST(IniFileTest, SaveThroughSymlinkReplacesTheTarget) {
    TempDir tmp;
    const std::string target = tmp.write("real.ini", "[A]\nx=1\n");
    const std::string link = tmp.at("link.ini");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    IniFile ini;
    ASSERT_TRUE(ini.load(link));
    ini.writeString("A", "x", "2");
    std::string error;
    ASSERT_TRUE(ini.save(link, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "[A]\nx=2\n");
}

TEST(IniFileTest, FailedSaveNamesTheFileAndLeavesNoTempFile) {
    TempDir tmp;
    tmp.write("plain", "not a folder");
    tmp.mkdir("adir/inside");
    // The parent is a plain file, so nothing can be created below it.
    const std::string underFile = tmp.at("plain/s.ini");
    const std::string onDirectory = tmp.at("adir");  // rename cannot replace a non-empty folder
    FifoGuard fifo(tmp.at("fifo"));                   // a named pipe is never replaced by a file
    IniFile ini;
    ini.writeString("A", "x", "1");
    // Each path fails for a different reason, yet all give the same message with the path as the
    // caller passed it.
    for (const std::string& path : {underFile, onDirectory, fifo.path()}) {
        std::string error;
        EXPECT_FALSE(ini.save(path, error)) << path;
        EXPECT_EQ(error, "Die Datei " + path + " konnte nicht geschrieben werden.");
    }
    // Only the three prepared names may remain; a leftover temporary file would appear as a
    // fourth.
    EXPECT_EQ(FolderEntries(tmp.path()), (std::vector<std::string>{"adir", "fifo", "plain"}));
    EXPECT_EQ(ReadAll(tmp.at("plain")), "not a folder");
    EXPECT_TRUE(fifo.stillFifo());
}

TEST(IniFileTest, LoadReportsAMissingFileAsEmptyAndAnUnreadableOneAsFailure) {
    TempDir tmp;
    IniFile ini;
    // Starts at a value that is no error number, so the first check proves that load filled it in.
    int err = -1;
    EXPECT_TRUE(ini.load(tmp.at("none.ini"), &err));
    // Success with ENOENT lets a caller tell a file that does not exist from one that is empty.
    EXPECT_EQ(err, ENOENT);
    EXPECT_TRUE(ini.sectionNames().empty());
    EXPECT_FALSE(ini.load(tmp.mkdir("folder"), &err));
    // A path below a plain file is a real failure, not a missing file: load returns false with
    // ENOTDIR.
    EXPECT_FALSE(ini.load(tmp.write("f", "x") + "/below.ini", &err));
    EXPECT_EQ(err, ENOTDIR);
    // A named pipe would block the read until someone writes into it.
    FifoGuard fifo(tmp.at("fifo.ini"));
    // The pipe has to be recognised and refused with EINVAL before any read that could block.
    EXPECT_FALSE(ini.load(fifo.path(), &err));
    EXPECT_EQ(err, EINVAL);
    EXPECT_FALSE(fifo.fired());
}

}  // namespace
}  // namespace dopplix
