// Replacing a copy by a hard link or a clone, on real files and real file systems: what changes,
// and every case in which nothing may change.
#include "engine/link_replacement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "engine/file_access.h"
#include "support/hook_guards.h"
#include "support/reflink_file_system.h"
#include "support/small_file_system.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::TempDir;

using test_support::ReadAll;

struct stat Lstat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

std::uint64_t StampOf(const std::string& path) {
    std::uint64_t stamp = 0;
    FileSizeAndStamp(path, stamp);
    return stamp;
}

const std::string kContent(100000, 'x');

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// The value of an extended attribute; "(none)" when the file has none of that name.
std::string Attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return "(none)";
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// An access control list as the kernel stores it (system.posix_acl_access): the owner, group
// and others as the mode 0644 has them, and one named user who may read.
std::string ReadableForUser(std::uint32_t uid) {
    std::string acl;
    auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2).append(reinterpret_cast<const char*>(&perm), 2);
        put32(id);
    };
    put32(2);  // the format's version
    entry(0x01, 6, UINT32_MAX);  // the owner
    entry(0x02, 4, uid);         // a named user
    entry(0x04, 4, UINT32_MAX);  // the owning group
    entry(0x10, 4, UINT32_MAX);  // the mask
    entry(0x20, 4, UINT32_MAX);  // others
    return acl;
}

// File capabilities (security.capability, revision 2): CAP_NET_BIND_SERVICE, effective.
std::string BindServiceCapability() {
    const std::uint32_t data[5] = {0x02000001, 1u << 10, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(data), sizeof data);
}

TEST(LinkReplacement, AHardLinkTakesTheCopysPlaceAndFreesItsBlocks) {
    TempDir dir;
    const auto kept = dir.write("a/kept", kContent), copy = dir.write("b/copy", kContent);
    const ino_t keptInode = Lstat(kept).st_ino;
    const LinkResult r = ReplaceByLink(kept, StampOf(kept), copy, StampOf(copy), LinkKind::Hard);
    ASSERT_EQ(r.outcome, LinkOutcome::Replaced) << r.error;
    EXPECT_EQ(Lstat(copy).st_ino, keptInode);
    EXPECT_EQ(Lstat(kept).st_nlink, 2u);
    EXPECT_EQ(ReadAll(copy), kContent);
    EXPECT_GE(r.bytesFreed, static_cast<std::int64_t>(kContent.size()));
    EXPECT_EQ(NamesIn(dir.at("b")), std::set<std::string>{"copy"});
    // The kept file's change time moved with its link count: the stamp handed back is the new one.
    EXPECT_EQ(r.keptStampAfter, StampOf(kept));

    // Done again, it is a name of the kept file already and stays as it is.
    const LinkResult again = ReplaceByLink(kept, 0, copy, 0, LinkKind::Hard);
    EXPECT_EQ(again.outcome, LinkOutcome::AlreadyLinked);
    EXPECT_EQ(again.bytesFreed, 0);
}

// A check alone compares as the act does and makes nothing.
TEST(LinkReplacement, ACheckAloneMakesNothing) {
    TempDir dir;
    const auto kept = dir.write("kept", kContent), copy = dir.write("d/copy", kContent);
    const auto other = dir.write("d/other", kContent.substr(1) + "y");
    const ino_t copyInode = Lstat(copy).st_ino;
    for (const LinkKind kind : {LinkKind::Hard, LinkKind::Reflink}) {
        const LinkResult r = ReplaceByLink(kept, StampOf(kept), copy, StampOf(copy), kind, LinkMode::CheckOnly);
        EXPECT_EQ(r.outcome, LinkOutcome::WouldReplace);
        EXPECT_GE(r.bytesFreed, static_cast<std::int64_t>(kContent.size()));
        EXPECT_EQ(ReplaceByLink(kept, 0, other, 0, kind, LinkMode::CheckOnly).outcome, LinkOutcome::Different);
    }
    EXPECT_EQ(Lstat(copy).st_ino, copyInode);
    EXPECT_EQ(Lstat(kept).st_nlink, 1u);
    EXPECT_EQ(NamesIn(dir.at("d")), (std::set<std::string>{"copy", "other"}));
}

