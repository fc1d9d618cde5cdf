// Writing and reading result list files: the layout, the index line and the atomic write.
#include "engine/result_list_file.h"

#include <climits>

#include "engine/result_list.h"

namespace dopplix {

std::string IndexLine(const std::vector<std::string>& directories, const std::vector<std::string>& newFilesDirectories,
                      const std::vector<std::string>& runDirectories, const std::string& criteriaCode) {
    std::string line;
    for (const auto& run : runDirectories) {
        for (std::size_t j = 0; j < directories.size(); ++j)
            if (directories[j] == run) line.append("(").append(std::to_string(j)).append(")");
        for (std::size_t k = 0; k < newFilesDirectories.size(); ++k)
            if (newFilesDirectories[k] == run) line.append("(ND").append(std::to_string(k)).append(")");
    }
    return line.append(" (VT").append(criteriaCode).append(")");
}

namespace {

// Every line before the result part, the empty line that ends the index part included.
std::vector<std::string> HeadLines(const ListFileContent& c) {
    std::vector<std::string> lines;
    lines.reserve(c.directories.size() + c.newFilesDirectories.size() + 10);
    lines.emplace_back(kListFileBanner);
    lines.emplace_back(92, '*');
    lines.emplace_back(kDirectoriesOpen);
    lines.insert(lines.end(), c.directories.begin(), c.directories.end());
    lines.emplace_back(kDirectoriesClose);
    lines.emplace_back(kNewFilesOpen);
    lines.insert(lines.end(), c.newFilesDirectories.begin(), c.newFilesDirectories.end());
    lines.emplace_back(kNewFilesClose);
    if (!c.referenceFolders.empty()) {
        lines.emplace_back(kReferencesOpen);
        lines.insert(lines.end(), c.referenceFolders.begin(), c.referenceFolders.end());
        lines.emplace_back(kReferencesClose);
    }
    lines.emplace_back(kIndexOpen);
    lines.push_back(IndexLine(c.directories, c.newFilesDirectories, c.runDirectories, c.criteriaCode));
    lines.emplace_back(kIndexClose);
    lines.emplace_back();
    return lines;
}

}  // namespace

std::vector<std::string> ListFileLines(const ListFileContent& c) {
    std::vector<std::string> lines = HeadLines(c);
    lines.insert(lines.end(), c.resultLines.begin(), c.resultLines.end());
    return lines;
}

// Joined without a copy of the result lines: an export of a million lines holds them already.
std::string ListFileText(const ListFileContent& content) {
    const std::vector<std::string> head = HeadLines(content);
    std::size_t size = 0;
    for (const auto& line : head) size += line.size() + 2;
    for (const auto& line : content.resultLines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto* part : {&head, &content.resultLines})
        for (const auto& line : *part) {
            text += line;
            text += "\r\n";
        }
    return text;
}

bool WriteResultListFile(const std::string& path, const ListFileContent& content, std::string& error,
                         NonRegularTarget nonRegular) {
    return WriteFileAtomically(path, ListFileText(content), error, nonRegular);
}

std::vector<std::string> SplitListFileLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<std::vector<std::string>> ReadListFileLines(const std::string& path, std::string& error) {
    const auto text = ReadRegularFile(path, error);
    if (!text) return std::nullopt;
    return SplitListFileLines(*text);
}

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A decimal integer of the 32-bit range with an optional sign; nothing otherwise.
std::optional<long long> ParseNumber(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) n = -n;
    if (n > INT_MAX || n < INT_MIN) return std::nullopt;
    return n;
}

CriteriaEntry CriteriaFrom(const std::optional<long long>& n) {
    CriteriaEntry e;
    e.compareBinary = false;
    if (n) {
        for (char c : std::to_string(*n)) {
            if (c == '1') e.compareName = true;
            if (c == '2') e.compareSize = true;
            if (c == '3') e.compareBinary = true;
            if (c == '5') e.compareChecksum = true;
        }
    }
    if (e.compareBinary && e.compareChecksum) e.compareChecksum = false;
    if (!e.compareName && !e.compareSize && !e.compareBinary && !e.compareChecksum) {
        e = CriteriaEntry{};
        e.restoredDefault = true;
    }
    return e;
}

