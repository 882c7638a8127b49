/*
 * Turns a Transact-SQL batch into SQLite statements in three stages. TokenizeSql cuts the text
 * into tokens whose texts concatenate back to the input. splitBatch groups those tokens into
 * statements, each with the row limit it inherits from set rowcount. A Translator built once on
 * the token list pairs every bracket up front, then rewrites each statement's known calls and
 * select items while copying everything else through; it holds a reference to the tokens, so the
 * list must outlive it. IsReadOnlyBatch reuses the tokenizer and splitter to refuse any batch with
 * a statement that writes.
 */
#include "db/SqlTranslator.h"

#include "core/Errors.h"

#include <QHash>

namespace {

// @ and # may start a word, so @v and #t are single Word tokens, and any non-ASCII character does
// too, so a name in Chinese is one word.
bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') ||
           c == QLatin1Char('#') || c.unicode() >= 0x80;
}

// $ is allowed only after the first character, as in a$b.
bool isWordChar(QChar c) {
    return isWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// Only ASCII 0-9; QChar::isDigit would also accept digits of other scripts, which the number loop
// would then swallow.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Every branch moves i past at least one character and pushes the text from start to i, so the
// tokens cover the input without gaps and the loop always ends.
std::vector<SqlToken> TokenizeSql(const QString& sql) {
    std::vector<SqlToken> out;
    const int n = sql.size();
    int i = 0;
    auto push = [&](SqlToken::Kind kind, int from, int to) {
        out.push_back({kind, sql.mid(from, to - from)});
    };
    while (i < n) {
        const QChar c = sql[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(SqlToken::Space, start, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The comment stops before the newline, which then starts the next Space token;
            // comments are Space tokens so the translator skips them like blanks.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            push(SqlToken::Space, start, i);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // An unclosed block comment takes the rest of the text.
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            push(SqlToken::Space, start, i);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            // A doubled quote, as in 'it''s', is an escaped quote and does not end the literal; an
            // unclosed literal runs to the end of the text.
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // Double quotes give a quoted name, not a string.
            push(c == QLatin1Char('\'') ? SqlToken::String : SqlToken::QuotedName, start, i);
        } else if (c == QLatin1Char('[')) {
            // Square brackets do not nest; an unclosed one runs to the end.
            const int end = sql.indexOf(QLatin1Char(']'), i + 1);
            i = end < 0 ? n : end + 1;
            push(SqlToken::QuotedName, start, i);
        } else if (isDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isDigit(sql[i + 1]))) {
            // Dots are taken freely, so 1.2.3 is a single Number token.
            while (i < n && (isDigit(sql[i]) || sql[i] == QLatin1Char('.')))
                ++i;
            // The exponent is taken only when a digit follows e and an optional sign: in 1e+x the
            // number is just 1 and e starts a Word.
            if (i < n && (sql[i] == QLatin1Char('e') || sql[i] == QLatin1Char('E'))) {
                int j = i + 1;
                if (j < n && (sql[j] == QLatin1Char('+') || sql[j] == QLatin1Char('-')))
                    ++j;
                if (j < n && isDigit(sql[j])) {
                    i = j;
                    while (i < n && isDigit(sql[i]))
                        ++i;
                }
            }
            push(SqlToken::Number, start, i);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            push(SqlToken::Word, start, i);
        } else {
            // Two-character operators stay together; everything else, including ( ) , ; and ., is
            // a one-character Punct token.
            static const char* const kTwo[] = {"<=", ">=", "<>", "!=", "!<", "!>", "||", "=="};
            int len = 1;
            if (i + 1 < n) {
                const QString two = sql.mid(i, 2);
                for (const char* t : kTwo)
                    if (two == QLatin1String(t))
                        len = 2;
            }
            i += len;
            push(SqlToken::Punct, start, i);
        }
    }
    return out;
}

namespace {

using Tokens = std::vector<SqlToken>;

bool isWord(const SqlToken& t, const char* word) {
    return t.kind == SqlToken::Word &&
           t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const SqlToken& t, const char* p) {
    return t.kind == SqlToken::Punct && t.text == QLatin1String(p);
}

// How deep the rewritten calls and select lists may nest; each level is a frame of the
// translator's recursion, so the bound keeps any statement within the thread's stack.
constexpr int kMaxNesting = 200;

// Every piece of work below is linear in the tokens it covers: brackets are matched once up
// front, and the scans jump over bracketed groups, so a statement costs time in proportion to
// its length times its nesting depth, which is bounded.
class Translator {
public:
    // Brackets are paired with a stack. A ")" with no open "(" is left unpaired, and a "(" never
    // closed keeps -1: in f((a) only the inner pair is matched.
    explicit Translator(const Tokens& tokens) : m_t(tokens), m_match(tokens.size(), -1) {
        std::vector<int> open;
        for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
            if (isPunct(tokens[i], "(")) {
                open.push_back(i);
            } else if (isPunct(tokens[i], ")") && !open.empty()) {
                m_match[static_cast<size_t>(open.back())] = i;
                open.pop_back();
            }
        }
    }

    // Copies tokens [b, e) as text, rewriting known calls and select lists. It recurses through
    // selectList, item, function and translated, and m_depth counts those levels, so a statement
    // nested too deeply raises EDatabaseError instead of exhausting the stack.
    QString range(int b, int e) const {
        if (m_depth >= kMaxNesting)
            throw EDatabaseError(
                QStringLiteral("语句嵌套太深：函数调用和子查询最多嵌套 %1 层").arg(kMaxNesting));
        // The guard lowers the depth again however the call leaves, including through an exception
        // thrown from a deeper level.
        struct Level {
            int& depth;
            explicit Level(int& d) : depth(d) { ++depth; }
            ~Level() { --depth; }
        } level(m_depth);
        QString out;
        int i = b;
        while (i < e) {
            const SqlToken& t = m_t[i];
            // A word after a dot, such as dbo.len(x) or t.month, is a qualified name and is copied
            // as it stands.
            if (t.kind == SqlToken::Word && !afterDot(i, b)) {
                if (isWord(t, "select")) {
                    out += t.text;
                    // selectList consumes the list and returns where it stopped, so the clause
                    // word found there is copied by the next iteration.
                    i = selectList(i + 1, e, &out);
                    continue;
                }
                const int open = nextSolid(i + 1, e);
                if (open < e && isPunct(m_t[open], "(")) {
                    const int close = matching(open, e);
                    // An unpaired "(" or one closing beyond e leaves the call untranslated. When
                    // function() declines, only the name is copied here; the arguments are walked
                    // token by token later, so calls inside them are still rewritten.
                    if (close >= 0) {
                        QString replacement;
                        if (function(t.text.toLower(), open, close, &replacement)) {
                            out += replacement;
                            i = close + 1;
                            continue;
                        }
                    }
                }
                // N'text': the national-character prefix of a literal
                if ((t.text == QLatin1String("N") || t.text == QLatin1String("n")) && i + 1 < e &&
                    m_t[i + 1].kind == SqlToken::String) {
                    // The N is dropped and the literal is copied on the next pass; this applies
                    // only when the quote follows the N directly, with no blank between.
                    ++i;
                    continue;
                }
            }
            out += t.text;
            ++i;
        }
        return out;
    }

private:
    const Tokens& m_t;
    std::vector<int> m_match; // for each "(": the index of its ")", or -1
    // mutable because range() is const and runs on a const Translator; it holds the current
    // recursion depth.
    mutable int m_depth = 0;

    int nextSolid(int i, int e) const {
        while (i < e && m_t[i].kind == SqlToken::Space)
            ++i;
        return i;
    }

    // Looks back past blanks, within [b, i) only, to the nearest solid token; a word at the start
    // of the range counts as not after a dot.
    bool afterDot(int i, int b) const {
        for (int j = i - 1; j >= b; --j) {
            if (m_t[j].kind == SqlToken::Space)
                continue;
            return isPunct(m_t[j], ".");
        }
        return false;
    }

    // Index of the ")" before e that closes the "(" at open, or -1.
    int matching(int open, int e) const {
        // The ")" must lie before e, so a group reaching past the range being translated counts as
        // unpaired.
        const int close = m_match[static_cast<size_t>(open)];
        return close >= 0 && close < e ? close : -1;
    }

    // Top-level comma-separated pieces of [b, e) as [begin, end) pairs.
    std::vector<std::pair<int, int>> split(int b, int e) const {
        // Commas inside a paired group are skipped by jumping over it, and depth covers groups
        // that are unpaired. An empty range gives one empty piece, so f() has one argument. For a,
        // f(b, c), d the result is three pieces.
        std::vector<std::pair<int, int>> parts;
        int depth = 0;
        int start = b;
        for (int i = b; i < e; ++i) {
            if (depth == 0 && isPunct(m_t[i], "(") && matching(i, e) >= 0)
                i = matching(i, e); // a bracketed group holds no top-level comma
            else if (isPunct(m_t[i], "("))
                ++depth;
            else if (isPunct(m_t[i], ")"))
                --depth;
            else if (depth == 0 && isPunct(m_t[i], ",")) {
                parts.emplace_back(start, i);
                start = i + 1;
            }
        }
        parts.emplace_back(start, e);
        return parts;
    }

    // The piece's tokens without the blanks around them, as one lowercase word if it is one.
    QString singleWord(std::pair<int, int> p) const {
        // Only a piece that is a single Word between blanks qualifies: " dd " gives dd, while "dd
        // + 1" and "'dd'" give empty.
        const int a = nextSolid(p.first, p.second);
        if (a >= p.second || m_t[a].kind != SqlToken::Word)
            return QString();
        if (nextSolid(a + 1, p.second) != p.second)
            return QString();
        return m_t[a].text.toLower();
    }

    // Arguments are translated recursively and trimmed, so the blanks after a comma do not end up
    // inside the rewritten call.
    QString translated(std::pair<int, int> p) const { return range(p.first, p.second).trimmed(); }

    // Gives an integer strftime expression on x, or empty for an unknown part, and datepart then
    // keeps the call as written. %w counts Sunday as 0, hence the +1. Quarter uses integer
    // division: month 5 gives (5 + 2) / 3 = 2.
    static QString datePartExpression(const QString& part, const QString& x) {
        static const QHash<QString, QString> kFormat = {
            {QStringLiteral("hh"), QStringLiteral("%H")},
            {QStringLiteral("hour"), QStringLiteral("%H")},
            {QStringLiteral("mi"), QStringLiteral("%M")},
            {QStringLiteral("n"), QStringLiteral("%M")},
            {QStringLiteral("minute"), QStringLiteral("%M")},
            {QStringLiteral("ss"), QStringLiteral("%S")},
            {QStringLiteral("s"), QStringLiteral("%S")},
            {QStringLiteral("second"), QStringLiteral("%S")},
            {QStringLiteral("dd"), QStringLiteral("%d")},
            {QStringLiteral("d"), QStringLiteral("%d")},
            {QStringLiteral("day"), QStringLiteral("%d")},
            {QStringLiteral("mm"), QStringLiteral("%m")},
            {QStringLiteral("m"), QStringLiteral("%m")},
            {QStringLiteral("month"), QStringLiteral("%m")},
            {QStringLiteral("yy"), QStringLiteral("%Y")},
            {QStringLiteral("yyyy"), QStringLiteral("%Y")},
            {QStringLiteral("year"), QStringLiteral("%Y")},
            {QStringLiteral("dy"), QStringLiteral("%j")},
            {QStringLiteral("y"), QStringLiteral("%j")},
            {QStringLiteral("dayofyear"), QStringLiteral("%j")},
        };
        if (part == QLatin1String("weekday") || part == QLatin1String("dw"))
            return QStringLiteral("(CAST(strftime('%w', %1) AS INTEGER) + 1)").arg(x);
        if (part == QLatin1String("quarter") || part == QLatin1String("qq") ||
            part == QLatin1String("q"))
            return QStringLiteral("((CAST(strftime('%m', %1) AS INTEGER) + 2) / 3)").arg(x);
        const auto it = kFormat.constFind(part);
        if (it == kFormat.constEnd())
            return QString();
        return QStringLiteral("CAST(strftime('%1', %2) AS INTEGER)").arg(*it, x);
    }

    // convert(type, x): the type's tokens in [b, e).
    QString convertExpression(int b, int e, const QString& x) const {
        // Accepts one type word, optionally with a bracketed list whose first piece is a positive
        // integer; any other shape returns empty, which keeps the convert call as written.
        // convert(varchar(10), x) gives substr(CAST(x AS TEXT), 1, 10). For numeric(10, 2) only
        // the 10 is read, and the type casts to REAL.
        const int a = nextSolid(b, e);
        if (a >= e || m_t[a].kind != SqlToken::Word)
            return QString();
        const QString type = m_t[a].text.toLower();
        int length = -1;
        int i = nextSolid(a + 1, e);
        if (i < e && isPunct(m_t[i], "(")) {
            const int close = matching(i, e);
            if (close < 0)
                return QString();
            const auto parts = split(i + 1, close);
            const int n = nextSolid(parts[0].first, parts[0].second);
            if (n >= parts[0].second || m_t[n].kind != SqlToken::Number)
                return QString();
            bool ok = false;
            length = m_t[n].text.toInt(&ok);
            if (!ok || length <= 0)
                return QString();
            i = nextSolid(close + 1, e);
        }
        // Any token after the type and its length makes the whole type unrecognised.
        if (i != e)
            return QString();
        static const char* const kChar[] = {"char",    "varchar",    "nchar",  "nvarchar",
                                            "unichar", "univarchar", "sysname"};
        for (const char* t : kChar)
            if (type == QLatin1String(t))
                return QStringLiteral("substr(CAST(%1 AS TEXT), 1, %2)")
                    .arg(x)
                    .arg(length > 0 ? length : 30);
        if (type == QLatin1String("text") || type == QLatin1String("unitext"))
            return QStringLiteral("CAST(%1 AS TEXT)").arg(x);
        static const char* const kInt[] = {"int",     "integer", "smallint",
                                           "tinyint", "bigint",  "bit"};
        for (const char* t : kInt)
            if (type == QLatin1String(t))
                return QStringLiteral("CAST(%1 AS INTEGER)").arg(x);
        static const char* const kReal[] = {"float",   "real",    "double",    "money",
                                            "numeric", "decimal", "smallmoney"};
        for (const char* t : kReal)
            if (type == QLatin1String(t))
                return QStringLiteral("CAST(%1 AS REAL)").arg(x);
        return QString();
    }

    // Only these names go on to split() and the per-function checks. The caller lowered the name,
    // so the match ignores case.
    static bool rewritten(const QString& name) {
        static const char* const kNames[] = {"datepart",    "month",      "day",    "year",
                                             "convert",     "substring",  "isnull", "len",
                                             "char_length", "str_replace"};
        for (const char* n : kNames)
            if (name == QLatin1String(n))
                return true;
        return false;
    }

    // Returns false, so the call is copied unchanged, when the name is not rewritten, the argument
    // count does not fit, or the result is empty. Arguments are translated recursively, so in
    // year(convert(int, x)) both calls are rewritten.
    bool function(const QString& name, int open, int close, QString* out) const {
        if (!rewritten(name))
            return false;
        const auto args = split(open + 1, close);
        if (name == QLatin1String("datepart") && args.size() == 2) {
            const QString part = singleWord(args[0]);
            if (part.isEmpty())
                return false;
            *out = datePartExpression(part, translated(args[1]));
            return !out->isEmpty();
        }
        if ((name == QLatin1String("month") || name == QLatin1String("day") ||
             name == QLatin1String("year")) &&
            args.size() == 1) {
            *out = datePartExpression(name, translated(args[0]));
            // month, day and year are all keys of the format table, so the expression is never
            // empty here.
            return true;
        }
        if (name == QLatin1String("convert") && args.size() == 2) {
            *out = convertExpression(args[0].first, args[0].second, translated(args[1]));
            return !out->isEmpty();
        }
        if (name == QLatin1String("substring") && args.size() == 3) {
            *out = QStringLiteral("substr(%1, %2, %3)")
                       .arg(translated(args[0]), translated(args[1]), translated(args[2]));
            return true;
        }
        if (name == QLatin1String("str_replace") && args.size() == 3) {
            // The built-in replace(), so that an index on replace(x, '-', '') serves the
            // hyphen-blind ISBN comparison; a null replacement removes the pattern.
            const QString with = singleWord(args[2]) == QLatin1String("null") ? QStringLiteral("''")
                                                                              : translated(args[2]);
            *out = QStringLiteral("replace(%1, %2, %3)")
                       .arg(translated(args[0]), translated(args[1]), with);
            return true;
        }
        if (name == QLatin1String("isnull") && args.size() == 2) {
            *out = QStringLiteral("ifnull(%1, %2)").arg(translated(args[0]), translated(args[1]));
            return true;
        }
        if ((name == QLatin1String("len") || name == QLatin1String("char_length")) &&
            args.size() == 1) {
            *out = QStringLiteral("length(%1)").arg(translated(args[0]));
            return true;
        }
        return false;
    }

    // The select list that starts at b: its items translated into *out; returns where the list
    // ends (the clause word, the closing bracket or e).
    int selectList(int b, int e, QString* out) const {
        // The list ends at the first top-level clause word, ";", or unmatched ")". An unmatched
        // ")" closes a subquery such as (select a from t), whose "(" lies before the list.
        static const char* const kEnd[] = {"from",   "into",   "where",   "group",
                                           "order",  "having", "union",   "intersect",
                                           "except", "limit",  "compute", "for"};
        int end = e;
        int depth = 0;
        // The loop stops once end is set. Paired groups are jumped over whole, so a from inside a
        // bracketed subquery does not end the outer list.
        for (int i = b; i < e && end == e; ++i) {
            const SqlToken& t = m_t[i];
            if (depth == 0 && isPunct(t, "(") && matching(i, e) >= 0)
                i = matching(i, e); // a bracketed group ends no list
            else if (isPunct(t, "("))
                ++depth;
            else if (isPunct(t, ")")) {
                if (--depth < 0)
                    end = i;
            } else if (depth == 0 && isPunct(t, ";")) {
                end = i;
            } else if (depth == 0 && t.kind == SqlToken::Word) {
                for (const char* w : kEnd)
                    if (isWord(t, w))
                        end = i;
            }
        }
        const auto items = split(b, end);
        for (size_t k = 0; k < items.size(); ++k) {
            int from = items[k].first;
            const int to = items[k].second;
            if (k > 0)
                *out += QLatin1Char(',');
            if (k == 0) { // distinct / all stay in front of the first item
                // Leading distinct and all are copied as written, with the blanks before them, and
                // then taken off the first item, so select distinct Total = a still becomes the
                // item rewrite.
                for (int s = nextSolid(from, to);
                     s < to && (isWord(m_t[s], "distinct") || isWord(m_t[s], "all"));
                     s = nextSolid(from, to)) {
                    for (int i = from; i <= s; ++i)
                        *out += m_t[i].text;
                    from = s + 1;
                }
            }
            *out += item(from, to);
        }
        // The returned position is the clause word, ";" or ")" that ended the list, or e; range()
        // copies on from there.
        return end;
    }

    // One select item; "Name = expression" becomes "expression AS Name".
    QString item(int b, int e) const {
        // The name must be a Word not starting with @, or a quoted name, so an assignment such as
        // @v = expr stays as written. " Total = a + b " becomes " a + b AS Total ": the outer
        // blanks are kept and the expression is translated.
        const int name = nextSolid(b, e);
        if (name < e &&
            ((m_t[name].kind == SqlToken::Word && !m_t[name].text.startsWith(QLatin1Char('@'))) ||
             m_t[name].kind == SqlToken::QuotedName)) {
            const int eq = nextSolid(name + 1, e);
            if (eq < e && isPunct(m_t[eq], "=")) {
                const int first = nextSolid(eq + 1, e);
                // Trailing blanks are cut from the expression so that AS follows it directly;
                // those blanks are appended after the alias.
                int last = e - 1;
                while (last > first && m_t[last].kind == SqlToken::Space)
                    --last;
                if (first < e) {
                    QString s;
                    for (int i = b; i < name; ++i)
                        s += m_t[i].text;
                    s += range(first, last + 1) + QStringLiteral(" AS ") + m_t[name].text;
                    for (int i = last + 1; i < e; ++i)
                        s += m_t[i].text;
                    return s;
                }
            }
        }
        return range(b, e);
    }
};

// A statement as a token range [begin, end), with the row limit in force when it runs.
struct Piece {
    int begin;
    int end;
    int rowLimit;
};

// The batch's statements: split at top-level ";" and at "set rowcount N", which is dropped and
// sets the limit of the statements after it.
std::vector<Piece> splitBatch(const Tokens& t) {
    // Depth counts all brackets, so a ";" or set inside parentheses does not split. For "select a
    // set rowcount 5 select b" the pieces are "select a " with limit 0 and " select b" with limit
    // 5; the set rowcount tokens belong to no piece.
    std::vector<Piece> pieces;
    int limit = 0;
    int start = 0;
    int depth = 0;
    const int n = static_cast<int>(t.size());
    auto solid = [&](int i) {
        while (i < n && t[i].kind == SqlToken::Space)
            ++i;
        return i;
    };
    auto close = [&](int end, int nextStart) {
        // A piece holding only blanks and comments is dropped, so ";;" or a trailing ";" adds
        // nothing.
        bool empty = true;
        for (int i = start; i < end; ++i)
            if (t[i].kind != SqlToken::Space)
                empty = false;
        if (!empty)
            pieces.push_back({start, end, limit});
        start = nextStart;
    };
    for (int i = 0; i < n; ++i) {
        if (isPunct(t[i], "("))
            ++depth;
        else if (isPunct(t[i], ")"))
            --depth;
        if (depth != 0)
            continue;
        if (isPunct(t[i], ";")) {
            close(i, i + 1);
        } else if (isWord(t[i], "set")) {
            const int w = solid(i + 1);
            const int v = w < n ? solid(w + 1) : n;
            if (w < n && isWord(t[w], "rowcount") && v < n && t[v].kind == SqlToken::Number) {
                bool ok = false;
                const int value = t[v].text.toInt(&ok);
                // A count that does not fit an int is not treated as set rowcount; the set word
                // then stays in the current statement.
                if (ok && value >= 0) {
                    close(i, v + 1);
                    // The limit holds for every later piece until the next set rowcount; 0 lifts
                    // it.
                    limit = value;
                    i = v;
                }
            }
        }
    }
    close(n, n);
    return pieces;
}

} // namespace

