#!/usr/bin/env bash
# Times dopplix-cli against Debian's duplicate finders (jdupes, fdupes, rdfind, rmlint) and the
# search in the main window against dopplix-cli, and prints one table and the targets.
#
#   bench/run.sh [--quick] [--work DIR] [--seed N] [--no-peers] [--no-cold]
#
# --work DIR uses (or makes) the corpora below DIR; corpora already there are never replaced.
# --no-cold skips the runs with the page cache dropped (they need root and a writable
# /proc/sys/vm/drop_caches, and slow down everything else on the machine for a moment).
# DOPPLIX_CLI and WINDOW_BENCH name the binaries (default build/release/dopplix-cli and
# build/release/tests/window_run_bench, which are brought up to date first).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
COMMAND="$(printf '%q ' bash "$0" "$@")"
COMMAND=${COMMAND% }
for v in DOPPLIX_CLI WINDOW_BENCH; do
    [ -z "${!v:-}" ] || COMMAND="$v=$(printf '%q' "${!v}") $COMMAND"
done
WORK="$HERE/work"
CORPUS_KEEP=()
QUICK=0
SEED=20240601
PEERS=1
COLD=1
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) QUICK=1 ;;
        --work) WORK=$2; CORPUS_KEEP=(--keep); shift ;;
        --seed) SEED=$2; shift ;;
        --no-peers) PEERS=0 ;;
        --no-cold) COLD=0 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done
WORK=$(mkdir -p "$WORK" && cd "$WORK" && pwd)
SIZE=$([ "$QUICK" = 1 ] && echo quick || echo full)
DEFAULT_CLI=$ROOT/build/release/dopplix-cli
DEFAULT_WINDOW=$ROOT/build/release/tests/window_run_bench
DOPPLIX_CLI=${DOPPLIX_CLI:-$DEFAULT_CLI}
WINDOW_BENCH=${WINDOW_BENCH:-$DEFAULT_WINDOW}
STARTED=$(date -u '+%Y-%m-%d %H:%M UTC')

