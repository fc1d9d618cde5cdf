// The three ways dopplix-cli prints its blocks.
#include "cli/result_output.h"

#include <csignal>
#include <cstdint>

#include "engine/result_list.h"

namespace dopplix {

namespace {

// Turns duplicate blocks into plain, NUL-separated or JSON text and hands it to a write callback
// given by the caller. An output is used as begin, add for each block, then finish; only the JSON
// output needs the outer two, to open and close its document. It keeps gJsonState in step with
// what was written, so that UnfinishedJsonTail can pick the matching close. Plain blocks and path
// lists are passed on early once the buffer exceeds this size, 1048576 bytes.
constexpr std::size_t kChunk = 1u << 20;

// SIGINT waits while a piece of output is written and its state noted.
class SignalHold {
public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    // Puts the earlier mask back instead of unblocking SIGINT, so a caller that already held it
    // keeps it held. A SIGINT that arrived meanwhile is delivered here, after the write and the
    // state change.
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_;
};

// 0: no JSON document open; 1: open, no block yet; 2: open, with blocks.
volatile std::sig_atomic_t gJsonState = 0;

// A member the run no longer found when it listed the block keeps only its path and role: no file
// that can be looked at has no links and no change time.
bool LookedAt(const BlockFile& file) { return file.linkCount != 0 || file.changed != FileTime{}; }

class PlainOutput final : public ResultOutput {
public:
    explicit PlainOutput(Write write) : write_(std::move(write)) {}
    // The header before the first block only: a run without duplicates prints nothing.
    void add(const DuplicateBlock& block) override {
        std::string out;
        if (!headerWritten_) {
            out += kSearchResultHeader;
            out += '\n';
            headerWritten_ = true;
        }
        out += '\n';
        for (const BlockFile& file : block.members) {
            out += file.path;
            out += '\n';
            // Tested after a whole path and its newline, so a piece may exceed the limit by one
            // entry but never splits a path.
            if (out.size() > kChunk) {
                write_(out);
                out.clear();
            }
        }
        write_(out);
    }

private:
    Write write_;
    bool headerWritten_ = false;
};

class NullOutput final : public ResultOutput {
public:
    explicit NullOutput(Write write) : write_(std::move(write)) {}
    // A block goes out in one piece: an interrupted program leaves no half block behind.
    void add(const DuplicateBlock& block) override {
        std::string out;
        for (const BlockFile& file : block.members) {
            out += file.path;
            out += '\0';
        }
        // The extra NUL reads as an empty path and marks the block's end: members a and b give a,
        // NUL, b, NUL, NUL.
        out += '\0';
        SignalHold hold;
        write_(out);
    }

private:
    Write write_;
};

// Nothing is escaped, so the text must hold no quote, backslash or control character. The fixed
// criteria names meet this; paths go through AppendJsonPath.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

class JsonOutput final : public ResultOutput {
public:
    // Criteria and comparison kind are the same for every block of a run, so this opening part is
    // built once and copied by add.
    JsonOutput(Write write, JsonBlockFacts facts) : write_(std::move(write)) {
        blockHead_ = "{\"criteria\":[";
        for (std::size_t k = 0; k < facts.criteria.size(); ++k) {
            if (k) blockHead_ += ',';
            AppendQuoted(blockHead_, facts.criteria[k]);
        }
        blockHead_ += "],\"compared_byte_by_byte\":";
        blockHead_ += facts.comparedByteByByte ? "true" : "false";
        blockHead_ += ",\"files\":[";
    }

    bool needsFacts() const override { return true; }

    void begin() override {
        SignalHold hold;
        write_("{\"blocks\":[");
        // Set under the same hold as the write: a SIGINT between the two would find an opened
        // document with state 0, and no closing text.
        gJsonState = 1;
    }

    void add(const DuplicateBlock& block) override {
        // The separator goes before a block because add cannot know whether another follows. Two
        // blocks give one newline, the first block, a comma and newline, then the second; finish
        // adds the last newline.
        std::string out = anyBlock_ ? ",\n" : "\n";
        out += blockHead_;
        for (std::size_t k = 0; k < block.members.size(); ++k) {
            if (k) out += ',';
            appendMember(out, block.members[k]);
        }
        out += "]}";
        // Must precede flush, which reads it to move the state from 1 to 2.
        anyBlock_ = true;
        flush(out);
    }

