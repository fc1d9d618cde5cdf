// Size lookups of many files at once: the kernel takes them from a submission queue (io_uring)
// and works on several while the thread waits, so a million lookups do not cost a million
// system calls. Where the kernel has no such queue, or refuses it, each file is looked up by
// FileSizeAndStampAt; the answers are the same either way.
#pragma once

#include <cstdint>
#include <span>

namespace dopplix {

struct SizeLookup {
    // In: the file `name` in the open folder `folderFd`.
    int folderFd = -1;
    const char* name = nullptr;
    // Out, as FileSizeAndStampAt gives them: the size (0 unless a regular file, -1 when not
    // found), the stamp (0 unless a regular file) and, for a -1, the system's reason.
    std::int64_t size = -1;
    std::uint64_t stamp = 0;
    std::uint64_t check = 0;  // the stamp's check (FileStampOf)
    int error = 0;
};

// Looks up every entry of `lookups`. The queue is held by the calling thread from its first call
// on until ReleaseBatchedLookups or the thread's end.
void LookUpSizesAt(std::span<SizeLookup> lookups);
void ReleaseBatchedLookups();

// Tests compare both ways: false makes every lookup one FileSizeAndStampAt.
void SetBatchedLookupsForTesting(bool enabled);

}  // namespace dopplix