TMP=$(mktemp -d /tmp/dopplix-bench.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
NOTES="$TMP/notes"   # lines printed under the table: rows skipped and why
: > "$NOTES"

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

# The tree's own binaries are rebuilt (a no-op when current), so a stale one is never timed.
if [ "$DOPPLIX_CLI" = "$DEFAULT_CLI" ] || [ "$WINDOW_BENCH" = "$DEFAULT_WINDOW" ]; then
    if [ ! -f "$ROOT/build/release/build.ninja" ]; then
        echo "configuring the release build" >&2
        if ! (cd "$ROOT" && cmake --preset release >&2); then
            # Without Qt only the command-line program can be built.
            echo "configure failed; trying again without the desktop program" >&2
            (cd "$ROOT" && cmake --preset release -DDOPPLIX_GUI=OFF >&2)
        fi
    fi
fi
if [ "$DOPPLIX_CLI" = "$DEFAULT_CLI" ]; then
    echo "building dopplix-cli" >&2
    (cd "$ROOT" && cmake --build --preset release --target dopplix-cli -j2 >&2)
fi
[ -x "$DOPPLIX_CLI" ] || { echo "DOPPLIX_CLI=$DOPPLIX_CLI does not exist" >&2; exit 1; }
if [ "$WINDOW_BENCH" = "$DEFAULT_WINDOW" ]; then
    echo "building window_run_bench" >&2
    # scripts/run.sh and the package check configure this build without the tests; the bench
    # needs one of them.
    (cd "$ROOT" && { grep -q '^BUILD_TESTING:BOOL=ON' build/release/CMakeCache.txt ||
                     cmake --preset release -DBUILD_TESTING=ON >&2; } &&
        cmake --build --preset release --target window_run_bench -j2 >&2) ||
        echo "window row skipped: window_run_bench could not be built (no Qt, or tests off in build/release)" >> "$NOTES"
fi
if [ ! -x "$WINDOW_BENCH" ] && ! grep -q '^window row' "$NOTES"; then
    echo "window row skipped: $WINDOW_BENCH does not exist" >> "$NOTES"
fi

# Private copies, so a rebuild of the tree's binaries during the run cannot break or change them.
cp "$DOPPLIX_CLI" "$TMP/dopplix-cli"
DOPPLIX_CLI="$TMP/dopplix-cli"
if [ -x "$WINDOW_BENCH" ]; then
    cp "$WINDOW_BENCH" "$TMP/window_run_bench"
    WINDOW_BENCH="$TMP/window_run_bench"
else
    WINDOW_BENCH=""
fi

# --- corpora -----------------------------------------------------------------
qflag=(); [ "$QUICK" = 1 ] && qflag=(--quick)
python3 "$HERE/make_corpus.py" "$WORK" --seed "$SEED" "${qflag[@]}" "${CORPUS_KEEP[@]}"
BASE="$WORK/$SIZE"
sync   # fresh corpora leave dirty pages; tools that fsync (rmlint) would pay for them

# --- what the report names at its top ---------------------------------------
{
    mem=$(awk '/^MemTotal:/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
    cpu=$(awk -F': *' '/^model name/ {print $2; exit}' /proc/cpuinfo)
    fs=$(df -P -T "$BASE" | awk 'NR == 2 {print $2}')
    echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $mem RAM, Linux $(uname -r), corpora on $fs"
    echo "date:    $STARTED"
    echo "command: $COMMAND"
    echo "commit:  $(git -C "$ROOT" describe --always --dirty 2> /dev/null || echo unknown)"
    if [ "$PEERS" = 1 ]; then
        echo "peers:   $(for t in jdupes fdupes rdfind rmlint; do
            printf '%s %s, ' "$t" "$(dpkg-query -W -f='${Version}' "$t" 2> /dev/null || echo '?')"; done |
            sed 's/, $//')"
    fi
} > "$TMP/header"

# One line per timed run: corpus, mode, tool, wall s, peak RSS KiB, CPU s, ok, output file.
RUNS="$TMP/runs.tsv"
: > "$RUNS"

warm() {
    echo "warming $1" >&2
    find "$1" -type f -print0 | xargs -0 -r cat > /dev/null
}

drop_caches() {
    sync
    echo 3 > /proc/sys/vm/drop_caches
}

# measure CORPUS MODE TOOL REPS CMD...: times REPS runs of CMD. For one call, BEFORE may name a
# command run before each (untimed), and KEEP=1 keeps each run's standard output for the report.
measure() {
    local corpus=$1 mode=$2 tool=$3 reps=$4; shift 4
    local i e m u s ok out
    for ((i = 1; i <= reps; i++)); do
        [ -z "${BEFORE:-}" ] || $BEFORE
        out=/dev/null
        [ "${KEEP:-0}" = 0 ] || out="$TMP/out.$corpus.$mode.$tool.$i"
        ok=1
        if ! (cd "$TMP" && /usr/bin/time -f "%e %M %U %S" -o "$TMP/time" "$@" > "$out" 2> "$TMP/err"); then
            echo "  $tool failed on $corpus: $(tail -3 "$TMP/err")" >&2
            ok=0
        fi
        read -r e m u s <<< "$(tail -1 "$TMP/time")"
        # A killed run leaves "Command terminated by signal" as its last line.
        [[ "$e $m $u $s" =~ ^[0-9.]+\ [0-9]+\ [0-9.]+\ [0-9.]+$ ]] || { e=0 m=0 u=0 s=0 ok=0; }
        echo "  $corpus $mode $tool run $i: ${e} s, $((m / 1024)) MiB" >&2
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$corpus" "$mode" "$tool" "$e" "$m" \
            "$(awk "BEGIN{printf \"%.2f\", $u + $s}")" "$ok" "$([ "$out" = /dev/null ] || echo "$out")" >> "$RUNS"
    done
}

# peer_runs CORPUS MODE DIR REPS
peer_runs() {
    local corpus=$1 mode=$2 dir=$3 reps=$4
    [ "$PEERS" = 1 ] || return 0
    # Empty files are not duplicates for any of these: jdupes skips them unless -z,
    # fdupes with -n, rdfind by default (-ignoreempty true), rmlint with -T df (no emptyfiles).
    measure "$corpus" "$mode" jdupes "$reps" jdupes -r -q "$dir"
    measure "$corpus" "$mode" fdupes "$reps" fdupes -r -q -n "$dir"
    measure "$corpus" "$mode" rdfind "$reps" rdfind -dryrun true -outputname "$TMP/rdfind.txt" "$dir"
    measure "$corpus" "$mode" rmlint "$reps" rmlint -T df -o "fdupes:$TMP/rmlint.txt" "$dir"
}

content_runs() {
    local corpus=$1 dir=${2:-$BASE/$1}
    warm "$dir"
    # Each tool's first run is untimed, so every timed run sees the same warm cache.
    "$DOPPLIX_CLI" -q "$dir" > /dev/null 2>&1 || true
    measure "$corpus" content dopplix 3 "$DOPPLIX_CLI" -q "$dir"
    peer_runs "$corpus" content "$dir" 3
}

# A folder with two small files shows each program's fixed start-up memory (runtime libraries).
mkdir "$TMP/two" && echo x > "$TMP/two/x" && echo yy > "$TMP/two/y"
content_runs two "$TMP/two"
content_runs mixed
if [ -n "$WINDOW_BENCH" ]; then
    QT_QPA_PLATFORM=offscreen KEEP=1 measure mixed content window 3 "$WINDOW_BENCH" "$BASE/mixed" content
fi
content_runs onesize

warm "$BASE/tiny"
measure tiny name dopplix 3 "$DOPPLIX_CLI" -q -n "$BASE/tiny"
measure tiny size dopplix 3 "$DOPPLIX_CLI" -q -s "$BASE/tiny"

# --- the memo of earlier comparisons ----------------------------------------
# Per corpus: the metadata floor (find stat'ing every file), a first run that writes the memo,
# re-runs over the unchanged corpus and after 1 % of its files changed (rewritten in place, a
# byte flipped, so size and name stay), and the time to read just those files.
MEMO="$TMP/memo"
forget_memo() { rm -f "$MEMO"; }
# change_files CORPUS: flips the first byte of every hundredth non-empty file (the same files every
# time, another byte value each time) and lists them in $TMP/changed.CORPUS.
change_files() {
    python3 - "$BASE/$1" "$TMP/changed.$1" <<'PY'
import os, sys
root, listing = sys.argv[1:3]
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
files = [f for f in files if os.path.getsize(f) > 0][::100]
with open(listing, "w") as out:
    for f in files:
        with open(f, "r+b") as h:
            b = h.read(1)
            h.seek(0)
            h.write(bytes([(b[0] + 1) % 256]))
        out.write(f + "\n")
PY
}
read_changed() { xargs -d '\n' -r cat < "$TMP/changed.$1" > /dev/null; }
memo_runs() {
    local corpus=$1 dir=$BASE/$1
    warm "$dir"
    measure "$corpus" floor find 3 find "$dir" -type f -printf '%s\n'
    # The run without the memo that the first run with it is held against, in the same state.
    KEEP=1 measure "$corpus" plain-before dopplix 3 "$DOPPLIX_CLI" -q "$dir"
    BEFORE=forget_memo KEEP=1 measure "$corpus" memo-1st dopplix 3 "$DOPPLIX_CLI" -q --memo-file "$MEMO" "$dir"
    KEEP=1 measure "$corpus" memo-same dopplix 3 "$DOPPLIX_CLI" -q --memo-file "$MEMO" "$dir"
    stat -c '%s' "$MEMO" > "$TMP/memo-bytes.$corpus"
    find "$dir" -type f | wc -l > "$TMP/files.$corpus"
    BEFORE="change_files $corpus" KEEP=1 measure "$corpus" memo-1% dopplix 3 "$DOPPLIX_CLI" -q --memo-file "$MEMO" "$dir"
    # The plain run over the corpus as the last changed run left it, for the comparison of outputs.
    KEEP=1 measure "$corpus" plain-after dopplix 1 "$DOPPLIX_CLI" -q "$dir"
    measure "$corpus" read-1% cat 3 bash -c "$(declare -f read_changed); TMP=$TMP read_changed $corpus"
}
content_runs photo
memo_runs mixed
memo_runs photo
memo_runs library

# --- replacing copies by hard links ----------------------------------------
# A copy of the mixed corpus on the corpora's file system: every copy replaced by a hard link to
# the first file of its block, with `du` before and after held against the copies' size; then the
# search over the linked corpus with -H (the names of one file as one) against the search without.
link_runs() {
    local dir=$WORK/linked
    rm -rf "$dir"
    cp -a "$BASE/mixed" "$dir"
    "$DOPPLIX_CLI" -q "$dir" > "$TMP/linked.blocks" 2> /dev/null || true
    # Every block member but the first is a copy: count them and their bytes.
    python3 - "$TMP/linked.blocks" > "$TMP/link.copies" <<'EOF'
import os, sys
files = apparent = allocated = 0
first = True
for line in open(sys.argv[1], "rb").read().split(b"\n")[1:]:
    if not line:
        first = True
    elif first:
        first = False
    else:
        st = os.lstat(line)
        files, apparent, allocated = files + 1, apparent + st.st_size, allocated + st.st_blocks * 512
print(files, apparent, allocated)
EOF
    du_bytes() { echo "$(du -s -B1 --apparent-size "$dir" | cut -f1) $(du -s -B1 "$dir" | cut -f1)"; }
    du_bytes > "$TMP/link.du-before"
    warm "$dir"
    measure linked link-hard dopplix 1 "$DOPPLIX_CLI" -q --link hard "$dir"
    tail -1 "$TMP/err" > "$TMP/link.summary"
    du_bytes > "$TMP/link.du-after"
    "$DOPPLIX_CLI" -q "$dir" > /dev/null 2>&1 || true
    measure linked content dopplix 3 "$DOPPLIX_CLI" -q "$dir"
    KEEP=1 measure linked content-H dopplix 3 "$DOPPLIX_CLI" -q -H "$dir"
    rm -rf "$dir"
}
link_runs

# Cold runs last: each drops the whole page cache, the corpora's included.
if [ "$COLD" = 0 ]; then
    echo "cold rows skipped: --no-cold" >> "$NOTES"
elif [ "$(id -u)" != 0 ]; then
    echo "cold rows skipped: dropping the page cache needs root" >> "$NOTES"
elif ! (drop_caches) 2> "$TMP/err"; then
    echo "cold rows skipped: writing /proc/sys/vm/drop_caches failed ($(tail -1 "$TMP/err" | sed 's/^.*: //'))" >> "$NOTES"
else
    BEFORE=drop_caches measure mixed cold dopplix 1 "$DOPPLIX_CLI" -q "$BASE/mixed"
    BEFORE=drop_caches peer_runs mixed cold "$BASE/mixed" 1
    for corpus in mixed photo library; do
        BEFORE=drop_caches measure "$corpus" floor-cold find 1 find "$BASE/$corpus" -type f -printf '%s\n'
        "$DOPPLIX_CLI" -q --memo-file "$MEMO" "$BASE/$corpus" > /dev/null 2>&1 || true
        BEFORE=drop_caches measure "$corpus" memo-same-cold dopplix 1 "$DOPPLIX_CLI" -q --memo-file "$MEMO" "$BASE/$corpus"
        change_cold() { change_files "$1"; drop_caches; }
        BEFORE="change_cold $corpus" measure "$corpus" memo-1%-cold dopplix 1 "$DOPPLIX_CLI" -q --memo-file "$MEMO" "$BASE/$corpus"
        BEFORE=drop_caches measure "$corpus" read-1%-cold cat 1 bash -c "$(declare -f read_changed); TMP=$TMP read_changed $corpus"
    done
    BEFORE=drop_caches peer_runs photo cold "$BASE/photo" 1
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
    print("MISSED: dopplix output lacks the header line")
elif ours == theirs:
    print("met (%d groups, %d files)" % (len(ours), sum(map(len, ours))))
else:
    print("MISSED: %d groups only in dopplix, %d only in jdupes (of %d / %d)"
          % (len(ours - theirs), len(theirs - ours), len(ours), len(theirs)))
EOF
)
fi

