// Launcher entries on byte paths: created only where no entry of the name is, never rewritten.
#include "tools/shortcuts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "desktop_entry_data.h"
#include "engine/file_writing.h"

namespace dopplix {

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A string value of a desktop entry: backslash and control characters escaped, so a path with a
// line break cannot add keys of its own.
std::string EscapeValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// One argument of Exec: quoted when it holds anything the launcher would split or expand, with
// the characters that stay special inside quotes escaped; '%' doubled as field codes require.
std::string ExecArgument(const std::string& argument) {
    static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`=%";
    bool quote = argument.empty();
    for (char c : argument)
        if (kReserved.find(c) != std::string::npos) quote = true;
    std::string out;
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    return quote ? "\"" + out + "\"" : out;
}

bool EntryThere(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates the entry only where no entry of the name is (O_EXCL, no links followed). A write that
// fails takes back the file it made, if its name still holds that file.
bool CreateEntry(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0) return false;
    struct stat made;
    const bool written = ::fstat(fd, &made) == 0 && WriteAll(fd, text) == 0 && ::fchmod(fd, 0755) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed) return true;
    struct stat now;
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        ::unlink(path.c_str());
    return false;
}

}  // namespace

std::string ShortcutFileName(const std::string& executable) {
    std::string name = BaseName(executable);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + ".desktop";
}

std::string ShortcutPath(const std::string& folder, const std::string& executable) {
    if (folder.empty()) return {};
    return (folder.back() == '/' ? folder : folder + "/") + ShortcutFileName(executable);
}

bool ShortcutExists(const std::string& folder, const std::string& executable) {
    const std::string path = ShortcutPath(folder, executable);
    return !path.empty() && EntryThere(path);
}

std::string DesktopEntryText(const std::string& executable, const std::string& arguments) {
    std::string exec = ExecArgument(executable);
    if (!arguments.empty()) exec.append(" ").append(ExecArgument(arguments));
    // The packaged entry's texts, line by line, so that an entry in the user's menu folder, which
    // hides the packaged one of the same name, says no less than it; only what starts the
    // program is this executable's. TryExec would hide a copy that is not on the PATH.
    std::string text;
    std::string_view rest = kPackagedDesktopEntry;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("Path=") || line.starts_with("TryExec=")) continue;
        if (!line.starts_with("Exec=")) {
            text.append(line).append("\n");
            continue;
        }
        text.append("Exec=").append(EscapeValue(exec)).append("\n");
        text.append("Path=").append(EscapeValue(DirName(executable))).append("\n");
    }
    return text;
}

bool SetShortcut(const std::string& folder, bool wanted, const std::string& executable,
                 const std::string& arguments, const ShortcutServices& services) {
    const std::string path = ShortcutPath(folder, executable);
    if (path.empty()) return false;
    struct stat st;
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    if (!wanted) {
        // Looked at again just before it goes: a folder of that name is not ours to take.
        if (existed && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && services.remove)
            services.remove(path);
        return existed;
    }
    if (existed) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (CreateEntry(path, DesktopEntryText(executable, arguments)) && services.markTrusted) services.markTrusted(path);
    return false;
}

}  // namespace dopplix
