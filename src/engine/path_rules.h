// Rules about paths that the lists of every layer share: overlap, identity, line breaks, existence.
#pragma once

#include <string>
#include <string_view>

namespace dopplix {

// Two paths overlap when one lies inside the other (or they are equal): with a "/" appended to
// each that lacks one, one is a prefix of the other. Bytes are compared exactly: Linux names
// are case-sensitive, so /a/B and /a/b are different folders.
bool PathsOverlap(std::string_view a, std::string_view b);

// Whether two paths name the same file or folder for the program's purposes (exact bytes).
bool SamePath(std::string_view a, std::string_view b);

// A path the line-based lists cannot hold: a line feed or carriage return would split it into
// two lines of the result list, the settings file or a result list file, and a later delete
// could act on what looks like another path. Such paths are refused where they enter.
bool HasLineBreak(std::string_view path);

// A path written so that every byte shows and none breaks the line: in the quoting of bash,
// $'...', with a line feed as \n, a carriage return as \r, other control bytes as \xHH and a
// backslash or quote escaped. Pasted into a shell it names the same file.
std::string ShellQuotedPath(std::string_view path);

// Existence on the byte path, following links. A path holding a NUL byte names nothing.
bool IsExistingDirectory(const std::string& path);
bool IsExistingFile(const std::string& path);

}  // namespace dopplix