# --- report ------------------------------------------------------------------
python3 - "$RUNS" "$TMP/header" "$NOTES" "$CHECK" "$SIZE" "$BASE/mixed" "$TMP" <<'EOF'
import filecmp, glob, os, re, sys

runs_path, header_path, notes_path, check, size, mixed_dir, tmp = sys.argv[1:8]
NONE = ("dopplix", "window")  # rows that are not peers

def window_figures(path):
    """Search time, longest event gap and the time "Abbrechen" took from window_run_bench's
    output; None where absent."""
    secs = gap = cancel = None
    extra = []
    try:
        text = open(path, errors="replace").read()
    except OSError:
        return None, None, None, []
    prefix = "window run (content) over %s: " % mixed_dir
    for line in text.splitlines():
        m = None
        if secs is None and line.startswith(prefix):
            m = re.match(r"(\d+(?:\.\d+)?) s\b", line[len(prefix):])
        if secs is None and not m:
            m = re.match(r"window run \(content\) over .*?: (\d+(?:\.\d+)?) s\b", line)
        if secs is None and m:
            secs = float(m.group(1))
            continue
        g = re.search(r"longest gap (\d+(?:\.\d+)?) ms", line)
        if gap is None and g and line.startswith("event handling:"):
            gap = float(g.group(1))
            continue
        k = re.search(r"back after (\d+(?:\.\d+)?) ms \(run cancelled\)", line)
        if cancel is None and k and line.startswith("cancel:"):
            cancel = float(k.group(1))
        if line.strip() and not line.startswith("  gap "):
            extra.append(line.strip())
    return secs, gap, cancel, extra

