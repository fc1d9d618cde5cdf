#!/usr/bin/env bash
# Times dopplix-cli against Debian's duplicate finders on the same warm corpora and prints a table.
#
#   bench/run.sh [--quick] [--work DIR] [--seed N] [--no-peers] [--no-window]
#
# DOPPLIX_CLI names the binary (default build/release/dopplix-cli, built when missing).
# WINDOW_BENCH names the window's benchmark (default build/release/tests/window_run_bench, built
# when missing); it times a search in the main window against the engine alone.
# TINY_TARGET_S is the wall-time limit for name/size mode over the tiny corpus (default 10).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
WORK="$HERE/work"
QUICK=0
SEED=20240601
PEERS=1
WINDOW=1
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) QUICK=1 ;;
        --work) WORK=$2; shift ;;
        --seed) SEED=$2; shift ;;
        --no-peers) PEERS=0 ;;
        --no-window) WINDOW=0 ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done
WORK=$(mkdir -p "$WORK" && cd "$WORK" && pwd)
TINY_TARGET_S=${TINY_TARGET_S:-10}
DOPPLIX_CLI=${DOPPLIX_CLI:-$ROOT/build/release/dopplix-cli}
WINDOW_BENCH=${WINDOW_BENCH:-$ROOT/build/release/tests/window_run_bench}

TMP=$(mktemp -d /tmp/dopplix-bench.XXXXXX)
trap 'rm -rf "$TMP"' EXIT

# --- tools -------------------------------------------------------------------
need=()
[ -x /usr/bin/time ] || need+=(time)
if [ "$PEERS" = 1 ]; then
    for t in jdupes fdupes rdfind rmlint; do command -v "$t" >/dev/null || need+=("$t"); done
fi
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then echo "missing ${need[*]}; run as root to install" >&2; exit 1; fi
    echo "installing ${need[*]}" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >&2
fi
if [ ! -x "$DOPPLIX_CLI" ]; then
    if [ "$DOPPLIX_CLI" != "$ROOT/build/release/dopplix-cli" ]; then
        echo "DOPPLIX_CLI=$DOPPLIX_CLI does not exist" >&2; exit 1
    fi
    echo "building dopplix-cli" >&2
    (cd "$ROOT" && cmake --preset release >&2 && cmake --build --preset release --target dopplix-cli -j2 >&2)
fi

if [ "$WINDOW" = 1 ] && [ ! -x "$WINDOW_BENCH" ]; then
    if [ "$WINDOW_BENCH" = "$ROOT/build/release/tests/window_run_bench" ]; then
        echo "building window_run_bench" >&2
        (cd "$ROOT" && cmake --preset release >&2 && cmake --build --preset release --target window_run_bench -j2 >&2) ||
            echo "window_run_bench could not be built: no window rows" >&2
    fi
    [ -x "$WINDOW_BENCH" ] || WINDOW=0
fi

# A private copy, so a rebuild of the tree's binary during the run cannot break or change it.
cp "$DOPPLIX_CLI" "$TMP/dopplix-cli"
DOPPLIX_CLI="$TMP/dopplix-cli"
if [ "$WINDOW" = 1 ]; then
    cp "$WINDOW_BENCH" "$TMP/window_run_bench"
    WINDOW_BENCH="$TMP/window_run_bench"
fi

# --- corpora -----------------------------------------------------------------
qflag=(); [ "$QUICK" = 1 ] && qflag=(--quick)
python3 "$HERE/make_corpus.py" "$WORK" --seed "$SEED" "${qflag[@]}"
BASE="$WORK/$([ "$QUICK" = 1 ] && echo quick || echo full)"
sync   # fresh corpora leave dirty pages; tools that fsync (rmlint) would pay for them

RESULTS="$TMP/results.tsv"
: > "$RESULTS"

warm() {
    echo "warming $1" >&2
    find "$1" -type f -print0 | xargs -0 -r cat > /dev/null
}

# measure CORPUS MODE TOOL REPS CMD...: best wall time and highest peak RSS over REPS runs.
measure() {
    local corpus=$1 mode=$2 tool=$3 reps=$4; shift 4
    local best="" rss=0 cpu=0 ok=1 i line e m u s
    for ((i = 1; i <= reps; i++)); do
        if ! (cd "$TMP" && /usr/bin/time -f "%e %M %U %S" -o "$TMP/time" "$@" > /dev/null 2> "$TMP/err"); then
            echo "  $tool failed on $corpus: $(tail -3 "$TMP/err")" >&2
            ok=0
            continue
        fi
        line=$(tail -1 "$TMP/time")
        read -r e m u s <<< "$line"
        if [ -z "$best" ] || awk "BEGIN{exit !($e < $best)}"; then
            best=$e; cpu=$(awk "BEGIN{printf \"%.2f\", $u + $s}")
        fi
        [ "$m" -gt "$rss" ] && rss=$m
    done
    [ -n "$best" ] || best=0
    echo "  $corpus $mode $tool: ${best}s $((rss / 1024)) MiB" >&2
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$corpus" "$mode" "$tool" "$best" "$rss" "$cpu" "$ok" >> "$RESULTS"
}