std::vector<TranslatedStatement> TranslateForSqlite(const QString& tsql) {
    const Tokens tokens = TokenizeSql(tsql);
    // One Translator serves the whole batch, so brackets are paired once and each piece is
    // translated in order on the same tables.
    const Translator tr(tokens);
    std::vector<TranslatedStatement> out;
    for (const Piece& p : splitBatch(tokens))
        out.push_back({tr.range(p.begin, p.end), p.rowLimit});
    return out;
}

QString TranslateToSqliteText(const QString& tsql) {
    QString text;
    for (const TranslatedStatement& s : TranslateForSqlite(tsql)) {
        QString sql = s.sql;
        // LIMIT goes before the trailing blanks: "select a \n" with limit 5 becomes "select a
        // LIMIT 5 \n" and is then followed by ";" and a newline.
        if (s.rowLimit > 0) {
            int end = sql.size();
            while (end > 0 && sql[end - 1].isSpace())
                --end;
            sql = sql.left(end) + QStringLiteral(" LIMIT ") + QString::number(s.rowLimit) +
                  sql.mid(end);
        }
        text += sql + QStringLiteral(";\n");
    }
    return text;
}

bool IsReadOnlyBatch(const QString& tsql, QString* offending) {
    const Tokens tokens = TokenizeSql(tsql);
    for (const Piece& p : splitBatch(tokens)) {
        int first = p.begin;
        while (first < p.end && tokens[first].kind == SqlToken::Space)
            ++first;
        // A statement must start with select. set rowcount never reaches here because splitBatch
        // drops it, while any other set is refused by the word list.
        bool ok = first < p.end && isWord(tokens[first], "select");
        // Transact-SQL needs no separator between statements ("select 1 delete t"), so a word
        // that starts a statement which writes or runs code refuses the batch wherever it is.
        static const char* const kWriting[] = {
            "into",     "insert",   "update",    "delete", "drop",    "create",     "alter",
            "truncate", "exec",     "execute",   "grant",  "revoke",  "dump",       "load",
            "dbcc",     "use",      "shutdown",  "kill",   "set",     "declare",    "begin",
            "commit",   "rollback", "writetext", "merge",  "setuser", "reconfigure"};
        // Every Word token of the statement is checked, wherever it stands. Strings and quoted
        // names are other kinds of token, so 'delete' or [update] pass, but a bare word update
        // anywhere refuses the batch.
        for (int i = first; ok && i < p.end; ++i)
            for (const char* w : kWriting)
                if (isWord(tokens[i], w))
                    ok = false;
        if (!ok) {
            // The offending statement is collapsed to single spaces for the message.
            if (offending) {
                QString text;
                for (int i = p.begin; i < p.end; ++i)
                    text += tokens[i].text;
                *offending = text.simplified();
            }
            return false;
        }
    }
    return true;
}

void RefuseWriting(const QString& tsql) {
    QString offending;
    // The message quotes at most the first 200 characters of the statement.
    if (!IsReadOnlyBatch(tsql, &offending))
        throw EDatabaseError(QStringLiteral("只向图书馆数据库发送读取数据的语句；已拒绝：%1")
                                 .arg(offending.left(200)));
}
