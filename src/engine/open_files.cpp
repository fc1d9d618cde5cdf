// Sizing descriptor pools from the process's limit, and waiting out a shortage of descriptors.
#include "engine/open_files.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace dopplix {

namespace {
constexpr int kLimitCap = 1 << 20;
// 1 + 2 + 4 + ... + 256 ms, then 256 ms at a time: about two seconds in all.
constexpr int kTries = 15;

// Descriptors open now. Without /proc, a guess that covers the standard streams and a little more.
int OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 16;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    return std::max(0, count - 1);  // the listing's own descriptor
}
}  // namespace

int OpenFileLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kLimitCap;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kLimitCap));
}

int SpareDescriptors(int reserve) { return std::max(0, OpenFileLimit() - OpenDescriptors() - reserve); }

void WaitForDescriptor(int& tries) {
    const int err = errno;
    if (tries >= kTries) throw std::system_error(err, std::generic_category(), "open");
    std::this_thread::sleep_for(std::chrono::milliseconds(1 << std::min(tries, 8)));
    ++tries;
}

}  // namespace dopplix
