#!/usr/bin/env bash
# Open-ended fuzzing, outside the test run. Builds the libFuzzer binaries of
# tests/fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/ (every library they link instrumented for coverage too), then
# runs each named harness (all by default) for FUZZ_SECONDS.
#
#   bash scripts/fuzz.sh [name...]        e.g. bash scripts/fuzz.sh rc
#
#   FUZZ_SECONDS  how long each harness runs (default 60)
#   FUZZ_JOBS     fuzzing processes per harness (default: half the cores)
#
# The committed corpus (tests/fuzz/corpus/<name>/) seeds the run and is only
# read; what the run adds lands in build-fuzz/corpus/<name>/, what it finds
# in build-fuzz/findings/<name>/. To keep a finding, fix it and copy the
# input into the committed corpus, so that every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${ORVELLE_BUILD_PACKAGES[@]}" googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev

build=${ORVELLE_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVELLE_SANITIZE=ON -DORVELLE_BENCH=OFF -DORVELLE_WERROR=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$(orvelle_jobs)" --target fuzzers

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for source in tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        names+=("$name")
    done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for name in "${names[@]}"; do
    fuzzer=$build/tests/fuzz/${name}_fuzzer
    [ -x "$fuzzer" ] || { echo "fuzz: no harness tests/fuzz/${name}_fuzz.cpp" >&2; exit 2; }
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    mkdir -p "$corpus" "$findings"
    dict=()
    [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
    echo "fuzz: $name for ${seconds}s with $jobs processes; findings in $findings/"
    # -timeout and -rss_limit_mb make a slow or greedy input a finding: no
    # input of any harness here should take a second, let alone ten.
    "$fuzzer" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "tests/fuzz/corpus/$name" \
        >"$build/$name.log" 2>&1 || status=1
    grep -E '^#[0-9]+' "$build/$name.log" | tail -1 || true
    found=$(find "$findings" -type f | wc -l)
    echo "fuzz: $name: $found finding(s)"
    [ "$found" -eq 0 ] || status=1
done
exit $status
