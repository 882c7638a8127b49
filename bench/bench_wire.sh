#!/usr/bin/env bash
# The wire against the TDS 5.0 test server (tests/tds/tds_server.py), through unixODBC + FreeTDS,
# in one run:
#   (a) 500,000 loan-history rows to CSV: `tambrix-stats report loan-history --format csv`, side
#       by side with unixODBC's isql on the same driver and server (goal: <= 1.0 x its time),
#       alternating, best of N each, with the peak memory of each process;
#   (b) a batch look-up of 10,000 ISBNs with 1 ms per reply (a LAN round trip):
#       `tambrix-stats batch isbn` (goal: <= 20 s), its peak memory, and beside it what the same
#       keys cost with a login per key and on one connection (bench_wire_logins, 1,000 keys).
# Usage: bench/bench_wire.sh [ROWS] [KEYS] [RUNS]   (BUILD_DIR=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
EXE="$BUILD_DIR/bin/tambrix-stats"
LOGINS="$BUILD_DIR/bench/bench_wire_logins"
FETCH="$BUILD_DIR/bench/bench_wire_fetch"
SERVER=tests/tds/tds_server.py
ROWS=${1:-500000}
KEYS=${2:-10000}
RUNS=${3:-3}
for f in "$EXE" "$LOGINS" "$FETCH"; do
  [ -x "$f" ] || { echo "build first: $f is missing" >&2; exit 1; }
