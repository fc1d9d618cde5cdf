// CRC-32 of a whole file, with progress text and cancel poll; the status texts of reading files.
#include "engine/file_checksum.h"

#include <cstdint>
#include <memory>

#include "engine/crc32.h"
#include "engine/file_access.h"

namespace dopplix {

namespace {

// The status cadence was set for 2048-byte reads (every 501st read); counting bytes keeps it at
// about 1 MB with larger reads.
constexpr std::int64_t kChecksumStatusBytes = 501 * 2048;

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
            ctx.checkpoint();
            if (n < static_cast<std::int64_t>(kReadBufferSize)) {
                result = ChecksumText(~reg);
                break;
            }
        }
    }
    ctx.showStep(RunStep::None);
    return result;
}

}  // namespace dopplix
