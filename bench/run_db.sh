#!/usr/bin/env bash
# Database benchmarks, in one run:
#   (b) writing the large demo database (goal: under a minute);
#   (a) opening a result of about 1,000,000 rows x 6 columns from it (bench_db_open), side by
#       side with the sqlite3 shell on the same translated statement (goal: <= 1.3 x its time).
# Usage: bench/run_db.sh [DB]   (default: $BUILD_DIR/bench/large.sqlite; BUILD_DIR=build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
EXE="$BUILD_DIR/bin/tambrix-stats"
BENCH="$BUILD_DIR/bench/bench_db_open"
DB=${1:-$BUILD_DIR/bench/large.sqlite}
for f in "$EXE" "$BENCH"; do
  [ -x "$f" ] || { echo "build first: $f is missing" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing (scripts/install-deps.sh)" >&2; exit 1; }

echo "== (b) writing the large demo database"
start=$(date +%s.%N)
"$EXE" demo-db "$DB" --scale large --seed 1 --today 2026-06-15 --force
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "written in %.1f s (goal: under 60 s)\n", e - s }'
ls -l "$DB" | awk '{ printf "file size %.0f MB\n", $5 / 1048576 }'

echo
echo "== (a) opening about 1,000,000 rows x 6 columns (loan history 2022-08-01 to 2026-06-15)"
"$BENCH" "$DB" --runs 3
