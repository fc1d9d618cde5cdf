// Splits files of equal length into classes of identical bytes or identical CRC-32, reading each file about once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_context.h"

namespace dopplix {

// Where the members' files are found.
class MemberFiles {
public:
    virtual ~MemberFiles() = default;
    // Opens entry `index` for reading as OpenForReading does; -1 when it cannot be opened.
    virtual int open(std::int32_t index) const = 0;
};

// Members as indices into a list of paths.
class PathFiles final : public MemberFiles {
public:
    explicit PathFiles(const std::vector<std::string>& paths) : paths_(paths) {}
    int open(std::int32_t index) const override;

private:
    const std::vector<std::string>& paths_;
};

class ContentGrouper {
public:
    struct Outcome {
        // Per member: its class, numbered from 0, or -1 when it equals no other member
        // (unique, unreadable, or a read failed).
        std::vector<std::int32_t> classOf;
        // Per member: the file could not be opened. The caller lists these in the order it needs.
        std::vector<char> openFailed;
        std::int32_t classCount = 0;
    };

    // `uncheckShutdownOnCancel`: what the cancel poll does to the "Shutdown" box on Yes (the
    // MP3 comparison leaves it alone).
    ContentGrouper(RunContext& ctx, const MemberFiles& files, bool uncheckShutdownOnCancel = true);
    ~ContentGrouper();
    ContentGrouper(const ContentGrouper&) = delete;
    ContentGrouper& operator=(const ContentGrouper&) = delete;

    // `members` are indices into the paths. Member k's range starts at starts[k] (at 0 when
    // `starts` is empty) and is `length` bytes long. Every member is opened, so that unreadable
    // files are known; ranges of length 0 never count as equal. A class is confirmed byte by
    // byte against its first member; hashes only pick the candidates. False when cancelled.
    bool groupByBytes(const std::vector<std::int32_t>& members, const std::vector<std::int64_t>& starts,
                      std::int64_t length, Outcome& out);

    // Classes of equal CRC-32 over whole files. False when cancelled.
    bool groupByChecksum(const std::vector<std::int32_t>& members, Outcome& out);

private:
    struct Candidates {
        std::vector<std::int32_t> members;  // positions in the current member list
        std::int64_t from = 0;              // all are known equal before this offset
    };

    bool beat();
    int openMember(std::int32_t k) const;
    std::int64_t startOf(std::int32_t k) const;
    void keepOpen(std::int32_t k, int fd);
    void close(std::int32_t k);
    void closeAll();
    bool readChunk(std::int32_t k, std::int64_t offset, std::size_t size, std::vector<unsigned char>& buffer);
    void splitByHash(std::vector<std::pair<std::uint64_t, std::int32_t>>& tagged, std::int64_t from,
                     std::vector<Candidates>& work);
    bool refine(Candidates item, std::int64_t length, std::vector<Candidates>& work, Outcome& out);

    RunContext& ctx_;
    const MemberFiles& files_;
    bool uncheckShutdownOnCancel_;
    const std::vector<std::int32_t>* members_ = nullptr;
    const std::vector<std::int64_t>* starts_ = nullptr;
    std::vector<int> fds_;
    int openCount_ = 0;
    std::vector<unsigned char> first_;
    std::vector<unsigned char> second_;
};

}  // namespace dopplix
