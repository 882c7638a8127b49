#!/usr/bin/env bash
# The Debian package, as IT would install it and a librarian would use it:
#   1. built by CPack from this build tree into a scratch folder;
#   2. its name, fields, Depends and file list read back with dpkg-deb; lintian (Debian's own
#      check of packages) finds no error and no warning; the man page holds every character
#      the program's help has (no "?" in place of Chinese) and the changelog names the version;
#   3. unpacked with dpkg-deb -x and the unpacked program run as an ordinary user (nobody when
#      the test runs as root) with a scratch HOME: the system-wide settings IT provides are read,
#      `config set` writes the user's own file (folder made, mode 0600) and `config show` reads
#      it back; `demo-db --use` then `report loan-date` prints a total.
# Usage: test_package.sh CPACK CPackConfig.cmake VERSION
set -euo pipefail
CPACK=$1
CONFIG=$2
VERSION=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is missing (Debian's dpkg): the Debian package is not built or tested"
  exit 77
fi

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# 1. The package.
if ! "$CPACK" -G DEB --config "$CONFIG" -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1; then
  cat "$SCRATCH/cpack.log" >&2
  fail "cpack could not build the package"
fi
ARCH=$(dpkg --print-architecture)
DEB="$SCRATCH/out/tambrix-stats_${VERSION}_${ARCH}.deb"
[ -f "$DEB" ] || fail "no $(basename "$DEB"); cpack wrote: $(ls "$SCRATCH/out")"

# 2. Fields and files.
[ "$(dpkg-deb -f "$DEB" Package)" = tambrix-stats ] || fail "Package field"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Version field"
[ "$(dpkg-deb -f "$DEB" Architecture)" = "$ARCH" ] || fail "Architecture field"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $DEPENDS"
# The libraries the program links (found by dpkg-shlibdeps) and what it loads at run time.
# PDFs are set in WenQuanYi Micro Hei: without it their text layer would not copy out right.
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libodbc libxlsxwriter \
  libzip libssl libsqlite3 libc6 tdsodbc fonts-noto-cjk fonts-wqy-microhei qt6-qpa-plugins; do
  grep -Eq "(^|, )${dep}[^,]*" <<<"$DEPENDS" || fail "Depends lacks $dep"
done
# .xls files are read by the program's own code: no .xls library is needed.
! grep -q libfreexl <<<"$DEPENDS" || fail "Depends names libfreexl, which is no longer linked"
grep -Eq '^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$' <<<"$(dpkg-deb -f "$DEB" Maintainer)" ||
  fail "Maintainer is not a name with an e-mail address: $(dpkg-deb -f "$DEB" Maintainer)"
dpkg-deb -c "$DEB" | awk '{print $6}' >"$SCRATCH/files"
for f in ./usr/bin/tambrix-stats ./usr/share/applications/tambrix-stats.desktop \
  ./usr/share/icons/hicolor/scalable/apps/tambrix-stats.svg \
  ./usr/share/man/man1/tambrix-stats.1.gz ./usr/share/doc/tambrix-stats/README.md \
  ./usr/share/doc/tambrix-stats/copyright ./usr/share/doc/tambrix-stats/changelog.gz; do
  grep -qxF "$f" "$SCRATCH/files" || fail "the package lacks $f"
done
if grep -q 'config\.ini$\|\.sqlite$' "$SCRATCH/files"; then
  fail "the package carries settings or a database: $(grep 'config\.ini$\|\.sqlite$' "$SCRATCH/files")"
fi

# 3. Unpacked and run by an ordinary user.
ROOT="$SCRATCH/root"
dpkg-deb -x "$DEB" "$ROOT"
PROGRAM="$ROOT/usr/bin/tambrix-stats"
zcat "$ROOT/usr/share/man/man1/tambrix-stats.1.gz" >"$SCRATCH/man"
grep -q "^\.TH .*${VERSION//./\\.}" "$SCRATCH/man" || fail "the man page does not carry the version"
grep -q 'demo\\-db' "$SCRATCH/man" || fail "the man page does not list the commands"
# each command's own help, down to the reports' options
grep -qF '.SS "tambrix\-stats report loan\-date"' "$SCRATCH/man" ||
  fail "the man page lacks the help of report loan-date"
grep -qF -- '\-\-password\-stdin' "$SCRATCH/man" || fail "the man page lacks config set's options"
# Every character as the program writes it: help2man in the C locale would turn the Chinese
# texts and "…" into "?".
if grep -n '??' "$SCRATCH/man" >"$SCRATCH/garbled"; then
  fail "the man page has '?' in place of characters: $(head -3 "$SCRATCH/garbled")"
fi
grep -qF '按借还日期分类' "$SCRATCH/man" || fail "the man page lacks the reports' Chinese titles"
grep -qF '1, 2, 3 … books' "$SCRATCH/man" || fail "the man page lacks the \"…\" of the help"
zcat "$ROOT/usr/share/doc/tambrix-stats/changelog.gz" | head -1 |
  grep -qF "tambrix-stats ($VERSION)" || fail "the changelog's first entry is not version $VERSION"

# lintian: no error and no warning (informational tags are listed, not failed on).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$DEB" >"$SCRATCH/lintian" 2>&1 || true
  cat "$SCRATCH/lintian"
  if grep -E '^[EW]: ' "$SCRATCH/lintian" >"$SCRATCH/lintian-bad"; then
    fail "lintian: $(cat "$SCRATCH/lintian-bad")"
  fi
else
  fail "lintian is missing (scripts/install-deps.sh installs it)"
fi

USER_HOME="$SCRATCH/home"
SYSTEM_XDG="$SCRATCH/etc-xdg"
mkdir -p "$USER_HOME" "$SYSTEM_XDG/tambrix-stats"
printf '[sybase]\nDataSource=library-server:5000\nDatabase=tambrix\nUserID=librarian\n' \
  >"$SYSTEM_XDG/tambrix-stats/config.ini"
chmod 755 "$SCRATCH"
chmod -R a+rX "$ROOT" "$SYSTEM_XDG"
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$USER_HOME"
  if command -v setpriv >/dev/null; then
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    AS_USER=(runuser -u nobody --)
  fi
fi
run() {
  "${AS_USER[@]}" env -i HOME="$USER_HOME" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
    XDG_CONFIG_DIRS="$SYSTEM_XDG" "$PROGRAM" "$@"
}
run_id() { "${AS_USER[@]}" id -un; }
USER_INI="$USER_HOME/.config/tambrix-stats/config.ini"

[ "$(run --version)" = "tambrix-stats $VERSION" ] || fail "--version: $(run --version)"

out=$(run config show) || fail "config show (system-wide file) failed"
grep -qxF "File=$SYSTEM_XDG/tambrix-stats/config.ini (system-wide; a save writes $USER_INI)" \
  <<<"$out" || fail "config show does not name the system-wide file: $out"
grep -qxF "DataSource=library-server:5000" <<<"$out" || fail "system-wide settings not read: $out"

run config set --user reader7 </dev/null || fail "config set failed"
[ -f "$USER_INI" ] || fail "config set did not write $USER_INI"
[ "$(stat -c %a "$USER_INI")" = 600 ] || fail "$USER_INI has mode $(stat -c %a "$USER_INI")"
out=$(run config show) || fail "config show failed"
grep -qxF "File=$USER_INI" <<<"$out" || fail "config show does not name the user's file: $out"
grep -qxF "UserID=reader7" <<<"$out" || fail "config show lost the user: $out"
grep -qxF "DataSource=library-server:5000" <<<"$out" || fail "the system values were not kept: $out"
grep -q "UserID=librarian" "$SYSTEM_XDG/tambrix-stats/config.ini" || fail "system file changed"

run demo-db --use --scale small >"$SCRATCH/demo.log" 2>&1 || {
  cat "$SCRATCH/demo.log" >&2
  fail "demo-db --use failed"
}
DEMO="$USER_HOME/.local/share/tambrix-stats/demo.sqlite"
[ -f "$DEMO" ] || fail "demo-db wrote no $DEMO"
out=$(run config show)
grep -qxF "DataSource=sqlite:$DEMO" <<<"$out" || fail "demo-db --use did not set DataSource: $out"
out=$(run report loan-date 2>&1) || fail "report loan-date failed: $out"
grep -Eq '^总计: [1-9][0-9]*$' <<<"$out" || fail "report loan-date printed no total: $out"
echo "PASS: $(basename "$DEB") built, checked and run as $(run_id)"
