// Replacing a file's contents so that a crash or a full disk leaves either the old file or the
// new one, never a truncated one.
#pragma once

#include <string>
#include <string_view>

namespace dopplix {

// Writes `data` to a temporary file beside `path`, syncs it and renames it over `path`. Through a
// symbolic link the link's target is replaced; a replaced file keeps its permissions, a new one
// gets those of any new file. On failure `error` holds the system's reason and the old file is
// untouched.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error);

}  // namespace dopplix
