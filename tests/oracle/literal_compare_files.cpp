// The byte comparison of two files step by step as specified, with its progress report and cancel
// poll: the literal comparators' only way of telling two files of equal size apart.
#include "oracle/literal_compare_files.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/file_access.h"
#include "engine/file_checksum.h"

namespace dopplix::oracle {

namespace {

// The progress every 251st read of 2048 bytes, counted in bytes for the larger reads here.
constexpr std::int64_t kCompareStatusBytes = 251 * 2048;

}  // namespace

bool CompareFiles(RunContext& ctx, const std::string& first, const std::string& second) {
    const int fd1 = OpenForReading(first);
    const int fd2 = OpenForReading(second);
    if (fd1 < 0 || fd2 < 0) {
        if (fd1 < 0) ctx.addAccessDenied(first);
        if (fd2 < 0) ctx.addAccessDenied(second);
        CloseFile(fd1);
        CloseFile(fd2);
        ctx.showStep(RunStep::None);
        return false;
    }
    bool equal = false;
    {
        auto buffer1 = std::make_unique<unsigned char[]>(kReadBufferSize);
        auto buffer2 = std::make_unique<unsigned char[]>(kReadBufferSize);
        std::int64_t byteCount = 0;
        std::int64_t sinceStatus = 0;
        for (;;) {
            const std::int64_t n1 = ReadFull(fd1, buffer1.get(), kReadBufferSize);
            const std::int64_t n = ReadFull(fd2, buffer2.get(), kReadBufferSize);
            if (n1 < 0 || n < 0) {
                equal = false;
                break;
            }
            byteCount += n;
            sinceStatus += n;
            if (sinceStatus >= kCompareStatusBytes) {
                sinceStatus = 0;
                ctx.host().showReadProgress({ReadProgress::Kind::Comparison, byteCount, ctx.progressBasis});
            }
            if (!ctx.cancelled() && n > 0) {
                // A first file that delivers fewer bytes changed size since the caller checked:
                // its stale buffer tail must not count as equal content.
                equal = n1 == n && std::memcmp(buffer1.get(), buffer2.get(), static_cast<std::size_t>(n)) == 0;
            }
            ctx.pollCancel();
            if (ctx.cancelled()) {
                equal = false;
                break;
            }
            ctx.checkpoint();
            if (n < static_cast<std::int64_t>(kReadBufferSize) || !equal) break;
        }
    }
    CloseFile(fd1);
    CloseFile(fd2);
    ctx.showStep(RunStep::None);
    return equal;
}

}  // namespace dopplix::oracle
