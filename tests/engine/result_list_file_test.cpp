// Result list files: the exact bytes written, the index line, and what a reader takes from a file.
#include "engine/result_list_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/result_list.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::TempDir;
using Lines = std::vector<std::string>;

const std::string kHeader(kSearchResultHeader);

using test_support::ReadAll;

// Directories that "exist" for the reader: any line starting with "/d".
bool FakeIsDirectory(const std::string& line) { return line.starts_with("/d"); }

Lines FileWith(Lines directories, Lines newFiles, const std::string& index, Lines result) {
    Lines lines{"Dopplix V.1.5.2.2", std::string(92, '*'), "<Verzeichnisse>"};
    lines.insert(lines.end(), directories.begin(), directories.end());
    lines.insert(lines.end(), {"</Verzeichnisse>", "<NDVerzeichnisse>"});
    lines.insert(lines.end(), newFiles.begin(), newFiles.end());
    lines.insert(lines.end(), {"</NDVerzeichnisse>", "<Index>", index, "</Index>", ""});
    lines.insert(lines.end(), result.begin(), result.end());
    return lines;
}

TEST(ResultListFile, WritesTheExactBytesAtomicallyWithCrLf) {
    TempDir dir;
    ListFileContent c;
    // A name that is not UTF-8 goes through byte for byte.
    const std::string odd = "/d/caf\xe9";
    c.directories = {"/d/a", "DXTempFolder", odd};
    c.newFilesDirectories = {"/d/new"};
    c.runDirectories = {"/d/a", odd, "/d/new"};
    c.criteriaCode = "13";
    c.resultLines = {kHeader, "", odd + "/x", "/d/a/x"};
    const std::string expected = "Dopplix V.1.5.2.2\r\n" + std::string(92, '*') +
                                 "\r\n<Verzeichnisse>\r\n/d/a\r\nDXTempFolder\r\n" + odd +
                                 "\r\n</Verzeichnisse>\r\n<NDVerzeichnisse>\r\n/d/new\r\n</NDVerzeichnisse>\r\n"
                                 "<Index>\r\n(0)(2)(ND0) (VT13)\r\n</Index>\r\n\r\n" +
                                 kHeader + "\r\n\r\n" + odd + "/x\r\n/d/a/x\r\n";
    EXPECT_EQ(ListFileText(c), expected);

    const std::string path = dir.write("list.txt", "old contents");
    ::chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteResultListFile(path, c, error)) << error;
    EXPECT_EQ(ReadAll(path), expected);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its mode

    // A folder that does not exist: a reason, and nothing left behind.
    EXPECT_FALSE(WriteResultListFile(dir.at("missing/list.txt"), c, error));
    EXPECT_FALSE(error.empty());
}

// The reference folders travel in a section of their own, written only when there are any; a
// reader that does not know it (the reader rules of the format) passes over its lines, so the
// file reads as the same file without the section.
TEST(ResultListFile, ReferenceFoldersInASectionOlderReadersPassOver) {
    ListFileContent c;
    c.directories = {"/d/orig", "/d/copies"};
    c.runDirectories = c.directories;
    c.criteriaCode = "3";
    c.resultLines = {kHeader, "", "/d/orig/x", "/d/copies/x"};
    const Lines plain = ListFileLines(c);
    for (const auto& line : plain) EXPECT_EQ(line.find("Referenz"), std::string::npos) << line;

    c.referenceFolders = {"/d/orig"};
    const Lines flagged = ListFileLines(c);
    Lines expected = plain;
    const auto index = std::find(expected.begin(), expected.end(), "<Index>");
    expected.insert(index, {"<Referenzen>", "/d/orig", "</Referenzen>"});
    EXPECT_EQ(flagged, expected);

    const auto parsed = ParseListFile(flagged, FakeIsDirectory);
    const auto old = ParseListFile(plain, FakeIsDirectory);
    ASSERT_TRUE(parsed && old);
    EXPECT_EQ(parsed->referenceFolders, Lines{"/d/orig"});
    EXPECT_TRUE(old->referenceFolders.empty());
    EXPECT_EQ(parsed->directories, old->directories);
    EXPECT_EQ(parsed->directoryChecked, old->directoryChecked);
    EXPECT_EQ(parsed->runDirectories, old->runDirectories);
    EXPECT_EQ(parsed->criteria, old->criteria);
    EXPECT_EQ(parsed->resultLines, old->resultLines);

    // The tag inside the result part is a result line like any other.
    const auto inResult = ParseListFile(FileWith({"/d/a"}, {}, "(0) (VT3)", {kHeader, "", "<Referenzen>", "/d/a/x"}),
                                        FakeIsDirectory);
    ASSERT_TRUE(inResult);
    EXPECT_TRUE(inResult->referenceFolders.empty());
    EXPECT_EQ(inResult->resultLines, (Lines{kHeader, "", "<Referenzen>", "/d/a/x"}));
}

