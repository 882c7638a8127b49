#!/usr/bin/env bash
# The command path on a result of about 1,000,000 rows (the loan history 2022-08-01 to
# 2026-06-15 of the large demo database), each output side by side with its baseline, in one
# run: time (best of RUNS) and peak resident memory (GNU time's maximum RSS).
#   csv:   `report … --format csv`  against the sqlite3 shell writing the same rows as CSV
#          (goal: <= 1.1 x its time, peak <= 64 MB);
#   xlsx:  `report … --format xlsx` against bench_xlsx_direct, a minimal libxlsxwriter program
#          writing the same cells (goal: <= 1.3 x its time, peak <= 64 MB);
#   table: `report … --format table` (goal: peak <= the result store + 32 MB; the store is
#          about the rows' UTF-8 bytes plus 4 bytes a cell);
#   pack:  one month of the large demo (goal: peak <= 128 MB).
# BEFORE=path/to/an/older/tambrix-stats adds its figures for comparison.
#
#   bench/bench_stream.sh [DB]      (default $BUILD_DIR/bench/large.sqlite; RUNS=3)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
EXE=$(realpath "$BUILD_DIR/bin/tambrix-stats")
DIRECT=$(realpath "$BUILD_DIR/bench/bench_xlsx_direct")
OPEN="$BUILD_DIR/bench/bench_db_open"
DB=$(realpath "${1:-$BUILD_DIR/bench/large.sqlite}")
RUNS=${RUNS:-3}
[ -f "$DB" ] || { echo "no database at $DB: bench/run_db.sh writes it" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CONFIG=$WORK/config.ini
"$EXE" config set --config "$CONFIG" --data-source "sqlite:$DB" --database demo --user demo \
  </dev/null >/dev/null 2>&1
SQL=$("$OPEN" "$DB" --print-translated)
REPORT=(report loan-history --from 2022-08-01 --to 2026-06-15 --config "$CONFIG")
export TAMBRIX_TODAY=2026-06-15

# measure NAME CMD...: best wall time in ms and the peak RSS in MB of RUNS runs
measure() {
  local name=$1; shift
  local best=0 peak=0
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" \
      || { echo "$name failed:"; cat "$WORK/err"; exit 1; }
    read -r secs kb <"$WORK/time"
    ms=$(awk -v s="$secs" 'BEGIN { printf "%d", s * 1000 }')
    if [ "$best" -eq 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  printf '  %-34s %7d ms  peak %6.1f MB\n' "$name" "$best" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  eval "T_${name//[^a-zA-Z0-9]/_}=$best; M_${name//[^a-zA-Z0-9]/_}=$peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

export DB SQL WORK

echo "loan history 2022-08-01 .. 2026-06-15 of $DB, best of $RUNS"
measure shell bash -c 'sqlite3 -readonly -csv -header "$DB" "$SQL" >"$WORK/shell.csv"'
lines=$(($(wc -l <"$WORK/shell.csv") - 1))
measure csv "$EXE" "${REPORT[@]}" --format csv --output "$WORK/ours.csv"
measure direct "$DIRECT" "$DB" "$SQL" "$WORK/direct.xlsx"
measure xlsx "$EXE" "${REPORT[@]}" --format xlsx --output "$WORK/ours.xlsx"
measure table "$EXE" "${REPORT[@]}" --format table --output "$WORK/ours.txt"
if [ -n "${BEFORE:-}" ]; then
  measure before_csv "$BEFORE" "${REPORT[@]}" --format csv --output "$WORK/before.csv"
  measure before_xlsx "$BEFORE" "${REPORT[@]}" --format xlsx --output "$WORK/before.xlsx"
  measure before_table "$BEFORE" "${REPORT[@]}" --format table --output "$WORK/before.txt"
fi
measure pack "$EXE" pack --config "$CONFIG" --from 2026-05-01 --to 2026-05-31 --output "$WORK/pack.xlsx"
if [ -n "${BEFORE:-}" ]; then
  measure before_pack "$BEFORE" pack --config "$CONFIG" --from 2026-05-01 --to 2026-05-31 \
    --output "$WORK/before-pack.xlsx"
fi

# The store of the table: every cell's UTF-8 bytes and a 4-byte end offset.
cells=$((lines * 6))
bytes=$(($(wc -c <"$WORK/ours.csv") - 3 - 2 * (lines + 1) - 5 * (lines + 1)))
store=$(((bytes + 4 * cells) / 1024))
echo
echo "$lines rows; csv $(wc -c <"$WORK/ours.csv") bytes, table $(wc -c <"$WORK/ours.txt") bytes"
echo "csv:   $(ratio "$T_csv" "$T_shell") x the shell (goal <= 1.1), peak $(mb "$M_csv") MB (goal <= 64)"
echo "xlsx:  $(ratio "$T_xlsx" "$T_direct") x the direct program (goal <= 1.3), peak $(mb "$M_xlsx") MB (goal <= 64)"
echo "table: peak $(mb "$M_table") MB, store about $(mb "$store") MB (goal: peak <= store + 32 MB)"
echo "pack:  peak $(mb "$M_pack") MB (goal <= 128)"