// A hard link makes two paths one file with one owner, group, mode and set of extended
// attributes: a copy whose differ from the kept file's is left as it is, also by a root that
// may link anything; a clone, which keeps the copy's own, is not held back.
TEST(LinkReplacement, AHardLinkJoinsOnlyFilesOfTheSameOwnerModeAndAttributes) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& kept, const std::string& copy)> setUp;  // false: not here
        LinkOutcome expected;
    };
    const std::vector<Case> cases = {
        {"another owner", [](auto&, auto& c) { return ::chown(c.c_str(), 65534, static_cast<gid_t>(-1)) == 0; },
         LinkOutcome::DifferentRights},
        {"another group", [](auto&, auto& c) { return ::chown(c.c_str(), static_cast<uid_t>(-1), 65534) == 0; },
         LinkOutcome::DifferentRights},
        {"another mode", [](auto&, auto& c) { return ::chmod(c.c_str(), 0600) == 0; }, LinkOutcome::DifferentRights},
        {"a user attribute the kept file lacks", [](auto&, auto& c) { return SetAttribute(c, "user.note", "x"); },
         LinkOutcome::DifferentRights},
        {"the same attribute with another value",
         [](auto& k, auto& c) { return SetAttribute(k, "user.note", "a") && SetAttribute(c, "user.note", "b"); },
         LinkOutcome::DifferentRights},
        {"an access control list",
         [](auto&, auto& c) { return SetAttribute(c, "system.posix_acl_access", ReadableForUser(65534)); },
         LinkOutcome::DifferentRights},
        {"the same attributes on both",
         [](auto& k, auto& c) { return SetAttribute(k, "user.note", "same") && SetAttribute(c, "user.note", "same"); },
         LinkOutcome::Replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto kept = dir.write("kept", kContent), copy = dir.write("d/copy", kContent);
        ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
        if (!c.setUp(kept, copy)) {
            std::printf("skipped \"%s\": %s\n", c.what, std::strerror(errno));
            continue;
        }
        const ino_t copyInode = Lstat(copy).st_ino;
        const LinkResult dry = ReplaceByLink(kept, StampOf(kept), copy, StampOf(copy), LinkKind::Hard, LinkMode::CheckOnly);
        EXPECT_EQ(dry.outcome, c.expected == LinkOutcome::Replaced ? LinkOutcome::WouldReplace : c.expected);
        EXPECT_EQ(ReplaceByLink(kept, 0, copy, 0, LinkKind::Reflink, LinkMode::CheckOnly).outcome,
                  LinkOutcome::WouldReplace);
        const LinkResult r = ReplaceByLink(kept, StampOf(kept), copy, StampOf(copy), LinkKind::Hard);
        EXPECT_EQ(r.outcome, c.expected) << r.error;
        if (c.expected == LinkOutcome::Replaced) continue;
        EXPECT_EQ(r.bytesFreed, 0);
        EXPECT_EQ(Lstat(copy).st_ino, copyInode);
        EXPECT_EQ(Lstat(kept).st_nlink, 1u);
        EXPECT_EQ(NamesIn(dir.at("d")), std::set<std::string>{"copy"});
    }
}

// A copy with a second name of its own frees nothing until the last of its names is replaced.
TEST(LinkReplacement, ACopyWithAnotherNameFreesItsBlocksWithTheLastName) {
    TempDir dir;
    const auto kept = dir.write("kept", kContent), copy = dir.write("copy", kContent);
    const auto second = dir.at("second");
    ASSERT_EQ(::link(copy.c_str(), second.c_str()), 0);
    const std::uint64_t secondStamp = StampOf(second);
    const LinkResult first = ReplaceByLink(kept, 0, copy, 0, LinkKind::Hard);
    ASSERT_EQ(first.outcome, LinkOutcome::Replaced);
    EXPECT_EQ(first.bytesFreed, 0);
    // The other name's stamp moved (its link count changed); the caller gets the new one.
    EXPECT_EQ(first.copyStampBefore, secondStamp);
    EXPECT_EQ(first.copyStampAfter, StampOf(second));
    const LinkResult last = ReplaceByLink(kept, first.keptStampAfter, second, first.copyStampAfter, LinkKind::Hard);
    ASSERT_EQ(last.outcome, LinkOutcome::Replaced);
    EXPECT_GE(last.bytesFreed, static_cast<std::int64_t>(kContent.size()));
    EXPECT_EQ(Lstat(kept).st_nlink, 3u);
}

