#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer, AddressSanitizer and UBSan in
# build/fuzz, and runs each for a bounded time from its seed corpus. Fails when a target
# crashes, leaks, breaks one of its checks, hangs on one input or runs out of memory; the input
# that did it is kept in build/fuzz/work/artifacts/.
#
#   bash scripts/fuzz.sh                  every target, 25 s each (FUZZ_SECONDS to change)
#   bash scripts/fuzz.sh TARGET SECONDS   one target (result_list_file, recovery,
#                                         settings_file, mp3_audio) for longer
#
# New inputs the fuzzer finds go to build/fuzz/work/corpus/TARGET, so a later run goes on from
# them; the seed corpus in tests/fuzz/corpus is only read.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

all=(result_list_file recovery settings_file mp3_audio)
targets=("${all[@]}")
seconds="${FUZZ_SECONDS:-25}"
if [ $# -ge 1 ]; then
    printf '%s\n' "${all[@]}" | grep -qxF -- "$1" || { echo "fuzz: unknown target $1 (${all[*]})" >&2; exit 2; }
    targets=("$1")
fi
[ $# -ge 2 ] && seconds="$2"

# Inputs up to these sizes reach every rule of the readers and keep a run at thousands of inputs
# a second.
declare -A max_len=([result_list_file]=8192 [recovery]=8192 [settings_file]=4096 [mp3_audio]=4096)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/%/_fuzz}" -j2

work="$root/build/fuzz/work"
mkdir -p "$work/artifacts"
# The targets write their inputs below TMPDIR: in memory where the machine has /dev/shm, since
# rewriting a small file thousands of times a second on ext4 waits for the disk at every close.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="$work"
tmp="$(mktemp -d "$shm/dopplix-fuzz-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failed=()
for t in "${targets[@]}"; do
    mkdir -p "$work/corpus/$t"
    log="$work/$t.log"
    start=$SECONDS
    # -timeout: one input taking this long is a hang. The fuzzer's exit status is not 0 after
    # any finding.
    if TMPDIR="$tmp" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build/fuzz/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$work/artifacts/$t-" \
        "$work/corpus/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
        echo "fuzz: $t ok, ${runs:-?} inputs in $((SECONDS - start)) s, ${cov:-cov: ?}" >&2
    else
        tail -n 40 "$log" >&2
        echo "fuzz: $t FAILED (log: $log; replay the saved input with build/fuzz/tests/fuzz/${t}_fuzz FILE)" >&2
        failed+=("$t")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
