// The facts of a listed file and the check against them.
#include "engine/line_facts.h"

#include <limits>

namespace dopplix {

namespace {
std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

LineFacts FactsOf(const struct stat& st) {
    LineFacts facts;
    if (!S_ISREG(st.st_mode)) return facts;
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.inode = static_cast<std::uint64_t>(st.st_ino);
    facts.size = static_cast<std::int64_t>(st.st_size);
    facts.modifiedNs = Nanoseconds(st.st_mtim);
    facts.changedNs = Nanoseconds(st.st_ctim);
    // More names than 32 bits count: the count only follows the program's own acts, never decides.
    constexpr auto kMost = std::numeric_limits<std::uint32_t>::max();
    facts.linkCount = st.st_nlink > kMost ? kMost : static_cast<std::uint32_t>(st.st_nlink);
    if (facts.linkCount == 0) facts.linkCount = 1;  // an open file whose last name went meanwhile
    return facts;
}

std::uint64_t StampOf(const LineFacts& facts) {
    if (!facts.known()) return 0;
    return FileStampOf(facts.device, facts.inode, facts.size, facts.modifiedNs, facts.changedNs);
}

FileCheck CheckFacts(const std::string& path, const LineFacts& facts) { return CheckStillSame(path, StampOf(facts)); }

}  // namespace dopplix
