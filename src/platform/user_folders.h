// Folders of the user's desktop session that the program offers as starting points.
#pragma once

#include <string>

namespace dopplix {

// The user's documents folder as the desktop names it (XDG_DOCUMENTS_DIR in user-dirs.dirs,
// ~/Documents where that is not set), when it exists; else the home folder. A byte path.
std::string DocumentsFolder();

}  // namespace dopplix
