// Comparison of MP3 files by their audio data alone, between the ID3v2 and ID3v1 tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_context.h"

namespace dopplix {

struct Mp3Layout {
    bool readable = false;       // false: could not be opened or read
    std::int64_t headerLength = 0;
    std::int64_t trailerLength = 0;
    std::int64_t audioLength = 0;  // may be negative when the tags claim more than the file holds
};

Mp3Layout ExamineMp3(const std::string& path);

// Replaces the comparators when the run compares MP3 audio: empties the result list, writes the
// header and the blocks, and replaces the access-denied list by the files it could not read.
void Mp3AudioComparator(RunContext& ctx, std::vector<std::string>& fileList);

}  // namespace dopplix
