// What a command that acts on a listed file needs to know of it: the file as the run listed it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "engine/file_access.h"

namespace dopplix {

// Device, inode, size, modification and change time: the file is unchanged while all of them
// are. The link count follows what the program's own acts did to the file's other names. 48
// bytes, since a list holds a million of them.
struct LineFacts {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // since the epoch
    std::int64_t changedNs = 0;
    std::uint32_t linkCount = 0;  // 0: nothing known (a listed file has at least one name)

    bool known() const { return linkCount != 0; }
    bool operator==(const LineFacts&) const = default;
};

// The facts of a regular file as lstat saw it; nothing known for anything else.
LineFacts FactsOf(const struct stat& st);
// FileStampOf of the facts, or 0 when nothing is known: the stamp the run's own checks compare.
std::uint64_t StampOf(const LineFacts& facts);
// Whether `path` is still the file of `facts` (CheckStillSame); with nothing known, only that it
// is a regular file.
FileCheck CheckFacts(const std::string& path, const LineFacts& facts);

}  // namespace dopplix
