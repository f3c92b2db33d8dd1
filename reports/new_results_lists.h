// The lists of the deviation and spelling prints: one row per deviating record with the record number, the
// field, the expected value, the values of every field of the record and the level of unlikelihood
// (deviations) or the number of cases of the expected value (spelling), written as a delimited text file or,
// through COdbcExport (output/odbc_export.h), as a spreadsheet or a table of an ODBC data source.
//
// Text lists: every cell quoted (a quote doubled), the cells separated by the separator, with none after
// the last cell, so that each line has exactly the header's columns, then CR LF. A comma list keeps the
// line breaks inside its values within their quotes, as CSV readers take them; a tab list writes each CR
// and LF inside a value as a blank and counts the values it changed so, for the user to be told; dates are
// written with four-digit years (QrFullYearScope) whatever the short-date pattern; the separator is a comma
// for a path ending ".csv" (without case, longer than 4 characters), else a tab; UTF-8 without a byte-order
// mark. The kind of list follows the path's extension:
// ".txt" / ".csv" / ".tab" text, ".xls" / ".xlsb" / ".xlsx" a workbook (written as .xlsx), ".mdb" /
// ".accdb" a table in an ODBC data source the user picks; any other extension (".dbf") writes nothing and
// succeeds.
//
// A text list or workbook is written under a hidden partial name beside the user's file and renamed to
// the user's name once complete, so a cancelled or failed list leaves no half-written file there (and an
// earlier file of that name stays as it was). A table of a data source is written in one transaction,
// committed once complete, so a cancelled or failed list leaves the data source as it was. A cancel
// question still open when the list is complete is waited for before the rename or the commit
// (CQrPercentModel::Complete).
//
// One thread: the print command runs a list on a worker while the interface thread shows the box; the
// worker steps only the progress model. A database list then needs its connect string chosen before
// (the choice is a dialog); a failing row's question goes through the message sink, which carries it to
// the interface thread.
#pragma once

#include <string>
#include <vector>

class CQrDeviationsSummary;
class CQrNewResultsSource;
class CQrPercentModel;
class CSimilarQualValuesSummary;

// The list kinds of a path's extension.
enum class QrListKind { None, Text, Workbook, Database };
QrListKind QrListKindOfPath(const std::string& path);
// Whether a text list at path separates with commas.
bool QrListUsesCommas(const std::string& path);
// One cell of a text list with the separator: quoted, quotes doubled; CR and LF kept in a comma list,
// else written as blanks, which sets *flattened (when given).
std::string QrListCell(const std::string& text, char separator, bool* flattened = nullptr);
// One line of a text list: the cells separated by the separator (none after the last), then CR LF; adds to
// *flattened (when given) the number of cells whose line breaks became blanks.
std::string QrListLine(const std::vector<std::string>& cells, char separator, int* flattened = nullptr);

// What the user is told after a tab list that wrote the line breaks of `count` values as blanks.
std::string QrListFlattenedText(int count);

// What one list export needs.
struct QrListJob {
    std::string path;
    // The range in entries: [first, last) of the order (deviations) or of the findings (spelling).
    int first = 0;
    int last = 0;
    // The connect string of a database list, which the caller asks the user for (an empty one cancels the
    // list).
    std::string connect;
    // Stepped per entry; a cancel ends the export with false (a cancelled choice of the data source
    // cancels it too). May be null.
    CQrPercentModel* progress = nullptr;
    // Set by the caller that ran the export: whether the user cancelled it.
    bool cancelled = false;
    // Set, when given, by a complete text list: the values whose line breaks were written as blanks (a
    // record's value once, however many of its rows hold it).
    int* flattenedValues = nullptr;
};

// The deviation list of the entries order[first..last) of the summary (graded entries without a rule give
// no row). A value the reading could not read has its row: the field's column holds the text as the source
// holds it and ExpectedValue the reason in angle brackets ("<no number>"); in a table of a data source,
// whose number and date columns cannot hold the text, the field is empty and ExpectedValue names both
// ("<no number: 3x640>"). False on an empty path, a cancel or a failed file or table; the reason of a failed
// table is in `error` (empty for a cancel).
bool QrWriteDeviationList(CQrNewResultsSource& source, const CQrDeviationsSummary& summary,
                          const std::vector<int>& order, const QrListJob& job, std::string& error);
// The spelling list: every record of every finding in [first, last). False also for an empty summary.
bool QrWriteSpellingList(CQrNewResultsSource& source, const CSimilarQualValuesSummary& summary,
                         const QrListJob& job, std::string& error);