TEST(ResultListFile, FailedWriteLeavesTheTargetAndNoTemporary) {
    TempDir dir;
    ListFileContent c;
    c.resultLines = {kHeader};
    // The target is a folder: the rename fails after the temporary was written in full.
    const std::string blocked = dir.write("out/list.txt/inside", "kept");
    std::string error;
    EXPECT_FALSE(WriteResultListFile(dir.at("out/list.txt"), c, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(blocked), "kept");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.at("out"))) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"list.txt"});
}

TEST(ResultListFile, IndexLine) {
    const Lines dirs{"/a", "/b", "/a"}, nd{"/n", "/b"};
    struct Case {
        Lines run;
        std::string code, expected;
    } cases[] = {
        {{"/a"}, "13", "(0)(2) (VT13)"},
        {{"/b", "/n"}, "", "(1)(ND1)(ND0) (VT)"},
        {{"/gone"}, "3", " (VT3)"},
        {{}, "1235", " (VT1235)"},
    };
    for (const auto& c : cases) EXPECT_EQ(IndexLine(dirs, nd, c.run, c.code), c.expected);
}

TEST(ResultListFile, SplitsAtCrLfLfAndCr) {
    EXPECT_EQ(SplitListFileLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitListFileLines("a\r\n\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(SplitListFileLines("a\n\nb\r\r"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(SplitListFileLines(""), Lines{});
}

// Even where the working folder holds a folder of that name, the single-file list's line is none:
// the index counts positions without it, as in any other list with that line.
TEST(ResultListFile, TheSingleFileListsLineIsNeverReadAsAFolder) {
    const auto isDirectory = [](const std::string& line) { return FakeIsDirectory(line) || line == "DXTempFolder"; };
    const auto f = ParseListFile(FileWith({"/d1", "DXTempFolder", "/d2"}, {}, "(1) (VT1)", {}), isDirectory);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->directories, (Lines{"/d1", "/d2"}));
    EXPECT_EQ(f->runDirectories, Lines{"/d2"});
}

TEST(ResultListFile, ReadsBackWhatWasWrittenWithAnyLineEnds) {
    ListFileContent c;
    c.directories = {"/d1", "DXTempFolder", "/d2"};
    c.newFilesDirectories = {"/dn"};
    c.runDirectories = {"/d2", "/dn"};
    c.criteriaCode = "12";
    c.resultLines = {kHeader, "", "/f/1", "/f/2"};
    const std::string crlf = ListFileText(c);
    std::string lf, cr;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r') continue;
        lf += crlf[i];
        cr += crlf[i] == '\n' ? '\r' : crlf[i];
    }
    for (const std::string& text : {crlf, lf, cr}) {
        const auto f = ParseListFile(SplitListFileLines(text), FakeIsDirectory);
        ASSERT_TRUE(f);
        // "DXTempFolder" is no directory: the later entry moves up to position 1.
        EXPECT_EQ(f->directories, (Lines{"/d1", "/d2"}));
        EXPECT_EQ(f->directoryChecked, (std::vector<bool>{false, false}));
        EXPECT_EQ(f->newFilesDirectories, Lines{"/dn"});
        EXPECT_EQ(f->newFilesChecked, std::vector<bool>{true});
        // The index said (2)(ND0): position 2 no longer exists, so only the new-files entry counts.
        EXPECT_EQ(f->runDirectories, Lines{"/dn"});
        ASSERT_EQ(f->criteria.size(), 1u);
        EXPECT_TRUE(f->criteria[0].compareName && f->criteria[0].compareSize);
        EXPECT_FALSE(f->criteria[0].compareBinary || f->criteria[0].compareChecksum || f->criteria[0].restoredDefault);
        EXPECT_EQ(f->resultLines, c.resultLines);
    }
}

