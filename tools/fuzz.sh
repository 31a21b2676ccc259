#!/usr/bin/env bash
# Builds the libFuzzer harnesses in fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 30) from the
# seed corpora; fails on any crash, leak or undefined behaviour. The inputs that
# fail are kept in build-fuzz/artifacts/. Corpora grow in build-fuzz/corpus/.
#   tools/fuzz.sh            the short run of ./quorrel.sh test
#   tools/fuzz.sh 3600       a longer run, an hour for each harness
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-30}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORREL_FUZZ=ON \
    -DQUORREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_decode fuzz_settings fuzz_cli
# The seed images come from the ordinary build's quorrel-cli.
cli=build/cli/quorrel-cli
[[ -x $cli ]] || { cmake -S . -B build -G Ninja >/dev/null && cmake --build build -j "$jobs" --target quorrel-cli; }
fuzz/make-corpus.sh build-fuzz/seeds "$cli"

mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tools/sanitize/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
status=0
for harness in decode settings cli; do
    corpus=$PWD/build-fuzz/corpus/$harness
    mkdir -p "$corpus"
    log=build-fuzz/fuzz_$harness.log
    if build-fuzz/fuzz/fuzz_$harness -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
        -artifact_prefix="$PWD/build-fuzz/artifacts/$harness-" "$corpus" "$PWD/build-fuzz/seeds/$harness" >"$log" 2>&1; then
        echo "fuzz_$harness: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1)"
    else
        echo "fuzz_$harness FAILED:" >&2
        grep -v -E '^(qt\.|libpng|Corrupt JPEG|Premature end|QICNS)' "$log" | tail -40 >&2
        status=1
    fi
done
exit $status
