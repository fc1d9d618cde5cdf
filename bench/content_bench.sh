#!/usr/bin/env bash
# Content mode (`dopplix-cli -q DIR`) side by side: two dopplix-cli binaries and jdupes (rdfind on
# onesize), warm cache best of N, and cold cache (page cache dropped before each run; needs root).
# Prints wall seconds and peak RSS per run, and checks that both binaries print the same list.
#
#   bench/content_bench.sh OLD_BINARY NEW_BINARY [CORPUS_ROOT] [--warm N] [--cold N]
#
# CORPUS_ROOT holds mixed/ and onesize/ as bench/make_corpus.py makes them (default bench/work/full).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
OLD=${1:?old binary}
NEW=${2:?new binary}
shift 2
ROOT="$HERE/work/full"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then ROOT=$1; shift; fi
WARM=3
COLD=0
while [ $# -gt 0 ]; do
    case "$1" in
        --warm) WARM=$2; shift ;;
        --cold) COLD=$2; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

TMP=$(mktemp -d /tmp/content-bench.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
cp "$OLD" "$TMP/old"
cp "$NEW" "$TMP/new"

drop() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# run LABEL CMD...: one timed run, "LABEL wall rss" on stdout.
run() {
    local label=$1; shift
    (cd "$TMP" && /usr/bin/time -f "%e %M" -o "$TMP/time" "$@" > "$TMP/out.$label" 2> /dev/null) || true
    # A command that fails puts a line of its own before the figures.
    read -r wall rss < <(tail -n 1 "$TMP/time")
    printf '%-22s %7.2f s %8d KB\n' "$label" "$wall" "$rss"
}

for corpus in mixed onesize; do
    dir="$ROOT/$corpus"
    [ -d "$dir" ] || { echo "no corpus $dir" >&2; continue; }
    peer=(jdupes -r -q "$dir")
    peername=jdupes
    if [ "$corpus" = onesize ]; then peer=(rdfind -dryrun true -outputname "$TMP/rdfind.txt" "$dir"); peername=rdfind; fi
    echo "== $corpus, warm (best of $WARM)"
    find "$dir" -type f -print0 | xargs -0 -r cat > /dev/null
    for ((i = 1; i <= WARM; i++)); do
        run "old" "$TMP/old" -q "$dir"
        run "new" "$TMP/new" -q "$dir"
        if command -v "${peer[0]}" > /dev/null; then run "$peername" "${peer[@]}"; fi
    done | sort -k1,1 -k2,2n | awk '!seen[$1]++'
    grep -v '^Zeit' "$TMP/out.old" > "$TMP/a" || true
    grep -v '^Zeit' "$TMP/out.new" > "$TMP/b" || true
    cmp -s "$TMP/a" "$TMP/b" && echo "lists: identical" || echo "lists: DIFFER"
    if [ "$COLD" -gt 0 ]; then
        echo "== $corpus, cold ($COLD runs each)"
        for ((i = 1; i <= COLD; i++)); do
            drop; run "old cold" "$TMP/old" -q "$dir"
            drop; run "new cold" "$TMP/new" -q "$dir"
            if command -v "${peer[0]}" > /dev/null; then drop; run "$peername cold" "${peer[@]}"; fi
        done
    fi
done