done
command -v isql >/dev/null || { echo "unixODBC's isql is missing (package unixodbc)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 1; }

WORK=$(mktemp -d)
cleanup() {
  # the servers end when the writers of their standard input go
  [ -f "$WORK/pids" ] && while read -r p; do kill "$p" 2>/dev/null || true; done < "$WORK/pids"
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_server SCENARIO: starts the test server (it ends when its standard input closes) and
# sets PORT.
start_server() {
  local fifo="$WORK/$(basename "$1").in"
  mkfifo "$fifo"
  /usr/bin/python3 "$SERVER" "$1" < "$fifo" > "$1.port" 2> "$1.log" &
  sleep 3600 > "$fifo" 2> /dev/null &
  echo $! >> "$WORK/pids"
  for _ in $(seq 100); do
    [ -s "$1.port" ] && break
    sleep 0.1
  done
  PORT=$(head -1 "$1.port")
}

# config DIR PORT: config.ini for the program, odbc.ini for isql
config() {
  printf 'Lib-2024\n' | "$EXE" config set --config "$1/config.ini" --data-source "127.0.0.1:$2" \
    --user tambrix --password-stdin > /dev/null 2>&1
  printf '[T]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%s\nTDS_Version=5.0\nClientCharset=UTF-8\n' \
    "$2" > "$1/odbc.ini"
}

# measure CMD...: "seconds peak-kB" of one run
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null 2> "$WORK/err" ||
    { cat "$WORK/err" >&2; exit 1; }
  cat "$WORK/time"
}

best() { sort -n | head -1; }

echo "== (a) $ROWS loan-history rows to CSV, our program and isql (unixODBC, same driver)"
REPORT=(report loan-history --from 2026-05-01 --to 2026-05-31)
"$EXE" "${REPORT[@]}" --sql > "$WORK/history.sql"
/usr/bin/python3 - "$WORK/history.sql" "$ROWS" > "$WORK/a.json" <<'EOF'
import json, sys
sql = open(sys.argv[1], encoding="utf-8").read()
names = ["王伟", "李娜", "张敏", "刘洋", "陈静", "杨帆", "赵磊", "黄丽"]
rows = [["2026-05-%02d %02d:%02d:07" % (1 + i % 28, 8 + i % 12, i % 60),
         None if i % 3 == 0 else "2026-06-%02d 10:00:00" % (1 + i % 14),
         "2019%06d" % (110000 + i * 37), names[i % 8], "计算机程序设计艺术 第%d卷" % (1 + i % 4),
         "TP311.%d/%d" % (i % 10, 100 + i)] for i in range(64)]
cols = [["DateLoan", "datetime"], ["DateRetu", "datetime"], ["CardNo", "varchar"],
        ["PName", "varchar"], ["F200", "varchar"], ["CallNo", "varchar"]]
print(json.dumps({"user": "tambrix", "password": "Lib-2024", "charset": "cp936",
                  "lifetime": 3600, "answers": [{"sql": sql, "columns": cols, "rows": rows,
                                                 "generate": int(sys.argv[2])}]},
                 ensure_ascii=False))
EOF
start_server "$WORK/a.json"
mkdir -p "$WORK/a"
config "$WORK/a" "$PORT"
echo "$(tr -d '\r' < "$WORK/history.sql" | tr '\n' ' ')" > "$WORK/history.line"
ISQL=(env ODBCINI="$WORK/a/odbc.ini" sh -c "isql -b -e -d, -c -q T tambrix Lib-2024 < '$WORK/history.line'")
OURS=("$EXE" "${REPORT[@]}" --config "$WORK/a/config.ini" --format csv)
measure "${ISQL[@]}" > /dev/null # the server makes its packets once
: > "$WORK/ours"
: > "$WORK/isql"
for _ in $(seq "$RUNS"); do
  measure "${OURS[@]}" >> "$WORK/ours"
  measure "${ISQL[@]}" >> "$WORK/isql"
done
read -r OURS_S OURS_KB < <(best < "$WORK/ours")
read -r ISQL_S ISQL_KB < <(best < "$WORK/isql")
LINES=$("${OURS[@]}" | wc -l)
echo "rows written: $((LINES - 1)) (and the header line)"
echo "ours: best ${OURS_S} s, peak ${OURS_KB} kB   (runs: $(cut -d' ' -f1 "$WORK/ours" | tr '\n' ' '))"
echo "isql: best ${ISQL_S} s, peak ${ISQL_KB} kB   (runs: $(cut -d' ' -f1 "$WORK/isql" | tr '\n' ' '))"
awk -v o="$OURS_S" -v i="$ISQL_S" 'BEGIN { printf "ratio: %.2f x isql (goal: <= 1.0)\n", o / i }'
"$FETCH" "127.0.0.1:$PORT" "$WORK/history.sql" "$RUNS"

echo
echo "== (b) a batch look-up of $KEYS ISBNs, 1 ms per reply"
/usr/bin/python3 - "$WORK" "$KEYS" <<'EOF'
import json, sys
import openpyxl
work, n = sys.argv[1], int(sys.argv[2])
keys = ["978711%07d" % i for i in range(n)]
book = openpyxl.Workbook()
sheet = book.active
sheet.append(["ISBN"])
for k in keys:
    sheet.append([k])
book.save(work + "/keys.xlsx")
answers = [{"sql": " select F01x from B_Brief \r\n where Str_Replace(F01x,'-',null) ='%s'\r\n" % k,
            "columns": [["F01x", "varchar"]], "rows": [[k]] if i % 3 == 0 else []}
           for i, k in enumerate(keys)]
json.dump({"user": "tambrix", "password": "Lib-2024", "charset": "cp936", "lifetime": 3600,
           "delay": 0.001, "answers": answers}, open(work + "/b.json", "w"))
with open(work + "/keys.txt", "w") as f:
    f.write("\n".join(keys) + "\n")
EOF
start_server "$WORK/b.json"
mkdir -p "$WORK/b"
config "$WORK/b" "$PORT"
read -r BATCH_S BATCH_KB < <(measure "$EXE" batch isbn --input "$WORK/keys.xlsx" \
  --config "$WORK/b/config.ini" --format csv --output "$WORK/b/out.csv")
echo "batch isbn: ${BATCH_S} s, peak ${BATCH_KB} kB (goal: <= 20 s)"
"$LOGINS" "127.0.0.1:$PORT" "$WORK/keys.txt" 1000
