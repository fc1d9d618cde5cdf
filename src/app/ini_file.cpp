// The INI reader and writer behind the settings file: Windows profile-file rules on raw bytes.
#include "app/ini_file.h"

#include "engine/file_writing.h"

#include <cerrno>

namespace dopplix {

namespace {

// Holds an INI file as a list of raw lines and interprets them afresh on every access. Loading
// splits the bytes into lines, Parse sorts each one into header, entry or other, and the readers
// walk the list until they have left the first section with the wanted name. Writing replaces or
// inserts single lines in memory, and nothing reaches the disk until save joins them again through
// text. Since no index is kept beside the lines, there is nothing to bring up to date after a
// change.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

enum class LineKind { Other, Header, Entry };

// The views point into the parsed line, so a result must not be used after that line is changed,
// moved or destroyed.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key name
    std::string_view value;  // raw value, trimmed, quotes still on
};

ParsedLine Parse(std::string_view line) {
    ParsedLine p;
    std::string_view t = Trim(line);
    // Only a leading semicolon makes a comment; one further along stays part of the key or value.
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        t.remove_prefix(1);
        const auto close = t.find(']');
        p.kind = LineKind::Header;
        // A header without "]" still counts and takes the rest of the line as its name; text after
        // a "]" is ignored.
        p.name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
        return p;
    }
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Entry;
    p.name = Trim(t.substr(0, eq));
    p.value = Trim(t.substr(eq + 1));
    return p;
}

std::string_view Unquote(std::string_view v) {
    // The size test keeps a lone quote from being taken for both ends. Trimming happened before,
    // so blanks inside the quotes survive.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Equal lengths are needed before the loop, which indexes both texts by the first one's size.
    // Bytes outside ASCII must match exactly, so "Ä" and "ä" differ.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::optional<long long> ParseProfileInteger(std::string_view text) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    unsigned long long magnitude = 0;
    if (!t.empty() && (t.front() == '$' || (t.size() >= 2 && t[0] == '0' && LowerAscii(t[1]) == 'x'))) {
        t.remove_prefix(t.front() == '$' ? 1 : 2);
        // A prefix with no digits behind it is no number.
        if (t.empty()) return std::nullopt;
        for (char c : t) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            magnitude = magnitude * 16 + static_cast<unsigned>(d);
            // Checking after every digit keeps the 64-bit accumulator from overflowing, however
            // long the text is.
            if (magnitude > 0xFFFFFFFFull) return std::nullopt;
        }
        // Eight hex digits may fill all 32 bits; they stand for a negative 32-bit number.
        long long value = magnitude > 0x7FFFFFFFull ? static_cast<long long>(magnitude) - 0x100000000ll
                                                    : static_cast<long long>(magnitude);
        // The sign is applied after the 32-bit reading: "$FFFFFFFF" is -1, so "-$FFFFFFFF" is 1.
        return negative ? -value : value;
    }
    if (t.empty()) return std::nullopt;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        // Lets 2147483648 through at first, because it is valid behind a minus sign; the test
        // after the loop refuses it without one.
        if (magnitude > 0x80000000ull) return std::nullopt;
    }
    if (!negative && magnitude > 0x7FFFFFFFull) return std::nullopt;
    return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

std::string IniWriteErrorMessage(const std::string& path) {
    return "Die Datei " + path + " konnte nicht geschrieben werden.";
}

bool IniFile::load(const std::string& path, int* errnoValue) {
    lines_.clear();
    crlf_ = false;
    if (errnoValue) *errnoValue = 0;
    std::string reason;
    int e = 0;
    const auto read = ReadRegularFile(path, reason, &e);
    if (!read) {
        if (errnoValue) *errnoValue = e;
        // A missing file counts as success, yet `errnoValue` still receives ENOENT, so a caller
        // can tell it from an empty file.
        return e == ENOENT;
    }
    const std::string& data = *read;

    const auto firstLf = data.find('\n');
    // The first line end decides for the whole document, so a file with mixed line ends is mostly
    // evened out on saving.
    crlf_ = firstLf != std::string::npos && firstLf > 0 && data[firstLf - 1] == '\r';
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::size_t stop = end;
        // The comparison with start keeps an empty line from looking at a byte before its own
        // beginning.
        if (stop > start && data[stop - 1] == '\r') --stop;
        lines_.emplace_back(data, start, stop - start);
        // Steps over the LF. A final LF therefore adds no empty line: "a\nb\n" and "a\nb" both
        // give two lines.
        start = end + 1;
    }
    return true;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        const ParsedLine p = Parse(line);
        if (p.kind == LineKind::Header) names.emplace_back(p.name);
    }
    return names;
}