rows, order = {}, []
for line in open(runs_path):
    if not line.strip():
        continue
    c, m, t, w, r, u, ok, out = line.rstrip("\n").split("\t")
    key = (c, m, t)
    if key not in rows:
        rows[key] = dict(corpus=c, mode=m, tool=t, runs=[])
        order.append(key)
    run = dict(wall=float(w), rss=int(r) / 1024, cpu=float(u), ok=ok == "1", process_wall=float(w))
    if t == "window":
        run["wall"], run["gap"], run["cancel"], run["extra"] = window_figures(out)
        if run["wall"] is None or run["gap"] is None:
            run["ok"] = False
    rows[key]["runs"].append(run)

table = []
for key in order:
    r = rows[key]
    good = [x for x in r["runs"] if x["ok"]]
    r["ok"] = len(good) == len(r["runs"])
    r["n"] = len(r["runs"])
    if good:
        best = min(good, key=lambda x: x["wall"])
        r.update(wall=best["wall"], cpu=best["cpu"], rss=max(x["rss"] for x in good), best=best)
    else:
        r.update(wall=0.0, cpu=0.0, rss=0.0, best=None)
    table.append(r)

def find(c, m, t):
    r = rows.get((c, m, t))
    return r if r and r["ok"] else None

def peers(c, m):
    return [r for r in table if r["corpus"] == c and r["mode"] == m and r["tool"] not in NONE and r["ok"]]

