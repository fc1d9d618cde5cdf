#!/usr/bin/env bash
# Installs what is missing, builds Dopplix (release) and starts it on the given directories.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cd "$root"
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset release --target dopplix-cli -j2 >/dev/null
exec "$root/build/release/dopplix-cli" "$@"