bool IniFile::hasSection(std::string_view section) const {
    for (const auto& line : lines_) {
        const ParsedLine p = Parse(line);
        if (p.kind == LineKind::Header && EqualsIgnoringAsciiCase(p.name, section)) return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    bool inside = false;
    for (const auto& line : lines_) {
        const ParsedLine p = Parse(line);
        if (p.kind == LineKind::Header) {
            // Only the first section of a name counts, as for reading values.
            if (inside) break;
            inside = EqualsIgnoringAsciiCase(p.name, section);
        } else if (inside && p.kind == LineKind::Entry) {
            // Copies the texts out of the views, so the result stays valid when the document
            // changes later.
            entries.emplace_back(p.name, Unquote(p.value));
        }
    }
    return entries;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& entry : entries(section)) keys.push_back(std::move(entry.first));
    return keys;
}

std::string IniFile::readString(std::string_view section, std::string_view key, const std::string& fallback) const {
    bool inside = false;
    for (const auto& line : lines_) {
        const ParsedLine p = Parse(line);
        if (p.kind == LineKind::Header) {
            if (inside) break;
            inside = EqualsIgnoringAsciiCase(p.name, section);
        } else if (inside && p.kind == LineKind::Entry && EqualsIgnoringAsciiCase(p.name, key)) {
            // A key that is present with nothing after "=" returns the empty string, not the
            // fallback.
            return std::string(Unquote(p.value));
        }
    }
    return fallback;
}

bool IniFile::readFlag(std::string_view section, std::string_view key, bool defaultValue) const {
    // A value no integer could ever be, so that a missing key is told from a present one.
    static const std::string kMissing("\n");
    const std::string text = readString(section, key, kMissing);
    if (text == kMissing) return defaultValue;
    const auto value = ParseProfileInteger(text);
    // "2" and "-1" mean on and "0" means off; "yes" or an empty value gives the default.
    return value ? *value != 0 : defaultValue;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // The value is written as given, without added quotes. Reading trims blanks and removes one
    // pair of quotes, so a value with blanks at its ends must bring its own.
    std::string entry = std::string(key) + "=" + std::string(value);
    // The line count serves as "not found", as no header can have that index.
    std::size_t header = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine p = Parse(lines_[i]);
        if (p.kind == LineKind::Header && EqualsIgnoringAsciiCase(p.name, section)) {
            header = i;
            // Stops at the first section of the name, the same one that readString looks in.
            break;
        }
    }
    if (header == lines_.size()) {
        std::string headerLine;
        headerLine.reserve(section.size() + 2);
        headerLine.append("[").append(section).append("]");
        lines_.push_back(std::move(headerLine));
        lines_.push_back(std::move(entry));
        return;
    }
    std::size_t lastContent = header;  // new keys go after the section's last non-blank line
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        const ParsedLine p = Parse(lines_[i]);
        if (p.kind == LineKind::Header) break;
        if (p.kind == LineKind::Entry && EqualsIgnoringAsciiCase(p.name, key)) {
            // Replaces the whole line, so the key takes the caller's spelling and blanks around
            // the old "=" disappear.
            lines_[i] = std::move(entry);
            return;
        }
        // Comments count as content too. With "[A]", "x=1", a blank line and "[B]", a new key goes
        // to index 2, so the blank line still separates the sections.
        if (!Trim(lines_[i]).empty()) lastContent = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), std::move(entry));
}

void IniFile::eraseSection(std::string_view section) {
    std::vector<std::string> kept;
    kept.reserve(lines_.size());
    bool erasing = false;
    for (auto& line : lines_) {
        const ParsedLine p = Parse(line);
        // Decided anew at each header, so every section of that name goes, and lines before the
        // first header stay.
        if (p.kind == LineKind::Header) erasing = EqualsIgnoringAsciiCase(p.name, section);
        if (!erasing) kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
}

std::string IniFile::text() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        // Loading takes one CR before the LF as part of the line end, so a line that ends in a CR
        // of its own comes back whole only behind a CR LF.
        text += !line.empty() && line.back() == '\r' ? "\r\n" : eol;
    }
    return text;
}

bool IniFile::save(const std::string& path, std::string& error) const {
    std::string reason;
    // The detailed reason is dropped in favour of the general message; `error` is left untouched
    // on success.
    if (WriteFileAtomically(path, text(), reason)) return true;
    error = IniWriteErrorMessage(path);
    return false;
}

}  // namespace dopplix
