// A confirmed block of duplicates as a value, with what the run knew of each member when it was
// listed: the form in which front ends can take a result without reading the list's lines back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/search_settings.h"

namespace dopplix {

// A moment as the file system keeps it.
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

struct BlockFile {
    enum class Role : std::uint8_t {
        Found,           // found by the search
        NewFile,         // one of the new files of the new-files check
        BelowReference,  // below a reference folder: an original, nothing to clean
    };
    std::string path;  // raw bytes, as the list line holds it
    std::int64_t size = 0;
    FileTime modified;
    FileTime changed;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t linkCount = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    Role role = Role::Found;
};

struct DuplicateBlock {
    ComparatorKind criteria = ComparatorKind::None;
    // The members' contents were compared byte by byte (now or, through the memo, by an earlier
    // run on the very same files); otherwise their names, sizes, checksums or audio agree.
    bool confirmedByteByByte = false;
    std::vector<BlockFile> members;  // in the order of the list's lines
};

}  // namespace dopplix