content_runs() {
    local corpus=$1 dir=${2:-$BASE/$1}
    warm "$dir"
    # Each tool's first run is untimed, so every timed run sees the same warm cache.
    "$DOPPLIX_CLI" -q "$dir" > /dev/null 2>&1 || true
    measure "$corpus" content dopplix 3 "$DOPPLIX_CLI" -q "$dir"
    [ "$PEERS" = 1 ] || return 0
    # Empty files are not duplicates for any of these: jdupes skips them unless -z,
    # fdupes with -n, rdfind by default (-ignoreempty true), rmlint with -T df (no emptyfiles).
    measure "$corpus" content jdupes 3 jdupes -r -q "$dir"
    measure "$corpus" content fdupes 3 fdupes -r -q -n "$dir"
    measure "$corpus" content rdfind 3 rdfind -dryrun true -outputname "$TMP/rdfind.txt" "$dir"
    measure "$corpus" content rmlint 3 rmlint -T df -o "fdupes:$TMP/rmlint.txt" "$dir"
}

# A folder with two small files shows each program's fixed start-up memory (runtime libraries).
mkdir "$TMP/two" && echo x > "$TMP/two/x" && echo yy > "$TMP/two/y"
content_runs two "$TMP/two"
content_runs mixed
content_runs onesize

warm "$BASE/tiny"
measure tiny name dopplix 1 "$DOPPLIX_CLI" -q -n "$BASE/tiny"
measure tiny size dopplix 1 "$DOPPLIX_CLI" -q -s "$BASE/tiny"

# --- the main window against the engine alone, in one process ------------------
# window_run_bench prints "window/engine: wall 1.040x (+0.080 s), cpu ..." and
# "event handling: N timer ticks, longest gap G ms ..."; one TSV row each.
WINDOW_RESULTS="$TMP/window.tsv"
: > "$WINDOW_RESULTS"
window_run() {
    local corpus=$1 mode=$2 rounds=$3 out
    echo "window run: $corpus $mode" >&2
    if ! out=$(cd "$TMP" && QT_QPA_PLATFORM=offscreen "$WINDOW_BENCH" "$BASE/$corpus" "$mode" "$rounds" 2> "$TMP/err"); then
        echo "  window_run_bench failed on $corpus $mode: $(tail -3 "$TMP/err") $(echo "$out" | grep '^results')" >&2
        return 0
    fi
    awk -v c="$corpus" -v m="$mode" '
        /^engine run/ { for (i = 1; i <= NF; i++) if ($i == "s,") { e = $(i - 1); break } }
        /^window run/ { for (i = 1; i <= NF; i++) if ($i == "s,") { w = $(i - 1); break } }
        /^event handling:/ { for (i = 1; i <= NF; i++) if ($i == "gap") { g = $(i + 1); break } }
        END { if (e != "" && w != "") printf "%s\t%s\t%s\t%s\t%s\n", c, m, e, w, g }' <<< "$out" >> "$WINDOW_RESULTS"
    echo "$out" | grep -E '^(window/engine|event handling)' | sed 's/^/  /' >&2
}
if [ "$WINDOW" = 1 ]; then
    warm "$BASE/mixed"
    window_run mixed content 3
    window_run tiny name 1
    window_run tiny size 1
fi

# --- correctness: dopplix's groups against jdupes' on mixed -----------------
CHECK="skipped (no peers)"
if [ "$PEERS" = 1 ]; then
    "$DOPPLIX_CLI" -q "$BASE/mixed" > "$TMP/dopplix.out" 2> /dev/null || true
    jdupes -r -q "$BASE/mixed" > "$TMP/jdupes.out"
    CHECK=$(python3 - "$TMP/dopplix.out" "$TMP/jdupes.out" <<'EOF'
import os, sys

def groups(path, header):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if header:
        if not lines or lines[0] != "Folgende Dateien sind identisch:".encode():
            return None
        lines = lines[1:]
    out, cur = set(), []
    for line in lines + [b""]:
        if line:
            cur.append(os.path.normpath(line))
        elif cur:
            out.add(frozenset(cur))
            cur = []
    return out

ours, theirs = groups(sys.argv[1], True), groups(sys.argv[2], False)
if ours is None:
    print("FAIL: dopplix output lacks the header line")
elif ours == theirs:
    print("OK (%d groups, %d files)" % (len(ours), sum(map(len, ours))))
else:
    print("FAIL: %d groups only in dopplix, %d only in jdupes (of %d / %d)"
          % (len(ours - theirs), len(theirs - ours), len(ours), len(theirs)))
EOF
)
fi

