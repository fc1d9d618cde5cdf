// The launcher entries without the window: their names and text, creating without ever
// rewriting, removing only an entry, and folders that are unknown or cannot be made.
#include "tools/shortcuts.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_facts.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::Exists;
using test_support::Stat;
using test_support::ReadAll;
using test_support::TempDir;

// An entry written by hand long ago: its time and text must survive a "wanted" that finds it.
std::string OldEntry(const TempDir& tmp, const std::string& relative) {
    const std::string path = tmp.write(relative, "[Desktop Entry]\nExec=/somewhere/else\n");
    const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

TEST(ShortcutText, TheFileNameFollowsTheExecutable) {
    EXPECT_EQ(ShortcutFileName("/opt/dopplix/bin/dopplix"), "dopplix.desktop");
    EXPECT_EQ(ShortcutFileName("/opt/x/Dopplix.exe"), "Dopplix.desktop");
    EXPECT_EQ(ShortcutPath("/home/u/Desktop", "/opt/x/dopplix"), "/home/u/Desktop/dopplix.desktop");
    EXPECT_EQ(ShortcutPath("", "/opt/x/dopplix"), "");
}

// An entry in the user's applications folder hides the packaged one of the same name, so it must
// say everything the packaged one says (names, comments and keywords in German too, categories,
// icon) and differ only in starting this executable from its folder.
TEST(ShortcutText, TheEntryIsThePackagedOneStartingThisExecutable) {
    const std::string packaged = ReadAll(DOPPLIX_DESKTOP_ENTRY_FILE);
    ASSERT_NE(packaged.find("\nComment[de]="), std::string::npos) << DOPPLIX_DESKTOP_ENTRY_FILE;
    const auto execLine = packaged.find("\nExec=") + 1;
    ASSERT_NE(execLine, 0u);
    const auto execEnd = packaged.find('\n', execLine) + 1;

    struct Case {
        const char* executable;
        const char* startLines;
    } cases[] = {
        {"/opt/dopplix/dopplix", "Exec=/opt/dopplix/dopplix -parameter\nPath=/opt/dopplix\n"},
        // Spaces, a percent sign, a dollar and a line break must not change what is started or
        // add a key of their own.
        {"/home/u/my apps/100%$x\nType=Link/dopplix",
         "Exec=\"/home/u/my apps/100%%\\\\$x\\nType=Link/dopplix\" -parameter\n"
         "Path=/home/u/my apps/100%$x\\nType=Link\n"},
    };
    for (const auto& c : cases) {
        const std::string want = packaged.substr(0, execLine) + c.startLines + packaged.substr(execEnd);
        EXPECT_EQ(DesktopEntryText(c.executable, kShortcutArguments), want) << c.executable;
    }
}

class ShortcutTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string exe = "/opt/dopplix/dopplix";
    std::vector<std::string> removed, trusted;
    ShortcutServices services{[this](const std::string& p) { removed.push_back(p), ::unlink(p.c_str()); },
                              [this](const std::string& p) { trusted.push_back(p); }};
};

TEST_F(ShortcutTest, WantedCreatesAMissingEntryInANewFolderAndNeverRewritesOne) {
    const std::string folder = tmp.at("share/applications");
    const std::string path = folder + "/dopplix.desktop";
    EXPECT_FALSE(SetShortcut(folder, true, exe, kShortcutArguments, services));
    EXPECT_EQ(ReadAll(path), DesktopEntryText(exe, "-parameter"));
    EXPECT_EQ(Stat(path).st_mode & 07777, 0755u);
    EXPECT_EQ(trusted, std::vector<std::string>{path});

    const std::string old = OldEntry(tmp, "Desktop/dopplix.desktop");
    EXPECT_TRUE(SetShortcut(tmp.at("Desktop"), true, exe, kShortcutArguments, services));
    EXPECT_EQ(ReadAll(old), "[Desktop Entry]\nExec=/somewhere/else\n");
    EXPECT_EQ(Stat(old).st_mtim.tv_sec, 1000000);
    EXPECT_EQ(trusted.size(), 1u);
}

TEST_F(ShortcutTest, WrittenEntriesPassTheDesktopEntryValidator) {
    const std::string executables[] = {exe, "/home/u/my apps/100%$x\nType=Link/dopplix"};
    for (std::size_t i = 0; i < std::size(executables); ++i) {
        const std::string folder = tmp.at("menu" + std::to_string(i));
        SetShortcut(folder, true, executables[i], kShortcutArguments, services);
        const std::string command = "desktop-file-validate '" + folder + "/dopplix.desktop' 2>&1";
        FILE* validator = ::popen(command.c_str(), "r");
        ASSERT_NE(validator, nullptr);
        std::string report;
        char buffer[512];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, validator)) report.append(buffer, n);
        EXPECT_EQ(::pclose(validator), 0) << report;
        EXPECT_EQ(report, "") << executables[i];
    }
}

TEST_F(ShortcutTest, NotWantedRemovesOnlyAnEntryThatIsThereAndNeverAFolder) {
    const std::string file = OldEntry(tmp, "a/dopplix.desktop");
    EXPECT_TRUE(SetShortcut(tmp.at("a"), false, exe, kShortcutArguments, services));
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(SetShortcut(tmp.at("a"), false, exe, kShortcutArguments, services));  // missing: silent
    const std::string folder = tmp.mkdir("b/dopplix.desktop");
    EXPECT_TRUE(SetShortcut(tmp.at("b"), false, exe, kShortcutArguments, services));
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(removed, std::vector<std::string>{file});
}

TEST_F(ShortcutTest, AFolderThatIsUnknownOrCannotBeMadeIsLeftAlone) {
    tmp.write("plain", "x");
    EXPECT_FALSE(SetShortcut(tmp.at("plain/Desktop"), true, exe, kShortcutArguments, services));
    EXPECT_FALSE(ShortcutExists(tmp.at("plain/Desktop"), exe));
    EXPECT_FALSE(SetShortcut("", true, exe, kShortcutArguments, services));
    EXPECT_FALSE(SetShortcut("", false, exe, kShortcutArguments, services));
    EXPECT_TRUE(trusted.empty());
    EXPECT_TRUE(removed.empty());
}

}  // namespace
}  // namespace dopplix
