# Installs the Debian packages given as arguments that are not installed yet (as root).
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    fi
}

# dpkg-dev and file: cpack -G DEB computes the package's dependencies with them. gettext:
# msgfmt compiles dopplix-cli's message catalogs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libxxhash-dev liburing-dev qt6-base-dev qt6-translations-l10n libglib2.0-dev fonts-dejavu-core dpkg-dev file gettext)
# lintian and appstream: scripts/check_install.sh checks the package and its metainfo with them.
# locales: the German locale of the tests of dopplix-cli's languages (see ensure_german_locale);
# jq and zsh: the tests of its JSON output and of its zsh completion. btrfs-progs: a small Btrfs
# image on a loop device, where the replacement of copies by clones is tested (skipped, with the
# reason, where the machine refuses loop devices). strace: holds a link run at the moment its
# temporary clone exists, so that the test can end it from outside just then.
TEST_PACKAGES=(libgtest-dev libgmock-dev desktop-file-utils groff-base lintian appstream locales jq zsh btrfs-progs strace python3 universal-ctags)
# scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# Generates the locale de_DE.UTF-8 unless it is there (as root; Debian generates none by itself):
# the tests run dopplix-cli with LANG=de_DE.UTF-8 as a German user has it.
ensure_german_locale() {
    if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
        echo "Generating the locale de_DE.UTF-8" >&2
        localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
}
