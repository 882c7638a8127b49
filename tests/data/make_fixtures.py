#!/usr/bin/python3
# Makes the workbook fixtures of the batch tests. Run through make_fixtures.sh.
#
#   make_fixtures.py office   workbooks written by LibreOffice Calc (driven through UNO)
#   make_fixtures.py script   hand-made packages and broken files (no office needed)
#
# The files are committed; this script documents how they were made and remakes them.
import os
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


# ---- workbooks written by LibreOffice Calc ---------------------------------------------------

def office():
    import uno
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    port = 2202
    office_proc = subprocess.Popen([
        "soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
        "-env:UserInstallation=file:///tmp/tambrix_fixture_profile",
        "--accept=socket,host=127.0.0.1,port=%d;urp;" % port])
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    ctx = None
    for _ in range(120):
        try:
            ctx = resolver.resolve(
                "uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
            break
        except Exception:
            time.sleep(0.5)
    if ctx is None:
        office_proc.kill()
        sys.exit("LibreOffice did not start")
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    try:
        make_office_books(desktop, uno, prop)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office_proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office_proc.kill()


def make_office_books(desktop, uno, prop):

    def new_doc():
        return desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                            (prop("Hidden", True),))

    def fill(sheet, rows):
        # rows: lists of cells; str = text, int/float = number, None = empty,
        # ("f", "=...") = formula, ("rich", text, start, length) = text with a red part
        for r, row in enumerate(rows):
            for c, v in enumerate(row):
                cell = sheet.getCellByPosition(c, r)
                if v is None:
                    continue
                if isinstance(v, tuple) and v[0] == "f":
                    cell.setFormula(v[1])
                elif isinstance(v, tuple) and v[0] == "rich":
                    cell.setString(v[1])
                    cur = cell.createTextCursor()
                    cur.gotoStart(False)
                    cur.goRight(v[2], False)
                    cur.goRight(v[3], True)
                    cur.CharColor = 0xFF0000  # a second run in the cell
                    cur.CharHeight = 14.0
                elif isinstance(v, str):
                    cell.setString(v)
                else:
                    cell.setValue(float(v))

    def save(doc, name, formats=("xlsx",)):
        filters = {"xlsx": "Calc MS Excel 2007 XML", "xls": "MS Excel 97"}
        for ext in formats:
            doc.storeToURL(uno.systemPathToFileUrl(path(name + "." + ext)),
                           (prop("FilterName", filters[ext]),))
        doc.close(True)

    def book(name, rows, formats=("xlsx",), sheet_name=None):
        doc = new_doc()
        sheet = doc.Sheets.getByIndex(0)
        if sheet_name:
            sheet.Name = sheet_name
        fill(sheet, rows)
        save(doc, name, formats)

    # ISBNs as text with and without hyphens, one typed as a number, Chinese titles, a blank.
    book("isbn_list", [
        ["ISBN", "题名", "作者"],
        ["978-7-111-11111-1", "计算机网络", "谢希仁"],
        [9787111111111, "数据结构（C语言版）", "严蔚敏"],
        ["7302123456", None, "佚名"],
        ["9787302000000", "C++ Primer 中文版", None],
    ], ("xlsx", "xls"), "图书")

    # Accession numbers; the fifth cell of column 1 is empty: the list ends above it.
    book("gap_in_column1", [
        ["登录号"], ["A0001"], ["A0002"], ["A0003"], [None, "stray"], ["A0005"], ["A0006"],
    ], ("xlsx", "xls"))

    # Only a title row.
    book("title_only", [["ISBN", "题名"]], ("xlsx", "xls"))

    # A1 empty, the rest filled.
    book("empty_a1", [[None, "题名"], ["A0001", "计算机网络"], ["A0002", "数据结构"]],
         ("xlsx", "xls"))

    # A title row shorter than the data: one title, four columns of data.
    book("short_title", [
        ["登录号"],
        ["A0001", "TP393/12", "978-7-111-11111-1", "计算机网络", "extra"],
        ["A0002", "TP311/8", "9787302000000", "数据结构", "extra"],
    ], ("xlsx", "xls"))

    # Keys typed as numbers and other cell types.
    book("cell_types", [
        ["值", "说明"],
        [9787111111111, "ISBN typed as a number"],
        [12, "small whole number"],
        [0.5, "fraction"],
        [-3.25, "negative"],
        [123456789012345, "15 digits"],
        [("f", "=1+1"), "formula giving a number"],
        [("f", "=\"ab\"&\"c\""), "formula giving text"],
        [("f", "=TRUE()"), "boolean"],
        [("rich", "计算机网络", 3, 2), "rich text, two runs"],
        ["0012", "text that looks like a number"],
        [" 有空格 ", "blanks around"],
    ], ("xlsx", "xls"))

    # Numbers as a spreadsheet shows them: date and time formats (built-in and custom), number
    # formats whose code holds date letters in quotes or brackets, formula results, numbers with
    # more digits than a spreadsheet keeps.
    doc = new_doc()
    sheet = doc.Sheets.getByIndex(0)
    us = uno.createUnoStruct("com.sun.star.lang.Locale")
    us.Language, us.Country = "en", "US"

    def formatted(row, col, value, code=None):
        cell = sheet.getCellByPosition(col, row)
        if isinstance(value, str):
            cell.setFormula(value)
        else:
            cell.setValue(float(value))
        if code:
            key = doc.NumberFormats.queryKey(code, us, False)
            if key == -1:
                key = doc.NumberFormats.addNew(code, us)
            cell.NumberFormat = key

    display = [
        (45306, "YYYY-MM-DD", "date"),
        (45306, "M/D/YYYY", "date, built-in format"),
        (45306.5, "YYYY-MM-DD HH:MM:SS", "date and time"),
        (0.25, "HH:MM", "time"),
        (45306, 'YYYY"年"M"月"D"日"', "date with Chinese text"),
        ("=DATE(2024;1;15)", "YYYY-MM-DD", "formula giving a date"),
        (1234.5, "#,##0.00", "number format"),
        (7, '0" days"', "date letters in quotes"),
        (3, "[RED]0", "date letters in brackets"),
        ("=0.1+0.2", None, "formula giving 0.30000000000000004"),
        (0.1 + 0.2, None, "0.30000000000000004"),
        (12345678901234567890, None, "20 digits"),
        ("=1/0", None, "formula giving an error"),
        ('=REPT("字";3)', None, "formula giving Chinese text"),
        ("=1=1", None, "formula giving a boolean"),
    ]
    sheet.getCellByPosition(0, 0).setString("值")
    sheet.getCellByPosition(1, 0).setString("说明")
    for r, (value, code, note) in enumerate(display, start=1):
        formatted(r, 0, value, code)
        sheet.getCellByPosition(1, r).setString(note)
    save(doc, "cell_display", ("xlsx", "xls"))

    # Two sheets; the second one is active when the workbook opens. A hidden document has no
    # view whose active sheet Calc would save, so the workbook is saved once, its active tab
    # is set to the second sheet in the package, and Calc loads it and writes it out again.
    doc = new_doc()
    first = doc.Sheets.getByIndex(0)
    first.Name = "说明"
    fill(first, [["这一页不是清单"], ["not the list"]])
    doc.Sheets.insertNewByName("清单", 1)
    fill(doc.Sheets.getByName("清单"), [["ISBN"], ["9787111111111"], ["9787302000000"]])
    seed = "/tmp/tambrix_second_sheet_seed.xlsx"
    doc.storeToURL(uno.systemPathToFileUrl(seed), (prop("FilterName", "Calc MS Excel 2007 XML"),))
    doc.close(True)
    set_active_tab(seed, 1)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(seed), "_blank", 0,
                                       (prop("Hidden", True),))
    save(doc, "second_sheet_active", ("xlsx", "xls"))
    os.remove(seed)