def ratio(a, b):
    return "%.2fx" % (a / b) if b > 0 else "-"

print("Dopplix benchmark (%s corpora)" % size)
print(open(header_path).read().rstrip())
print()
hdr = "%-8s %-8s %-8s %8s %8s %8s %10s %10s" % (
    "corpus", "mode", "tool", "wall s", "CPU s", "RSS MiB", "t/fastest", "m/lowest")
print(hdr)
print("-" * len(hdr))
for r in table:
    tr = mr = "-"
    if r["tool"] == "window":
        cli = find(r["corpus"], "content", "dopplix")
        if cli and r["ok"]:
            tr, mr = ratio(r["wall"], cli["wall"]) + "*", ratio(r["rss"], cli["rss"]) + "*"
    elif r["ok"]:
        ps = peers(r["corpus"], r["mode"])
        if ps:
            tr = ratio(r["wall"], min(p["wall"] for p in ps))
            mr = ratio(r["rss"], min(p["rss"] for p in ps))
    print("%-8s %-8s %-8s %8.2f %8.2f %8.1f %10s %10s%s" % (
        r["corpus"], r["mode"], r["tool"], r["wall"], r["cpu"], r["rss"], tr, mr,
        "" if r["ok"] else "  (a run failed)"))
print()
print("wall: best of the runs (3 warm, 1 cold); CPU s: user+system of that run;")
print("RSS: the highest peak resident memory of the runs. t/fastest and m/lowest: against the")
print("fastest / leanest peer (jdupes, fdupes, rdfind, rmlint) in the same corpus and mode.")
if any(r["corpus"] == "two" for r in table):
    print("two: a folder with two small files (each program's fixed start-up cost).")
