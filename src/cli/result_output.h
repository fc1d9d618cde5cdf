// How dopplix-cli prints the blocks of a run as they are found: as the result list (the display
// format), as one JSON document, or as NUL-terminated paths for xargs -0.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/duplicate_block.h"
#include "engine/search_settings.h"

namespace dopplix {

enum class OutputFormat { Plain, Json, Null };

class ResultOutput {
public:
    using Write = std::function<void(std::string_view)>;
    virtual ~ResultOutput() = default;
    // Before the run: what a reader needs before the first block.
    virtual void begin() {}
    // A block the run has just listed, in the order of the list, whole.
    virtual void add(const DuplicateBlock& block) = 0;
    // After the run, whatever its end: `complete` when it ran to its end. Once only.
    virtual void finish(bool /*complete*/) {}
    // Whether it writes what the run saw of each member (its size), which costs the run a look
    // at every listed file; paths alone cost nothing.
    virtual bool needsFacts() const { return false; }
};

// The result list as the window shows it: the header, then each block after a blank line.
std::unique_ptr<ResultOutput> MakePlainOutput(ResultOutput::Write write);

// Each member's path ended by a NUL byte, each block ended by one more; no header.
std::unique_ptr<ResultOutput> MakeNullOutput(ResultOutput::Write write);
// Paths each ended by a NUL byte, written as the NUL output writes blocks.
void WriteNulTerminated(const std::vector<std::string>& paths, const ResultOutput::Write& write);

// What the JSON output says of every block of a run.
struct JsonBlockFacts {
    std::vector<std::string> criteria;  // "name", "size", "content", "crc32", "mp3_audio"
    bool comparedByteByByte = false;    // every member's whole content compared with the others'
};
JsonBlockFacts BlockFactsOf(const SearchSettings& settings, bool mp3AudioOnly);

// {"blocks":[ one object per line ],"complete":true|false}; see the manual page. Members' sizes
// are those the run saw as it listed the block; null for a member it no longer found then.
std::unique_ptr<ResultOutput> MakeJsonOutput(ResultOutput::Write write, JsonBlockFacts facts);

// A path as JSON members: "path" with every byte that is not part of valid UTF-8 replaced by
// U+FFFD, and then, only for such a path, "path_bytes" with its exact bytes in base64.
void AppendJsonPath(std::string& out, std::string_view path);
std::string Base64(std::string_view bytes);

// The JSON and NUL outputs write with SIGINT held back, so that a program ended at once by a
// second Ctrl+C stops between two blocks, never inside a path. This is the text that then closes
// a JSON document begun but not finished; nullptr when there is none. Async-signal-safe.
const char* UnfinishedJsonTail();

}  // namespace dopplix
