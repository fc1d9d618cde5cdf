#!/usr/bin/env bash
# Checks the installation without a desktop: the desktop entry and the manual page are valid,
# the Debian package builds from a release build, holds the expected files with computed
# dependencies, and the dopplix-cli it installs runs a search from its installed path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

desktop-file-validate data/dopplix.desktop
man_warnings="$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z data/dopplix-cli.1 2>&1)"
[ -z "$man_warnings" ] || fail "data/dopplix-cli.1: $man_warnings"

# The release tree of scripts/run.sh, without tests; installing builds only what it installs.
cmake --preset release -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build --preset release --target dopplix dopplix-cli -j2 >/dev/null
(cd build/release && cpack -G DEB -B "$tmp/package" >/dev/null)
debs=("$tmp"/package/dopplix_*.deb)
[ -f "${debs[0]}" ] || fail "no package built"
deb="${debs[0]}"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/contents"
expected=(/usr/bin/dopplix /usr/bin/dopplix-cli /usr/share/applications/dopplix.desktop
          /usr/share/man/man1/dopplix-cli.1 /usr/share/icons/hicolor/scalable/apps/dopplix.svg)
for size in 16 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/dopplix.png")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" "$tmp/contents" || fail "$path missing from $(basename "$deb")"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libxxhash0 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The installed front end finds a pair of equal files.
dpkg-deb -x "$deb" "$tmp/root"
desktop-file-validate "$tmp/root/usr/share/applications/dopplix.desktop"
mkdir -p "$tmp/data/a" "$tmp/data/b"
printf 'same content\n' >"$tmp/data/a/one.txt"
printf 'same content\n' >"$tmp/data/b/two.txt"
printf 'other content\n' >"$tmp/data/b/three.txt"
"$tmp/root/usr/bin/dopplix-cli" -q "$tmp/data" >"$tmp/out" 2>"$tmp/err" || fail "dopplix-cli failed: $(cat "$tmp/err")"
# The order inside a block follows the directory listing, so the block is compared sorted.
printf 'Folgende Dateien sind identisch:\n\n%s\n%s\n' "$tmp/data/a/one.txt" "$tmp/data/b/two.txt" >"$tmp/want"
{ head -n 2 "$tmp/out"; tail -n +3 "$tmp/out" | LC_ALL=C sort; } >"$tmp/got"
diff -u "$tmp/want" "$tmp/got" || fail "installed dopplix-cli printed an unexpected result"
echo "check_install: $(basename "$deb") ok" >&2
