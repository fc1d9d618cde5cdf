#!/usr/bin/env bash
# Writes what dopplix-cli prints for one corpus in every comparison mode and output form, in
# English and in German, into a folder: run it with the binaries before and after a change that
# must not change any output, and compare the two folders with `diff -r`.
#
#   bench/output_snapshot.sh CLI CORPUS OUTDIR
#
# Standard error is kept without its time line, the one part of a run that differs every time.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '2,8p' "$0" >&2; exit 2; }
cli=$(realpath "$1") corpus=$(realpath "$2") out=$3
mkdir -p "$out"
out=$(realpath "$out")
modes=("-b" "-n" "-s" "-c" "-n -s" "-b -n")
forms=("plain" "json" "null")
for lang in C de_DE.UTF-8; do
    for mode in "${modes[@]}"; do
        for form in "${forms[@]}"; do
            case $form in
                plain) extra=() ;;
                json) extra=(--format json) ;;
                null) extra=(-0) ;;
            esac
            name="${lang%%.*}_${mode// /}_${form}"
            export_args=()
            [ "$form" = plain ] && export_args=(-o "$out/$name.list")
            # shellcheck disable=SC2086
            status=0
            LANG=$lang LC_ALL=$lang "$cli" $mode "${extra[@]}" "${export_args[@]}" "$corpus" \
                > "$out/$name.out" 2> "$out/$name.err.raw" || status=$?
            grep -v -E '^(Time|Zeit): ' "$out/$name.err.raw" > "$out/$name.err" || true
            rm -f "$out/$name.err.raw"
            echo "$status" > "$out/$name.status"
        done
    done
done
echo "$(ls "$out" | wc -l) files in $out" >&2
