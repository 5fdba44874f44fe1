#!/bin/sh
# Builds the decoder fuzz target with clang and runs it for a short while.
# Usage: run_fuzz.sh <source folder> <build folder> [seconds]
set -e
src=$1
bin=$2
seconds=${3:-25}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not installed: fuzzing skipped"
    exit 77
fi
cmake -S "$src" -B "$bin" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bin"
mkdir -p "$bin/corpus" "$bin/seeds"
if command -v zpaq >/dev/null 2>&1; then
    printf 'line 1 hello\nline 2 hello\nline 3 hello world\n' > "$bin/seeds/text"
    for method in 1 3 s4.0c1.1 s4.3ci1 s4.0c0c0mt s6.0ci1.1.1.1.2amst; do
        rm -f "$bin/seeds/seed_$method.zpaq"
        (cd "$bin/seeds" && zpaq a "seed_$method.zpaq" text -t1 -method "$method" >/dev/null 2>&1) || true
        cp "$bin/seeds/seed_$method.zpaq" "$bin/corpus/" 2>/dev/null || true
    done
fi
"$bin/zpaq_decoder_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 "$bin/corpus"
