#pragma once
// Registered readers per department, narrowed to a reader type, a grade (the enrolment year
// at the start of the card number) and a card status.

#include "report/ReportRun.h"

#include <QString>
#include <QStringList>

struct ReportEntry;

// "全部", then every year from 2005 up to currentYear as four digits.
QStringList AllReadersGradeItems(int currentYear);
// The card number prefix of a grade: "05" … "08" for 2005 to 2008, the year itself later.
QString GradePrefix(const QString& year);
// " and p.CardNo like '" + prefix + "_______'": the prefix and exactly seven characters more.
QString GradeFilterLine(const QString& year);

// The statement lines. rankLine and statusLine may be empty (they stay as empty lines);
// an empty grade leaves its line out altogether.
QStringList AllReadersStatement(const QString& rankLine, const QString& grade,
                                const QString& statusLine);
ReportShape AllReadersShape();
// rankWords and statusWords: the reader type and the status in words (RankWords, StatusWords;
// empty for all); the grade is named by the job itself.
ReportJob AllReadersJob(const QString& rankLine, const QString& grade, const QString& statusLine,
                        const QString& rankWords = QString(),
                        const QString& statusWords = QString());

// The status choice item of a code typed on the command line ("96" → " 96#挂失 & 失效"), or
// empty text for a code that is not one of the seventeen.
QString StatusItemOfCode(const QString& code);

ReportEntry AllReadersEntry();
