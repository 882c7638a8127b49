#!/usr/bin/env bash
# The statistics pack for one month against the same reports run one by one with
# `report … --format xlsx`: each sheet's time (from the pack's progress lines), the pack's
# total, and the sum of the single runs (each a whole program start, as a user or cron job
# would run them).
#
#   bench/bench_pack.sh DB [FROM TO]     (DB: e.g. a large demo database)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin/tambrix-stats}
DB=$(realpath "$1")
FROM=${2:-2026-05-01}
TO=${3:-2026-05-31}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CONFIG=$WORK/config.ini
$BIN config set --config "$CONFIG" --data-source "sqlite:$DB" --database demo --user demo \
  </dev/null >/dev/null

ms() { date +%s%3N; }

echo "pack $FROM .. $TO"
start=$(ms)
$BIN pack --config "$CONFIG" --from "$FROM" --to "$TO" --output "$WORK/pack.xlsx" 2>"$WORK/progress"
pack=$(( $(ms) - start ))
cat "$WORK/progress"
echo
echo "pack total: $pack ms"

# The single runs, with the options of each sheet.
runs=(
  "loan-department --event loan" "loan-department --event return" "loan-department --event out"
  "loan-book-class"
  "loan-date --event loan --group month" "loan-date --event loan --group weekday"
  "loan-date --event loan --group hour" "loan-date --event return --group month"
  "loan-date --event return --group weekday" "loan-date --event return --group hour"
  "loan-station --event loan" "loan-station --event return"
  "loan-distribute" "all-readers" "now-loan" "never-loan" "top-readers" "top-books"
  "balance --all"
)
dated="loan-department loan-book-class loan-date loan-station top-readers top-books"
sum=0
for r in "${runs[@]}"; do
  name=${r%% *}
  extra=()
  [[ " $dated " == *" $name "* ]] && extra=(--from "$FROM" --to "$TO")
  start=$(ms)
  # shellcheck disable=SC2086
  $BIN report $r "${extra[@]}" --config "$CONFIG" --format xlsx --output "$WORK/one.xlsx" >/dev/null
  t=$(( $(ms) - start ))
  printf '  %-45s %6d ms\n' "$r" "$t"
  sum=$(( sum + t ))
done
echo "single runs total: $sum ms"
awk -v p="$pack" -v s="$sum" 'BEGIN { printf "ratio pack / single runs: %.2f x (goal <= 1.20)\n", p / s }'
