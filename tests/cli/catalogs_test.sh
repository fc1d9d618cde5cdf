#!/usr/bin/env bash
# Every message that dopplix-cli marks for translation has its translation in each po/LANG.po,
# and no catalog holds a message the program no longer has. Run by ctest with the source folder.
set -euo pipefail
root="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
xgettext --language=C++ --from-code=UTF-8 -k --keyword=Tr --keyword=TrN:1,2 --add-comments \
    -o "$tmp/dopplix.pot" "$root"/src/cli/*.cpp
status=0
for po in "$root"/po/*.po; do
    msgcmp "$po" "$tmp/dopplix.pot" || status=1
    msgmerge --quiet --no-fuzzy-matching -o "$tmp/merged.po" "$po" "$tmp/dopplix.pot"
    if grep -q '^#~ msgid' "$tmp/merged.po"; then
        echo "$po holds messages the program no longer has:" >&2
        grep -A1 '^#~ msgid' "$tmp/merged.po" >&2
        status=1
    fi
done
exit "$status"
