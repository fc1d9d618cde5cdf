#!/usr/bin/env bash
# Checks the installation without a desktop: the desktop entry, the manual pages and the
# software centres' metainfo are valid, the Debian package builds from a release build, holds the
# expected files with computed dependencies, passes lintian, and the dopplix-cli it installs runs
# a search from its installed path, in English and in German, and completes in bash.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

desktop-file-validate data/dopplix.desktop
for page in data/dopplix.1 data/dopplix-cli.1; do
    man_warnings="$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)"
    [ -z "$man_warnings" ] || fail "$page: $man_warnings"
done

# The release tree of scripts/run.sh, without tests; installing builds only what it installs.
cmake --preset release -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build --preset release --target dopplix dopplix-cli -j2 >/dev/null
(cd build/release && cpack -G DEB -B "$tmp/package" >/dev/null)
debs=("$tmp"/package/dopplix_*.deb)
[ -f "${debs[0]}" ] || fail "no package built"
deb="${debs[0]}"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/contents"
expected=(/usr/bin/dopplix /usr/bin/dopplix-cli /usr/share/applications/dopplix.desktop
          /usr/share/metainfo/dopplix.metainfo.xml
          /usr/share/man/man1/dopplix.1.gz /usr/share/man/man1/dopplix-cli.1.gz
          /usr/share/doc/dopplix/copyright /usr/share/doc/dopplix/changelog.gz
          /usr/share/icons/hicolor/scalable/apps/dopplix.svg
          /usr/share/locale/de/LC_MESSAGES/dopplix.mo
          /usr/share/bash-completion/completions/dopplix-cli /usr/share/zsh/vendor-completions/_dopplix-cli)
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

dpkg-deb -x "$deb" "$tmp/root"
desktop-file-validate "$tmp/root/usr/share/applications/dopplix.desktop"

# The changelog and the metainfo's newest release name the package's version.
version="$(dpkg-deb -f "$deb" Version)"
zcat "$tmp/root/usr/share/doc/dopplix/changelog.gz" >"$tmp/changelog"
changelog_version="$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)"
[ "$changelog_version" = "$version" ] || fail "changelog names $changelog_version, the package is $version"
metainfo="$tmp/root/usr/share/metainfo/dopplix.metainfo.xml"
release="$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
[ "$release" = "$version" ] || fail "metainfo's newest release is $release, the package is $version"
# So do dopplix-cli --version and the manual pages (the about box shows the same generated number).
cli_version="$("$tmp/root/usr/bin/dopplix-cli" --version)"
[ "$cli_version" = "dopplix-cli $version" ] || fail "dopplix-cli --version says \"$cli_version\", the package is $version"
for page in dopplix dopplix-cli; do
    zcat "$tmp/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"Dopplix $version\"" ||
        fail "$page.1 does not name Dopplix $version"
done
# Its id is the menu entry's name, which the Link-Manager's entry shares on purpose so that it
# replaces the packaged one in the user's menu (see data/dopplix.metainfo.xml); the validator
# would rather see an id in reverse-domain form, and that one finding is taken down to a note.
# validate-tree also finds the desktop entry and icon that the metainfo names.
appstream_args=(--no-net --override=cid-desktopapp-is-not-rdns=info)
appstreamcli validate "${appstream_args[@]}" "$metainfo" >"$tmp/appstream" 2>&1 &&
    appstreamcli validate-tree "${appstream_args[@]}" "$tmp/root" >>"$tmp/appstream" 2>&1 ||
    fail "appstreamcli: $(cat "$tmp/appstream")"

# Any lintian error or warning fails. What it still notes, at level I: a .comment section left by
# strip, and German words of the window's texts taken for misspellings.
lintian --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 || fail "lintian: $(grep -v 'root privileges' "$tmp/lintian")"

# The installed front end finds a pair of equal files.
mkdir -p "$tmp/data/a" "$tmp/data/b"
printf 'same content\n' >"$tmp/data/a/one.txt"
printf 'same content\n' >"$tmp/data/b/two.txt"
printf 'other content\n' >"$tmp/data/b/three.txt"
"$tmp/root/usr/bin/dopplix-cli" -q "$tmp/data" >"$tmp/out" 2>"$tmp/err" || fail "dopplix-cli failed: $(cat "$tmp/err")"
# The order inside a block follows the directory listing, so the block is compared sorted.
printf 'Folgende Dateien sind identisch:\n\n%s\n%s\n' "$tmp/data/a/one.txt" "$tmp/data/b/two.txt" >"$tmp/want"
{ head -n 2 "$tmp/out"; tail -n +3 "$tmp/out" | LC_ALL=C sort; } >"$tmp/got"
diff -u "$tmp/want" "$tmp/got" || fail "installed dopplix-cli printed an unexpected result"
# It finds its German catalog in the installed tree, and speaks English without one asked for.
LC_ALL= LANG=C.UTF-8 LANGUAGE=de "$tmp/root/usr/bin/dopplix-cli" "$tmp/data" 2>"$tmp/err" >/dev/null
grep -q '^3 Dateien durchsucht: 1 Gruppe von Duplikaten mit 2 Dateien' "$tmp/err" || fail "installed dopplix-cli is not German: $(cat "$tmp/err")"
LC_ALL=C LANGUAGE= "$tmp/root/usr/bin/dopplix-cli" "$tmp/data" 2>"$tmp/err" >/dev/null
grep -q '^3 files searched: 1 group of duplicates with 2 files' "$tmp/err" || fail "installed dopplix-cli is not English: $(cat "$tmp/err")"
# The installed bash completion completes an option.
completed="$(bash -c 'source "$1" && complete -p dopplix-cli && COMP_WORDS=(dopplix-cli --vers) COMP_CWORD=1 &&
    _dopplix_cli && echo "${COMPREPLY[*]}"' bash "$tmp/root/usr/share/bash-completion/completions/dopplix-cli")"
[ "$completed" = "complete -F _dopplix_cli dopplix-cli
--version" ] || fail "installed bash completion: $completed"
echo "check_install: $(basename "$deb") ok" >&2
