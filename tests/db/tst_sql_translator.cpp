// The Transact-SQL to SQLite translator: tokens, rewrites, batches and the read-only check.

#include "core/Errors.h"
#include "core/ValueText.h"
#include "db/SqlTranslator.h"

#include <QtTest>

// Qt Test cases for the translator's public functions: TokenizeSql, TranslateForSqlite,
// TranslateToSqliteText, IsReadOnlyBatch, PlainDecimalText and TrimDecimalText; each slot with a
// _data partner runs once per row that partner adds.
class TestSqlTranslator : public QObject {
    Q_OBJECT
private slots:
    void tokensGiveTheTextBack_data();
    void tokensGiveTheTextBack();
    void tokenKinds();

    void rewrites_data();
    void rewrites();
    void batches_data();
    void batches();
    void shellText();
    void hostileStatements_data();
    void hostileStatements();

    void readOnlyBatch_data();
    void readOnlyBatch();

    void plainDecimal_data();
    void plainDecimal();
    void trimDecimal_data();
    void trimDecimal();
};

void TestSqlTranslator::tokensGiveTheTextBack_data() {
    QTest::addColumn<QString>("sql");
    // CRLF line ends, blank lines and a doubled quote inside a literal must all survive tokenizing
    // byte for byte.
    QTest::newRow("crlf lines") << QStringLiteral(
        " select a \r\n from t \r\n\r\n where x = 'a''b'\r\n");
    QTest::newRow("comments") << QStringLiteral("select 1 -- note\r\n/* block */ from t");
    // Unterminated literals and comments must still produce tokens that cover the rest of the text
    // rather than dropping it.
    QTest::newRow("unterminated literal") << QStringLiteral("select 'abc");
    QTest::newRow("unterminated comment") << QStringLiteral("select 1 /* open");
    QTest::newRow("chinese") << QStringLiteral("select ' 挂失 & 失效 ' as 状态, [列 名] from t");
    QTest::newRow("operators") << QStringLiteral("a<=b and c<>d or e!=f||g");
    // A null string must yield no tokens; the empty concatenation compares equal to it because
    // QString treats null and empty as equal.
    QTest::newRow("empty") << QString();
}

void TestSqlTranslator::tokensGiveTheTextBack() {
    QFETCH(QString, sql);
    QString back;
    // Joining every token's text must rebuild the input exactly, so no character may be dropped,
    // merged away or duplicated by the tokenizer.
    for (const SqlToken& t : TokenizeSql(sql))
        back += t.text;
    QCOMPARE(back, sql);
}

void TestSqlTranslator::tokenKinds() {
    // One line mixing each token sort: a word, an operator, a literal with an escaped quote, a
    // number with exponent, bracketed and double-quoted names, a two-character operator and a line
    // comment.
    const auto t = TokenizeSql(QStringLiteral("x='it''s' 12.5e3 [a b] \"q\" <= -- c\n"));
    QStringList kinds;
    for (const SqlToken& k : t)
        kinds.append(QString::number(k.kind) + QLatin1Char(':') + k.text);
    // The expected list pairs kind 0 with blanks and comments, 1 with string literals, 2 with
    // bracketed or double-quoted names, 3 with numbers, 4 with words and 5 with operators; the
    // comment token stops before its newline, which becomes its own blank token.
    QCOMPARE(kinds, (QStringList{"4:x", "5:=", "1:'it''s'", "0: ", "3:12.5e3", "0: ", "2:[a b]",
                                 "0: ", "2:\"q\"", "0: ", "5:<=", "0: ", "0:-- c", "0:\n"}));
}

