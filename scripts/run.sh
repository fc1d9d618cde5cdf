#!/usr/bin/env bash
# Installs what is missing, builds Dopplix (release) and starts the window. Without a desktop
# (no DISPLAY or WAYLAND_DISPLAY) the window runs inside a virtual X server (Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cd "$root"
# Tests off: GoogleTest is installed by scripts/test.sh only.
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset release --target dopplix dopplix-cli -j2 >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    ensure_packages xvfb xauth
    echo "No desktop found: Dopplix runs in a virtual X server (stop it with Ctrl+C)." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/release/dopplix"
fi
exec "$root/build/release/dopplix"
