#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, starting from its seed inputs in
# fuzz/corpus/<name>/ (read only; new inputs go to the build folder).
# Usage: tools/run-fuzzers.sh BUILD_DIR SECONDS [MAX_RUNS]
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS [MAX_RUNS]}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS [MAX_RUNS]}
runs=${3:--1}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$build/fuzz-runs
mkdir -p "$out/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

mapfile -t bins < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if ((${#bins[@]} == 0)); then
    echo "run-fuzzers: no fuzz targets under $build/fuzz" >&2
    exit 1
fi
failed=()
ran=0
for bin in "${bins[@]}"; do
    name=${bin##*/fuzz_}
    [[ -f $root/fuzz/$name.cpp ]] || continue # left over from a removed target
    corpus=$out/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [[ -d $root/fuzz/corpus/$name ]] && seeds=("$root/fuzz/corpus/$name")
    log=$out/$name.log
    ran=$((ran + 1))
    if "$bin" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        units=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
        echo "  fuzz_$name: $units inputs, no failure"
    else
        echo "  fuzz_$name: FAILED (log: $log, inputs kept in $out/artifacts/)"
        tail -n 60 "$log"
        failed+=("$name")
    fi
done
if ((${#failed[@]})); then
    echo "run-fuzzers: ${#failed[@]} of $ran targets failed: ${failed[*]}" >&2
    exit 1
fi
echo "run-fuzzers: $ran targets ran ${seconds}s each without a failure"
