/*
 * Builds the library demo database in SQLite from a seed, a scale and a date for today, and all
 * randomness comes from one seeded Random. WriteDemoDatabase writes into a sibling ".partial"
 * file. It tunes the connection for bulk loading and creates the tables, then lets Generator fill
 * them in one transaction before adding indexes and statistics. It closes the file and only then
 * moves it over the target path. Generator fills the fixed tables, then the readers, the catalogue
 * records, the loans and the new acquisitions, each step reading state the earlier ones left, so
 * changing or reordering a draw changes everything made after it. The schema and index helpers
 * also create an empty database of the same shape.
 */
#include "db/DemoDatabase.h"

#include "core/Errors.h"
#include "db/DemoContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// ---- building blocks ----------------------------------------------------------------------

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    // The state only advances by a fixed step and each output mixes the new state, so the whole
    // sequence depends on the seed alone.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next() {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits of next(), scaled into [0, 1); 1.0 itself never comes out.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uses the top 31 bits modulo n; n must be positive, and the result lies in [0, n).
    int below(int n) { return static_cast<int>((next() >> 33) % static_cast<quint64>(n)); }
    // Inclusive on both ends: between(1, 7) gives 1 to 7.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Because unit() is below 1, chance(1) is always true and chance(0) never is.
    bool chance(double p) { return unit() < p; }
    // A uniform choice by array size; empty strings in a table therefore make a part optional with
    // their share.
    template <class T, size_t N> const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

private:
    quint64 m_state;
};

// Cumulative weights, sampled by binary search.
class Weighted {
public:
    void add(double w) {
        m_total += w;
        m_cumulative.push_back(m_total);
    }
    bool empty() const { return m_cumulative.empty(); }
    // Draws x in [0, total) and returns the first index whose running sum exceeds x. Weights 1 and
    // 3 give sums 1 and 4, so x = 2.5 picks index 1, a three-in-four chance. The min() keeps
    // rounding at the top inside the array. An empty Weighted must not be sampled; loans() checks
    // empty() first.
    int sample(Random& r) const {
        const double x = r.unit() * m_total;
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), x);
        return std::min(static_cast<int>(it - m_cumulative.begin()),
                        static_cast<int>(m_cumulative.size()) - 1);
    }

private:
    std::vector<double> m_cumulative;
    double m_total = 0;
};

// Adds the last SQLite message on db to the failing step or SQL text; noreturn, so callers need no
// return after it.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw EDatabaseError(QStringLiteral("Demo database: %1: %2")
                             .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// Runs one or more semicolon-separated statements; SQLite's message is copied before it is freed,
// and "error" is used when SQLite gave none.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw EDatabaseError(QStringLiteral("Demo database: %1").arg(msg));
    }
}

