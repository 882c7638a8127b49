#!/usr/bin/python3
# Reads a report workbook with openpyxl (an independent reader) and prints it as JSON: per
# sheet its title, frozen cell and every cell's value, type, number format and boldness; and
# the workbook's charts with their kind, the ranges their series draw from and their two axes
# (orientation, position, where the other axis crosses, title) as a spreadsheet reads them.
import json
import re
import sys
import zipfile

import openpyxl

path = sys.argv[1]
wb = openpyxl.load_workbook(path)
out = {"sheets": [], "charts": []}
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
        cells.append([[c.value, c.data_type, c.number_format, bool(c.font and c.font.b)]
                      for c in row])
    out["sheets"].append({"title": ws.title, "freeze": ws.freeze_panes, "cells": cells})
with zipfile.ZipFile(path) as z:
    for name in sorted(n for n in z.namelist() if re.match(r"xl/charts/chart\d+\.xml$", n)):
        xml = z.read(name).decode("utf-8")
        kind = re.search(r"<c:barDir val=\"(\w+)\"", xml)
        axes = {}
        for tag, body in re.findall(r"<c:(catAx|valAx)>(.*?)</c:\1>", xml, re.S):
            def val(element):
                m = re.search(r"<c:%s val=\"([^\"]*)\"" % element, body)
                return m.group(1) if m else ""
            axes[tag] = {"orientation": val("orientation"), "position": val("axPos"),
                         "crosses": val("crosses"),
                         "title": "".join(re.findall(r"<a:t>([^<]*)</a:t>", body))}
        out["charts"].append({"part": name, "dir": kind.group(1) if kind else "",
                              "ranges": re.findall(r"<c:f>([^<]*)</c:f>", xml),
                              "axes": axes})
json.dump(out, sys.stdout, ensure_ascii=False)
