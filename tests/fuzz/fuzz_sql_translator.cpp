// The dialect translator on any text: tokens give the text back, and translating never
// crashes nor takes more than linear time; too deep a nesting is a clear error. A statement
// without anything the translator rewrites comes back unchanged, blanks and comments included.

#include "FuzzTarget.h"

#include "core/Errors.h"
#include "db/SqlTranslator.h"

#include <QString>

namespace {

// True when no token is one that the translator rewrites or splits a batch at: the rewritten
// functions, "set rowcount", the N of N'text', a select item's "=" and the ";" between
// statements. Words are compared without regard to case, as the translator compares them.
bool nothingToRewrite(const std::vector<SqlToken>& tokens, bool* onlyBlanks) {
    static const char* const kWords[] = {
        "datepart", "month",       "day",         "year", "convert",  "substring", "isnull",
        "len",      "char_length", "str_replace", "set",  "rowcount", "n"};
    *onlyBlanks = true;
    for (const SqlToken& t : tokens) {
        if (t.kind != SqlToken::Space)
            *onlyBlanks = false;
        if (t.kind == SqlToken::Punct &&
            (t.text == QLatin1String("=") || t.text == QLatin1String(";")))
            return false;
        if (t.kind == SqlToken::Word)
            for (const char* w : kWords)
                if (t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                    return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<SqlToken> tokens = TokenizeSql(sql);
    QString joined;
    for (const SqlToken& t : tokens)
        joined += t.text;
    if (joined != sql)
        FuzzFail("the tokens do not give the statement back");
    bool onlyBlanks = false;
    const bool unchanged = nothingToRewrite(tokens, &onlyBlanks);
    try {
        const std::vector<TranslatedStatement> statements = TranslateForSqlite(sql);
        const QString text = TranslateToSqliteText(sql);
        if (unchanged && onlyBlanks && (!statements.empty() || !text.isEmpty()))
            FuzzFail("blanks and comments alone make a statement");
        if (unchanged && !onlyBlanks &&
            (statements.size() != 1 || statements[0].sql != sql || statements[0].rowLimit != 0 ||
             text != sql + QLatin1String(";\n")))
            FuzzFail("a statement with nothing to rewrite was changed");
        QString offending;
        IsReadOnlyBatch(sql, &offending);
    } catch (const ETambrixError&) {
    }
    return 0;
}