// Every case in which the copy stays exactly as it was: its inode and content are unchanged and
// nothing is left beside it.
TEST(LinkReplacement, NothingChangesUnlessBothAreTheFilesComparedAndEqual) {
    struct Case {
        const char* what;
        std::string copyContent;
        std::function<void(const std::string& kept, const std::string& copy)> meanwhile;  // after the stamps
        LinkOutcome expected;
    };
    const std::string oneByteOff = kContent.substr(0, kContent.size() - 1) + "y";
    const std::vector<Case> cases = {
        {"one byte differs", oneByteOff, nullptr, LinkOutcome::Different},
        {"sizes differ", kContent + "x", nullptr, LinkOutcome::Different},
        {"the copy was rewritten since it was compared", kContent,
         [](const std::string&, const std::string& c) { std::ofstream(c, std::ios::binary) << kContent; },
         LinkOutcome::Changed},
        {"the kept file was touched since", kContent,
         [](const std::string& k, const std::string&) { ::utimensat(AT_FDCWD, k.c_str(), nullptr, 0); },
         LinkOutcome::Changed},
        {"the copy is gone", kContent, [](const std::string&, const std::string& c) { ::unlink(c.c_str()); },
         LinkOutcome::Changed},
        {"the copy is a symbolic link to the kept file now", kContent,
         [](const std::string& k, const std::string& c) {
             ::unlink(c.c_str());
             ASSERT_EQ(::symlink(k.c_str(), c.c_str()), 0);
         },
         LinkOutcome::Changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto kept = dir.write("kept", kContent), copy = dir.write("d/copy", c.copyContent);
        const std::uint64_t keptStamp = StampOf(kept), copyStamp = StampOf(copy);
        ::usleep(10000);  // so that a rewrite shows in the times on any clock
        if (c.meanwhile) c.meanwhile(kept, copy);
        const struct stat before = Lstat(copy);
        for (const LinkKind kind : {LinkKind::Hard, LinkKind::Reflink}) {
            const LinkResult r = ReplaceByLink(kept, keptStamp, copy, copyStamp, kind);
            EXPECT_EQ(r.outcome, c.expected) << r.error;
            EXPECT_EQ(r.bytesFreed, 0);
            EXPECT_EQ(Lstat(copy).st_ino, before.st_ino);
            EXPECT_EQ(Lstat(kept).st_nlink, 1u);
        }
        if (::access(copy.c_str(), F_OK) == 0 && !S_ISLNK(before.st_mode)) {
            EXPECT_EQ(NamesIn(dir.at("d")), std::set<std::string>{"copy"});
        }
    }
}

// A folder on either path that is a symbolic link is not followed, even to the right file.
TEST(LinkReplacement, ALinkedFolderOnThePathIsNotFollowed) {
    TempDir dir;
    const auto kept = dir.write("real/kept", kContent), copy = dir.write("other/copy", kContent);
    ASSERT_EQ(::symlink(dir.at("real").c_str(), dir.at("viaKept").c_str()), 0);
    ASSERT_EQ(::symlink(dir.at("other").c_str(), dir.at("viaCopy").c_str()), 0);
    const ino_t copyInode = Lstat(copy).st_ino;
    // The outcome names the side whose path holds the link.
    for (const auto& [k, c, side] : {std::tuple{dir.at("viaKept/kept"), copy, LinkSide::Kept},
                                     std::tuple{kept, dir.at("viaCopy/copy"), LinkSide::Copy}}) {
        const LinkResult r = ReplaceByLink(k, 0, c, 0, LinkKind::Hard);
        EXPECT_EQ(r.outcome, LinkOutcome::Failed);
        EXPECT_EQ(r.error, ELOOP);
        EXPECT_EQ(r.side, side);
    }
    EXPECT_EQ(Lstat(copy).st_ino, copyInode);
    EXPECT_EQ(Lstat(kept).st_nlink, 1u);
    // A path that is not plain is refused as it stands.
    EXPECT_EQ(ReplaceByLink(kept, 0, dir.at("other/../other/copy"), 0, LinkKind::Hard).error, EINVAL);
}

// The rename over the copy failing leaves the copy and removes the temporary link or clone.
TEST(LinkReplacement, AFailedRenameLeavesTheCopy) {
    TempDir dir;
    const auto kept = dir.write("kept", kContent), copy = dir.write("d/copy", kContent);
    const ino_t copyInode = Lstat(copy).st_ino;
    const test_support::HookGuard<int> failing(SetLinkRenameFailureForTesting, EIO, 0);
    const LinkResult r = ReplaceByLink(kept, StampOf(kept), copy, 0, LinkKind::Hard);
    EXPECT_EQ(r.outcome, LinkOutcome::Failed);
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(r.bytesFreed, 0);
    // The temporary link came and went: the kept file's change time moved twice, and the
    // caller gets its stamp as it is now, for the next copy of the block.
    EXPECT_EQ(r.keptStampAfter, StampOf(kept));
    EXPECT_EQ(Lstat(copy).st_ino, copyInode);
    EXPECT_EQ(ReadAll(copy), kContent);
    EXPECT_EQ(Lstat(kept).st_nlink, 1u);
    EXPECT_EQ(NamesIn(dir.at("d")), std::set<std::string>{"copy"});
}

// Another file system: a hard link cannot reach it, a clone neither; a file system without
// clones (ext4, tmpfs) refuses the clone, and each case says so and changes nothing.
TEST(LinkReplacement, CrossingFileSystemsOrCloningWithoutSupportChangesNothing) {
    TempDir dir;
    const std::string mounted = dir.mkdir("small");
    const test_support::SmallFileSystem small(mounted);
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here";
    const std::string content(1000, 'q');
    const auto kept = dir.write("kept", content), copy = dir.write("small/copy", content);
    const auto copyBeside = dir.write("small/beside", content);
    const ino_t copyInode = Lstat(copy).st_ino;
    EXPECT_EQ(ReplaceByLink(kept, 0, copy, 0, LinkKind::Hard).outcome, LinkOutcome::CrossDevice);
    EXPECT_EQ(ReplaceByLink(kept, 0, copy, 0, LinkKind::Reflink).outcome, LinkOutcome::CrossDevice);
    // tmpfs has no clones.
    EXPECT_EQ(ReplaceByLink(copyBeside, 0, copy, 0, LinkKind::Reflink).outcome, LinkOutcome::NoReflinkSupport);
    EXPECT_EQ(Lstat(copy).st_ino, copyInode);
    EXPECT_EQ(NamesIn(mounted), (std::set<std::string>{"beside", "copy"}));
    struct statfs fs;
    if (::statfs(dir.path().c_str(), &fs) == 0 && fs.f_type == 0xEF53) {  // ext4, ext3, ext2
        const auto second = dir.write("second", content);
        EXPECT_EQ(ReplaceByLink(kept, 0, second, 0, LinkKind::Reflink).outcome, LinkOutcome::NoReflinkSupport);
    }
}

// On a file system with clones: the copy's path holds a clone of the kept file with the copy's
// permission bits, owner, times and extended attributes (file capabilities and an access
// control list among them).
TEST(LinkReplacement, AReflinkKeepsTheCopysModeOwnerTimesAndAttributes) {
    TempDir dir;
    const std::string mounted = dir.mkdir("reflink");
    const test_support::ReflinkFileSystem fs(dir.path(), mounted);
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    const auto kept = dir.write("reflink/kept", kContent), copy = dir.write("reflink/copy", kContent);
    ASSERT_EQ(::chmod(copy.c_str(), 0640), 0);
    ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
    // After the owner: a change of owner takes the capabilities away.
    const std::string acl = ReadableForUser(1234), capability = BindServiceCapability();
    ASSERT_TRUE(SetAttribute(copy, "user.note", "the copy's own")) << std::strerror(errno);
    ASSERT_TRUE(SetAttribute(copy, "system.posix_acl_access", acl)) << std::strerror(errno);
    ASSERT_TRUE(SetAttribute(copy, "security.capability", capability)) << std::strerror(errno);
    const std::string aclBefore = Attribute(copy, "system.posix_acl_access");
    const std::string capabilityBefore = Attribute(copy, "security.capability");
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    const struct stat before = Lstat(copy);
    const LinkResult r = ReplaceByLink(kept, StampOf(kept), copy, StampOf(copy), LinkKind::Reflink);
    ASSERT_EQ(r.outcome, LinkOutcome::Replaced) << r.error;
    const struct stat after = Lstat(copy);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_NE(after.st_ino, Lstat(kept).st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(after.st_mtim.tv_nsec, 7);
    EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(Attribute(copy, "user.note"), "the copy's own");
    EXPECT_EQ(Attribute(copy, "system.posix_acl_access"), aclBefore);
    EXPECT_EQ(Attribute(copy, "security.capability"), capabilityBefore);
    EXPECT_EQ(Attribute(kept, "user.note"), "(none)");
    EXPECT_EQ(ReadAll(copy), kContent);
    EXPECT_GT(r.bytesFreed, 0);
    EXPECT_EQ(r.replacementStamp, StampOf(copy));
    EXPECT_EQ(NamesIn(mounted).size(), 2u);
}

// A clone under one name of a file with several would make two files of one: the clone is made
// only when every name of the copy is handed over, each as a name of the copy still.
TEST(LinkReplacement, AReflinkNeedsEveryNameOfTheCopy) {
    TempDir dir;
    const std::string mounted = dir.mkdir("reflink");
    const test_support::ReflinkFileSystem fs(dir.path(), mounted);
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    const auto kept = dir.write("reflink/kept", kContent), copy = dir.write("reflink/copy", kContent);
    const auto second = dir.at("reflink/second"), other = dir.write("reflink/other", kContent);
    ASSERT_EQ(::link(copy.c_str(), second.c_str()), 0);
    const ino_t copyInode = Lstat(copy).st_ino;
    struct Row {
        const char* what;
        std::vector<std::string> otherNames;
    };
    const Row rows[] = {
        {"no other name handed over", {}},
        {"the same name again", {copy}},
        {"a name of another file", {other}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const LinkMode mode : {LinkMode::CheckOnly, LinkMode::Act}) {
            const LinkResult r = ReplaceByLink(kept, 0, copy, 0, LinkKind::Reflink, mode, row.otherNames);
            EXPECT_EQ(r.outcome, LinkOutcome::OtherNames);
        }
        EXPECT_EQ(Lstat(copy).st_ino, copyInode);
        EXPECT_EQ(Lstat(copy).st_nlink, 2u);
        EXPECT_EQ(NamesIn(mounted), (std::set<std::string>{"copy", "kept", "other", "second"}));
    }
    // With both names the clone takes the first; the caller links the second to it.
    const LinkResult r = ReplaceByLink(kept, 0, copy, 0, LinkKind::Reflink, LinkMode::Act, {second});
    ASSERT_EQ(r.outcome, LinkOutcome::Replaced) << r.error;
    EXPECT_EQ(r.copyLinks, 2u);
    EXPECT_EQ(Lstat(second).st_ino, copyInode);
    EXPECT_EQ(r.copyStampAfter, StampOf(second));
}

}  // namespace
}  // namespace dopplix
