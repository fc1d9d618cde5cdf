#!/usr/bin/env bash
# Installs what is missing (and generates the German locale that the tests of dopplix-cli's
# messages use), builds Dopplix with AddressSanitizer and UBSan, and runs every test;
# then runs each fuzz target briefly, builds the Debian package and checks what it installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
ensure_german_locale
cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan -j2
ctest --preset asan -j2
bash "$root/scripts/fuzz.sh"
bash "$root/scripts/check_install.sh"
