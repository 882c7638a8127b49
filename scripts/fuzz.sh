#!/usr/bin/env bash
# Fuzzes one target of tests/fuzz with libFuzzer under AddressSanitizer and UBSan.
#   scripts/fuzz.sh TARGET MINUTES [libFuzzer options...]
# TARGET is a file name of tests/fuzz without .cpp (fuzz_workbook, fuzz_ini,
# fuzz_connection_string, fuzz_hex_cipher, fuzz_sql_translator). Builds with clang into
# ${FUZZ_BUILD_DIR:-build-asan}; new inputs go to build-asan/corpus/TARGET (the seeds of
# tests/fuzz/corpus/TARGET are read, never written). A crash input is written to
# build-asan/findings/; after the fault is mended, copy it to tests/fuzz/corpus/TARGET/ as
# crash-<what> so that every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET MINUTES [libFuzzer options...]" >&2
  exit 2
fi
target=$1
minutes=$2
shift 2
if [ ! -f "tests/fuzz/$target.cpp" ]; then
  echo "no fuzz target tests/fuzz/$target.cpp" >&2
  exit 2
fi
dir=${FUZZ_BUILD_DIR:-build-asan}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMBRIX_FUZZ=ON >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target "$target"
mkdir -p "$dir/corpus/$target" "$dir/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/.ci/lsan.supp:print_suppressions=0}
exec "$dir/fuzz/$target" -max_total_time=$((minutes * 60)) -rss_limit_mb=2560 -timeout=20 \
  -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$@" \
  "$dir/corpus/$target" "tests/fuzz/corpus/$target"