void TestSqlTranslator::rewrites_data() {
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");
    // strftime('%w') counts 0 to 6 from Sunday, so the + 1 gives the 1 to 7 weekday range; the
    // parentheses keep the sum intact inside larger expressions.
    const QString wd = QStringLiteral("(CAST(strftime('%w', DateLoan) AS INTEGER) + 1)");
    const QString hh = QStringLiteral("CAST(strftime('%H', DateRetu) AS INTEGER)");
    const QString mm = QStringLiteral("CAST(strftime('%m', DateLoan) AS INTEGER)");
    QTest::newRow("weekday") << "select datepart(weekday,DateLoan) as x"
                             << "select " + wd + " as x";
    // Datepart names and the function name match regardless of case, and blanks around the
    // parentheses and commas are allowed.
    QTest::newRow("dw, blanks, capitals") << "select DATEPART ( DW , DateLoan )"
                                          << "select " + wd;
    QTest::newRow("hh") << "group by  datepart(hh,DateRetu)"
                        << "group by  " + hh;
    QTest::newRow("hour") << "datepart(hour, DateRetu)" << hh;
    QTest::newRow("month()") << " group by  month(DateLoan)\r\n"
                             << " group by  " + mm + "\r\n";
    QTest::newRow("datepart mm") << "datepart(mm, DateLoan)" << mm;
    QTest::newRow("year") << "year(DateLoan)"
                          << "CAST(strftime('%Y', DateLoan) AS INTEGER)";
    QTest::newRow("day") << "datepart(dd, DateLoan)"
                         << "CAST(strftime('%d', DateLoan) AS INTEGER)";
    // A datepart unit without a mapping leaves the whole call exactly as written instead of
    // failing.
    QTest::newRow("unknown datepart kept") << "datepart(week, DateLoan)"
                                           << "datepart(week, DateLoan)";
    QTest::newRow("convert nvarchar(255)")
        << " select convert(nvarchar(255),F200) as F200, "
        << " select substr(CAST(F200 AS TEXT), 1, 255) as F200, ";
    // Without a length, varchar converts with a length of 30, the T-SQL default for CONVERT.
    QTest::newRow("convert varchar without length") << "convert(varchar, x)"
                                                    << "substr(CAST(x AS TEXT), 1, 30)";
    QTest::newRow("convert int") << "convert(int, x)"
                                 << "CAST(x AS INTEGER)";
    // A third argument (a style) is not translated, so the call stays as written.
    QTest::newRow("convert with style kept") << "convert(char(10), d, 23)"
                                             << "convert(char(10), d, 23)";
    QTest::newRow("substring") << " select distinct substring(CallNo, 1, 1) as xCategory,"
                               << " select distinct substr(CallNo, 1, 1) as xCategory,";
    // Rewrites apply inside out: month becomes a strftime cast, that is wrapped by the varchar
    // convert, and the outer substring becomes substr.
    QTest::newRow("nested") << "substring(convert(varchar(20), month(d)), 1, 1)"
                            << "substr(substr(CAST(CAST(strftime('%m', d) AS INTEGER) AS TEXT), "
                               "1, 20), 1, 1)";
    QTest::newRow("isnull, len") << "isnull(a, len(b))"
                                 << "ifnull(a, length(b))";
    // A null replacement in Str_Replace becomes an empty string, and the arguments are re-joined
    // with a comma and one blank.
    QTest::newRow("Str_Replace with null") << " where Str_Replace(F01x,'-',null) ='7111'"
                                           << " where replace(F01x, '-', '') ='7111'";
    QTest::newRow("Str_Replace with text") << "str_replace(a, 'x', 'y')"
                                           << "replace(a, 'x', 'y')";
    QTest::newRow("count(*) untouched") << "select count(*), Count(l.Id) from t"
                                        << "select count(*), Count(l.Id) from t";
    // A function name preceded by a qualifier dot is treated as a member, not a call, so it is not
    // rewritten.
    QTest::newRow("qualified name is no function") << "select a.month(x)"
                                                   << "select a.month(x)";
    QTest::newRow("words inside literals untouched") << "select 'month(x) datepart(hh,y)' from t"
                                                     << "select 'month(x) datepart(hh,y)' from t";
    // A select-list item written as Name = expression becomes expression AS Name, keeping the
    // expression's own line breaks and blanks.
    QTest::newRow("alias item")
        << "select CardNo, pBalance,  Status = \r\n case \r\n when Status = 0 then ' 正常 '\r\n "
           "end\r\n\r\n from C_Patron"
        << "select CardNo, pBalance,  case \r\n when Status = 0 then ' 正常 '\r\n end AS "
           "Status\r\n\r\n from C_Patron";
    QTest::newRow("alias first item after distinct") << "select distinct N = a + 1 from t"
                                                     << "select distinct a + 1 AS N from t";
    // Outside the select list, Name = value is a comparison and stays untouched; the same holds
    // for an assignment to an @ variable.
    QTest::newRow("comparison in where kept") << "select a from t where Status = 0"
                                              << "select a from t where Status = 0";
    // The alias rule applies again inside a parenthesised sub-select, with the month rewrite done
    // first.
    QTest::newRow("alias in sub-select")
        << "select x from (select M = month(d) from t) s"
        << "select x from (select CAST(strftime('%m', d) AS INTEGER) AS M from t) s";
    QTest::newRow("variable assignment kept") << "select @n = count(*) from t"
                                              << "select @n = count(*) from t";
    QTest::newRow("in sub-select") << " where p.Id in ( \r\n select distinct  l.Id \r\n from "
                                      "C_Loan l \r\n where DateRetu is null \r\n )"
                                   << " where p.Id in ( \r\n select distinct  l.Id \r\n from "
                                      "C_Loan l \r\n where DateRetu is null \r\n )";
    // The N prefix is dropped only when it directly precedes a literal; a bare column called N is
    // kept.
    QTest::newRow("national literal") << "where PName = N'王伟'"
                                      << "where PName = '王伟'";
    QTest::newRow("N column kept") << "select N from t"
                                   << "select N from t";
}

