#!/usr/bin/env bash
# Installs what is missing (and generates the German locale that the tests of dopplix-cli's
# messages use), builds Dopplix with AddressSanitizer and UBSan, and runs every test; builds it
# without the window and runs the tests that need no Qt there; runs the
# threaded tests again under ThreadSanitizer; then runs each fuzz target briefly, builds the
# Debian package and checks what it installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
ensure_german_locale
cd "$root"
# No function over 80 lines, no class of the engine over 400.
python3 scripts/measure_code.py >/dev/null || python3 scripts/measure_code.py
cmake --preset asan >/dev/null
cmake --build --preset asan -j2
ctest --preset asan -j2
# Without the window: the logic that dopplix-cli ships builds, and every test that needs no Qt runs.
cmake --preset nogui >/dev/null
cmake --build --preset nogui -j2
ctest --preset nogui -j2
# The tests that run worker threads once more under ThreadSanitizer, in a build of their own (it
# cannot share one with AddressSanitizer). The oracle's 200 small generated trees are left to the
# run above: each fits in one range of the parallel loop, and under ThreadSanitizer they alone would
# take minutes.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j2
ctest --preset tsan -j2
bash "$root/scripts/fuzz.sh"
bash "$root/scripts/check_install.sh"
