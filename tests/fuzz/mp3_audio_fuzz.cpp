// Fuzz target: the MP3 tag lengths read from a file, and the audio comparison over the file and
// a copy of its audio under another ID3v2 tag, which must form one block with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/mp3_audio.h"
#include "engine/result_list.h"
#include "engine/run_context.h"
#include "fuzz_support.h"

namespace {

using namespace dopplix;
using fuzz::Require;

class QuietHost : public RunHost {
public:
    bool ask(const RunQuestion&) override { return false; }
    void tell(const RunNotice&) override {}
};

// An ID3v2.4 tag of 20 bytes.
std::string Id3v2Tag() {
    std::string tag("ID3\x04\x00\x00\x00\x00\x00\x14", 10);
    return tag + std::string(20, 'T');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::WriteInput("a.mp3", data, size);
    const Mp3Layout layout = ExamineMp3(file);
    Require(layout.readable, "a regular file can be examined");
    Require(layout.headerLength >= 0 && (layout.trailerLength == 0 || layout.trailerLength == 128) &&
                layout.headerLength + layout.trailerLength + layout.audioLength == static_cast<std::int64_t>(size),
            "header, audio and trailer add up to the file");
    if (layout.audioLength < 0) return 0;

    const std::string audio(reinterpret_cast<const char*>(data) + layout.headerLength,
                            static_cast<std::size_t>(layout.audioLength));
    const std::string retagged = Id3v2Tag() + audio;
    // Audio that begins like a footer or ends like an ID3v1 tag would read as one in the copy.
    if (audio.starts_with("3DI") || (retagged.size() >= 128 && retagged.compare(retagged.size() - 128, 3, "TAG") == 0))
        return 0;
    const std::string copy = fuzz::Folder().write("b.mp3", retagged);

    QuietHost host;
    SearchSettings settings;
    ResultList results;
    RunFlags flags;
    RunContext ctx(host, settings, results, flags);
    ctx.contentWorkers = 1;
    std::vector<std::string> files{file, copy};
    Mp3AudioComparator(ctx, files);
    Require(results.lines() == std::vector<std::string>{std::string(kSearchResultHeader), "", copy, file},
            "the same audio under other tags forms one block");
    return 0;
}