void TestSqlTranslator::rewrites() {
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    const auto out = TranslateForSqlite(tsql);
    // Each single statement must translate to exactly one statement with no row limit, since none
    // of these rows contains set rowcount.
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(out[0].sql, sqlite);
    QCOMPARE(out[0].rowLimit, 0);
}

void TestSqlTranslator::batches_data() {
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QStringList>("statements"); // trimmed
    QTest::addColumn<QList<int>>("limits");
    // A set rowcount statement is removed and its number is carried as the row limit of the
    // statements that follow it.
    QTest::newRow("rowcount before select")
        << " set rowcount 100 \r\n select a from t \r\n order by a desc \r\n"
        << QStringList{"select a from t \r\n order by a desc"} << QList<int>{100};
    QTest::newRow("rowcount in capitals, no blank after")
        << "SET ROWCOUNT 5\r\nselect 1" << QStringList{"select 1"} << QList<int>{5};
    // The limit stays in force across statements until another set rowcount changes it; 0 resets
    // it to no limit.
    QTest::newRow("rowcount 0 lifts it") << "set rowcount 3 select 1; set rowcount 0 select 2"
                                         << QStringList{"select 1", "select 2"} << QList<int>{3, 0};
    // Empty pieces between semicolons, and blank ones, produce no statement at all.
    QTest::newRow("semicolons, empty statements")
        << "select 1;; ;select 2;" << QStringList{"select 1", "select 2"} << QList<int>{0, 0};
    // A batch that only sets the row count produces no statements.
    QTest::newRow("only set rowcount") << "set rowcount 10" << QStringList{} << QList<int>{};
    QTest::newRow("other set kept")
        << "set nocount on" << QStringList{"set nocount on"} << QList<int>{0};
    // Splitting on semicolons must go by tokens, so a semicolon inside a literal does not end the
    // statement.
    QTest::newRow("semicolon inside literal")
        << "select 'a;b'" << QStringList{"select 'a;b'"} << QList<int>{0};
}

void TestSqlTranslator::batches() {
    QFETCH(QString, tsql);
    QFETCH(QStringList, statements);
    QFETCH(QList<int>, limits);
    const auto out = TranslateForSqlite(tsql);
    QStringList got;
    QList<int> gotLimits;
    for (const TranslatedStatement& s : out) {
        // Statements are compared trimmed, because the translator keeps the blanks and line breaks
        // around each statement.
        got.append(s.sql.trimmed());
        gotLimits.append(s.rowLimit);
    }
    QCOMPARE(got, statements);
    QCOMPARE(gotLimits, limits);
}

void TestSqlTranslator::shellText() {
    // In shell text the row limit becomes a LIMIT clause placed right after the statement's last
    // token, before its trailing line break, and every statement ends with a semicolon and a
    // newline.
    QCOMPARE(TranslateToSqliteText(QStringLiteral(" set rowcount 100\r\n select a from t\r\n")),
             QStringLiteral("\r\n select a from t LIMIT 100\r\n;\n"));
    QCOMPARE(TranslateToSqliteText(QStringLiteral("select month(d) from t")),
             QStringLiteral("select CAST(strftime('%m', d) AS INTEGER) from t;\n"));
}

// Statements built to exhaust the translator: deep nesting is refused with a clear error before
// the stack runs out; long flat statements pass through as written.
void TestSqlTranslator::hostileStatements_data() {
    // refused marks the rows that must raise EDatabaseError; all others must translate to one
    // statement.
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<bool>("refused");
    // Builds calls nested depth deep, closing each with a second argument: nested("isnull(", 2)
    // gives "select isnull(isnull(1, 0), 0) from t".
    auto nested = [](const QString& call, int depth) {
        return QStringLiteral("select ") + call.repeated(depth) + QStringLiteral("1") +
               QStringLiteral(", 0)").repeated(depth) + QStringLiteral(" from t");
    };
    // 10,000 levels must be refused while 150 pass, so the nesting limit lies between those
    // depths.
    QTest::newRow("10,000 nested isnull") << nested(QStringLiteral("isnull("), 10000) << true;
    QTest::newRow("150 nested isnull") << nested(QStringLiteral("isnull("), 150) << false;
    QTest::newRow("10,000 nested sub-selects")
        << QStringLiteral("select (").repeated(10000) + QStringLiteral("1") +
               QStringLiteral(")").repeated(10000)
        << true;
    // Unknown functions are not rewritten, so even 10,000 levels of them must pass unchanged and
    // not count against the limit.
    QTest::newRow("10,000 nested unknown calls") << nested(QStringLiteral("f("), 10000) << false;
    // Unclosed calls, 80,000 characters of them here and 84,000 in the isnull row, are never
    // refused; they pass through as one statement.
    QTest::newRow("80 KB of unclosed calls")
        << QStringLiteral("select ") + QStringLiteral("a(").repeated(40000) << false;
    QTest::newRow("80 KB of unclosed isnull")
        << QStringLiteral("select ") + QStringLiteral("isnull(").repeated(12000) << false;
}

