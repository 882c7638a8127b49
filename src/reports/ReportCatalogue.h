#pragma once
// The reports the command line runs: `tambrix-stats report NAME [options]`. Each report unit
// gives one entry (its name, options, shape and job); ReportCatalogue() lists them. The
// options follow the report window's inputs and default to the window's defaults.

#include "report/ReportRun.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

enum class OptionKind {
    Choice, // one of the listed choices
    Date,   // yyyy-MM-dd
    Code,   // a reader type code: letters and digits
    Text,   // any text, checked by the option's check function when it has one
    Flag,   // no value: given or not (isSet)
};

struct ReportOption {
    QString name;      // without the dashes: "from"
    QString valueName; // "DATE", "CODE" …
    QString help;
    OptionKind kind = OptionKind::Text;
    QStringList choices;  // the values of a Choice option; the first is the default
    QString defaultValue; // the value of a Text or Code option when not given
    // A Text option's own check: the error text for a value that is refused, empty when fine.
    QString (*check)(const QString& value) = nullptr;
};

// The checked values of one report's options.
class ReportOptions {
public:
    ReportOptions(const std::vector<ReportOption>* options, QHash<QString, QString> given);

    bool isSet(const QString& name) const { return m_given.contains(name); }
    // The given value, or the option's default (the first choice, the default value).
    QString value(const QString& name) const;
    // A date option's date; "from" defaults to a month before today, "to" to today.
    QDate date(const QString& name) const;

    // The usage error for the values, empty when every value is acceptable.
    QString check() const;

    // The same values with --from and --to set to another period (the one compared with).
    ReportOptions overPeriod(const QDate& from, const QDate& to) const;
    // What --compare asks for: None when it is not given.
    CompareWith compareWith() const;

private:
    const ReportOption* find(const QString& name) const;

    const std::vector<ReportOption>* m_options;
    QHash<QString, QString> m_given;
};

struct ReportEntry {
    QString name;    // "loan-date"
    QString title;   // the window's caption, for the list of reports
    QString summary; // one line for `report --help`
    std::vector<ReportOption> options;
    ReportShape (*shape)() = nullptr;
    ReportJob (*job)(const ReportOptions& options) = nullptr;
    // A check of the options together (one of two required, …): the usage error, empty when
    // fine. Called after each option's own check.
    QString (*check)(const ReportOptions& options) = nullptr;
};

// Every report, in the order of the report tree.
const std::vector<ReportEntry>& ReportCatalogue();
const ReportEntry* FindReport(const QString& name);

// The options most reports share.
ReportOption FromOption();
ReportOption ToOption();
// --event with the given choices, the first being the default ("loan").
ReportOption EventOption(const QStringList& choices);
// --rank CODE: a reader type code as the window's items carry it; not given: all types.
ReportOption RankOption();
// --compare year|previous: the same report over the earlier period beside this one.
ReportOption CompareOption();
// Runs the entry's job for the options on the run's course, compared with the same report over
// the earlier period that with names (ComparedRange) when the job is comparable. The command
// line and the pack run every report through here.
// On the session when one is given (the pack's one connection).
void RunReportEntry(ReportRun& run, const ReportEntry& entry, const ReportOptions& options,
                    CompareWith with, QueryControl* control = nullptr,
                    DbSession* session = nullptr);
// The job of the earlier period that a comparison sets beside the options' own.
ReportJob EarlierJob(const ReportEntry& entry, const ReportOptions& options, CompareWith with);
// Every statement RunReportEntry sends for the options, in the order it sends them.
QStringList EntryStatements(const ReportEntry& entry, const ReportOptions& options,
                            CompareWith with);

// The reader-type filter line for --rank (empty when not given).
QString RankOptionFilterLine(const ReportOptions& options);
// --rank in the words of titles: "读者类型 " and the code (empty when not given).
QString RankOptionWords(const ReportOptions& options);
