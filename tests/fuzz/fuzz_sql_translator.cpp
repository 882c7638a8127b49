// The dialect translator on any text: tokens give the text back, and translating never
// crashes nor takes more than linear time; too deep a nesting is a clear error.

#include "FuzzTarget.h"

#include "core/Errors.h"
#include "db/SqlTranslator.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString joined;
    for (const SqlToken& t : TokenizeSql(sql))
        joined += t.text;
    if (joined != sql)
        FuzzFail("the tokens do not give the statement back");
    try {
        TranslateForSqlite(sql);
        TranslateToSqliteText(sql);
        QString offending;
        IsReadOnlyBatch(sql, &offending);
    } catch (const ETambrixError&) {
    }
    return 0;
}
