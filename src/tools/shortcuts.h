// The program's own launcher entries: a freedesktop .desktop file named after the executable, in
// the desktop folder and in the applications folder the desktop's menu reads.
#pragma once

#include <functional>
#include <string>

namespace dopplix {

// What the launcher passes on the command line; the program accepts it and does nothing with it.
inline constexpr const char* kShortcutArguments = "-parameter";

// The executable's file name with ".desktop" in place of any extension: "/opt/x/dopplix" gives
// "dopplix.desktop". No other name is recognised as our entry.
std::string ShortcutFileName(const std::string& executable);
// `folder`/ShortcutFileName(executable); empty when the folder is unknown (empty).
std::string ShortcutPath(const std::string& folder, const std::string& executable);
// Whether an entry of that name is in the folder (any kind, a dangling link included).
bool ShortcutExists(const std::string& folder, const std::string& executable);
// The file's text: the packaged menu entry's (names, comments and keywords with their German
// forms, categories, icon), with Exec starting this executable with the arguments and Path its
// folder.
std::string DesktopEntryText(const std::string& executable, const std::string& arguments);

// The desktop services the entries need. `remove` takes an entry away (the window hands it to the
// trash, so an entry the user made by hand can still be had back); `markTrusted` lets the desktop
// start the entry without asking, where it keeps such a mark. Either may be left unset.
struct ShortcutServices {
    std::function<void(const std::string& path)> remove;
    std::function<void(const std::string& path)> markTrusted;
};

// Brings the folder to the wanted state and returns whether the entry was there before. Not
// wanted: the entry goes (a missing entry, a folder in its place or a failure is silent). Wanted:
// a missing entry is created (the folder too, if need be) with mode 755; an entry that is there
// is never rewritten, whatever it holds. An unknown (empty) folder is left alone.
bool SetShortcut(const std::string& folder, bool wanted, const std::string& executable,
                 const std::string& arguments, const ShortcutServices& services);

}  // namespace dopplix
