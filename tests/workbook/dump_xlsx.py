#!/usr/bin/python3
# Reads a workbook with openpyxl (an independent reader) and prints what it holds as JSON:
# the sheets in order with their names, sizes, and every cell's value and type.
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
out = {"active": wb.active.title, "sheets": []}
for ws in wb.worksheets:
    rows = []
    types = []
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
        rows.append([c.value for c in row])
        types.append([c.data_type for c in row])
    out["sheets"].append({"title": ws.title, "max_row": ws.max_row, "max_col": ws.max_column,
                          "cells": rows, "types": types})
json.dump(out, sys.stdout, ensure_ascii=False)