if any(r["mode"] == "cold" for r in table):
    print("mode cold: content, with the page cache dropped before each run.")
if rows.get(("mixed", "content", "window")):
    print("* window: window_run_bench DIR content, the search in the main window (headless);")
    print("  wall is the search's own time; its ratios are to dopplix-cli on the same corpus.")
    wr = rows[("mixed", "content", "window")]
    gaps = [x["gap"] for x in wr["runs"] if x.get("gap") is not None]
    if gaps:
        print("  longest event gap: %.0f ms (runs: %s ms)"
              % (max(gaps), ", ".join("%.0f" % g for g in gaps)))
    else:
        print("  longest event gap: not found in its output")
    if any(x["ok"] is False and x.get("wall", 0) is None for x in wr["runs"]):
        print("  (a run's output lacked the line \"window run (content) over DIR: X s\")")
    if wr["best"]:
        print("  whole process of the best run: %.2f s wall" % wr["best"]["process_wall"])
        for line in wr["best"]["extra"][:5]:
            print("  it also printed: %s" % line)
for line in open(notes_path):
    print(line.rstrip())

print()
print("Targets:")

def verdict(ok):
    return "met" if ok else "MISSED"

def target(text, needs, fn):
    """needs: (row key, why) pairs; a row that is absent or failed makes the target unmeasured."""
    for key, why in needs:
        r = rows.get(key)
        if r is None:
            print("  %s: skipped (%s)" % (text, why))
            return
        if not r["ok"]:
            print("  %s: MISSED (%s %s %s: a run failed)" % ((text,) + key))
            return
    print("  %s: %s" % (text, fn(*[rows[k] for k, _ in needs])))

def vs(limit, d, p, what):
    x = d[what] / p[what] if p[what] > 0 else float("inf")
    f = "%.2f s" if what == "wall" else "%.1f MiB"
    return "%s vs %s = %.2fx  %s" % (f % d[what], f % p[what], x, verdict(x <= limit))

no_peer = "no peers run"
target("mixed content warm wall <= 0.5x jdupes",
       [(("mixed", "content", "dopplix"), "not run"), (("mixed", "content", "jdupes"), no_peer)],
       lambda d, j: vs(0.5, d, j, "wall"))