def set_active_tab(xlsx, tab):
    with zipfile.ZipFile(xlsx) as z:
        parts = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(xlsx, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            if info.filename == "xl/workbook.xml":
                data = data.replace(b'activeTab="0"', b'activeTab="%d"' % tab)
            elif info.filename.startswith("xl/worksheets/sheet"):
                selected = info.filename == "xl/worksheets/sheet%d.xml" % (tab + 1)
                data = data.replace(b'tabSelected="true"', b'tabSelected="false"')
                if selected:
                    data = data.replace(b'tabSelected="false"', b'tabSelected="true"')
            z.writestr(info, data)


# ---- hand-made packages and broken files -------------------------------------------------

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/data.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="data" sheetId="1" r:id="rId7"/></sheets>
</workbook>"""

# The sheet part lives under an unusual name, reached only through the relationship, and the
# shared strings under an absolute target.
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/data.xml"/>
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/strings.xml"/>
</Relationships>"""

STRINGS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>ISBN</t></si>
<si><r><rPr><b/></rPr><t xml:space="preserve">计算机 </t></r><r><t>网络</t></r><rPh sb="0" eb="1"><t>ji</t></rPh></si>
<si><t>line_x000D_break and _x005F_x0041_</t></si>
</sst>"""

# Rows and cells out of order, a row and cells without "r", inline strings, an empty <v/>,
# a styled empty cell, a sparse far cell.
SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="3"><c r="B3" t="inlineStr"><is><t>third-B</t></is></c><c r="A3" t="s"><v>2</v></c></row>
<row r="1"><c r="A1" t="s"><v>0</v></c><c t="s"><v>1</v></c><c s="1"/></row>
<row><c r="A2"><v>9.787111111111E+12</v></c><c><v></v></c><c t="b"><v>0</v></c></row>
<row r="10"><c r="E10" t="e"><v>#N/A</v></c></row>
</sheetData>
</worksheet>"""


def write_zip(name, parts):
    with zipfile.ZipFile(path(name), "w", zipfile.ZIP_DEFLATED) as z:
        for part_name, data in parts:
            z.writestr(part_name, data)


def script():
    write_zip("handmade_out_of_order.xlsx", [
        ("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
        ("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
        ("xl/strings.xml", STRINGS), ("xl/worksheets/data.xml", SHEET)])
    # A zip that is a package without any sheet.
    write_zip("bad_no_sheet.xlsx", [("[Content_Types].xml", CONTENT_TYPES),
                                    ("_rels/.rels", ROOT_RELS)])
    # A workbook whose sheet part is not well-formed XML.
    write_zip("bad_broken_xml.xlsx", [
        ("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
        ("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
        ("xl/strings.xml", STRINGS), ("xl/worksheets/data.xml", SHEET[:300])])
    # Not a zip at all, though named .xlsx.
    with open(path("bad_not_a_zip.xlsx"), "wb") as f:
        f.write(b"PK\x03\x04" + bytes(range(256)) * 4)
    # A text file renamed to .xlsx and to .xls.
    for ext in ("xlsx", "xls"):
        with open(path("bad_renamed_text." + ext), "w", encoding="utf-8") as f:
            f.write("登录号\nA0001\nA0002\n")
    # Truncated copies of real workbooks.
    for src, dst in (("isbn_list.xlsx", "bad_truncated.xlsx"), ("isbn_list.xls", "bad_truncated.xls")):
        with open(path(src), "rb") as f:
            data = f.read()
        with open(path(dst), "wb") as f:
            f.write(data[: len(data) // 2])


if __name__ == "__main__":
    what = sys.argv[1:] or ["office", "script"]
    if "office" in what:
        office()
    if "script" in what:
        script()