// A position named again changes nothing: the entry is checked and listed once, so a line that
// repeats one mark a million times costs no more than the distinct entries.
void CheckEntry(const std::optional<long long>& n, const std::vector<std::string>& list, std::vector<bool>& checked,
                std::vector<std::string>& runDirectories) {
    if (!n || *n < 0 || *n >= static_cast<long long>(list.size())) return;
    if (checked[static_cast<std::size_t>(*n)]) return;
    checked[static_cast<std::size_t>(*n)] = true;
    runDirectories.push_back(list[static_cast<std::size_t>(*n)]);
}

// Only the last criteria entry decides the criteria, and an unreadable one is reported, so an
// entry seen before moves to the end instead of being added again: there are at most as many
// entries as distinct criteria, the last one stays last and each error is told once.
void AddCriteria(std::vector<CriteriaEntry>& criteria, const CriteriaEntry& entry) {
    std::erase(criteria, entry);
    criteria.push_back(entry);
}

bool IsResultHeader(const std::string& line) { return line == kSearchResultHeader || line == kReverseModeHeader; }

}  // namespace

void ParseIndexLine(std::string_view text, ParsedListFile& file) {
    while (text.find('(') != std::string_view::npos) {
        text = Trimmed(text);
        if (text.empty() || text.front() != '(') return;
        text.remove_prefix(1);
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos) return;
        enum { Directory, NewFiles, Criteria } kind = Directory;
        std::size_t numberStart = 0;
        if (text.starts_with("ND")) {
            kind = NewFiles;
            numberStart = 2;
        } else if (text.starts_with("VT")) {
            kind = Criteria;
            numberStart = 2;
        }
        const auto n = ParseNumber(text.substr(numberStart, close - numberStart));
        if (kind == Directory) CheckEntry(n, file.directories, file.directoryChecked, file.runDirectories);
        if (kind == NewFiles) CheckEntry(n, file.newFilesDirectories, file.newFilesChecked, file.runDirectories);
        if (kind == Criteria) AddCriteria(file.criteria, CriteriaFrom(n));
        text.remove_prefix(close + 1);
    }
}

std::optional<ParsedListFile> ParseListFile(const std::vector<std::string>& lines,
                                            const std::function<bool(const std::string&)>& isDirectory) {
    if (lines.size() < 5 || !lines[0].starts_with("Dopplix")) return std::nullopt;
    ParsedListFile file;
    bool inDirectories = false, inNewFiles = false, inIndex = false, inReferences = false, resultStarted = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == kDirectoriesOpen) inDirectories = true;
        if (line == kDirectoriesClose) inDirectories = false;
        if (inDirectories && line != kSingleFileListLine && isDirectory(line)) {
            file.directories.push_back(line);
            file.directoryChecked.push_back(false);
        }
        if (line == kNewFilesOpen) inNewFiles = true;
        if (line == kNewFilesClose) inNewFiles = false;
        if (inNewFiles && isDirectory(line)) {
            file.newFilesDirectories.push_back(line);
            file.newFilesChecked.push_back(false);
        }
        // Only before the result part: a result line never opens the section.
        if (!resultStarted && line == kReferencesOpen) {
            inReferences = true;
        } else if (line == kReferencesClose || resultStarted) {
            inReferences = false;
        } else if (inReferences && !line.empty()) {
            file.referenceFolders.push_back(line);
        }
        if (line == kIndexOpen) inIndex = true;
        if (line == kIndexClose) inIndex = false;
        if (inIndex && line.starts_with('(')) ParseIndexLine(line, file);
        if (!resultStarted && IsResultHeader(line) && i + 1 < lines.size() && lines[i + 1].empty())
            resultStarted = true;
        if (resultStarted) file.resultLines.push_back(line);
    }
    return file;
}

}  // namespace dopplix