def rss_vs_jdupes(d, j):
    text = vs(1.0, d, j, "rss")
    bd, bj = find("two", "content", "dopplix"), find("two", "content", "jdupes")
    if bd and bj and j["rss"] > bj["rss"]:
        text += "  (above start-up: %.1f vs %.1f MiB)" % (d["rss"] - bd["rss"], j["rss"] - bj["rss"])
    return text

target("mixed content warm peak RSS <= 1.0x jdupes",
       [(("mixed", "content", "dopplix"), "not run"), (("mixed", "content", "jdupes"), no_peer)],
       rss_vs_jdupes)
cold_why = next((l.split(": ", 1)[1].strip() for l in open(notes_path) if l.startswith("cold rows")), "not run")
target("mixed content cold wall <= 0.5x jdupes",
       [(("mixed", "cold", "dopplix"), cold_why), (("mixed", "cold", "jdupes"), no_peer)],
       lambda d, j: vs(0.5, d, j, "wall"))

def onesize(d):
    ps = peers("onesize", "content")
    if not ps:
        return "skipped (no peer finished)"
    f = min(ps, key=lambda p: p["wall"])
    return "%s (%s)" % (vs(1.0, d, f, "wall"), f["tool"])

target("onesize content wall <= 1.0x fastest peer", [(("onesize", "content", "dopplix"), "not run")], onesize)
target("tiny name wall <= 1.5 s", [(("tiny", "name", "dopplix"), "not run")],
       lambda d: "%.2f s  %s" % (d["wall"], verdict(d["wall"] <= 1.5)))
target("tiny size wall <= 2.0 s", [(("tiny", "size", "dopplix"), "not run")],
       lambda d: "%.2f s  %s" % (d["wall"], verdict(d["wall"] <= 2.0)))
target("tiny name and size peak RSS <= 100 MiB",
       [(("tiny", "name", "dopplix"), "not run"), (("tiny", "size", "dopplix"), "not run")],
       lambda n, s: "%.1f / %.1f MiB  %s" % (n["rss"], s["rss"], verdict(max(n["rss"], s["rss"]) <= 100)))
window_why = next((l.split(": ", 1)[1].strip() for l in open(notes_path) if l.startswith("window row")), "not run")

def window(wr, d):
    gap = max(x["gap"] for x in wr["runs"])
    cancels = [x["cancel"] for x in wr["runs"] if x.get("cancel") is not None]
    cancel = max(cancels) if cancels else None
    x = wr["wall"] / d["wall"] if d["wall"] > 0 else float("inf")
    return "%.2f s vs %.2f s = %.2fx, longest gap %.0f ms, Abbrechen back after %s  %s" % (
        wr["wall"], d["wall"], x, gap, "%.0f ms" % cancel if cancel is not None else "(not cancelled in time)",
        verdict(x <= 1.05 and gap < 50 and cancel is not None and cancel <= 250))

target("window content over mixed <= 1.05x dopplix-cli, longest event gap < 50 ms, Abbrechen back within 250 ms",
       [(("mixed", "content", "window"), window_why), (("mixed", "content", "dopplix"), "not run")], window)
print("  mixed groups equal to jdupes' (non-empty files): %s" % check)

# Linking every copy of the mixed corpus: du drops by exactly what the copies held.
def numbers(name):
    try:
        return [int(x) for x in open(os.path.join(tmp, name)).read().split()]
    except (OSError, ValueError):
        return None

copies, before, after = numbers("link.copies"), numbers("link.du-before"), numbers("link.du-after")
lr = find("linked", "link-hard", "dopplix")
if copies and before and after and lr:
    summary = open(os.path.join(tmp, "link.summary"), errors="replace").read().strip()
    drop_apparent, drop_allocated = before[0] - after[0], before[1] - after[1]
    print("  linked: %d copies (%d bytes, %d allocated) replaced by hard links in %.2f s (\"%s\")"
          % (copies[0], copies[1], copies[2], lr["wall"], summary))
    print("  linked du drops by the copies' size: %d bytes apparent, %d allocated  %s"
          % (drop_apparent, drop_allocated, verdict(drop_apparent == copies[1] and drop_allocated == copies[2])))
