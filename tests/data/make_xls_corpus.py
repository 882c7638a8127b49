#!/usr/bin/python3
# Makes the .xls corpus of the workbook tests (tests/data/xls_corpus/): the same workbooks
# written by each Excel 97-2003 and Excel 5.0/95 writer Debian has, and for each the CSV that
# LibreOffice Calc makes of the sheet an import reads; and tests/data/chart_sheet_active.xlsx,
# a workbook that opens on a chart sheet. Run through make_xls_corpus.sh.
#
# The sources are .xlsx files written by XlsxWriter (python3-xlsxwriter), with the results of
# their formulas stored as a spreadsheet stores them. Each goes through
#   LibreOffice headless, filter "MS Excel 97"          -> lo97_NAME.xls   (BIFF8)
#   gnumeric's ssconvert, Gnumeric_Excel:excel_biff8    -> gn8_NAME.xls    (BIFF8)
#   gnumeric's ssconvert, Gnumeric_Excel:excel_biff7    -> gn7_NAME.xls    (BIFF7, Excel 95,
#                                                          texts in code page 936)
# (LibreOffice 7.4 no longer writes Excel 95: its "MS Excel 95" filter only reads.)
# A chart sheet cannot be made by LibreOffice, which turns chart sheets into worksheets, nor
# read by gnumeric from .xlsx: the chart is embedded in a worksheet, converted to gnumeric's own
# format, its sheet made a chart sheet there, and then written by both of gnumeric's writers.
#
# The expected texts: LibreOffice's CSV ("save cell contents as shown") of the sheet an import
# reads, NAME.csv beside each workbook.
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "xls_corpus")
PROFILE = "file:///tmp/tambrix_xls_corpus_profile"
# gnumeric writes Excel 95 texts in the code page of its locale.
CHINESE = dict(os.environ, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")


def mixed(path):
    """Two sheets, the second active: texts (Chinese, long, many), numbers, dates and times,
    formulas with their results, booleans, errors; column 2 says what column 1 holds."""
    wb = xlsxwriter.Workbook(path, {"strings_to_numbers": False})
    intro = wb.add_worksheet("说明")
    intro.write(0, 0, "这一张不是导入的工作表")
    ws = wb.add_worksheet("清单")
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    time = wb.add_format({"num_format": "hh:mm:ss"})
    both = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    rows = [
        ("值", "说明"),
        ("计算机网络", "Chinese text"),
        ("数据结构（C语言版）", "Chinese text with brackets"),
        (9787111111111, "ISBN typed as a number"),
        (12, "whole number"),
        (0.5, "fraction"),
        (-3.25, "negative"),
        (123456789012345, "15 digits"),
        (100000, "a round number (RK)"),
        (("date", 45306), "date"),
        (("time", 0.3541666666666667), "time 08:30:00"),
        (("both", 45306.5), "date and time"),
        (("f", "=1+1", 2), "formula giving a number"),
        (("f", '="ab"&"c"', "abc"), "formula giving text"),
        (("f", '=REPT("字",3)', "字字字"), "formula giving Chinese text"),
        (("f", "=1=1", True), "formula giving a boolean"),
        (("bool", False), "boolean"),
        ("0012", "text that looks like a number"),
        (" 有空格 ", "blanks around"),
        ("长" * 5000, "a text longer than one record"),
    ]
    rows += [("第%d册 图书馆藏书" % i, "one of many texts") for i in range(1, 801)]
    for r, (value, note) in enumerate(rows):
        if isinstance(value, tuple):
            kind = value[0]
            if kind == "f":
                ws.write_formula(r, 0, value[1], None, value[2])
            elif kind == "bool":
                ws.write_boolean(r, 0, value[1])
            else:
                ws.write_number(r, 0, value[1], {"date": date, "time": time, "both": both}[kind])
        elif isinstance(value, str):
            ws.write_string(r, 0, value)
        else:
            ws.write_number(r, 0, value)
        ws.write_string(r, 1, note)
    third = wb.add_worksheet("Sheet3")
    third.write(0, 0, "第三张")
    ws.activate()
    wb.close()


def chart_source(path):
    """A worksheet of loans per month and a second worksheet holding only a chart of them."""
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("借阅数据")
    ws.write_row(0, 0, ["月份", "借书"])
    for i in range(6):
        ws.write_row(i + 1, 0, ["%d月" % (i + 1), 10 * (i + 1)])
    sheet = wb.add_worksheet("借阅图表")
    chart = wb.add_chart({"type": "column"})
    chart.add_series({"categories": "='借阅数据'!$A$2:$A$7", "values": "='借阅数据'!$B$2:$B$7"})
    sheet.insert_chart("A1", chart)
    wb.close()


def chart_sheet_xlsx(path):
    """An .xlsx that opens on a chart sheet (XlsxWriter writes chart sheets as Excel does)."""
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("借阅数据")
    ws.write_row(0, 0, ["月份", "借书"])
    for i in range(6):
        ws.write_row(i + 1, 0, ["%d月" % (i + 1), 10 * (i + 1)])
    sheet = wb.add_chartsheet("借阅图表")
    chart = wb.add_chart({"type": "column"})
    chart.add_series({"categories": "='借阅数据'!$A$2:$A$7", "values": "='借阅数据'!$B$2:$B$7"})
    sheet.set_chart(chart)
    sheet.activate()
    wb.close()


def run(args, env=None):
    subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL)