// A prepared INSERT reused for many rows: bind the columns, then run(). sqlite3_reset keeps the
// earlier bindings, so each caller binds every column again for each row, null included.
class Insert {
public:
    // A statement that fails to prepare throws with its SQL text as the context.
    Insert(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db, sql);
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as fmt() results and
        // reused buffers can be passed.
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& text(int i, const char* v) {
        sqlite3_bind_text(m_stmt, i, v, -1, SQLITE_TRANSIENT);
        return *this;
    }
    Insert& integer(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Insert& real(int i, double v) {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    Insert& null(int i) {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // An INSERT must finish in one step; anything but SQLITE_DONE, such as a constraint error,
    // throws.
    void run() {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            fail(m_db, "insert");
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    // With create false, only an existing file opens (read and write). On failure, a handle that
    // SQLite may have allocated is closed before the throw, and without a handle the message is
    // "out of memory".
    Database(const QString& path, bool create) {
        const QByteArray file = QFile::encodeName(path);
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(file.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EDatabaseError(QStringLiteral("Cannot open %1 for writing: %2").arg(path, msg));
        }
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Formats one long into at most 63 bytes; callers pass long values because the formats use %ld.
std::string fmt(const char* format, long a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

using namespace DemoContent;

// ---- sizes --------------------------------------------------------------------------------

struct Sizes {
    // Rows to make in C_Patron, in B_Brief before the new acquisitions, and in C_Loan.
    int readers;
    int records;
    int loans;
    int years; // loans run over this many years up to today
};

// The return after the switch covers a value outside the enum and gives the small sizes.
Sizes sizesOf(DemoScale scale) {
    switch (scale) {
    case DemoScale::Small:
        return {600, 2500, 8000, 3};
    case DemoScale::Medium:
        return {6000, 30000, 100000, 5};
    case DemoScale::Large:
        return {50000, 500000, 2000000, 8};
    }
    return {600, 2500, 8000, 3};
}

// ---- the generator ------------------------------------------------------------------------

struct Reader {
    int dept;      // index into kDepartments, -1: the lost department
    int firstYear; // academic years (from September) in which the reader borrows
    int lastYear;
    // Relative weight with which the reader is drawn as borrower among the readers active in a
    // year.
    double activity;
};

// The academic year of a day: the year in which it began, in September.
int academicYear(const QDate& d) {
    // 2024-03-10 gives 2023; 2024-09-01 gives 2024.
    return d.month() >= 9 ? d.year() : d.year() - 1;
}

class Generator {
public:
    Generator(sqlite3* db, DemoScale scale, quint64 seed, const QDate& today)
        : m_db(db), m_sizes(sizesOf(scale)), m_rand(seed), m_today(today) {}

    // Indexes come after COMMIT, so the bulk inserts do not maintain them, and ANALYZE then
    // records statistics for the query planner. The step order is required: loans() reads the
    // readers, the popularity ranking and the branch holdings left by the steps before it, and
    // m_barcode carries on into newAcquisitions().
    DemoCounts run() {
        exec(m_db, "BEGIN");
        fixedTables();
        readers();
        records();
        loans();
        newAcquisitions();
        exec(m_db, "COMMIT");
        CreateTambrixIndexes(m_db);
        exec(m_db, "ANALYZE");
        return m_counts;
    }

private:
    sqlite3* m_db;
    Sizes m_sizes;
    Random m_rand;
    QDate m_today;
    DemoCounts m_counts;
    std::vector<Reader> m_readers;
    std::vector<bool> m_inBranch; // per record: has a call number in the branch library
    Weighted m_popularity;        // over records
    // Popularity rank to control number: entry 0 holds the most borrowed record.
    std::vector<int> m_popularRecord;
    // Shared by records() and newAcquisitions() so that no two barcodes match, which the unique
    // index on Barcode requires.
    int m_barcode = 0; // the last accession number given

    // Copies the constant tables unchanged and counts their rows.
    void fixedTables() {
        Insert rank(m_db, "INSERT INTO C_PatronRank (Rank, DispName) VALUES (?, ?)");
        for (const Rank& r : kRanks) {
            rank.integer(1, r.rank).text(2, r.name).run();
            ++m_counts.readerTypes;
        }
        Insert org(m_db,
                   "INSERT INTO C_PatronOrg (Org, DispName, FullName, Rank) VALUES (?, ?, ?, ?)");
        for (const Department& d : kDepartments) {
            org.text(1, d.org).text(2, d.dispName).text(3, d.fullName).integer(4, d.rank).run();
            ++m_counts.departments;
        }
        Insert station(m_db, "INSERT INTO P_Station (WsNo, WsName) VALUES (?, ?)");
        for (const Station& s : kStations) {
            station.integer(1, s.no).text(2, s.name).run();
            ++m_counts.stations;
        }
    }

    // A surname plus one given character, and a second one in 70% of names.
    std::string name() {
        std::string n = m_rand.pick(kSurnames);
        n += m_rand.pick(kGiven);
        if (m_rand.chance(0.7))
            n += m_rand.pick(kGiven);
        return n;
    }

    // Card status and balance: known codes with their usual frequency, a few unknown ones.
    void statusAndBalance(bool graduated, int* status, double* balance) {
        // For graduated readers: 64 with 60%, 128 with 18%, 72 with 8%, 136 with 4%, and 0 for the
        // last 10%.
        const double u = m_rand.unit();
        if (graduated) {
            *status = u < 0.60 ? 64 : u < 0.78 ? 128 : u < 0.86 ? 72 : u < 0.90 ? 136 : 0;
        } else {
            // Running shares: u = 0.075 passes 0.03 and 0.07 and stops at 0.08, giving code 4. The
            // shares add up to 0.168, so about 83% of current readers keep status 0.
            static const int kCodes[] = {1, 2, 4, 8, 10, 16, 32, 66, 74, 96, 256, 328, 3, 5};
            static const double kShare[] = {0.03,  0.04,  0.01,  0.03,  0.02,  0.005, 0.005,
                                            0.004, 0.003, 0.004, 0.003, 0.002, 0.008, 0.004};
            *status = 0;
            double acc = 0;
            for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i) {
                acc += kShare[i];
                if (u < acc) {
                    *status = kCodes[i];
                    break;
                }
            }
        }
        *balance = 0;
        // Among the listed codes, 8, 10, 72, 74, 136 and 328 have bit 8 set. Of the rest, 2% get
        // -0.1 to -9.9 without the bit, then 1% of the remainder get 100 or 50.5 to 200.5.
        if (*status & 8)
            *balance = -0.5 * m_rand.between(1, 120); // in arrears: -0.5 ... -60
        else if (m_rand.chance(0.02))
            *balance = -m_rand.between(1, 99) / 10.0; // small arrears without the flag
        else if (m_rand.chance(0.01))
            *balance = m_rand.chance(0.5) ? 100.0 : 50.0 * m_rand.between(1, 4) + 0.5; // deposit
    }

    // Each reader gets a department, a card number, a class and borrowing years from an enrolment
    // grade for students, an activity weight and a status. The Reader entry is kept at index Id -
    // 1 for loans().
    void readers() {
        const int thisYear = m_today.year();
        const int current = academicYear(m_today);
        // With today 2025-06-01 and 3 years: current is 2024, and firstLoanYear is
        // academicYear(2022-06-01) = 2021.
        const int firstLoanYear = academicYear(m_today.addYears(-m_sizes.years));
        Insert ins(m_db, "INSERT INTO C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
        Weighted grades; // most readers belong to the grades that borrow in the loan years
        // Grades from firstLoanYear - 4 onward weigh 6 and older ones 1. In the example above,
        // 2017 to 2024 weigh 6, so some readers have graduated before any loan year.
        for (int g = 2005; g <= current; ++g)
            grades.add(g >= firstLoanYear - 4 ? 6.0 : 1.0);
        // One counter per grade and department slot, with 20 slots per grade from 2005 indexed by
        // deptNo - 11. Student department indices reach only 13, and thisYear - 2004 rows cover
        // every grade up to current.
        std::vector<int> serial(static_cast<size_t>((thisYear - 2004) * 20), 0);
        int staffSerial = 0;
        int externalSerial = 0;
        for (int id = 1; id <= m_sizes.readers; ++id) {
            const double u = m_rand.unit();
            int dept;
            // The same u also picks within the narrow bands: [0.84, 0.88) gives index 12, [0.88,
            // 0.91) 13, [0.91, 0.95) 14, [0.95, 0.97) 15, and the rest 16.
            if (u < 0.84)
                dept = m_rand.below(kUndergraduateDepartments);
            else if (u < 0.91)
                dept = u < 0.88 ? 12 : 13;
            else if (u < 0.97)
                dept = u < 0.95 ? 14 : 15;
            else
                dept = 16;
            if (m_rand.chance(0.005))
                dept = -1; // its department has gone from C_PatronOrg
            // A reader of the lost department takes the group and class prefix of entry 0, but is
            // stored with the lost code as Org.
            const Department& d = kDepartments[dept < 0 ? 0 : dept];
            const Group group = d.group;
            // Staff and external readers keep this default span and so can borrow in every loan
            // year.
            Reader r{dept, firstLoanYear, current, 0};
            std::string card;
            std::string addr;
            bool graduated = false;
            if (group == Group::Undergraduate || group == Group::Graduate) {
                const int grade = 2005 + grades.sample(m_rand); // enrolled in September
                const int years = group == Group::Graduate ? 3 : 4;
                r.firstYear = grade;
                r.lastYear = grade + years - 1;
                graduated = r.lastYear < current;
                // Index plus 11: index 2 with grade 2007 and serial 5 gives card 071300005, and
                // with grade 2019 gives 20191300005.
                const int deptNo = (dept < 0 ? 0 : dept) + 11; // two digits in the card number
                const int s = ++serial[static_cast<size_t>((grade - 2005) * 20 + deptNo - 11)];
                char buf[32];
                if (grade <= 2008) // 9 characters: two-digit year and seven digits
                    std::snprintf(buf, sizeof buf, "%02d%02d%05d", grade % 100, deptNo, s);
                else // 11 characters: four-digit year and seven digits
                    std::snprintf(buf, sizeof buf, "%04d%02d%05d", grade, deptNo, s);
                card = buf;
                // The class prefix, the two-digit grade, a class number 01 to 04 (01 to 02 for
                // graduates), then the class character.
                addr = std::string(d.classPrefix) + fmt("%02ld", grade % 100) +
                       fmt("%02ld", 1 + m_rand.below(group == Group::Graduate ? 2 : 4)) + "班";
            } else if (group == Group::Staff) {
                // Staff cards run T00001, T00002 and so on.
                card = fmt("T%05ld", ++staffSerial);
            } else {
                // External cards step by 7: W100007, W100014 and so on.
                card = fmt("W%06ld", 100000 + ++externalSerial * 7);
            }
            // Most readers borrow now and then, a few very often.
            r.activity = 0.15 + std::pow(-std::log(1.0 - m_rand.unit()), 1.6);
            // -log(1 - u) is exponentially distributed, and the power 1.6 stretches its tail:
            // about 0.7 at the median, and above 3.9 for one reader in ten. Staff and external
            // readers get half.
            if (group == Group::Staff || group == Group::External)
                r.activity *= 0.5;
            int status;
            double balance;
            statusAndBalance(graduated, &status, &balance);
            ins.integer(1, id).text(2, card).text(3, name());
            if (dept < 0)
                ins.text(4, kLostDepartment);
            else
                ins.text(4, d.org);
            if (addr.empty())
                ins.null(5);
            else
                ins.text(5, addr);
            // Whole balances are bound as integers and others as reals, so -3 is stored as an
            // integer and -2.5 as a real.
            if (balance == std::floor(balance))
                ins.integer(6, static_cast<qint64>(balance));
            else
                ins.real(6, balance);
            ins.integer(7, status).run();
            // m_readers[Id - 1] is this reader; loans() writes the reader index + 1 as C_Loan.Id.
            m_readers.push_back(r);
            ++m_counts.readers;
        }
    }

    // Records whose number leaves 3 modulo 997 (3, 1000, 1997, ...) get the proceedings title
    // without any random draw. The loop appends subjects until the QString length, counted in
    // UTF-16 units, reaches 300.
    std::string title(int ctrlNo) {
        // a few titles far beyond 255 characters: proceedings with every topic listed
        if (ctrlNo % 997 == 3) {
            std::string t = "第" + std::to_string(1 + ctrlNo % 20) +
                            "届全国高等学校图书馆信息化建设与服务创新学术研讨会论文集：";
            int i = ctrlNo;
            while (QString::fromStdString(t).size() < 300) {
                t += kTitleSubject[i % (sizeof kTitleSubject / sizeof kTitleSubject[0])];
                t += "、";
                i += 7;
            }
            t += "等专题研究";
            return t;
        }
        // 6% of titles are novels; the rest join four parts, any of which may come out empty.
        if (m_rand.chance(0.06))
            return m_rand.pick(kNovels); // well-known books held as several records
        std::string t = m_rand.pick(kTitleStart);
        t += m_rand.pick(kTitleSubject);
        t += m_rand.pick(kTitleEnd);
        t += m_rand.pick(kEdition);
        return t;
    }

    // Weights the first 12 digits 1, 3, 1, 3 and so on: 978711100000 sums to 64, so the check
    // digit is (10 - 4) % 10 = 6.
    static int isbnCheck13(const std::string& digits) {
        int sum = 0;
        for (size_t i = 0; i < 12; ++i)
            sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
        return (10 - sum % 10) % 10;
    }

    // One draw u picks the form: below 0.04 no ISBN, below 0.10 a hyphenated ISBN-10, below 0.65 a
    // hyphenated ISBN-13, otherwise 13 plain digits.
    std::string isbn() {
        const double u = m_rand.unit();
        if (u < 0.04)
            return std::string(); // no ISBN recorded
        const int publisher = m_rand.pick({111, 115, 302, 301, 300, 560, 5600, 5327, 5063, 101});
        // A three-digit publisher leaves 5 item digits and a four-digit one leaves 4, so 9787 +
        // publisher + item is always 12 digits before the check.
        const int width = publisher >= 1000 ? 4 : 3;
        const int itemDigits = 8 - width; // 978 7 publisher item check: 13 digits
        int item = m_rand.below(static_cast<int>(std::pow(10, itemDigits)));
        const std::string pub = std::to_string(publisher);
        char itemText[16];
        std::snprintf(itemText, sizeof itemText, "%0*d", itemDigits, item);
        if (u < 0.10) { // ISBN-10, hyphenated
            const std::string d = "7" + pub + itemText;
            int sum = 0;
            // ISBN-10 weights the nine digits 10 down to 2; a check of 10 is written X.
            for (int i = 0; i < 9; ++i)
                sum += (d[static_cast<size_t>(i)] - '0') * (10 - i);
            const int check = (11 - sum % 11) % 11;
            return "7-" + pub + "-" + itemText + "-" + (check == 10 ? "X" : std::to_string(check));
        }
        const std::string d = "9787" + pub + itemText;
        const std::string check = std::to_string(isbnCheck13(d));
        if (u < 0.65)
            return "978-7-" + pub + "-" + itemText + "-" + check;
        // The plain form and the hyphenated ones meet under the B_Brief_F01x_NoHyphens index,
        // which strips hyphens.
        return d + check;
    }

    std::string callNumber() {
        // Built on the first call and then shared by every Generator; it holds only weights, so it
        // draws nothing from any Random.
        static Weighted classes = [] {
            Weighted w;
            for (const ClassCode& c : kClassCodes)
                w.add(c.weight);
            return w;
        }();
        // A class code by weight, then /1 to /999, with a -1 to -9 suffix in 5% of cases, for
        // example TP312/457.
        std::string c = kClassCodes[classes.sample(m_rand)].code;
        c += fmt("/%ld", m_rand.between(1, 999));
        if (m_rand.chance(0.05))
            c += fmt("-%ld", m_rand.between(1, 9));
        if (m_rand.chance(0.002))
            c[0] = static_cast<char>(c[0] - 'A' + 'a'); // typed in lower case
        return c;
    }

    // A catalogue record: its title and, mostly, an ISBN.
    void addBrief(Insert& brief, int ctrl) {
        brief.integer(1, ctrl).text(2, title(ctrl));
        const std::string i = isbn();
        if (i.empty())
            brief.null(3);
        else
            brief.text(3, i);
        brief.run();
        ++m_counts.records;
    }

    // Each record gets one main-library call number (ZG). In 25% of cases the same number is added
    // for the branch (FG), in 3% a second, different ZG number, and every record gets one to three
    // copies with barcodes from C0000001 upward.
    void records() {
        Insert brief(m_db, "INSERT INTO B_Brief (CtrlNo, F200, F01x) VALUES (?, ?, ?)");
        Insert call(m_db, "INSERT INTO B_CallNo (CtrlNo, CallNo, CallNoLibId) VALUES (?, ?, ?)");
        Insert item(m_db, "INSERT INTO B_Barcode (CtrlNo, Barcode) VALUES (?, ?)");
        int& barcode = m_barcode;
        // Indexed by control number, so slot 0 is never used.
        m_inBranch.assign(static_cast<size_t>(m_sizes.records) + 1, false);
        for (int ctrl = 1; ctrl <= m_sizes.records; ++ctrl) {
            addBrief(brief, ctrl);
            const std::string cn = callNumber();
            call.integer(1, ctrl).text(2, cn).text(3, "ZG").run();
            ++m_counts.callNumbers;
            if (m_rand.chance(0.25)) { // also held by the branch library
                call.integer(1, ctrl).text(2, cn).text(3, "FG").run();
                ++m_counts.callNumbers;
                m_inBranch[static_cast<size_t>(ctrl)] = true;
            }
            if (m_rand.chance(0.03)) { // a second call number in the main library
                call.integer(1, ctrl).text(2, callNumber()).text(3, "ZG").run();
                ++m_counts.callNumbers;
            }
            // One copy always, a second one with 45%, a third with 15%.
            const int copies = 1 + (m_rand.chance(0.45) ? 1 : 0) + (m_rand.chance(0.15) ? 1 : 0);
            for (int k = 0; k < copies; ++k) {
                item.integer(1, ctrl).text(2, fmt("C%07ld", ++barcode)).run();
                ++m_counts.items;
            }
        }
        // Popularity: a Zipf-like curve over the records in a shuffled order; the long
        // proceedings titles are among the popular ones.
        m_popularRecord.resize(static_cast<size_t>(m_sizes.records));
        for (int i = 0; i < m_sizes.records; ++i)
            m_popularRecord[static_cast<size_t>(i)] = i + 1;
        // A Fisher-Yates shuffle; afterwards m_popularRecord[rank] is the control number at that
        // popularity rank.
        for (int i = m_sizes.records - 1; i > 0; --i)
            std::swap(m_popularRecord[static_cast<size_t>(i)],
                      m_popularRecord[static_cast<size_t>(m_rand.below(i + 1))]);
        // Moves control numbers 3, 1000, 1997 and 2994, where they exist, to ranks 4, 13, 22 and
        // 31; rank < 40 stops the loop after four.
        for (int rank = 4, ctrl = 3; ctrl <= m_sizes.records && rank < 40; ctrl += 997, rank += 9)
            std::swap(m_popularRecord[static_cast<size_t>(rank)],
                      *std::find(m_popularRecord.begin(), m_popularRecord.end(), ctrl));
        // Rank i weighs 1 / (i + 1)^0.75: rank 0 weighs 1, rank 15 weighs 0.125.
        for (int i = 0; i < m_sizes.records; ++i)
            m_popularity.add(1.0 / std::pow(i + 1.0, 0.75));
    }

    // Books just bought and not yet catalogued: records with copies but no call number, never
    // lent (one in a hundred records). Made after the loans, so that everything before keeps
    // its draws.
    void newAcquisitions() {
        Insert brief(m_db, "INSERT INTO B_Brief (CtrlNo, F200, F01x) VALUES (?, ?, ?)");
        Insert item(m_db, "INSERT INTO B_Barcode (CtrlNo, Barcode) VALUES (?, ?)");
        // The small scale adds 25 records, 2501 to 2525. They never enter m_popularRecord, so no
        // loan reaches them.
        const int first = m_sizes.records + 1;
        for (int ctrl = first; ctrl < first + m_sizes.records / 100; ++ctrl) {
            addBrief(brief, ctrl);
            // Two copies with 30%, otherwise one; the barcodes continue after the last one
            // records() gave.
            for (int k = m_rand.chance(0.3) ? 2 : 1; k > 0; --k) {
                item.integer(1, ctrl).text(2, fmt("C%07ld", ++m_barcode)).run();
                ++m_counts.items;
            }
        }
    }

    // Loans per day: fewer at weekends and in the vacations.
    static double dayWeight(const QDate& d) {
        // Saturday weighs 0.45 and Sunday 0.35. month * 100 + day turns 5 February into 205, so
        // the vacations (20 Jan to 20 Feb and 15 Jul to 25 Aug) are plain ranges that multiply by
        // 0.3: a Saturday on 1 February weighs 0.135.
        double w = 1.0;
        if (d.dayOfWeek() == 6)
            w = 0.45;
        else if (d.dayOfWeek() == 7)
            w = 0.35;
        const int md = d.month() * 100 + d.day();
        if ((md >= 120 && md <= 220) || (md >= 715 && md <= 825))
            w *= 0.3;
        return w;
    }

    void loans() {
        // The span runs from the day after (today minus the years) up to today, both ends
        // included.
        const QDate first = m_today.addYears(-m_sizes.years).addDays(1);
        const int days = static_cast<int>(first.daysTo(m_today)) + 1;
        std::vector<std::string> dayText(static_cast<size_t>(days));
        std::vector<double> weight(static_cast<size_t>(days));
        double total = 0;
        for (int i = 0; i < days; ++i) {
            const QDate d = first.addDays(i);
            dayText[static_cast<size_t>(i)] =
                d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
            // No two days alike: the same weekday varies by a third either way.
            weight[static_cast<size_t>(i)] = dayWeight(d) * (0.67 + 0.66 * m_rand.unit());
            total += weight[static_cast<size_t>(i)];
        }
        // Who borrows in which year, by activity.
        const int firstYear = academicYear(first);
        // One Weighted per academic year of the span, over the readers active in that year;
        // activeIds maps its index back to a reader index.
        std::vector<Weighted> active(static_cast<size_t>(academicYear(m_today) - firstYear + 1));
        std::vector<std::vector<int>> activeIds(active.size());
        for (size_t y = 0; y < active.size(); ++y) {
            const int year = firstYear + static_cast<int>(y);
            for (size_t i = 0; i < m_readers.size(); ++i) {
                const Reader& r = m_readers[i];
                if (year >= r.firstYear && year <= r.lastYear) {
                    active[y].add(r.activity);
                    activeIds[y].push_back(static_cast<int>(i));
                }
            }
        }
        static const int kHourWeight[] = {3, 6, 9, 9, 6, 5, 8, 9, 8, 6, 5, 4, 2}; // 8 ... 20 h
        // Thirteen hourly weights for 8 to 20 h, so loan times fall between 08:00:00 and 20:59:59.
        Weighted hours;
        for (int w : kHourWeight)
            hours.add(w);

        Insert ins(m_db, "INSERT INTO C_Loan (Id, CtrlNo, LibId, DateLoan, DateRetu, Org, "
                         "LoanWs, RetuWs) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        double cumulative = 0;
        qint64 made = 0;
        std::vector<int> times;
        char when[40];
        for (int day = 0; day < days; ++day) {
            cumulative += weight[static_cast<size_t>(day)];
            // Loans up to a day follow the floored cumulative weight, and the last day takes the
            // remainder, so m_sizes.loans are planned in all. With 8000 loans and 0.1% of the
            // weight on day 0, day 0 gets 8.
            const qint64 upTo =
                day == days - 1
                    ? m_sizes.loans
                    : static_cast<qint64>(std::floor(m_sizes.loans * cumulative / total));
            const int count = static_cast<int>(upTo - made);
            made = upTo;
            times.clear();
            for (int k = 0; k < count; ++k)
                times.push_back((8 + hours.sample(m_rand)) * 3600 + m_rand.below(3600));
            // Sorted seconds of the day make each day's loans go in in time order.
            std::sort(times.begin(), times.end());
            const size_t year = static_cast<size_t>(academicYear(first.addDays(day)) - firstYear);
            for (int t : times) {
                // A year with no active reader gets no loans on that day.
                if (active[year].empty())
                    break;
                const int reader =
                    activeIds[year][static_cast<size_t>(active[year].sample(m_rand))];
                const Reader& r = m_readers[static_cast<size_t>(reader)];
                // where: the stations of the main library, the branch, now and then unknown
                const double s = m_rand.unit();
                // LoanWs is 99 in 0.3% of loans, otherwise station 1 to 5; stations 6 and 7 are
                // never loan stations.
                const int station = s < 0.003  ? kUnknownStation
                                    : s < 0.30 ? 1
                                    : s < 0.55 ? 2
                                    : s < 0.70 ? 3
                                    : s < 0.88 ? 4
                                               : 5;
                const bool branch = station == 5;
                int ctrl = m_popularRecord[static_cast<size_t>(m_popularity.sample(m_rand))];
                // A branch loan redraws up to six times for a record with a branch call number;
                // after that it keeps the last record drawn, held in the branch or not.
                for (int tries = 0; branch && tries < 6 && !m_inBranch[static_cast<size_t>(ctrl)];
                     ++tries)
                    ctrl = m_popularRecord[static_cast<size_t>(m_popularity.sample(m_rand))];
                // when is reused for the return time after the loan time is bound, which is
                // possible because SQLITE_TRANSIENT has already copied it.
                std::snprintf(when, sizeof when, "%s %02d:%02d:%02d",
                              dayText[static_cast<size_t>(day)].c_str(), t / 3600, t / 60 % 60,
                              t % 60);
                ins.integer(1, reader + 1).integer(2, ctrl).text(3, branch ? "FG" : "ZG");
                ins.text(4, when);
                // back after a few days or weeks; still out when that lies after today
                const double d = m_rand.unit();
                // Loan length: 25% take 1 to 7 days, 60% 7 to 30, 12% 30 to 90, and 3% 90 to 400.
                const int keep = d < 0.25   ? m_rand.between(1, 7)
                                 : d < 0.85 ? m_rand.between(7, 30)
                                 : d < 0.97 ? m_rand.between(30, 90)
                                            : m_rand.between(90, 400);
                const int back = day + keep;
                const bool lost = m_rand.chance(0.004);
                int returnStation = 0;
                // A return after the last day, or a lost book (0.4%), leaves DateRetu and RetuWs
                // null, so the loan stays out.
                if (back < days && !lost) {
                    const int rt = (8 + hours.sample(m_rand)) * 3600 + m_rand.below(3600);
                    std::snprintf(when, sizeof when, "%s %02d:%02d:%02d",
                                  dayText[static_cast<size_t>(back)].c_str(), rt / 3600,
                                  rt / 60 % 60, rt % 60);
                    ins.text(5, when);
                    const double rs = m_rand.unit();
                    // Branch loans come back at station 5, or at 6 in 15% of cases; the others
                    // come back at 1 to 4 or 6.
                    returnStation = branch ? (rs < 0.85 ? 5 : 6)
                                           : (rs < 0.30   ? 1
                                              : rs < 0.50 ? 2
                                              : rs < 0.68 ? 3
                                              : rs < 0.86 ? 4
                                                          : 6);
                } else {
                    ins.null(5);
                }
                // 0.3% of loans carry the unknown organisation; the rest carry the reader's
                // department, or the lost code for readers of the lost department.
                if (m_rand.chance(0.003))
                    ins.text(6, kUnknownLoanOrg);
                else
                    ins.text(6, r.dept < 0 ? kLostDepartment : kDepartments[r.dept].org);
                ins.integer(7, station);
                if (returnStation)
                    ins.integer(8, returnStation);
                else
                    ins.null(8);
                ins.run();
                ++m_counts.loans;
            }
        }
    }
};

} // namespace

// Case and surrounding spaces are ignored; on false, *scale keeps its value.
bool ParseDemoScale(const QString& text, DemoScale* scale) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("small"))
        *scale = DemoScale::Small;
    else if (t == QLatin1String("medium"))
        *scale = DemoScale::Medium;
    else if (t == QLatin1String("large"))
        *scale = DemoScale::Large;
    else
        return false;
    return true;
}

// Gives an empty string for a value outside the enum.
QString DemoScaleName(DemoScale scale) {
    switch (scale) {
    case DemoScale::Small:
        return QStringLiteral("small");
    case DemoScale::Medium:
        return QStringLiteral("medium");
    case DemoScale::Large:
        return QStringLiteral("large");
    }
    return QString();
}

// Creates tables only, with no indexes, so the demo path can load its rows before
// CreateTambrixIndexes runs.
void CreateTambrixSchema(sqlite3* db) {
    exec(db, R"(
CREATE TABLE C_PatronRank (
    Rank      integer      NOT NULL PRIMARY KEY,
    DispName  varchar(40)  NOT NULL
);
CREATE TABLE C_PatronOrg (
    Org       varchar(20)  NOT NULL PRIMARY KEY,
    DispName  varchar(60)  NULL,
    FullName  varchar(120) NULL,
    Rank      integer      NULL
);
CREATE TABLE C_Patron (
    Id        integer      NOT NULL PRIMARY KEY,
    CardNo    varchar(20)  NOT NULL,
    PName     varchar(40)  NULL,
    Org       varchar(20)  NULL,
    Addr      varchar(60)  NULL,
    pBalance  money        NOT NULL DEFAULT 0,
    Status    integer      NOT NULL DEFAULT 0
);
CREATE TABLE B_Brief (
    CtrlNo    integer      NOT NULL PRIMARY KEY,
    F200      varchar(1000) NULL,
    F01x      varchar(40)  NULL
);
CREATE TABLE B_CallNo (
    CtrlNo      integer     NOT NULL,
    CallNo      varchar(60) NOT NULL,
    CallNoLibId varchar(10) NOT NULL
);
CREATE TABLE B_Barcode (
    CtrlNo    integer      NOT NULL,
    Barcode   varchar(20)  NOT NULL
);
CREATE TABLE P_Station (
    WsNo      integer      NOT NULL PRIMARY KEY,
    WsName    varchar(60)  NOT NULL
);
CREATE TABLE C_Loan (
    Id        integer      NOT NULL,
    CtrlNo    integer      NOT NULL,
    LibId     varchar(10)  NULL,
    DateLoan  datetime     NOT NULL,
    DateRetu  datetime     NULL,
    Org       varchar(20)  NULL,
    LoanWs    integer      NULL,
    RetuWs    integer      NULL
);
)");
}

// The expression index on replace(F01x, '-', '') serves ISBN look-ups that ignore hyphens. The
// unique barcode index makes creation fail if any barcode repeats.
void CreateTambrixIndexes(sqlite3* db) {
    exec(db, R"(
CREATE INDEX C_Patron_CardNo ON C_Patron (CardNo);
CREATE INDEX C_Patron_Org ON C_Patron (Org);
CREATE INDEX B_Brief_F01x ON B_Brief (F01x);
CREATE INDEX B_Brief_F01x_NoHyphens ON B_Brief (replace(F01x, '-', ''));
CREATE INDEX B_CallNo_CtrlNo ON B_CallNo (CtrlNo, CallNoLibId);
CREATE UNIQUE INDEX B_Barcode_Barcode ON B_Barcode (Barcode);
CREATE INDEX B_Barcode_CtrlNo ON B_Barcode (CtrlNo);
CREATE INDEX C_Loan_DateLoan ON C_Loan (DateLoan);
CREATE INDEX C_Loan_DateRetu ON C_Loan (DateRetu);
CREATE INDEX C_Loan_Id ON C_Loan (Id);
CREATE INDEX C_Loan_CtrlNo ON C_Loan (CtrlNo);
CREATE INDEX C_Loan_Org ON C_Loan (Org);
)");
}

namespace {

// Bulk-load settings: no journal, no sync, an exclusive lock, temporary data in memory, and a 256
// MiB cache (a negative cache_size counts KiB). It also sets user_version to 1. A crash can leave
// a damaged file, but only the partial one, which the next run removes first.
void setUpForWriting(sqlite3* db) {
    exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
             "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = MEMORY; "
             "PRAGMA cache_size = -262144; PRAGMA user_version = 1;");
}

QString partialPath(const QString& path) {
    return path + QStringLiteral(".partial");
}

// QFile::rename does not overwrite an existing file, so the target is removed first; after either
// failure, the partial file is deleted before the throw.
void replaceWith(const QString& partial, const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(partial);
        throw EDatabaseError(QStringLiteral("Cannot replace %1").arg(path));
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw EDatabaseError(QStringLiteral("Cannot write %1").arg(path));
    }
}

} // namespace

DemoCounts WriteDemoDatabase(const QString& path, DemoScale scale, quint64 seed,
                             const QDate& today) {
    // Checked before any file is touched, since every date in the data comes from today.
    if (!today.isValid())
        throw EDatabaseError(QStringLiteral("Demo database: no valid date for today"));
    const QString partial = partialPath(path);
    // A partial file left by an earlier run would otherwise be opened, and creating its tables
    // again would fail.
    QFile::remove(partial);
    DemoCounts counts;
    try {
        // db lives only inside the try, so the connection is closed before replaceWith renames the
        // file.
        Database db(partial, true);
        setUpForWriting(db.get());
        CreateTambrixSchema(db.get());
        counts = Generator(db.get(), scale, seed, today).run();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    replaceWith(partial, path);
    return counts;
}

void CreateEmptyTambrixDatabase(const QString& path) {
    const QString partial = partialPath(path);
    QFile::remove(partial);
    try {
        Database db(partial, true);
        CreateTambrixSchema(db.get());
        CreateTambrixIndexes(db.get());
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    replaceWith(partial, path);
}

// Opens only an existing file (no create flag) and passes the whole text to sqlite3_exec, which
// runs its statements one after another; no transaction is opened here.
void ExecuteWritableSql(const QString& path, const QString& sql) {
    Database db(path, false);
    exec(db.get(), sql.toUtf8().constData());
}
