#!/usr/bin/env bash
# Remakes the .xls corpus of the workbook tests (tests/data/xls_corpus/): workbooks written by
# LibreOffice Calc and gnumeric, and LibreOffice's CSV of the sheet an import reads of each.
# None of these programs is needed to build or test: the files are committed. To remake them
# on Debian:
#   apt-get install -y --no-install-recommends libreoffice-calc-nogui gnumeric \
#       python3-xlsxwriter locales
#   echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen && locale-gen   # Excel 95 texts in code page 936
#   tests/data/make_xls_corpus.sh
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 make_xls_corpus.py
