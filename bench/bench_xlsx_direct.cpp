// The baseline of the workbook figure of bench/bench_stream.sh: a minimal program that writes
// the same cells as `report loan-history --format xlsx` — the rows read with the SQLite library
// and written straight through libxlsxwriter in its constant-memory mode, the header row bold,
// every cell a text with the text number format. No Qt, no report: the least the same
// workbook costs.
//
//   bench_xlsx_direct DB STATEMENT OUT.xlsx     (STATEMENT in SQLite's dialect)

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_xlsx_direct DB STATEMENT OUT.xlsx\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, argv[2], -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(argv[3], &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "sg");
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format_index(text, 49);
    lxw_format* header = workbook_add_format(wb);
    format_set_num_format_index(header, 49);
    format_set_bold(header);
    const int columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sqlite3_column_name(st, c),
                               header);
    lxw_row_t row = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            if (t && *t)
                worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), t, text);
            else
                worksheet_write_blank(ws, row, static_cast<lxw_col_t>(c), text);
        }
        ++row;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        std::fprintf(stderr, "%s\n", lxw_strerror(err));
        return 1;
    }
    std::printf("%u rows\n", static_cast<unsigned>(row - 1));
    return 0;
}
