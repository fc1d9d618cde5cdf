// Records what would have been opened with the desktop's handler, and opens nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/shell_open.h"

namespace dopplix::test_support {

class FakeShellOpen : public ShellOpen {
public:
    std::vector<std::string> opened;
    bool open(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
};

}  // namespace dopplix::test_support
