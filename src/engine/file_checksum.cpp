// CRC-32 of a whole file and the byte comparison of two files, with progress text and cancel poll.
#include "engine/file_checksum.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/crc32.h"
#include "engine/file_access.h"

namespace dopplix {

namespace {

// The status cadence was set for 2048-byte reads (every 501st read for the checksum, every 251st
// for the comparison); counting bytes keeps it at about 1 MB and 0.5 MB with larger reads.
constexpr std::int64_t kChecksumStatusBytes = 501 * 2048;
constexpr std::int64_t kCompareStatusBytes = 251 * 2048;

// Closes the descriptor on every way out of the read loop.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { CloseFile(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string FileChecksum(RunContext& ctx, const std::string& path) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        ctx.addAccessDenied(path);
        ctx.showStep(RunStep::None);
        return "-1";
    }
    std::string result = "-1";
    {
        OpenFile file(fd);
        auto buffer = std::make_unique<unsigned char[]>(kReadBufferSize);
        std::uint32_t reg = kCrc32Initial;
        std::int64_t byteCount = 0;
        std::int64_t sinceStatus = 0;
        for (;;) {
            const std::int64_t n = ReadFull(file.fd(), buffer.get(), kReadBufferSize);
            if (n < 0) break;  // read error: "-1", not listed
            byteCount += n;
            sinceStatus += n;
            if (sinceStatus >= kChecksumStatusBytes) {
                sinceStatus = 0;
                ctx.host().showReadProgress({ReadProgress::Kind::Checksum, byteCount, ctx.progressBasis});
            }
            reg = Crc32Update(reg, buffer.get(), static_cast<std::size_t>(n));
            ctx.pollCancel();
            if (ctx.cancelled()) break;
            ctx.processEvents();
            if (n < static_cast<std::int64_t>(kReadBufferSize)) {
                result = ChecksumText(~reg);
                break;
            }
        }
    }
    ctx.showStep(RunStep::None);
    return result;
}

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
        OpenFile file1(fd1);
        OpenFile file2(fd2);
        auto buffer1 = std::make_unique<unsigned char[]>(kReadBufferSize);
        auto buffer2 = std::make_unique<unsigned char[]>(kReadBufferSize);
        std::int64_t byteCount = 0;
        std::int64_t sinceStatus = 0;
        for (;;) {
            const std::int64_t n1 = ReadFull(file1.fd(), buffer1.get(), kReadBufferSize);
            const std::int64_t n = ReadFull(file2.fd(), buffer2.get(), kReadBufferSize);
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
            ctx.processEvents();
            if (n < static_cast<std::int64_t>(kReadBufferSize) || !equal) break;
        }
    }
    ctx.showStep(RunStep::None);
    return equal;
}

}  // namespace dopplix
