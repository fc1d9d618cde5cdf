// An INI file read and written by the Windows profile-file rules, held in memory between load and save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dopplix {

// The file is kept as its lines, so that a save changes only the sections and keys written and
// leaves comments, blank lines and unknown sections as they were.
class IniFile {
public:
    IniFile() = default;

    // Reads the file; a missing file gives an empty document. Returns false (and leaves the
    // document empty) when the file exists but cannot be read or is no regular file (a FIFO is
    // never waited on); `errnoValue` then says why (EINVAL: no regular file).
    bool load(const std::string& path, int* errnoValue = nullptr);

    // Section names in file order, as written in the file (duplicates included).
    std::vector<std::string> sectionNames() const;
    bool hasSection(std::string_view section) const;
    // Key names of the section in file order (duplicates included); lines without "=" and
    // comment lines are not keys.
    std::vector<std::string> keyNames(std::string_view section) const;

    // Key names and values of the section in file order, values read as by readString but
    // each line's own (a duplicate key keeps its own value here).
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // The value with blanks around it and one pair of enclosing double quotes removed; the
    // fallback when the section or key is missing. A duplicate key: the first one counts.
    std::string readString(std::string_view section, std::string_view key, const std::string& fallback) const;
    // A flag: an integer (decimal, or hexadecimal after "$" or "0x") that is non-zero for on;
    // a missing key or a value that is no integer gives the default.
    bool readFlag(std::string_view section, std::string_view key, bool defaultValue) const;

    // Replaces the key's value (the first key of that name), adds the key at the end of the
    // section, or appends the section with the key at the end of the file.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name, its header and all its lines.
    void eraseSection(std::string_view section);

    // The whole document as file text: LF line ends unless the loaded file used CR LF.
    std::string text() const;

    // Writes the document to `path` atomically (temporary file in the same folder, fsync, rename),
    // so a failure leaves the previous file as it was. On failure sets `error` to a message
    // naming the file.
    bool save(const std::string& path, std::string& error) const;

private:
    std::vector<std::string> lines_;  // without line ends
    bool crlf_ = false;
};

// An integer in the profile-file reader's sense: optional sign, then decimal digits or "$"/"0x"
// and hexadecimal digits, within 32 bits; nothing else in the text.
std::optional<long long> ParseProfileInteger(std::string_view text);

// ASCII case-insensitive equality, as the profile-file functions compare section and key names.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The message shown when the settings file cannot be written.
std::string IniWriteErrorMessage(const std::string& path);

}  // namespace dopplix
