#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo library database and starts the program.
# Arguments are passed on to tambrix-stats (for example: ./run.sh report loan-date).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh >/dev/null
BIN_DIR="$PWD/${BUILD_DIR:-build}/bin"
EXE="$BIN_DIR/tambrix-stats"

# A demo database and a config.ini that points to it, beside the executable, unless there is one.
if [ ! -f "$BIN_DIR/config.ini" ]; then
  if [ ! -f "$BIN_DIR/demo.sqlite" ]; then
    echo "Writing the demo library database (demo.sqlite)..."
    "$EXE" demo-db "$BIN_DIR/demo.sqlite" --scale medium
  fi
  "$EXE" config set --config "$BIN_DIR/config.ini" --data-source "sqlite:demo.sqlite" \
    --database demo --user demo </dev/null
  echo "Wrote $BIN_DIR/config.ini (demo database)."
fi

# The program runs in its own folder. The config.ini beside it comes before the user's own
# (~/.config/tambrix-stats), so the window and every command use these settings.
cd "$BIN_DIR"
if [ $# -gt 0 ]; then
  exec "$EXE" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: here is a sample report instead (loans by month, last month)."
  "$EXE" report loan-date
  echo
  echo "To open the window, run ./run.sh on a desktop, or: xvfb-run ./run.sh"
  exit 0
fi
exec "$EXE"