TEST(ResultListFile, IndexEntries) {
    struct Case {
        std::string index;
        Lines run;
        std::vector<bool> checked;
        // name, size, binary, checksum, default restored; empty: no criteria entry
        std::string criteria;
    } cases[] = {
        {"(0)(2)(ND0) (VT13)", {"/d0", "/d2", "/dn"}, {true, false, true}, "10100"},
        {"(5)(-1)(x)(ND3)(1) (VT2)", {"/d1"}, {false, true, false}, "01000"},
        {"(1) (VT35)", {"/d1"}, {false, true, false}, "00100"},
        {"(1) (VT5)", {"/d1"}, {false, true, false}, "00010"},
        {"(0) (VT)", {"/d0"}, {true, false, false}, "00101"},
        {"(0) (VT4)", {"/d0"}, {true, false, false}, "00101"},
        {"(0) (VTx)", {"/d0"}, {true, false, false}, "00101"},
        {"(0)(1", {"/d0"}, {true, false, false}, ""},
        {"(0) x(1)", {"/d0"}, {true, false, false}, ""},
        {" (VT13)", {}, {false, false, false}, ""},  // a line beginning with a blank is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto f = ParseListFile(FileWith({"/d0", "/d1", "/d2"}, {"/dn"}, c.index, {}), FakeIsDirectory);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->runDirectories, c.run);
        EXPECT_EQ(f->directoryChecked, c.checked);
        if (c.criteria.empty()) {
            EXPECT_TRUE(f->criteria.empty());
            continue;
        }
        ASSERT_EQ(f->criteria.size(), 1u);
        const CriteriaEntry& e = f->criteria[0];
        std::string got;
        for (bool b : {e.compareName, e.compareSize, e.compareBinary, e.compareChecksum, e.restoredDefault})
            got += b ? '1' : '0';
        EXPECT_EQ(got, c.criteria);
    }
}

TEST(ResultListFile, RefusedFilesAndTheStartOfTheResultPart) {
    const Lines result{kHeader, "", "/f/1", "/f/2"};
    Lines lower = FileWith({}, {}, " (VT3)", result);
    lower[0] = "dopplix V.1.5.2.2";
    EXPECT_FALSE(ParseListFile(lower, FakeIsDirectory));
    EXPECT_FALSE(ParseListFile({"Dopplix", "*", "<Verzeichnisse>", "</Verzeichnisse>"}, FakeIsDirectory));
    Lines anyBanner = FileWith({}, {}, " (VT3)", result);
    anyBanner[0] = "Dopplix 9";
    EXPECT_EQ(ParseListFile(anyBanner, FakeIsDirectory)->resultLines, result);

    struct Case {
        Lines tail, expected;
    } cases[] = {
        // The header on the last line has no next line.
        {{kHeader}, {}},
        // Not followed by an empty line.
        {{kHeader, "/f/1"}, {}},
        {{std::string(kReverseModeHeader), "", "/f/1"}, {std::string(kReverseModeHeader), "", "/f/1"}},
        // Only the first header starts the part; a later one is an ordinary line.
        {{kHeader, "", "/f/1", kHeader, ""}, {kHeader, "", "/f/1", kHeader, ""}},
        {{"Der Zugriff auf folgende Dateien wurde verweigert:", "", "/f/1"}, {}},
    };
    for (const auto& c : cases) {
        const auto f = ParseListFile(FileWith({"/d0"}, {}, "(0) (VT3)", c.tail), FakeIsDirectory);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->resultLines, c.expected);
        EXPECT_EQ(f->directories, Lines{"/d0"});
    }
}

}  // namespace
}  // namespace dopplix
