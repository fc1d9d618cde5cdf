// A temporary folder for a test's files, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace dopplix::test_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string at(std::string_view relative) const;
    // Writes a file (creating its parent folders) and returns its full path.
    std::string write(std::string_view relative, std::string_view content) const;
    std::string mkdir(std::string_view relative) const;

private:
    std::string path_;
};

// A file's whole content, byte for byte; empty when it cannot be read.
std::string ReadAll(const std::string& path);

}  // namespace dopplix::test_support
