// The three ways dopplix-cli prints its blocks.
#include "cli/result_output.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdint>

namespace dopplix {

namespace {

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
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_;
};

// 0: no JSON document open; 1: open, no block yet; 2: open, with blocks.
volatile std::sig_atomic_t gJsonState = 0;

std::string MemberPath(const ResultList& results, std::size_t i) {
    std::string path(results.lineFolder(i));
    path += results.lineName(i);
    return path;
}

class PlainOutput final : public ResultOutput {
public:
    explicit PlainOutput(Write write) : write_(std::move(write)) {}
    void add(const ResultList& results, std::size_t from, std::size_t to) override {
        std::string out;
        for (std::size_t i = from; i < to; ++i) {
            out += results.lineFolder(i);
            out += results.lineName(i);
            out += '\n';
            if (out.size() > kChunk) {
                write_(out);
                out.clear();
            }
        }
        write_(out);
    }

private:
    Write write_;
};

// Walks the blocks among the lines [from, to): `member` for each path, `blockEnd` after each
// block's last one. Line 0 is the header.
template <typename Member, typename BlockEnd>
void ForEachBlock(const ResultList& results, std::size_t from, std::size_t to, Member member, BlockEnd blockEnd) {
    bool inBlock = false;
    for (std::size_t i = from == 0 ? 1 : from; i < to; ++i) {
        if (results.lineEmpty(i)) {
            if (inBlock) blockEnd();
            inBlock = false;
            continue;
        }
        member(i);
        inBlock = true;
    }
    if (inBlock) blockEnd();
}

class NullOutput final : public ResultOutput {
public:
    explicit NullOutput(Write write) : write_(std::move(write)) {}
    void add(const ResultList& results, std::size_t from, std::size_t to) override {
        std::string out;
        ForEachBlock(
            results, from, to,
            [&](std::size_t i) {
                out += results.lineFolder(i);
                out += results.lineName(i);
                out += '\0';
            },
            [&] {
                out += '\0';
                // Cut between blocks only: an interrupted program leaves no half block behind.
                if (out.size() > kChunk) flush(out);
            });
        flush(out);
    }

private:
    void flush(std::string& out) {
        if (out.empty()) return;
        SignalHold hold;
        write_(out);
        out.clear();
    }
    Write write_;
};

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

class JsonOutput final : public ResultOutput {
public:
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

    void begin() override {
        SignalHold hold;
        write_("{\"blocks\":[");
        gJsonState = 1;
    }

    void add(const ResultList& results, std::size_t from, std::size_t to) override {
        std::string out;
        bool firstMember = true;
        ForEachBlock(
            results, from, to,
            [&](std::size_t i) {
                if (firstMember) {
                    out += anyBlock_ ? ",\n" : "\n";
                    out += blockHead_;
                    anyBlock_ = true;
                } else {
                    out += ',';
                }
                firstMember = false;
                appendMember(out, MemberPath(results, i));
            },
            [&] {
                out += "]}";
                firstMember = true;
                if (out.size() > kChunk) flush(out);
            });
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
    static void appendMember(std::string& out, const std::string& path) {
        out += "{";
        AppendJsonPath(out, path);
        out += ",\"size\":";
        // The size as the file has it now; it may have gone since it was compared.
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out += std::to_string(st.st_size);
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
    const unsigned char b = byte(0);
    if (b < 0x80) return 1;
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b == 0xE0) n = 3, low = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC) n = 3;
    else if (b == 0xED) n = 3, high = 0x9F;  // no UTF-16 surrogates
    else if (b >= 0xEE && b <= 0xEF) n = 3;
    else if (b == 0xF0) n = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) n = 4;
    else if (b == 0xF4) n = 4, high = 0x8F;  // nothing beyond U+10FFFF
    else return 0;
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
    if (mp3AudioOnly) {
        facts.criteria = {"mp3_audio"};
        return facts;
    }
    if (settings.compareName) facts.criteria.emplace_back("name");
    if (settings.compareSize) facts.criteria.emplace_back("size");
    if (settings.compareBinary) facts.criteria.emplace_back("content");
    if (settings.compareChecksum) facts.criteria.emplace_back("crc32");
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
        out += Base64(path);
        out += '"';
    }
}

std::string Base64(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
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
    switch (gJsonState) {
        case 1: return "],\"complete\":false}\n";
        case 2: return "\n],\"complete\":false}\n";
        default: return nullptr;
    }
}

}  // namespace dopplix