# LibreOffice recalculates every formula of a workbook it loads, so that the results it writes
# and shows are its own, whoever wrote the source.
RECALCULATE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
 xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode"
 oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode"
 oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


def soffice(args):
    user = os.path.join(PROFILE[len("file://"):], "user")
    os.makedirs(user, exist_ok=True)
    with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write(RECALCULATE)
    run(["soffice", "--headless", "--norestore", "-env:UserInstallation=" + PROFILE] + args)


def gnumeric(source, target, writer):
    run(["ssconvert", "--export-type=Gnumeric_Excel:" + writer, source, target], env=CHINESE)


def chart_sheet(source, work):
    """The .gnumeric form of source with its second sheet a chart sheet and active."""
    native = os.path.join(work, "chart.gnumeric")
    run(["ssconvert", source, native])
    with gzip.open(native, "rt", encoding="utf-8") as f:
        xml = f.read()
    xml, n = re.subn(r'<gnm:SheetName (gnm:Cols="\d+" gnm:Rows="\d+">借阅图表)',
                     r'<gnm:SheetName gnm:SheetType="object" \1', xml)
    xml, m = re.subn(r'SelectedTab="\d+"', 'SelectedTab="1"', xml)
    if n != 1 or m != 1:
        sys.exit("the chart sheet could not be made in %s" % native)
    with gzip.open(native, "wt", encoding="utf-8") as f:
        f.write(xml)
    return native


def expected_csv(workbook, sheet_number, work):
    """LibreOffice's CSV of one sheet (counted from 1), beside the workbook as NAME.csv."""
    outdir = os.path.join(work, "csv")
    shutil.rmtree(outdir, ignore_errors=True)
    soffice(["--convert-to",
             "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,%d"
             % sheet_number, "--outdir", outdir, workbook])
    made = glob.glob(os.path.join(outdir, "*.csv"))
    if len(made) != 1:
        sys.exit("LibreOffice made %s of %s" % (made, workbook))
    shutil.move(made[0], os.path.splitext(workbook)[0] + ".csv")


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in glob.glob(os.path.join(OUT, "*.xls")) + glob.glob(os.path.join(OUT, "*.csv")):
        os.remove(old)
    chart_sheet_xlsx(os.path.join(HERE, "chart_sheet_active.xlsx"))
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "mixed.xlsx")
        mixed(source)
        soffice(["--convert-to", "xls:MS Excel 97", "--outdir", work, source])
        shutil.move(os.path.join(work, "mixed.xls"), os.path.join(OUT, "lo97_mixed.xls"))
        gnumeric(source, os.path.join(OUT, "gn8_mixed.xls"), "excel_biff8")
        gnumeric(source, os.path.join(OUT, "gn7_mixed.xls"), "excel_biff7")

        chart_source(os.path.join(work, "chart.xlsx"))
        chart = chart_sheet(os.path.join(work, "chart.xlsx"), work)
        gnumeric(chart, os.path.join(OUT, "gn8_chart_active.xls"), "excel_biff8")
        gnumeric(chart, os.path.join(OUT, "gn7_chart_active.xls"), "excel_biff7")

        # The sheet an import reads: the active one, or the first worksheet for a chart.
        for name, sheet in [("lo97_mixed", 2), ("gn8_mixed", 2), ("gn7_mixed", 2),
                            ("gn8_chart_active", 1), ("gn7_chart_active", 1)]:
            expected_csv(os.path.join(OUT, name + ".xls"), sheet, work)


if __name__ == "__main__":
    main()