# --- table -------------------------------------------------------------------
python3 - "$RESULTS" "$TINY_TARGET_S" "$CHECK" "$([ "$QUICK" = 1 ] && echo quick || echo full)" "$WINDOW_RESULTS" <<'EOF'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
tiny_target, check, size = float(sys.argv[2]), sys.argv[3], sys.argv[4]
window_rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[5]) if l.strip()]
rows = [dict(corpus=c, mode=m, tool=t, wall=float(w), rss=int(r) / 1024, cpu=float(u), ok=o == "1")
        for c, m, t, w, r, u, o in rows]

def peers(c, m):
    return [r for r in rows if r["corpus"] == c and r["mode"] == m and r["tool"] != "dopplix" and r["ok"]]

print()
print("Dopplix benchmark (%s corpora; best of 3 wall time, 1 run on tiny; peak RSS)" % size)
hdr = "%-8s %-8s %-8s %9s %9s %10s %10s %10s" % ("corpus", "mode", "tool", "wall s", "cpu s",
                                                 "RSS MiB", "t/fastest", "m/lowest")
print(hdr)
print("-" * len(hdr))
for r in rows:
    ps = peers(r["corpus"], r["mode"])
    tr = mr = "-"
    if ps:
        fastest = min(p["wall"] for p in ps)
        lowest = min(p["rss"] for p in ps)
        tr = "%.2fx" % (r["wall"] / fastest) if fastest > 0 else "-"
        mr = "%.2fx" % (r["rss"] / lowest)
    print("%-8s %-8s %-8s %9.2f %9.2f %10.1f %10s %10s%s" % (
        r["corpus"], r["mode"], r["tool"], r["wall"], r["cpu"], r["rss"], tr, mr,
        "" if r["ok"] else "  (exit status non-zero)"))

print("(corpus 'two' is a folder with two small files: the fixed start-up cost of each program)")
if window_rows:
    print()
    print("Main window (window_run_bench: the same search in the window and through the engine alone, "
          "taking turns in one process; best wall time of each side)")
    whdr = "%-8s %-8s %10s %10s %8s %9s %8s" % ("corpus", "mode", "engine s", "window s", "ratio", "extra s", "gap ms")
    print(whdr)
    print("-" * len(whdr))
    for c, m, e, w, g in window_rows:
        e, w = float(e), float(w)
        print("%-8s %-8s %10.2f %10.2f %7.2fx %+9.2f %8s" % (c, m, e, w, w / max(e, 1e-9), w - e, g or "-"))
print()
print("Targets:")
def ours(c, m):
    return next((r for r in rows if r["corpus"] == c and r["mode"] == m and r["tool"] == "dopplix"), None)

def verdict(ok, run=None):
    if run is not None and not run["ok"]:
        return "FAILED (a run exited non-zero)"
    return "met" if ok else "MISSED"

for c, limit in (("mixed", 1.0), ("onesize", 2.0)):
    d, ps = ours(c, "content"), peers(c, "content")
    if not d or not ps:
        continue
    f = min(ps, key=lambda p: p["wall"])
    lo = min(ps, key=lambda p: p["rss"])
    tr, mr = d["wall"] / max(f["wall"], 1e-9), d["rss"] / lo["rss"]
    print("  %-8s content wall <= %.0fx fastest peer (%s %.2fs): %.2fs = %.2fx  %s"
          % (c, limit, f["tool"], f["wall"], d["wall"], tr, verdict(tr <= limit, d)))
    extra = ""
    base = {r["tool"]: r["rss"] for r in rows if r["corpus"] == "two"}
    if "dopplix" in base and lo["tool"] in base and lo["rss"] > base[lo["tool"]]:
        extra = " (above start-up: %.1f vs %.1f MiB = %.2fx)" % (
            d["rss"] - base["dopplix"], lo["rss"] - base[lo["tool"]],
            (d["rss"] - base["dopplix"]) / (lo["rss"] - base[lo["tool"]]))
    print("  %-8s content peak RSS <= 1.5x lowest peer (%s %.1f MiB): %.1f MiB = %.2fx  %s%s"
          % (c, lo["tool"], lo["rss"], d["rss"], mr, verdict(mr <= 1.5, d), extra))
for m in ("name", "size"):
    d = ours("tiny", m)
    if d:
        print("  tiny     %-7s wall <= %.0fs: %.2fs  %s"
              % (m, tiny_target, d["wall"], verdict(d["wall"] <= tiny_target, d)))
print("  mixed    groups equal to jdupes' (non-empty files): %s" % check)
for c, m, e, w, g in window_rows:
    e, w = float(e), float(w)
    if c == "mixed":
        print("  mixed    content window <= 1.15x engine alone: %.2fs vs %.2fs = %.2fx  %s"
              % (w, e, w / max(e, 1e-9), verdict(w <= 1.15 * e)))
    if g:
        print("  %-8s %-7s window's longest pause in event handling <= 100 ms: %s ms  %s"
              % (c, m, g, verdict(int(g) <= 100)))
EOF
