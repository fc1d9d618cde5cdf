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

# dpkg-dev and file: cpack -G DEB computes the package's dependencies with them.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libxxhash-dev liburing-dev qt6-base-dev qt6-translations-l10n libglib2.0-dev fonts-dejavu-core dpkg-dev file)
# lintian and appstream: scripts/check_install.sh checks the package and its metainfo with them.
TEST_PACKAGES=(libgtest-dev libgmock-dev desktop-file-utils groff-base lintian appstream)
# scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
