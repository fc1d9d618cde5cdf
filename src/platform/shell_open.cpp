// Opening files and folders with the desktop's default handler through GIO, on the byte path.
#include "platform/shell_open.h"

#include <gio/gio.h>

#include <filesystem>

namespace dopplix {

namespace {

class GioShellOpen : public ShellOpen {
public:
    bool open(const std::string& path) override {
        // g_filename_to_uri wants an absolute name; it escapes every byte, so any name survives.
        std::string absolute = path;
        if (absolute.empty()) return false;
        if (absolute.front() != '/') {
            std::error_code ec;
            absolute = (std::filesystem::current_path(ec) / path).string();
        }
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
        if (!uri) {
            g_clear_error(&error);
            return false;
        }
        const gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
        g_clear_error(&error);
        g_free(uri);
        return ok;
    }
};

ShellOpen* installed = nullptr;

}  // namespace

ShellOpen& CurrentShellOpen() {
    static GioShellOpen real;
    return installed ? *installed : real;
}

void SetShellOpen(ShellOpen* fake) { installed = fake; }

}  // namespace dopplix