else:
    print("  linked du drops by the copies' size: %s" % ("MISSED (the link run failed)" if rows.get(
        ("linked", "link-hard", "dopplix")) else "skipped (not run)"))
target("linked content -H against the run without it (a figure, no target)",
       [(("linked", "content-H", "dopplix"), "not run"), (("linked", "content", "dopplix"), "not run")],
       lambda h, c: "%.2f s vs %.2f s = %.2fx" % (h["wall"], c["wall"], h["wall"] / c["wall"]))
outs = sorted(glob.glob(os.path.join(tmp, "out.linked.content-H.dopplix.*")))
if outs:
    print("  linked copies not listed again with -H: %s"
          % verdict(all(os.path.getsize(o) == 0 for o in outs)))

# The memo: against the metadata floor (find stat'ing every file), in the same state of the cache.
def memo_target(corpus, mode, floor_mode, read_mode=None):
    text = "%s %s <= 1.5x %s%s" % (corpus, mode, floor_mode, " + " + read_mode if read_mode else "")
    needs = [((corpus, mode, "dopplix"), "not run"), ((corpus, floor_mode, "find"), "not run")]
    if read_mode:
        needs.append(((corpus, read_mode, "cat"), "not run"))

    def fn(d, f, r=None):
        limit = 1.5 * f["wall"] + (r["wall"] if r else 0)
        return "%.2f s vs %.2f s  %s" % (d["wall"], limit, verdict(d["wall"] <= limit))
    target(text, needs, fn)

for corpus in ("mixed", "photo", "library"):
    memo_target(corpus, "memo-same", "floor")
    memo_target(corpus, "memo-1%", "floor", "read-1%")
    memo_target(corpus, "memo-same-cold", "floor-cold")
    memo_target(corpus, "memo-1%-cold", "floor-cold", "read-1%-cold")
    target("%s memo-1st <= 1.1x the run without the memo" % corpus,
           [((corpus, "memo-1st", "dopplix"), "not run"), ((corpus, "plain-before", "dopplix"), "not run")],
           lambda m, c: "%.2f s vs %.2f s = %.2fx  %s" % (m["wall"], c["wall"], m["wall"] / c["wall"],
                                                         verdict(m["wall"] <= 1.1 * c["wall"])))
    try:
        memo_bytes = int(open(os.path.join(tmp, "memo-bytes." + corpus)).read())
        files = int(open(os.path.join(tmp, "files." + corpus)).read())
        print("  %s memo file <= 64 bytes per file: %d bytes for %d files = %.1f  %s"
              % (corpus, memo_bytes, files, memo_bytes / files, verdict(memo_bytes <= 64 * files)))
    except (OSError, ValueError):
        print("  %s memo file <= 64 bytes per file: skipped (not run)" % corpus)
    # Every memo run's output against a plain run's over the same state of the corpus: the
    # unchanged runs against the plain run before them, the last changed run against the plain
    # run after it.
    outs = {m: sorted(glob.glob(os.path.join(tmp, "out.%s.%s.dopplix.*" % (corpus, m))))
            for m in ("plain-before", "memo-1st", "memo-same", "memo-1%", "plain-after")}
    if all(outs.values()):
        same = all(filecmp.cmp(outs["plain-before"][0], o, shallow=False)
                   for o in outs["memo-1st"] + outs["memo-same"])
        same = same and filecmp.cmp(outs["memo-1%"][-1], outs["plain-after"][0], shallow=False)
        print("  %s results with the memo byte-identical to those without: %s" % (corpus, verdict(same)))

EOF