    void finish(bool complete) override {
        if (finished_) return;
        finished_ = true;
        std::string tail = anyBlock_ ? "\n]" : "]";
        tail += complete ? ",\"complete\":true}\n" : ",\"complete\":false}\n";
        SignalHold hold;
        write_(tail);
        gJsonState = 0;
    }

private:
    static void appendMember(std::string& out, const BlockFile& file) {
        out += "{";
        AppendJsonPath(out, file.path);
        out += ",\"size\":";
        // Null keeps an unknown size apart from a real empty file, which has links and so prints
        // 0.
        if (LookedAt(file)) out += std::to_string(file.size);
        else out += "null";
        out += '}';
    }

    void flush(std::string& out) {
        if (out.empty()) return;
        SignalHold hold;
        write_(out);
        if (anyBlock_) gJsonState = 2;
        out.clear();
    }

    Write write_;
    std::string blockHead_;
    bool anyBlock_ = false;
    bool finished_ = false;
};

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Reads the first byte unchecked, so the view must not be empty.
    const unsigned char b = byte(0);
    if (b < 0x80) return 1;
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 are left out because they could only encode ASCII in two bytes. The narrowed
    // second-byte ranges below refuse other overlong forms: E0 80 AF fails since 80 is under A0.
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b == 0xE0) n = 3, low = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC) n = 3;
    else if (b == 0xED) n = 3, high = 0x9F;  // no UTF-16 surrogates
    else if (b >= 0xEE && b <= 0xEF) n = 3;
    else if (b == 0xF0) n = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) n = 4;
    else if (b == 0xF4) n = 4, high = 0x8F;  // nothing beyond U+10FFFF
    else return 0;
    // The length test comes first, so a sequence cut off at the end of the text is refused without
    // reading past it.
    if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::unique_ptr<ResultOutput> MakePlainOutput(ResultOutput::Write write) {
    return std::make_unique<PlainOutput>(std::move(write));
}

std::unique_ptr<ResultOutput> MakeNullOutput(ResultOutput::Write write) {
    return std::make_unique<NullOutput>(std::move(write));
}

void WriteNulTerminated(const std::vector<std::string>& paths, const ResultOutput::Write& write) {
    std::string out;
    for (const auto& path : paths) {
        out += path;
        out += '\0';
        if (out.size() > kChunk) {
            // The hold ends with this piece, so a waiting SIGINT can act between pieces, after a
            // complete path.
            SignalHold hold;
            write(out);
            out.clear();
        }
    }
    SignalHold hold;
    write(out);
}

std::unique_ptr<ResultOutput> MakeJsonOutput(ResultOutput::Write write, JsonBlockFacts facts) {
    return std::make_unique<JsonOutput>(std::move(write), std::move(facts));
}

JsonBlockFacts BlockFactsOf(const SearchSettings& settings, bool mp3AudioOnly) {
    JsonBlockFacts facts;
    // Audio-only comparison overrides the other settings: they are not listed, and
    // comparedByteByByte keeps its default of false.
    if (mp3AudioOnly) {
        facts.criteria = {"mp3_audio"};
        return facts;
    }
    if (settings.compareName) facts.criteria.emplace_back("name");
    if (settings.compareSize) facts.criteria.emplace_back("size");
    if (settings.compareBinary) facts.criteria.emplace_back("content");
    if (settings.compareChecksum) facts.criteria.emplace_back("crc32");
    // The flag follows the comparator really selected, not compareBinary alone.
    const ComparatorKind kind = SelectComparator(settings, mp3AudioOnly);
    facts.comparedByteByByte = kind == ComparatorKind::Content || kind == ComparatorKind::NameContent;
    return facts;
}

void AppendJsonPath(std::string& out, std::string_view path) {
    static const char kHex[] = "0123456789abcdef";
    out += "\"path\":\"";
    bool exact = true;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t n = Utf8SequenceLength(path.substr(i));
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            exact = false;
            // Moves on by one byte, so each bad byte gets its own U+FFFD: a, FF, FE, b becomes a,
            // two replacements, b.
            ++i;
            continue;
        }
        const char c = path[i];
        if (n > 1) {
            out.append(path.substr(i, n));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
        i += n;
    }
    out += '"';
    if (!exact) {
        out += ",\"path_bytes\":\"";
        // Encodes the whole path, not just the bad bytes, so a reader can use it in place of the
        // lossy text.
        out += Base64(path);
        out += '"';
    }
}

std::string Base64(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three, four characters each: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and cut into four 6-bit indexes. "Hi" gives
        // 0x486900, indexes 18, 6 and 36, and one pad: "SGk=".
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

const char* UnfinishedJsonTail() {
    // Each text equals what finish(false) would write in that state, so the two must change
    // together. Only a flag is read and literals returned, with no allocation.
    switch (gJsonState) {
        case 1: return "],\"complete\":false}\n";
        case 2: return "\n],\"complete\":false}\n";
        default: return nullptr;
    }
}

}  // namespace dopplix
