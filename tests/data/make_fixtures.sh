#!/usr/bin/env bash
# Remakes the workbook fixtures of the batch tests (tests/data/*.xls, *.xlsx).
#
# The ordinary workbooks are written by a real spreadsheet program, LibreOffice Calc, driven
# headless through its Python bridge; the hand-made and broken files by a plain script. Neither
# LibreOffice nor its Python bridge is needed to build or test: the files are committed. To
# remake them on Debian:
#   apt-get install -y --no-install-recommends libreoffice-calc-nogui python3-uno
#   tests/data/make_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 make_fixtures.py office
/usr/bin/python3 make_fixtures.py script