void TestSqlTranslator::hostileStatements() {
    QFETCH(QString, tsql);
    QFETCH(bool, refused);
    try {
        const auto out = TranslateForSqlite(tsql);
        QVERIFY2(!refused, "a statement nested too deep was translated");
        QCOMPARE(out.size(), size_t(1));
        // Rows with isnull are rewritten to ifnull, so only the others can be compared with their
        // input.
        if (!tsql.contains(QLatin1String("isnull")))
            QCOMPARE(out[0].sql, tsql); // nothing to rewrite
    } catch (const EDatabaseError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        // The error text must carry the nesting wording, so callers can show why the statement was
        // refused.
        QVERIFY(e.message().contains(QStringLiteral("嵌套")));
    }
}

void TestSqlTranslator::readOnlyBatch_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("readOnly");
    // A keyword such as delete inside a literal must not make a select count as writing.
    QTest::newRow("select") << " select a from t where b = 'delete' " << true;
    QTest::newRow("rowcount and select") << " set rowcount 100 select a from t" << true;
    QTest::newRow("sub-select") << "select a from t where x in (select y from u)" << true;
    QTest::newRow("delete") << "delete from C_Loan" << false;
    // A second statement without a semicolon or line break between them must still be found and
    // checked.
    QTest::newRow("select then delete, no separator") << "select 1 \r\n delete C_Loan" << false;
    // select into creates a table, so it counts as writing even though it starts with select.
    QTest::newRow("select into") << "select * into #t from C_Loan" << false;
    QTest::newRow("update in capitals") << "UPDATE C_Patron SET pBalance = 0" << false;
    QTest::newRow("exec") << "exec sp_who" << false;
    QTest::newRow("drop after semicolon") << "select 1; drop table C_Loan" << false;
    // set rowcount is accepted as read-only, but any other set option is not.
    QTest::newRow("set option") << "set chained on select 1" << false;
}

void TestSqlTranslator::readOnlyBatch() {
    QFETCH(QString, sql);
    QFETCH(bool, readOnly);
    QString offending;
    QCOMPARE(IsReadOnlyBatch(sql, &offending), readOnly);
    // offending must be filled exactly when the batch is rejected and stay empty when it passes.
    QCOMPARE(offending.isEmpty(), readOnly);
}

void TestSqlTranslator::plainDecimal_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("arrears") << -1000.5 << "-1000.5";
    QTest::newRow("quarter") << 0.25 << "0.25";
    QTest::newRow("whole") << 200.0 << "200";
    QTest::newRow("tenth") << -3.1 << "-3.1";
    // Large and small magnitudes must be written out in full digits, never in exponent form.
    QTest::newRow("large, no exponent") << 1e20 << "100000000000000000000";
    QTest::newRow("small, no exponent") << 1e-7 << "0.0000001";
    // Negative zero is written without its sign.
    QTest::newRow("negative zero") << -0.0 << "0";
}

void TestSqlTranslator::plainDecimal() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(PlainDecimalText(value), text);
}

void TestSqlTranslator::trimDecimal_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Trailing fraction zeros are dropped, and so is the decimal point when nothing follows it.
    QTest::newRow("money") << "-12.5000"
                           << "-12.5";
    QTest::newRow("zero money") << "0.0000"
                                << "0";
    // A value that trims to zero loses its minus sign.
    QTest::newRow("negative zero") << "-0.00"
                                   << "0";
    QTest::newRow("whole") << "200.00"
                           << "200";
    // A missing integer part gets a leading 0, while leading zeros before other digits and a plus
    // sign are removed.
    QTest::newRow("no leading zero") << ".5"
                                     << "0.5";
    QTest::newRow("plus sign") << "+3."
                               << "3";
    QTest::newRow("integer") << "1200"
                             << "1200";
    QTest::newRow("leading zeros") << "007.50"
                                   << "7.5";
    // Text that is not a decimal number comes back unchanged.
    QTest::newRow("not a number kept") << "abc"
                                       << "abc";
}

void TestSqlTranslator::trimDecimal() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TrimDecimalText(in), out);
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestSqlTranslator)
#include "tst_sql_translator.moc"
