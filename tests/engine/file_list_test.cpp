// The run's file list: paths back byte for byte, sizes in step, and opening through held folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/batched_lookups.h"
#include "engine/file_access.h"
#include "engine/file_list.h"
#include "engine/flat_array.h"
#include "support/hook_guards.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::TempDir;

TEST(FileList, GivesEveryPathBackAndKeepsSizesInStep) {
    const std::vector<std::string> paths = {
        "/a/b/one", "/a/b/two", "/a/c/one", "/a/b/three", "IncomingIndex", "/", "/top", "rel/x\xff\xfe", "/a/b/",
    };
    FileList list;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i % 2 == 0) {
            list.addPath(paths[i]);
        } else {
            const auto cut = paths[i].rfind('/') + 1;
            list.add(list.addFolder(paths[i].substr(0, cut)), paths[i].substr(cut), static_cast<std::int64_t>(i),
                     100 + i);
        }
    }
    ASSERT_EQ(list.paths(), paths);
    EXPECT_EQ(list.name(0), "one");
    EXPECT_EQ(list.folderOf(0), list.folderOf(1));  // the folder last added is not repeated
    EXPECT_EQ(list.knownSize(0), FileList::kSizeUnknown);
    EXPECT_EQ(list.knownSize(3), 3);
    EXPECT_EQ(list.knownStamp(3), 103u);

    std::vector<char> keep(paths.size(), 1);
    keep[0] = keep[2] = keep[8] = 0;
    list.keepOnly(keep);
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/a/b/two", "/a/b/three", "IncomingIndex", "/", "/top",
                                                      "rel/x\xff\xfe"}));
    EXPECT_EQ(list.knownSize(0), 1);
    EXPECT_EQ(list.knownSize(1), 3);
    EXPECT_EQ(list.knownSize(2), FileList::kSizeUnknown);
    EXPECT_EQ(list.knownSize(3), 5);
    EXPECT_EQ(list.knownStamp(3), 105u);

    // A size known from the very first entry on is kept; a name with a '/' in it is split there.
    FileList fresh;
    fresh.add(fresh.addFolder("/a/"), "x", 7, 70);
    fresh.add(fresh.addFolder("/a/"), "b/c/y");
    EXPECT_EQ(fresh.paths(), (std::vector<std::string>{"/a/x", "/a/b/c/y"}));
    EXPECT_EQ(fresh.name(1), "y");
    EXPECT_EQ(fresh.folder(fresh.folderOf(1)), "/a/b/c/");
    EXPECT_EQ(fresh.knownSize(0), 7);
    EXPECT_EQ(fresh.knownStamp(0), 70u);
    EXPECT_EQ(fresh.knownSize(1), FileList::kSizeUnknown);
}

// The list's arrays grow from the heap into mappings of their own and back, keeping every value.
TEST(FlatArray, KeepsItsValuesThroughEveryKindOfGrowth) {
    struct Value {
        std::uint64_t a;
        std::uint32_t b;
    };
    FlatArray<Value> values;
    const std::uint64_t count = 200000;  // several MiB: grown by moving the mapping
    for (std::uint64_t i = 0; i < count; ++i) values.push_back({i * 3, static_cast<std::uint32_t>(i)});
    FlatArray<char> bytes;
    for (std::uint64_t i = 0; i < count; ++i) bytes.append("abc", 1 + i % 3);
    FlatArray<Value> moved = std::move(values);
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(moved.size(), count);
    for (std::uint64_t i = 0; i < count; ++i) {
        ASSERT_EQ(moved[i].a, i * 3);
        ASSERT_EQ(moved[i].b, i);
    }
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        for (std::uint64_t k = 0; k < 1 + i % 3; ++k) ASSERT_EQ(bytes[at++], "abc"[k]);
    EXPECT_EQ(at, bytes.size());

    while (bytes.size() < bytes.capacity()) bytes.push_back('z');
    const std::string before(bytes.data(), bytes.size());
    bytes.append(bytes.data() + 1, bytes.size() - 1);  // from itself, growing on the way
    ASSERT_EQ(bytes.size(), 2 * before.size() - 1);
    EXPECT_EQ(std::string_view(bytes.data() + before.size(), before.size() - 1), std::string_view(before).substr(1));
    FlatArray<char> copy = bytes;
    ASSERT_EQ(copy.size(), bytes.size());
    EXPECT_EQ(std::memcmp(copy.data(), bytes.data(), bytes.size()), 0);

    moved.resize(10);
    moved.shrink_to_fit();  // back onto the heap
    ASSERT_EQ(moved.size(), 10u);
    EXPECT_EQ(moved[9].a, 27u);
    moved.assign(70000, Value{5, 6});
    EXPECT_EQ(moved.size(), 70000u);
    EXPECT_EQ(moved.back().b, 6u);
    moved.clear();
    moved.shrink_to_fit();
    EXPECT_EQ(moved.capacity(), 0u);
}

