// Opening a file with its program, or a folder in the file manager, through the desktop's
// default handler. Tests install a fake that records the paths.
#pragma once

#include <string>

namespace dopplix {

class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // True when a handler was started.
    virtual bool open(const std::string& path) = 0;
};

ShellOpen& CurrentShellOpen();
void SetShellOpen(ShellOpen* fake);  // nullptr restores the desktop's handler

}  // namespace dopplix
