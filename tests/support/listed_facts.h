// Lines with facts as a search leaves them, and a file changed behind a list's back in the way
// only the change time tells.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/line_facts.h"
#include "engine/result_list.h"

namespace dopplix::test_support {

// Every file line of `list` gets its file's facts as they are now, as the search's look takes them.
inline void TakeFacts(ResultList& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        struct stat st;
        if (!list.lineEmpty(i) && ::lstat(list.line(i).c_str(), &st) == 0) list.setLineFacts(i, FactsOf(st));
    }
}

// Writes `content` over the file and sets its access and modification times back, so that name,
// size and modification time are as before: only the change time shows it. Waits for the clock
// until the change time moved (a file system may keep it in steps of a few milliseconds).
inline void RewriteBehindTheListsBack(const std::string& path, const std::string& content) {
    struct stat before {};
    ::lstat(path.c_str(), &before);
    for (;;) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        struct stat after {};
        ::lstat(path.c_str(), &after);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) return;
        ::usleep(2000);
    }
}

}  // namespace dopplix::test_support