// Opening through a held folder follows the same rules as opening the whole path: a regular file
// only, never through a link at the name; a link on the way to the folder is followed.
TEST(FileList, OpensAsTheWholePathWould) {
    TempDir dir;
    dir.write("real/file", "x");
    ASSERT_EQ(::symlink("file", dir.at("real/link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.at("real/fifo").c_str(), 0600), 0);
    dir.mkdir("real/sub");
    ASSERT_EQ(::symlink(dir.at("real").c_str(), dir.at("via").c_str()), 0);
    const std::vector<std::string> names = {"file", "link", "fifo", "sub", "missing"};
    for (const char* folder : {"real/", "via/"}) {
        FileList list;
        for (const auto& n : names) list.addPath(dir.at(folder) + n);
        for (bool prepared : {false, true}) {
            if (prepared) list.prepareForReading();
            for (std::size_t i = 0; i < names.size(); ++i) {
                const int fd = list.openForReading(i);
                const int byPath = OpenForReading(list.path(i));
                EXPECT_EQ(fd >= 0, byPath >= 0) << folder << names[i] << " prepared " << prepared;
                EXPECT_EQ(fd >= 0, names[i] == "file") << folder << names[i];
                CloseFile(fd);
                CloseFile(byPath);
            }
        }
    }
}

// Sizes and stamps looked up many at a time (through the kernel's queue where it has one, one by
// one otherwise) are those of the plain lookup of the whole path, for every kind of entry, and
// each lands on its own entry however the answers come back.
TEST(FileList, LooksUpSizesAsTheWholePathWould) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("f" + std::to_string(i));
        dir.write("real/" + names.back(), std::string(static_cast<std::size_t>(i * 7 % 97), 'x'));
    }
    dir.write("real/" + std::string(255, 'n'), "longest name");
    ASSERT_EQ(::symlink("f1", dir.at("real/link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.at("real/fifo").c_str(), 0600), 0);
    dir.mkdir("real/sub");
    ASSERT_EQ(::symlink(dir.at("real").c_str(), dir.at("via").c_str()), 0);
    for (const char* extra : {"link", "fifo", "sub", "missing", "f1/below"}) names.push_back(extra);
    names.push_back(std::string(255, 'n'));
    names.push_back(std::string(256, 'n'));  // longer than a name may be

    for (const char* folder : {"real/", "via/", "gone/"}) {
        FileList list;
        for (const auto& n : names) list.addPath(dir.at(folder) + n);
        list.addPath(dir.at("real/f2"));  // another folder in the same batch
        std::vector<std::size_t> all(list.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        std::vector<std::vector<std::int64_t>> sizes;
        std::vector<std::vector<std::uint64_t>> stamps;
        for (bool batched : {true, false}) {
            const test_support::BatchedLookupsGuard way(batched);
            FileList copy = FileList::fromPaths(list.paths());
            copy.prepareForReading();
            copy.layOutSizes();
            copy.lookUpSizes(all);
            ReleaseBatchedLookups();
            sizes.emplace_back();
            stamps.emplace_back();
            for (std::size_t i = 0; i < copy.size(); ++i) {
                sizes.back().push_back(copy.knownSize(i));
                stamps.back().push_back(copy.knownStamp(i));
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::uint64_t stamp = 0;
            int error = 0;
            std::int64_t size = FileSizeAndStamp(list.path(i), stamp, &error);
            if (size < 0 && error == ENAMETOOLONG) size = FileList::kPathTooLong;
            for (std::size_t way = 0; way < sizes.size(); ++way) {
                EXPECT_EQ(sizes[way][i], size) << list.path(i) << (way == 0 ? " batched" : " one by one");
                EXPECT_EQ(stamps[way][i], stamp) << list.path(i) << (way == 0 ? " batched" : " one by one");
            }
        }
        if (std::string(folder) != "gone/") {
            EXPECT_EQ(sizes[0][5], 35);
            EXPECT_NE(stamps[0][5], 0u);
        }
    }
}

}  // namespace
}  // namespace dopplix
