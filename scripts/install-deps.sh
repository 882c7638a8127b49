#!/usr/bin/env bash
# Installs the Debian packages that tambrix-stats needs to build, test and run.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6sql6-odbc qt6-qpa-plugins
  libssl-dev libsqlite3-dev sqlite3 libxlsxwriter-dev libzip-dev
  unixodbc unixodbc-dev tdsodbc
  fonts-noto-cjk fonts-wqy-microhei xvfb xauth xdg-utils
  python3 python3-openpyxl
  qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n poppler-utils
  clang libclang-rt-14-dev libfuzzer-14-dev
  dpkg-dev help2man file lintian time ccache
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
