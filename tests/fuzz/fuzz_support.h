// What the fuzz targets share: a folder for inputs that a reader takes as a file, and the check
// that stops a run when a reader breaks a promise it makes about its output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace dopplix::fuzz {

// One folder for the whole run (below TMPDIR), removed when the fuzzer exits normally.
inline const test_support::TempDir& Folder() {
    static const test_support::TempDir folder;
    return folder;
}

inline std::string WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    return Folder().write(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

// An abort is what libFuzzer records as a crash, with the input saved beside it.
inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

}  // namespace dopplix::fuzz
