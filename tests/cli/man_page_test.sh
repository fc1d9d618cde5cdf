#!/usr/bin/env bash
# The manual pages read the same on a terminal that shows ASCII only (man in the C locale): a
# character the page gives by its code and that such a terminal has no stand-in for would vanish
# from the sentence. Run by ctest with the source folder.
set -euo pipefail
root="$1"
status=0
for page in "$root"/data/dopplix.1 "$root"/data/dopplix-cli.1; do
    lost="$(preconv -e UTF-8 "$page" | LC_ALL=C groff -man -Tascii -ww -z 2>&1 |
        grep "special character 'u[0-9A-F]" || true)"
    if [ -n "$lost" ]; then
        echo "$page shows nothing in ASCII for:" >&2
        echo "$lost" >&2
        status=1
    fi
done
exit "$status"
