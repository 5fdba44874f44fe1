#!/bin/sh
# One fuzz target for a fixed number of inputs: its seeds and regression
# inputs first (each must pass), then mutations of them.
# Usage: run_target.sh <program> <corpus folder> <runs> <max input length>
set -eu
program=$1
corpus=$2
runs=$3
max_len=$4
if [ ! -x "$program" ]; then
    echo "error: $program is not built; scripts/test builds the clang fuzz build (build/fuzz-clang), or run scripts/fuzz $(basename "$program" | sed 's/^fuzz_//') 0" >&2
    exit 1
fi
if [ ! -d "$corpus/seeds" ]; then
    echo "error: no seed folder $corpus/seeds" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set -- "$work" "$corpus/seeds"
[ -d "$corpus/regressions" ] && set -- "$@" "$corpus/regressions"
# One input over 10 s is a hang (a seed network file takes a second or more
# to unpack under the instrumentation of a busy machine); an allocation over
# 256 MB is larger than any input of max_len can justify.  The fixed seed
# keeps CI runs reproducible.
exec "$program" -runs="$runs" -seed=1 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -max_len="$max_len" -print_final_stats=1 "$@"
