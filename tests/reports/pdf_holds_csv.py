#!/usr/bin/python3
# Whether a PDF's text layer holds every row of a CSV, in order: poppler's pdftotext reads the
# text in the order it was written (-raw); each CSV row (the header row too) must appear as its
# cells one after the other, blanks and line breaks aside, after the row before it. Text is
# compared as it is (no folding of look-alike characters), so a character that copies out of
# the PDF as another one is a miss.
#   pdf_holds_csv.py FILE.csv FILE.pdf
# Prints how many rows were found, or the first row missing and what the text has there, and
# exits 1 then.
import csv
import subprocess
import sys


def squeeze(text):
    return "".join(text.split())


def cell_text(cell):
    # A cell the CSV marked as text (a leading apostrophe before = + - @ tab CR) shows without
    # the apostrophe.
    if cell[:1] == "'" and cell[1:2] in ("=", "+", "-", "@", "\t", "\r"):
        return cell[1:]
    return cell


csv_path, pdf_path = sys.argv[1], sys.argv[2]
layer = subprocess.run(["pdftotext", "-raw", pdf_path, "-"], capture_output=True, check=True,
                       text=True).stdout
text = squeeze(layer)
with open(csv_path, encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f))
at = 0
for number, row in enumerate(rows, 1):
    key = squeeze("".join(cell_text(c) for c in row))
    if not key:
        continue
    found = text.find(key, at)
    if found < 0:
        print("CSV row %d is not in the PDF's text after the row before it: %r" % (number, row))
        near = text.find(squeeze(cell_text(row[0])), at) if row and row[0] else -1
        print("the text there: %r" % text[max(at, near if near >= 0 else at):][:300])
        sys.exit(1)
    at = found + len(key)
print("%d rows found in order" % len(rows))
